// The request object over a parsed request: properties by header, numbers
// and dates, query, form and cookie fields, multipart fields, reading the
// body piecewise and mapping paths under the web root.
#include "webserver/tamba_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/data/stream.h"
#include "testing/temp_dir.h"
#include "webserver/http_dates.h"
#include "webserver/http_errors.h"

namespace lumora::web {
namespace {

// Every raw request here must parse to Complete; a failure is reported with the raw text, and the
// parser is still returned.
THttpRequestParser Parse(const std::string& raw) {
  THttpRequestParser parser;
  parser.Feed(raw);
  EXPECT_EQ(parser.Status(), TParseStatus::Complete) << raw;
  return parser;
}

// Content-Length always matches the body's size, and the Content-Type header is added only when
// one is given.
std::string Post(const std::string& target, const std::string& body, const std::string& contentType = "") {
  std::string raw = "POST " + target + " HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  if (!contentType.empty()) raw += "Content-Type: " + contentType + "\r\n";
  return raw + "\r\n" + body;
}

// Header names in the raw request vary in case; properties find them all the same.
TEST(tamba_request, PropertiesComeFromHeadersWithoutRegardToCase) {
  const THttpRequestParser parsed = Parse(
      "GET /a%20b/c?x=1&y=%41 HTTP/1.1\r\nHOST: example.org\r\nuser-agent: curl\r\nRemote-Address: 6.6.6.6\r\n"
      "Content-Length: 0\r\nServer-Port: abc\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
      "Date: yesterday\r\nCookie: a=1\r\n\r\n");
  TTambaRequest request(parsed, "127.0.0.1");
  EXPECT_EQ(request.Method(), "GET");
  EXPECT_EQ(request.ProtocolVersion(), "HTTP/1.1");
  EXPECT_EQ(request.Query(), "x=1&y=%41");
  EXPECT_EQ(request.PathInfo(), "/a b/c");
  EXPECT_EQ(request.URL(), "/a b/c");
  EXPECT_EQ(request.Host(), "example.org");
  EXPECT_EQ(request.UserAgent(), "curl");
  // Any header can be read by name, without regard to case.
  EXPECT_EQ(request.GetFieldByName("HOST"), "example.org");
  // The peer's address is the connection's, never the client's header.
  EXPECT_EQ(request.RemoteAddr(), "127.0.0.1");
  EXPECT_EQ(request.ContentLength(), 0);
  // A Server-Port value that is not a number gives -1, as does a missing variable.
  EXPECT_EQ(request.ServerPort(), -1);
  EXPECT_EQ(request.GetIntegerVariable("Missing"), -1);
  EXPECT_EQ(request.IfModifiedSince(), ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"));
  EXPECT_GT(request.IfModifiedSince(), 0);
  // The unparsable "yesterday" and the absent Expires header both give -1.
  EXPECT_EQ(request.Date(), -1);
  EXPECT_EQ(request.Expires(), -1);
  EXPECT_EQ(request.Referer(), "");
}

// The three forms are RFC 1123, RFC 850 with a two-digit year, and asctime; all denote the same
// moment.
TEST(tamba_request, HttpDatesInTheirThreeForms) {
  const TDateTime expected = ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT");
  ASSERT_NE(expected, -1);
  EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
  EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), expected);
  // An empty string, an impossible day or hour, an unknown month, another date layout and a
  // three-digit year each give -1.
  for (const char* bad : {"", "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
                          "Sun, 06 Foo 1994 08:49:37 GMT", "1994-11-06", "Sun, 06 Nov 994 08:49:37 GMT"}) {
    EXPECT_EQ(ParseHttpDate(bad), -1) << bad;
  }
  // Written back in GMT as it came.
  EXPECT_EQ(FormatHttpDateOfLocal(expected), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST(tamba_request, FieldsFromQueryThenForm) {
  struct Row {
    const char* name;
    std::string raw;
    const char* field;
    const char* value;
  };
  const Row rows[] = {
      {"the first query field", "GET /x?a=1&a=2 HTTP/1.0\r\n\r\n", "a", "1"},
      {"every form field joined by CR", Post("/x", "a=1&a=2"), "a", "1\r2"},
      {"the query before the form", Post("/x?a=q", "a=1&a=2"), "a", "q"},
      {"an empty query field still counts", Post("/x?a=", "a=1"), "a", ""},
      {"names without case", "GET /x?Name=v HTTP/1.0\r\n\r\n", "NAME", "v"},
      {"plus and percent decoded", "GET /x?t=a+b%21%3d HTTP/1.0\r\n\r\n", "t", "a b!="},
      {"a form read from any body", Post("/x", "t=x+y", "text/plain"), "t", "x y"},
      {"missing", "GET /x?a=1 HTTP/1.0\r\n\r\n", "b", ""},
      {"a name without value", "GET /x?flag&a=1 HTTP/1.0\r\n\r\n", "flag", ""},
  };
  // Each row builds a fresh request, so field caches never carry over between rows.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const THttpRequestParser parsed = Parse(row.raw);
    TTambaRequest request(parsed, "127.0.0.1");
    EXPECT_EQ(request.Field(row.field), row.value);
  }
}

// Pairs are split at ';' and trimmed around names and values. Values are percent-decoded and their
// quotes removed, and a name without '=' still counts, giving five fields. A bad escape such as
// "%zz" is kept as written, and '+' is not turned into a space.
TEST(tamba_request, CookiesAreSplitTrimmedAndDecoded) {
  const THttpRequestParser parsed =
      Parse("GET / HTTP/1.0\r\nCookie: a=1;  b = x%20y%3B ; c=\"q\"; flag; d=%zz+\r\n\r\n");
  TTambaRequest request(parsed, "127.0.0.1");
  EXPECT_EQ(request.CookieFields().size(), 5u);
  EXPECT_EQ(request.CookieValue("a"), "1");
  EXPECT_EQ(request.CookieValue("B"), "x y;");
  EXPECT_EQ(request.CookieValue("c"), "q");
  EXPECT_EQ(request.CookieValue("d"), "%zz+");
  EXPECT_EQ(request.CookieValue("none"), "");
}

// The data holds a NUL byte, hence the explicit length of 11. The content type's media type is
// written in mixed case and is still recognised.
TEST(tamba_request, MultipartFieldsTextsStreamsAndFileNames) {
  const std::string data = std::string("line one\r\n") + std::string(1000, 'x') + std::string("\r\n--x\r\n\0end", 11) + "\r\n";
  const std::string body = "--BOUND\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nHello\r\n"
                           "--BOUND\r\nContent-Disposition: form-data; name=\"f\"; filename=\"up load.bin\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" +
                           data + "\r\n--BOUND--\r\n";
  const THttpRequestParser parsed = Parse(Post("/x?title=fromquery", body, "Multipart/Form-Data; boundary=BOUND"));
  TTambaRequest request(parsed, "127.0.0.1");
  EXPECT_TRUE(request.IsMultipart());
  // The multipart field wins over the query's.
  EXPECT_EQ(request.Field("TITLE"), "Hello");
  // The file's value is its exact bytes, NUL and the delimiter-like line included.
  EXPECT_EQ(request.Field("f"), data);
  EXPECT_EQ(request.FileName("f"), "up load.bin");
  EXPECT_EQ(request.FileName("title"), "");
  // A field's stream starts at position 0 and holds that field's bytes.
  auto stream = request.GetFieldStream("f");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(std::string(stream->Bytes().begin(), stream->Bytes().end()), data);
  EXPECT_EQ(request.GetFieldStream("missing"), nullptr);
  // ContentFields holds only the two multipart parts, not the query's title.
  EXPECT_EQ(request.ContentFields().size(), 2u);

  const THttpRequestParser plain = Parse(Post("/x", "f=1"));
  TTambaRequest notMultipart(plain, "127.0.0.1");
  // For a form that is not multipart, a field exists but has no stream.
  EXPECT_EQ(notMultipart.GetFieldStream("f"), nullptr);
}

// The body is parsed as multipart only when a field is first asked for, so other properties work
// on a malformed body.
TEST(tamba_request, MalformedMultipartRaisesBadRequestOnFirstFieldAccess) {
  const THttpRequestParser parsed = Parse(Post("/x", "not a boundary\r\n", "multipart/form-data; boundary=b"));
  TTambaRequest request(parsed, "127.0.0.1");
  EXPECT_EQ(request.PathInfo(), "/x");  // untouched until a field is asked for
  EXPECT_THROW(request.Field("a"), EHttpBadRequest);
}

// Content() gives the whole body without moving the read position that ReadString and ReadClient
// share; once it is used up they return "" and 0.
TEST(tamba_request, BodyReadPiecewise) {
  const THttpRequestParser parsed = Parse(Post("/x", "abcdefg"));
  TTambaRequest request(parsed, "127.0.0.1");
  EXPECT_EQ(request.Content(), "abcdefg");
  EXPECT_EQ(request.ReadString(3), "abc");
  char buffer[10] = {};
  EXPECT_EQ(request.ReadClient(buffer, 10), 4);
  EXPECT_EQ(std::string(buffer, 4), "defg");
  EXPECT_EQ(request.ReadString(5), "");
  EXPECT_EQ(request.ReadClient(buffer, 5), 0);
  // This request has no live connection, so writing fails and returns false, and Synchronize runs
  // its function at once.
  EXPECT_FALSE(request.WriteString("no connection"));
  bool ran = false;
  request.Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
}

// The third constructor argument is the web root. PathTranslated finds the file's on-disk spelling
// without regard to case, and TranslateURI gives "" for a path that leaves the root or names
// nothing.
TEST(tamba_request, PathsMapInsideTheRootOnly) {
  lumora::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "root" / "docs");
  std::ofstream(dir.path() / "root" / "docs" / "a.htm") << "a";
  std::ofstream(dir.path() / "secret.htm") << "s";
  const THttpRequestParser parsed = Parse("GET /docs/A.HTM HTTP/1.0\r\n\r\n");
  TTambaRequest request(parsed, "127.0.0.1", (dir.path() / "root").string());
  const std::string canonical = std::filesystem::canonical(dir.path() / "root").string();
  EXPECT_EQ(request.PathTranslated(), canonical + "/docs/a.htm");
  EXPECT_EQ(request.TranslateURI("/docs/a.htm"), canonical + "/docs/a.htm");
  EXPECT_EQ(request.TranslateURI("/../secret.htm"), "");
  EXPECT_EQ(request.TranslateURI("/missing.htm"), "");
}

}  // namespace
}  // namespace lumora::web
