/*
 * Defines the database error's constructor and destructor out of line.
 */
#include "platform/data/database_error.h"

namespace lumora {

EDatabaseError::EDatabaseError(const std::string& message) : std::runtime_error(message) {}
EDatabaseError::~EDatabaseError() = default;

}  // namespace lumora
