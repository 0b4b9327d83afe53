#include "app/styles/code_builder.h"

#include <charconv>

#include "app/core/text_scramble.h"
#include "app/importexport/code_string.h"

namespace lumora::styles {

CodeValueError::~CodeValueError() = default;

int ReadItem(std::string_view value, int count, int missing) {
  std::string_view digits = value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return missing;
  if (n == -1 || (n >= 0 && n < count)) return n;
  return missing;
}

std::string StoredText(std::string_view shown, bool formatDoubleByte) {
  return core::returnAnsi(shown, formatDoubleByte);
}

std::string ShownText(std::string_view stored, bool formatDoubleByte) {
  return core::returnSpace(stored, formatDoubleByte);
}

std::string JoinCodes(const std::vector<CodeValue>& codes) {
  std::string s;
  for (const CodeValue& c : codes) {
    if (!s.empty()) s += ' ';
    s += importexport::CodeText(c.code, c.value);
  }
  return s;
}

namespace {

// The token in text that breaks code, if any: its closing token first, as
// that is what a reader stops at.
std::string TokenIn(std::string_view text, std::string_view code) {
  const std::string close = ")" + std::string(code);
  const std::string open = std::string(code) + "(";
  if (text.find(close) != std::string_view::npos) return close;
  if (text.find(open) != std::string_view::npos) return open;
  return {};
}

}  // namespace

void CheckReadBack(std::string_view built, const std::vector<CodeValue>& written) {
  for (const CodeValue& c : written) {
    if (importexport::ReadCode(built, c.code) == c.value) continue;
    // Name the value that holds a marker: one of this code's markers in its
    // own value or another, else any written code's marker in its own value
    // (a code placed behind that marker lands inside the value).
    std::string holder, token;
    for (const CodeValue& v : written) {
      if (v.code == c.code && (token = TokenIn(v.value, c.code)).size()) holder = v.code;
    }
    for (const CodeValue& v : written) {
      if (!holder.empty()) break;
      if ((token = TokenIn(v.value, c.code)).size()) holder = v.code;
    }
    for (const CodeValue& other : written) {
      if (!holder.empty()) break;
      if ((token = TokenIn(c.value, other.code)).size()) holder = c.code;
    }
    if (holder.empty())
      throw CodeValueError("The code " + c.code + " would not read back as written; nothing was saved.");
    throw CodeValueError("The value of " + holder + " holds \"" + token +
                         "\", a code's own marker, so the code " + c.code +
                         " would not read back as written; nothing was saved.");
  }
}

}  // namespace lumora::styles
