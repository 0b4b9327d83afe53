/*
 * Checks tree ordering at two levels: first the statement builders on their own, then moves on a
 * real folder table through the main frame's TreeOrdering and a FolderTreeOrdering bound to the
 * fixture's folder pane. Each stored level is read back with a separate query, so what is checked
 * is what was written, not what the datasets show. The tests cover one-step moves with their
 * renumbering, the focus and sorting guards, drag-and-drop reordering and reparenting with
 * refusals, and a notes collection whose link rows are renumbered through a small OrderableTree
 * written here.
 */
#include "app/core/folders/tree_ordering.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/folders/tests/folders_fixture.h"
#include "app/core/records/record_text.h"

namespace lumora::core::testing {
namespace {

// The collection statement is a Notes collection for folder 7 and switches the notes tree to
// link_rec keys. The category tree switches on "x =link_rec.Link_to_ID" too, but the folder tree
// keeps its own fields, because OrderFieldsOf only switches module trees.
TEST(TreeOrderTexts, FieldsAndStatements) {
  const std::string collection = CollectionStatement(*FolderModuleOfType("Notes"), 7);
  struct Row {
    const char* Component;
    std::string List;
    const char* Key;
    const char* Order;
    const char* Table;
  };
  // dxDBTreeList_outline is not in the tree table, so it falls back to the link_rec fields
  // whatever its list statement is.
  const Row rows[] = {
      {"dxDBTreeList_folder", "", "Folder_ID", "Fld_order", "folder"},
      {"dxDBTreeList_note", "select note.* from note where Folder_ID = :Folder_ID", "Note_ID", "Note_order", "note"},
      {"dxDBTreeList_note", collection, "Link_ID", "Link_order", "link_rec"},
      {"dxDBTreeList_cat", "x =link_rec.Link_to_ID", "Link_ID", "Link_order", "link_rec"},
      {"dxDBTreeList_folder", "x =link_rec.Link_to_ID", "Folder_ID", "Fld_order", "folder"},
      {"dxDBTreeList_outline", "", "Link_ID", "Link_order", "link_rec"},
  };
  for (const Row& r : rows) {
    const TreeOrderFields f = OrderFieldsOf(r.Component, r.List);
    EXPECT_EQ(f.KeyField, r.Key) << r.Component << " " << r.List;
    EXPECT_EQ(f.OrderField, r.Order) << r.Component;
    EXPECT_EQ(f.Table, r.Table) << r.Component;
  }

  // In these expectations Parent_order joins the parent's digits to the order's: a top-level
  // parent (-1) with order 3 gives 13, and parent 40 with order 12 gives 4012.
  const TreeOrderFields folder = OrderFieldsOf("dxDBTreeList_folder", "");
  EXPECT_EQ(RenumberStatement(folder, false, 7, 3, -1),
            "update folder set Fld_order=3, Parent_order=13, Parent=-1 where Folder_ID=7");
  EXPECT_EQ(RenumberStatement(OrderFieldsOf("dxDBTreeList_task", ""), false, 9, 12, 40),
            "update task set Task_order=12, Parent_order=4012, Parent=40 where Task_ID=9");
  // With linkRows set, the Link_ columns keyed by Link_ID are written, even though the fields
  // passed come from outline.
  EXPECT_EQ(RenumberStatement(OrderFieldsOf("dxDBTreeList_outline", ""), true, 5, 2, 31),
            "update link_rec set Link_order=2, Link_parent_order=312, Link_parent=31 where Link_ID=5");
  // Joined digits past the 32-bit field: the largest value, never a
  // statement the engine refuses.
  EXPECT_EQ(RenumberStatement(folder, false, 7, 48, 21474836),
            "update folder set Fld_order=48, Parent_order=2147483647, Parent=21474836 where Folder_ID=7");
  // The same joining is used for link rows: parent -1 with order 4 gives 14, while 99999 joined to
  // 99999 would need ten digits and is capped at 2147483647.
  EXPECT_EQ(LinkParentOrderStatement(-1, 4, 8), "update link_rec set Link_parent_order = 14 where Link_ID = 8");
  EXPECT_EQ(LinkParentOrderStatement(99999, 99999, 8),
            "update link_rec set Link_parent_order = 2147483647 where Link_ID = 8");
}

// Adds a FolderTreeOrdering over the frame's own TreeOrdering and the fixture's folder pane; its
// services leave the lists handler unset.
struct TreeOrderingTest : FolderTest {
  void SetUp() override {
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    TFolderServices s;
    s.DataModule = &Module();
    s.Frame = Frame.get();
    s.View = &View;
    s.Tree = &Tree;
    s.Windows = &FolderWindows;
    s.Dialogs = &Dialogs;
    Folders = std::make_unique<FolderTreeOrdering>(Frame->Ordering(), *Pane, s);
  }
  void TearDown() override {
    Folders.reset();
    FolderTest::TearDown();
  }
  // A folder with its parent and order (Parent_order as the rules make it).
  int Ordered(const std::string& name, int parent, int order) {
    // Parent_order is computed here from the parent and the order, so the rows start sorted the
    // way the record rules would store them.
    return Insert("folder", "Folder, Parent, Fld_type, Fld_search, Fld_order, Parent_order",
                  QuotedLiteral(name) + ", " + std::to_string(parent) + ", 'Notes', '', " + std::to_string(order) +
                      ", " + std::to_string(ParentOrder(parent, order)));
  }
  // name:Fld_order:Parent_order of the folders under parent in stored order.
  std::vector<std::string> Level(int parent) {
    // Uses its own query on the database directory, so it reads the stored rows and not the
    // module's dataset. Ties in Parent_order are broken by name, which keeps the result stable
    // when two rows share an order.
    std::vector<std::string> out;
    molvex::TMolvexQuery q;
    q.SetDatabaseName(DatabaseDir + "/");
    q.SetSQLText("select Folder, Fld_order, Parent_order from folder where Parent = " + std::to_string(parent) +
                 " order by Parent_order, Folder");
    q.Open();
    for (; !q.Eof(); q.Next())
      out.push_back(q.FieldByNumber(1)->AsString() + ":" + q.FieldByNumber(2)->AsString() + ":" +
                    q.FieldByNumber(3)->AsString());
    return out;
  }
  std::unique_ptr<FolderTreeOrdering> Folders;
};

TEST_F(TreeOrderingTest, MovingRenumbersTheSiblingsFromOne) {
  const int parent = Ordered("Parent", -1, 20);
  const int a = Ordered("A", parent, 5);
  Ordered("B", parent, 5);
  const int c = Ordered("C", parent, 9);
  OpenTree();
  const std::string p = std::to_string(parent);

  // The first up and the last down run nothing: 5, 5, 9 stay.
  for (const auto& [id, up] : {std::pair{a, true}, std::pair{c, false}}) {
    // A is first, so moving it up does nothing, and C is last, so moving it down does nothing;
    // CanMoveRecord stops both before any write.
    Focus(id);
    Frame->MoveRecord(up, *Folders);
    EXPECT_EQ(Level(parent), (std::vector<std::string>{"A:5:" + p + "5", "B:5:" + p + "5", "C:9:" + p + "9"}));
  }

  // C moves up: its order 9 becomes 8 and its neighbour B takes 9. After the reread the level
  // shows A, C, B, and renumbering from 1 gives 1, 2 and 3.
  Focus(c);
  Frame->MoveRecord(true, *Folders);
  EXPECT_EQ(Level(parent), (std::vector<std::string>{"A:1:" + p + "1", "C:2:" + p + "2", "B:3:" + p + "3"}));
  EXPECT_EQ(FolderField(c, "Parent"), p);
  EXPECT_EQ(CurrentName(), "C") << "the moved folder stays current";
  EXPECT_TRUE(Tree.IsSelected(Tree.FocusedNode()));
}

// Roots are renumbered by position from 1, with Parent_order "1" followed by the number. Places
// moves from zero-based position before to before-1, so its Fld_order ends up equal to before.
TEST_F(TreeOrderingTest, MovingATopLevelFolderRenumbersTheTopLevel) {
  OpenTree();
  const int places = RootID("Places");
  Focus(places);
  const int before = Tree.Position(Tree.FocusedNode());
  ASSERT_GT(before, 0);
  Frame->MoveRecord(true, *Folders);
  EXPECT_EQ(Tree.Position(Tree.FocusedNode()), before - 1);
  molvex::TMolvexQuery q;
  q.SetDatabaseName(DatabaseDir + "/");
  q.SetSQLText("select Folder, Parent, Fld_order, Parent_order from folder where Parent = -1 order by Fld_order");
  q.Open();
  int n = 0;
  for (; !q.Eof(); q.Next()) {
    ++n;
    EXPECT_EQ(q.FieldByNumber(3)->AsInteger(), n) << q.FieldByNumber(1)->AsString();
    EXPECT_EQ(q.FieldByNumber(4)->AsString(), "1" + std::to_string(n)) << q.FieldByNumber(1)->AsString();
  }
  // The renumbered row count matches the top-level node count, so every root was written.
  EXPECT_EQ(n, static_cast<int>(Tree.Children(ui::DbTreeModel::kNone).size()));
  EXPECT_EQ(FolderField(places, "Fld_order"), std::to_string(before));
}

TEST_F(TreeOrderingTest, MoveUpOnlyWithFocusAndNeverWhileSorted) {
  const int parent = Ordered("Parent", -1, 20);
  Ordered("A", parent, 1);
  const int b = Ordered("B", parent, 2);
  OpenTree();
  const std::string p = std::to_string(parent);
  const std::vector<std::string> unchanged{"A:1:" + p + "1", "B:2:" + p + "2"};

  // With the tree not focused, MoveFolder returns at once.
  Focus(b);
  FolderWindows.Focused = false;
  Folders->Action_fldUpExecute();
  EXPECT_EQ(Level(parent), unchanged);

  FolderWindows.Focused = true;
  // On a sorted tree the call shows only the notice and removes the sorting; the next call then
  // moves B above A.
  Tree.SetSortField("Folder", false);
  Dialogs.Expect(ui::TPromptKind::kMessage, kReorderSortingMessage, ui::TScriptAnswer{});
  Folders->Action_fldUpExecute();
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(Level(parent), unchanged) << "the notice moves nothing";
  EXPECT_TRUE(Tree.SortField().empty()) << "the sorting is removed";

  Folders->Action_fldUpExecute();
  EXPECT_EQ(Level(parent), (std::vector<std::string>{"B:1:" + p + "1", "A:2:" + p + "2"}));
}

TEST_F(TreeOrderingTest, DraggingFoldersReordersOrReparentsButNeverUnderThemselves) {
  const int parent = Ordered("Parent", -1, 20);
  const int a = Ordered("A", parent, 1);
  const int b = Ordered("B", parent, 2);
  const int c = Ordered("C", parent, 3);
  const int d = Ordered("D", parent, 4);
  const int deep = Ordered("Deep", a, 1);
  OpenTree();
  const std::string p = std::to_string(parent);
  const auto node = [&](int id) { return Tree.NodeOfKey(id); };

  // Ctrl: D and A go before B; the level is numbered from 0.
  Pane->folderMoveMode = true;
  // In move mode (folderMoveMode) Reorder takes B's level A, B, C, D, drops D and A, and inserts
  // them before B: D, A, B, C, numbered 0 to 3. The call also resets folderMoveMode.
  ASSERT_TRUE(Folders->dxDBTreeList_folderMoveTo({d, a}, node(b), ui::DropZone::Child, false));
  EXPECT_FALSE(Pane->folderMoveMode);
  EXPECT_EQ(Level(parent),
            (std::vector<std::string>{"D:0:" + p + "0", "A:1:" + p + "1", "B:2:" + p + "2", "C:3:" + p + "3"}));
  EXPECT_EQ(CurrentName(), "D") << "the first dragged folder";
  // Only the dragged rows are posted, so Deep keeps its parent and moves with A.
  EXPECT_EQ(FolderField(deep, "Parent"), std::to_string(a)) << "a child goes along with its folder";

  // Onto itself or a descendant: refused in both modes, nothing posted.
  const std::vector<std::string> before = Level(parent);
  // Three drops are refused: Parent onto its child A, A onto its child Deep, and C onto itself.
  // Each fails on node == target or CanMove before anything is posted.
  for (bool ctrl : {true, false}) {
    EXPECT_FALSE(Folders->dxDBTreeList_folderMoveTo({parent}, node(a), ui::DropZone::Child, ctrl)) << ctrl;
    EXPECT_FALSE(Folders->dxDBTreeList_folderMoveTo({a}, node(deep), ui::DropZone::Child, ctrl)) << ctrl;
    EXPECT_FALSE(Folders->dxDBTreeList_folderMoveTo({c}, node(c), ui::DropZone::Child, ctrl)) << ctrl;
  }
  EXPECT_EQ(FolderField(parent, "Parent"), "-1");
  EXPECT_EQ(FolderField(a, "Parent"), p);
  EXPECT_EQ(Level(parent), before);

  // Without Ctrl: children of the target.
  ASSERT_TRUE(Folders->dxDBTreeList_folderMoveTo({c, d}, node(b), ui::DropZone::Child, false));
  // Reparent posted B as the new Parent of C and D and reread the rows, so the model now nests C
  // under B.
  EXPECT_EQ(FolderField(c, "Parent"), std::to_string(b));
  EXPECT_EQ(FolderField(d, "Parent"), std::to_string(b));
  EXPECT_EQ(Tree.ParentOf(node(c)), node(b));
}

// A notes tree over the data module's notes list showing a collection.
class NotesCollectionTree : public OrderableTree {
 public:
  // Reports the note tree's component name, so a collection statement on the list switches
  // ordering to link rows.
  NotesCollectionTree(ui::DbTreeModel& tree, molvex::TMolvexQuery& list) : tree_(tree), list_(list) {}
  std::string ComponentName() const override { return "dxDBTreeList_note"; }
  ui::DbTreeModel& Tree() override { return tree_; }
  std::string ListStatement() const override { return list_.SQL().Text(); }
  // Records the key and the live flag it sees during the call, then either throws or reopens the
  // list and relocates the note.
  void RefreshModule(std::int64_t key) override {
    Refreshes.push_back(std::to_string(key) + (Live ? " live" : " not live"));
    if (Fail) throw std::runtime_error("refresh failed");
    list_.Close();
    list_.Open();
    list_.Locate("Note_ID", Variant(key), 0);
  }
  bool* WindowLive() override { return &Live; }

  bool Live = true;
  bool Fail = false;
  std::vector<std::string> Refreshes;

 private:
  ui::DbTreeModel& tree_;
  molvex::TMolvexQuery& list_;
};

// Three notes share the same note rows (order 1, key 11) and differ only in their link rows. The
// test shows that moves rewrite link_rec and leave the notes alone.
TEST_F(TreeOrderingTest, ACollectionRenumbersItsLinkRowsNotItsNotes) {
  const int collection = Folder("Reading list", -1, "Notes", "L");
  std::vector<int> notes, links;
  for (const char* title : {"First", "Second", "Third"}) {
    notes.push_back(
        Insert("note", "Title, Parent, Note_order, Parent_order, Deleted", QuotedLiteral(title) + ", -1, 1, 11, ''"));
    // The link rows get Link_order 1, 2, 3 and Link_parent_order 11, 12, 13 under parent -1.
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_parent, Link_order, "
         "Link_parent_order, Link_relationship) values ('Folder', " +
         std::to_string(collection) + ", 'Note', " + std::to_string(notes.back()) + ", -1, " +
         std::to_string(notes.size()) + ", 1" + std::to_string(notes.size()) + ", '')");
    links.push_back(std::stoi(One("select max(Link_ID) from link_rec")));
  }
  const auto noteRows = [&] {
    return One("select count(*) from note where Note_order = 1 and Parent_order = 11 and Parent = -1");
  };
  ASSERT_EQ(noteRows(), "3");
  molvex::TMolvexQuery& list = *Module().Query_note;
  OpenQuery(&list, CollectionStatement(*FolderModuleOfType("Notes"), collection));
  TDataSource source;
  source.SetDataSet(&list);
  ui::DbTreeModel tree;
  tree.SetFields("Link_ID", "Link_parent");
  tree.SetDataSource(&source);
  NotesCollectionTree notesTree(tree, list);
  ASSERT_TRUE(list.Locate("Note_ID", Variant(notes[2]), 0));

  // Third's link moves from 3 to 2, and Second's link takes 3; then all three are renumbered by
  // Link_ID in tree order. RefreshModule gets the note's ID, because RecordKey stays Note_ID.
  Frame->MoveRecord(true, notesTree);
  const auto link = [&](int i, const char* field) {
    return One(std::string("select ") + field + " from link_rec where Link_ID = " + std::to_string(links[i]));
  };
  EXPECT_EQ(link(0, "Link_order"), "1");
  EXPECT_EQ(link(2, "Link_order"), "2");
  EXPECT_EQ(link(1, "Link_order"), "3");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(link(i, "Link_parent"), "-1");
    EXPECT_EQ(link(i, "Link_parent_order"), "1" + link(i, "Link_order"));
  }
  EXPECT_EQ(noteRows(), "3") << "the notes themselves keep their rows";
  // "not live" shows that LiveFlagCleared held the flag down during the refresh; it is restored
  // afterwards.
  EXPECT_EQ(notesTree.Refreshes, (std::vector<std::string>{std::to_string(notes[2]) + " not live"}));
  EXPECT_TRUE(notesTree.Live);

  // A refresh that fails still leaves the window live.
  notesTree.Fail = true;
  ASSERT_TRUE(list.Locate("Note_ID", Variant(notes[2]), 0));
  // The exception passes out of MoveRecord, but the flag's guard still restores Live.
  EXPECT_THROW(Frame->MoveRecord(true, notesTree), std::runtime_error);
  EXPECT_TRUE(notesTree.Live);

  // A link row under a parent whose digits and order pass the field.
  Exec("update link_rec set Link_parent = 21474836, Link_order = 48 where Link_ID = " + std::to_string(links[1]));
  notesTree.Fail = false;
  // Reopening makes the dataset show Link_parent 21474836 and Link_order 48 for the updated row.
  list.Close();
  list.Open();
  ASSERT_TRUE(list.Locate("Link_ID", Variant(links[1]), 0));
  // Link_order is set to 5, but Link_parent_order is built from the 48 the dataset still shows.
  // 21474836 joined to 48 passes the 32-bit range and is capped.
  Frame->Ordering().SetRecordOrder(5, notesTree, "Link_order");
  EXPECT_EQ(link(1, "Link_order"), "5");
  EXPECT_EQ(link(1, "Link_parent_order"), "2147483647");
  // Detaches the local model from its source before both go out of scope, as the fixture's
  // teardown does for its own tree.
  tree.SetDataSource(nullptr);
}

}  // namespace
}  // namespace lumora::core::testing
