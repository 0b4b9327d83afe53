#pragma once
// The outer layer of exchange files: uuencoding.
//
//   begin 644 <work name>          first line
//   <length char><groups of 4>     one line per 45 bytes (fewer on the last);
//                                  length char = 32 + n, each sextet 32 + s,
//                                  the zero sextet as "`"
//   `                              a zero-length line, only when the data is a
//                                  whole multiple of 45 bytes
//   end
// Lines end in CR LF.
//
// Decoding is strict and in memory: every data line is checked (length
// character, characters outside the alphabet, too many characters), and a
// fault is reported as "<path>:<line>: ...". A line shorter than its length
// asks for is padded with zero sextets, as old encoders wrote the zero sextet
// as a blank that editors then strip.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumora::importexport {

// The largest exchange file read (16 MiB).
inline constexpr std::size_t kMaxExchangeFileBytes = std::size_t{16} << 20;

class ExchangeFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The uuencoded text of data under the file name given.
std::string UuEncode(std::string_view data, std::string_view name);

// The data of a uuencoded text; path names the file in messages. Raises
// ExchangeFileError: "The file "<path>" is not a Lumora exchange file." when
// there is no "begin" line, "<path>:<line>: ..." for a damaged line or a
// missing "end", and a message naming the limit for a file over
// kMaxExchangeFileBytes.
std::string UuDecode(std::string_view text, std::string_view path);

}  // namespace lumora::importexport
