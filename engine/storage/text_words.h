#pragma once
// The word index "Sys Text" and the text functions TEXTSEARCH and
// TEXTOCCURS, over word lists made by the word splitter (word_split.h):
// sorted lists of distinct words, compared by a table's collation without
// regard to case, each word with its number of occurrences.
//
// Word key (kWordKeyLength bytes):
//
// | offset | size | meaning                                                  |
// |--------|------|----------------------------------------------------------|
// | 0      | 1    | 1                                                        |
// | 1      | 2    | the field number as an unsigned 16-bit key (big-endian)  |
// | 3      | 61   | the word, upper-cased one code point to one, zero-padded |
// | 64     | 4    | the record id as an integer key                          |
//
// The index compares bytes 0-2 and 64-67 as bytes and the word by the
// table's collation.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/support/language_string_list.h"

namespace molvex {

inline constexpr std::size_t kWordKeyLength = 68;
inline constexpr std::size_t kWordKeyWordAt = 3;
inline constexpr std::size_t kWordKeyWordBytes = 61;
inline constexpr std::size_t kWordKeyIdAt = 64;

// Fills key (kWordKeyLength bytes). A word longer than the key's 61 bytes
// is cut back to a sequence start.
void BuildWordKey(std::uint16_t fieldNumber, std::string_view word, std::int32_t recordId, std::uint8_t* key);

// Whether word ends with the wildcard '*'.
bool IsWildcardWord(std::string_view word);

// Whether word is one of stopWords (a sorted list).
bool IsStopWord(const TLanguageStringList& stopWords, std::string_view word);

// TEXTSEARCH: every search word that is not a stop word is a word of the
// field; a word ending in '*' (never a stop word) must begin some word of
// the field. True also when no search word counts.
bool TextWordsFound(const TLanguageStringList& search, const TLanguageStringList& field,
                    const TLanguageStringList& stopWords);

// TEXTOCCURS: for each distinct search word, the occurrences of the field
// words it names (all that begin with a wildcard word's prefix; the word
// itself otherwise, unless a stop word).
std::int32_t TextWordsOccurring(const TLanguageStringList& search, const TLanguageStringList& field,
                                const TLanguageStringList& stopWords);

// Removes from both lists every word that occurs in both.
void RemoveCommonWords(TLanguageStringList& a, TLanguageStringList& b);

}  // namespace molvex
