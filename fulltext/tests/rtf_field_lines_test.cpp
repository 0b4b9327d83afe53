/*
 * Tests RtfFieldToLines, which turns the bytes of a field into the lines of a string list.
 * FieldFixture keeps a one-row in-memory dataset with a Doc BLOB field. Store rebuilds and fills
 * that field, and Lines runs the conversion and returns the list's text, one line per newline.
 * Each fixture under LUMORA_KX_RTF_FIXTURES pairs an .rtf file with the .txt file it must produce.
 */
#include "fulltext/rtf_field_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fulltext/kx_error.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/strings.h"

namespace lumora::fulltext {
namespace {

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the \r\n bytes as they are, so the comparison with the expected text is byte
  // for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A one-row dataset whose BLOB field Doc holds bytes (null when omitted).
struct FieldFixture : ::testing::Test {
  // The dataset must be closed before each Store after the first, since field definitions are
  // redefined. Passing null leaves Doc null rather than empty.
  void Store(const std::string* bytes) {
    ds.FieldDefs().Clear();
    ds.FieldDefs().Add("Doc", TFieldType::ftBlob);
    ds.Open();
    ds.Append();
    if (bytes) ds.FieldByName("Doc")->SetAsString(*bytes);
    ds.Post();
  }
  std::string Lines() {
    RtfFieldToLines(ds.FieldByName("Doc"), &lines);
    return lines.Text();
  }
  TMemDataSet ds;
  TStringList lines;
};

TEST_F(FieldFixture, FixturesGiveTheirCommittedLines) {
  for (const char* name : {"cyrillic", "table_picture", "western"}) {
    SCOPED_TRACE(name);
    const std::string base = std::string(LUMORA_KX_RTF_FIXTURES) + "/" + name;
    const std::string rtf = ReadFile(base + ".rtf");
    ASSERT_FALSE(rtf.empty());
    ds.Close();
    Store(&rtf);
    // A line left in the list checks that the conversion replaces the list's content instead of
    // appending to it.
    lines.Add("left over");
    EXPECT_EQ(Lines(), ReadFile(base + ".txt"));
  }
  // The long paragraph of "western" stays one line.
  EXPECT_GT(lines[2].size(), 2000u);
}

TEST_F(FieldFixture, PlainEmptyNullAndMalformedFields) {
  const std::string plain = "first line\r\nsecond line\nthird";
  Store(&plain);
  // Both \r\n and \n end a line, and the text of the list ends every line with a newline.
  EXPECT_EQ(Lines(), "first line\nsecond line\nthird\n");
  ds.Close();
  const std::string empty;
  Store(&empty);
  EXPECT_EQ(Lines(), "");
  ds.Close();
  Store(nullptr);
  lines.Add("left over");
  EXPECT_EQ(Lines(), "");
  // Nested past the core's limit: refused, no lines, no exception.
  ds.Close();
  const std::string deep = "{\\rtf1 " + std::string(300, '{') + "text" + std::string(300, '}') + "}";
  Store(&deep);
  EXPECT_EQ(Lines(), "");
}

TEST_F(FieldFixture, AListAndAFieldAreRequired) {
  const std::string plain = "x";
  Store(&plain);
  try {
    // A null list and a null field are both refused with an EKestrix exception.
    RtfFieldToLines(ds.FieldByName("Doc"), nullptr);
    FAIL();
  } catch (const EKestrix& e) {
    EXPECT_EQ(e.Code(), kxeInvalidParameter);
    EXPECT_STREQ(e.what(), "Invalid parameter");
  }
  EXPECT_THROW(RtfFieldToLines(nullptr, &lines), EKestrix);
}

}  // namespace
}  // namespace lumora::fulltext
