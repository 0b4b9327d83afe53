// Mutated query, form and cookie texts: the input split at its first two
// NUL bytes into a query, a form body and a Cookie header. Splitting and
// decoding never fail, and any text written as a cookie value is made of
// cookie octets and reads back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mutation_fuzz.h"
#include "webserver/form_fields.h"
#include "webserver/tamba_request.h"

namespace lumora::fuzz {

int FormFields(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t a = input.find('\0');
  const std::size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
  const std::string query = input.substr(0, a);
  const std::string form = a == std::string::npos ? std::string() : input.substr(a + 1, b - a - 1);
  const std::string cookie = b == std::string::npos ? std::string() : input.substr(b + 1);

  for (const auto& [name, value] : web::SplitFormFields(query)) EXPECT_LE(name.size() + value.size(), query.size());
  const web::TFieldList cookies = web::SplitCookieFields(cookie);
  for (const std::string* text : {&query, &form, &cookie}) {
    const std::string encoded = web::EncodeCookieValue(*text);
    EXPECT_TRUE(web::IsSafeHeaderValue(encoded));
    EXPECT_EQ(encoded.find_first_of(" \";,\\"), std::string::npos);
    EXPECT_EQ(web::DecodeCookieValue(encoded), *text);
  }

  // The same through a request: a query, a form body and a cookie header
  // the parser accepts.
  web::THttpRequestParser parsed;
  parsed.Feed("POST /x?" + query + " HTTP/1.0\r\nCookie: " + cookie + "\r\nContent-Length: " +
              std::to_string(form.size()) + "\r\n\r\n" + form);
  if (parsed.Status() == web::TParseStatus::Complete) {
    web::TTambaRequest request(parsed, "127.0.0.1");
    for (const auto& [name, value] : request.QueryFields()) request.Field(name);
    for (const auto& [name, value] : request.ContentFields()) request.Field(name);
    for (const auto& [name, value] : cookies) request.CookieValue(name);
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::web {
namespace form_fields_fuzz {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(FormFieldsFuzz, SplittingAndCookieValuesHold) {
  using namespace std::string_literals;
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Bytes("a=1&a=2&b=x+y%21%zz&&=&c\0a=1&a=2\0sid=0123; n=%22O%27Brien%22; x"s),
      Bytes("%%41=%4\0+&=+\0 ; ; =;"s),
      Bytes("q=\xc3\xa9t\xc3\xa9\0\0f=a%0d%0aX-Evil:%201"s),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("form_fields", seeds, lumora::fuzz::FormFields);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace form_fields_fuzz
}  // namespace lumora::web
