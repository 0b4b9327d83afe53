#pragma once
// The conversion error: raised by the text readers of value conversion
// ("'%s' is not a valid date" ...) and by variants and fields asked for a
// value in a form their value cannot take. It is not a database error: the
// engine's ExceptionErrorCode maps it to 11047 like any other foreign
// exception. Callers that need a yes/no answer use the Try... readers.

#include <stdexcept>
#include <string>

namespace lumora {

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message);
  ~EConvertError() override;
};

// Throws EConvertError with the message.
[[noreturn]] void RaiseConvertError(const std::string& message);

}  // namespace lumora
