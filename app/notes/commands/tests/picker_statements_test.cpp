// The link picker's statements: the deleted-record condition as text, and
// every records statement of a clicked folder run on a user database made
// by the shipped creation script.

#include <gtest/gtest.h>

#include "app/core/datamodule/data_module.h"
#include "app/notes/commands/picker_statements.h"
#include "app/notes/commands/tests/commands_fixture.h"
#include "engine/components/molvex_query.h"
#include "platform/data/strings.h"

namespace lumora::notes::testing {
namespace {

// Checks the link picker's statement helpers in two ways. The text-only functions are compared
// with fixed strings: the deleted-record condition, folder filters, search tables and heads,
// status texts and the search history. A parameterised suite then runs each folder kind's records
// statement on a database. That database holds one live note and one binned note. Each Note
// statement must return only the live note, and every other kind must return nothing.
TEST(DeletedCondition, IsAddedToEveryRecordsStatement) {
  struct Case {
    const char* name;
    const char* sql;
    const char* expected;
  };
  // Traced cases: with no WHERE, "Deleted=''" goes before any ORDER BY. With a WHERE, the existing
  // condition is wrapped in parentheses after "Deleted='' AND". The CRLF case shows a line break
  // becoming one space, and the keywords keep their case.
  const Case cases[] = {
      {"no where, no order", "select * from bib", "select * from bib where Deleted=''"},
      {"no where, order by", "select * from note order by Parent_order",
       "select * from note where Deleted='' order by Parent_order"},
      {"where and order by", "select * from note where Folder_ID = 3 order by Parent_order",
       "select * from note where Deleted='' AND (Folder_ID = 3) order by Parent_order"},
      {"where alone", "select * from bib where Year_pub = 1999",
       "select * from bib where Deleted='' AND (Year_pub = 1999)"},
      {"upper case, on two lines", "SELECT * FROM bib\r\nWHERE Title = 'a' ORDER BY Title",
       "SELECT * FROM bib WHERE Deleted='' AND (Title = 'a') ORDER BY Title"},
      // The picker adds it even where the statement has one: the records
      // pages never carry their own.
      {"already filtered", "select * from bib where Deleted=''",
       "select * from bib where Deleted='' AND (Deleted='')"},
  };
  for (const Case& c : cases) EXPECT_EQ(PickerRecordsSql(c.sql), c.expected) << c.name;
}

TEST(DeletedCondition, FolderListsAndSearchesPerKind) {
  EXPECT_EQ(PickerFolderFilter("Note"), "Fld_type = 'Notes' OR Fld_type = 'Container'");
  EXPECT_EQ(PickerFolderFilter("Category"), "Fld_type = 'Categories' OR Fld_type = 'Container'");
  EXPECT_EQ(PickerFolderFilter("Folder"), "");
  EXPECT_EQ(PickerSearchStatus("Task"), "Searching Tasks module...");
  EXPECT_EQ(PickerSearchStatus("Folder"), "Searching Folder module...");
  EXPECT_EQ(PickerSearchTable("Reference"), "bib");
  EXPECT_EQ(PickerSearchTable("Web"), "");
  EXPECT_EQ(AdvancedSearchHead("Chart"), "select chart.* from chart");
  EXPECT_EQ(AdvancedSearchHead("Folder"), "");
  EXPECT_EQ(ItemsFoundText(3), "3 items found. ");
  // A Chart folder with no statement of its own gets the fixed column list, filtered by its
  // Folder_ID and ordered by Parent_order.
  EXPECT_EQ(*PickerFolderRecordsSql("Chart", PickerFolder{4, "Charts", "", ""}),
            "select Chart_ID, Chart_name, Parent, Parent_order, Chart_mark, Folder, Date_created from chart where "
            "Folder_ID = 4 order by Parent_order");
  // A folder that carries a statement in its fourth field gets that statement back unchanged; its
  // ID of 4 does not appear.
  EXPECT_EQ(*PickerFolderRecordsSql("Note", PickerFolder{4, "Notes", "T", "select * from note where Priority='High'"}),
            "select * from note where Priority='High'");
}

TEST(DeletedCondition, SearchHistoryKeepsTwentyNewestFirst) {
  TStringList history;
  // Twenty-one distinct words go into a list capped at twenty, so word0 drops out and the newest
  // is first.
  for (int i = 0; i < 21; ++i) PromoteCrossLinkSearch(history, "word" + std::to_string(i));
  EXPECT_EQ(history.Count(), 20);
  EXPECT_EQ(history.Get(0), "word20");
  // Promoting a word already present moves it to the front without adding a second copy, so the
  // count stays at twenty.
  PromoteCrossLinkSearch(history, "word5");
  EXPECT_EQ(history.Get(0), "word5");
  EXPECT_EQ(history.Count(), 20);
}

struct PickerStatements : CommandsTest {};

TEST_P(PickerStatements, EveryFolderStatementRunsAndHidesDeletedRecords) {
  // The statements only make sense against the database, so the other backend skips this test.
  if (!Real()) GTEST_SKIP() << "statements run on the database only";
  const int notes = Folder("Plain notes", "Notes");
  const int collection = Folder("Reading list", "Notes", 1, "L");
  const int composition = Folder("Thesis", "Composition", 2);
  const int live = NoteRecord("Live"), binned = NoteRecord("Binned");
  // Both notes sit in the plain folder and differ only in Deleted, so the added condition alone
  // decides the count.
  Exec("update note set Folder_ID=" + std::to_string(notes) + ", Deleted='' where Note_ID=" + std::to_string(live));
  Exec("update note set Folder_ID=" + std::to_string(notes) + ", Deleted='T' where Note_ID=" + std::to_string(binned));
  // Both notes are also linked into the collection and the composition; only the composition's
  // links get "Outline" as the last argument.
  for (int folder : {collection, composition})
    for (int note : {live, binned}) AddLink("Folder", folder, "Note", note, folder == composition ? "Outline" : "");
  struct Case {
    const char* kind;
    PickerFolder folder;
  };
  const Case cases[] = {
      {"Note", {notes, "Notes", "", ""}},
      {"Note", {collection, "Notes", "L", ""}},
      {"Note", {composition, "Composition", "", ""}},
      {"Reference", {notes, "References", "", ""}},
      {"Task", {notes, "Tasks", "", ""}},
      {"Chart", {notes, "Charts", "", ""}},
      {"Category", {notes, "Categories", "L", ""}},
  };
  for (const Case& c : cases) {
    // The folder statement is wrapped by PickerRecordsSql exactly as the picker does before
    // opening it.
    const std::string sql = PickerRecordsSql(*PickerFolderRecordsSql(c.kind, c.folder));
    molvex::TMolvexQuery* q = Module().Query_misc;
    // Query_misc is shared with the rest of the module, so it is closed before new text is set. An
    // invalid statement makes Open throw, which the assertion reports with the SQL.
    q->Close();
    q->SetSQLText(sql);
    ASSERT_NO_THROW(q->Open()) << sql;
    const int rows = q->RecordCount();
    q->Close();
    // Each Note case expects exactly the live note. The other kinds have no records in these
    // folders, so any row would mean the statement or the condition is wrong.
    EXPECT_EQ(rows, std::string(c.kind) == "Note" ? 1 : 0) << sql;
  }
}

// Bool runs the suite once per backend, and BackendName names each run.
INSTANTIATE_TEST_SUITE_P(, PickerStatements, ::testing::Bool(), BackendName);

}  // namespace
}  // namespace lumora::notes::testing
