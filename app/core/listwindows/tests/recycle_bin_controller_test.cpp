/*
 * Tests RecycleBinController against two recording fakes, a grid and a frame, on the links
 * fixture's data module. Records are soft deleted through Recycle, or a task and its recycle row
 * are inserted directly. ShowBin then opens Query_deleted, and Select puts the matching rows'
 * bookmarks into the fake grid. Each test then calls Restore, DeleteSelected or EmptyBin. It
 * checks the result with SQL counts, the scripted dialogs, and the sequences of calls the fakes
 * recorded.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/links/tests/links_fixture.h"
#include "app/core/listwindows/recycle_bin_controller.h"
#include "app/core/records/record_text.h"
#include "engine/components/molvex_query.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

// The grid: bookmarks chosen by Deleted_ID, the calls it gets.
struct RecordingBinGrid : IRecycleBinGrid {
  // The dataset the grid shows, which SetUp points at Query_deleted; SelectAllRows and SelectOnly
  // move its cursor.
  TDataSet* List = nullptr;
  std::vector<TBookmark> Selected;
  int Focused = 0;
  // Every notification in the order it arrived, so a test can compare the whole sequence or only
  // its last entry.
  std::vector<std::string> Calls;
  std::vector<TBookmark> SelectedBookmarks() override { return Selected; }
  void SelectAllRows() override {
    Selected.clear();
    // Walks the list from First to Eof, bookmarking every row; the cursor is left past the last
    // row.
    for (List->First(); !List->Eof(); List->Next()) Selected.push_back(List->GetBookmark());
    Calls.push_back("select all");
  }
  int FocusedRow() override { return Focused; }
  void SelectOnly(int row) override {
    List->First();
    // The row is an offset from the first row: row 2 takes two moves. The recorded "select N" is
    // what DeletingRowsForGoodSelectsTheRowAbove compares.
    List->MoveBy(row);
    Calls.push_back("select " + std::to_string(row));
  }
  void SetControlsEnabled(bool on) override { Calls.push_back(on ? "controls on" : "controls off"); }
  void ListReopened() override { Calls.push_back("reopened"); }
};

struct RecordingBinFrame : IRecycleBinFrame {
  ui::FormRegistry* Forms = nullptr;
  std::vector<std::string> Calls;
  // Answers from the shared registry, so a window that goToMod added counts as open afterwards.
  bool WindowExists(const std::string& name) override { return Forms->Contains(name); }
  void goToMod(GoItem item) override {
    const ModuleRow& row = ModuleRowOf(item);
    Calls.push_back(std::string("goToMod ") + row.WindowName);
    // Adding the module's window name to the registry makes a second goToMod for the same module
    // visible to WindowExists.
    Forms->Add(row.WindowName);
  }
  void SetBusy(bool busy) override { Calls.push_back(busy ? "busy" : "idle"); }
  void ShowProgress(int maximum) override { Calls.push_back("progress " + std::to_string(maximum)); }
  // Progress steps are not recorded; only showing and hiding the progress appear in Calls.
  void SetProgress(int) override {}
  void HideProgress() override { Calls.push_back("progress hidden"); }
  void ReopenFolderQuery() override { Calls.push_back("folders"); }
};

struct RecycleBinTest : LinksTest {
  void SetUp() override {
    LinksTest::SetUp();
    // After a fatal failure in the base setup, the fakes are not wired to a module that may not
    // exist.
    if (HasFatalFailure()) return;
    Grid.List = Module().Query_deleted;
    Frame.Forms = &Forms;
    // Grid.List and Frame.Forms are set first, so the controller gets fakes that are already
    // usable.
    Bin = std::make_unique<RecycleBinController>(Module(), *Rules, *Recycle, Dialogs, Grid, Frame);
  }
  void TearDown() override {
    // The controller holds references to the module, the rules and the recycle service, so it is
    // destroyed before the base fixture tears them down.
    Bin.reset();
    LinksTest::TearDown();
  }
  // Appends a note with the given fields and returns the Note_ID the table holds after Post.
  int PostNote(const std::string& title, const std::string& keywords, int folderID) {
    fulltext::TkxMolvexTable* note = Module().Table_note_main;
    // Opens the table only when it is closed, so repeated calls reuse the open table.
    if (!note->Active()) note->Open();
    note->Append();
    note->FieldByName("Title")->SetAsString(title);
    note->FieldByName("Keywords")->SetAsString(keywords);
    note->FieldByName("Folder_ID")->SetAsInteger(folderID);
    note->Post();
    return note->FieldByName("Note_ID")->AsInteger();
  }
  // A reference always in folder 1 with the title "Title"; the authors and keywords vary.
  int PostReference(const std::string& authors, const std::string& keywords) {
    fulltext::TkxMolvexTable* bib = Module().Table_bib_main;
    if (!bib->Active()) bib->Open();
    bib->Append();
    bib->FieldByName("Authors")->SetAsString(authors);
    bib->FieldByName("Title")->SetAsString("Title");
    bib->FieldByName("Keywords")->SetAsString(keywords);
    bib->FieldByName("Folder_ID")->SetAsInteger(1);
    bib->Post();
    return bib->FieldByName("Ref_ID")->AsInteger();
  }
  void SoftDeleteNote(int id) {
    // FindKey makes the note the current row before SoftDelete gets the table; a missing note
    // stops the test here.
    ASSERT_TRUE(Module().Table_note_main->FindKey({Variant(id)}));
    Recycle->SoftDelete(Module().Table_note_main, "Note");
  }
  void SoftDeleteFolder(int id) {
    // OpenFolder positions Query_folder on the folder before SoftDelete gets that query.
    OpenFolder(id);
    Recycle->SoftDelete(Module().Query_folder, "Folder");
  }
  // A task marked deleted with its recycle row.
  void SoftDeleteTask(const std::string& task) {
    // Bypasses Recycle: the task row is inserted already marked 'T', and its recycle row is
    // written by hand.
    const int id = Insert("task", "Task, Deleted", QuotedLiteral(task) + ", 'T'");
    Exec("insert into deleted (Rec_ID, Rec_type, Rec_subject) values (" + std::to_string(id) + ", 'Task', " +
         QuotedLiteral(task) + ")");
  }
  // The whole bin by default; a test can pass a narrower statement to show only part of it.
  void ShowBin(const std::string& sql = "select * from deleted") { OpenQuery(Module().Query_deleted, sql); }
  // The recycle rows of these records selected, in this order.
  void Select(const std::vector<int>& recIDs, const std::string& type) {
    TDataSet* list = Module().Query_deleted;
    Grid.Selected.clear();
    // Each ID, in the given order, is looked up across the whole list; an ID with no matching row
    // adds nothing.
    for (const int id : recIDs)
      for (list->First(); !list->Eof(); list->Next())
        if (list->FieldByName("Rec_ID")->AsInteger() == id && list->FieldByName("Rec_type")->AsString() == type)
          Grid.Selected.push_back(list->GetBookmark());
  }
  // Leaves the list's cursor on the first row matching the ID and type, which makes that row the
  // current one.
  void GoTo(int recID, const std::string& type) {
    TDataSet* list = Module().Query_deleted;
    for (list->First(); !list->Eof(); list->Next())
      if (list->FieldByName("Rec_ID")->AsInteger() == recID && list->FieldByName("Rec_type")->AsString() == type)
        return;
    // FAIL records a fatal failure and returns from this helper only.
    FAIL() << "no recycle row of " << type << " " << recID;
  }
  // The first value of a query as text; a cleared Deleted flag reads as "".
  std::string Field(const std::string& sql) { return One(sql); }

  RecordingBinGrid Grid;
  RecordingBinFrame Frame;
  std::unique_ptr<RecycleBinController> Bin;
};

// Both notes and their folder are in the bin. Restoring the two notes, with A current, clears the
// folder's flag once and empties the bin.
TEST_F(RecycleBinTest, RestoringTwoNotesOfADeletedFolderRestoresTheFolderOnce) {
  const int folder = MakeFolder("Trip", "Notes", "");
  const int a = PostNote("A", "ice; rock", folder);
  const int b = PostNote("B", "sand", folder);
  SoftDeleteNote(a);
  SoftDeleteNote(b);
  SoftDeleteFolder(folder);
  // Soft deleting removed the notes' keyword rows, so the counts below show that restoring rebuilt
  // them.
  ASSERT_EQ(Count("select Note_ID from kw_n"), 0);
  ShowBin();
  Select({a, b}, "Note");
  GoTo(a, "Note");

  EXPECT_TRUE(Bin->Restore());
  EXPECT_EQ(Field("select Deleted from folder where Folder_ID=" + std::to_string(folder)), "");
  EXPECT_EQ(Count("select Deleted_ID from deleted"), 0);
  EXPECT_EQ(Count("select Note_ID from note where Deleted='T'"), 0);
  // "ice; rock" gives A two keyword rows; "sand" gives B one.
  EXPECT_EQ(Count("select Note_ID from kw_n where Note_ID=" + std::to_string(a)), 2);
  EXPECT_EQ(Count("select Note_ID from kw_n where Note_ID=" + std::to_string(b)), 1);
  // The last thing the frame hears is the reopening of the folder query.
  EXPECT_EQ(Frame.Calls.back(), "folders");
  EXPECT_TRUE(Dialogs.Prompts().empty());
}

TEST_F(RecycleBinTest, RestoringAFolderRowRestoresItsRecordsAndShowsTheWholeBin) {
  const int folder = MakeFolder("Trip", "Notes", "");
  const int other = MakeFolder("Home", "Notes", "");
  const int a = PostNote("A", "ice", folder);
  const int b = PostNote("B", "", folder);
  const int c = PostNote("C", "", other);
  const int d = PostNote("D", "", other);
  for (const int n : {a, b, c, d}) SoftDeleteNote(n);
  SoftDeleteFolder(folder);
  // The list is narrowed to the folder row and C's row, so A, B and D are hidden.
  ShowBin("select * from deleted where (Rec_type = 'Folder') or (Rec_type = 'Note' and Rec_ID = " +
          std::to_string(c) + ")");
  // The folder is current and C is selected as well: C is restored after
  // the folder's records, as if selected alone.
  Select({c}, "Note");
  GoTo(folder, "Folder");

  // A and B come back with their folder. C comes back because it is selected. D, which is in the
  // other folder and not selected, stays deleted.
  EXPECT_TRUE(Bin->Restore());
  EXPECT_EQ(Field("select Deleted from folder where Folder_ID=" + std::to_string(folder)), "");
  for (const int n : {a, b, c})
    EXPECT_EQ(Field("select Deleted from note where Note_ID=" + std::to_string(n)), "") << n;
  EXPECT_EQ(Field("select Deleted from note where Note_ID=" + std::to_string(d)), "T");
  EXPECT_EQ(Count("select Note_ID from kw_n where Note_ID=" + std::to_string(a)), 1);
  // Only D is left, and the list shows the whole bin again.
  EXPECT_EQ(Module().Query_deleted->SQL().Text().rfind("select * from deleted", 0), 0u);
  EXPECT_EQ(Module().Query_deleted->RecordCount(), 1);
  EXPECT_EQ(Module().Query_deleted->FieldByName("Rec_ID")->AsInteger(), d);
}

TEST_F(RecycleBinTest, AFailedRestoreLeavesNoLiveRecordWithARecycleRow) {
  const int a = PostNote("A", "ice", 1);
  const int b = PostNote("B", "rock", 1);
  SoftDeleteNote(a);
  SoftDeleteNote(b);
  ShowBin();
  Select({a, b}, "Note");
  // The hook throws when called with 2. The checks show A restored with its recycle row gone, and
  // B still deleted with its row kept.
  Bin->BeforeRestoreRecord = [](int n) {
    if (n == 2) throw std::runtime_error("disk full");
  };
  Dialogs.Expect(TPromptKind::kMessage, "disk full", TScriptAnswer::Button(ui::mrOk));

  EXPECT_TRUE(Bin->Restore());
  // The scripted "disk full" message was shown once and answered OK.
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(Field("select Deleted from note where Note_ID=" + std::to_string(a)), "");
  EXPECT_EQ(Count("select Deleted_ID from deleted where Rec_ID=" + std::to_string(a)), 0);
  EXPECT_EQ(Field("select Deleted from note where Note_ID=" + std::to_string(b)), "T");
  EXPECT_EQ(Count("select Deleted_ID from deleted where Rec_ID=" + std::to_string(b)), 1);
  // The cursor, the progress and the controls are back.
  EXPECT_NE(std::find(Frame.Calls.begin(), Frame.Calls.end(), "idle"), Frame.Calls.end());
  EXPECT_NE(std::find(Grid.Calls.begin(), Grid.Calls.end(), "controls on"), Grid.Calls.end());
}

TEST_F(RecycleBinTest, DeletingAReferenceForGoodMakesItsWindowAndRemovesEverything) {
  // With the table's delete handlers bound, and without them.
  for (const bool bound : {true, false}) {
    SCOPED_TRACE(bound ? "bound" : "unbound");
    if (!bound) Module().Table_bib_main->BeforeDelete = nullptr;
    // Both windows are removed each pass, so the goToMod calls in the expected sequence happen
    // again.
    Forms.Remove("form_main");
    Forms.Remove("form_deleted");
    Frame.Calls.clear();
    const int ref = PostReference("Smith", "ice; rock");
    const std::string id = std::to_string(ref);
    // Links in both directions; after the delete for good, link_rec must be empty.
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID) values ('Reference', " + id +
         ", 'Note', 5)");
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID) values ('Note', 5, 'Reference', " +
         id + ")");
    ASSERT_TRUE(Module().Table_bib_main->FindKey({Variant(ref)}));
    Recycle->SoftDelete(Module().Table_bib_main, "Reference");
    // The reference tables are closed before the bin is shown, and the delete still has to remove
    // the record.
    Module().closeBibTables();
    ShowBin();
    Select({ref}, "Reference");
    Dialogs.Expect(TPromptKind::kMessage, kDeleteForGoodQuestion, TScriptAnswer::Button(ui::mrYes));

    EXPECT_TRUE(Bin->DeleteSelected());
    EXPECT_EQ(Count("select Ref_ID from bib where Ref_ID=" + id), 0);
    EXPECT_EQ(Count("select Link_ID from link_rec"), 0);
    EXPECT_EQ(Count("select Ref_ID from au_x where Ref_ID=" + id), 0);
    EXPECT_EQ(Count("select Ref_ID from kw_x where Ref_ID=" + id), 0);
    EXPECT_EQ(Count("select Deleted_ID from deleted"), 0);
    // Busy, progress for the one selected row, the references window opened, idle, progress
    // hidden, then back to the recycle bin window.
    EXPECT_EQ(Frame.Calls, (std::vector<std::string>{"busy", "progress 1", "goToMod form_main", "idle",
                                                     "progress hidden", "goToMod form_deleted"}));
  }
}

TEST_F(RecycleBinTest, DeletingRowsForGoodSelectsTheRowAbove) {
  struct Case {
    const char* name;
    std::vector<int> rows;  // the rows selected, by position
    int focused;
    const char* selected;   // what the grid is told afterwards
    int left;
  };
  // With rows 2 and 3 selected and row 3 focused, two of four rows go, and the grid is told to
  // select row 1. When row 0 is deleted, the grid is told to select row 0, and three rows are
  // left.
  const std::vector<Case> cases = {
      {"the first row", {0}, 0, "select 0", 3},
      {"a middle row", {2}, 2, "select 1", 3},
      {"the last two rows", {2, 3}, 3, "select 1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty bin with four fresh tasks.
    Exec("delete from deleted");
    for (const char* t : {"one", "two", "three", "four"}) SoftDeleteTask(t);
    ShowBin();
    std::vector<int> ids;
    // Each position is turned into its Rec_ID, because Select matches rows by ID and type.
    for (const int r : c.rows) {
      Module().Query_deleted->First();
      Module().Query_deleted->MoveBy(r);
      ids.push_back(Module().Query_deleted->FieldByName("Rec_ID")->AsInteger());
    }
    Select(ids, "Task");
    Grid.Focused = c.focused;
    Grid.Calls.clear();
    Dialogs.Expect(TPromptKind::kMessage, kDeleteForGoodQuestion, TScriptAnswer::Button(ui::mrYes));
    EXPECT_TRUE(Bin->DeleteSelected());
    EXPECT_EQ(Grid.Calls.back(), c.selected);
    EXPECT_EQ(Module().Query_deleted->RecordCount(), c.left);
    for (const int id : ids) EXPECT_EQ(Count("select Task_ID from task where Task_ID=" + std::to_string(id)), 0);
  }
  // The task list shows every task again.
  EXPECT_EQ(Module().Query_task->SQL().Text().rfind("select task.* from task", 0), 0u);
}

TEST_F(RecycleBinTest, NothingSelectedAsksNothingAndDeletesNothing) {
  SoftDeleteTask("one");
  ShowBin();
  // No bookmarks: DeleteSelected returns false without a question and without any frame calls.
  Grid.Selected.clear();
  EXPECT_FALSE(Bin->DeleteSelected());
  EXPECT_TRUE(Dialogs.Prompts().empty());
  EXPECT_TRUE(Frame.Calls.empty());
  EXPECT_EQ(Count("select Deleted_ID from deleted"), 1);
  // No answers No: nothing changes either.
  Select({std::stoi(One("select Rec_ID from deleted"))}, "Task");
  Dialogs.Expect(TPromptKind::kMessage, kDeleteForGoodQuestion, TScriptAnswer::Button(ui::mrNo));
  EXPECT_FALSE(Bin->DeleteSelected());
  EXPECT_EQ(Count("select Deleted_ID from deleted"), 1);
  // An empty bin is not emptied.
  Exec("delete from deleted");
  ShowBin();
  // With no rows in the bin, EmptyBin returns false.
  EXPECT_FALSE(Bin->EmptyBin());
}

TEST_F(RecycleBinTest, EmptyingTheBinKeepsARecordThatIsLiveAgain) {
  const int a = PostNote("A", "", 1);
  const int b = PostNote("B", "", 1);
  SoftDeleteNote(a);
  SoftDeleteNote(b);
  // B came back by another way and its recycle row stayed behind.
  Exec("update note set Deleted='' where Note_ID=" + std::to_string(b));
  ShowBin();
  Dialogs.Expect(TPromptKind::kMessage, kDeleteForGoodQuestion, TScriptAnswer::Button(ui::mrYes));
  EXPECT_TRUE(Bin->EmptyBin());
  EXPECT_EQ(Count("select Note_ID from note where Note_ID=" + std::to_string(a)), 0);
  EXPECT_EQ(Count("select Note_ID from note where Note_ID=" + std::to_string(b)), 1);
  EXPECT_EQ(Count("select Deleted_ID from deleted"), 0);
}

}  // namespace
}  // namespace lumora::core::testing
