#pragma once
// HTML as plain text, the way a browser would show it, for the exports
// that go through an HTML page first (the BibTeX export formats its
// records with an output style's HTML templates):
//   - tags are dropped; the head (its title), scripts, styles and
//     comments give no text;
//   - <br> is a line break; <p>, </p> and the start or end of any block
//     (div, headings, lists, tables, rows, ...) a paragraph break, and
//     breaks in a row never make more than one empty line;
//   - white space collapses to one blank and is dropped at the start and
//     end of a line, except inside <pre>;
//   - named entities (the HTML 4 set past ASCII among them) and decimal or
//     hexadecimal character references are decoded; a reference to no
//     valid character gives U+FFFD; an unknown or unterminated entity stays
//     as written.
// Input and output are UTF-8; lines end with "\n".

#include <string>
#include <string_view>

namespace lumora::importexport {

std::string HtmlToText(std::string_view html);

// Every character past ASCII as a decimal character reference, so the page
// reads the same whatever character set a browser assumes for it.
std::string HtmlAsciiOnly(std::string_view utf8);

}  // namespace lumora::importexport
