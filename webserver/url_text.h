#pragma once
// Text helpers of the HTTP server: URL decoding as the request parser does
// it, percent-encoding of link targets, HTML escaping of names and messages
// put into pages, and the HTTP date.

#include <ctime>
#include <string>
#include <string_view>

#include "platform/data/text.h"

namespace lumora::web {

// Decodes a URL path once: "+" becomes a blank, "%%" a "%", "%" with two
// hexadecimal digits the byte of that code; any other "%" stays as it is.
// The result may hold any byte, NUL included: callers check.
inline std::string UrlDecode(std::string_view text) { return text::FormFieldDecoded(text); }

// Percent-encodes every byte of a path except unreserved characters and
// "/", so that a name is a safe link target whatever it holds.
std::string PercentEncodePath(std::string_view path);

// The time as an HTTP date in GMT, RFC 1123 style:
// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(std::time_t time);

}  // namespace lumora::web
