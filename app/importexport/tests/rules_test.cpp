/*
 * Tests the import replace rules and case changes: ApplyRule on single values, tag and field rules
 * picked from one rule list, and sentence and title case. The missing-file test sets the word file
 * before StartRun and only then calls ChangeCase.
 */
#include <gtest/gtest.h>

#include "app/importexport/import_record.h"
#include "app/importexport/import_state.h"
#include "app/importexport/replace_rules.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

// An empty find text adds the replacement at the front when it starts with "^" (the "^" is
// dropped) and at the end otherwise. A find between "RE(" and ")RE" is a regular expression
// replaced at every match. Any other find text is literal, even "$1". The fourth element is a case
// change, so "café é" ends as "CAFE E".
TEST(Rules, ReplaceAppendPrefixAndCap) {
  ImportState state;
  struct Case {
    ReplaceRule rule;
    const char* value;
    const char* result;
  } cases[] = {
      {{"TI", "", "^[Review] ", ""}, "A book", "[Review] A book"},
      {{"TI", "", " (abstract)", ""}, "A book", "A book (abstract)"},
      {{"TI", "RE(\\s+)RE", " ", ""}, "a \t b", "a b"},
      {{"TI", "RE([0-9]+)RE", "#", ""}, "1 and 22 and 333", "# and # and #"},
      {{"TI", "é", "e", "Upper case"}, "café é", "CAFE E"},
      {{"TI", "$1", "x", ""}, "a$1b", "axb"},  // the find text is literal
  };
  // In the check after this loop, each replacement adds one "a" to the single starting "a", so 51
  // replacements give 52 letters.
  for (const Case& c : cases) EXPECT_EQ(ApplyRule(state, c.rule, c.value), c.result) << c.rule.fw;
  // A replacement holding its own find text stops after 51 replacements.
  EXPECT_EQ(ApplyRule(state, {"TI", "a", "aa", ""}, "a"), std::string(52, 'a'));
}

// Tag rules must equal the tag exactly and run in list order: for "TI", "x" becomes "y", the "TIT"
// rule is skipped, then "y" becomes "w". The tag "ti" matches nothing. Field rules and record
// names ignore case, and "Pages" reaches Page_start through the second list's entry at the same
// position.
TEST(Rules, TagRulesMatchTheTagExactlyAndFieldRulesTheirColumn) {
  ImportState state;
  const std::vector<ReplaceRule> rules = {{"TI", "x", "y", ""}, {"TIT", "y", "z", ""}, {"TI", "y", "w", ""},
                                          {"title", ".", "", ""}, {"Pages", "--", "-", ""}};
  EXPECT_EQ(repRemLineTag(state, rules, "TI", "x"), "w");
  EXPECT_EQ(repRemLineTag(state, rules, "ti", "x"), "x");
  state.SetFieldLists({"Title", "Pages"}, {"Title", "Page_start"});
  MemoryImportRecord record;
  record.Set("Title", "A.B.");
  record.Set("page_start", "1--2");
  repRemLineFld(state, rules, record);
  EXPECT_EQ(record.Get("TITLE"), "AB");
  EXPECT_EQ(record.Get("Page_start"), "1-2");
}

// Every result ends in one blank. Mid-sentence, a word equal to a list entry apart from case takes
// the entry's form. An entry with capitals stays as typed. After ". ", a matching word keeps its
// own case.
TEST(CaseChange, SentenceAndTitleCase) {
  EXPECT_EQ(SentenceCase("the ROLE of mice. in labs"), "The role of mice. In labs ");
  EXPECT_EQ(TitleCase("the role of mice", {"of"}), "The Role of Mice ");
  EXPECT_EQ(TitleCase("the role of the mice", {"of", "the"}), "The Role of the Mice ");
  EXPECT_EQ(TitleCase("mRNA of mice", {"mRNA", "of"}), "mRNA of Mice ");   // an acronym entry stays as typed
  EXPECT_EQ(TitleCase("Of mice. Of men", {"of"}), "Of Mice. Of Men ");
  EXPECT_EQ(TitleCase("Of mice. of men", {"of"}), "Of Mice. of Men ");    // an exact entry keeps the word
  EXPECT_EQ(TitleCase("war And peace", {"of", "and"}), "War and Peace ");
  EXPECT_EQ(TitleCase("mice of. men", {"of"}), "Mice Of. Men ");          // "of." is no entry
  EXPECT_EQ(TitleCase("ärger über", {}), "Ärger Über ");
}

// With no word file, "of" is capitalised too; two calls leave one log line naming the file.
TEST(CaseChange, MissingCaseWordFileCapitalisesEveryWord) {
  lumora::testing::TempDir dir;
  ImportState state;
  state.SetCaseWordFile(dir.file("CaseWord.txt"));
  state.StartRun({});
  EXPECT_EQ(ChangeCase(state, "the role of mice", "Title case"), "The Role Of Mice ");
  EXPECT_EQ(ChangeCase(state, "a b", "Title case"), "A B ");
  ASSERT_EQ(state.Log().lines.size(), 1u);
  EXPECT_NE(state.Log().lines[0].find("CaseWord.txt"), std::string::npos);
}

}  // namespace
}  // namespace lumora::importexport
