#pragma once
// Splitting a text into words for the full-text index, and the defaults of
// that index (stop words, space and include characters).
//
// The space and include sets govern the ASCII bytes. Bytes 0x80 and above
// belong to UTF-8 sequences and are always word characters, whatever the
// sets say, so a sequence never splits a word. A word keeps at most
// kMaxTextWordBytes bytes and is cut back to a sequence start.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/support/char_set.h"
#include "engine/support/language_string_list.h"

namespace molvex {

// Longest word kept by the word splitter, in bytes; longer runs are cut.
inline constexpr std::size_t kMaxTextWordBytes = 60;

// Words that a text index does not index unless it names its own.
inline constexpr std::array<std::string_view, 22> DefaultStopWords = {
    "A",  "AN", "AND",  "BE",   "FOR",  "HOW",  "IN",   "IS",    "IT",  "OF",  "ON",
    "OR", "THAT", "THE", "THIS", "TO", "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};

// Calls onWord for each word of text, in order, with the 0-based byte
// position of the word's first kept character. A byte that is neither a
// space nor an include character is dropped without ending the word. With
// wildcard set, "*" is a word character even when it is a space character.
void ScanTextWords(std::string_view text, const TCharSet& spaceChars, const TCharSet& includeChars,
                   bool wildcard,
                   const std::function<void(std::string_view word, std::size_t position)>& onWord);

// Clears words and fills it with the words of text. Counting mode: each
// distinct word once (found by the list's Find, that is by its collation
// without case; item by item when the list is not sorted) with the number
// of its occurrences, at most 65,535. Position mode: every word with the
// byte position of its first kept character, added through the list's Add
// (its sorting and duplicate settings are the caller's). Stop words are not
// removed here.
void SplitTextWords(std::string_view text, TLanguageStringList& words, const TCharSet& spaceChars,
                    const TCharSet& includeChars, bool counting, bool wildcard);

// Adds the 22 default stop words to stopWords and returns the default space
// and include characters.
void SetDefaultTextIndexParams(TLanguageStringList& stopWords, TCharSet& spaceChars,
                               TCharSet& includeChars);

// Clears list and adds the blank-separated words of text; two blanks in a
// row give an empty entry.
void ParseStopWords(std::string_view text, TLanguageStringList& list);

// Whether two word lists hold the same words in the same order, compared
// without case in the language and sort. Two absent lists are the same; one
// absent list is not.
bool SameStringLists(std::uint16_t languageId, std::uint16_t sortId, const TLanguageStringList* a,
                     const TLanguageStringList* b);

}  // namespace molvex
