#pragma once
// TTambaResponse: the answer a handler builds for one request.
//
// At creation: Version "HTTP/1.0" when the request had no version (else
// empty: the request's own version goes in the status line), StatusCode
// 200 with ReasonString "200 OK", ContentType "text/html", the three dates
// -1 (not set).
//
// SendResponse writes the answer (Answer()) once and marks it sent:
//   1. only when the request had a version:
//        version " " reason CRLF       ("HTTP/1.0 200 OK" when the reason
//                                       is empty or the code not positive)
//        then, each only when set:
//        Allow, Set-Cookie (one a cookie), Derived-From, Expires ("0" for
//        exactly 0), Last-Modified, Title, Location, WWW-Authenticate, the
//        custom headers, Content-Version, Content-Encoding, Content-type
//        Connection: close
//   2. Content-Length: text plus stream (0 when neither) CRLF CRLF
//   3. the content text, then the content stream read in 8,192-byte chunks.
// Dates are stored local times, written in GMT in the RFC 1123 form.
//
// Header safety: every header property, custom header, cookie domain, path
// and SameSite value is checked when it is set: CR, LF or NUL in a value,
// or a name that is not a token, raises EHttpHeaderError, so no header line
// can ever be split. Cookie values may hold anything: they are
// percent-encoded outside the cookie-octet set when written.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/date_time.h"

namespace lumora {
class TStream;
}

namespace lumora::web {

class TTambaRequest;

struct TCookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  TDateTime Expires = -1;  // -1: a session cookie
  bool Secure = false;
  bool HttpOnly = false;
  std::string SameSite;  // "Strict", "Lax", "None" or empty
};

// name "=" encoded value "; " then "domain=…; ", "path=…; ", "expires=…; ",
// "secure; ", "HttpOnly; ", "SameSite=…; " as set, the final "; " removed.
std::string CookieLine(const TCookie& cookie);

inline constexpr std::size_t kStreamChunkBytes = 8192;

class TTambaResponse {
 public:
  explicit TTambaResponse(TTambaRequest& request);
  ~TTambaResponse();
  TTambaResponse(const TTambaResponse&) = delete;
  TTambaResponse& operator=(const TTambaResponse&) = delete;

  TTambaRequest& Request() { return request_; }

  const std::string& Version() const { return version_; }
  void SetVersion(std::string value);
  const std::string& ReasonString() const { return reason_; }
  void SetReasonString(std::string value);
  const std::string& Server() const { return server_; }
  void SetServer(std::string value);
  const std::string& WWWAuthenticate() const { return wwwAuthenticate_; }
  void SetWWWAuthenticate(std::string value);
  const std::string& Realm() const { return realm_; }
  void SetRealm(std::string value);
  const std::string& Allow() const { return allow_; }
  void SetAllow(std::string value);
  const std::string& Location() const { return location_; }
  void SetLocation(std::string value);
  const std::string& ContentEncoding() const { return contentEncoding_; }
  void SetContentEncoding(std::string value);
  const std::string& ContentType() const { return contentType_; }
  void SetContentType(std::string value);
  const std::string& ContentVersion() const { return contentVersion_; }
  void SetContentVersion(std::string value);
  const std::string& DerivedFrom() const { return derivedFrom_; }
  void SetDerivedFrom(std::string value);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string value);

  TDateTime Date() const { return date_; }
  void SetDate(TDateTime value) { date_ = value; }
  TDateTime Expires() const { return expires_; }
  void SetExpires(TDateTime value) { expires_ = value; }
  TDateTime LastModified() const { return lastModified_; }
  void SetLastModified(TDateTime value) { lastModified_ = value; }

  int StatusCode() const { return statusCode_; }
  // Sets the reason to ReasonText(code).
  void SetStatusCode(int code);

  // Setting the text sets ContentLength to its length.
  const std::string& Content() const { return content_; }
  void SetContent(std::string text);
  std::int64_t ContentLength() const { return contentLength_; }
  void SetContentLength(std::int64_t value) { contentLength_ = value; }
  // Sent after the text; rewound when set.
  TStream* ContentStream() const { return contentStream_.get(); }
  void SetContentStream(std::unique_ptr<TStream> stream);
  // Appends the whole of stream to the content stream.
  void SendStream(TStream& stream);

  // A custom header line; the value of an existing name is replaced.
  void SetCustomHeader(std::string_view name, std::string_view value);
  const std::vector<std::pair<std::string, std::string>>& CustomHeaders() const { return customHeaders_; }
  // Adds a cookie after checking its name, domain, path and SameSite.
  void AddCookie(const TCookie& cookie);
  const std::vector<TCookie>& Cookies() const { return cookies_; }

  void SendResponse();
  // Location uri, status 302, content "moving you over to new site ...",
  // sent.
  void SendRedirect(std::string_view uri);
  bool Sent() const { return sent_; }
  // The bytes SendResponse wrote.
  const std::string& Answer() const { return answer_; }
  std::string TakeAnswer() { return std::move(answer_); }

 private:
  TTambaRequest& request_;
  std::string version_, reason_, server_, wwwAuthenticate_, realm_, allow_, location_, contentEncoding_,
      contentType_ = "text/html", contentVersion_, derivedFrom_, title_;
  TDateTime date_ = -1, expires_ = -1, lastModified_ = -1;
  int statusCode_ = 200;
  std::string content_;
  std::int64_t contentLength_ = 0;
  std::unique_ptr<TStream> contentStream_;
  std::vector<std::pair<std::string, std::string>> customHeaders_;
  std::vector<TCookie> cookies_;
  bool sent_ = false;
  std::string answer_;
};

}  // namespace lumora::web
