#pragma once
// Text made safe for HTML: the one escaper every page, export and server
// answer uses, so that text from records, files or requests can neither end
// an element nor leave an attribute value, whichever quote encloses it.

#include <string>
#include <string_view>

namespace lumora::sys {

// "&", "<", ">", '"' and "'" written as character references; every other
// byte as it is.
std::string EscapeHtml(std::string_view text);

}  // namespace lumora::sys
