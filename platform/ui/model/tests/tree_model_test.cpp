// DbTreeModel over the in-memory dataset: structure from key and parent
// fields, damaged data, order and sort, state kept by key, moves, drags and
// drops through the model's own API.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset/data_link.h"
#include "platform/ui/model/tree/db_tree_model.h"
#include "platform/ui/model/tests/tree_fixture.h"

namespace lumora::ui {
namespace {

using testing::FillTree;
using testing::TreeRow;

// Load fills the in-memory dataset and names the model tree, which later appears as the drag
// source. It keys the model by ID and Parent, with Kind as the image field. N turns a key into a
// node index, and a key below zero in ChildKeys means the top level, node -1.
class TreeModelTest : public ::testing::Test {
 protected:
  void Load(const std::vector<TreeRow>& rows, const std::string& key = "ID", const std::string& parent = "Parent") {
    FillTree(ds_, rows);
    source_.SetDataSet(&ds_);
    model_.name = "tree";
    model_.SetDataSource(&source_);
    model_.SetFields(key, parent, "Kind");
  }
  int N(std::int64_t key) const { return model_.NodeOfKey(key); }
  std::vector<std::int64_t> KeysOf(const std::vector<int>& nodes) const {
    std::vector<std::int64_t> keys;
    for (int n : nodes) keys.push_back(model_.Key(n));
    return keys;
  }
  std::vector<std::int64_t> ChildKeys(std::int64_t key) const { return KeysOf(model_.Children(key < 0 ? -1 : N(key))); }
  std::int64_t CurrentID() { return ds_.FieldByName("ID")->AsLargeInt(); }

  TMemDataSet ds_;
  TDataSource source_;
  DbTreeModel model_;
};

using Keys = std::vector<std::int64_t>;

// Key 4's parent 99 has no row, so 4 sits at the top beside 1. Position is the index among
// siblings: 3 is the second child of 1, so its position is 1. Level counts ancestors.
TEST_F(TreeModelTest, BuildsFromKeyAndParentWithMissingParentsAtTheTop) {
  Load({{1, -1}, {2, 1}, {3, 1}, {4, 99}});
  EXPECT_EQ(ChildKeys(-1), (Keys{1, 4}));
  EXPECT_EQ(ChildKeys(1), (Keys{2, 3}));
  EXPECT_EQ(model_.Position(N(3)), 1);
  EXPECT_EQ(KeysOf(model_.Descendants(N(1))), (Keys{2, 3}));
  EXPECT_EQ(KeysOf(model_.Ancestors(N(3))), (Keys{1}));
  EXPECT_EQ(model_.Level(N(3)), 1);
  EXPECT_EQ(model_.Level(N(4)), 0);
  EXPECT_TRUE(model_.HasChildren(N(1)));
  EXPECT_FALSE(model_.HasChildren(N(2)));
  EXPECT_TRUE(model_.DuplicateKeys().empty());
  EXPECT_TRUE(model_.LoopNodes().empty());
}

TEST_F(TreeModelTest, DescendantsAreDepthFirstInSiblingOrder) {
  Load({{1, -1}, {2, 1}, {3, 2}, {4, 1}, {5, 3}, {6, 4}, {7, -1}});
  // Depth first in sibling order: 2's subtree, 2, 3 and 5, comes before 4 and 6. Ancestors run
  // nearest first.
  EXPECT_EQ(KeysOf(model_.Descendants(N(1))), (Keys{2, 3, 5, 4, 6}));
  EXPECT_EQ(KeysOf(model_.Ancestors(N(5))), (Keys{3, 2, 1}));
  EXPECT_EQ(model_.Level(N(5)), 3);
  EXPECT_TRUE(model_.Descendants(N(7)).empty());
}

TEST_F(TreeModelTest, SwitchingToLinkFieldsShowsOneNoteUnderTwoParents) {
  // Note 3 is outlined under notes 1 and 2: two link rows, one note.
  Load({{1, -1, "one", {}, 0, 10, -1}, {2, -1, "two", {}, 0, 11, -1}, {3, -1, "three", {}, 0, 12, 10},
        {3, -1, "three", {}, 0, 13, 11}});
  // Keyed by the note the second row of note 3 is a duplicate.
  EXPECT_EQ(model_.NodeCount(), 3);
  EXPECT_EQ(model_.DuplicateKeys(), (Keys{3}));

  // SetFields rebuilds on the link fields, giving four distinct keys with 12 under 10 and 13 under
  // 11. Both nodes read the same name from their own rows.
  model_.SetFields("Link_ID", "Link_parent", "Kind");
  EXPECT_TRUE(model_.DuplicateKeys().empty());
  ASSERT_EQ(ChildKeys(-1), (Keys{10, 11}));
  ASSERT_EQ(ChildKeys(10), (Keys{12}));
  ASSERT_EQ(ChildKeys(11), (Keys{13}));
  EXPECT_EQ(model_.Text(N(12), "Name"), "three");
  EXPECT_EQ(model_.Text(N(13), "Name"), "three");
}

TEST_F(TreeModelTest, DuplicateKeyKeepsTheFirstRow) {
  // Children of key 1 attach to the first row's node, and the second row with key 1, dataset row 2
  // counting from 0, gets no node.
  Load({{1, -1, "first"}, {2, 1}, {1, -1, "second"}, {3, 1}});
  EXPECT_EQ(model_.DuplicateKeys(), (Keys{1}));
  EXPECT_EQ(model_.Text(N(1), "Name"), "first");
  EXPECT_EQ(ChildKeys(1), (Keys{2, 3}));
  EXPECT_EQ(model_.NodeOfRow(2), -1);
  EXPECT_EQ(model_.RowOf(N(3)), 3);
}

TEST_F(TreeModelTest, LoopsLoadAtTheTopWithoutHanging) {
  // 1 is its own parent; 2 and 3 are each other's; 4 hangs below the loop.
  Load({{1, 1}, {2, 3}, {3, 2}, {4, 3}, {5, -1}});
  // Each loop is broken by lifting one node to the top: 1, and 2, which comes before 3 in dataset
  // order. The rest of each loop hangs beneath it, and LoopNodes lists the lifted nodes.
  EXPECT_EQ(ChildKeys(-1), (Keys{1, 2, 5}));
  EXPECT_EQ(ChildKeys(2), (Keys{3}));
  EXPECT_EQ(ChildKeys(3), (Keys{4}));
  EXPECT_EQ(KeysOf(model_.LoopNodes()), (Keys{1, 2}));
  EXPECT_EQ(KeysOf(model_.Descendants(N(2))), (Keys{3, 4}));
  EXPECT_EQ(KeysOf(model_.Ancestors(N(4))), (Keys{3, 2}));
}

TEST_F(TreeModelTest, ChildrenFollowTheOrderFieldThenTheSortedColumn) {
  // Ord 5, 5, 9 and a null (counts as 1); ties keep dataset order.
  Load({{1, -1}, {2, 1, "b", 5}, {3, 1, "c", 9}, {4, 1, "a", 5}, {5, 1, "d"}});
  // Without an order field, children keep dataset order.
  EXPECT_EQ(ChildKeys(1), (Keys{2, 3, 4, 5}));
  model_.SetOrderField("Ord");
  // Ord gives 2→5, 3→9, 4→5 and 5→null taken as 1, so the order is 5, 2, 4, 3. Keys 2 and 4 tie at
  // 5 and keep dataset order, which puts 4 at position 2.
  EXPECT_EQ(ChildKeys(1), (Keys{5, 2, 4, 3}));
  EXPECT_EQ(model_.Position(N(4)), 2);
  model_.SetSortField("Name", true);
  // Names are b, c, a and d for keys 2 to 5, so true sorts by name descending and overrides the
  // order field.
  EXPECT_EQ(ChildKeys(1), (Keys{5, 3, 2, 4}));
  model_.SetSortField("Ord", false);  // numbers as numbers: 9 after 5
  // Sorting Ord ascending puts the null first and 9 last.
  EXPECT_EQ(ChildKeys(1), (Keys{5, 2, 4, 3}));
  model_.SetSortField("", false);
  // An empty sort field falls back to the order field.
  EXPECT_EQ(ChildKeys(1), (Keys{5, 2, 4, 3}));
}

TEST_F(TreeModelTest, ExpandStateSelectionAndFocusSurviveARebuildByKey) {
  Load({{1, -1}, {2, 1}, {3, 1}, {4, -1}, {5, 4}});
  model_.SetExpanded(N(1), true);
  model_.SetExpanded(N(4), true);
  model_.SetSelected(N(3), true);
  model_.SetSelected(N(2), true);
  ASSERT_TRUE(model_.SetFocusedNode(N(3)));
  int resets = 0;
  bool structure = false;
  model_.OnReset = [&](bool changed) {
    ++resets;
    structure = changed;
  };

  // A row inserted in front renumbers every node; key 4 goes away.
  ds_.First();
  // Inserting on the first row puts 6 in front of every node and shifts all node indexes, so only
  // a rebuild by key can keep the state.
  ds_.Insert();
  ds_.FieldByName("ID")->SetAsInteger(6);
  ds_.FieldByName("Parent")->SetAsInteger(-1);
  ds_.Post();
  // Locate makes 4 current so that Delete removes it, and its expanded state goes with it.
  ASSERT_TRUE(ds_.Locate("ID", Variant(4), 0));
  ds_.Delete();
  // The post and the delete together reset the tree at least twice, and structure holds the flag
  // of the last reset.
  EXPECT_GE(resets, 2);
  EXPECT_TRUE(structure);
  EXPECT_TRUE(model_.IsExpanded(N(1)));
  EXPECT_EQ(model_.ExpandedNodes(), (std::vector<int>{N(1)}));
  // Selection keeps the order in which nodes were selected: 3, then 2.
  EXPECT_EQ(KeysOf(model_.SelectedNodes()), (Keys{3, 2}));

  ASSERT_TRUE(model_.SetFocusedNode(N(3)));
  // Refresh keeps both the focused node and the dataset's current record on key 3.
  model_.Refresh();
  EXPECT_EQ(model_.FocusedNode(), N(3));
  EXPECT_EQ(CurrentID(), 3);
}

// SetText edits and posts through the dataset. BeforePost sees edit state and the new name, the
// dataset ends in browse, and every reset reports no structure change.
TEST_F(TreeModelTest, EditPostsThroughTheDatasetAndKeepsTheStructure) {
  Load({{1, -1}, {2, 1}});
  TDataSetState seenState = TDataSetState::dsInactive;
  std::string seenName;
  ds_.BeforePost = [&](TDataSet* ds) {
    seenState = ds->State();
    seenName = ds->FieldByName("Name")->AsString();
  };
  std::vector<bool> resets;
  model_.OnReset = [&](bool changed) { resets.push_back(changed); };
  model_.SetText(N(2), "Name", "renamed");
  EXPECT_EQ(seenState, TDataSetState::dsEdit);
  EXPECT_EQ(seenName, "renamed");
  EXPECT_EQ(model_.Text(N(2), "Name"), "renamed");
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  for (bool changed : resets) EXPECT_FALSE(changed);

  // A refused post leaves the record as it was.
  ds_.BeforePost = [](TDataSet*) { throw std::runtime_error("no"); };
  // The exception from BeforePost passes out of SetText. The dataset returns to browse and the
  // earlier posted name stays.
  EXPECT_THROW(model_.SetText(N(2), "Name", "other"), std::runtime_error);
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(model_.Text(N(2), "Name"), "renamed");
}

// A node cannot go under itself or any of its descendants, so 1 under 2, 3 or 4 and 2 under 3 are
// refused. The top level, -1, and unrelated nodes such as 5 are allowed.
TEST_F(TreeModelTest, CanMoveRefusesANodeOntoItselfOrItsDescendants) {
  Load({{1, -1}, {2, 1}, {3, 2}, {4, 1}, {5, -1}});
  struct Case {
    std::int64_t node, parent;
    bool can;
  } cases[] = {{1, 1, false}, {1, 2, false}, {1, 3, false}, {1, 4, false}, {1, 5, true}, {1, -1, true},
               {3, 1, true},  {3, 5, true},  {2, 3, false}, {3, 3, false}, {5, 3, true}};
  for (const auto& c : cases)
    EXPECT_EQ(model_.CanMove(N(c.node), c.parent < 0 ? -1 : N(c.parent)), c.can) << c.node << " under " << c.parent;
}

TEST_F(TreeModelTest, DragPayloadHasSelectionOrderThenDescendantsOnce) {
  Load({{1, -1}, {2, 1}, {3, 2}, {4, 1}, {5, -1}, {6, 5}});
  model_.SetSelected(N(5), true);
  model_.SetSelected(N(1), true);
  model_.SetSelected(N(2), true);
  // With descendants, the selection order 5, 1, 2 comes first, then each selected node's
  // descendants not yet listed: 6 from 5, then 3 and 4 from 1. 2's child 3 is already in the list.
  // selectedCount counts only the three selected nodes.
  DragPayload p = model_.MakeDragPayload("Folder", true);
  EXPECT_EQ(p.source, "tree");
  EXPECT_EQ(p.kind, "Folder");
  EXPECT_EQ(p.keyField, "ID");
  EXPECT_EQ(p.keys, (Keys{5, 1, 2, 6, 3, 4}));
  EXPECT_EQ(p.selectedCount, 3u);
  EXPECT_EQ(model_.MakeDragPayload("Folder", false).keys, (Keys{5, 1, 2}));
  // Nothing selected: the focused node.
  model_.ClearSelection();
  model_.SetFocusedNode(N(4));
  EXPECT_EQ(model_.MakeDragPayload("Folder", false).keys, (Keys{4}));
}

// Calls are recorded as keys, so the expected list can be written without node indexes.
struct MoveCall {
  std::int64_t node, parent;
  int position;
  bool operator==(const MoveCall&) const = default;
};

TEST_F(TreeModelTest, InternalDropOntoADescendantIsRefusedAndCallsNobody) {
  Load({{1, -1}, {2, 1}, {3, 2}, {4, -1}});
  int moves = 0, drops = 0;
  // The comma expression counts the call and then returns true.
  model_.MoveTo = [&](int, int, int) { return ++moves, true; };
  model_.OnDrop = [&](const DragPayload&, int, DropZone, const DropModifiers&) { return ++drops, true; };
  model_.Select(N(1));
  DragPayload p = model_.MakeDragPayload("Folder", false);
  ds_.Locate("ID", Variant(4), 0);
  // For a drag of 1, every zone on 1 and its descendants shows Refused, and Drop returns false.
  for (std::int64_t target : {1, 2, 3})
    for (DropZone zone : {DropZone::Child, DropZone::Before, DropZone::After}) {
      // Beside 2 or 3 is under 1 or 2 as well.
      EXPECT_EQ(model_.DragOver(p, N(target), zone, {}), DragCursor::Refused) << target << DropZoneName(zone);
      EXPECT_FALSE(model_.Drop(p, N(target), zone, {}));
    }
  // Dropping 1 as a child of the unrelated node 4 is allowed.
  EXPECT_EQ(model_.DragOver(p, N(4), DropZone::Child, {}), DragCursor::AddChild);
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(drops, 0);
  EXPECT_EQ(CurrentID(), 4);  // the refused drop did not move the dataset
}

TEST_F(TreeModelTest, InternalDropHandsEachDraggedRootToMoveToThenTheHandler) {
  Load({{1, -1}, {2, 1}, {3, 1}, {4, -1}, {5, 4}, {6, 5}});
  std::vector<MoveCall> calls;
  std::vector<std::int64_t> currentAtDrop;
  model_.MoveTo = [&](int node, int parent, int position) {
    calls.push_back({model_.Key(node), parent < 0 ? -1 : model_.Key(parent), position});
    return true;
  };
  model_.OnDrop = [&](const DragPayload&, int, DropZone, const DropModifiers&) {
    currentAtDrop.push_back(CurrentID());
    return false;
  };
  // 5 and its child 6 dragged: 6 moves with 5.
  model_.SetSelected(N(5), true);
  model_.SetSelected(N(6), true);
  DragPayload p = model_.MakeDragPayload("Folder", false);
  // Before 3, in a drag from the tree itself, shows Insert.
  EXPECT_EQ(model_.DragOver(p, N(3), DropZone::Before, {}), DragCursor::Insert);
  EXPECT_TRUE(model_.Drop(p, N(3), DropZone::Before, {}));
  EXPECT_TRUE(model_.Drop(p, N(3), DropZone::After, {}));
  EXPECT_TRUE(model_.Drop(p, N(1), DropZone::Child, {}));
  EXPECT_TRUE(model_.Drop(p, -1, DropZone::After, {}));
  // Before 3 is position 1 under 1, and After 3 is position 2. Child of 1 appends at 2, after 2
  // and 3. After with no target appends at the top level, after 1 and 4.
  EXPECT_EQ(calls, (std::vector<MoveCall>{{5, 1, 1}, {5, 1, 2}, {5, 1, 2}, {5, -1, 2}}));
  // OnDrop runs after MoveTo with the target made current, 3 and then 1; the drop with no target
  // node still finds 1 current. Drop returns true because MoveTo handled the drop, though the
  // handler returned false.
  EXPECT_EQ(currentAtDrop, (Keys{3, 3, 1, 1}));
  // Without a MoveTo and with a handler that declines nothing is handled.
  model_.MoveTo = nullptr;
  EXPECT_FALSE(model_.Drop(p, N(3), DropZone::Before, {}));
}

TEST_F(TreeModelTest, DropFromAGridMakesTheTargetCurrentBeforeTheHandler) {
  Load({{1, -1}, {2, 1}, {3, -1}});
  // The payload's source is not this model's name, so the drop is no internal move and only OnDrop
  // runs.
  DragPayload grid;
  grid.source = "dxDBGrid1";
  grid.kind = "Reference";
  grid.keyField = "Ref_ID";
  grid.keys = {5, 2};
  grid.selectedCount = 2;
  struct Seen {
    std::int64_t current;
    std::string source, kind;
    Keys keys;
    DropZone zone;
  };
  std::vector<Seen> seen;
  model_.MoveTo = [&](int, int, int) {
    ADD_FAILURE() << "a drop from another control is no move";
    return false;
  };
  model_.OnDrop = [&](const DragPayload& p, int target, DropZone zone, const DropModifiers&) {
    EXPECT_EQ(model_.FocusedNode(), target);
    seen.push_back({CurrentID(), p.source, p.kind, p.keys, zone});
    return true;
  };
  // Starting on the first row shows that the drop itself made key 2 current.
  ds_.First();
  EXPECT_EQ(model_.DragOver(grid, N(2), DropZone::Child, {}), DragCursor::AddChild);
  EXPECT_EQ(model_.DragOver(grid, N(2), DropZone::After, {}), DragCursor::Add);
  EXPECT_TRUE(model_.Drop(grid, N(2), DropZone::Child, {}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].current, 2);
  EXPECT_EQ(seen[0].source, "dxDBGrid1");
  EXPECT_EQ(seen[0].kind, "Reference");
  EXPECT_EQ(seen[0].keys, (Keys{5, 2}));
  EXPECT_EQ(seen[0].zone, DropZone::Child);

  // The window may refuse while the pointer moves; then nothing runs.
  model_.OnDragOver = [](const DragPayload& p, int, DropZone, const DropModifiers&) { return p.kind == "Note"; };
  // OnDragOver accepts only Note payloads, so this Reference payload is refused.
  EXPECT_EQ(model_.DragOver(grid, N(3), DropZone::Child, {}), DragCursor::Refused);
  EXPECT_FALSE(model_.Drop(grid, N(3), DropZone::Child, {}));
  EXPECT_EQ(seen.size(), 1u);
  // The refused drop left the current record on 2.
  EXPECT_EQ(CurrentID(), 2);
  // An empty payload is refused.
  EXPECT_EQ(model_.DragOver(DragPayload(), N(3), DropZone::Child, {}), DragCursor::Refused);
}

TEST_F(TreeModelTest, ClosedDatasetAndUnknownFieldsGiveAnEmptyTree) {
  Load({{1, -1}, {2, 1}});
  model_.SetFields("Nope", "Parent");
  EXPECT_EQ(model_.NodeCount(), 0);
  EXPECT_TRUE(model_.Children(-1).empty());
  model_.SetFields("ID", "Nope");  // no parent field: everything at the top
  EXPECT_EQ(ChildKeys(-1), (Keys{1, 2}));
  // Closing the dataset empties the tree and drops the focus, and focusing node 0 then fails.
  ds_.Close();
  EXPECT_EQ(model_.NodeCount(), 0);
  EXPECT_EQ(model_.FocusedNode(), -1);
  EXPECT_FALSE(model_.SetFocusedNode(0));
}

}  // namespace
}  // namespace lumora::ui
