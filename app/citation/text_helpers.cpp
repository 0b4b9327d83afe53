/*
 * Implements the header's 1-based text rules over UTF-8 by turning character positions into byte
 * offsets with the molvex helpers and back again. OffsetOf and PositionOf do these conversions.
 * Every search goes through FindAtBoundary or the same round-trip check, so a byte match is
 * accepted only where it starts a character. Copy, Delete and Insert get their forgiving bounds
 * from how OffsetOf clamps, not from checks of their own.
 */
#include "app/citation/text_helpers.h"

#include <algorithm>
#include <vector>

#include "engine/support/utf8_text.h"

namespace lumora::citation {

namespace {

// Byte offset of character position pos (from 1); s.size() past the end.
std::size_t OffsetOf(std::string_view s, long long pos) {
  // Any position of 1 or less maps to offset 0, which is how an index below 1 reads from the
  // front; molvex counts from 0, hence pos - 1.
  if (pos <= 1) return 0;
  return molvex::Utf8OffsetOfCodePoint(s, static_cast<std::size_t>(pos - 1));
}

// Character position (from 1) of byte offset off, which must be a boundary.
int PositionOf(std::string_view s, std::size_t off) {
  return static_cast<int>(molvex::Utf8CodePointCount(s.substr(0, off))) + 1;
}

// Accepts off only when turning it into a character position and back gives the same byte offset.
bool IsBoundary(std::string_view s, std::size_t off, int position) {
  return OffsetOf(s, position) == off;
}

// First occurrence of sub in s at or after byte offset from that starts on
// a character boundary; npos when none.
std::size_t FindAtBoundary(std::string_view sub, std::string_view s, std::size_t from) {
  // A rejected hit moves the search on by one byte, so every later byte offset is still tried.
  while (from <= s.size()) {
    const std::size_t off = s.find(sub, from);
    if (off == std::string_view::npos) return off;
    if (IsBoundary(s, off, PositionOf(s, off))) return off;
    from = off + 1;
  }
  return std::string_view::npos;
}

}  // namespace

int Length(std::string_view s) { return static_cast<int>(molvex::Utf8CodePointCount(s)); }

int Pos(std::string_view sub, std::string_view s) { return PosFrom(sub, s, 1); }

int PosFrom(std::string_view sub, std::string_view s, int from) {
  // An empty sub gives 0 at once, before any offset is worked out.
  if (sub.empty()) return 0;
  const std::size_t start = OffsetOf(s, from);
  // A start at or past the end finds nothing: PosFrom("a", "abc", 4) gets offset 3, which equals
  // the size, so it returns 0.
  if (start >= s.size()) return 0;
  const std::size_t off = FindAtBoundary(sub, s, start);
  return off == std::string_view::npos ? 0 : PositionOf(s, off);
}

int LastPos(std::string_view sub, std::string_view s) {
  // Also keeps s.size() - sub.size() from wrapping below zero.
  if (sub.empty() || sub.size() > s.size()) return 0;
  std::size_t from = s.size() - sub.size();
  while (true) {
    // Searches backwards from the latest start that can still fit sub, and steps back one byte
    // after each rejected hit; the off == 0 check stops the search before the offset would wrap.
    const std::size_t off = s.rfind(sub, from);
    if (off == std::string_view::npos) return 0;
    const int position = PositionOf(s, off);
    if (IsBoundary(s, off, position)) return position;
    if (off == 0) return 0;
    from = off - 1;
  }
}

std::string Copy(std::string_view s, int index, int count) {
  if (count <= 0) return {};
  // The index is clamped to 1 and widened to long long, so first + count cannot overflow int;
  // Copy("abcdef", 0, 3) reads from 1 and gives "abc".
  const long long first = std::max(index, 1);
  const std::size_t begin = OffsetOf(s, first);
  // An end past the text maps to s.size(), so a count past the end stops at the end.
  const std::size_t end = OffsetOf(s, first + count);
  return std::string(s.substr(begin, end - begin));
}

std::string Delete(std::string_view s, int index, int count) {
  std::string out(s);
  // A count of 0 or less, or an index outside the text, returns the unchanged copy.
  if (count <= 0 || index < 1) return out;
  const std::size_t begin = OffsetOf(s, index);
  if (begin >= s.size()) return out;
  const std::size_t end = OffsetOf(s, static_cast<long long>(index) + count);
  out.erase(begin, end - begin);
  return out;
}

std::string Insert(std::string_view sub, std::string_view s, int index) {
  std::string out(s);
  // OffsetOf gives 0 for an index of 1 or less and s.size() past the end, which makes these insert
  // at the front and append.
  out.insert(OffsetOf(s, index), sub);
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = FindAtBoundary(from, s, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // The search resumes after the replaced text and is never re-run over it, so ReplaceAll("aaa",
    // "aa", "b") gives "ba".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string ReplaceAllIgnoreCase(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::vector<char32_t> pattern;
  // The pattern is upper-cased once, one code point at a time; '?' passes through unchanged and
  // acts as a wildcard below.
  for (std::size_t i = 0; i < from.size();) pattern.push_back(molvex::SimpleUpper(molvex::Utf8Decode(from, i)));

  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Try to match the pattern at this character.
    std::size_t at = pos;
    std::size_t k = 0;
    // If s ends before the pattern is used up, k stays below pattern.size() and there is no match.
    for (; k < pattern.size() && at < s.size(); ++k) {
      const char32_t c = molvex::SimpleUpper(molvex::Utf8Decode(s, at));
      if (pattern[k] != U'?' && pattern[k] != c) break;
    }
    if (k == pattern.size()) {
      out.append(to);
      // After a match the scan continues after the matched characters; at already points past
      // them.
      pos = at;
    } else {
      // With no match here, exactly one whole character is copied, so a sequence is never split.
      const std::size_t next = molvex::Utf8Next(s, pos);
      out.append(s.substr(pos, next - pos));
      pos = next;
    }
  }
  return out;
}

std::string UpperCase(std::string_view s) { return molvex::Utf8UpperCase(s); }

std::string LowerCase(std::string_view s) { return molvex::Utf8LowerCase(s); }

std::string Capitalise(std::string_view s) {
  if (s.empty()) return {};
  const std::size_t first = molvex::Utf8Next(s, 0);
  return UpperCase(s.substr(0, first)) + LowerCase(s.substr(first));
}

std::string ReverseText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t end = s.size();
  // Collect the character boundaries once, then copy from the back.
  std::vector<std::size_t> starts;
  // The start of each character is recorded, so whole characters are reversed while each one keeps
  // its own byte order.
  for (std::size_t i = 0; i < s.size(); i = molvex::Utf8Next(s, i)) starts.push_back(i);
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    out.append(s.substr(*it, end - *it));
    end = *it;
  }
  return out;
}

// Only bytes up to 0x20 are stripped; the bytes of a multibyte sequence are all 0x80 or above, so
// they are never cut.
std::string Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(b, e - b));
}

bool SameText(std::string_view a, std::string_view b) { return molvex::SameNameText(a, b); }

}  // namespace lumora::citation
