#pragma once
// Small text routines of the field formatter and the layout readers.

#include <string>
#include <string_view>

namespace lumora::citation {

// A field value made ready for the output kind:
//  - "rtf": a text without "{\" is plain text and is escaped by the RTF
//    core (braces, backslashes, characters past ASCII as \uN?; line breaks
//    are left for the formatter). A text holding "{\" carries RTF of its own
//    (font tags typed in the record editor): its braces and backslashes
//    stay, its characters past ASCII become \uN?.
//  - "html" and any other kind: the text as it is (the HTML formatter
//    escapes values itself).
std::string addEspChar(std::string_view text, std::string_view kind);

// The decimal number of text with "." as decimal separator, whatever the
// process's locale; blanks around it are ignored. A text that is not a
// decimal number gives 0.0 (the callers read inch indents, where 0 is
// harmless).
double myStrToFloat(std::string_view text);

// "A" to "Z" lowered; every other character as it is.
char32_t LoCase(char32_t ch);

}  // namespace lumora::citation
