/*
 * Produces and writes the letters that tell apart works of the same author and year, and the walk
 * that assigns them. NextLetter steps through character codes, skipping the codes between the last
 * ASCII letter and U+00A1 and the surrogate range. LetterText escapes a letter for RTF or HTML,
 * and LetterCharacter gives the raw UTF-8 form used in sort keys. SameAuthorYearLetters groups the
 * records by key and emits, in record order, which citations and entries get which letter.
 */
#include <map>
#include <set>
#include <string_view>

#include "app/citation/citations/same_author_year.h"

namespace lumora::citation {

namespace {

constexpr int kLastAsciiLetter = '~';
constexpr int kFirstLetterPastAscii = 0xA1;
// Surrogate codes are not characters, so the letter sequence jumps from U+D7FF straight to U+E000.
constexpr int kSurrogateFirst = 0xD800;
constexpr int kSurrogateEnd = 0xE000;

// Standard UTF-8 encoding: for example, 0xA1 gives 0xC2 0xA1, since 0xA1>>6 is 2 and 0xA1&0x3F is
// 0x21.
std::string Utf8(int code) {
  std::string out;
  const auto c = static_cast<unsigned int>(code);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

int NextLetter(int letter) {
  int next = letter + 1;
  // For example, after '~' (126) comes 127, which is raised to 0xA1; after 0xD7FF comes 0xE000.
  if (next > kLastAsciiLetter && next < kFirstLetterPastAscii) next = kFirstLetterPastAscii;
  if (next >= kSurrogateFirst && next < kSurrogateEnd) next = kSurrogateEnd;
  return next;
}

std::string LetterCharacter(int letter) { return Utf8(letter); }

std::string LetterText(int letter, TextKind kind) {
  if (kind == TextKind::Rtf) {
    if (letter == '{' || letter == '}' || letter == '\\') return std::string("\\") + static_cast<char>(letter);
    if (letter > kLastAsciiLetter) {
      // \uN takes a signed 16-bit number; past U+FFFF RTF writes the
      // surrogate pair.
      const auto unit = [](int u) { return "\\u" + std::to_string(u > 0x7FFF ? u - 0x10000 : u) + "?"; };
      if (letter < 0x10000) return unit(letter);
      const int v = letter - 0x10000;
      return unit(0xD800 + (v >> 10)) + unit(0xDC00 + (v & 0x3FF));
    }
    return std::string(1, static_cast<char>(letter));
  }
  if (letter == '<') return "&lt;";
  if (letter == '>') return "&gt;";
  if (letter == '&') return "&amp;";
  // Letters past '~' are written as decimal references, so 0xA1 gives "&#161;".
  if (letter > kLastAsciiLetter) return "&#" + std::to_string(letter) + ";";
  return std::string(1, static_cast<char>(letter));
}

std::vector<LetterGiven> SameAuthorYearLetters(const TextList& keys, const TextList& refs) {
  const std::size_t count = std::min(keys.size(), refs.size());
  // The records of each key in order, the keys in the order of their first
  // record.
  std::map<std::string_view, std::vector<std::size_t>> byKey;
  std::vector<std::string_view> keyOrder;
  std::set<std::string_view> seenRefs;
  std::vector<bool> firstOfRef(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    auto [it, added] = byKey.try_emplace(keys[i]);
    if (added) keyOrder.push_back(keys[i]);
    it->second.push_back(i);
    // firstOfRef marks a reference's first record across all keys, not within one key. A reference
    // first seen under another key therefore takes the letter given last instead of a new one.
    firstOfRef[i] = seenRefs.insert(refs[i]).second;
  }
  std::vector<LetterGiven> out;
  for (const std::string_view key : keyOrder) {
    const std::vector<std::size_t>& records = byKey[key];
    const std::size_t r = records.front();
    // Whether a record of another reference than r's stands at or after
    // each place of the group.
    std::vector<bool> otherFollows(records.size() + 1, false);
    for (std::size_t j = records.size(); j-- > 0;) {
      otherFollows[j] = otherFollows[j + 1] || refs[records[j]] != refs[r];
    }
    // A key whose records all share r's reference needs no letters.
    if (!otherFollows[0]) continue;
    out.push_back({r, kFirstLetter, true});
    int last = kFirstLetter;
    int next = kFirstLetter;
    bool otherGiven = false;
    for (std::size_t j = 1; j < records.size(); ++j) {
      const std::size_t s = records[j];
      if (refs[s] != refs[r]) {
        // For example, refs A, B, A, B, C under one key give A "a" with entry, B "b" with entry, A
        // "a" for its citation only, B "b" again, and C "c".
        if (firstOfRef[s]) {
          next = NextLetter(next);
          last = next;
        }
        out.push_back({s, last, true});
        otherGiven = true;
      } else if (otherGiven || otherFollows[j + 1]) {
        out.push_back({s, kFirstLetter, false});
      }
    }
  }
  return out;
}

}  // namespace lumora::citation
