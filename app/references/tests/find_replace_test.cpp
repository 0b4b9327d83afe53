/*
 * Checks the text matcher behind find and replace, and the FindReplaceEngine that walks fake rows
 * with it. A TTextMatcher is built from the find text, options and a message callback. SearchCopy
 * prepares the text that hasOccurrence searches, and ReplaceAllIn applies the matcher across one
 * string. The engine holds FindText, ReplaceText, FieldName and Options and moves the fake rows'
 * current row as it finds. It writes replacements through edit and post, keeps find and replace
 * histories, and reads and writes its options through settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/references/batch/find_replace_engine.h"
#include "app/references/tests/batch_fake_helpers.h"
#include "app/references/batch/text_match.h"

namespace lumora::references {
namespace {

using testing::TFakeFeedback;
using testing::TFakeRecord;
using testing::TFakeRows;
using testing::TFakeSettings;

struct TMatchCase {
  const char* find;
  const char* text;
  TMatchOptions options;
  bool found;
};

// A digit or a non-ASCII letter next to the word counts as a boundary, but a following ASCII
// letter ("cats") does not. Without MatchCase the case is ignored. An empty find text matches
// nothing.
TEST(TextMatchTest, WholeWordCaseAndExpressionTable) {
  const TMatchOptions word{.WholeWord = true};
  const TMatchOptions regex{.RegExpr = true};
  const TMatchCase cases[] = {
      {"cat", "a cat.", word, true},
      {"cat", "2cat", word, true},
      {"cat", "concat", word, false},
      {"cat", "concat cat", word, true},
      {"cat", "\xC3\xA9" "cat", word, true},  // an accented letter is a boundary
      {"cat", "cats", word, false},
      {"cat", "a Cat", {}, true},
      {"cat", "a Cat", {.MatchCase = true}, false},
      {"C\\D+", "c12 cab", regex, true},  // lower-cased expression: \d+ after c
      {"c\\D+", "CAB", regex, false},  // \D became \d
      {"^b.n", "banana", regex, true},
      {"", "anything", {}, false},
  };
  for (const TMatchCase& c : cases) {
    const TTextMatcher matcher(c.find, c.options, {});
    // Every search runs on the prepared copy rather than on the raw text.
    const std::string search = matcher.SearchCopy(c.text);
    EXPECT_EQ(matcher.hasOccurrence(search, 0).has_value(), c.found) << c.find << " in " << c.text;
  }
}

// A bad expression gives the syntax message once across two searches, and neither search finds
// anything.
TEST(TextMatchTest, InvalidExpressionInformsOnceAndFindsNothing) {
  std::vector<std::string> messages;
  const TTextMatcher matcher("a(b", {.RegExpr = true}, [&](const std::string& m) { messages.push_back(m); });
  EXPECT_FALSE(matcher.hasOccurrence("a(b ab", 0));
  EXPECT_FALSE(matcher.hasOccurrence("xyz", 0));
  EXPECT_EQ(messages, std::vector<std::string>{std::string(kRegExprSyntaxError)});
}

// Letters are lowered only where the byte length stays the same: "Ü" to "ü" both take two bytes. A
// byte that is not valid UTF-8 (0xFF) passes through unchanged.
TEST(TextMatchTest, LowerCaseKeepsByteLengths) {
  // U+0130 lower-cases to "i" (one byte): kept as it is.
  EXPECT_EQ(LowerSameLength("\xC4\xB0 M\xC3\x9CLLER"), "\xC4\xB0 m\xC3\xBCller");
  EXPECT_EQ(LowerSameLength("ABC\xFF"), "abc\xFF");
}

struct TReplaceCase {
  const char* find;
  const char* replace;
  const char* text;
  TMatchOptions options;
  const char* result;
  int count;
};

// Each search resumes after the inserted text, so "a" to "aa" in "banana" ends after 3
// replacements. The empty-matching "a*" still moves on and counts 7. The whole-word regular
// expression "." replaces each one-letter word but not the space. "müller" is found in "MÜLLER"
// while "İ" is left alone.
TEST(TextMatchTest, ReplaceAllTerminatesAndCounts) {
  const TReplaceCase cases[] = {
      {"a", "aa", "banana", {}, "baanaanaa", 3},
      {"|", "||", "a|b", {}, "a||b", 1},
      {".", "-", "x y", {.WholeWord = true, .RegExpr = true}, "- -", 2},
      {"a*", "-", "banana", {.RegExpr = true}, "-b--n--n--", 7},
      {"m\xC3\xBCller", "Meier", "\xC4\xB0 M\xC3\x9CLLER und m\xC3\xBCller", {}, "\xC4\xB0 Meier und Meier", 2},
      {"cat", "dog", "Cat concat CAT", {.WholeWord = true}, "dog concat dog", 2},
      {"x", "y", "", {}, "", 0},
  };
  for (const TReplaceCase& c : cases) {
    const TTextMatcher matcher(c.find, c.options, {});
    const auto [result, count] = ReplaceAllIn(matcher, c.text, c.replace);
    EXPECT_EQ(result, c.result) << c.find << " in " << c.text;
    EXPECT_EQ(count, c.count) << c.find << " in " << c.text;
  }
}

// Reference 10 holds "cat" twice in Title and once in Notes, 11 holds none, and 12 holds it inside
// "wildcat" and in Notes.
std::vector<TFakeRecord> Library() {
  return {
      {10, {{"Ref_ID", "10"}, {"Title", "a cat and a cat"}, {"Notes", "cat"}}},
      {11, {{"Ref_ID", "11"}, {"Title", "dog"}, {"Notes", "no"}}},
      {12, {{"Ref_ID", "12"}, {"Title", "wildcat"}, {"Notes", "cat"}}},
  };
}

struct THitRow {
  int row;
  const char* field;
  int start;
};

// The search goes through a row field by field, then moves to the next row. Start is the offset
// within the field. While the find text is unchanged the engine goes on from its own last hit, not
// from rows.current. So the first search starts at row 0 even though current is 1, and resetting
// current to 1 after the last hit still finds nothing. The end is reported, current is left
// unchanged, and a second try reports it again.
TEST(FindReplaceEngineTest, FindNextWalksFieldsThenRowsAndStopsAtTheEnd) {
  TFakeRows rows(Library());
  TFakeFeedback feedback;
  FindReplaceEngine engine(rows, feedback, false);
  engine.FindText = "cat";
  rows.current = 1;
  const THitRow expected[] = {{0, "Title", 2}, {0, "Title", 12}, {0, "Notes", 0}, {2, "Title", 4}, {2, "Notes", 0}};
  for (const THitRow& e : expected) {
    const auto hit = engine.FindNext();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Row, e.row);
    EXPECT_EQ(hit->Field, e.field);
    EXPECT_EQ(hit->Start, e.start);
    EXPECT_EQ(hit->Length, 3);
    EXPECT_EQ(rows.current, e.row);
  }
  rows.current = 1;
  EXPECT_FALSE(engine.FindNext());
  EXPECT_EQ(feedback.messages, std::vector<std::string>{std::string(kFinishedSearching)});
  EXPECT_EQ(rows.current, 1);
  // The end again, without wrapping.
  EXPECT_FALSE(engine.FindNext());
  EXPECT_EQ(feedback.messages.size(), 2U);
  // A changed text starts at row 0.
  engine.FindText = "and";
  ASSERT_TRUE(engine.FindNext());
  EXPECT_EQ(engine.findHitRow(), 0);
  EXPECT_EQ(engine.findLastText(), "and");
}

// With FieldName set, only Notes is searched. Row numbers are list positions, and position 0,
// reference 99, has no record and is passed over. An empty find text adds a second message, and
// nothing is written.
TEST(FindReplaceEngineTest, NamedFieldSkipsGoneReferencesAndEmptyTextFindsNothing) {
  TFakeRows rows(Library());
  rows.list = {99, 10, 12};
  TFakeFeedback feedback;
  FindReplaceEngine engine(rows, feedback, false);
  engine.FieldName = "Notes";
  engine.FindText = "cat";
  EXPECT_EQ(engine.FindNext()->Row, 1);
  EXPECT_EQ(engine.FindNext()->Row, 2);
  EXPECT_FALSE(engine.FindNext());
  engine.FindText = "";
  EXPECT_FALSE(engine.FindNext());
  EXPECT_EQ(feedback.messages.size(), 2U);
  EXPECT_TRUE(rows.log.empty());
}

// "CAT" finds "cat" because case is ignored by default. Replace writes the current hit and returns
// the next one, with offsets in the changed text: "a kitten and a " is 15 characters, so the next
// "cat" starts at 15. The second Replace moves on to "wildcat" in row 2. Each history holds its
// text once after two replaces.
TEST(FindReplaceEngineTest, ReplaceWritesTheHitAndContinues) {
  TFakeRows rows(Library());
  TFakeFeedback feedback;
  FindReplaceEngine engine(rows, feedback, true);
  engine.FieldName = "Title";
  engine.FindText = "CAT";
  engine.ReplaceText = "kitten";
  ASSERT_TRUE(engine.FindNext());
  const auto next = engine.Replace();
  EXPECT_EQ(rows.Value(10, "Title"), "a kitten and a cat");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Row, 0);
  EXPECT_EQ(next->Start, 15);
  engine.Replace();
  EXPECT_EQ(rows.Value(10, "Title"), "a kitten and a kitten");
  EXPECT_EQ(engine.findHitRow(), 2);
  EXPECT_EQ(engine.FindHistory, std::vector<std::string>{"CAT"});
  EXPECT_EQ(engine.ReplaceHistory, std::vector<std::string>{"kitten"});
}

// Without a field name, ReplaceAll leaves Ref_ID, Date_created and the RTF field Ref_doc untouched
// and counts the one change in Title. Naming Ref_doc opens it to replacement.
TEST(FindReplaceEngineTest, ReplaceAllOverAnyFieldLeavesKeyStampsAndRichTextAlone) {
  TFakeRows rows({{12,
                   {{"Ref_ID", "12"},
                    {"Title", "12 monkeys"},
                    {"Date_created", "2012-12-12"},
                    {"Modified_by", "u12"},
                    {"Ref_doc", "{\\rtf1 \\fs12 x}"}}}});
  TFakeFeedback feedback;
  FindReplaceEngine engine(rows, feedback, true);
  engine.FindText = "12";
  engine.ReplaceText = "99";
  EXPECT_EQ(engine.ReplaceAll(), 1);
  EXPECT_EQ(rows.Value(12, "Title"), "99 monkeys");
  EXPECT_EQ(rows.Value(12, "Ref_ID"), "12");
  EXPECT_EQ(rows.Value(12, "Date_created"), "2012-12-12");
  EXPECT_EQ(rows.Value(12, "Ref_doc"), "{\\rtf1 \\fs12 x}");
  EXPECT_EQ(feedback.messages.back(), "Lumora has finished searching the database. 1 replacements were made.");
  // Named, the rich text can still be changed.
  engine.FieldName = "Ref_doc";
  EXPECT_EQ(engine.ReplaceAll(), 1);
  EXPECT_EQ(rows.Value(12, "Ref_doc"), "{\\rtf1 \\fs99 x}");
}

// The first post succeeds and the next one throws. The count of 2, both from reference 10's Title,
// is still reported before the exception leaves ReplaceAll. Current is put back to 2, and the find
// text is already in the history.
TEST(FindReplaceEngineTest, ReplaceAllReportsTheCountWhenAPostFails) {
  TFakeRows rows(Library());
  rows.failPostAfter = 1;
  rows.current = 2;
  TFakeFeedback feedback;
  FindReplaceEngine engine(rows, feedback, true);
  engine.FindText = "cat";
  engine.ReplaceText = "x";
  EXPECT_THROW(engine.ReplaceAll(), std::runtime_error);
  EXPECT_EQ(feedback.messages.back(), "Lumora has finished searching the database. 2 replacements were made.");
  EXPECT_EQ(rows.Value(10, "Title"), "a x and a x");
  EXPECT_EQ(rows.current, 2);
  EXPECT_EQ(engine.FindHistory, std::vector<std::string>{"cat"});
}

// The history holds at most 20 entries, newest first. When it is full, a new entry pushes out the
// eleventh entry after insertion rather than the oldest, so t1 stays last. "T5" goes to the front
// and the size stays 20.
TEST(FindReplaceEngineTest, HistoryKeepsTwentyDroppingTheEleventh) {
  std::vector<std::string> history;
  for (int i = 1; i <= 20; ++i) RememberFindText(history, "t" + std::to_string(i));
  RememberFindText(history, "t21");
  ASSERT_EQ(history.size(), 20U);
  EXPECT_EQ(history[0], "t21");
  // Before: t20 ... t1; the eleventh after the insert was t11.
  EXPECT_EQ(std::count(history.begin(), history.end(), "t11"), 0);
  EXPECT_EQ(history.back(), "t1");
  RememberFindText(history, "T5");
  EXPECT_EQ(history.size(), 20U);
  EXPECT_EQ(history[0], "T5");
}

// ReadSettings changes only options whose keys exist, so whole word keeps its default false.
// WriteSettings updates only existing keys, so no whole-word key is added and the map keeps 2
// entries.
TEST(FindReplaceEngineTest, SettingsReadAndWriteOnlyExistingKeys) {
  TFakeSettings settings;
  settings.values = {{"form_findRep match case", "yes"}, {"form_findRep regexpr", "no"}};
  TFakeRows rows({});
  TFakeFeedback feedback;
  FindReplaceEngine engine(rows, feedback, false);
  engine.ReadSettings(settings);
  EXPECT_TRUE(engine.Options.MatchCase);
  EXPECT_FALSE(engine.Options.RegExpr);
  EXPECT_FALSE(engine.Options.WholeWord);
  engine.Options = {.WholeWord = true, .MatchCase = false, .RegExpr = true};
  engine.WriteSettings(settings);
  EXPECT_EQ(settings.values.size(), 2U);
  EXPECT_EQ(settings.values["form_findRep match case"], "no");
  EXPECT_EQ(settings.values["form_findRep regexpr"], "yes");
}

// The field name is matched regardless of case. A non-empty type label at the same position wins
// ("Chapter" for Title); an empty one falls back to the field's own spelling. Either way "
// (Editable)" is added. A name not in the list gives no label.
TEST(FindReplaceEngineTest, FieldLabelPrefersTheTypeLabel) {
  const std::vector<std::string> names = {"Title", "Authors"};
  EXPECT_EQ(FieldNameLabel("authors", names, {"Chapter", ""}, {"Title", "Authors"}), "Authors   (Editable)");
  EXPECT_EQ(FieldNameLabel("Title", names, {"Chapter", ""}, {"Title", "Authors"}), "Chapter   (Editable)");
  EXPECT_FALSE(FieldNameLabel("Ref_doc", names, {}, {}));
}

}  // namespace
}  // namespace lumora::references
