/*
 * Prepares words for the index. It upper-cases text and folds Latin-1 accented letters to plain
 * ones. It also splits text into words at delimiter bytes and builds the like key from a word's
 * first two folded characters and the sound codes of the rest.
 */
#include "fulltext/word_text.h"

#include <vector>

#include "fulltext/word_delims.h"
#include "platform/data/utf8_text.h"

namespace lumora::fulltext {

void NormalizeText(std::string& text) { Utf8UpperCaseInPlace(text.data(), text.size()); }

std::string NormalizedText(std::string_view text) {
  std::string out(text);
  NormalizeText(out);
  return out;
}

namespace {

// The folded form of one code point of Latin-1's letters, or 0.
char FoldLatin1(char32_t c) {
  // Example: 0xE9 becomes 0xC9 and folds to 'E'.
  if (c >= 0xE0 && c <= 0xFF) c -= 0x20;  // the lower-case half mirrors the upper
  if (c >= 0xC0 && c <= 0xC5) return 'A';
  if (c == 0xC7) return 'C';
  if (c >= 0xC8 && c <= 0xCB) return 'E';
  if (c >= 0xCC && c <= 0xCF) return 'I';
  if (c == 0xD1) return 'N';
  if (c >= 0xD2 && c <= 0xD6) return 'O';
  if (c >= 0xD9 && c <= 0xDC) return 'U';
  if (c == 0xDD) return 'Y';
  return 0;
}

// Appends the folded form of the character at pos and advances pos.
void AppendFolded(std::string_view text, std::size_t& pos, std::string& out) {
  const std::size_t start = pos;
  const char32_t c = Utf8Decode(text, pos);
  if (const char f = FoldLatin1(c)) {
    out += f;
    return;
  }
  const std::size_t at = out.size();
  // A character with no folded form is copied whole and upper-cased in place.
  out.append(text.data() + start, pos - start);
  Utf8UpperCaseInPlace(out.data() + at, pos - start);
}

}  // namespace

std::string FoldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) AppendFolded(text, pos, out);
  return out;
}

std::string CutWord(std::string_view word, std::size_t maxBytes) {
  return std::string(word.substr(0, Utf8CutLength(word, maxBytes)));
}

bool NextWord(std::string_view text, std::size_t& pos, const TkxDelimiters& delims, std::string& word,
              std::size_t maxBytes) {
  const auto isDelim = [&](std::size_t i) { return delims.IsDelimiter(static_cast<std::uint8_t>(text[i])); };
  while (pos < text.size() && isDelim(pos)) ++pos;
  // When only delimiters are left, the answer is false and pos is at the end.
  if (pos >= text.size()) return false;
  const std::size_t start = pos;
  while (pos < text.size() && !isDelim(pos)) ++pos;
  // pos moves past the whole word even when the word itself is cut to maxBytes at a sequence
  // start.
  word = CutWord(text.substr(start, pos - start), maxBytes);
  return true;
}

char SoundCode(char32_t c) {
  // Only ASCII lower case is shifted; the non-ASCII lower-case letters are listed as cases of
  // their own.
  if (c >= 'a' && c <= 'z') c -= 32;
  switch (c) {
    case 'B': case 'F': case 'P': case 'V':
      return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
    case 0xC7: case 0xE7:  // C cedilla
      return '2';
    case 'D': case 'T':
      return '3';
    case 'L':
      return '4';
    case 'M': case 'N':
    case 0xD1: case 0xF1:  // N tilde
      return '5';
    case 'R':
      return '6';
    default:
      return 0;
  }
}

std::string LikeKey(std::string_view word, std::size_t likeFieldSize) {
  // Every slot starts as "0"; a word of fewer than two characters keeps them all.
  std::vector<std::string> key(kLikeKeyChars, std::string("0"));
  std::size_t pos = 0;
  std::size_t chars = 0;
  for (std::size_t p = 0; p < word.size(); p = Utf8Next(word, p)) ++chars;
  if (chars >= 2) {
    for (int i = 0; i < 2; ++i) {
      key[static_cast<std::size_t>(i)].clear();
      AppendFolded(word, pos, key[static_cast<std::size_t>(i)]);
    }
    std::size_t filled = 2;
    while (pos < word.size() && filled < kLikeKeyChars) {
      const char code = SoundCode(Utf8Decode(word, pos));
      // A code equal to the previous slot is skipped, and letters without a code are passed over
      // without breaking the run. Given enough slots, "Robert" fills R, O, 1, 6, 3, while in
      // "Bobby" the two b's after O give a single 1.
      if (code != 0 && key[filled - 1] != std::string_view(&code, 1)) key[filled++] = std::string(1, code);
    }
  }
  std::string out;
  for (const std::string& k : key) out += k;
  return CutWord(out, likeFieldSize);
}

}  // namespace lumora::fulltext

