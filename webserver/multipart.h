#pragma once
// The multipart/form-data body of a request, parsed once into its fields:
// each field's name, the uploaded file name as sent, and the exact byte
// range of its data in the body.
//
// Layout read (what browsers and curl send):
//   --B CRLF                      first line: the delimiter
//   header lines CRLF ...         Content-Disposition: form-data;
//   CRLF                            name="f"; filename="up.bin"
//   data                          any bytes
//   CRLF --B CRLF                 the next part
//   ...
//   CRLF --B-- [CRLF]             the end
// B is the Content-Type's boundary parameter; only when it has none, the
// body's first line (less its leading "--") is taken as the delimiter. A
// part's data ends where CR LF "--" B begins a line that is a delimiter (B
// followed by "--", blanks or tabs and CR LF, or the end of the body); a
// line that merely contains B elsewhere is data. A body that ends inside a
// part's data ends that part there (less a trailing CR LF), as old clients
// that leave out the closing delimiter expect.
//
// Refused with EHttpBadRequest: a first line that is not the delimiter, a
// part whose header lines do not end with an empty line, a header line
// longer than kMaxPartHeaderLineBytes, more than kMaxMultipartParts parts.
//
// The file name is data, never a path: whoever stores an upload makes the
// name safe (or makes one of its own) before it touches the disk.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::web {

inline constexpr std::size_t kMaxMultipartParts = 1000;
inline constexpr std::size_t kMaxPartHeaderLineBytes = 8192;

struct TMultipartField {
  std::string name;
  std::string fileName;  // as sent; empty for a plain field
  bool hasFileName = false;
  std::size_t begin = 0;  // the data is body[begin, end)
  std::size_t end = 0;
};

// The boundary parameter of a Content-Type (quotes removed), or empty.
std::string BoundaryOf(std::string_view contentType);

// The fields of body in the order they came. An empty body has none.
std::vector<TMultipartField> ParseMultipart(std::string_view contentType, std::string_view body);

}  // namespace lumora::web
