/*
 * Drives FolderOpener through the FolderTest fixture. The fixture builds folders and rows in a
 * test database, opens the folder tree, and records shown panels, focus calls, status text and
 * scripted dialogs. Each test creates folders with Folder(name, parent, type, search, statement),
 * where parent -1 is the top level, search "L" marks a collection and "T" a smart collection with
 * a stored statement. It then calls OpenTree before Focus, Click or openFolder. Results are read
 * back from the module's queries, the statement the opener prepared, folder row fields, and the
 * opener's counters and remembered records.
 */
#include "app/core/folders/folder_opener.h"

#include <gtest/gtest.h>

#include "app/core/folders/tests/folders_fixture.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

// Returns a sorted copy, so the row order a query happens to yield does not affect a comparison.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Turns record ids into the sorted strings that Column yields. For example, Ids({12, 3}) gives
// {"12", "3"}, because the strings sort as text.
std::vector<std::string> Ids(std::initializer_list<int> ids) {
  std::vector<std::string> out;
  for (int id : ids) out.push_back(std::to_string(id));
  return Sorted(out);
}

// A smart collection's own condition comes first in parentheses and the inherited one is ANDed
// after it, with ORDER BY kept at the end. A plain parent folder contributes Deleted='' AND
// Folder_ID = its id, a smart parent contributes its own condition, and a folder of another type
// contributes nothing.
TEST_F(FolderTest, SmartCollectionsInheritTheConditionsOfTheirSameTypeAncestors) {
  const int reading = Folder("Reading", -1, "References");
  const std::string recentSql = "select bib.* from bib where Year_pub > 2000 ORDER BY Title";
  const int recent = Folder("Recent", reading, "References", "T", recentSql);
  const int top = Folder("Top", -1, "References", "T", recentSql);
  // Notes: a smart collection in a smart collection in a references folder.
  const int refs = Folder("Mixed", -1, "References");
  // outer is a Notes smart collection under a References folder, so the References folder's
  // condition never reaches outer or inner.
  const int outer = Folder("Urgent", refs, "Notes", "T", "select note.* from note where Priority='A' order by Title");
  const int inner = Folder("Labelled", outer, "Notes", "T", "select note.* from note where Label='x' order by Title");
  // Without both clauses: runs as stored, and gives its children nothing.
  const int bare = Folder("Bare", reading, "References", "T", "select bib.* from bib where Year_pub > 1");
  // below's parent bare cannot pass a condition, yet below still gets Reading's folder condition
  // from one level higher.
  const int below = Folder("Below", bare, "References", "T", recentSql);
  OpenTree();
  FolderOpener& o = Pane->Opener();

  Focus(recent);
  // recent sits directly under Reading, so its own Year_pub condition is followed by Reading's
  // folder condition.
  EXPECT_EQ(o.getSrchFldParent(), "select bib.* from bib where (Year_pub > 2000) AND (Deleted='' AND Folder_ID = " +
                                       std::to_string(reading) + ") ORDER BY Title");
  Focus(top);
  // A top-level collection has no ancestor, so its stored statement is used unchanged.
  EXPECT_EQ(o.getSrchFldParent(), recentSql);
  Focus(inner);
  // inner gets outer's Priority condition after its own Label condition.
  EXPECT_EQ(o.getSrchFldParent(), "select note.* from note where (Label='x') AND (Priority='A') order by Title");
  Focus(bare);
  EXPECT_EQ(o.getSrchFldParent(), "select bib.* from bib where Year_pub > 1");
  Focus(below);
  EXPECT_EQ(o.getSrchFldParent(), "select bib.* from bib where (Year_pub > 2000) AND (Deleted='' AND Folder_ID = " +
                                       std::to_string(reading) + ") ORDER BY Title");

  // The rows: inheritance on lists the new references of Reading only,
  // off those of every folder, a top-level collection always every folder.
  const int inside = Reference("Inside", ", Folder_ID, Year_pub", ", " + std::to_string(reading) + ", 2005");
  // Outside lies in a References folder other than Reading. Old lies in Reading but fails Year_pub
  // > 2000, so it never appears in any of these lists.
  const int outside = Reference("Outside", ", Folder_ID, Year_pub", ", " + std::to_string(refs) + ", 2005");
  Reference("Old", ", Folder_ID, Year_pub", ", " + std::to_string(reading) + ", 1990");
  Click(recent);
  EXPECT_EQ(Sorted(Column(Module().Query_bib, "Ref_ID")), Ids({inside}));
  // With inheritance switched off, recent runs its own statement alone and finds both 2005 rows.
  Frame->SearchFolderInheritsParent = false;
  Click(recent);
  EXPECT_EQ(Sorted(Column(Module().Query_bib, "Ref_ID")), Ids({inside, outside}));
  Frame->SearchFolderInheritsParent = true;
  Click(top);
  EXPECT_EQ(Sorted(Column(Module().Query_bib, "Ref_ID")), Ids({inside, outside}));
}

// Each case opens one folder type and checks three things: the shown panel, that the list query is
// active with the expected fragment in its statement, and that exactly one focus call of the named
// kind was made.
TEST_F(FolderTest, EveryTypeOpensItsModuleWithItsStatementAndFocus) {
  const int refs = Folder("Reading", -1, "References");
  const int refsL = Folder("Shortlist", -1, "References", "L");
  const int notes = Folder("Ideas", -1, "Notes");
  const int notesL = Folder("Outline", -1, "Notes", "L");
  const int tasks = Folder("Chores", -1, "Tasks");
  const int charts = Folder("Maps", -1, "Charts");
  const int cats = Folder("Topics", -1, "Categories");
  const int comp = Folder("Drafts", -1, "Composition");
  OpenTree();
  TDataModule1& m = Module();
  struct Case {
    int Folder;
    GoItem Shown;
    molvex::TMolvexQuery* List;  // nullptr: no list opens
    std::string InStatement;
    std::string Focus;  // "" none
  };
  const std::string places = std::to_string(RootID("Places"));
  const Case cases[] = {
      {refs, GoItem::kReference, m.Query_bib, "Folder_ID = :Folder_ID", "focus menu_go_reference"},
      {refsL, GoItem::kReference, m.Query_bib, "link_rec.Link_from_ID=" + std::to_string(refsL), "focus menu_go_reference"},
      {notes, GoItem::kNotes, m.Query_note, "Folder_ID = :Folder_ID", "focus menu_go_notes"},
      {notesL, GoItem::kNotes, m.Query_note, "order by link_rec.Link_parent, link_rec.Link_order", "focus menu_go_notes"},
      {tasks, GoItem::kTask, m.Query_task, "from task where", "focus menu_go_task"},
      {charts, GoItem::kChart, m.Query_chart, "from chart where", "focus menu_go_chart"},
      {cats, GoItem::kCategories, m.Query_cat, "from category where", "focus menu_go_categories"},
      {RootID("Deleted"), GoItem::kDeleted, m.Query_deleted, "select * from deleted", "focus menu_go_deleted"},
      {RootID("Links"), GoItem::kLink, nullptr, "", ""},
      {RootID("Library"), GoItem::kLibrary, nullptr, "", ""},
      {RootID("Internet"), GoItem::kInternet, nullptr, "", ""},
      {RootID("Places"), GoItem::kFolder, nullptr, "", "focus dxDBInspector_fldRec"},
      {comp, GoItem::kComp, m.Query_compOutline, "", "focus menu_go_comp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Folder);
    // Each case starts with no visible panel and counts focus calls before the open. It also
    // clears the tree focus and keepFolderTreeFocus, so the keep-focus rule cannot suppress the
    // expected focus call.
    View.Visible.reset();
    const int focusCalls = c.Focus.empty() ? 0 : Calls(c.Focus);
    FolderWindows.Focused = false;
    Pane->Opener().keepFolderTreeFocus = false;
    Focus(c.Folder);
    Pane->openFolder();
    EXPECT_TRUE(View.PanelVisible(ModuleRowOf(c.Shown).Panel));
    if (c.List) {
      EXPECT_TRUE(c.List->Active());
      // Only a fragment is matched. Examples are the Folder_ID parameter of a plain folder's
      // statement and the link_rec condition that names a collection's own id.
      EXPECT_NE(StatementText(c.List).find(c.InStatement), std::string::npos) << StatementText(c.List);
    }
    if (!c.Focus.empty()) {
      EXPECT_EQ(Calls(c.Focus), focusCalls + 1);
    }
  }
  // Containers and compositions name their path in the status bar.
  Focus(RootID("Places"));
  Pane->openFolder();
  EXPECT_EQ(View.StatusText, "Folder: Places");
  Focus(RootID("Links"));
  Pane->openFolder();
  EXPECT_EQ(View.StatusText, "Folder: Places") << "only containers and compositions set it";
  Focus(comp);
  Pane->openFolder();
  EXPECT_EQ(View.StatusText, "Folder: Drafts");
  (void)places;
}

// ExplicitPrepares counts full statement preparations. Moving between two plain folders of one
// type reuses the prepared folder statement and only changes its parameter. Arriving from a
// collection or an ad hoc search prepares again.
TEST_F(FolderTest, APlainFolderAfterAnotherOnlySetsTheParameter) {
  const int a = Folder("A", -1, "References");
  const int b = Folder("B", -1, "References");
  const int shortlist = Folder("Shortlist", -1, "References", "L");
  const int inA = Reference("In A", ", Folder_ID", ", " + std::to_string(a));
  const int inB = Reference("In B", ", Folder_ID", ", " + std::to_string(b));
  OpenTree();
  FolderOpener& o = Pane->Opener();
  Click(a);
  EXPECT_EQ(o.ExplicitPrepares(), 1);
  EXPECT_EQ(Column(Module().Query_bib, "Ref_ID"), Ids({inA}));
  Click(b);
  EXPECT_EQ(o.ExplicitPrepares(), 1) << "the folder statement was in place";
  EXPECT_EQ(Column(Module().Query_bib, "Ref_ID"), Ids({inB}));
  Click(shortlist);
  Click(a);
  EXPECT_EQ(o.ExplicitPrepares(), 2) << "after a collection";
  // The search replaces the bib statement, so the next plain folder must prepare again, raising
  // the count from 2 to 3.
  Queries->openQueryBib("select bib.* from bib where Ref_ID > 0");
  Click(b);
  EXPECT_EQ(o.ExplicitPrepares(), 3) << "after a search";
}

TEST_F(FolderTest, CollectionsGtdAndTheFolderRowsCount) {
  // A notes collection lists by its link rows' parent and order.
  const int outline = Folder("Outline", -1, "Notes", "L");
  const int first = Insert("note", "Title", "'First'");
  const int second = Insert("note", "Title", "'Second'");
  // Adds a link row from the outline to a note under parent -1 with the given Link_order. Orders 2
  // and 1 make Second list before First.
  const auto member = [&](int note, int order) {
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_parent, Link_order, Deleted) "
         "values ('Folder', " + std::to_string(outline) + ", 'Note', " + std::to_string(note) + ", -1, " +
         std::to_string(order) + ", '')");
  };
  member(first, 2);
  member(second, 1);
  // Tasks with and without categories.
  const int chores = Folder("Chores", -1, "Tasks");
  Forms.Add("form_task");
  // Only Plain has empty Categories, which makes it the row the GTD view keeps.
  Insert("task", "Description, Folder_ID, Categories", "'Plain', " + std::to_string(chores) + ", ''");
  Insert("task", "Description, Folder_ID, Categories", "'Tagged', " + std::to_string(chores) + ", 'Work'");
  const int reading = Folder("Reading", -1, "References");
  Reference("One", ", Folder_ID", ", " + std::to_string(reading));
  OpenTree();

  Click(outline);
  EXPECT_EQ(Column(Module().Query_note, "Title"), (std::vector<std::string>{"Second", "First"}));
  Click(chores);
  EXPECT_EQ(Column(Module().Query_task, "Description").size(), 2u);
  // With the GTD picker, the same folder lists only the task without categories.
  FolderWindows.Picker = "GTD";
  Click(chores);
  EXPECT_EQ(Column(Module().Query_task, "Description"), std::vector<std::string>{"Plain"});

  // Opening a plain folder writes its row count into Rec_count and a time into Last_post.
  Click(reading);
  EXPECT_EQ(FolderField(reading, "Rec_count"), "1");
  const std::string stamp = FolderField(reading, "Last_post");
  EXPECT_FALSE(stamp.empty());
  Reference("Two", ", Folder_ID", ", " + std::to_string(reading));
  // The clock moves on a minute so that the second Last_post must differ from the first.
  Clock->Advance(60 * 1000);
  Click(reading);
  EXPECT_EQ(FolderField(reading, "Rec_count"), "2");
  EXPECT_NE(FolderField(reading, "Last_post"), stamp);
}

// The folder query is opened on an id that matches no row, so the tree has no node. Enter is still
// consumed, and neither it nor a click adds a folder, shows a panel or opens the references list.
TEST_F(FolderTest, EnterInAnEmptyTreeOpensNothing) {
  OpenQuery(Module().Query_folder, "select * from folder where Folder_ID = -5");
  const int folders = Count("select Folder_ID from folder");
  EXPECT_TRUE(Pane->dxDBTreeList_folderKeyPress("\r")) << "Enter is consumed";
  Pane->FolderClick();
  EXPECT_EQ(Count("select Folder_ID from folder"), folders);
  EXPECT_FALSE(View.Visible.has_value());
  EXPECT_FALSE(Module().Query_bib->Active());
}

// A holds Both and Home only, while Listed only belongs to Ideas. Both and Listed only are also
// linked into Shortlist. A click with A and Shortlist selected lists the union of their rows; with
// Alt alone held, the same click keeps only rows in both, which is Both.
TEST_F(FolderTest, SeveralFoldersOfOneTypeOpenTogether) {
  const int a = Folder("A", -1, "References");
  const int shortlist = Folder("Shortlist", -1, "References", "L");
  const int notes = Folder("Ideas", -1, "Notes");
  const int both = Reference("Both", ", Folder_ID", ", " + std::to_string(a));
  const int homeOnly = Reference("Home only", ", Folder_ID", ", " + std::to_string(a));
  const int listed = Reference("Listed only", ", Folder_ID", ", " + std::to_string(notes));
  // Link rows put Both and Listed only into the Shortlist collection.
  for (int ref : {both, listed})
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_relationship, Deleted) values "
         "('Folder', " + std::to_string(shortlist) + ", 'Reference', " + std::to_string(ref) + ", '', '')");
  OpenTree();
  // Replaces the tree selection with exactly the given folders.
  const auto select = [&](std::initializer_list<int> ids) {
    Tree.ClearSelection();
    for (int id : ids) Tree.SetSelected(Tree.NodeOfKey(id), true);
  };

  // Either folder, then both (Alt alone held in the tree).
  Focus(shortlist);
  select({a, shortlist});
  Pane->FolderClick();
  EXPECT_EQ(Sorted(Column(Module().Query_bib, "Ref_ID")), Ids({both, homeOnly, listed}));
  // Alt alone held during a key down turns on the And mode that the next click reads, and the key
  // up turns it off again.
  Keys.altAlone = Keys.alt = true;
  Pane->dxDBTreeList_folderKeyDown(FolderTreeKey::Other);
  Pane->FolderClick();
  EXPECT_EQ(Sorted(Column(Module().Query_bib, "Ref_ID")), Ids({both}));
  Pane->dxDBTreeList_folderKeyUp();
  EXPECT_FALSE(Pane->folderAndMode);
  // Only references were opened, so the notes panel stays hidden.
  EXPECT_FALSE(View.PanelVisible(FramePanel::Panel_note));

  // Mixed types: the message, nothing opened, the focused folder
  // deselected.
  const std::string shown = StatementText(Module().Query_bib);
  Focus(notes);
  select({a, notes});
  // Expect scripts the message with an empty answer, and Pending dropping to 0 shows it was shown.
  Dialogs.Expect(TPromptKind::kMessage, kSameTypeMessage, TScriptAnswer{});
  Pane->Opener().openMultiFolder(false);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(StatementText(Module().Query_bib), shown);
  EXPECT_FALSE(Module().Query_note->Active());
  EXPECT_FALSE(Tree.IsSelected(Tree.NodeOfKey(notes)));
  EXPECT_TRUE(Tree.IsSelected(Tree.NodeOfKey(a)));
}

// A stored statement must be a single select. A delete, a second statement after ORDER BY, or one
// slipped in before ORDER BY is each refused with a message naming the folder, and no bib or
// folder row changes. Heir's own statement is a plain select, but it inherits Smuggler's condition
// and is refused under its own name.
TEST_F(FolderTest, StoredStatementsThatAreNoSingleSelectNeverRun) {
  const int reading = Folder("Reading", -1, "References");
  Reference("Kept", ", Folder_ID, Year_pub", ", " + std::to_string(reading) + ", 2001");
  const int deleter = Folder("Cleaner", -1, "References", "T", "delete from bib");
  const int script = Folder("Script", -1, "References", "T", "select bib.* from bib where 1=1 ORDER BY Title; drop table folder");
  const int smuggler = Folder("Smuggler", -1, "References", "T", "select bib.* from bib where 1=1; drop table bib ORDER BY Title");
  const int heir = Folder("Heir", smuggler, "References", "T", "select bib.* from bib where Year_pub > 0 ORDER BY Title");
  // Bare has neither a where clause nor ORDER BY.
  const int bare = Folder("Bare", -1, "References", "T", "select bib.* from bib");
  OpenTree();
  const int refs = Count("select Ref_ID from bib");
  const int folders = Count("select Folder_ID from folder");

  struct Case {
    int Folder;
    const char* Name;
  };
  for (const Case& c : {Case{deleter, "Cleaner"}, Case{script, "Script"}, Case{heir, "Heir"}}) {
    SCOPED_TRACE(c.Name);
    Dialogs.Expect(TPromptKind::kMessage, UnrunnableSmartCollectionMessage(c.Name), TScriptAnswer{});
    Click(c.Folder);
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_EQ(Count("select Ref_ID from bib"), refs);
    EXPECT_EQ(Count("select Folder_ID from folder"), folders);
  }
  // Combined: the smuggled condition is refused as well, and a statement
  // without both clauses cannot be combined at all.
  Focus(smuggler);
  // With Smuggler focused and Reading also selected, the combined open reads Smuggler's stored
  // condition and refuses it.
  Tree.ClearSelection();
  Tree.SetSelected(Tree.NodeOfKey(reading), true);
  Tree.SetSelected(Tree.NodeOfKey(smuggler), true);
  Dialogs.Expect(TPromptKind::kMessage, UnrunnableSmartCollectionMessage("Smuggler"), TScriptAnswer{});
  Pane->FolderClick();
  // Swapping Smuggler for Bare gives the other message, because Bare's statement lacks the clauses
  // a combination needs.
  Tree.SetSelected(Tree.NodeOfKey(smuggler), false);
  Tree.SetSelected(Tree.NodeOfKey(bare), true);
  Dialogs.Expect(TPromptKind::kMessage, UncombinableSmartCollectionMessage("Bare"), TScriptAnswer{});
  Pane->FolderClick();
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(Count("select Ref_ID from bib"), refs);
  // Alone it runs as stored.
  Click(bare);
  // Run alone, Bare's statement lists every bib row, so the count equals refs.
  EXPECT_EQ(static_cast<int>(Column(Module().Query_bib, "Ref_ID").size()), refs);
}

// FolderLastRecord maps a folder id to the Ref_ID the list was on when the focus left that folder.
// On returning, Queries->RememberedRecord carries that id, or 0 if there is none, and the list
// opens on it.
TEST_F(FolderTest, EachFolderRemembersTheRecordItWasLeftOn) {
  const int a = Folder("A", -1, "References");
  const int b = Folder("B", -1, "References");
  const int ideas = Folder("Ideas", -1, "Notes");
  Reference("First", ", Folder_ID", ", " + std::to_string(a));
  const int second = Reference("Second", ", Folder_ID", ", " + std::to_string(a));
  const int inB = Reference("In B", ", Folder_ID", ", " + std::to_string(b));
  OpenTree();
  FolderOpener& o = Pane->Opener();

  // Entering the first folder stores nothing.
  Focus(a);
  // No folder was current before, so nothing is stored.
  Pane->FocusedFolderChanged();
  EXPECT_EQ(o.FolderLastRecord.Count(), 0);
  Click(a);
  // Moves the list to Second so that leaving A stores Second.
  ASSERT_TRUE(Module().Query_bib->Locate("Ref_ID", Variant(second), 0));
  Focus(b);
  Pane->FocusedFolderChanged();
  EXPECT_EQ(o.FolderLastRecord.Values(std::to_string(a)), std::to_string(second));
  EXPECT_EQ(Queries->RememberedRecord, 0) << "B has none yet";
  Click(b);
  EXPECT_EQ(Column(Module().Query_bib, "Ref_ID"), Ids({inB}));
  Focus(a);
  Pane->FocusedFolderChanged();
  EXPECT_EQ(Queries->RememberedRecord, second);
  Click(a);
  EXPECT_EQ(Module().Query_bib->FieldByName("Ref_ID")->AsInteger(), second) << "the list opened on it";

  // A closed list stores nothing and keeps the value; so does a tree
  // without the focus.
  ASSERT_FALSE(Module().Query_note->Active());
  // The notes list is closed, so this node change adds no entry for Ideas and leaves
  // RememberedRecord at Second.
  o.dxDBTreeList_folderChangeNode(ideas, b);
  EXPECT_EQ(o.FolderLastRecord.IndexOfName(std::to_string(ideas)), -1);
  EXPECT_EQ(Queries->RememberedRecord, second);
  // With the tree unfocused, a node change also leaves RememberedRecord untouched.
  FolderWindows.Focused = false;
  o.dxDBTreeList_folderChangeNode(a, b);
  EXPECT_EQ(Queries->RememberedRecord, second);

  // A Links folder starts its list on the first row.
  Focus(RootID("Links"));
  // Links starts its list on the first row, so RememberedRecord is reset to 0.
  Pane->openFolder();
  EXPECT_EQ(Queries->RememberedRecord, 0);
}

}  // namespace
}  // namespace lumora::core::testing
