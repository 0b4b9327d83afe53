#pragma once
// TTambaRequest: what a handler sees of one request, over the connection
// thread's parsed request (no copy of the body is made).
//
// Properties:
//   - Method, ProtocolVersion, Query (raw text after "?"), URL and
//     PathInfo (the decoded path), PathTranslated (the core's confined
//     mapping), Content (the body) with a read position.
//   - Every other property is the header of that name without regard to
//     case ("Remote-Address" is the core's own entry, never the client's);
//     integer properties are -1 unless the text is a decimal number; date
//     properties are read as HTTP dates into local time, -1 when empty or
//     unreadable.
//   - Fields: with a "Content-Type" containing "MULTI" (any case) the
//     multipart body's field (parsed once, on first use; a malformed body
//     raises EHttpBadRequest); otherwise the first query field of the name,
//     else every form field of the name (the body split at "&") joined by a
//     CR. Names compare without regard to case.
//   - Cookies from the "Cookie" header, values percent-decoded.
//
// A request belongs to its connection thread and is never shared.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/date_time.h"
#include "webserver/form_fields.h"
#include "webserver/multipart.h"
#include "webserver/request_parser.h"

namespace lumora {
class TMemoryStream;
}

namespace lumora::web {

class TTamba;
class TTambaThread;

class TTambaRequest {
 public:
  // The request of a connection.
  explicit TTambaRequest(TTambaThread& thread);
  // A request without a connection (tests, tools): the parsed request and
  // the peer's address; writing to the client fails, Synchronize runs
  // inline, and paths are mapped under root when one is given.
  TTambaRequest(const THttpRequestParser& parsed, std::string remoteAddress, std::string root = {},
                std::string defaultFile = "index.htm");
  ~TTambaRequest();
  TTambaRequest(const TTambaRequest&) = delete;
  TTambaRequest& operator=(const TTambaRequest&) = delete;

  TTambaThread* Thread() const { return thread_; }
  TTamba* Server() const;

  const std::string& Method() const { return parsed_.Method(); }
  const std::string& ProtocolVersion() const { return parsed_.Version(); }
  const std::string& Query() const { return parsed_.Query(); }
  const std::string& URL() const { return parsed_.Path(); }
  const std::string& PathInfo() const { return parsed_.Path(); }
  const std::string& PathTranslated() const { return translated_; }
  const std::string& Content() const { return parsed_.Body(); }
  // The file path a URL path maps to under the web root (the core's
  // confined mapping), or empty when it maps to nothing.
  std::string TranslateURI(std::string_view uri) const;

  // The header of that name without regard to case, or empty.
  std::string GetFieldByName(std::string_view name) const;
  std::string CacheControl() const { return GetFieldByName("Cache-Control"); }
  std::string Accept() const { return GetFieldByName("Accept"); }
  std::string From() const { return GetFieldByName("From"); }
  std::string Host() const { return GetFieldByName("Host"); }
  std::string Referer() const { return GetFieldByName("Referer"); }
  std::string UserAgent() const { return GetFieldByName("User-Agent"); }
  std::string ContentEncoding() const { return GetFieldByName("Content-Encoding"); }
  std::string ContentType() const { return GetFieldByName("Content-Type"); }
  std::string ContentVersion() const { return GetFieldByName("Content-Version"); }
  std::string DerivedFrom() const { return GetFieldByName("Derived-From"); }
  std::string Title() const { return GetFieldByName("Title"); }
  std::string RemoteAddr() const { return GetFieldByName("Remote-Address"); }
  std::string RemoteHost() const { return GetFieldByName("Remote-Host"); }
  std::string ScriptName() const { return GetFieldByName("Executable-Path"); }
  std::string Connection() const { return GetFieldByName("Connection"); }
  std::string Cookie() const { return GetFieldByName("Cookie"); }
  std::string Authorization() const { return GetFieldByName("Authorization"); }
  // -1 unless a decimal number.
  std::int64_t GetIntegerVariable(std::string_view name) const;
  std::int64_t ContentLength() const { return GetIntegerVariable("Content-Length"); }
  std::int64_t ServerPort() const { return GetIntegerVariable("Server-Port"); }
  // -1 when empty or not an HTTP date.
  TDateTime GetDateVariable(std::string_view name) const;
  TDateTime Date() const { return GetDateVariable("Date"); }
  TDateTime IfModifiedSince() const { return GetDateVariable("If-Modified-Since"); }
  TDateTime Expires() const { return GetDateVariable("Expires"); }

  // The field of that name (see above).
  std::string Field(std::string_view name);
  const TFieldList& QueryFields();
  // The form fields, or with a multipart body its fields' text values.
  const TFieldList& ContentFields();
  bool IsMultipart() const;
  // A new stream with the exact bytes of a multipart field; none when the
  // body is not multipart or has no such field.
  std::unique_ptr<TMemoryStream> GetFieldStream(std::string_view name);
  // The uploaded file name of a multipart field, as the client sent it.
  std::string FileName(std::string_view name);

  const TFieldList& CookieFields();
  std::string CookieValue(std::string_view name);

  // The body piecewise from the read position.
  std::int64_t ReadClient(void* buffer, std::int64_t count);
  std::string ReadString(std::int64_t count);

  // Bytes straight to the client's socket, within the connection's life
  // deadline; true when every byte went out.
  bool WriteClient(const void* buffer, std::size_t count);
  bool WriteString(std::string_view text) { return WriteClient(text.data(), text.size()); }

  // Runs fn on the program's main loop when the server has one
  // (TTamba::RunOnMainLoop), else on the calling thread.
  void Synchronize(const std::function<void()>& fn);

 private:
  const TMultipartField* MultipartField(std::string_view name);
  void ParseMultipartOnce();

  TTambaThread* thread_ = nullptr;
  const THttpRequestParser& parsed_;
  const THeaderList* headers_ = nullptr;
  THeaderList ownHeaders_;  // without a connection
  std::string canonicalRoot_;
  std::string defaultFile_;
  std::string translated_;
  std::size_t readPosition_ = 0;

  std::optional<TFieldList> queryFields_;
  std::optional<TFieldList> contentFields_;
  std::optional<TFieldList> cookieFields_;
  std::optional<std::vector<TMultipartField>> multipart_;
};

}  // namespace lumora::web
