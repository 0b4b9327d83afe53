#pragma once
// The words of a search marked with background colours in a preview: HTML
// (markHiWords) and rich text (rtfMarkHiWords). The first ten words of the
// phrase are marked, in five colours in turn; a word of one character is
// not marked. Words are found without regard to case (the simple case map,
// which keeps byte lengths).

#include <string>
#include <string_view>

namespace lumora::references {

// The most words a phrase marks.
inline constexpr int kMaxMarkedWords = 10;

// HTML marks. The phrase splits at TAB, LF, CR, blank, ",", "." and ";",
// and double quotes leave each word. For each word the text gets a blank
// at both ends; then the word's occurrences are marked from the start,
// each search starting after the last mark, while the characters on both
// sides of an occurrence are TAB, LF, CR, blank, ",", "." or ";": the
// first occurrence that fails ends the word. A mark is
//   <FONT BGCOLOR="#RRGGBB"><span style="background-color: #RRGGBB">
//   + first character + "</>" + rest of the word + "</span></FONT>"
// with FFFF00, 00FFFF, FF00FF, 00FF00, C0C0C0 for words 1 to 5 and again
// for 6 to 10. The "</>" keeps the marked word from being found again; it
// is part of the result.
std::string markHiWords(std::string_view html, std::string_view phrase);

// Rich-text marks. The phrase splits at single blanks, quotes kept. Every
// occurrence of a word is marked, with no test of its neighbours, as
//   "{\cb4 " + first character + "{}" + rest of the word + "}"
// with \cb4, \cb9, \cb5, \cb8, \cb13 (colour table indexes) for words 1 to
// 5 and 6 to 10. Marks go only into the literal text of the document's
// body, found with the RTF tokenizer: never into a control word, control
// symbol or "\'hh" escape, and never into a destination a reader does not
// show (font, colour and style tables, document information, headers and
// footers, "\*" groups, pictures, objects). A word split by formatting
// ("me{\b mo}ry") is not found. Input that is not well-formed RTF comes
// back unchanged.
std::string rtfMarkHiWords(std::string_view rtf, std::string_view phrase);

}  // namespace lumora::references
