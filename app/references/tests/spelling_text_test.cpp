// The spelling text of references and the edits read back from it.

#include "app/references/statements/spelling_text.h"

#include <gtest/gtest.h>

namespace lumora::references {
namespace {

TSpellFields Lists() {
  return {{"Title", "Notes", "Abstract", "Year_pub"}, {"Title", "Notes", "Abstract", "Year"}, {"Title", "Notes", "Year"}};
}

// Fields with empty text are left out, but the "Reference ID" line and the closing "|" line
// remain. Abstract is not written here even though it has text, and multi-line Notes are copied as
// they are.
TEST(SpellingTextTest, BlocksListOnlyListedNonEmptyFields) {
  EXPECT_EQ(spellingBlock("12", {{"Title", ""}, {"Notes", ""}}, Lists()), "Reference ID: 12\n|\n");
  EXPECT_EQ(spellingBlock("3", {{"Title", "Growth"}, {"Abstract", "not listed"}, {"Notes", "first\nsecond"}}, Lists()),
            "Reference ID: 3\nTitle: Growth\nNotes: first\nsecond\n|\n");
}

TEST(SpellingTextTest, ReadBackGivesEdits) {
  const std::string text = spellingBlock("3", {{"Title", "Grwoth"}, {"Notes", "first\nsecond"}}, Lists()) +
                           "Reference ID: 4\nTitle: never posted\n";
  std::string checked = text;
  checked.replace(checked.find("Grwoth"), 6, "Growth");
  // Only blocks closed by "|" give edits, so reference 4 gives none. Within a closed block every
  // listed field comes back, the unchanged Notes included.
  const std::vector<TSpellEdit> edits = readSpellingText(checked, Lists());
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].RefId, "3");
  EXPECT_EQ(edits[0].Field, "Title");
  EXPECT_EQ(edits[0].Text, "Growth");
  EXPECT_EQ(edits[1].Field, "Notes");
  EXPECT_EQ(edits[1].Text, "first\nsecond");
  // A continuation line holding ": " that is no label stays in the field.
  const auto kept = readSpellingText("Reference ID: 5\nNotes: a\nsee: b\n|\n", Lists());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Text, "a\nsee: b");
}

// Expected choices: 5001 rows with both flags set gives all rows; 5000 rows, or a false last flag,
// gives the selection; the small counts shown give the current reference.
TEST(SpellingTextTest, ChoiceOfReferences) {
  EXPECT_EQ(spellingChoice(1, true, true), TSpellChoice::Current);
  EXPECT_EQ(spellingChoice(10, false, true), TSpellChoice::Current);
  EXPECT_EQ(spellingChoice(5001, true, true), TSpellChoice::AllRows);
  EXPECT_EQ(spellingChoice(5001, true, false), TSpellChoice::Selection);
  EXPECT_EQ(spellingChoice(5000, true, true), TSpellChoice::Selection);
}

}  // namespace
}  // namespace lumora::references
