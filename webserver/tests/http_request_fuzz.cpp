// Mutated requests through the request parser, fed whole and again in
// slices cut at points drawn from the input itself: both ways must give
// the same request or the same refusal, and nothing may crash or grow past
// the body limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mutation_fuzz.h"
#include "webserver/request_parser.h"

namespace lumora::fuzz {

namespace http_request_fuzz {

constexpr std::uint64_t kBodyLimit = 4096;

std::string Summary(const web::THttpRequestParser& p) {
  std::string s = std::to_string(static_cast<int>(p.Status())) + " " + std::to_string(p.ErrorStatus());
  if (p.Failed()) return s;
  s += "|" + p.Method() + "|" + p.Path() + "|" + p.Query() + "|" + p.Version() + "|" + p.Body();
  for (const auto& [name, value] : p.Headers()) s += "|" + name + "=" + value;
  return s;
}

}  // namespace http_request_fuzz

int HttpRequest(const std::uint8_t* data, std::size_t size) {
  using namespace http_request_fuzz;
  const char* bytes = reinterpret_cast<const char*>(data);
  web::THttpRequestParser whole(kBodyLimit);
  whole.Feed(bytes, size);

  web::THttpRequestParser sliced(kBodyLimit);
  std::uint32_t state = static_cast<std::uint32_t>(size) * 2654435761u + 1;
  for (std::size_t at = 0; at < size;) {
    state = state * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(size - at, 1 + (state >> 16) % 97);
    sliced.Feed(bytes + at, piece);
    at += piece;
  }
  EXPECT_EQ(Summary(whole), Summary(sliced));
  EXPECT_LE(whole.Body().size(), kBodyLimit);
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::web {
namespace http_request_fuzz {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(HttpRequestFuzz, ParserAgreesWithItselfOnMutatedRequests) {
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Bytes("GET /index.htm HTTP/1.0\r\nHost: example\r\nAccept:text/html\r\n\r\n"),
      Bytes("POST /a%20b.htm?x=1&y=%41 HTTP/1.1\r\nContent-Length: 10\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\n\r\na=1&b=2&c=3"),
      Bytes("GET /x.htm\nExpect: 100-continue\nContent-Length: 3\n\nabc"),
      Bytes("HEAD / HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 2\r\nTransfer-Encoding: x\r\n\r\n"),
      Bytes("GET /" + std::string(300, 'a') + "%%%zz+ HTTP/1.1\r\nRemote-Address: 1.2.3.4\r\n\r\n"),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("http_request", seeds, lumora::fuzz::HttpRequest);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace http_request_fuzz
}  // namespace lumora::web
