#pragma once
// The conversion error raised by the text readers of value conversion
// ("'%s' is not a valid date" ...). It is not an engine error:
// ExceptionErrorCode maps it to 11047 like any other foreign exception.
// Callers that need a yes/no answer use the Is...Text checks instead.

#include <stdexcept>
#include <string>

namespace molvex {

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message);
  ~EConvertError() override;
};

// Throws EConvertError with the message.
[[noreturn]] void RaiseConvertError(const std::string& message);

}  // namespace molvex
