/*
 * Maps each code of kx_error_codes.def to its message by expanding the table into switch cases,
 * and builds EKestrix from a code alone or from a code with its own message.
 */
#include "fulltext/kx_error.h"

namespace lumora::fulltext {

const char* KestrixMessage(int code) {
  switch (code) {
#define KX_ERROR(c, name, message) \
  case c:                          \
    return message;
#include "fulltext/kx_error_codes.def"
#undef KX_ERROR
    default:
      return "";
  }
}

EKestrix::EKestrix(int code) : std::runtime_error(KestrixMessage(code)), code_(code) {}

EKestrix::EKestrix(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

void RaiseKestrix(int code) { throw EKestrix(code); }

}  // namespace lumora::fulltext
