#pragma once
// Word delimiters: the caret notation of the WordDelims property and the
// delimiter set built from it.
//
// Caret notation: "^" followed by a character of code 65 to 95 stands for
// that code minus 64 ("^M" is 13, "^J" 10, "^I" 9), "^^" for "^" itself, and
// a "^" before anything else or at the end is an ordinary "^". Encoding
// writes "^" as "^^" and a character below 32 as "^" and that code plus 64.
//
// The set has a flag per byte value but governs the ASCII bytes only: bytes
// from 0x80 on belong to UTF-8 sequences and are always word characters, so
// a sequence never splits a word. The marker "<<<" in the text makes the
// bytes 0 to 31 delimiters too. The marker ">>>" stays in the text (it is
// stored and read back) but adds no delimiter: on UTF-8 text it would split
// every character beyond ASCII.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/support/char_set.h"

namespace lumora::fulltext {

// The default delimiters in caret notation, in their order.
inline constexpr std::string_view kDefaultWordDelims =
    " ,.;:?![]{}()<>/+-*=\\|_&#%$@^^~`\"'^M^J^I";
// The delimiters of the references index: the default ones and both markers.
inline constexpr std::string_view kControlCharsMarker = "<<<";
inline constexpr std::string_view kHighCharsMarker = ">>>";

std::string DecodeCaret(std::string_view text);
std::string EncodeCaret(std::string_view text);

class TkxDelimiters {
 public:
  TkxDelimiters();

  // Sets the delimiters from caret notation; an empty text gives the
  // default delimiters.
  void SetWordDelims(std::string_view caretText);
  // The delimiters in caret notation.
  std::string WordDelims() const { return EncodeCaret(text_); }
  // The decoded delimiter text.
  const std::string& Text() const { return text_; }
  const molvex::TCharSet& Set() const { return set_; }

  bool IsDelimiter(std::uint8_t c) const { return c < 0x80 && set_.Contains(c); }

 private:
  std::string text_;
  molvex::TCharSet set_;
};

}  // namespace lumora::fulltext
