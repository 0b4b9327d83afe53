/*
 * Builds the complete bytes of one HTTP answer in memory; nothing is written to a socket here.
 * Each text setter checks its value with CheckHeaderValue before storing it, and AddCookie checks
 * a cookie's name and attributes when it is added, so SendResponse can join the stored values
 * without checking again. SendResponse writes the status line and headers only when the request
 * carried a version, then Content-Length, the content text and the content stream. It stores the
 * result in answer_ and sets sent_.
 */
#include "webserver/tamba_response.h"

#include "platform/data/stream.h"
#include "webserver/form_fields.h"
#include "webserver/http_dates.h"
#include "webserver/http_errors.h"
#include "webserver/reason_text.h"
#include "webserver/tamba_request.h"

namespace lumora::web {

namespace {

// A cookie attribute: a header value that cannot end the attribute early
// either.
void CheckCookieAttribute(std::string_view value) {
  CheckHeaderValue(value);
  // A ';' would end the attribute early, so a domain such as "a.com; secure" would add an
  // attribute of its own.
  if (value.find(';') != std::string_view::npos) throw EHttpHeaderError("Invalid character in header value");
}

void Line(std::string& out, std::string_view name, std::string_view value) {
  // Unset (empty) properties produce no header line at all.
  if (value.empty()) return;
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

}  // namespace

std::string CookieLine(const TCookie& cookie) {
  std::string line = cookie.Name + "=" + EncodeCookieValue(cookie.Value) + "; ";
  if (!cookie.Domain.empty()) line += "domain=" + cookie.Domain + "; ";
  if (!cookie.Path.empty()) line += "path=" + cookie.Path + "; ";
  if (cookie.Expires != -1) line += "expires=" + FormatHttpDateOfLocal(cookie.Expires) + "; ";
  if (cookie.Secure) line += "secure; ";
  if (cookie.HttpOnly) line += "HttpOnly; ";
  if (!cookie.SameSite.empty()) line += "SameSite=" + cookie.SameSite + "; ";
  // The name=value part always ends in "; ", so two characters can always be cut: name "a", value
  // "b" gives "a=b; ", which becomes "a=b".
  line.resize(line.size() - 2);
  return line;
}

TTambaResponse::TTambaResponse(TTambaRequest& request) : request_(request), reason_(ReasonText(200)) {
  if (request.ProtocolVersion().empty()) version_ = "HTTP/1.0";
}

TTambaResponse::~TTambaResponse() = default;

#define LUMORA_CHECKED_SETTER(Name, member) \
  void TTambaResponse::Set##Name(std::string value) { \
    CheckHeaderValue(value); \
    member = std::move(value); \
  }
LUMORA_CHECKED_SETTER(Version, version_)
LUMORA_CHECKED_SETTER(ReasonString, reason_)
LUMORA_CHECKED_SETTER(Server, server_)
LUMORA_CHECKED_SETTER(WWWAuthenticate, wwwAuthenticate_)
LUMORA_CHECKED_SETTER(Realm, realm_)
LUMORA_CHECKED_SETTER(Allow, allow_)
LUMORA_CHECKED_SETTER(Location, location_)
LUMORA_CHECKED_SETTER(ContentEncoding, contentEncoding_)
LUMORA_CHECKED_SETTER(ContentType, contentType_)
LUMORA_CHECKED_SETTER(ContentVersion, contentVersion_)
LUMORA_CHECKED_SETTER(DerivedFrom, derivedFrom_)
LUMORA_CHECKED_SETTER(Title, title_)
#undef LUMORA_CHECKED_SETTER

void TTambaResponse::SetStatusCode(int code) {
  statusCode_ = code;
  // Replaces any reason set before, so SetReasonString must come after SetStatusCode for a custom
  // reason to survive.
  reason_ = ReasonText(code);
}

void TTambaResponse::SetContent(std::string text) {
  content_ = std::move(text);
  // SendResponse does not use contentLength_; it computes Content-Length again from the text and
  // the stream.
  contentLength_ = static_cast<std::int64_t>(content_.size());
}

void TTambaResponse::SetContentStream(std::unique_ptr<TStream> stream) {
  contentStream_ = std::move(stream);
  if (contentStream_) contentStream_->SetPosition(0);
}

void TTambaResponse::SendStream(TStream& stream) {
  if (!contentStream_) contentStream_ = std::make_unique<TMemoryStream>();
  contentStream_->Seek(0, TSeekOrigin::soEnd);
  // A count of 0 copies the whole of stream; the rewind that follows lets SendResponse read
  // everything from the start.
  contentStream_->CopyFrom(stream, 0);
  contentStream_->SetPosition(0);
}

void TTambaResponse::SetCustomHeader(std::string_view name, std::string_view value) {
  CheckHeaderName(name);
  CheckHeaderValue(value);
  // Names match exactly, case included, so "X-Echo" and "x-echo" become two separate lines.
  for (auto& [n, v] : customHeaders_) {
    if (n == name) {
      v = value;
      return;
    }
  }
  customHeaders_.emplace_back(name, value);
}

void TTambaResponse::AddCookie(const TCookie& cookie) {
  // The cookie value is not checked, because CookieLine encodes it when the answer is written.
  CheckHeaderName(cookie.Name);
  CheckCookieAttribute(cookie.Domain);
  CheckCookieAttribute(cookie.Path);
  CheckCookieAttribute(cookie.SameSite);
  cookies_.push_back(cookie);
}

void TTambaResponse::SendResponse() {
  std::string out;
  const std::int64_t streamSize = contentStream_ ? contentStream_->Size() : 0;
  // Without a request version, the answer holds only Content-Length and the body.
  if (!request_.ProtocolVersion().empty()) {
    if (reason_.empty() || statusCode_ <= 0) {
      out += "HTTP/1.0 200 OK\r\n";
    } else {
      // The status line takes the request's version, not version_; reason_ already holds the code,
      // such as "200 OK".
      out += request_.ProtocolVersion() + " " + reason_ + "\r\n";
    }
    Line(out, "Allow", allow_);
    for (const TCookie& cookie : cookies_) Line(out, "Set-Cookie", CookieLine(cookie));
    Line(out, "Derived-From", derivedFrom_);
    if (expires_ == 0) {
      out += "Expires: 0\r\n";
    } else if (expires_ != -1) {
      Line(out, "Expires", FormatHttpDateOfLocal(expires_));
    }
    if (lastModified_ != -1) Line(out, "Last-Modified", FormatHttpDateOfLocal(lastModified_));
    Line(out, "Title", title_);
    Line(out, "Location", location_);
    Line(out, "WWW-Authenticate", wwwAuthenticate_);
    for (const auto& [name, value] : customHeaders_) Line(out, name, value);
    Line(out, "Content-Version", contentVersion_);
    Line(out, "Content-Encoding", contentEncoding_);
    Line(out, "Content-type", contentType_);
    out += "Connection: close\r\n";
  }
  // Counts the text plus the stream: a 10-byte text and a 100-byte stream give "Content-Length:
  // 110".
  out += "Content-Length: " + std::to_string(static_cast<std::int64_t>(content_.size()) + streamSize) + "\r\n\r\n";
  out += content_;
  if (contentStream_ && streamSize > 0) {
    out.reserve(out.size() + static_cast<std::size_t>(streamSize));
    contentStream_->SetPosition(0);
    char chunk[kStreamChunkBytes];
    for (;;) {
      const std::int64_t got = contentStream_->Read(chunk, sizeof chunk);
      // A zero or negative read ends the copy.
      if (got <= 0) break;
      out.append(chunk, static_cast<std::size_t>(got));
    }
  }
  answer_ = std::move(out);
  sent_ = true;
}

void TTambaResponse::SendRedirect(std::string_view uri) {
  SetLocation(std::string(uri));
  SetStatusCode(302);
  SetContent("moving you over to new site ...");
  SendResponse();
}

}  // namespace lumora::web
