#pragma once
// THttpRequestParser: the push parser of one HTTP/1.0 request. It is fed
// whatever slices of bytes the connection delivers and answers whether it
// needs more, has a complete request, or refuses it with a status code.
//
// States, in the order a request passes them:
//   0. request line: the first line.
//   1. headers: every further line up to the empty line.
//   2. body: Content-Length bytes; surplus bytes are dropped.
//   3. complete: later bytes are ignored.
// An error state (with its status) is final as well.
//
// Lines end at LF; every CR is dropped. The request line is split at its
// first blank into the method and the rest; the rest, left-trimmed, is the
// path up to its next blank and the trimmed remainder is the version. With
// no further blank the trimmed rest is the path and the version stays
// empty; a line without any blank sets nothing. A "?" splits the raw query
// off the path, and the path is URL-decoded once (UrlDecode). An empty line
// in state 0 ends the header block at once, leaving everything empty.
//
// Header lines without ":" are ignored; the name before the first ":" is
// lower-cased and the value after it left-trimmed. A "remote-address"
// header from the client is dropped: the connection adds the real peer
// address under that name, and a client must not be able to forge it.
//
// Limits (the status that refuses a request past them):
//   request line longer than kMaxLineBytes                   400
//   header line longer than kMaxLineBytes                    431
//   more than kMaxHeaderLines header lines                   431
//   header block (raw bytes after the request line, up to
//   and including the empty line) over kMaxHeaderBlockBytes 431
//   a NUL byte in the request line or a header line          400
//   a version other than empty, HTTP/1.0 or HTTP/1.1         400
//   Transfer-Encoding present                                501
//   Content-Length not decimal, overflowing, or given twice
//   with different values                                    400
//   Content-Length over the body limit                       413
// The body limit is checked when the headers end, before any body byte is
// taken, and the body grows only as bytes arrive: a client announcing a
// large body cannot make the server reserve memory for it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::web {

inline constexpr std::size_t kMaxLineBytes = 8192;
inline constexpr std::size_t kMaxHeaderLines = 100;
inline constexpr std::size_t kMaxHeaderBlockBytes = 64 * 1024;
inline constexpr std::uint64_t kDefaultMaxBodyBytes = 32ull * 1024 * 1024;

enum class TParseStatus { NeedMore, Complete, Error };

using THeaderList = std::vector<std::pair<std::string, std::string>>;

class THttpRequestParser {
 public:
  explicit THttpRequestParser(std::uint64_t maxBodyBytes = kDefaultMaxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

  // Takes the next slice of the connection's bytes.
  TParseStatus Feed(const char* data, std::size_t size);
  TParseStatus Feed(std::string_view data) { return Feed(data.data(), data.size()); }
  TParseStatus Status() const;

  int State() const { return state_; }  // 0-3 as above
  bool Failed() const { return errorStatus_ != 0; }
  int ErrorStatus() const { return errorStatus_; }  // 0 unless refused
  bool RequestLineSeen() const { return requestLineSeen_; }
  bool HeadersComplete() const { return state_ >= 2; }
  // The client asked for "100 Continue" before sending its body.
  bool ExpectsContinue() const { return expectsContinue_; }

  const std::string& Method() const { return method_; }
  const std::string& Path() const { return path_; }  // URL-decoded
  const std::string& Query() const { return query_; }  // raw
  const std::string& Version() const { return version_; }
  const THeaderList& Headers() const { return headers_; }
  // The first value of the header of that lower-case name, or empty.
  std::string Header(std::string_view lowerName) const;
  std::uint64_t ContentLength() const { return contentLength_; }
  const std::string& Body() const { return body_; }
  // Bytes taken so far (surplus and ignored bytes included).
  std::uint64_t ReceivedBytes() const { return received_; }

 private:
  void Fail(int status);
  void TakeLine();
  void TakeRequestLine(const std::string& line);
  void TakeHeaderLine(const std::string& line);
  void EndHeaders();

  std::uint64_t maxBodyBytes_;
  int state_ = 0;
  int errorStatus_ = 0;
  bool requestLineSeen_ = false;
  bool expectsContinue_ = false;
  std::string line_;
  std::size_t headerLines_ = 0;
  std::size_t headerBlockBytes_ = 0;
  std::uint64_t received_ = 0;
  std::string method_, path_, query_, version_;
  THeaderList headers_;
  std::uint64_t contentLength_ = 0;
  std::string body_;
};

}  // namespace lumora::web
