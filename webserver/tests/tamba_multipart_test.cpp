// Multipart bodies: the fields, file names and exact data ranges of what
// browsers and curl send, and a table of bodies that are odd, truncated or
// past the limits, each giving its defined fields or the refusal.
#include "webserver/multipart.h"

#include <gtest/gtest.h>

#include "webserver/http_errors.h"

namespace lumora::web {
namespace {

// Shared content type; Part below writes delimiters for this boundary.
constexpr const char* kType = "multipart/form-data; boundary=XyZ";

// A part is the delimiter line, the disposition line, any extra header lines with their own CRLFs,
// an empty line, the data, and a CRLF that belongs to the next delimiter rather than the data. For
// example, Part("name=\"a\"", "1") gives "--XyZ\r\nContent-Disposition: form-data;
// name=\"a\"\r\n\r\n1\r\n".
std::string Part(const std::string& disposition, const std::string& data, const std::string& extraHeaders = "") {
  return "--XyZ\r\nContent-Disposition: form-data; " + disposition + "\r\n" + extraHeaders + "\r\n" + data + "\r\n";
}

// "name=value|name=value", file names in brackets.
std::string Describe(std::string_view body, const std::vector<TMultipartField>& fields) {
  // Values are cut from the body by each field's begin/end offsets, so the ranges the parser
  // reports are checked, not copies of the data.
  std::string out;
  for (const TMultipartField& f : fields) {
    if (!out.empty()) out += "|";
    out += f.name;
    if (f.hasFileName) out += "[" + f.fileName + "]";
    out += "=" + std::string(body.substr(f.begin, f.end - f.begin));
  }
  return out;
}

// A null `fields` means ParseMultipart must throw EHttpBadRequest; the row at exactly
// kMaxMultipartParts is also null but is checked apart, since that many parts are accepted.
TEST(tamba_multipart, BodiesAndTheirFields) {
  struct Row {
    const char* name;
    std::string contentType;
    std::string body;
    const char* fields;  // nullptr: refused with 400
  };
  std::string manyParts;
  // Parts are named p0 up to p(kMaxMultipartParts - 1), each with the value "v".
  for (std::size_t i = 0; i < kMaxMultipartParts; ++i) manyParts += Part("name=\"p" + std::to_string(i) + "\"", "v");
  // With "X: " in front, the header line is longer than kMaxPartHeaderLineBytes.
  const std::string longLine(kMaxPartHeaderLineBytes + 1, 'h');
  const Row rows[] = {
      {"two fields", kType, Part("name=\"a\"", "1") + Part("name=\"b\"", "two\r\nlines") + "--XyZ--\r\n",
       "a=1|b=two\r\nlines"},
      {"quoted boundary and file name", "multipart/form-data; boundary=\"XyZ\"",
       Part("name=\"f\"; filename=\"a \\\"q\\\".txt\"", "data") + "--XyZ--", "f[a \"q\".txt]=data"},
      {"filename before name", kType, Part("filename=\"x.bin\"; name=\"f\"", "d") + "--XyZ--\r\n", "f[x.bin]=d"},
      {"two part headers", kType,
       Part("name=\"f\"", "d", "Content-Type: text/plain\r\nContent-Transfer-Encoding: binary\r\n") + "--XyZ--\r\n",
       "f=d"},
      {"no boundary parameter: the first line", "multipart/form-data", Part("name=\"a\"", "1") + "--XyZ--\r\n", "a=1"},
      {"missing final boundary", kType, Part("name=\"a\"", "1") + Part("name=\"b\"", "2"), "a=1|b=2"},
      {"a final delimiter without dashes", kType, Part("name=\"a\"", "1") + "--XyZ\r\n", "a=1"},
      {"a boundary-like line inside the data", kType,
       Part("name=\"a\"", "--x\r\n--XyZZ\r\nx--XyZ\r\n --XyZ") + "--XyZ--\r\n", "a=--x\r\n--XyZZ\r\nx--XyZ\r\n --XyZ"},
      {"an empty value", kType, Part("name=\"a\"", "") + "--XyZ--\r\n", "a="},
      {"a part without a name is skipped", kType,
       "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n" + Part("name=\"a\"", "1") + "--XyZ--", "a=1"},
      {"an empty body", kType, "", ""},
      {"an empty form", kType, "--XyZ--\r\n", ""},
      {"kMaxMultipartParts parts", kType, manyParts + "--XyZ--\r\n", nullptr},  // checked below
      {"one part past the limit", kType, manyParts + Part("name=\"last\"", "v") + "--XyZ--\r\n", nullptr},
      {"a first line that is not the boundary", kType, "junk\r\n" + Part("name=\"a\"", "1"), nullptr},
      {"no boundary anywhere", "multipart/form-data", "a=1&b=2", nullptr},
      {"truncated in a part's header", kType, "--XyZ\r\nContent-Disposition: form-data; na", nullptr},
      {"a part header line past the limit", kType, "--XyZ\r\nX: " + longLine + "\r\n\r\nd\r\n--XyZ--", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The literal "p999" as the last name holds only if kMaxMultipartParts is 1000.
    if (std::string_view(row.name) == "kMaxMultipartParts parts") {
      const auto fields = ParseMultipart(row.contentType, row.body);
      ASSERT_EQ(fields.size(), kMaxMultipartParts);
      EXPECT_EQ(fields.back().name, "p999");
      continue;
    }
    if (row.fields == nullptr) {
      EXPECT_THROW(ParseMultipart(row.contentType, row.body), EHttpBadRequest);
    } else {
      EXPECT_EQ(Describe(row.body, ParseMultipart(row.contentType, row.body)), row.fields);
    }
  }
}

// The data mixes three 1000-byte lines, all 256 byte values and a line that starts like a
// delimiter. An exact match proves that no byte is trimmed or added at either end, including the
// CRLF that belongs to the closing delimiter.
TEST(tamba_multipart, DataRangesAreExactForLongLinesAndBinaryBytes) {
  std::string data;
  for (int i = 0; i < 3; ++i) data += std::string(1000, static_cast<char>('a' + i)) + "\r\n";
  for (int b = 0; b < 256; ++b) data += static_cast<char>(b);
  data += "\r\n--X\r\n";
  const std::string body = Part("name=\"f\"; filename=\"up.bin\"", data) + "--XyZ--\r\n";
  const auto fields = ParseMultipart(kType, body);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(body.substr(fields[0].begin, fields[0].end - fields[0].begin), data);
}

// The parameter name is matched without case, quotes around the value are removed, and parameters
// are split at ';'; an absent boundary gives "".
TEST(tamba_multipart, BoundaryParameter) {
  EXPECT_EQ(BoundaryOf("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(BoundaryOf("multipart/form-data;BOUNDARY=\"a b\";charset=x"), "a b");
  EXPECT_EQ(BoundaryOf("multipart/form-data; charset=x"), "");
  EXPECT_EQ(BoundaryOf("text/plain"), "");
}

}  // namespace
}  // namespace lumora::web
