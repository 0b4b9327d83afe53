/*
 * Builds a search prefix from typed characters, using the injected clock. A new prefix starts when
 * no key has come since Reset or when the pause since the last key reaches timeoutMs_.
 */
#include "platform/ui/model/kit/type_ahead.h"

#include "platform/sys/clock.h"

namespace lumora::ui {

TypeAhead::TypeAhead(sys::Clock& clock, std::int64_t timeoutMs) : clock_(clock), timeoutMs_(timeoutMs) {}

const std::string& TypeAhead::Type(const std::string& character) {
  std::int64_t now = clock_.MonotonicMilliseconds();
  if (!anyKey_ || now - lastKey_ >= timeoutMs_) prefix_.clear();
  prefix_ += character;
  lastKey_ = now;
  anyKey_ = true;
  return prefix_;
}

const std::string& TypeAhead::Backspace() {
  // Back to the start of the last UTF-8 sequence.
  std::size_t end = prefix_.size();
  while (end > 0 && (static_cast<unsigned char>(prefix_[end - 1]) & 0xC0) == 0x80) --end;
  prefix_.resize(end > 0 ? end - 1 : 0);
  return prefix_;
}

void TypeAhead::Reset() {
  prefix_.clear();
  anyKey_ = false;
}

}  // namespace lumora::ui
