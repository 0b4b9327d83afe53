#pragma once
// Short strings in fixed slots of file records: one length byte followed by
// room for `capacity` bytes of UTF-8 text.
//
// A slot read from a file may carry any length byte. Readers never trust it:
// the text they hand out stops at the slot's capacity, and
// ShortSlotLengthValid tells the header checks whether the byte was sound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/support/utf8_text.h"

namespace molvex {

// The text of a slot, never longer than its capacity.
inline std::string_view GetShortSlot(const std::uint8_t* slot, std::size_t capacity) {
  std::size_t n = std::min<std::size_t>(slot[0], capacity);
  return {reinterpret_cast<const char*>(slot + 1), n};
}

inline bool ShortSlotLengthValid(const std::uint8_t* slot, std::size_t capacity) {
  return slot[0] <= capacity;
}

// Stores text cut to the capacity (never splitting a UTF-8 sequence) and
// zeroes the rest of the slot, so equal texts give equal file bytes.
inline void SetShortSlot(std::uint8_t* slot, std::size_t capacity, std::string_view text) {
  std::size_t n = Utf8CutLength(text, capacity);
  slot[0] = static_cast<std::uint8_t>(n);
  if (n > 0) std::memcpy(slot + 1, text.data(), n);
  std::memset(slot + 1 + n, 0, capacity - n);
}

}  // namespace molvex
