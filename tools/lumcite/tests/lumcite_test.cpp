// lumcite on the citation engine's fixtures: the golden outputs of one
// reference, the list form, the style list and the errors.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/lumcite/lumcite.h"

namespace lumora::tools {
namespace {

// One run's exit code and everything written to out and to err, kept apart so a test can check
// each stream on its own.
struct Result {
  int code = 0;
  std::string out;
  std::string err;
};

// Runs Lumcite with string streams in place of standard output and error, so nothing reaches the
// console and both texts can be compared whole.
Result Lumc(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  Result r;
  r.code = Lumcite(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The folder comes from the build-defined macro LUMORA_CITATION_FIXTURES; the test does not
// compile without it.
const std::string kFixture = std::string(LUMORA_CITATION_FIXTURES) + "/citations.json";

// Reads a golden file in binary, so line endings are compared as stored; a file that cannot be
// read gives an empty string, which then fails the comparison.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(LUMORA_LUMCITE_GOLDEN) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Lumcite, EntryAndCitationOfOneReferenceMatchTheGoldenFiles) {
  // The format name is also the golden file's extension, so the text run is compared with
  // author_date_12.text.
  for (const std::string format : {"rtf", "html", "text"}) {
    const Result r = Lumc({"--fixtures", kFixture, "--style", "Author Date", "--ref", "12", "--format", format, "--both"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, Golden("author_date_12." + format)) << format;
  }
}

// No --format is given, so the default rtf output is compared with the .rtf golden file.
TEST(Lumcite, ListFormNumbersTheReferencesInTheOrderGiven) {
  const Result r = Lumc({"--fixtures", kFixture, "--style", "Numbered", "--refs", "3,1,2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, Golden("numbered_3_1_2.rtf"));
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Six lines are expected, an entry line and a "\\par " line for each of the three references.
  ASSERT_EQ(got.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    // A find result of 0 means the line begins with the number, e.g. the third entry line starts
    // with "{3}"; the numbers run 1 to 3 down the output whatever the reference ids.
    EXPECT_EQ(got[2 * i].find("{" + std::to_string(i + 1) + "}"), 0u) << got[2 * i];
    EXPECT_EQ(got[2 * i + 1], "\\par ");
  }
  // The first entry, numbered {1}, is reference 3 and holds 2001; the second, {2}, is reference 1
  // and holds 1990, so the order of --refs is kept.
  EXPECT_NE(got[0].find("2001"), std::string::npos);
  EXPECT_NE(got[2].find("1990"), std::string::npos);
}

TEST(Lumcite, CitationsOfATemporaryCitationAndNumbers) {
  Result r = Lumc({"--fixtures", kFixture, "--style", "Author Date", "--ref", "12", "--format", "text", "--citation",
                  "--cite", "[(see) Smith 2000 @5 #12]"});
  // The temporary citation's prefix "(see)" and page "@5" reach the text output as "see" and ",
  // 5".
  EXPECT_EQ(r.out, "seeSmith 2000, 5\n");
  r = Lumc({"--fixtures", kFixture, "--style", "Numbered", "--ref", "21", "--citation", "--number", "7"});
  EXPECT_EQ(r.out, "7\n");
  r = Lumc({"--fixtures", kFixture, "--style", "Numbered", "--ref", "21", "--preview-citation", "--no-number"});
  // With --no-number the preview shows -1 as the number, in RTF braces since rtf is the default
  // format.
  EXPECT_EQ(r.out, "{[}{-1}{]}\n");
  r = Lumc({"--fixtures", kFixture, "--list-styles"});
  // Styles are printed one per line, the name "*Notes" with its asterisk as it stands.
  EXPECT_EQ(r.out, "Author Date\nNumbered\n*Notes\nLater Names\n");
}

// Wrong arguments exit with 2 and the usage, missing data with 1.
TEST(Lumcite, BadArgumentsAndMissingData) {
  // message is a piece of err to find, not the whole text, so one case can check a message
  // followed by the start of the usage.
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int code;
  };
  const Case cases[] = {
      {{"--style", "Author Date", "--ref", "12"}, "--fixtures or --db is required", 2},
      {{"--fixtures", kFixture, "--style", "Nope", "--ref", "12"}, "no output style \"Nope\"", 1},
      {{"--fixtures", kFixture, "--style", "Author Date", "--ref", "999"}, "no reference 999", 1},
      {{"--fixtures", kFixture, "--style", "Author Date", "--refs", "1,x"}, "whole number", 2},
      {{"--fixtures", kFixture, "--style", "Author Date", "--ref", "12", "--format", "pdf"}, "--format", 2},
      {{"--fixtures", kFixture, "--style", "Author Date", "--ref", "12", "--wat"}, "unknown option --wat\nusage:", 2},
      {{"--fixtures", kFixture, "--style", "Author Date", "--ref"}, "needs a value", 2},
      {{"--fixtures", "/nonexistent/fixture.json", "--list-styles"}, "fixture.json", 1},
  };
  // Every failing case also leaves out empty: nothing is printed before the error is found.
  for (const Case& c : cases) {
    const Result r = Lumc(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
}  // namespace lumora::tools
