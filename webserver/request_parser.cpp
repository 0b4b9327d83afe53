/*
 * Implements the request parser's state machine. Feed cuts incoming bytes into lines and hands
 * each complete one to TakeLine, which routes it to TakeRequestLine or TakeHeaderLine. The empty
 * line then lets EndHeaders decide from the collected headers whether a body follows. After that,
 * Feed copies body bytes until Content-Length is reached. Every refusal goes through Fail, which
 * records the first status; from then on Feed parses nothing more.
 */
#include "webserver/request_parser.h"

#include <cstring>

#include "platform/data/text.h"
#include "webserver/url_text.h"

namespace lumora::web {

namespace {

bool IsHeaderBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsHeaderBlank(s.front())) s.remove_prefix(1);
  return s;
}

// A Content-Length value: digits only, and no overflow past 2^63 - 1.
bool ParseLength(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // The bound is tested before multiplying, so value never wraps. "9223372036854775807" passes,
    // while "9223372036854775808" fails because 922337203685477580 exceeds (INT64_MAX - 8) / 10 =
    // 922337203685477579.
    if (value > (static_cast<std::uint64_t>(INT64_MAX) - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

}  // namespace

TParseStatus THttpRequestParser::Status() const {
  if (errorStatus_ != 0) return TParseStatus::Error;
  return state_ == 3 ? TParseStatus::Complete : TParseStatus::NeedMore;
}

void THttpRequestParser::Fail(int status) {
  if (errorStatus_ == 0) errorStatus_ = status;
  line_.clear();
}

TParseStatus THttpRequestParser::Feed(const char* data, std::size_t size) {
  received_ += size;
  std::size_t i = 0;
  while (i < size && errorStatus_ == 0 && state_ < 2) {
    const char* lf = static_cast<const char*>(std::memchr(data + i, '\n', size - i));
    const std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - data) : size;
    // Raw bytes are counted here, CRs and the LF included. The request line itself is never
    // counted.
    if (state_ == 1) headerBlockBytes_ += end - i + (lf != nullptr ? 1 : 0);
    for (std::size_t k = i; k < end; ++k) {
      if (data[k] != '\r') line_ += data[k];
    }
    i = lf != nullptr ? end + 1 : end;
    // The limit is tested before the line is complete. A line that never ends is therefore refused
    // as soon as it grows past kMaxLineBytes, across any number of slices.
    if (line_.size() > kMaxLineBytes) {
      Fail(state_ == 0 ? 400 : 431);
      break;
    }
    if (state_ == 1 && headerBlockBytes_ > kMaxHeaderBlockBytes) {
      Fail(431);
      break;
    }
    if (lf != nullptr) TakeLine();
  }
  // Bytes after the empty line in the same slice are the start of the body. When the headers ended
  // in state 3, those bytes are ignored.
  if (errorStatus_ == 0 && state_ == 2 && i < size) {
    const std::uint64_t wanted = contentLength_ - body_.size();
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - i));
    body_.append(data + i, take);
    if (body_.size() == contentLength_) state_ = 3;
  }
  return Status();
}

void THttpRequestParser::TakeLine() {
  std::string line;
  line.swap(line_);
  if (line.empty()) {
    EndHeaders();
    return;
  }
  if (line.find('\0') != std::string::npos) {
    Fail(400);
    return;
  }
  if (state_ == 0) {
    TakeRequestLine(line);
  } else {
    TakeHeaderLine(line);
  }
}

void THttpRequestParser::TakeRequestLine(const std::string& line) {
  // The state moves to headers even when the line cannot be split, so the next line is always read
  // as a header.
  state_ = 1;
  requestLineSeen_ = true;
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos) return;
  method_ = line.substr(0, blank);
  const std::string_view rest = TrimLeft(std::string_view(line).substr(blank + 1));
  const std::size_t next = rest.find(' ');
  std::string_view target;
  if (next == std::string_view::npos) {
    target = text::TrimmedOf(rest, " \t");
  } else {
    target = rest.substr(0, next);
    version_ = std::string(text::TrimmedOf(rest.substr(next + 1), " \t"));
  }
  const std::size_t question = target.find('?');
  // The query is split off the raw text before decoding, so an encoded "?" stays part of the path.
  // "GET /a%3Fb?x=1 HTTP/1.0" gives query "x=1" and path UrlDecode("/a%3Fb").
  if (question != std::string_view::npos) {
    query_ = std::string(target.substr(question + 1));
    target = target.substr(0, question);
  }
  path_ = UrlDecode(target);
  // The version is echoed into answers: only the two that this server
  // speaks are taken.
  if (!version_.empty() && version_ != "HTTP/1.0" && version_ != "HTTP/1.1") Fail(400);
}

void THttpRequestParser::TakeHeaderLine(const std::string& line) {
  // Lines are counted before the ":" test, so lines without a colon also count toward
  // kMaxHeaderLines.
  if (++headerLines_ > kMaxHeaderLines) {
    Fail(431);
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string name = text::AsciiLowerCase(std::string_view(line).substr(0, colon));
  if (name == "remote-address") return;
  headers_.emplace_back(std::move(name), std::string(TrimLeft(std::string_view(line).substr(colon + 1))));
}

std::string THttpRequestParser::Header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers_) {
    if (name == lowerName) return value;
  }
  return {};
}

void THttpRequestParser::EndHeaders() {
  bool haveLength = false;
  bool transferEncoding = false;
  for (const auto& [name, value] : headers_) {
    if (name == "transfer-encoding") {
      transferEncoding = true;
    } else if (name == "content-length") {
      const std::string_view text = text::TrimmedOf(value, " \t");
      if (text.empty()) continue;  // a header without a value announces no body
      std::uint64_t length = 0;
      // Repeated equal lengths are accepted. A refusal here returns before the Transfer-Encoding
      // test, so 400 takes precedence over 501.
      if (!ParseLength(text, length) || (haveLength && length != contentLength_)) {
        Fail(400);
        return;
      }
      haveLength = true;
      contentLength_ = length;
    } else if (name == "expect") {
      expectsContinue_ = text::AsciiLowerCase(text::TrimmedOf(value, " \t")) == "100-continue";
    }
  }
  if (transferEncoding) {
    Fail(501);
    return;
  }
  if (contentLength_ > maxBodyBytes_) {
    Fail(413);
    return;
  }
  // A length of 0, or no length at all, completes the request at once.
  state_ = contentLength_ > 0 ? 2 : 3;
}

}  // namespace lumora::web
