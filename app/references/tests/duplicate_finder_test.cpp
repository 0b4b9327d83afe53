/*
 * Checks the duplicate finder: its similarity percentage, its matched-character count against
 * Python's difflib, its duplicate key, and FindDuplicates over fake rows in exact and fuzzy
 * passes. The fake rows, feedback and prompter record what the finder writes, says and asks. The
 * list field of the fake rows sets the order of the walk and may name references that are gone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "app/references/batch/duplicate_finder.h"
#include "app/references/tests/batch_fake_helpers.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

using testing::TFakeFeedback;
using testing::TFakePrompter;
using testing::TFakeRecord;
using testing::TFakeRows;

// Two empty strings give 0, not 100. Strings of 256 characters give 0 while 255 give 100. Length
// counts UTF-8 characters: "éa" against "èa" has 1 match in 4 characters, so (2000 * 1 / 4 + 5) /
// 10 = 50. "abcd" against "dcba" matches one letter: (250 + 5) / 10 = 25.
TEST(SimilarityTest, Table) {
  const std::string long256(256, 'a');
  const struct {
    std::string a, b;
    int percent;
  } cases[] = {
      {"ABC", "ABC", 100},
      {"", "ABC", 0},
      {"", "", 0},
      {long256, long256, 0},
      {long256.substr(1), long256.substr(1), 100},
      {"WIKIMEDIA", "WIKIMANIA", 78},  // 7 of 18: (2000 * 7 / 18 + 5) / 10
      {"abcd", "dcba", 25},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 100},
      {"\xC3\xA9" "a", "\xC3\xA8" "a", 50},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(similarity(c.a, c.b), c.percent) << c.a << " / " << c.b;
}

// The matched character count against Python's difflib (autojunk off).
TEST(SimilarityTest, MatchesDifflibOnGeneratedPairs) {
  // Skips instead of failing on machines without python3.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
  lumora::testing::TempDir dir;
  const std::string pairs = dir.path().string() + "/pairs.txt";
  const std::string counts = dir.path().string() + "/counts.txt";
  // The fixed seed 7 makes the 500 pairs the same on every run.
  std::mt19937 random(7);
  std::vector<std::pair<std::string, std::string>> generated;
  {
    std::ofstream out(pairs);
    for (int i = 0; i < 500; ++i) {
      const auto make = [&] {
        std::string text;
        // Lengths 0 to 59 drawn from an eight-symbol alphabet with a space make repeats common, so
        // most pairs have several matching blocks.
        const int length = static_cast<int>(random() % 60);
        for (int k = 0; k < length; ++k) text += "ABCDE FG"[random() % 8];
        return text;
      };
      generated.emplace_back(make(), make());
      out << generated.back().first << '\t' << generated.back().second << '\n';
    }
  }
  // Sums the sizes of difflib's matching blocks for each tab-separated pair; autojunk is off so
  // frequent characters are not set aside as junk.
  const std::string script =
      "import difflib,sys\n"
      "for line in open(sys.argv[1]):\n"
      "  a,b=line.rstrip('\\n').split('\\t')\n"
      "  m=difflib.SequenceMatcher(None,a,b,autojunk=False)\n"
      "  print(sum(x.size for x in m.get_matching_blocks()))\n";
  const std::string scriptPath = dir.path().string() + "/count.py";
  std::ofstream(scriptPath) << script;
  // The counts go to a file with one line per pair, in the order the pairs were written.
  if (std::system(("python3 " + scriptPath + " " + pairs + " > " + counts + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "python3 could not run difflib";
  }
  std::ifstream in(counts);
  // Reads the counts back in step with the generated pairs; a short file fails the assertion
  // instead of comparing against -1.
  for (const auto& [a, b] : generated) {
    long long expected = -1;
    ASSERT_TRUE(in >> expected);
    EXPECT_EQ(matchingCharacters(a, b), expected) << a << " / " << b;
  }
}

// References 1 and 3 differ only in case, 4 drops one letter of 1's title, and 2 shares nothing
// with them.
std::vector<TFakeRecord> Refs() {
  return {
      {1, {{"Ref_ID", "1"}, {"Authors", "Smith, J."}, {"Title", "Cell growth"}, {"Year", "2001"}, {"Ref_mark", ""}}},
      {2, {{"Ref_ID", "2"}, {"Authors", "Jones, A."}, {"Title", "Other"}, {"Year", "1999"}, {"Ref_mark", ""}}},
      {3, {{"Ref_ID", "3"}, {"Authors", "SMITH, J."}, {"Title", "CELL GROWTH"}, {"Year", "2001"}, {"Ref_mark", ""}}},
      {4, {{"Ref_ID", "4"}, {"Authors", "Smith, J."}, {"Title", "Cell grwth"}, {"Year", "2001"}, {"Ref_mark", ""}}},
  };
}

const std::vector<std::string> kFields = {"Authors", "Title", "Year"};

// Each listed field adds a space and then its value, ASCII letters upper-cased and "ü" kept. The
// empty title therefore leaves two spaces before 2001, and an empty field list gives "".
TEST(DuplicateFinderTest, KeyUpperCasesAsciiAndKeepsEmptyFields) {
  const std::vector<TFieldText> fields = {{"Authors", "m\xC3\xBCller"}, {"Title", ""}, {"Year", "2001"}};
  EXPECT_EQ(duplicateKey(fields, kFields), " M\xC3\xBCLLER  2001");
  EXPECT_EQ(duplicateKey(fields, {}), "");
}

// 1 and 3 share a key once upper-cased, so they form one group. 1 is marked "D" and 3, the last of
// the group, stays unmarked. The prompter is asked once, and the messages are the retrieve-all
// notice followed by the count.
TEST(DuplicateFinderTest, ExactPassMarksAllButTheLastOfAGroup) {
  TFakeRows rows(Refs());
  rows.list = {1, 2, 3};
  TFakeFeedback feedback;
  TFakePrompter yes(true);
  const TDuplicateResult result = FindDuplicates(rows, feedback, yes, {.Fields = kFields});
  EXPECT_EQ(result.Count, 1);
  EXPECT_TRUE(result.Marked);
  EXPECT_EQ(rows.Value(1, "Ref_mark"), "D");
  EXPECT_EQ(rows.Value(3, "Ref_mark"), "");
  EXPECT_EQ(yes.questions, std::vector<std::string>{std::string(kDuplicateQuestion)});
  EXPECT_EQ(feedback.messages,
            (std::vector<std::string>{std::string(kRetrieveAllFirst), "1 duplicate records were marked in current list"}));
}

// With no fields every key is empty, so 1, 2 and 3 form one group and 99, which has no record, is
// passed over. Answering no soft-deletes all but the last of the group, logged as 2 then 1, and
// leaves 3.
TEST(DuplicateFinderTest, NoTickedFieldMakesAllButTheLastDuplicatesAndDeletionIsSoft) {
  TFakeRows rows(Refs());
  rows.list = {1, 99, 2, 3};
  rows.tableCount = 4;
  TFakeFeedback feedback;
  TFakePrompter no(false);
  EXPECT_EQ(FindDuplicates(rows, feedback, no, {}).Count, 2);
  EXPECT_EQ(rows.log, (std::vector<std::string>{"softdelete 2", "softdelete 1"}));
  EXPECT_TRUE(rows.Exists(3));
  EXPECT_TRUE(feedback.messages.empty());
}

// Each mark logs edit, set and post, so the count is the log size divided by 3. With keys built as
// in the key test, 1 and 4 have 27 and 26 characters with 26 matched: (2000 * 26 / 53 + 5) / 10 =
// 98. That is below 100 but reaches 80, so at 80 the group grows to 1, 3 and 4 and both 1 and 3
// are marked.
TEST(DuplicateFinderTest, FuzzyPassByThreshold) {
  const struct {
    int threshold;
    std::vector<std::string> log;
  } cases[] = {
      {100, {"edit 1", "set 1 Ref_mark=D", "post 1"}},
      {80, {"edit 1", "set 1 Ref_mark=D", "post 1", "edit 3", "set 3 Ref_mark=D", "post 3"}},
  };
  for (const auto& c : cases) {
    TFakeRows rows(Refs());
    TFakeFeedback feedback;
    TFakePrompter yes(true);
    const TDuplicateResult result =
        FindDuplicates(rows, feedback, yes, {.Fuzzy = true, .Threshold = c.threshold, .Fields = kFields});
    EXPECT_EQ(rows.log, c.log) << c.threshold;
    EXPECT_EQ(result.Count, static_cast<int>(c.log.size() / 3));
  }
  // Keys of 256 characters or more never match.
  std::vector<TFakeRecord> longOnes = {{1, {{"Title", std::string(300, 'x')}, {"Ref_mark", ""}}},
                                       {2, {{"Title", std::string(300, 'x')}, {"Ref_mark", ""}}}};
  TFakeRows rows(longOnes);
  TFakeFeedback feedback;
  TFakePrompter yes(true);
  // With no match the count is 0 and the only message is the no-duplicates notice.
  EXPECT_EQ(FindDuplicates(rows, feedback, yes, {.Fuzzy = true, .Threshold = 80, .Fields = {"Title"}}).Count, 0);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{std::string(kNoDuplicates)});
}

}  // namespace
}  // namespace lumora::references
