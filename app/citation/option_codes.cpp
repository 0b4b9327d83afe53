/*
 * Reads and rewrites option codes and template items by position arithmetic with Pos, Copy, Delete
 * and Length, which count from 1. The offset 3 covers a two-character code and its parenthesis.
 */
#include "app/citation/option_codes.h"

#include "app/citation/text_helpers.h"

namespace lumora::citation {

std::string codeValue(std::string_view codes, std::string_view code) {
  const std::string open = std::string(code) + "(";
  const std::string close = ")" + std::string(code);
  const int o = Pos(open, codes);
  const int c = Pos(close, codes);
  // Example: "ab(x)ab cd(12)cd" read for "cd" gives o 9 and c 14, so the value runs from 12 and is
  // "12". "cd()cd" gives c equal to o + 3, which reads as empty.
  if (o == 0 || c <= o + 3) return {};
  return Copy(codes, o + 3, c - (o + 3));
}

std::string withCodeValue(std::string_view codes, std::string_view code, std::string_view value) {
  const std::string open = std::string(code) + "(";
  const std::string close = ")" + std::string(code);
  const int o = Pos(open, codes);
  const int c = Pos(close, codes);
  // Unlike codeValue, an empty value (c equal to o + 3) is still replaced. "cd(12)cd" with "7"
  // keeps "cd(" and ")cd" and gives "cd(7)cd".
  if (o == 0 || c < o + 3) return std::string(codes);
  return Copy(codes, 1, o + 2) + std::string(value) + Delete(codes, 1, c - 1);
}

std::string itemCodes(std::string_view detail, std::string_view previous, std::string_view label,
                      std::string_view next) {
  const std::string l(label);
  const int labelLength = Length(label);

  int start = 0;
  if (!previous.empty()) {
    const int p = Pos(std::string(previous) + "; " + l + "{ ", detail);
    if (p == 0) return {};
    // The 4 counts the "; " and the "{ ".
    start = p + Length(previous) + labelLength + 4;
  } else {
    const int p = Pos(l + "{ ", detail);
    if (p == 0) return {};
    start = p + labelLength + 2;
  }

  int end = 0;
  if (!next.empty()) {
    end = Pos(" }" + l + "; " + std::string(next), detail);
  } else if (!previous.empty()) {
    // The last item: its closing " }" + label + "; " is taken to be the
    // last characters of the detail, as the style editor writes it.
    end = Length(detail) + 1 - (labelLength + 4);
  } else {
    end = Pos(" }" + l + "; ", detail);
  }
  // Example: in "A{ x }A; B{ y }B; ", last item B after A gets start 13 and end 14, so its codes
  // are "y". An empty item "A{  }A; " gives end equal to start and so an empty result.
  if (end == 0 || end <= start) return {};
  return Copy(detail, start, end - start);
}

std::string itemBlock(std::string_view detail, std::string_view label) {
  const std::string open = std::string(label) + "{ ";
  std::size_t at = 0;
  while ((at = detail.find(open, at)) != std::string_view::npos) {
    // A match counts only at the start or after "; ", so the "Title{ " inside "Short Title{ " is
    // passed over.
    if (at == 0 || (at >= 2 && detail.substr(at - 2, 2) == "; ")) break;
    ++at;
  }
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + open.size();
  const std::size_t end = detail.find(" }" + std::string(label), start);
  if (end == std::string_view::npos) return {};
  return std::string(detail.substr(start, end - start));
}

}  // namespace lumora::citation
