/*
 * Converts between a TCharSet and the text of its member bytes; a NUL byte in text joins the set
 * but is never listed back out.
 */
#include "engine/support/char_set.h"

namespace molvex {

std::string CharSetToString(const TCharSet& set) {
  std::string text;
  for (int c = 1; c <= 255; ++c)
    if (set.Contains(static_cast<std::uint8_t>(c))) text.push_back(static_cast<char>(c));
  return text;
}

TCharSet StringToCharSet(std::string_view text) {
  TCharSet set;
  for (char c : text) set.Include(static_cast<std::uint8_t>(c));
  return set;
}

}  // namespace molvex
