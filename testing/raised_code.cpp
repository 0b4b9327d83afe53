#include "testing/raised_code.h"

#include "engine/support/engine_error.h"

namespace lumora::testing {

std::uint16_t RaisedCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const molvex::EMolvexEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace lumora::testing
