/*
 * Implements the formatter's small text helpers: escaping for the output kind, a decimal parser
 * that ignores the locale and falls back to 0.0, and lowering of ASCII letters only.
 */
#include "app/citation/fields/field_text.h"

#include <charconv>
#include <cmath>

#include "app/citation/text_helpers.h"
#include "platform/richtext/rtf_escape.h"

namespace lumora::citation {

std::string addEspChar(std::string_view text, std::string_view kind) {
  if (kind != "rtf") return std::string(text);
  if (text.find("{\\") != std::string_view::npos) return rtf::escapeRtfCharacters(text);
  return rtf::escapeRtf(text, rtf::LineBreakAs::Keep);
}

double myStrToFloat(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view s = trimmed;
  // from_chars does not accept a leading "+", so it is dropped; "+-5" keeps it and then fails the
  // parse.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  // from_chars also reads "inf" and "nan", which are no decimal numbers.
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return 0.0;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Text left unread at the end, as in "1.5.2", also gives 0.0.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return 0.0;
  return value;
}

char32_t LoCase(char32_t ch) { return ch >= U'A' && ch <= U'Z' ? ch + (U'a' - U'A') : ch; }

}  // namespace lumora::citation
