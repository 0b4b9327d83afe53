/*
 * Opens the module lists on the fixture database and checks how they are rewritten and what they
 * end up holding. The tests cover hidden soft-deleted rows and narrowed columns, the snapshot and
 * completed-task rules, and collection joins that register tree keys. They also cover the
 * references statement history and cleanup after a failing statement. The last tests check which
 * database and session full-text statements use, and how a remembered record or row number is
 * restored when a list opens. Window calls are checked through the fixture's recorded call texts
 * (Logged, Windows.Calls).
 */
#include "app/core/lists/list_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/lists/tests/lists_fixture.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"

namespace lumora::core::testing {
namespace {

// Only the undeleted reference comes back. Ref_mark is present but Abstract is not, which shows
// the column list was narrowed. A "Title ASC" sort is written out with NOCASE.
TEST_F(ListQueriesTest, RewrittenListsRunAndHideSoftDeletedRows) {
  TDataModule1& m = Module();
  const int live = Reference("Kept");
  Reference("Gone");
  Exec("update bib set Deleted='T' where Title='Gone'");
  Refs().CurrentSort = "Title ASC";
  Queries->openQueryBib("select bib.* from bib");
  EXPECT_EQ(Column(m.Query_bib, "Ref_ID"), std::vector<std::string>{std::to_string(live)});
  EXPECT_NE(m.Query_bib->FindField("Ref_mark"), nullptr);
  EXPECT_EQ(m.Query_bib->FindField("Abstract"), nullptr) << "large fields stay out of the list";
  EXPECT_NE(StatementText(m.Query_bib).find(" where Deleted='' ORDER BY Title ASC NOCASE"), std::string::npos);

  // Reopening the same statement stacks nothing.
  const std::string shown = StatementText(m.Query_bib);
  m.Query_bib->Close();
  m.Query_bib->Open();
  EXPECT_EQ(StatementText(m.Query_bib), shown);

  Insert("note", "Title, Snapshot", "'Note', ''");
  Insert("note", "Title, Snapshot", "'Copy', 'T'");
  Insert("note", "Title, Deleted", "'Old', 'T'");
  // With snapshots hidden, "Copy" (Snapshot 'T') and "Old" (deleted) drop out, leaving just
  // "Note", and the large Note field is not selected.
  m.ShowSnapshots = false;
  OpenQuery(m.Query_note, "select note.* from note order by Parent_order");
  EXPECT_EQ(Column(m.Query_note, "Title"), std::vector<std::string>{"Note"});
  EXPECT_EQ(m.Query_note->FindField("Note"), nullptr);

  Forms.Add("form_task");
  Insert("task", "Description, Complete", "'Open', 'N'");
  Insert("task", "Description, Complete", "'Done', 'Y'");
  Insert("task", "Description, Deleted", "'Dropped', 'T'");
  OpenQuery(m.Query_task, "select * from task where Task_ID > 0");
  EXPECT_EQ(Column(m.Query_task, "Description"), std::vector<std::string>{"Open"});
  // With the completed toggle down, "Done" returns, but "Dropped" stays hidden because it is
  // soft-deleted.
  Lists.Frame.CompletedDown = true;
  OpenQuery(m.Query_task, "select * from task where Task_ID > 0");
  EXPECT_EQ(Column(m.Query_task, "Description"), (std::vector<std::string>{"Open", "Done"}));
}

// The folder has three members: the deleted reference is filtered even through the join, and the
// note member is excluded by Link_to='Reference'.
TEST_F(ListQueriesTest, CollectionListsRunWithTheLinkTreeKeys) {
  TDataModule1& m = Module();
  const int folder = MakeFolder("Reading", "References", "L");
  const std::string f = std::to_string(folder);
  const int kept = Reference("Kept");
  const int gone = Reference("Gone");
  const int note = Insert("note", "Title", "'Member'");
  Exec("update bib set Deleted='T' where Title='Gone'");
  const auto member = [&](const std::string& kind, int id) {
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_parent, Link_order, Deleted) "
         "values ('Folder', " + f + ", '" + kind + "', " + std::to_string(id) + ", -1, 1, '')");
  };
  member("Reference", kept);
  member("Reference", gone);
  member("Note", note);

  Queries->openQueryBib("select bib.*, link_rec.Link_ID, link_rec.Link_parent, link_rec.Link_order from bib, link_rec "
                        "where link_rec.Link_from='Folder' AND link_rec.Link_from_ID=" + f +
                        " AND link_rec.Link_to='Reference' AND bib.Ref_ID=link_rec.Link_to_ID");
  EXPECT_EQ(Column(m.Query_bib, "Ref_ID"), std::vector<std::string>{std::to_string(kept)});
  // The references list registers two tree-key fields, and the notes list below registers three,
  // adding Link_order.
  EXPECT_TRUE(Logged("form_main.SetTreeKeys Link_ID Link_parent"));

  Lists.Note.Values.WindowLive = true;
  OpenQuery(m.Query_note, "select note.*, link_rec.Link_ID, link_rec.Link_parent, link_rec.Link_order from note, "
                          "link_rec where link_rec.Link_from='Folder' AND link_rec.Link_from_ID=" + f +
                          " AND link_rec.Link_to='Note' AND note.Note_ID=link_rec.Link_to_ID order by "
                          "link_rec.Link_parent, link_rec.Link_order");
  EXPECT_EQ(Column(m.Query_note, "Title"), std::vector<std::string>{"Member"});
  EXPECT_TRUE(Logged("form_note.SetTreeKeys Link_ID Link_parent Link_order"));
}

TEST_F(ListQueriesTest, HistoryOfTheReferencesList) {
  TDataModule1& m = Module();
  Reference("One");
  const int folder = MakeFolder("Reading", "References", "");
  OpenFolder(folder);
  Lists.Main.SearchText = "cell wall";

  // The window puts the first entry; the data module only adds to it.
  Queries->openQueryBib("select bib.* from bib where Ref_ID > 0");
  // The first statement adds nothing, because the window puts the first entry itself.
  EXPECT_TRUE(Refs().StatementHistory.empty());
  Refs().StatementHistory = {"first"};
  // The position is set away from 0, so the test can check that a new entry resets it.
  Refs().HistoryPosition = 3;

  molvex::TMolvexQuery* q = m.Query_bib;
  q->Close();
  q->SetSQLText("select bib.* from bib where Folder_ID = :Folder_ID");
  q->ParamByName("Folder_ID").SetAsInteger(folder);
  q->Open();
  // The :Folder_ID parameter is written into the entry as the folder number. The deleted condition
  // wraps it in parentheses.
  EXPECT_NE(Refs().StatementHistory.front().find("(Folder_ID = " + std::to_string(folder) + ")"), std::string::npos)
      << Refs().StatementHistory.front();
  EXPECT_EQ(Refs().HistoryPosition, 0);
  EXPECT_TRUE(Logged("form_main.SetHistoryActions on off"));

  // A full-text result runs on the global database and enters once.
  Queries->openQueryBib("select match_bib.* from match_bib");
  EXPECT_EQ(q->DatabaseName(), "Database_global");
  Queries->openQueryBib("select match_bib.* from match_bib");
  // Three entries: the full-text entry, the folder statement and "first". The second identical
  // full-text run is not added again.
  ASSERT_EQ(Refs().StatementHistory.size(), 3u);
  // The entry is prefixed with the window's search text, so "cell wall" gives "fts(cell wall)fts
  // ".
  EXPECT_EQ(Refs().StatementHistory[0].rfind("fts(cell wall)fts select match_bib.", 0), 0u);

  for (int i = 0; i < 10; ++i) Queries->openQueryBib("select bib.* from bib where Ref_ID > " + std::to_string(i));
  // Ten more distinct statements fill the list to kMaxListHistory and push out "first". An
  // ordinary statement moves the query back to Database_data.
  EXPECT_EQ(Refs().StatementHistory.size(), kMaxListHistory);
  EXPECT_NE(Refs().StatementHistory.back(), "first");
  EXPECT_EQ(q->DatabaseName(), "Database_data");

  // Back and Forward re-run an entry without touching the history.
  Refs().Navigating = true;
  const std::vector<std::string> before = Refs().StatementHistory;
  Queries->openQueryBib("select bib.* from bib where Ref_ID > 99");
  EXPECT_EQ(Refs().StatementHistory, before);
}

TEST_F(ListQueriesTest, AFailingStatementLeavesNoBusyState) {
  Queries->openQueryBib("select bib.* from bib");
  EXPECT_FALSE(Queries->Busy());
  // A syntax error must propagate. Busy state, cursor, progress, animation and drag mode must all
  // be restored afterwards.
  EXPECT_THROW(Queries->openQueryBib("select bib.* from bib where Nope ="), std::exception);
  EXPECT_FALSE(Queries->Busy());
  EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
  EXPECT_FALSE(Busy.ProgressVisible);
  EXPECT_FALSE(Busy.Animation);
  EXPECT_TRUE(Lists.Frame.DragAutomatic);
  // The next statement runs as usual.
  Queries->openQueryBib("select bib.* from bib");
  EXPECT_TRUE(Module().Query_bib->Active());
}

// Database_data is set to the "Remote" session. The after-close handler picks the database from
// LastStatement: match_bib goes to Database_global on "Default", and anything else returns to
// Database_data on "Remote".
TEST_F(ListQueriesTest, FullTextStatementsOfARemoteUserDatabaseRunLocallyThroughTheDefaultSession) {
  TDataModule1& m = Module();
  m.CloseAllTables();
  m.Database_data->Close();
  m.Database_data->SetSessionName("Remote");
  molvex::TMolvexQuery* q = m.Query_bib;

  Refs().LastStatement = "select match_bib.* from match_bib";
  Queries->Query_bibAfterClose(q);
  EXPECT_EQ(q->DatabaseName(), "Database_global");
  EXPECT_EQ(q->SessionName(), "Default");

  Refs().LastStatement = "select bib.* from bib";
  Queries->Query_bibAfterClose(q);
  EXPECT_EQ(q->DatabaseName(), "Database_data");
  EXPECT_EQ(q->SessionName(), "Remote");
}

TEST_F(ListQueriesTest, NotesListGoesToTheRememberedNote) {
  TDataModule1& m = Module();
  Lists.Note.Values.WindowLive = true;
  m.Table_note_main->Open();
  Insert("note", "Title, Parent_order", "'A', 1");
  const int second = Insert("note", "Title, Parent_order", "'B', 2");

  // For the notes list the remembered value is a Note_ID; the list and Table_note_main must both
  // end on it.
  Queries->RememberedRecord = second;
  Windows.Calls.clear();
  OpenQuery(m.Query_note, "select note.* from note order by Parent_order");
  EXPECT_EQ(m.Query_note->FieldByName("Note_ID")->AsInteger(), second);
  EXPECT_EQ(m.Table_note_main->FieldByName("Note_ID")->AsInteger(), second);
  // The first four calls must come in this order: tree keys, status, then deselect before select.
  const std::vector<std::string> calls(Windows.Calls.begin(), Windows.Calls.begin() + 4);
  EXPECT_EQ(calls, (std::vector<std::string>{"form_note.SetTreeKeys Note_ID Parent Note_order",
                                             "form_center.showModListStatus note", "form_note.DeselectFocused",
                                             "form_note.SelectFocused"}));

  // Zero means no remembered record, so the first row is selected and nothing is deselected.
  Queries->RememberedRecord = 0;
  Windows.Calls.clear();
  OpenQuery(m.Query_note, "select note.* from note order by Parent_order");
  EXPECT_TRUE(Logged("form_note.SelectFirstRowOnly"));
  EXPECT_FALSE(Logged("form_note.DeselectFocused"));
}

TEST_F(ListQueriesTest, LinksListRowNumberOutsideTheListSelectsTheFirstRow) {
  TDataModule1& m = Module();
  Lists.Link.Values.WindowLive = true;
  Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID) values ('Note', 1, 'Task', 1)");
  Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID) values ('Note', 2, 'Task', 2)");
  // For the links list the remembered value is a row number. With two rows, 2 is selected in place
  // (RecNo 2), while 7 and -1 fall outside and select the first row.
  for (const auto& [row, deselects] : {std::pair{2, true}, std::pair{7, false}, std::pair{-1, false}}) {
    Queries->RememberedRecord = row;
    Windows.Calls.clear();
    OpenQuery(m.Query_link, "select * from link_rec order by Link_ID");
    EXPECT_EQ(Logged("form_link.DeselectFocused"), deselects) << row;
    EXPECT_EQ(Logged("form_link.SelectFirstRowOnly"), !deselects) << row;
    if (deselects) EXPECT_EQ(m.Query_link->RecNo(), row);
  }
}

}  // namespace
}  // namespace lumora::core::testing
