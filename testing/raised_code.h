#pragma once
// The engine error code an action raises, for tests that expect one.

#include <cstdint>
#include <functional>
#include <string>

namespace lumora::testing {

// Runs action and returns the code of the engine error it raised, 0 when it
// raised none. Other exceptions pass through.
std::uint16_t RaisedCode(const std::function<void()>& action);
// The same, and the name of the field the error names (when given).
std::uint16_t RaisedCode(const std::function<void()>& action, std::string* fieldName);

}  // namespace lumora::testing
