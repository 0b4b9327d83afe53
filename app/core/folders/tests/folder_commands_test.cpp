// The folder commands on a user database made by the shipped creation
// script: new folders posted before their dialog, Cancel and the close
// button taking them back, the project items, move left, rename, and
// delete with its questions, the system folders and the records of a
// plain folder counted from the database.
#include <gtest/gtest.h>

#include "app/core/folders/tests/folder_commands_fixture.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

// Scripted answers for Dialogs.Expect: each presses the named button on the prompt it is paired
// with.
TScriptAnswer Yes() { return TScriptAnswer::Button(ui::mrYes); }
TScriptAnswer No() { return TScriptAnswer::Button(ui::mrNo); }

// --- Creating ---------------------------------------------------------------------------------

TEST_F(FolderCommandsTest, ANewFolderIsPostedBeforeItsDialogShowsAndLeavesNoRowWhenTheDialogIsNotAccepted) {
  // Cancel and the window's close button alike.
  for (const bool byCloseButton : {false, true}) {
    // Both passes share one fixture and one Deleted folder, so the second pass only starts clean
    // if the first pass left no child row and reset the marker.
    SCOPED_TRACE(byCloseButton ? "close button" : "Cancel");
    const int deleted = RootID("Deleted");
    Focus(deleted);
    int rowsAtShow = -1;
    // The hook runs at the moment the dialog is shown, so rowsAtShow holds the count of References
    // children of Deleted at that instant; 1 proves the row was posted before the dialog appeared,
    // while -1 would mean the hook never ran.
    CommandWindows.OnShow = [&](RecordingPropertiesView&) {
      rowsAtShow = FolderRows("Parent = " + std::to_string(deleted) + " and Fld_type = 'References'");
    };
    // The new folder goes under the focused Deleted folder, yet its Fld_type is References.
    Commands->Action_Fld_newChildExecute();
    EXPECT_EQ(rowsAtShow, 1);
    // The type-change rule's Fld_type_ID is posted by the final refresh.
    EXPECT_EQ(FolderRows("Parent = " + std::to_string(deleted) + " and Fld_type_ID = 0"), 1);
    // Dialog() returns the dialog opened last; the checks below show it is not modal, lets the
    // type be changed, starts in the name edit and knows the folder is pending as a new one.
    RecordingPropertiesView& dialog = Dialog();
    EXPECT_FALSE(dialog.Modal);
    EXPECT_TRUE(dialog.TypeEnabled);
    EXPECT_EQ(dialog.Focus, "dxDBEdit_Fld_name");
    EXPECT_EQ(dialog.Path, "Deleted");
    EXPECT_EQ(dialog.Kind, "Folder");
    EXPECT_EQ(Commands->State().NewFolderMarker, 1);
    EXPECT_EQ(Commands->folderNewParent(), deleted);
    // The folder query's current row is already the posted new folder, whose ID the dialog's logic
    // holds.
    EXPECT_EQ(CurrentID(), dialog.Logic().FolderID());

    // A typed name must not keep the row: the discard depends only on the dialog not being
    // accepted.
    TypeName("Half made");
    if (byCloseButton)
      dialog.Close();
    else
      dialog.Logic().Button_cancelClick();
    EXPECT_TRUE(dialog.IsClosed);
    // No child of Deleted is left, whatever the name was, and NewFolderMarker drops from 1 to 0.
    EXPECT_EQ(FolderRows("Parent = " + std::to_string(deleted)), 0);
    EXPECT_EQ(Commands->State().NewFolderMarker, 0);
  }
}

// Runs Cancel first, then OK, each time from a freshly focused References folder.
TEST_F(FolderCommandsTest, ANewCollectionIsGoneAfterCancelAndStoredAsACollectionAfterOk) {
  const int refs = RootID("References");
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Focus(refs);
    Commands->Action_collection_newChildExecute();
    RecordingPropertiesView& dialog = Dialog();
    EXPECT_EQ(dialog.Kind, "Collection");
    const int id = dialog.Logic().FolderID();
    // The "L" in Fld_search marks the row as a collection while the dialog is still open, before
    // any OK.
    EXPECT_EQ(FolderField(id, "Fld_search"), "L");
    if (!ok) {
      dialog.Logic().Button_cancelClick();
      EXPECT_EQ(FolderRows("Folder_ID = " + std::to_string(id)), 0);
      // The collection flag is cleared on Cancel, so a later plain new folder is not taken for a
      // collection.
      EXPECT_FALSE(Commands->State().NewFolderIsCollection);
      continue;
    }
    TypeName("Reading list");
    dialog.Logic().Button_okClick();
    EXPECT_EQ(FolderField(id, "Fld_search"), "L");
    EXPECT_EQ(FolderField(id, "Folder"), "Reading list");
    EXPECT_EQ(FolderField(id, "Parent"), std::to_string(refs));
    EXPECT_EQ(CurrentID(), id);
  }
}

// Each project item's caption picks both the Fld_type and the Fld_type_ID of the new child; only a
// Composition opens as a Collection dialog and keeps "L" after OK, every other item leaves
// Fld_search empty.
TEST_F(FolderCommandsTest, EachProjectItemMakesAChildOfItsTypeAndACompositionBecomesACollectionOnOk) {
  const int refs = RootID("References");
  for (const ProjectItem& item : ProjectItems()) {
    SCOPED_TRACE(item.Caption);
    Focus(refs);
    Commands->pop_fldAdd_refsClick(item.Caption);
    const int id = Dialog().Logic().FolderID();
    EXPECT_EQ(FolderField(id, "Parent"), std::to_string(refs));
    EXPECT_EQ(FolderField(id, "Fld_type"), item.FldType);
    EXPECT_EQ(FolderField(id, "Fld_type_ID"), std::to_string(item.FldTypeID));
    const bool composition = std::string(item.FldType) == "Composition";
    EXPECT_EQ(Dialog().Kind, composition ? "Collection" : "Folder");
    // OK without a change in the dialog.
    Dialog().Logic().Button_okClick();
    EXPECT_EQ(FolderField(id, "Fld_search"), composition ? "L" : "");
  }
}

// Notes shows a sibling taking the current folder's type; in the second case the expected type is
// References while the parent is Places.
TEST_F(FolderCommandsTest, ASiblingFolderFollowsTheCurrentFolderAndTakesItsTypeWhenAccepted) {
  const int notes = RootID("Notes");
  const int a = Folder("Chapter", notes, "Notes");
  const int places = RootID("Places");
  const int links = RootID("Links");
  OpenTree();
  struct Case {
    int Current;
    int Parent;
    std::string Type;
  } cases[] = {{a, notes, "Notes"}, {links, places, "References"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Current);
    Focus(c.Current);
    const std::string order = FolderField(c.Current, "Fld_order");
    Commands->Action_Fld_newExecute();
    const int id = Dialog().Logic().FolderID();
    EXPECT_EQ(FolderField(id, "Parent"), std::to_string(c.Parent));
    EXPECT_EQ(FolderField(id, "Fld_type"), c.Type);
    // The new folder's Fld_order is the current folder's plus one, read back as text; a current
    // order of 3 gives 4.
    EXPECT_EQ(FolderField(id, "Fld_order"), std::to_string(std::stoi(order) + 1));
    Dialog().Logic().Button_cancelClick();
  }
}

// Query_folder is opened on an ID that matches no row, so no folder is focused.
TEST_F(FolderCommandsTest, NoFocusedFolderStopsTheCommandsThatNeedOne) {
  OpenQuery(Module().Query_folder, "select * from folder where Folder_ID = -5");
  // Expectations queue in call order, and each command shows its own text: new child asks for an
  // item, rename and delete ask for a folder, and move left uses a third wording.
  Dialogs.Expect(TPromptKind::kMessage, kSelectItemFirstMessage, TScriptAnswer{});
  Commands->Action_Fld_newChildExecute();
  Dialogs.Expect(TPromptKind::kMessage, kSelectFolderFirstMessage, TScriptAnswer{});
  Commands->Action_Fld_renameExecute();
  Dialogs.Expect(TPromptKind::kMessage, kSelectFolderFirstMessage, TScriptAnswer{});
  Commands->Action_Fld_deleteExecute();
  Dialogs.Expect(TPromptKind::kMessage, kPleaseSelectFolderFirstMessage, TScriptAnswer{});
  Commands->Action_fldLeftExecute();
  // Pending() of 0 means all four messages were shown; no dialog, no empty-named row and no name
  // edit may follow.
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_TRUE(CommandWindows.Dialogs.empty());
  EXPECT_EQ(FolderRows("Folder = ''"), 0);
  EXPECT_EQ(CommandWindows.NameEdits, 0);
}

// The dialog of a new folder does not wait: the user may click elsewhere
// in the tree before answering it.
TEST_F(FolderCommandsTest, CancelOfANewFolderDeletesThatFolderAfterTheUserClickedAnother) {
  // The new folder's dialog stays open while another folder is clicked and a second, modal
  // properties dialog is used on it.
  const int notes = RootID("Notes");
  Focus(RootID("References"));
  Commands->Action_Fld_newChildExecute();
  RecordingPropertiesView& fresh = Dialog();
  const int id = fresh.Logic().FolderID();
  Click(notes);
  // Properties of the folder clicked, while the new folder's dialog is open.
  Commands->Action_Fld_propExecute();
  RecordingPropertiesView& props = Dialog();
  EXPECT_TRUE(props.Modal);
  // A properties dialog on an existing folder keeps the type locked, unlike the new folder's
  // dialog.
  EXPECT_FALSE(props.TypeEnabled);
  props.Logic().Button_cancelClick();
  EXPECT_EQ(FolderRows("Folder_ID = " + std::to_string(notes)), 1);

  // Cancel removes the row by the ID the dialog holds, not the current row, which is now Notes;
  // Notes must stay undeleted.
  fresh.Logic().Button_cancelClick();
  EXPECT_EQ(FolderRows("Folder_ID = " + std::to_string(id)), 0);
  EXPECT_EQ(FolderRows("Folder_ID = " + std::to_string(notes) + " and Deleted = ''"), 1);
}

// --- Rename and move left ---------------------------------------------------------------

TEST_F(FolderCommandsTest, RenameOpensTheTreesEditorOnTheFocusedFolder) {
  Focus(RootID("Notes"));
  Commands->Action_Fld_renameExecute();
  // NameEdits counts the times the tree's in-place editor was opened.
  EXPECT_EQ(CommandWindows.NameEdits, 1);
}

// The cases share one tree and run in order: the unfocused case must come before the third-level
// case, which moves Third away from Second.
TEST_F(FolderCommandsTest, MoveLeftMakesAFolderASiblingOfItsParent) {
  const int refs = RootID("References");
  const int second = Folder("Second", refs, "References");
  const int third = Folder("Third", second, "References");
  OpenTree();
  struct Case {
    const char* Name;
    int Folder;
    bool TreeFocused;
    int Parent;
  } cases[] = {
      {"top level: nothing", refs, true, -1},
      {"tree not focused: nothing", third, false, second},
      {"third level: the grandparent", third, true, refs},
      {"second level: the top", second, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Focused tells whether the tree control has the keyboard focus; with it false, move left
    // leaves Third under Second.
    CommandWindows.Focused = c.TreeFocused;
    Focus(c.Folder);
    Commands->Action_fldLeftExecute();
    // A Parent of -1 marks the top level, so References and Second both end there.
    EXPECT_EQ(FolderField(c.Folder, "Parent"), std::to_string(c.Parent));
  }
}

// --- Delete ---------------------------------------------------------------------------------

TEST_F(FolderCommandsTest, DeletingAFolderWithSubfoldersLeavesThemAtTheTopLevelWithTheirParent) {
  const int refs = RootID("References");
  const int parent = Folder("Parent", refs, "References");
  const int child = Folder("Child", parent, "References");
  OpenTree();
  Focus(parent);
  // Answering No to the child-folders question ends the delete with nothing marked.
  Dialogs.Expect(TPromptKind::kMessage, kChildFoldersQuestion, No());
  Commands->Action_Fld_deleteExecute();
  EXPECT_EQ(FolderField(parent, "Deleted"), "");

  Focus(parent);
  // With Yes, the second question names the folder and is asked only after the first.
  Dialogs.Expect(TPromptKind::kMessage, kChildFoldersQuestion, Yes());
  Dialogs.Expect(TPromptKind::kMessage, DeleteFolderQuestion("Parent"), Yes());
  Commands->Action_Fld_deleteExecute();
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(FolderField(parent, "Deleted"), "T");
  // The child's row still names the deleted parent; only the tree moves its node to the top level,
  // and the parent's node is gone.
  EXPECT_EQ(FolderField(child, "Parent"), std::to_string(parent));
  // One row in the deleted table records the folder for the recycle bin.
  EXPECT_EQ(Count("select Rec_ID from deleted where Rec_ID = " + std::to_string(parent) + " and Rec_type = 'Folder'"), 1);
  const int node = Tree.NodeOfKey(child);
  ASSERT_GE(node, 0);
  EXPECT_EQ(Tree.ParentOf(node), -1);
  EXPECT_LT(Tree.NodeOfKey(parent), 0);
}

TEST_F(FolderCommandsTest, TheSystemFoldersCannotBeDeleted) {
  // Each system folder is found by its Fld_type and refused with a message that quotes that type;
  // its Deleted stays empty.
  for (const char* type : {"Deleted", "Links", "Library", "Internet"}) {
    SCOPED_TRACE(type);
    const int id = std::stoi(One(std::string("select Folder_ID from folder where Fld_type = '") + type + "'"));
    Focus(id);
    Dialogs.Expect(TPromptKind::kMessage, "The \"" + std::string(type) + "\" item can not be deleted.", TScriptAnswer{});
    Commands->Action_Fld_deleteExecute();
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_EQ(FolderField(id, "Deleted"), "");
  }
}

// A smart collection ("T" plus a statement) and a plain collection ("L") each get their own
// question.
TEST_F(FolderCommandsTest, DeletingACollectionMarksItsLinksAndDeletesNoRecord) {
  const int refs = RootID("References");
  const int ref = Reference("Kept");
  const int smart = Folder("Recent", refs, "References", "T", "select bib.* from bib where Year_pub > 2000");
  const int collection = Folder("Reading", refs, "References", "L");
  // Two link rows join the collection and the reference, one in each direction.
  Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Deleted) values ('Folder', " +
       std::to_string(collection) + ", 'Reference', " + std::to_string(ref) + ", '')");
  Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Deleted) values ('Reference', " +
       std::to_string(ref) + ", 'Folder', " + std::to_string(collection) + ", '')");
  OpenTree();
  struct Case {
    int Folder;
    std::string Status;
    std::string Question;
  } cases[] = {
      {smart, "Items: 12  Selected: 1", DeleteSmartCollectionQuestion("Recent")},
      {collection, "Items: 1  Selected: 1", DeleteCollectionQuestion("Reading")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Question);
    Focus(c.Folder);
    // Status is set to the text the list would show; each case's question is still chosen by the
    // folder's kind.
    CommandWindows.Status = c.Status;
    Dialogs.Expect(TPromptKind::kMessage, c.Question, Yes());
    Commands->Action_Fld_deleteExecute();
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_EQ(FolderField(c.Folder, "Deleted"), "T");
  }
  // Both links of the collection are marked deleted, while the linked reference itself stays live.
  EXPECT_EQ(Count("select Link_ID from link_rec where Deleted = 'T' and (Link_from_ID = " +
                  std::to_string(collection) + " or Link_to_ID = " + std::to_string(collection) + ")"),
            2);
  EXPECT_EQ(One("select Deleted from bib where Ref_ID = " + std::to_string(ref)), "");
}

// After a fast search the references list shows other records, and a
// folder reached by the keyboard was never opened: the folder's own
// records are the ones deleted, counted from the database.
TEST_F(FolderCommandsTest, DeletingAPlainFolderDeletesExactlyItsOwnRecordsWhateverTheListShows) {
  const int refs = RootID("References");
  const int folder = Folder("Three", refs, "References");
  const int other = Folder("Other", refs, "References");
  const std::string f = std::to_string(folder), o = std::to_string(other);
  std::vector<int> own, others;
  for (const char* title : {"One", "Two", "Three"})
    own.push_back(Reference(title, ", Folder_ID, Folder", ", " + f + ", 'Three'"));
  for (const char* title : {"Four", "Five"})
    others.push_back(Reference(title, ", Folder_ID, Folder", ", " + o + ", 'Other'"));
  // One of the folder's records is in the recycle bin already.
  const int gone = Reference("Gone", ", Folder_ID, Folder, Deleted", ", " + f + ", 'Three', 'T'");
  // The list shows the Other folder's two records while Three is focused, as after a fast search
  // or keyboard navigation.
  OpenQuery(Module().Query_bib, "select * from bib where Folder_ID = " + o);
  OpenTree();
  Focus(folder);
  CommandWindows.Status = "Items: 2  Selected: 1";
  Dialogs.Expect(TPromptKind::kMessage, DeleteFolderAndRecordsQuestion("Three"), Yes());
  Commands->Action_Fld_deleteExecute();
  EXPECT_EQ(Dialogs.Pending(), 0u);

  for (int id : own) {
    // Each of the three live records of Three is marked deleted and gets exactly one row in the
    // deleted table.
    EXPECT_EQ(One("select Deleted from bib where Ref_ID = " + std::to_string(id)), "T") << id;
    EXPECT_EQ(Count("select Rec_ID from deleted where Rec_type = 'Reference' and Rec_ID = " + std::to_string(id)), 1);
  }
  for (int id : others) EXPECT_EQ(One("select Deleted from bib where Ref_ID = " + std::to_string(id)), "") << id;
  // The record that was already deleted gets no second entry in the recycle store.
  EXPECT_EQ(Count("select Rec_ID from deleted where Rec_type = 'Reference' and Rec_ID = " + std::to_string(gone)), 0);
  EXPECT_EQ(FolderField(folder, "Deleted"), "T");
}

// Records the module type and the IDs it was handed instead of deleting anything.
class RecordingDeleter : public IFolderRecordDeleter {
 public:
  void DeleteFolderRecords(const FolderModule& module, const std::vector<int>& ids) override {
    Type = module.FldType;
    IDs = ids;
  }
  std::string Type;
  std::vector<int> IDs;
};

TEST_F(FolderCommandsTest, ARegisteredModuleGetsTheFoldersRecordsAsAListOfIDs) {
  const int notes = RootID("Notes");
  const int folder = Folder("Drafts", notes, "Notes");
  const int a = Insert("note", "Title, Folder_ID, Folder", "'A', " + std::to_string(folder) + ", 'Drafts'");
  const int b = Insert("note", "Title, Folder_ID, Folder", "'B', " + std::to_string(folder) + ", 'Drafts'");
  RecordingDeleter deleter;
  // Registered under the module name "Notes"; the deleter lives on the stack until the test ends.
  Commands->SetRecordDeleter("Notes", &deleter);
  OpenTree();
  Focus(folder);
  Dialogs.Expect(TPromptKind::kMessage, DeleteFolderAndRecordsQuestion("Drafts"), Yes());
  Commands->Action_Fld_deleteExecute();
  EXPECT_EQ(deleter.Type, "Notes");
  // The IDs arrive in insertion order, a before b.
  EXPECT_EQ(deleter.IDs, (std::vector<int>{a, b}));
  // The module deletes them; the recycle store did not.
  EXPECT_EQ(One("select Deleted from note where Note_ID = " + std::to_string(a)), "");
  EXPECT_EQ(FolderField(folder, "Deleted"), "T");
}

// The Tasks root holds a task and Status claims three items, yet the folder's own count is zero,
// so only the short question is asked.
TEST_F(FolderCommandsTest, AnEmptyPlainFolderAsksOnlyTheShortQuestionWhateverTheStatusSays) {
  const int folder = Folder("Empty", RootID("Tasks"), "Tasks");
  const int elsewhere = Insert("task", "Task, Folder_ID", "'Elsewhere', " + std::to_string(RootID("Tasks")));
  OpenTree();
  Focus(folder);
  CommandWindows.Status = "Items: 3  Selected: 1";
  Dialogs.Expect(TPromptKind::kMessage, DeleteFolderQuestion("Empty"), No());
  Commands->Action_Fld_deleteExecute();
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(FolderField(folder, "Deleted"), "");
  // The first pass answered No and left the folder live; the second answers Yes.
  Focus(folder);
  Dialogs.Expect(TPromptKind::kMessage, DeleteFolderQuestion("Empty"), Yes());
  Commands->Action_Fld_deleteExecute();
  EXPECT_EQ(FolderField(folder, "Deleted"), "T");
  EXPECT_EQ(One("select Deleted from task where Task_ID = " + std::to_string(elsewhere)), "");
  // No task is sent to the recycle store, since the folder owned none.
  EXPECT_EQ(Count("select Rec_ID from deleted where Rec_type = 'Task'"), 0);
}

}  // namespace
}  // namespace lumora::core::testing
