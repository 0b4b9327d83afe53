#include "engine/support/name_pattern.h"

#include <cstdint>
#include <vector>

#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// Code points of s, each upper-cased with the simple mapping.
std::vector<char32_t> FoldedCodePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out.push_back(SimpleUpper(Utf8Decode(s, pos)));
  return out;
}

}  // namespace

bool MatchNamePattern(std::string_view name, std::string_view pattern, int mode,
                      std::string_view escape) {
  const std::vector<char32_t> n = FoldedCodePoints(name.substr(0, Utf8CutLength(name, kShortStringMax)));
  const std::vector<char32_t> p =
      FoldedCodePoints(pattern.substr(0, Utf8CutLength(pattern, kShortStringMax)));
  const char32_t wild = mode == npmSqlLike ? U'%' : U'*';
  const bool sqlLike = mode == npmSqlLike;
  bool hasEscape = false;
  char32_t esc = 0;
  if (!escape.empty() && Utf8CodePointCount(escape) == 1) {
    std::size_t pos = 0;
    esc = SimpleUpper(Utf8Decode(escape, pos));
    hasEscape = true;
  }

  // match[i][j]: the rest of the name from i matches the rest of the pattern
  // from j. Every rule looks only at larger i or j, so filling the table
  // from the ends backwards decides each cell once: quadratic work where a
  // plain recursion would backtrack exponentially over several wildcards.
  const std::size_t nn = n.size();
  const std::size_t pn = p.size();
  const std::size_t width = pn + 1;
  std::vector<std::uint8_t> match((nn + 1) * width, 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint8_t& { return match[i * width + j]; };

  for (std::size_t i = nn + 1; i-- > 0;) {
    for (std::size_t j = pn + 1; j-- > 0;) {
      bool result;
      if (j + 1 == pn && p[j] == wild) {
        result = true;  // the rest of the pattern is the wildcard alone
      } else if (i == nn) {
        result = j == pn;
      } else if (hasEscape && j + 1 < pn && p[j] == esc) {
        result = n[i] == p[j + 1] && at(i + 1, j + 2);
      } else if (j < pn && p[j] == wild) {
        result = at(i, j + 1) || at(i + 1, j);
      } else if (sqlLike && j < pn && p[j] == U'_') {
        result = at(i + 1, j + 1);
      } else {
        result = j < pn && n[i] == p[j] && at(i + 1, j + 1);
      }
      at(i, j) = result ? 1 : 0;
    }
  }
  return at(0, 0) != 0;
}

}  // namespace molvex
