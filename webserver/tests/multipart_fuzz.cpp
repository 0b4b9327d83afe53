// Mutated multipart bodies: the input's first line is the Content-Type,
// the rest the body. Whatever it holds, the parse gives fields whose data
// ranges lie inside the body, or refuses it with EHttpBadRequest; nothing
// else escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mutation_fuzz.h"
#include "webserver/http_errors.h"
#include "webserver/multipart.h"

namespace lumora::fuzz {

int Multipart(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string contentType = eol == std::string::npos ? input : input.substr(0, eol);
  const std::string body = eol == std::string::npos ? std::string() : input.substr(eol + 1);
  try {
    const auto fields = web::ParseMultipart(contentType, body);
    EXPECT_LE(fields.size(), web::kMaxMultipartParts);
    for (const web::TMultipartField& f : fields) {
      EXPECT_LE(f.begin, f.end);
      EXPECT_LE(f.end, body.size());
    }
  } catch (const web::EHttpBadRequest&) {
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::web {
namespace multipart_fuzz {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(MultipartFuzz, FieldsStayInsideTheBody) {
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"a\"; filename=\"x \\\"y\\\"\"\r\n"
                           "Content-Type: text/plain\r\n\r\nline\r\n--bb\r\n";
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Bytes("multipart/form-data; boundary=b\n" + part + "--b--\r\n"),
      Bytes("multipart/form-data\n" + part + part + "--b"),
      Bytes("multipart/form-data; boundary=\"b\"\n--b--\r\n"),
      Bytes("multipart/form-data; boundary=b\n--b\r\nContent-Disposition: form-data; na"),
      Bytes("multipart/form-data; boundary=b\n--b\r\n\r\n\r\n--b\r\n\r\ndata"),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("multipart", seeds, lumora::fuzz::Multipart);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace multipart_fuzz
}  // namespace lumora::web
