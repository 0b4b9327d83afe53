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

}  // namespace molvex
