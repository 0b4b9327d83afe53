/*
 * Defines the conversion error out of line; RaiseConvertError always throws and never returns.
 */
#include "platform/data/convert_error.h"

namespace lumora {

EConvertError::EConvertError(const std::string& message) : std::runtime_error(message) {}
EConvertError::~EConvertError() = default;

void RaiseConvertError(const std::string& message) { throw EConvertError(message); }

}  // namespace lumora
