#pragma once
// RTF as pandoc 2.17 (Debian 12) reads it right. That version drops the
// character after the fallback of "\u252?ller" ("Müler"), though "?" only
// ends the control word; it reads the same text written "\u252 ?ller"
// right. The RTF core and every other reader get the RTF as it stands.

#include <string>
#include <string_view>

namespace lumora::citation::conformance {

// "\uN?" written "\uN ?": the blank ends the control word.
std::string RtfForPandoc(std::string_view rtf);

}  // namespace lumora::citation::conformance
