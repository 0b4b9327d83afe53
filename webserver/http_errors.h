#pragma once
// The errors the request and response objects raise. The action dispatch
// answers EHttpBadRequest with the 400 page; EHttpHeaderError, like any
// other exception of a handler, becomes the exception answer.

#include <stdexcept>

namespace lumora::web {

// A request body that cannot be read as its Content-Type says (a malformed
// multipart body, one past the part limits).
class EHttpBadRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A header name that is not a token, or a header value holding CR, LF or
// NUL, refused when it is set so that no header line is ever split.
class EHttpHeaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumora::web
