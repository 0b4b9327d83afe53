#pragma once
// The word forms of the full-text index: the normaliser, the folding of
// accented Latin letters, the built-in word parser, the sound-alike key and
// the cut of a word to a field.
//
// Text is UTF-8. The normaliser is the simple upper-case mapping (one code
// point to one of the same length), so a normalised text keeps its length
// and byte positions. Folding may shorten a text and is only ever applied
// to a copy (sound-alike keys, international comparisons). Every cut counts
// bytes and backs up to the start of a sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora::fulltext {

class TkxDelimiters;

// The built-in parser keeps at most this many bytes of a run; the rest of
// the run is skipped.
inline constexpr std::size_t kMaxParsedWordBytes = 40;

// The sound-alike key of a word with fewer than two characters, and the
// number of key characters.
inline constexpr std::string_view kEmptyLikeKey = "00000";
inline constexpr std::size_t kLikeKeyChars = 5;

// Upper-cases the text in place (simple mapping, lengths unchanged).
void NormalizeText(std::string& text);
std::string NormalizedText(std::string_view text);

// A with grave to A with ring (upper and lower) fold to "A", C cedilla to
// "C", E grave to E diaeresis to "E", I grave to I diaeresis to "I", N tilde
// to "N", O grave to O diaeresis to "O", U grave to U diaeresis to "U", Y
// acute to "Y"; every other character is upper-cased.
std::string FoldText(std::string_view text);

// The text cut to at most maxBytes bytes at a sequence start.
std::string CutWord(std::string_view word, std::size_t maxBytes);

// The next word of a normalised text from pos on: skips delimiters, takes
// the run of other bytes, keeps at most maxBytes of it (cut at a sequence
// start) and moves pos past the whole run. False when only delimiters are
// left (pos then is the text's end).
bool NextWord(std::string_view text, std::size_t& pos, const TkxDelimiters& delims, std::string& word,
              std::size_t maxBytes = kMaxParsedWordBytes);

// The Soundex code of a character ('1' to '6'), or 0 for a character that
// has none.
char SoundCode(char32_t c);

// The sound-alike key: "00000" for a word of fewer than two characters;
// else the first two characters folded, then the sound codes of the
// following characters that are not 0 and differ from the last key
// character, until five characters are filled; unfilled places stay "0".
// The key is cut to likeFieldSize bytes.
std::string LikeKey(std::string_view word, std::size_t likeFieldSize = kLikeKeyChars);

}  // namespace lumora::fulltext
