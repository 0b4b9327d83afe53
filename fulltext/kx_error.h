#pragma once
// The full-text engine's exceptions and their message table.
//
// Every refusal of the engine raises EKestrix with the number of one of the
// messages of kx_error_codes.def as its code; the query compiler raises
// EExpression with a code of the same table. The application treats either
// (and the container error of the bit sets and dictionaries) during a search
// or a post as a damaged index and rebuilds it.

#include <stdexcept>
#include <string>

namespace lumora::fulltext {

enum TKestrixCode : int {
#define KX_ERROR(code, name, message) name = code,
#include "fulltext/kx_error_codes.def"
#undef KX_ERROR
};

// The message of a code of the table; "" for any other number.
const char* KestrixMessage(int code);

class EKestrix : public std::runtime_error {
 public:
  explicit EKestrix(int code);
  EKestrix(int code, const std::string& message);
  int Code() const { return code_; }

 private:
  int code_;
};

// Errors of the query compiler, with a code of the same table.
class EExpression : public EKestrix {
 public:
  using EKestrix::EKestrix;
};

[[noreturn]] void RaiseKestrix(int code);

}  // namespace lumora::fulltext
