/*
 * Replaces every non-overlapping match of a search text, scanning left to right. Case-sensitive
 * calls use a byte search with string_view::find, copying each gap and then the replacement.
 * Case-insensitive calls walk the source one code point at a time and try the upper-cased pattern
 * at each position. A match is skipped as a whole, and on a miss exactly one code point is copied.
 * Output is built only from the source, never rescanned, so replacement text is never matched
 * again.
 */
#include "app/core/toolbars/hyper_string.h"

#include <vector>

#include "platform/data/utf8_text.h"

namespace lumora::core {

namespace {

// The search text as upper-cased code points; "?" stays a wildcard.
std::vector<char32_t> Pattern(std::string_view search) {
  std::vector<char32_t> out;
  // The loop has no increment of its own; Utf8Decode moves pos past the code point it reads.
  for (std::size_t pos = 0; pos < search.size();) out.push_back(SimpleUpper(Utf8Decode(search, pos)));
  return out;
}

// The byte length of a match of pattern at pos, or 0 when none.
std::size_t MatchAt(std::string_view source, std::size_t pos, const std::vector<char32_t>& pattern) {
  const std::size_t start = pos;
  for (char32_t want : pattern) {
    // A source that ends partway through the pattern is no match, so "ab" searched for "abc" stays
    // "ab".
    if (pos >= source.size()) return 0;
    const char32_t have = SimpleUpper(Utf8Decode(source, pos));
    if (want != U'?' && want != have) return 0;
  }
  // The length is counted in source bytes, so the caller skips exactly the matched text; "?" over
  // "é" gives 2.
  return pos - start;
}

}  // namespace

std::string hyperStrReplaceSC(std::string_view source, std::string_view search, std::string_view replacement,
                              bool ignoreCase) {
  if (search.empty()) return std::string(source);
  std::string out;
  out.reserve(source.size());
  if (!ignoreCase) {
    std::size_t from = 0;
    for (std::size_t at = source.find(search); at != std::string_view::npos; at = source.find(search, from)) {
      out.append(source.substr(from, at - from));
      out.append(replacement);
      // Continuing after the whole match keeps matches from overlapping: "aaa" with "aa" gives
      // "ba", because the next search starts at index 2.
      from = at + search.size();
    }
    out.append(source.substr(from));
    return out;
  }
  const std::vector<char32_t> pattern = Pattern(search);
  std::size_t pos = 0;
  while (pos < source.size()) {
    // Zero means no match; a non-empty pattern consumes at least one code point, so a match is
    // never zero bytes long.
    if (const std::size_t length = MatchAt(source, pos, pattern)) {
      out.append(replacement);
      pos += length;
      continue;
    }
    // On a miss, a whole code point is copied so a multi-byte character is never split between
    // output steps.
    const std::size_t next = Utf8Next(source, pos);
    out.append(source.substr(pos, next - pos));
    pos = next;
  }
  return out;
}

}  // namespace lumora::core
