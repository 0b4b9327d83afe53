#pragma once
// The one error of the RTF layer and the limits it puts on untrusted input.
//
// RTF reaches the program from users, imports and the web, so every reader
// of it bounds what a document can make it do. Each limit is a named
// constant; input past one is an RtfError, never a crash or an unbounded
// allocation.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumora::rtf {

// Groups open at once. A document that nests deeper is refused.
inline constexpr int kMaxGroupDepth = 256;
// Bytes one \binN may announce.
inline constexpr std::int64_t kMaxBinBytes = 16 * 1024 * 1024;
// Letters of one control word (its parameter is checked to 32 bits apart).
inline constexpr std::size_t kMaxControlWordLength = 32;

// Malformed RTF: what is wrong and the byte offset in the input where the
// offending token starts.
class RtfError : public std::runtime_error {
 public:
  RtfError(const std::string& message, std::uint64_t offset);
  const std::string& Message() const { return message_; }
  std::uint64_t Offset() const { return offset_; }

 private:
  std::string message_;
  std::uint64_t offset_;
};

}  // namespace lumora::rtf
