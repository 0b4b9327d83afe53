#pragma once
// DbTreeModel: the nodes of a data-aware tree list, built from a key, a
// parent and an image field of a dataset (Folder_ID / Parent / Fld_type_ID,
// Note_ID / Parent or Link_ID / Link_parent, Category_ID / Parent). The
// fields can be switched at run time; each switch rebuilds.
//
// Building (Rebuild, also on every change of the whole dataset): one walk
// over all rows (the tree loads all records) reads key, parent, image and
// the order and sort values, with a key map from key to node:
//  1. A row whose key was seen before is left out and its key reported
//     (DuplicateKeys, logged): the first row keeps the key. A row with a
//     null key is a node without key: it shows at the top level and can be
//     no parent.
//  2. A parent that is null, -1 or not a key of the rows puts the node at
//     the top level.
//  3. A parent chain that loops (a node its own parent, two nodes each
//     other's) is cut at the loop's first node in dataset order, which then
//     shows at the top level (LoopNodes, logged); every record stays
//     reachable and nothing walks forever.
//  4. Children keep dataset order, or the order field's (a null order
//     counts as 1, ties keep dataset order), or, while a column is sorted,
//     that field's values.
// Every step is linear in the rows except the sort of each sibling list.
//
// Nodes are numbered 0 .. NodeCount()-1 in dataset order; -1 stands for
// none and, as a parent, for the top level. Expand state and selection are
// kept by key, so they survive any rebuild (keys that went are dropped);
// the focused node is the dataset's current record.
//
// Drops (DragOver, Drop): a drop from this tree itself (same control name
// and key field) is an internal move: it is refused when a dragged node
// would go onto itself or under its own descendants (CanMove), otherwise
// each dragged node is handed to MoveTo (the window writes Parent and the
// order fields; this model never writes tree fields). Before any handler
// runs the target node becomes the dataset's current record. Then OnDrop
// decides; a drop nobody handles changes nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/model/grid/dataset_rows.h"
#include "platform/ui/model/tree/drag_payload.h"
#include "platform/ui/model/tree/tree_drop.h"

namespace lumora::ui {

class DbTreeModel {
 public:
  static constexpr int kNone = -1;

  DbTreeModel();
  ~DbTreeModel();
  DbTreeModel(const DbTreeModel&) = delete;
  DbTreeModel& operator=(const DbTreeModel&) = delete;

  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return rows_.DataSet(); }
  DatasetRows& Rows() { return rows_; }

  // The control's name (drag sources and internal moves are told by it).
  std::string name;

  // Fields. Setting them rebuilds.
  void SetFields(const std::string& key, const std::string& parent, const std::string& image = {});
  void SetOrderField(const std::string& order);
  const std::string& KeyField() const { return keyField_; }
  const std::string& ParentField() const { return parentField_; }
  const std::string& ImageField() const { return imageField_; }
  const std::string& OrderField() const { return orderField_; }
  // Siblings by a field's values (numbers as numbers, text without regard
  // to ASCII case); an empty field returns to the stored order.
  void SetSortField(const std::string& field, bool descending);
  const std::string& SortField() const { return sortField_; }

  void Rebuild();
  // Refreshes the dataset and rebuilds; the focused node is found again by
  // its key, expand state and selection are kept by key.
  void Refresh();

  // Structure.
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  bool Valid(int node) const { return node >= 0 && node < NodeCount(); }
  // Children of a node, or the top-level nodes for -1.
  const std::vector<int>& Children(int node) const;
  int ChildCount(int node) const { return static_cast<int>(Children(node).size()); }
  bool HasChildren(int node) const { return ChildCount(node) > 0; }
  int ParentOf(int node) const;
  // The place among its siblings (0-based).
  int Position(int node) const;
  // Depth first, each node before its children, siblings in order.
  std::vector<int> Descendants(int node) const;
  // Nearest first.
  std::vector<int> Ancestors(int node) const;
  // 0 for a top-level node.
  int Level(int node) const;
  bool IsAncestor(int ancestor, int node) const;

  // Node data.
  bool HasKey(int node) const;
  std::int64_t Key(int node) const;
  // The image field's value, -1 when null or there is none.
  int ImageIndex(int node) const;
  int RowOf(int node) const;
  TBookmark Bookmark(int node) const;
  int NodeOfRow(int row) const;
  int NodeOfKey(std::int64_t key) const;
  int NodeOfBookmark(const TBookmark& bookmark) const;
  // A field's display text (read through the row cache).
  std::string Text(int node, const std::string& field);

  // Damaged data found by the last build.
  const std::vector<std::int64_t>& DuplicateKeys() const { return duplicates_; }
  const std::vector<int>& LoopNodes() const { return loops_; }

  // Focus: the dataset's current record.
  int FocusedNode() const;
  // Makes the node the current record; false for an invalid node.
  bool SetFocusedNode(int node);

  // Selection, by key, in the order the user selected.
  void Select(int node);  // only this node
  void ToggleSelected(int node);
  void SetSelected(int node, bool selected);
  void ClearSelection();
  bool IsSelected(int node) const;
  int SelectedCount() const { return static_cast<int>(selectedNodes_.size()); }
  std::vector<int> SelectedNodes() const { return selectedNodes_; }

  // Expand state, by key.
  bool IsExpanded(int node) const;
  void SetExpanded(int node, bool expanded);
  // The node and all its descendants.
  void SetBranchExpanded(int node, bool expanded);
  void ExpandAll();
  void CollapseAll();
  // The expanded nodes (those with a key that is expanded), any order.
  std::vector<int> ExpandedNodes() const;

  // Whether node may go under newParent (-1: the top level): never onto
  // itself or under its own descendants.
  bool CanMove(int node, int newParent) const;

  // Edits one field of a node through the dataset (Edit, write, Post, so
  // the dataset's events run); an error cancels the edit and passes on.
  void SetText(int node, const std::string& field, const std::string& text);

  // Drag source: the selected nodes' keys in selection order (the focused
  // node when nothing is selected); withDescendants appends each selected
  // node's descendants, every key once. The text is left to the window.
  DragPayload MakeDragPayload(const std::string& kind, bool withDescendants) const;

  // Drop target. ctrlChildBecomesBefore: Ctrl on a node's middle inserts
  // before it as a sibling.
  bool ctrlChildBecomesBefore = false;
  // The cursor for a drag over target (-1: below the rows) in zone.
  DragCursor DragOver(const DragPayload& payload, int target, DropZone zone, const DropModifiers& mods);
  // Whether the drop was handled.
  bool Drop(const DragPayload& payload, int target, DropZone zone, const DropModifiers& mods);
  // The window's decision on a drop (handled or not), and its optional
  // refusal while dragging over (false refuses).
  std::function<bool(const DragPayload&, int target, DropZone, const DropModifiers&)> OnDrop;
  std::function<bool(const DragPayload&, int target, DropZone, const DropModifiers&)> OnDragOver;
  // The window's move of a node under newParent (-1: top level) to a place
  // among its children; answers whether it moved it.
  std::function<bool(int node, int newParent, int position)> MoveTo;
  // Where a drop in zone over target puts nodes: the new parent and place.
  void DropPlace(int target, DropZone zone, int& newParent, int& position) const;
  bool IsInternal(const DragPayload& payload) const;

  // Notifications. OnAboutToRebuild: before the nodes change; OnReset
  // (structureChanged): after a rebuild; without a change of structure
  // only the nodes' texts may differ.
  std::function<void()> OnAboutToRebuild;
  std::function<void(bool structureChanged)> OnReset;
  std::function<void(int node)> OnCurrentChanged;
  std::function<void(int node)> OnNodeChanged;

  // Statistics for tests and benchmarks.
  int Builds() const { return builds_; }

 private:
  struct Node {
    std::int64_t key = 0;
    std::int64_t parentKey = -1;
    std::int64_t order = 0;
    double sortNumber = 0;
    std::string sortText;
    TBookmark bookmark;
    int row = -1;
    int image = -1;
    int parent = -1;
    int position = 0;
    bool hasKey = false;
  };

  void Build();
  void Clear();
  void LinkParents();
  void CutLoops();
  void SortSiblings(std::vector<int>& list);
  void SyncSelection();
  bool SameStructure(const std::vector<int>& oldParents, const std::vector<std::vector<int>>& oldChildren,
                     const std::vector<int>& oldTop) const;

  DatasetRows rows_;
  std::string keyField_, parentField_, imageField_, orderField_, sortField_;
  bool sortDescending_ = false;
  bool sortNumeric_ = false;

  std::vector<Node> nodes_;
  std::vector<int> top_;
  std::vector<std::vector<int>> children_;
  std::vector<int> rowToNode_;
  std::map<std::int64_t, int> byKey_;
  mutable std::map<TBookmark, int> byBookmark_;
  mutable bool bookmarksIndexed_ = false;
  std::vector<std::int64_t> duplicates_;
  std::vector<int> loops_;

  std::set<std::int64_t> expanded_;
  std::vector<std::int64_t> selectedKeys_;
  std::vector<int> selectedNodes_;
  int builds_ = 0;
  bool building_ = false;
};

}  // namespace lumora::ui
