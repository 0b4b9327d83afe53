/*
 * Implements the text helpers declared in text_utils.h. Searching uses std::string_view find and
 * rfind on bytes. Character counts go through Utf8CodePointCount and Utf8OffsetOfCodePoint, so
 * widths and positions are in code points while results stay byte strings.
 */
#include "engine/support/text_utils.h"

#include "engine/support/utf8_text.h"

namespace molvex {

void SplitFirst(std::string& text, std::string_view separator, std::string& part) {
  std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
  if (at == std::string::npos) {
    // A moved-from string is valid but unspecified, so the clear that follows is needed to leave
    // text empty.
    part = std::move(text);
    text.clear();
    return;
  }
  part = text.substr(0, at);
  // The separator is erased along with the part before it: "a,b" with "," gives part "a" and text
  // "b".
  text.erase(0, at + separator.size());
}

std::string LeftPad(std::string_view text, std::size_t width, std::string_view fill) {
  std::size_t count = Utf8CodePointCount(text);
  std::string result;
  // One whole copy of fill is added per missing character, so LeftPad("ab", 4, "xy") gives
  // "xyxyab".
  if (count < width && !fill.empty()) {
    result.reserve((width - count) * fill.size() + text.size());
    for (std::size_t i = count; i < width; ++i) result.append(fill);
  }
  result.append(text);
  return result;
}

std::string LeftStr(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, Utf8OffsetOfCodePoint(text, n)));
}

std::string RightChars(std::string_view text, std::size_t n) {
  std::size_t count = Utf8CodePointCount(text);
  // Returning early when n is at least the count keeps count - n from wrapping below zero.
  if (n >= count) return std::string(text);
  return std::string(text.substr(Utf8OffsetOfCodePoint(text, count - n)));
}

namespace {

// Gives the 1-based character position: the code points before the byte offset, plus one. For
// "aéb", "b" is at byte 3, after 2 code points, so its position is 3.
std::size_t CharPosition(std::string_view text, std::size_t byteOffset) {
  return Utf8CodePointCount(text.substr(0, byteOffset)) + 1;
}

}  // namespace

std::size_t TextPos(std::string_view sub, std::string_view text) {
  // An empty sub would be found at byte 0, so it is answered with 0, the value that means not
  // found.
  if (sub.empty()) return 0;
  std::size_t at = text.find(sub);
  return at == std::string_view::npos ? 0 : CharPosition(text, at);
}

std::size_t LastPos(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  std::size_t at = text.rfind(sub);
  return at == std::string_view::npos ? 0 : CharPosition(text, at);
}

void TrimLeadingChar(std::string& text, std::string_view ch) {
  // An empty ch would match at every position without advancing, so the loop would never end.
  if (ch.empty()) return;
  // start advances only over a full match and never passes text.size(). At the end, compare sees
  // an empty substring, which differs from the non-empty ch.
  std::size_t start = 0;
  while (text.compare(start, ch.size(), ch) == 0) start += ch.size();
  text.erase(0, start);
}

void TrimTrailingChar(std::string& text, std::string_view ch) {
  if (ch.empty()) return;
  // The end >= ch.size() test comes first, so end - ch.size() cannot wrap below zero.
  std::size_t end = text.size();
  while (end >= ch.size() && text.compare(end - ch.size(), ch.size(), ch) == 0) end -= ch.size();
  text.resize(end);
}

void TrimChar(std::string& text, std::string_view ch) {
  TrimTrailingChar(text, ch);
  TrimLeadingChar(text, ch);
}

std::size_t CountOccurrences(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  std::size_t count = 0;
  // Each search resumes after the previous match, so "aaa" with "aa" counts 1.
  for (std::size_t at = text.find(sub); at != std::string_view::npos;
       at = text.find(sub, at + sub.size()))
    ++count;
  return count;
}

std::size_t ReplacedLength(std::string_view sub, std::string_view replacement,
                           std::string_view text) {
  // When sub equals replacement the formula would give text.size() anyway, so this check only
  // skips the count.
  if (sub.empty() || sub == replacement) return text.size();
  std::size_t n = CountOccurrences(sub, text);
  // For example, "abab" with "b" replaced by "xyz" gives 4 - 2 * 1 + 2 * 3 = 8.
  return text.size() - n * sub.size() + n * replacement.size();
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') result.push_back(c);
  return result;
}

std::string UndoubleQuotes(char quote, std::string_view text) {
  auto isQuote = [quote](char c) {
    if (quote == '\'' || quote == '"') return c == quote;
    return c == '\'' || c == '"';
  };
  // Built back to front, then reversed: the pairs are taken from the end.
  std::string reversed;
  reversed.reserve(text.size());
  std::size_t i = text.size();
  while (i > 0) {
    char c = text[i - 1];
    reversed.push_back(c);
    // Only two equal characters pair up. With quote ', the text ''' keeps its first quote and
    // merges the last two, giving ''.
    if (isQuote(c) && i >= 2 && text[i - 2] == c)
      i -= 2;
    else
      i -= 1;
  }
  // Reversing again restores the original order of the kept characters.
  return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace molvex
