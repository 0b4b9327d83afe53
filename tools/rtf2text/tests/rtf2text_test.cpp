// rtf2text on the shared fixtures: one line per paragraph without hidden
// text or field instructions, input that is not RTF refused, nothing for
// empty input, and errors with their byte offset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/rtf2text/rtf2text.h"

namespace lumora::tools {
namespace {

// The exit status and both output streams of one run.
struct Result {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool with stdinText as its standard input, which defaults to empty, and collects what
// it wrote.
Result Tool(std::vector<std::string> args, const std::string& stdinText = "") {
  std::istringstream in(stdinText);
  std::ostringstream out, err;
  const int code = Rtf2Text(args, in, out, err);
  return {code, out.str(), err.str()};
}

// The fixture's path inside the folder named by LUMORA_RTF_FIXTURES.
const std::string kNote = std::string(LUMORA_RTF_FIXTURES) + "/note_citations.rtf";

TEST(Rtf2Text, PrintsOneLinePerParagraph) {
  const Result r = Tool({kNote});
  EXPECT_EQ(r.code, 0);
  // Table cells are separated by tabs, and the last paragraph checks that non-ASCII text comes out
  // as UTF-8 bytes.
  EXPECT_EQ(r.out,
            "Reading notes\n"
            "As shown before (Smith, 2001), memory models differ.\n"
            "See the paper for details.\n"
            "Author\tYear\n"
            "Smith\t2001\n"
            "Caf\xC3\xA9 au lait \xE2\x80\x93 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 {braces}.\n");
  EXPECT_EQ(r.err, "");
  // With both flags, the hidden citation text and a field instruction appear in the text.
  const Result all = Tool({"--hidden", "--fields", kNote});
  EXPECT_NE(all.out.find("cit_af ref_bf(Smith 2001 ref_num12)ref_af"), std::string::npos);
  EXPECT_NE(all.out.find("HYPERLINK \"https://example.org/paper\""), std::string::npos);
}

TEST(Rtf2Text, ModelAndRoundTrip) {
  const Result model = Tool({"--model", kNote});
  EXPECT_EQ(model.code, 0);
  // The indentation shows the cell nested inside its table row in the model dump.
  EXPECT_NE(model.out.find("    cell right=3000 top=single/10 left=single/10 bottom=single/10 right=single/10\n"),
            std::string::npos)
      << model.out;
  const Result round = Tool({"--roundtrip", kNote});
  EXPECT_EQ(round.code, 0);
  // rfind at position 0 tests that the output starts with the canonical RTF header.
  EXPECT_EQ(round.out.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0", 0), 0u);
  // The canonical form prints the same text.
  EXPECT_EQ(Tool({"-"}, round.out).out, Tool({kNote}).out);
}

TEST(Rtf2Text, InputThatIsNotRtfEmptyInputAndErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-"}, {"--model", "-"}, {"--roundtrip", "-"}}) {
    // Text with control and high bytes that does not start like RTF is refused in each of the
    // three modes before anything is written to the output.
    const Result notRtf = Tool(args, "first line\r\n\x01\xfe random bytes\n");
    EXPECT_EQ(notRtf.code, 1);
    EXPECT_EQ(notRtf.out, "");
    EXPECT_EQ(notRtf.err, "rtf2text: standard input is not an RTF document.\n");
  }
  // Empty input in text mode prints nothing and succeeds.
  const Result empty = Tool({"-"}, "");
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.out, "");

  // Offsets count from 0: "{" is byte 0, "a" is byte 7, "b" is byte 8, and the backslash of the
  // unfinished \' is byte 9.
  const Result bad = Tool({"-"}, "{\\rtf1 ab\\'4");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "rtf2text: -: \\' without two hex digits at byte 9\n");

  // The second closing brace is byte 14. The tool still succeeds and prints the one paragraph.
  const Result warned = Tool({"-"}, "{\\rtf1 a\\par }}");
  EXPECT_EQ(warned.code, 0);
  EXPECT_EQ(warned.out, "a\n");
  EXPECT_EQ(warned.err, "rtf2text: -: warning: text after the end of the document is not read at byte 14\n");

  const Result missing = Tool({"/nonexistent/file.rtf"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "rtf2text: /nonexistent/file.rtf does not exist\n");
  // Giving no file at all is an argument error, which is exit 2.
  EXPECT_EQ(Tool({}).code, 2);
  const Result bogus = Tool({"--bogus", "x"});
  EXPECT_EQ(bogus.code, 2);
  // rfind at position 0 checks that the message is followed by the usage text.
  EXPECT_EQ(bogus.err.rfind("rtf2text: unknown option --bogus\nusage: rtf2text", 0), 0u) << bogus.err;
  // After "--" a name that looks like an option is a file.
  EXPECT_EQ(Tool({"--", "--help"}).err, "rtf2text: --help does not exist\n");
}

}  // namespace
}  // namespace lumora::tools
