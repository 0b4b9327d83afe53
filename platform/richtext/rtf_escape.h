#pragma once
// escapeRtf: a value of the application (a title, an author, a citation)
// made safe to put into RTF text. Braces and backslashes are escaped, a
// tab becomes \tab, characters past ASCII become \uN? (N as a signed 16-bit
// number, a pair of them past U+FFFF), other control characters are left
// out, and each line break (CR LF, CR or LF) becomes \line or \par, or is
// kept as it stands (Keep: for a value that a later step breaks into lines
// itself). Bytes that are not UTF-8 become U+FFFD. The result holds no byte
// above 0x7F.
//
// escapeRtfCharacters escapes text that carries RTF of its own (font tags
// typed in a field): only the characters past ASCII become \uN?; braces,
// backslashes, line breaks and control characters stay as they are.

#include <string>
#include <string_view>

namespace lumora::rtf {

enum class LineBreakAs { Line, Par, Keep };

std::string escapeRtf(std::string_view text, LineBreakAs breaks = LineBreakAs::Line);
std::string escapeRtfCharacters(std::string_view text);

// Appends text escaped as above, to out; line breaks are left out.
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace lumora::rtf
