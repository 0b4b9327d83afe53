// The request parser over a table of requests, each fed whole, byte by
// byte and split in two at every point: every way of feeding gives the same
// request or the same refusal.
#include "webserver/request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::web {
namespace {

// Everything the parser reports, as one comparable text.
std::string Summary(const THttpRequestParser& p) {
  // The status word always comes first; an Error status also carries its numeric code, so refusals
  // with different codes give different summaries.
  std::string s;
  switch (p.Status()) {
    case TParseStatus::NeedMore: s = "need-more"; break;
    case TParseStatus::Complete: s = "complete"; break;
    case TParseStatus::Error: s = "error " + std::to_string(p.ErrorStatus()); break;
  }
  // A refused request reports only its status and code, so an error case such as "error 400" is
  // the whole summary, whatever was parsed before the refusal.
  if (p.Failed()) return s;
  // Fields follow in a fixed order, then the headers in the order Headers() yields them; the table
  // expects arrival order, as in the ExpectContinue case.
  s += " method=" + p.Method() + " path=" + p.Path() + " query=" + p.Query() + " version=" + p.Version();
  for (const auto& [name, value] : p.Headers()) s += " [" + name + "=" + value + "]";
  s += " body=" + p.Body();
  // The marker is added whatever the status, so a request still waiting for its body after Expect:
  // 100-Continue reads "need-more ... continue".
  if (p.ExpectsContinue()) s += " continue";
  return s;
}

// The whole-input summary is the reference that the byte-by-byte and split feeds must equal
// exactly.
std::string FeedWhole(const std::string& input, std::uint64_t maxBody) {
  THttpRequestParser p(maxBody);
  p.Feed(input);
  return Summary(p);
}

// Each byte goes in as its own Feed call, so every boundary falls at every point: inside a token,
// between CR and LF, and at the start of the body.
std::string FeedBytes(const std::string& input, std::uint64_t maxBody) {
  THttpRequestParser p(maxBody);
  for (const char c : input) p.Feed(&c, 1);
  return Summary(p);
}

// The split point `at` runs from 0 to input.size(), so one of the two calls may pass zero bytes;
// the summaries must still agree, so an empty Feed has to change nothing.
std::string FeedSplit(const std::string& input, std::size_t at, std::uint64_t maxBody) {
  THttpRequestParser p(maxBody);
  p.Feed(input.data(), at);
  p.Feed(input.data() + at, input.size() - at);
  return Summary(p);
}

// A header block of exactly total raw bytes (its final empty line
// included), in lines of at most 8,000 bytes.
std::string HeaderBlock(std::size_t total) {
  // `total` counts from the first header line through the closing empty line, so the lines fill
  // total - 2 bytes and the final "\r\n" supplies the rest. With total = 8002, left = 8000 and one
  // line "X-0: " plus 7993 'v' plus CRLF is written.
  std::string block;
  std::size_t left = total - 2;
  for (int n = 0; left > 0; ++n) {
    const std::string name = "X-" + std::to_string(n) + ": ";
    const std::size_t line = std::min<std::size_t>(left, 8000);
    // The 'v' run pads each line to exactly `line` bytes, counting its name and CRLF, so the
    // block's size is exact.
    block += name + std::string(line - name.size() - 2, 'v') + "\r\n";
    left -= line;
  }
  return block + "\r\n";
}

// Each line is short, so a run of them tests the limit on the number of header lines apart from
// the byte limits.
std::string HeaderLines(int count) {
  std::string block;
  for (int i = 0; i < count; ++i) block += "H" + std::to_string(i) + ": v\r\n";
  return block + "\r\n";
}

// `expected` is compared with only the start of the whole-feed summary, so cases with very long
// paths or headers state just their leading part.
struct TCase {
  const char* name;
  std::string input;
  std::string expected;  // the Summary, or its start for long inputs
  std::uint64_t maxBody = kDefaultMaxBodyBytes;
};

// kEmpty is the summary tail of kGet with no headers. Cases cut off its last six characters, "
// body=", so the header entries can go before the body.
const std::string kGet = "GET / HTTP/1.0\r\n";
const std::string kEmpty = " method=GET path=/ query= version=HTTP/1.0 body=";

// In the limit cases, "GET /" plus kMaxLineBytes - 5 letters is exactly kMaxLineBytes before the
// CRLF. One byte more is refused with 400 on the request line and 431 on a header line. With
// maxBody 100, a Content-Length of 100 waits for its body, while 101 is refused with 413 before
// any body byte arrives.
std::vector<TCase> Cases() {
  return {
      {"PlainGet", "GET /index.htm HTTP/1.0\r\n\r\n",
       "complete method=GET path=/index.htm query= version=HTTP/1.0 body="},
      {"NoVersionTakesTheTrimmedRest", "GET /x.htm \r\n\r\n", "complete method=GET path=/x.htm query= version= body="},
      {"NoVersionWaitsForTheEmptyLine", "GET /x.htm\r\n", "need-more method=GET path=/x.htm query= version= body="},
      {"QuerySplitRawAndPathDecoded", "GET /a%20b.htm?x=1%20&y HTTP/1.0\r\n\r\n",
       "complete method=GET path=/a b.htm query=x=1%20&y version=HTTP/1.0 body="},
      {"DecodingPlusPercentsAndStrayPercent", "GET /a+b%%c%zz%4%41 HTTP/1.1\n\n",
       "complete method=GET path=/a b%c%zz%4A query= version=HTTP/1.1 body="},
      {"BlanksAroundPathAndVersion", "GET    /x   HTTP/1.0  \r\n\r\n",
       "complete method=GET path=/x query= version=HTTP/1.0 body="},
      {"LineWithoutBlankSetsNothing", "GETNOTHING\r\nHost: h\r\n\r\n",
       "complete method= path= query= version= [host=h] body="},
      {"EmptyFirstLineEndsTheRequest", "\r\nGET / HTTP/1.0\r\n\r\n", "complete method= path= query= version= body="},
      {"CrDroppedAnywhere", "GET /a\rb HTTP/1.0\r\r\n\r\n",
       "complete method=GET path=/ab query= version=HTTP/1.0 body="},
      {"HeaderWithoutBlankAfterColon", kGet + "Accept:text/html\r\n\r\n",
       "complete" + kEmpty.substr(0, kEmpty.size() - 6) + " [accept=text/html] body="},
      {"HeaderNamesLowerValuesLeftTrimmed", kGet + "X-Mixed-Case:   v a \r\nNoColonHere\r\nx-empty:\r\n\r\n",
       "complete" + kEmpty.substr(0, kEmpty.size() - 6) + " [x-mixed-case=v a ] [x-empty=] body="},
      {"ClientRemoteAddressDropped", kGet + "Remote-Address: 6.6.6.6\r\nA: b\r\n\r\n",
       "complete" + kEmpty.substr(0, kEmpty.size() - 6) + " [a=b] body="},
      {"BodySurplusDropped", "POST /f HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123456789ABCDE",
       "complete method=POST path=/f query= version=HTTP/1.0 [content-length=10] body=0123456789"},
      {"BodyShortNeedsMore", "POST /f HTTP/1.0\r\nContent-Length: 10\r\n\r\n01234",
       "need-more method=POST path=/f query= version=HTTP/1.0 [content-length=10] body=01234"},
      {"ContentLengthZero", "POST /f HTTP/1.0\r\nContent-Length: 0\r\n\r\n",
       "complete method=POST path=/f query= version=HTTP/1.0 [content-length=0] body="},
      {"ContentLengthEmptyMeansNoBody", "POST /f HTTP/1.0\r\nContent-Length:\r\n\r\nxyz",
       "complete method=POST path=/f query= version=HTTP/1.0 [content-length=] body="},
      {"ContentLengthRepeatedSame", "POST /f HTTP/1.0\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nab",
       "complete method=POST path=/f query= version=HTTP/1.0 [content-length=2] [content-length=2] body=ab"},
      {"ContentLengthNegative", kGet + "Content-Length: -1\r\n\r\n", "error 400"},
      {"ContentLengthNotDecimal", kGet + "Content-Length: 12a\r\n\r\n", "error 400"},
      {"ContentLengthHex", kGet + "Content-Length: 0x10\r\n\r\n", "error 400"},
      {"ContentLengthOverflow", kGet + "Content-Length: 99999999999999999999\r\n\r\n", "error 400"},
      {"ContentLengthRepeatedDifferent", kGet + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", "error 400"},
      {"ContentLengthAtBodyLimit", "POST / HTTP/1.0\r\nContent-Length: 100\r\n\r\n",
       "need-more method=POST path=/ query= version=HTTP/1.0 [content-length=100] body=", 100},
      {"ContentLengthOnePastBodyLimit", "POST / HTTP/1.0\r\nContent-Length: 101\r\n\r\n", "error 413", 100},
      {"ContentLengthHugeRefusedBeforeBody", kGet + "Content-Length: 999999999999\r\n\r\n", "error 413"},
      {"TransferEncodingNotImplemented", kGet + "Transfer-Encoding: chunked\r\n\r\n", "error 501"},
      {"VersionUnknown", "GET / HTTP/2.0\r\n\r\n", "error 400"},
      {"VersionGarbage", "GET / <script>\r\n\r\n", "error 400"},
      {"NulInRequestLine", std::string("GET /a\0b HTTP/1.0\r\n\r\n", 22), "error 400"},
      {"NulInHeader", kGet + std::string("A: b\0c\r\n\r\n", 10), "error 400"},
      {"ExpectContinue", "POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 3\r\n\r\n",
       "need-more method=POST path=/ query= version=HTTP/1.1 [expect=100-Continue] [content-length=3] body= "
       "continue"},
      {"RequestLineAtLimit", "GET /" + std::string(kMaxLineBytes - 5, 'a') + "\r\n\r\n",
       "complete method=GET path=/" + std::string(kMaxLineBytes - 5, 'a')},
      {"RequestLineOneOverLimit", "GET /" + std::string(kMaxLineBytes - 4, 'a') + "\r\n\r\n", "error 400"},
      {"RequestLineOverLimitWithoutEnd", "GET /" + std::string(kMaxLineBytes, 'a'), "error 400"},
      {"HeaderLineAtLimit", kGet + "A: " + std::string(kMaxLineBytes - 3, 'v') + "\r\n\r\n", "complete"},
      {"HeaderLineOneOverLimit", kGet + "A: " + std::string(kMaxLineBytes - 2, 'v') + "\r\n\r\n", "error 431"},
      {"HeaderLinesAtLimit", kGet + HeaderLines(kMaxHeaderLines), "complete"},
      {"HeaderLinesOneOverLimit", kGet + HeaderLines(kMaxHeaderLines + 1), "error 431"},
      {"HeaderBlockAtLimit", kGet + HeaderBlock(kMaxHeaderBlockBytes), "complete"},
      {"HeaderBlockOneOverLimit", kGet + HeaderBlock(kMaxHeaderBlockBytes + 1), "error 431"},
  };
}

// Every case is fed three ways, and all three must give the same summary. This checks that the
// parser's result never depends on how the bytes are chunked.
TEST(RequestParser, EveryWayOfFeedingAgrees) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string whole = FeedWhole(c.input, c.maxBody);
    // Only the expected prefix is compared; the full summary is printed if the comparison fails.
    EXPECT_EQ(whole.substr(0, c.expected.size()), c.expected) << whole;
    EXPECT_EQ(FeedBytes(c.input, c.maxBody), whole);
    // A full sweep feeds the whole input once per split point, so its work grows with the square
    // of the size. Inputs over 4096 bytes, which are the limit cases, are split only at 1, at 17,
    // in the middle and before the last byte.
    if (c.input.size() <= 4096) {
      for (std::size_t at = 0; at <= c.input.size(); ++at) {
        ASSERT_EQ(FeedSplit(c.input, at, c.maxBody), whole) << "split at " << at;
      }
    } else {
      for (const std::size_t at : {std::size_t{1}, std::size_t{17}, c.input.size() / 2, c.input.size() - 1}) {
        ASSERT_EQ(FeedSplit(c.input, at, c.maxBody), whole) << "split at " << at;
      }
    }
  }
}

// State() steps 0, 1, 2, 3: before the request line, after it, once the header block is done with
// the body still short, and once the request is complete.
TEST(RequestParser, StateAndCountsFollowTheBytes) {
  THttpRequestParser p;
  EXPECT_EQ(p.State(), 0);
  p.Feed("POST /f HTTP/1.0\r\n");
  EXPECT_TRUE(p.RequestLineSeen());
  EXPECT_EQ(p.State(), 1);
  p.Feed("Content-Length: 3\r\n\r\nab");
  EXPECT_EQ(p.State(), 2);
  EXPECT_TRUE(p.HeadersComplete());
  EXPECT_EQ(p.ContentLength(), 3u);
  // Only "c" is still owed of the three body bytes; "def" is surplus and is dropped from the body.
  EXPECT_EQ(p.Feed("cdef"), TParseStatus::Complete);
  EXPECT_EQ(p.State(), 3);
  // Bytes after the request are ignored and the result stays.
  EXPECT_EQ(p.Feed("GET /other HTTP/1.0\r\n\r\n"), TParseStatus::Complete);
  EXPECT_EQ(p.Body(), "abc");
  EXPECT_EQ(p.Header("content-length"), "3");
  // Every byte fed is counted, surplus and post-completion bytes included: 18 for the request
  // line, 23 for "Content-Length: 3\r\n\r\nab", 4 for "cdef" and 23 for the second request.
  EXPECT_EQ(p.ReceivedBytes(), 18u + 23u + 4u + 23u);
}

// "HTTP/9" is refused as soon as the request line ends, before the header block is complete; later
// input leaves the Error status and code 400 as they are.
TEST(RequestParser, ARefusalIsFinal) {
  THttpRequestParser p;
  EXPECT_EQ(p.Feed("GET / HTTP/9\r\n"), TParseStatus::Error);
  EXPECT_EQ(p.Feed("\r\n"), TParseStatus::Error);
  EXPECT_EQ(p.ErrorStatus(), 400);
}

}  // namespace
}  // namespace lumora::web
