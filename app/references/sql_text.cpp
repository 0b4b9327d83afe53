/*
 * Turns outside text into SQL pieces. sqlEscape doubles each apostrophe, and sqlLiteral wraps that
 * result in quotes. readInteger accepts only blanks, a sign and digits within 32 bits, so its
 * result can be printed back as a plain number.
 */
#include "app/references/sql_text.h"

namespace lumora::references {

std::string sqlEscape(std::string_view v) {
  std::string out;
  out.reserve(v.size() + 2);
  for (char c : v) {
    out += c;
    // Doubling keeps the quote inside the literal: O'Neil becomes O''Neil.
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string sqlLiteral(std::string_view v) { return "'" + sqlEscape(v) + "'"; }

std::optional<std::int32_t> readInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The bound is INT32_MAX + 1 so that "-2147483648" still fits before the sign is applied, and
    // checking after every digit keeps long input from overflowing the 64-bit sum.
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

bool readsAsInteger(std::string_view text) { return readInteger(text).has_value(); }

}  // namespace lumora::references
