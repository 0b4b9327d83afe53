// lumfmt on the committed manuscripts: the golden output, and the exit code
// of every outcome.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"
#include "tools/lumfmt/lumfmt.h"

namespace lumora::tools {
namespace {

// The manuscripts, their JSON fixture and the golden outputs all sit under the build-defined
// LUMORA_CITATION_FIXTURES folder.
const std::string kManuscripts = std::string(LUMORA_CITATION_FIXTURES) + "/manuscripts";
const std::string kFixture = kManuscripts + "/manuscripts.json";

// Only the exit code and err are kept: a run writes its result to --out, and out is written only
// for --help and --version.
struct Result {
  int code = 0;
  std::string err;
};

Result Fmt(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  Result r;
  r.code = Lumfmt(args, out, err);
  r.err = err.str();
  return r;
}

// Binary read of the whole file; a missing file reads as an empty string, so a check for empty
// output also accepts an output that was never made.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LumfmtTest : public ::testing::Test {
 protected:
  // A format run in Author Date over the fixture, writing to out_; options in more come after, and
  // since Parse keeps the last value, a repeated --style replaces Author Date.
  std::vector<std::string> Args(const std::string& in, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"format", "--fixtures", kFixture, "--style", "Author Date", "--in", in, "--out", out_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // dir_ is declared before out_, so it is built first and out_ can be initialized from it.
  lumora::testing::TempDir dir_;
  std::string out_ = dir_.file("out.rtf");
};

TEST_F(LumfmtTest, FormatsAManuscriptAsTheLibraryDoes) {
  const Result r = Fmt(Args(kManuscripts + "/article.rtf"));
  EXPECT_EQ(r.code, 0) << r.err;
  // The output must equal the golden file byte for byte.
  EXPECT_EQ(ReadAll(out_), ReadAll(kManuscripts + "/golden/article.author_date.rtf"));
}

TEST_F(LumfmtTest, FormatsAnHtmlManuscriptWithLinks) {
  const Result r = Fmt({"format", "--html", "--links", "yes", "--fixtures", kFixture, "--style", "Numbered Sorted", "--in",
                        kManuscripts + "/article.html", "--out", out_});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadAll(out_), ReadAll(kManuscripts + "/golden/article.numbered_sorted.html"));
}

TEST_F(LumfmtTest, ExitCodesOfDeclinedStoppedAndFailedRuns) {
  const std::string missing = dir_.file("missing.rtf");
  // Reference #3 is found and #99 is not, so the run asks about #99: answering no declines with 4,
  // answering yes completes with 0.
  std::ofstream(missing, std::ios::binary) << "{\\rtf1\n\\pard One [Adams 1999 #3] [Nobody #99].\\par\n}\n";
  Result r = Fmt(Args(missing, {"--answer", "no"}));
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.err.find("Reference [Nobody #99] does not exist."), std::string::npos) << r.err;
  EXPECT_EQ(Fmt(Args(missing, {"--answer", "yes"})).code, 0);

  const std::string article = kManuscripts + "/article.rtf";
  r = Fmt(Args(article, {"--stop-at-line", "3"}));
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_EQ(ReadAll(out_), "");
  // The article has 20 lines: line 25 is the fifth of the second pass.
  r = Fmt(Args(article, {"--stop-at-line", "25"}));
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_FALSE(ReadAll(out_).empty());

  // An output named as the input is refused by the run with 1, not as an argument error.
  r = Fmt({"format", "--fixtures", kFixture, "--style", "Author Date", "--in", article, "--out", article});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
  // An unknown style fails with 1; a bad yes/no answer and a format run lacking --fixtures,
  // --style and --out are argument errors with 2.
  EXPECT_EQ(Fmt(Args(article, {"--style", "Nothing"})).code, 1);
  EXPECT_EQ(Fmt(Args(article, {"--answer", "maybe"})).code, 2);
  EXPECT_EQ(Fmt({"format", "--in", article}).code, 2);
  r = Fmt(Args(article, {"--bogus"}));
  EXPECT_EQ(r.code, 2);
  // rfind with position 0 checks that err starts with the message followed directly by the usage.
  EXPECT_EQ(r.err.rfind("lumfmt: unknown option --bogus\nusage: lumfmt", 0), 0u) << r.err;
}

// A file that is not RTF is refused before the output is made, in both
// commands; so is an output name that is an option.
TEST_F(LumfmtTest, AFileThatIsNotRtfIsRefused) {
  const std::string text = dir_.file("notes.txt");
  std::ofstream(text, std::ios::binary) << "Plain notes [Adams 1999 #3].\n";
  // Args builds a format line; replacing its first word turns the same options into an unformat
  // run, refused alike before out_ exists.
  for (const std::string& command : {"format", "unformat"}) {
    std::vector<std::string> args = Args(text);
    args[0] = command;
    const Result r = Fmt(args);
    EXPECT_EQ(r.code, 1) << command;
    EXPECT_EQ(r.err, "lumfmt: " + text + " is not an RTF document.\n");
    EXPECT_FALSE(std::filesystem::exists(out_));
  }
  // --out followed by an option is refused as a missing value, so no file named "--answer" is
  // made.
  EXPECT_EQ(Fmt(Args(kManuscripts + "/article.rtf", {"--out", "--answer", "yes"})).code, 2);
  EXPECT_FALSE(std::filesystem::exists("--answer"));
}

TEST_F(LumfmtTest, SettingsOnTheCommandLine) {
  const std::string in = dir_.file("in.rtf");
  std::ofstream(in, std::ios::binary) << "{\\rtf1\n\\pard One [Adams 1999 #3].\\par\n}\n";
  // "bibliography start number=7" makes the one citation number 7, "scanDoc font size=10" shows as
  // \fs20 since RTF counts half-points, and unformat support no leaves out the cit_bf markers.
  const Result r = Fmt(Args(in, {"--style", "Numbered", "--set", "bibliography start number=7", "--set",
                                 "scanDoc font size=10", "--unformat-support", "no"}));
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string out = ReadAll(out_);
  EXPECT_NE(out.find("{[}{7}{]}"), std::string::npos) << out;
  EXPECT_NE(out.find("\\par \\plain\\fs20\\b References:"), std::string::npos) << out;
  EXPECT_EQ(out.find("cit_bf"), std::string::npos);
}

}  // namespace
}  // namespace lumora::tools

namespace lumora::tools {
namespace {

// unformat needs no fixture or style: the citation comes back in its raw form in braces and the
// ref_start marker is gone.
TEST(LumfmtUnformat, RestoresAFormattedManuscriptAndStops) {
  lumora::testing::TempDir dir;
  const std::string out = dir.file("out.rtf");
  Result r = Fmt({"unformat", "--in", kManuscripts + "/golden/article.author_date.rtf", "--out", out});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadAll(out).find("{[Smith 2001 #1]}"), std::string::npos) << ReadAll(out);
  EXPECT_EQ(ReadAll(out).find("ref_start"), std::string::npos);
  r = Fmt({"unformat", "--html", "--in", kManuscripts + "/golden/article.author_date.html", "--out", out});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadAll(out).find("[Young 1990 #7]"), std::string::npos) << ReadAll(out);
  EXPECT_EQ(Fmt({"unformat", "--in", kManuscripts + "/golden/article.author_date.rtf", "--out", out, "--stop-at-line", "2"})
                .code,
            3);
  // An output equal to the input is refused with 1 for unformat too.
  EXPECT_EQ(Fmt({"unformat", "--in", out, "--out", out}).code, 1);
}

}  // namespace
}  // namespace lumora::tools
