/*
 * Defines the out-of-line virtual destructor of the TExpressionCursor interface.
 */
#include "engine/support/expression_cursor.h"

namespace molvex {

TExpressionCursor::~TExpressionCursor() = default;

}  // namespace molvex
