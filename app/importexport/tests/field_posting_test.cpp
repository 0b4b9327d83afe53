/*
 * Tests of how imported records are posted into column values. PostingRun reads a tagged text
 * through the kTestFilter filter and hands each record to a RecordingSink as a row, so the tests
 * read back one value per column. ParseSequence cases show how one tag's value is cut into pieces
 * by before and after texts, "^[OR]^" alternatives and tokens, with each item's leftover value
 * passed on to the next item. RefTypeMatches and the path test show how a record's type text
 * chooses the reference type and the map used for its tags.
 */
#include <gtest/gtest.h>

#include "app/importexport/field_posting.h"
#include "app/importexport/tests/posting_fixture.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

using testing::PostingRun;

std::string Col(const ColumnValues& row, std::string_view column) { return ColumnText(row, column); }

// --- Field mapping -------------------------------------------------------------

TEST(FieldMapping, ValuesByColumn) {
  // Two CR LF records separated by a blank line; the LB tag belongs to "label", which is excluded
  // below.
  lumora::testing::TempDir dir;
  PostingRun run(dir.path().string(), testing::kTestFilter,
                 "TY  - JOUR\r\n"
                 "AU  - Smith, James\r\n"
                 "AU  - Jones, A. B.\r\n"
                 "A1  - Brown, C.\r\n"
                 "TI  - Mice and men.\r\n"
                 "SO  - J. Biol. Chem., 12:33-40\r\n"
                 "KW  - mice\r\n"
                 "KW  - genes\r\n"
                 "PY  - 93\r\n"
                 "U1  - something\r\n"
                 "LB  - not imported\r\n"
                 "ID  - 17\r\n"
                 "ER  - \r\n"
                 "\r\n"
                 "TY  - JOUR\r\n"
                 "AU  - Smith, J.\r\n"
                 "TI  - Second\r\n"
                 "VL  - 7\r\n"
                 "ER  - \r\n");
  // The dialog's keywords come before the record's own KW values, its categories fill Categories,
  // and fieldsNotToImport leaves Label empty.
  run.context.keywords = "imported";
  run.context.categories = "Plant_biology; Soil";
  run.context.fieldsNotToImport = {"label"};
  RecordingSink sink;
  const ImportRunReport report = run.Run(sink);
  ASSERT_EQ(report.error, "");
  EXPECT_EQ(report.imported, 2);
  ASSERT_EQ(sink.Rows.size(), 2u);
  const ColumnValues& r = sink.Rows[0];
  // Two AU lines give one list; the second tag of the field appends.
  EXPECT_EQ(Col(r, "Authors"), "Smith, James; Jones, A. B.; Brown, C.");
  EXPECT_EQ(Col(r, "Title"), "Mice and men");
  // The SO value is cut by the filter's sequence into journal "J. Biol. Chem.", volume "12" and
  // start page "33".
  EXPECT_EQ(Col(r, "Sec_title"), "J. Biol. Chem.");
  EXPECT_EQ(Col(r, "Volume"), "12");
  EXPECT_EQ(Col(r, "Page_start"), "33");
  EXPECT_EQ(Col(r, "Keywords"), "imported; mice; genes");
  EXPECT_EQ(Col(r, "Categories"), "Plant_biology; Soil");
  // The two-digit year 93 is posted as 1993.
  EXPECT_EQ(Col(r, "Year_pub"), "1993");
  EXPECT_EQ(Col(r, "Custom_1"), "something");
  EXPECT_EQ(Col(r, "Label"), "");
  EXPECT_EQ(Col(r, "Ref_type"), "Journal Article");
  // The tag's annotation goes before the value.
  EXPECT_EQ(Col(sink.Rows[1], "Volume"), "Vol. 7");
}

TEST(FieldMapping, WebModeIgnoresTheDialogValues) {
  lumora::testing::TempDir dir;
  PostingRun run(dir.path().string(), testing::kTestFilter,
                 "TY  - JOUR\nAU  - Smith, J.\nTI  - T\nJO  - J\nPY  - 2001\nVL  - 1\nSP  - 3\nKW  - k\nER  - \n");
  // In web mode the dialog's keywords and created date are not used: Keywords holds only the
  // record's "k" and Date_created stays empty. With a sink built with true, Ref_ID is "1".
  run.context.web = true;
  run.context.keywords = "imported";
  run.context.createdDate = "12/14/2026";
  RecordingSink sink(true);
  ASSERT_EQ(run.Run(sink).error, "");
  ASSERT_EQ(sink.Rows.size(), 1u);
  EXPECT_EQ(Col(sink.Rows[0], "Ref_ID"), "1");
  EXPECT_EQ(Col(sink.Rows[0], "Keywords"), "k");
  EXPECT_EQ(Col(sink.Rows[0], "Date_created"), "");
}

// --- Parse sequences -------------------------------------------------------------

struct SequenceCase {
  const char* name;
  // Each item is {field name, before text, after text}, as in {"Volume", ", ", ":"}.
  std::vector<SequenceItem> items;
  std::string value;
  // The expected piece for each item, in item order.
  std::vector<std::string> pieces;
};

// Worked example from "after text before the before text": with "a, b: c, d" the "," comes before
// ":", so it is searched for behind ":". Title gets " c", and "a, b, d" is left for Volume. A
// missing after text gives an empty piece and leaves the value whole, except for a last item or a
// page-start digit run. A Keywords piece does not consume the value.
TEST(ParseSequence, Cases) {
  const std::vector<SequenceCase> cases = {
      {"journal, comma, volume, colon",
       {{"Secondary Title", "", ", "}, {"Volume", ", ", ":"}},
       "J. Biol. Chem., 12:33-40",
       {"J. Biol. Chem.", "12"}},
      {"after text missing: empty piece, value left for the next item",
       {{"Volume", "", ";"}, {"Title", "", ""}},
       "abc",
       {"", "abc"}},
      {"an empty first alternative of bp: from the start",
       {{"Title", "^[OR]^x", ","}},
       "a,b",
       {"a"}},
      {"an empty first alternative of ap: to the end",
       {{"Title", "", "^[OR]^;"}},
       "a;b",
       {"a;b"}},
      {"the first alternative found gives the end",
       {{"Title", "", "(^[OR]^;"}, {"Volume", ";", ""}},
       "a;b",
       {"a", "b"}},
      {"the page-start digit run when the after text is missing",
       {{"Start Page", "p. ", "-"}, {"Title", "", ""}},
       "p. 33 and more",
       {"33", " and more"}},
      {"a number token as the end",
       {{"Title", "", "^[number]^"}, {"Volume", "", ""}},
       "Title 12",
       {"Title ", "12"}},
      {"after text before the before text: looked for behind it",
       {{"Title", ":", ","}, {"Volume", "", ""}},
       "a, b: c, d",
       {" c", "a, b, d"}},
      {"after text nowhere behind, last item: the rest",
       {{"Volume", "", ""}, {"Title", ":", ","}},
       "x",
       {"x", ""}},
      {"after text nowhere behind, not the last item: empty, value kept",
       {{"Title", ":", ","}, {"Volume", "", ""}},
       "a, b: c",
       {"", "a, b: c"}},
      {"after text nowhere behind, last item",
       {{"Title", ":", ","}},
       "a, b: c",
       {" c"}},
      {"annotations around a piece, also an empty one",
       {{"Volume", "<[Vol. ]>,", "[< !>]:"}, {"Title", "", "[<!>]x"}},
       "a,7:b",
       {"Vol. 7 !", "!"}},
      {"a keywords piece leaves the value",
       {{"Keywords", "", ","}, {"Title", "", ""}},
       "k,t",
       {"k", "k,t"}},
  };
  ImportState state{testing::TestFormat()};
  testing::PrepareState(state);
  // Maps a field name such as "Secondary Title" to its table column through the prepared state.
  const auto columnOf = [&](std::string_view name) { return state.returnTabFldName(name); };
  for (const SequenceCase& c : cases) {
    std::vector<std::string> pieces;
    for (const SequencePiece& p : ParseSequence(state, c.items, c.value, columnOf)) pieces.push_back(p.piece);
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
}

// --- Reference types ----------------------------------------------------------------

TEST(RefTypePath, MatchingText) {
  // The table pins down that "BOOK" does not match "BOOKLET" while "JOUR" matches "EJOUR", and
  // that "Article" does not match "Journal Article". "RE([A-Z]{4})RE" matches "CHAP", "^[OR]^"
  // allows either text, and an empty text matches nothing.
  ImportState state;
  struct Case {
    const char* text;
    const char* type;
    bool match;
  };
  for (const Case& c : std::vector<Case>{{"BOOK", "BOOK", true},
                                         {"BOOK", "BOOKLET", false},
                                         {"Article", "Article", true},
                                         {"Article", "Journal Article", false},
                                         {"JOUR", "JOUR", true},
                                         {"JOUR", "EJOUR", true},
                                         {"RE([A-Z]{4})RE", "CHAP", true},
                                         {"THES^[OR]^BOOK", "BOOK", true},
                                         {"THES^[OR]^BOOK", "BOOKLET", false},
                                         {"", "JOUR", false}})
    EXPECT_EQ(RefTypeMatches(state, c.text, c.type), c.match) << c.text << " / " << c.type;
}

// A BOOK record posts as Book with PB as Publisher. The untyped record that follows becomes
// Journal Article while PB still posts. An unmatched BOOKLET becomes Journal Article with its SO
// still split. JOUR fills the journal from JF.
TEST(RefTypePath, PathsAndSubFilterSwitch) {
  lumora::testing::TempDir dir;
  PostingRun run(dir.path().string(), testing::kTestFilter,
                 // another sub-filter's type: parsed again with its map (PB)
                 "TY  - BOOK\nAU  - Smith, J.\nTI  - A book\nPB  - Oxford\nER  - \n\n"
                 // no type: the default sub-filter, current from now on
                 "AU  - Jones, A.\nTI  - No type\nPB  - Lost\nER  - \n\n"
                 // a type no sub-filter matches: defRefType, values kept
                 "TY  - BOOKLET\nAU  - Brown, C.\nTI  - Booklet\nSO  - Journal, 4:5-6\nER  - \n\n"
                 // the current sub-filter: the journal filled from JF
                 "TY  - JOUR\nAU  - Green, D.\nTI  - Article\nJF  - J.Biol.Chem.\nDA  - 2001/02/03\nER  - \n");
  run.context.createdDate = "12/14/2026";
  RecordingSink sink;
  ASSERT_EQ(run.Run(sink).error, "");
  ASSERT_EQ(sink.Rows.size(), 4u);
  EXPECT_EQ(Col(sink.Rows[0], "Ref_type"), "Book");
  EXPECT_EQ(Col(sink.Rows[0], "Publisher"), "Oxford");
  EXPECT_EQ(Col(sink.Rows[1], "Ref_type"), "Journal Article");
  EXPECT_EQ(Col(sink.Rows[1], "Publisher"), "Lost");  // mapped with the Book sub-filter
  EXPECT_EQ(Col(sink.Rows[2], "Ref_type"), "Journal Article");
  EXPECT_EQ(Col(sink.Rows[2], "Sec_title"), "Journal");
  // A record without DA takes the run's createdDate; the last record's DA of 2001/02/03 gives
  // 02/03/2001 instead.
  EXPECT_EQ(Col(sink.Rows[2], "Date_created"), "12/14/2026");
  EXPECT_EQ(Col(sink.Rows[3], "Ref_type"), "Journal Article");
  // The JF value "J.Biol.Chem." is posted with spaces after its periods.
  EXPECT_EQ(Col(sink.Rows[3], "Sec_title"), "J. Biol. Chem.");
  EXPECT_EQ(Col(sink.Rows[3], "Date_created"), "02/03/2001");
}

}  // namespace
}  // namespace lumora::importexport
