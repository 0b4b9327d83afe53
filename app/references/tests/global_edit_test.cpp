/*
 * Tests batch global edit and move-or-copy against in-memory fakes. Fake rows hold records and log
 * each edit and post, a fake feedback collects messages, and fake settings hold remembered
 * choices. Tables check the pure helpers: title case, sentence case, ASCII case and moved values.
 * The row-level calls are then checked for how many rows they write, which rows and in what order,
 * and which inputs they refuse without touching any row.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/references/batch/global_edit.h"
#include "app/references/tests/batch_fake_helpers.h"

namespace lumora::references {
namespace {

using testing::TFakeFeedback;
using testing::TFakeRecord;
using testing::TFakeRows;
using testing::TFakeSettings;

// Listed small words stay lower case inside a title but are raised at its start and after '. '.
// 'DNA' keeps its capitals only where it is written that way, while 'dna' becomes 'Dna'. A letter
// after an opening bracket or quote is raised. A word whose first byte is non-ASCII keeps that
// byte.
TEST(GlobalEditTest, TitleCaseTable) {
  const std::vector<std::string> words = {"of", "the", "DNA"};
  const std::pair<const char*, const char*> cases[] = {
      {"the growth of the cell-cycle: a review", "The Growth of the Cell-Cycle: A Review"},
      {"(in vitro) study", "(In Vitro) Study"},
      {"[see] \"quoted WORDS\" 'tis", "[See] \"Quoted Words\" 'Tis"},
      {"THE END. OF dna", "The End. Of Dna"},
      {"dna of DNA", "Dna of DNA"},
      {"", ""},
      {"\xC3\xA9t\xC3\xA9 ann\xC3\xA9" "e", "\xC3\xA9t\xC3\xA9 Ann\xC3\xA9" "e"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(TitleCase(text, words), expected) << text;
}

// Only the first letter and the letter after '. ' are raised, and END comes down to end. The ASCII
// variants change only A–Z and a–z, leaving the non-ASCII bytes as they are.
TEST(GlobalEditTest, SentenceCaseAndAsciiCase) {
  EXPECT_EQ(SentenceCase("the END. of it: A b"), "The end. Of it: A b");
  EXPECT_EQ(SentenceCase("ends here."), "Ends here.");
  EXPECT_EQ(SentenceCase(""), "");
  EXPECT_EQ(LowerAscii("\xC3\x89T\xC3\x89 AB"), "\xC3\x89t\xC3\x89 ab");
  EXPECT_EQ(UpperAscii("\xC3\xA9t\xC3\xA9 ab"), "\xC3\xA9T\xC3\xA9 AB");
}

// Two records keyed by Ref_ID. Row 2 has an empty Notes, which tests inserting into an empty
// value.
std::vector<TFakeRecord> Rows() {
  return {
      {1, {{"Ref_ID", "1"}, {"Title", "first field ends."}, {"Notes", "second"}}},
      {2, {{"Ref_ID", "2"}, {"Title", "second"}, {"Notes", ""}}},
  };
}

TEST(GlobalEditTest, ChangeWritesEveryRowAndEachFieldStartsAfresh) {
  TFakeRows rows(Rows());
  // Id 77 has no record, yet the count is still 2, so ids that match no record are passed over
  // without a message.
  rows.list = {1, 77, 2};
  TFakeFeedback feedback;
  EXPECT_EQ(GlobalEditChange(rows, feedback, "Title", TGlobalEditOp::SentenceCase, "", {}), 2);
  EXPECT_EQ(rows.Value(1, "Title"), "First field ends.");
  EXPECT_EQ(rows.Value(2, "Title"), "Second");
  // Inserting after an empty value gives just the inserted text, with no separator.
  EXPECT_EQ(GlobalEditChange(rows, feedback, "Notes", TGlobalEditOp::InsertAfter, "!", {}), 2);
  EXPECT_EQ(rows.Value(2, "Notes"), "!");
  // An unchanged value is written too.
  rows.log.clear();
  // Replacing with the value row 2 already holds still posts that row exactly once.
  GlobalEditChange(rows, feedback, "Title", TGlobalEditOp::Replace, "Second", {});
  EXPECT_EQ(std::count(rows.log.begin(), rows.log.end(), "post 2"), 1);
  EXPECT_TRUE(feedback.messages.empty());
}

// Ref_ID as the target and an empty field name are each refused with one message, in call order,
// and no row is logged. TitleCase is enabled with no text, but Replace is not. With empty fake
// settings, GlobalEditField yields Title and stores it under 'global edit field'.
TEST(GlobalEditTest, ChangeRefusesTheKeyAndAMissingField) {
  TFakeRows rows(Rows());
  TFakeFeedback feedback;
  EXPECT_EQ(GlobalEditChange(rows, feedback, "Ref_ID", TGlobalEditOp::Clear, "", {}), 0);
  EXPECT_EQ(GlobalEditChange(rows, feedback, "", TGlobalEditOp::Clear, "", {}), 0);
  EXPECT_TRUE(rows.log.empty());
  EXPECT_EQ(feedback.messages, (std::vector<std::string>{std::string(kKeyNotWritable), std::string(kSelectEditField)}));
  EXPECT_TRUE(GlobalEditChangeEnabled(TGlobalEditOp::TitleCase, ""));
  EXPECT_FALSE(GlobalEditChangeEnabled(TGlobalEditOp::Replace, ""));
  TFakeSettings settings;
  EXPECT_EQ(GlobalEditField(settings), "Title");
  EXPECT_EQ(settings.values["global edit field"], "Title");
}

// InsertAfter appends the source after the destination, joined by '. ', and adds the period only
// when the destination lacks one. An empty source leaves the destination ending in '. '.
// InsertBefore puts the source first and always ends it with '. '. With dontMoveEmpty set,
// ReplaceEntire keeps the destination when the source is empty; without it, the destination is
// emptied.
TEST(MoveOrCopyFieldTest, OptionTable) {
  struct TCase {
    TMoveOption option;
    const char* source;
    const char* destination;
    bool dontMoveEmpty;
    const char* result;
  };
  const TCase cases[] = {
      {TMoveOption::InsertAfter, "text", "", false, "text"},
      {TMoveOption::InsertAfter, "", "dest", false, "dest. "},
      {TMoveOption::InsertAfter, "text", "dest.", false, "dest. text"},
      {TMoveOption::InsertBefore, "text", "", false, "text. "},
      {TMoveOption::InsertBefore, "text.", "", false, "text. "},
      {TMoveOption::InsertBefore, "text", "dest", false, "text. dest"},
      {TMoveOption::ReplaceEntire, "", "dest", true, "dest"},
      {TMoveOption::ReplaceEntire, "", "dest", false, ""},
      {TMoveOption::ReplaceEntire, "text", "dest", true, "text"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(MovedValue(c.option, c.source, c.destination, c.dontMoveEmpty), c.result)
        << c.source << " / " << c.destination;
  }
}

// One selected row counts as no selection, so both records are processed. Row 1's Title goes after
// its Notes and the Title is cleared. Row 2's empty Notes receives its Title alone. The option
// defaults to the joining seen in the InsertAfter rows.
TEST(MoveOrCopyFieldTest, MoveClearsSourceAndOneSelectedRowMeansAll) {
  TFakeRows rows(Rows());
  rows.selected = {2};
  TFakeFeedback feedback;
  EXPECT_EQ(MoveOrCopyField(rows, feedback, {.Source = "Title", .Destination = "Notes"}), 2);
  EXPECT_EQ(rows.Value(1, "Notes"), "second. first field ends.");
  EXPECT_EQ(rows.Value(1, "Title"), "");
  EXPECT_EQ(rows.Value(2, "Notes"), "second");
  // Two selected rows: only those, in selection order; the key only copies.
  rows.selected = {2, 1};
  rows.log.clear();
  // Copying Ref_ID into Title puts each row's own id in Title while Ref_ID stays, and row 2 is
  // edited first because it was selected first.
  MoveOrCopyField(rows, feedback, {.Source = "Ref_ID", .Destination = "Title", .Option = TMoveOption::ReplaceEntire});
  EXPECT_EQ(rows.Value(1, "Title"), "1");
  EXPECT_EQ(rows.Value(2, "Ref_ID"), "2");
  EXPECT_EQ(rows.log.front(), "edit 2");
  EXPECT_TRUE(feedback.messages.empty());
}

// Each of the three calls is refused with its own message, in call order, and no row is edited.
TEST(MoveOrCopyFieldTest, MissingFieldsAndKeyDestinationAreRefused) {
  TFakeRows rows(Rows());
  TFakeFeedback feedback;
  MoveOrCopyField(rows, feedback, {.Source = "", .Destination = "Notes"});
  MoveOrCopyField(rows, feedback, {.Source = "Title", .Destination = ""});
  MoveOrCopyField(rows, feedback, {.Source = "Title", .Destination = "Ref_ID"});
  EXPECT_TRUE(rows.log.empty());
  EXPECT_EQ(feedback.messages, (std::vector<std::string>{std::string(kSelectSourceField),
                                                         std::string(kSelectDestinationField),
                                                         std::string(kKeyNotWritable)}));
}

}  // namespace
}  // namespace lumora::references
