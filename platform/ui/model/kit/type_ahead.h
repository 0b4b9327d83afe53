#pragma once
// TypeAhead: incremental search by typing in a list or tree. Each typed
// character extends the prefix, unless the pause since the last key is at
// least the timeout (2 s in the desktop program, 4 s in the companion);
// then the character starts a new prefix. Backspace takes the last
// character off. The window turns the prefix into its own search (a filter
// text with its quotes doubled, a locate).
//
// Time comes from the Clock, so that tests step it instead of waiting.

#include <cstdint>
#include <string>

namespace lumora::sys {
class Clock;
}

namespace lumora::ui {

class TypeAhead {
 public:
  static constexpr std::int64_t kDesktopTimeoutMs = 2000;
  static constexpr std::int64_t kCompanionTimeoutMs = 4000;

  explicit TypeAhead(sys::Clock& clock, std::int64_t timeoutMs = kDesktopTimeoutMs);

  // A typed character (UTF-8): the prefix to search for now.
  const std::string& Type(const std::string& character);
  // Backspace: drops the last character of the prefix.
  const std::string& Backspace();
  void Reset();
  const std::string& Prefix() const { return prefix_; }

 private:
  sys::Clock& clock_;
  std::int64_t timeoutMs_;
  std::string prefix_;
  std::int64_t lastKey_ = 0;
  bool anyKey_ = false;
};

}  // namespace lumora::ui
