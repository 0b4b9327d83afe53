#pragma once
// The answers the server writes itself when no action answered: the status
// head, the error pages, file headers and the directory listing.
//
// Layout of every built-in answer:
//   "HTTP/1.0 " + ReasonText(code) CRLF
//   "Server: " host name CRLF          (when the host name is not empty)
//   "Date: " HTTP date CRLF
//   "Connection: close" CRLF
//   further headers, each ending with CRLF, then an empty line.
// An error page's body is one line of HTML naming the reason; it carries no
// content type and no length: the end of the connection ends it. The
// listing follows an error page's head the same way.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/format_settings.h"

namespace lumora::web {

// The status line and the headers common to every built-in answer, without
// the closing empty line.
std::string StatusHead(int code, std::string_view serverName, std::time_t now);

// The one-line body of the error page of code (403, 404, 501, 503 and the
// parser's refusals). footerAddress is put in parentheses after the footer
// text when it is not empty.
std::string ErrorPageBody(int code, std::string_view footerAddress);

// The content type of an extension (lower-case, without "."), or empty
// when none is known.
std::string MimeTypeOf(std::string_view extension);

// The lower-cased text after the last "." of the file name in path, or
// empty.
std::string FileExtension(std::string_view path);

struct TListingOptions {
  std::string mask = "*.*";
  std::vector<std::string> staticExtensions;  // files listed; folders always
  std::string canonicalRoot;  // entries whose link leads out are left out
  std::string footerAddress;
  sys::FormatSettings formatSettings;  // the date and time forms of the rows
};

// The body of the listing of folder for the URL path urlPath.
std::string DirectoryListingBody(const std::string& folder, std::string_view urlPath,
                                 const TListingOptions& options);

// Whether name matches a listing mask ("*" and "?" wildcards, without
// regard to case; "*.*" matches every name, as on the original platform).
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace lumora::web
