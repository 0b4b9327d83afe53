#pragma once
// Tree ordering: moving the focused node of a tree list one place up or
// down among its siblings and numbering the siblings 1, 2, 3 ... again
// (MoveRecord), and the folder tree's own reordering (Move Up, Move Down,
// and dragging folders with Ctrl held).
//
// Trees by component name (the order is stored per row; Parent_order is
// the digits of |parent| followed by those of the order, record_text.h):
// | tree                 | key         | order      | renumbered       |
// |----------------------|-------------|------------|------------------|
// | dxDBTreeList_ref     | Ref_ID      | Ref_order  | bib              |
// | dxDBTreeList_note    | Note_ID     | Note_order | note             |
// | dxDBTreeList_task    | Task_ID     | Task_order | task             |
// | dxDBTreeList_chart   | Chart_ID    | Chart_order| chart            |
// | dxDBTreeList_cat     | Category_ID | Cat_order  | category         |
// | dxDBTreeList_folder  | Folder_ID   | Fld_order  | folder           |
// | any other (outline)  | Link_ID     | Link_order | link_rec         |
// A module tree whose list statement shows a collection (it contains
// "=link_rec.Link_to_ID") orders the collection's link rows instead
// (Link_ID, Link_order); whenever the tree's dataset has a field Link_ID
// the renumbering writes link_rec.
//
// MoveRecord (up or down, tree):
//  1. the tree's column sorting is cleared;
//  2. nothing more when CanMoveRecord says no;
//  3. key and order field by the table above;
//  4. the focused node's key and order (an empty order counts as 1);
//  5. the sibling at the focused position minus IsUp among the parent's
//     children (or the top-level nodes);
//  6. with the dataset's controls disabled (enabled again also on
//     failure): the focused row gets its order minus IsUp, the sibling
//     the focused row's old order (SetRecordOrder), the focused row is
//     located again; a sibling that cannot be located keeps its order;
//  7. the view re-reads: the folder tree its rows; a module tree its rows,
//     or, showing a collection, the module's refresh routine; any other
//     tree its module's refresh. The module window's window-live flag is
//     cleared meanwhile and put back afterwards, also when the refresh
//     raises;
//  8. the focused node is selected;
//  9. the focused node's siblings, in their new order, get 1 ... n, one
//     UPDATE each on Query_misc ("update folder set Fld_order=3,
//     Parent_order=13, Parent=-1 where Folder_ID=7"; at the top level the
//     parent is -1, so Parent_order is "1" followed by n).
// Rows posted through their dataset (steps 6 and the drag's step 3) get
// Parent_order with their order, as the record rules' before-post would
// compute it, so a dataset whose rules are not bound still sorts right.
// Parent_order and Link_parent_order are built as 64-bit numbers and
// written as 2147483647 when the joined digits pass the field's 32-bit
// range, so a deep or wide tree never makes the engine refuse an UPDATE
// half-way through a renumbering. Every SQL text here carries integers
// read from integer fields only.
//
// The folder tree's Ctrl-drag (dxDBTreeList_folderMoveTo, folderMoveMode
// or Ctrl alone on the drop):
//  1. the dragged folders go before the target as its siblings;
//  2. the target's parent key and the nodes of that level in their new
//     order;
//  3. controls disabled: each node of the level at 0-based position i is
//     located and posted with Parent the target's parent key and Fld_order
//     i (its before-post computes Parent_order);
//  4. the first dragged folder located again, controls enabled, the move
//     reported as handled, folderMoveMode cleared.
// Without Ctrl each dragged folder is posted with Parent its new parent
// (the target for a drop on a row's middle). Both refuse a folder dragged
// onto itself or onto one of its descendants and post nothing: such a
// folder would hang under itself and vanish from the tree. Dragging numbers
// a level from 0 while MoveRecord numbers from 1; both sort the same way.

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/folders/folder_opener.h"
#include "app/core/folders/orderable_tree.h"
#include "platform/ui/model/tree/tree_drop.h"

namespace lumora::core {

class FolderTree;
class TDataModule1;

inline constexpr const char* kFolderTreeName = "dxDBTreeList_folder";
inline constexpr const char* kCollectionMarker = "=link_rec.Link_to_ID";
inline constexpr const char* kReorderSortingMessage =
    "Reordering will not work when sorting is applied. Column sorting will be removed first.";

// The fields of a tree by the table above.
struct TreeOrderFields {
  std::string KeyField;    // "Folder_ID"
  std::string OrderField;  // "Fld_order"
  std::string Table;       // "folder"
  // The record key of the module's rows ("Note_ID"; the tree key for
  // folders and other trees), handed to the module's refresh routine.
  std::string RecordKey;
};
// Whether the component is one of the five module trees (references,
// notes, tasks, charts, categories).
bool IsModuleTree(const std::string& componentName);
TreeOrderFields OrderFieldsOf(const std::string& componentName, const std::string& listStatement);

// The renumbering statement of one sibling: key its key (Link_ID for link
// rows), n its number, parentKey the parent node's key (-1 at the top).
std::string RenumberStatement(const TreeOrderFields& fields, bool linkRows, std::int64_t key, int n,
                              std::int64_t parentKey);
// SetRecordOrder's two statements for a link row.
std::string LinkOrderStatement(std::int64_t number, std::int64_t linkID);
std::string LinkParentOrderStatement(std::int64_t linkParent, std::int64_t linkOrder, std::int64_t linkID);

class TreeOrdering {
 public:
  explicit TreeOrdering(TDataModule1& module);

  static int IsUp(bool up) { return up ? 1 : -1; }
  bool CanMoveRecord(bool up, OrderableTree& tree) const;
  // Gives the current row of the tree's dataset the order number (the
  // link row's two statements, or refresh, edit, set, post).
  void SetRecordOrder(std::int64_t number, OrderableTree& tree, const std::string& orderField);
  void MoveRecord(bool up, OrderableTree& tree);

 private:
  void ExecMisc(const std::string& sql);
  TDataModule1& module_;
};

// The folder tree as an orderable tree, with the folder pane's Move Up,
// Move Down and Ctrl-drag.
class FolderTreeOrdering : public OrderableTree {
 public:
  FolderTreeOrdering(TreeOrdering& ordering, FolderTree& pane, const TFolderServices& services);

  std::string ComponentName() const override { return kFolderTreeName; }
  ui::DbTreeModel& Tree() override;
  // "Remove Sorting" of the folder pane.
  void ClearSorting() override;
  // The folder query read again, on the same folder.
  void ReadRows() override;

  // "Move Up" (Ctrl+Up) and "Move Down" (Ctrl+Down): only while the tree
  // has the keyboard focus; a sorted tree shows kReorderSortingMessage and
  // loses its sorting instead of moving.
  void Action_fldUpExecute() { MoveFolder(true); }
  void Action_fldDownExecute() { MoveFolder(false); }

  // Folders dragged inside the tree (their keys, selected ones in drag
  // order) dropped on target in zone; ctrlAlone: Ctrl alone was held on
  // the drop. Answers whether the folders moved.
  bool dxDBTreeList_folderMoveTo(const std::vector<std::int64_t>& dragged, int target, ui::DropZone zone,
                                 bool ctrlAlone);

 private:
  void MoveFolder(bool up);
  bool Reorder(const std::vector<std::int64_t>& roots, int target);
  bool Reparent(const std::vector<std::int64_t>& roots, int newParent);
  bool PostFolder(std::int64_t key, std::int64_t parent, const std::int64_t* order);

  TreeOrdering& ordering_;
  FolderTree& pane_;
  TFolderServices s_;
};

}  // namespace lumora::core
