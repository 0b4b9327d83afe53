/*
 * Compares names without regard to case by upper-casing each UTF-8 code point with ICU's simple
 * mapping, then comparing the bytes; the result is folded to -1, 0 or 1.
 */
#include "platform/sys/name_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

namespace lumora::sys {

namespace {

std::string Upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // Ill-formed bytes are copied unchanged, so they compare byte for byte.
    if (c < 0) {
      out.append(s.substr(start, i - start));
      continue;
    }
    const UChar32 u = u_toupper(c);
    // An upper case needing a different UTF-8 length keeps the original, so Upper never changes a
    // string's byte length.
    if (U8_LENGTH(u) != i - start) {
      out.append(s.substr(start, i - start));
      continue;
    }
    char buffer[4];
    int32_t k = 0;
    U8_APPEND_UNSAFE(buffer, k, u);
    out.append(buffer, k);
  }
  return out;
}

}  // namespace

int CompareNameText(std::string_view a, std::string_view b) {
  const int r = Upper(a).compare(Upper(b));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool SameNameText(std::string_view a, std::string_view b) {
  // Since Upper keeps byte lengths, different sizes can never compare equal.
  return a.size() == b.size() && CompareNameText(a, b) == 0;
}

}  // namespace lumora::sys
