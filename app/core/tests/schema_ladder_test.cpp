// The ladder as data: which steps a version runs, the categories rule of step 7.3 and the quoting of built literals.

#include "app/core/schema_ladder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::core {
namespace {

// StepsFrom gives every step numbered above the version, in order: 51 skips 5.1, 60 starts at 7.0,
// 71 skips 7.1 and gets 7.3 and 8.0, and 80 or more gets none.
TEST(SchemaLadder, StepsAreDecidedOnceFromTheVersion) {
  using S = LadderStep;
  const struct {
    int version;
    std::vector<S> steps;
  } cases[] = {
      {30, {S::k51, S::k54, S::k70, S::k71, S::k73, S::k80}},
      {51, {S::k54, S::k70, S::k71, S::k73, S::k80}},
      {54, {S::k70, S::k71, S::k73, S::k80}},
      {60, {S::k70, S::k71, S::k73, S::k80}},
      {71, {S::k73, S::k80}},
      {73, {S::k80}},
      {80, {}},
      {95, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(StepsFrom(c.version), c.steps) << c.version;
  EXPECT_EQ(StepFormatName(S::k51), "5.1");
  EXPECT_EQ(StepFormatName(S::k80), "8.0");
  // Each step has its own prompt kind: 5.4 only informs, 7.1 runs without a prompt, 7.3 asks.
  EXPECT_EQ(StepPromptKind(S::k54), StepPrompt::kInform);
  EXPECT_EQ(StepPromptKind(S::k71), StepPrompt::kSilent);
  EXPECT_EQ(StepPromptKind(S::k73), StepPrompt::kAsk);
}

// Each case traces the 7.3 category rule: blanks inside a name become "_", runs of "_" shrink to
// one, "_" at either end goes, and a leading "; " or an empty entry is dropped, e.g. "_c__d_"
// gives "c_d" and "___" gives "".
TEST(SchemaLadder, CategoriesRuleOf73) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b; _c__d_; ; x", "a_b; c_d; x"},
      {"Biology; Cell biology; ", "Biology; Cell_biology; "},
      {"_", ""},
      {"___", ""},
      {"_Genetics_", "Genetics"},
      {"; Leading", "Leading"},
      {"Cell_biology; Genetics", "Cell_biology; Genetics"},
      {"a; ; ; b", "a; ; b"},  // one pass of each replace, as the rule says
      {"x_; _y", "x; y"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanCategories73(c.in), c.out) << c.in;
}

// Single quotes are doubled inside single-quoted SQL literals, e.g. O'Brien becomes O''Brien,
// while double quotes pass through unchanged.
TEST(SchemaLadder, BuiltLiteralsDoubleTheirQuotes) {
  EXPECT_EQ(RootFolderInsert("References", "O'Brien", "-1", 0, "References", "2026-12-14"),
            "INSERT INTO folder (Folder, Created_by, Parent, Fld_type_ID, Fld_type, Date_created) VALUES "
            "('References', 'O''Brien', -1, 0, 'References', '2026-12-14')");
  // The link text keeps only the authors before the first ";", then the year, two blanks, the type
  // in parentheses and the title as given.
  EXPECT_EQ(ReferenceLinkText("Smith, J.; Doe, A.", "1999", "Book", "It's \"done\""),
            "Smith, J. 1999  (Book) It's \"done\"");
  // Two rows, one for each direction: folder to reference, then reference to folder.
  const auto rows = MembershipLinkInserts("4", "Jo's folder", "17", "Smith 1999  (Book) It's");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            "INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec) VALUES "
            "('Folder', 4, 'Jo''s folder', 'Reference', 17, 'Smith 1999  (Book) It''s')");
  EXPECT_EQ(rows[1],
            "INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec) VALUES "
            "('Reference', 17, 'Smith 1999  (Book) It''s', 'Folder', 4, 'Jo''s folder')");
  // Inside the double-quoted password each double quote is doubled, so a"b is written as "a""b".
  EXPECT_NE(Step70LinkAlter("a\"b").find("ENCRYPTED WITH \"a\"\"b\" USER MAJOR VERSION 7USER MINOR VERSION 0"),
            std::string::npos);
}

// The ask message names the step's format and the database folder; the decline message names the
// marker path in double quotes.
TEST(SchemaLadder, MessagesNameTheFormatAndTheFolder) {
  EXPECT_EQ(AskMessage(LadderStep::k70, "/data/db"),
            "Your database structure will be upgraded to version 7.0 format. Before clicking the Yes button, please "
            "backup ALL the files under your database directory NOW! The path of your database directory is: "
            "/data/db\n\nThis format change operation may take a LONG TIME if you have a large database. Please do "
            "not kill the application during format change operation. Do you want to start the conversion now?");
  EXPECT_EQ(DeclineMessage("/data/db/Thesis.lsl"),
            "Database \"/data/db/Thesis.lsl\" will not be converted now, the template database will be opened "
            "instead.");
}

}  // namespace
}  // namespace lumora::core
