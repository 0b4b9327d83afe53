#include "engine/support/like_pattern.h"

#include "engine/support/collation.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

std::string_view PatternUpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

bool OnlyPercents(std::string_view pattern, std::size_t from) {
  return pattern.find_first_not_of('%', from) == std::string_view::npos;
}

}  // namespace

bool MatchLikePattern(std::uint16_t languageId, std::uint16_t sortId, std::string_view value,
                      std::string_view pattern) {
  value = PatternUpToNul(value);
  pattern = PatternUpToNul(pattern);
  std::size_t v = 0, p = 0;
  // The backtrack point: the last "%" met and the value position there.
  bool haveBacktrack = false;
  std::size_t backPattern = 0, backValue = 0;

  auto backtrack = [&]() {
    // The "%" takes one more character of the value.
    if (!haveBacktrack || backValue >= value.size()) return false;
    p = backPattern;
    v = Utf8Next(value, backValue);
    haveBacktrack = false;  // set again when the "%" is read again
    return true;
  };

  auto sameChar = [&](std::size_t vEnd, std::size_t pEnd) {
    std::string_view vc = value.substr(v, vEnd - v), pc = pattern.substr(p, pEnd - p);
    // Language 0 compares bytes, so even ill-formed bytes must be identical.
    if (languageId == 0) return vc == pc;
    std::size_t i = v, j = p;
    return CompareCollationChars(languageId, sortId, Utf8Decode(value, i),
                                 Utf8Decode(pattern, j)) == 0;
  };

  for (;;) {
    // Only "%" left in the pattern (also when the value is used up: "%%"
    // matches the empty rest as "%" does).
    if (OnlyPercents(pattern, p) && p < pattern.size()) return true;
    if (v >= value.size()) {
      if (p >= pattern.size()) return true;
      if (!backtrack()) return false;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '%') {
      haveBacktrack = true;
      backPattern = p;
      backValue = v;
      ++p;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '_') {
      v = Utf8Next(value, v);
      ++p;
      continue;
    }
    std::size_t vEnd = Utf8Next(value, v);
    if (p < pattern.size()) {
      std::size_t pEnd = Utf8Next(pattern, p);
      if (sameChar(vEnd, pEnd)) {
        v = vEnd;
        p = pEnd;
        continue;
      }
    }
    if (!backtrack()) return false;
  }
}

}  // namespace molvex
