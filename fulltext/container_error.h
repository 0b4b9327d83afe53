#pragma once
// The container error of the bit sets and the word dictionary: a misuse or
// an impossible request that only a damaged index or a fault in the engine
// can cause. The application treats it, like EKestrix, as a damaged index
// and rebuilds.

#include <stdexcept>
#include <string>

namespace lumora::fulltext {

enum TContainerErrorCode : int {
  ceDuplicateNode = 1,   // an insertion of a word the dictionary holds
  ceBadIndex = 2,        // a bit number outside the set
  ceBadSize = 3,         // a negative or too large size
};

class EContainerError : public std::runtime_error {
 public:
  EContainerError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace lumora::fulltext
