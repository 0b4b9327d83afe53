// The response object: defaults, the layout SendResponse writes, cookies,
// redirects, streams, and header values refused when they could split a
// header line.
#include "webserver/tamba_response.h"

#include <gtest/gtest.h>

#include "platform/data/stream.h"
#include "webserver/http_dates.h"
#include "webserver/http_errors.h"
#include "webserver/tamba_request.h"

namespace lumora::web {
namespace {

// Each test builds a response over a freshly parsed request through For or Get, calls setters on
// it, then runs SendResponse and compares Answer with the exact bytes expected. The response is
// built from the request and the request from the parser, so For assigns them in that order. Get
// uses an HTTP/1.1 GET, so the status line repeats the request's version while Version() stays
// empty. Setters that write a header line are expected to throw EHttpHeaderError before a refused
// value can reach the answer.
class tamba_response : public ::testing::Test {
 protected:
  // A response to a request of that raw text.
  TTambaResponse& For(const std::string& raw) {
    parsed_.Feed(raw);
    request_ = std::make_unique<TTambaRequest>(parsed_, "127.0.0.1");
    response_ = std::make_unique<TTambaResponse>(*request_);
    return *response_;
  }
  TTambaResponse& Get() { return For("GET /x HTTP/1.1\r\n\r\n"); }

  THttpRequestParser parsed_;
  std::unique_ptr<TTambaRequest> request_;
  std::unique_ptr<TTambaResponse> response_;
};

// A fresh response reports 200, text/html and -1 for every date, and the answer shows that -1
// means absent: no Date, Expires or Last-Modified line is written. Sent turns true only through
// SendResponse.
TEST_F(tamba_response, DefaultsAndAnEmptyAnswer) {
  TTambaResponse& response = Get();
  EXPECT_EQ(response.Version(), "");
  EXPECT_EQ(response.StatusCode(), 200);
  EXPECT_EQ(response.ReasonString(), "200 OK");
  EXPECT_EQ(response.ContentType(), "text/html");
  EXPECT_EQ(response.Date(), -1);
  EXPECT_EQ(response.Expires(), -1);
  EXPECT_EQ(response.LastModified(), -1);
  EXPECT_FALSE(response.Sent());
  response.SendResponse();
  EXPECT_TRUE(response.Sent());
  // The request's own version in the status line; Content-Length 0.
  EXPECT_EQ(response.Answer(), "HTTP/1.1 200 OK\r\nContent-type: text/html\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

// A request line with no version makes Version() report HTTP/1.0, yet SendResponse then writes no
// status line and none of the other headers, only Content-Length, 2 for "hi", and the body.
TEST_F(tamba_response, ARequestWithoutVersionGetsNoStatusLineOrHeaders) {
  TTambaResponse& response = For("GET /x\r\n\r\n");
  EXPECT_EQ(response.Version(), "HTTP/1.0");
  response.SetContent("hi");
  response.SendResponse();
  EXPECT_EQ(response.Answer(), "Content-Length: 2\r\n\r\nhi");
}

// The answer pins the order SendResponse writes headers in, which differs from the order the
// setters ran. Expires 0 is written as the bare number 0, while Last-Modified, set from a parsed
// date, is formatted back to the same date. A second X-One replaces the first value but keeps its
// place before X-Two. The SetServer value appears nowhere. Content-Length is 4 for "body".
TEST_F(tamba_response, EveryHeaderInItsOrder) {
  TTambaResponse& response = Get();
  response.SetStatusCode(404);
  response.SetAllow("GET");
  TCookie cookie;
  cookie.Name = "c";
  cookie.Value = "v";
  response.AddCookie(cookie);
  response.SetDerivedFrom("d");
  response.SetExpires(0);
  response.SetLastModified(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"));
  response.SetTitle("t");
  response.SetLocation("/l");
  response.SetWWWAuthenticate("Basic");
  response.SetCustomHeader("X-One", "1");
  response.SetCustomHeader("X-Two", "2");
  response.SetCustomHeader("X-One", "again");
  response.SetContentVersion("cv");
  response.SetContentEncoding("gzip");
  response.SetContentType("text/plain");
  response.SetServer("not written");
  response.SetContent("body");
  response.SendResponse();
  EXPECT_EQ(response.Answer(),
            "HTTP/1.1 404 Not Found\r\nAllow: GET\r\nSet-Cookie: c=v\r\nDerived-From: d\r\nExpires: 0\r\n"
            "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nTitle: t\r\nLocation: /l\r\nWWW-Authenticate: Basic\r\n"
            "X-One: again\r\nX-Two: 2\r\nContent-Version: cv\r\nContent-Encoding: gzip\r\nContent-type: text/plain\r\n"
            "Connection: close\r\nContent-Length: 4\r\n\r\nbody");
}

TEST_F(tamba_response, StatusLineFallsBackForAnUnknownOrNonPositiveCode) {
  // Zero, a negative code and a code with no known reason are each written as HTTP/1.0 200 OK,
  // whatever the request's version; the 17 bytes compared are exactly that status line with its
  // CRLF.
  for (const int code : {0, -5, 299}) {
    TTambaResponse& response = Get();
    response.SetStatusCode(code);
    response.SendResponse();
    EXPECT_EQ(response.Answer().substr(0, 17), "HTTP/1.0 200 OK\r\n") << code;
  }
}

TEST_F(tamba_response, CookieLines) {
  TCookie every;
  every.Name = "sid";
  every.Value = "a b;\"c\"%\r\n";
  every.Domain = "example.org";
  every.Path = "/";
  every.Expires = ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT");
  every.Secure = true;
  every.HttpOnly = true;
  every.SameSite = "Strict";
  // The value is percent-encoded: space, semicolon, quote, percent, CR and LF become %20, %3B,
  // %22, %25, %0D and %0A, so it can neither end the header line nor add an attribute. Attributes
  // follow in a fixed order: domain, path, expires in the HTTP date form, secure, HttpOnly,
  // SameSite.
  EXPECT_EQ(CookieLine(every),
            "sid=a%20b%3B%22c%22%25%0D%0A; domain=example.org; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT; "
            "secure; HttpOnly; SameSite=Strict");
  TCookie bare;
  bare.Name = "n";
  // With only a name set, every attribute is left out and the value is empty, giving "n=".
  EXPECT_EQ(CookieLine(bare), "n=");
}

TEST_F(tamba_response, Redirect) {
  TTambaResponse& response = Get();
  // SendRedirect sets 302 with Location, written unencoded with its query, and sends at once; the
  // fixed 31-byte body gives Content-Length 31.
  response.SendRedirect("/elsewhere?a=1");
  EXPECT_TRUE(response.Sent());
  EXPECT_EQ(response.Answer(),
            "HTTP/1.1 302 Moved Temporarily\r\nLocation: /elsewhere?a=1\r\nContent-type: text/html\r\n"
            "Connection: close\r\nContent-Length: 31\r\n\r\nmoving you over to new site ...");
}

TEST_F(tamba_response, StreamsFollowTheTextWhole) {
  TTambaResponse& response = Get();
  // Three whole chunks plus 5 bytes, so a copy that stops at a chunk boundary or drops the last
  // partial chunk would shorten the body; byte i holds i*7 cut to a char, so neighbours differ and
  // NUL bytes are included.
  std::string bytes(3 * kStreamChunkBytes + 5, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  response.SetContentStream(std::move(stream));
  // The stream was just written, yet the response must read it from position 0.
  EXPECT_EQ(response.ContentStream()->Position(), 0);
  TMemoryStream more;
  more.WriteBuffer("tail", 4);
  response.SendStream(more);
  response.SetContent("head");
  response.SendResponse();
  const std::string& answer = response.Answer();
  // The body is the SetContent text first, then the content stream, then what SendStream added,
  // though SendStream ran before SetContent.
  const std::string expected = "head" + bytes + "tail";
  // Content-Length counts all three parts: 4 + 3*kStreamChunkBytes + 5 + 4.
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos);
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), expected);
}

TEST_F(tamba_response, HeaderValuesThatCouldSplitALineAreRefused) {
  TTambaResponse& response = Get();
  // Each value holds CR, LF or NUL; the NUL case gets an explicit length of 3 because the literal
  // alone would end at the NUL.
  const std::string evil[] = {"a\r\nX-Evil: 1", "a\nX-Evil: 1", "a\rb", std::string("a\0b", 3)};
  for (const std::string& value : evil) {
    SCOPED_TRACE(value);
    EXPECT_THROW(response.SetCustomHeader("X-Echo", value), EHttpHeaderError);
    EXPECT_THROW(response.SetLocation(value), EHttpHeaderError);
    EXPECT_THROW(response.SetContentType(value), EHttpHeaderError);
    EXPECT_THROW(response.SetTitle(value), EHttpHeaderError);
    EXPECT_THROW(response.SetReasonString(value), EHttpHeaderError);
    TCookie cookie;
    cookie.Name = "c";
    cookie.Path = value;
    // A cookie attribute goes through the same check as a header value.
    EXPECT_THROW(response.AddCookie(cookie), EHttpHeaderError);
  }
  // Names are refused when empty or when holding a space, a colon, CR/LF or a non-ASCII character,
  // both for custom headers and for cookies.
  for (const char* name : {"", "X Evil", "X:Evil", "X\r\nEvil", "é"}) {
    EXPECT_THROW(response.SetCustomHeader(name, "v"), EHttpHeaderError) << name;
    TCookie cookie;
    cookie.Name = name;
    EXPECT_THROW(response.AddCookie(cookie), EHttpHeaderError) << name;
  }
  TCookie attribute;
  attribute.Name = "c";
  attribute.Domain = "a; secure";
  // A semicolon in an attribute would start a new attribute, so Domain with one is refused, while
  // the same in the value is encoded.
  EXPECT_THROW(response.AddCookie(attribute), EHttpHeaderError);
  // Nothing refused reached the answer; a cookie value may hold anything.
  TCookie value;
  value.Name = "c";
  value.Value = "a\r\nX-Evil: 1";
  response.AddCookie(value);
  response.SendResponse();
  // The accepted cookie had its CRLF encoded to %0D%0A and its space to %20, so no line starts
  // with X-Evil, and none of the refused calls left a header behind.
  EXPECT_EQ(response.Answer().find("\nX-Evil"), std::string::npos);
  EXPECT_NE(response.Answer().find("Set-Cookie: c=a%0D%0AX-Evil:%201\r\n"), std::string::npos);
}

}  // namespace
}  // namespace lumora::web
