/*
 * Both forms share one body, and the short one passes a null field pointer. Only
 * EMolvexEngineError is caught, and its field name is copied out only when a pointer was given.
 */
#include "testing/raised_code.h"

#include "engine/support/engine_error.h"

namespace lumora::testing {

std::uint16_t RaisedCode(const std::function<void()>& action) { return RaisedCode(action, nullptr); }

std::uint16_t RaisedCode(const std::function<void()>& action, std::string* fieldName) {
  try {
    action();
  } catch (const molvex::EMolvexEngineError& e) {
    if (fieldName != nullptr) *fieldName = e.FieldName();
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace lumora::testing
