// kx-tool's commands through the library function.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/kx-tool/kx_tool.h"

namespace lumora::tools {
namespace {

struct ToolRun {
  int status;
  std::string out, err;
};

ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = KxTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(KxToolWords, CutsTextsAsAnIndexStoresThem) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"default delimiters", {"words", "Hello, world!"}, "HELLO\nWORLD\n"},
      {"references, Latin", {"words", "--delims", "refs", "Müller-Lüdenscheid"}, "MÜLLER\nLÜDENSCHEID\n"},
      {"references, Greek", {"words", "--delims", "refs", "Ελληνικά κείμενα"}, "ΕΛΛΗΝΙΚΆ\nΚΕΊΜΕΝΑ\n"},
      {"notes, Latin", {"words", "--delims", "notes", "Müller-Lüdenscheid"}, "MÜLLER\nLÜDENSCHEID\n"},
      {"45 letters, field 40", {"words", "--word-size", "40", std::string(45, 'a')}, std::string(40, 'A') + "\n"},
      {"45 letters, field 20", {"words", std::string(45, 'a')}, std::string(20, 'A') + "\n"},
      {"30 é, field 40", {"words", "--word-size", "40", Repeat("é", 30)}, Repeat("É", 20) + "\n"},
      {"30 é, field 20", {"words", Repeat("é", 30)}, Repeat("É", 10) + "\n"},
      {"minimum length", {"words", "--min-len", "3", "state of the art"}, "STATE\nTHE\nART\n"},
      {"omit list", {"words", "--omit", "the,Art", "state of the art"}, "STATE\nOF\n"},
      {"own delimiters", {"words", "--delims", ":^I", "a b:c\td"}, "A B\nC\nD\n"},
      {"several arguments", {"words", "one", "two"}, "ONE\nTWO\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
  EXPECT_EQ(Tool({"words"}, "from the\ninput").out, "FROM\nTHE\nINPUT\n");
}

TEST(KxToolWords, RefusesBadOptions) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"words", "--word-size", "4", "x"},
           {"words", "--word-size", "41", "x"},
           {"words", "--word-size", "twenty", "x"},
           {"words", "--min-len", "0", "x"},
           {"words", "--min-len"},
           {"words", "--colour", "x"},
           {"frobnicate"},
           {}}) {
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(Tool({"words", "--word-size", "5", "abcdefg"}).out, "ABCDE\n");
  std::string many;
  for (int i = 0; i < 501; ++i) many += "w" + std::to_string(i) + ",";
  EXPECT_EQ(Tool({"words", "--omit", many, "x"}).err, "kx-tool: Too many omit words\n");
}

TEST(KxToolLike, SoundAlikeKeys) {
  EXPECT_EQ(Tool({"like", "ROBERT", "ASHCRAFT", "MÜLLER", "ÇELIK", "A"}).out, "RO163\nAS261\nMU460\nCE420\n00000\n");
  EXPECT_EQ(Tool({"like"}, "robert\n  müller ").out, "RO163\nMU460\n");
}

}  // namespace
}  // namespace lumora::tools

namespace lumora::tools {
namespace {

TEST(KxToolBits, EncodesAndDecodes) {
  struct Case {
    std::string max, bits, out;
  };
  const Case cases[] = {
      {"99", "", "encoding 1\nlength 24\ndata\nrecord 0000000018000000000000000000000001000000\n"},
      {"999", "1-3", "encoding 4\nlength 25\ndata 0e\nrecord fdffffff19000000010000000300000004000000" "0e\n"},
      {"300", "0,100,200,300",
       "encoding 3\nlength 30\ndata 640064006400\nrecord fcffffff1e000000000000002c01000003000000640064006400\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool({"bits", "encode", "--max", c.max, c.bits});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.bits;
  }
  const ToolRun back =
      Tool({"bits", "decode", "--max", "300", "fcffffff1e000000000000002c01000003000000640064006400"});
  EXPECT_EQ(back.out, "count 4\nbits 0,100,200,300\n");
  const ToolRun tooSmall =
      Tool({"bits", "decode", "--max", "299", "fcffffff1e000000000000002c01000003000000640064006400"});
  EXPECT_EQ(tooSmall.status, 1);
  EXPECT_EQ(tooSmall.err, "kx-tool: Decompress buffer too small\n");
  EXPECT_EQ(Tool({"bits", "encode", "--max", "10", "11"}).status, 2);
  EXPECT_EQ(Tool({"bits", "decode", "--max", "10", "zz"}).status, 2);
  EXPECT_EQ(Tool({"bits", "encode", "10", "1"}).status, 2);
}

}  // namespace
}  // namespace lumora::tools
