#pragma once
// The silent abort: an exception that ends the current user action without
// a message. Code that shows errors to the user lets EAbort pass unshown;
// a user who declined a login prompt, for one, has nothing to be told.

#include <exception>

namespace lumora {

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace lumora
