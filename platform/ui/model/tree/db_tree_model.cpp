/*
 * Turns the rows of a dataset, read through a DatasetRows cache, into a tree of numbered nodes
 * linked by a key field and a parent field. It answers structure, focus, selection, expand and
 * drag-and-drop queries on that tree. Rebuild guards against reentry and open edits; Build then
 * reads every row once, links parents through the key map, cuts parent loops, fills and sorts the
 * sibling lists, and reconciles selection and expand state with the new nodes. Node numbers hold
 * only until the next rebuild, so anything that must outlive one is held by key and looked up
 * again. The rows_ callbacks feed dataset events into Rebuild and the window's notifications, and
 * they stay muted while building_ is set.
 */
#include "platform/ui/model/tree/db_tree_model.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::ui {

namespace {

// Children returns it by reference for nodes that have no list, so the returned reference stays
// valid for the whole program.
const std::vector<int> kNoChildren;

// True for the types that Build reads with AsFloat and compares as numbers; dates and times count
// here, so they sort by their numeric value and not by their display text.
bool IsNumericField(const TField& field) {
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return true;
    default: return false;
  }
}

// Reads an integer field; false for a null or a value that is no number.
bool ReadIntegerField(const TField* field, std::int64_t& out) {
  if (!field || field->IsNull()) return false;
  try {
    out = field->AsLargeInt();
    return true;
  } catch (...) {
    return false;
  }
}

// Three-way compare that lower-cases only bytes below 128 and compares any other byte by its raw
// value; when one string is a prefix of the other, the shorter one is smaller. Example: "apple"
// against "Banana" meets 97 against 98 and returns -1, and "ab" against "abc" returns -1.
int CompareText(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 128) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 128) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

DbTreeModel::DbTreeModel() {
  // The lambdas capture this and are muted while building_ is set, because Build walking the rows
  // can raise them; a reset of the whole dataset rebuilds the tree.
  rows_.OnReset = [this] {
    if (!building_) Rebuild();
  };
  rows_.OnCurrentChanged = [this](int) {
    if (OnCurrentChanged && !building_) OnCurrentChanged(FocusedNode());
  };
  rows_.OnRowChanged = [this](int row) {
    if (OnNodeChanged && !building_) OnNodeChanged(NodeOfRow(row));
  };
}

// The callbacks are cleared before the source is detached, so detaching cannot call back into an
// object that is being destroyed.
DbTreeModel::~DbTreeModel() {
  rows_.OnReset = nullptr;
  rows_.OnCurrentChanged = nullptr;
  rows_.OnRowChanged = nullptr;
  rows_.SetDataSource(nullptr);
}

void DbTreeModel::SetDataSource(TDataSource* source) {
  // building_ mutes the reset that the new source raises, so the tree is built only once, by the
  // explicit Rebuild below.
  building_ = true;
  rows_.SetDataSource(source);
  building_ = false;
  Rebuild();
}

void DbTreeModel::SetFields(const std::string& key, const std::string& parent, const std::string& image) {
  keyField_ = key;
  parentField_ = parent;
  imageField_ = image;
  Rebuild();
}

void DbTreeModel::SetOrderField(const std::string& order) {
  orderField_ = order;
  Rebuild();
}

void DbTreeModel::SetSortField(const std::string& field, bool descending) {
  sortField_ = field;
  sortDescending_ = descending;
  Rebuild();
}

void DbTreeModel::Rebuild() {
  if (building_) return;
  // An edit or insert under way ends with a post or cancel, which rebuilds;
  // reading the rows now would move the dataset and end it.
  TDataSet* ds = rows_.DataSet();
  if (ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)) return;
  // Views hear of the rebuild before any node changes, so they can let go of node numbers they
  // hold.
  if (OnAboutToRebuild) OnAboutToRebuild();
  building_ = true;
  // The old parent links and sibling lists are kept only so that, after Build, SameStructure can
  // tell a change of shape from a change of texts alone.
  std::vector<int> oldParents;
  oldParents.reserve(nodes_.size());
  for (const auto& n : nodes_) oldParents.push_back(n.parent);
  std::vector<std::vector<int>> oldChildren = std::move(children_);
  std::vector<int> oldTop = std::move(top_);
  try {
    Build();
  } catch (...) {
    // A dataset that fails while it is read leaves an empty tree, and the
    // views hear of it as of any rebuild.
    Clear();
    building_ = false;
    if (OnReset) OnReset(true);
    throw;
  }
  building_ = false;
  ++builds_;
  // A failed build throws out above and is not counted in builds_.
  bool changed = !SameStructure(oldParents, oldChildren, oldTop);
  if (OnReset) OnReset(changed);
}

bool DbTreeModel::SameStructure(const std::vector<int>& oldParents, const std::vector<std::vector<int>>& oldChildren,
                                const std::vector<int>& oldTop) const {
  // The node count, the top list, each child list and each parent must all match; positions follow
  // from the lists, so they need no check of their own.
  if (oldParents.size() != nodes_.size() || oldTop != top_ || oldChildren != children_) return false;
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (oldParents[i] != nodes_[i].parent) return false;
  return true;
}

// Empties only the node tables and indexes; expand state and selection stay by key, so a later
// successful build can bring them back.
void DbTreeModel::Clear() {
  nodes_.clear();
  top_.clear();
  children_.clear();
  rowToNode_.clear();
  byKey_.clear();
  byBookmark_.clear();
  bookmarksIndexed_ = false;
}

void DbTreeModel::Build() {
  nodes_.clear();
  top_.clear();
  children_.clear();
  rowToNode_.clear();
  byKey_.clear();
  byBookmark_.clear();
  bookmarksIndexed_ = false;
  duplicates_.clear();
  loops_.clear();

  TDataSet* ds = rows_.DataSet();
  // Without a source, an active dataset or a key field the tree stays empty, and SyncSelection
  // then drops every selected key, because none of them resolves.
  if (!ds || !rows_.Active() || keyField_.empty()) {
    SyncSelection();
    return;
  }
  TField* key = ds->FindField(keyField_);
  TField* parent = parentField_.empty() ? nullptr : ds->FindField(parentField_);
  TField* image = imageField_.empty() ? nullptr : ds->FindField(imageField_);
  TField* order = orderField_.empty() ? nullptr : ds->FindField(orderField_);
  TField* sort = sortField_.empty() ? nullptr : ds->FindField(sortField_);
  sortNumeric_ = sort && IsNumericField(*sort);
  if (!key) {
    std::clog << "tree " << name << ": no key field " << keyField_ << "\n";
    SyncSelection();
    return;
  }

  // 1. One walk: each row's values, the key map, duplicates left out.
  std::unordered_map<std::int64_t, int> byKey;
  // rowToNode_ grows before the duplicate check, so a row that is left out maps to kNone. byKey
  // stores nodes_.size(), the number the row will get; a later row with the same key returns
  // before it is pushed, so node numbers stay dense and the first row keeps the key.
  rows_.ForEachRow([&](int row, const TBookmark& bookmark) {
    Node n;
    n.row = row;
    n.hasKey = ReadIntegerField(key, n.key);
    if (static_cast<int>(rowToNode_.size()) <= row) rowToNode_.resize(row + 1, kNone);
    if (n.hasKey && !byKey.emplace(n.key, static_cast<int>(nodes_.size())).second) {
      duplicates_.push_back(n.key);
      return;
    }
    // A null parent becomes -1, which LinkParents reads as the top level; an image outside
    // 0..0x7fffffff becomes -1, and a null order counts as 1.
    if (!ReadIntegerField(parent, n.parentKey)) n.parentKey = -1;
    std::int64_t value = 0;
    n.image = ReadIntegerField(image, value) && value >= 0 && value <= 0x7fffffff ? static_cast<int>(value) : -1;
    n.order = ReadIntegerField(order, value) ? value : 1;
    if (sort) {
      if (sortNumeric_) {
        // A null numeric sort value counts as 0, so it sorts beside real zeros.
        n.sortNumber = sort->IsNull() ? 0 : sort->AsFloat();
      } else {
        n.sortText = sort->DisplayText();
      }
    }
    n.bookmark = bookmark;
    rowToNode_[row] = static_cast<int>(nodes_.size());
    nodes_.push_back(std::move(n));
  });
  for (std::int64_t dup : duplicates_)
    std::clog << "tree " << name << ": key " << dup << " seen twice; the later row is left out\n";
  // byKey_ must be filled before LinkParents, which resolves parent keys through it; a node
  // without a key never enters it and so can be no node's parent.
  byKey_.insert(byKey.begin(), byKey.end());

  // 2. and 3. Parents, then loops cut.
  LinkParents();
  CutLoops();

  // 4. Sibling lists in dataset order, then sorted.
  children_.assign(nodes_.size(), {});
  for (int i = 0; i < NodeCount(); ++i) {
    // Nodes are visited in number order, that is dataset order, so every list starts in dataset
    // order, and the stable sorts keep that order for ties.
    int p = nodes_[i].parent;
    (p < 0 ? top_ : children_[p]).push_back(i);
  }
  SortSiblings(top_);
  for (auto& list : children_) SortSiblings(list);
  // Positions are set only after sorting, so Position reports the place a node is shown in.
  for (int i = 0; i < static_cast<int>(top_.size()); ++i) nodes_[top_[i]].position = i;
  for (const auto& list : children_)
    for (int i = 0; i < static_cast<int>(list.size()); ++i) nodes_[list[i]].position = i;

  // Expand state and selection keep only the keys still there.
  for (auto it = expanded_.begin(); it != expanded_.end();) it = byKey_.count(*it) ? std::next(it) : expanded_.erase(it);
  SyncSelection();
}

void DbTreeModel::LinkParents() {
  for (auto& n : nodes_) {
    n.parent = kNone;
    if (n.parentKey == -1) continue;
    auto it = byKey_.find(n.parentKey);
    if (it != byKey_.end()) n.parent = it->second;
  }
}

// Example: with parents 0→2, 2→5 and 5→2, the walk from 0 marks 0, 2 and 5, then meets 2 still
// marked 1; the loop part is {2, 5}, and node 2 loses its parent.
void DbTreeModel::CutLoops() {
  // Each node is walked up once: 0 not seen, 1 on the walk under way, 2
  // known to reach the top. A walk that meets its own node found a loop.
  std::vector<std::uint8_t> state(nodes_.size(), 0);
  std::vector<int> path;
  for (int start = 0; start < NodeCount(); ++start) {
    if (state[start]) continue;
    path.clear();
    int j = start;
    while (j != kNone && state[j] == 0) {
      state[j] = 1;
      path.push_back(j);
      j = nodes_[j].parent;
    }
    if (j != kNone && state[j] == 1) {
      // The loop is the walk from j to its end; cut it at its first node
      // in dataset order.
      auto from = std::find(path.begin(), path.end(), j);
      // The smallest node number is the loop's first node in dataset order.
      int cut = *std::min_element(from, path.end());
      nodes_[cut].parent = kNone;
      loops_.push_back(cut);
      std::clog << "tree " << name << ": the parents of key " << nodes_[cut].key
                << " loop; it is shown at the top level\n";
    }
    // Marking the whole walk 2 keeps every node to one walk, so the pass stays linear; a cut node
    // now ends at the top, so its walk does too.
    for (int p : path) state[p] = 2;
  }
}

void DbTreeModel::SortSiblings(std::vector<int>& list) {
  if (list.size() < 2) return;
  // A sort field wins over the order field, and with neither the lists keep dataset order.
  // Descending only flips the comparison, so equal values keep dataset order either way.
  if (!sortField_.empty()) {
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
      const Node& x = nodes_[a];
      const Node& y = nodes_[b];
      int c = sortNumeric_ ? (x.sortNumber < y.sortNumber ? -1 : (y.sortNumber < x.sortNumber ? 1 : 0))
                           : CompareText(x.sortText, y.sortText);
      return sortDescending_ ? c > 0 : c < 0;
    });
  } else if (!orderField_.empty()) {
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return nodes_[a].order < nodes_[b].order; });
  }
}

void DbTreeModel::Refresh() {
  TDataSet* ds = rows_.DataSet();
  if (!ds || !ds->Active()) return;
  // The key is read before the refresh because the rebuild that the refresh causes renumbers the
  // nodes.
  int focused = FocusedNode();
  bool hadKey = HasKey(focused);
  std::int64_t key = hadKey ? Key(focused) : 0;
  ds->Refresh();  // the dataset's change rebuilds
  if (!hadKey) return;
  int again = NodeOfKey(key);
  if (again != kNone) SetFocusedNode(again);
}

const std::vector<int>& DbTreeModel::Children(int node) const {
  if (node == kNone) return top_;
  // Invalid numbers other than -1 get the shared empty list, not an error.
  return Valid(node) && node < static_cast<int>(children_.size()) ? children_[node] : kNoChildren;
}

int DbTreeModel::ParentOf(int node) const { return Valid(node) ? nodes_[node].parent : kNone; }

int DbTreeModel::Position(int node) const { return Valid(node) ? nodes_[node].position : -1; }

// Example: children [3, 4] of the node, with 7 under 3, go on the stack as [4, 3]; popping gives
// 3, then 7 is pushed and popped, then 4, so the result is [3, 7, 4].
std::vector<int> DbTreeModel::Descendants(int node) const {
  std::vector<int> out;
  if (!Valid(node)) return out;
  // Depth first without recursion: the stack holds the children to visit,
  // last sibling at the bottom.
  std::vector<int> stack(children_[node].rbegin(), children_[node].rend());
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    out.push_back(n);
    const auto& kids = children_[n];
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

std::vector<int> DbTreeModel::Ancestors(int node) const {
  std::vector<int> out;
  // Ancestors, Level and IsAncestor all walk up through ParentOf; after CutLoops every chain ends
  // at -1, so these walks end.
  for (int p = ParentOf(node); p != kNone; p = ParentOf(p)) out.push_back(p);
  return out;
}

int DbTreeModel::Level(int node) const {
  int level = 0;
  for (int p = ParentOf(node); p != kNone; p = ParentOf(p)) ++level;
  return level;
}

bool DbTreeModel::IsAncestor(int ancestor, int node) const {
  for (int p = ParentOf(node); p != kNone; p = ParentOf(p))
    if (p == ancestor) return true;
  return false;
}

bool DbTreeModel::HasKey(int node) const { return Valid(node) && nodes_[node].hasKey; }
std::int64_t DbTreeModel::Key(int node) const { return Valid(node) ? nodes_[node].key : 0; }
int DbTreeModel::ImageIndex(int node) const { return Valid(node) ? nodes_[node].image : -1; }
int DbTreeModel::RowOf(int node) const { return Valid(node) ? nodes_[node].row : -1; }
TBookmark DbTreeModel::Bookmark(int node) const { return Valid(node) ? nodes_[node].bookmark : TBookmark(); }

int DbTreeModel::NodeOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(rowToNode_.size()) ? rowToNode_[row] : kNone;
}

int DbTreeModel::NodeOfKey(std::int64_t key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? kNone : it->second;
}

int DbTreeModel::NodeOfBookmark(const TBookmark& bookmark) const {
  if (bookmark.empty()) return kNone;
  // The bookmark index is built on the first lookup after each build, since Build and Clear reset
  // the flag; emplace keeps the first node when a bookmark repeats.
  if (!bookmarksIndexed_) {
    for (int i = 0; i < NodeCount(); ++i) byBookmark_.emplace(nodes_[i].bookmark, i);
    bookmarksIndexed_ = true;
  }
  auto it = byBookmark_.find(bookmark);
  return it == byBookmark_.end() ? kNone : it->second;
}

std::string DbTreeModel::Text(int node, const std::string& field) {
  return Valid(node) ? rows_.Text(nodes_[node].row, field) : std::string();
}

int DbTreeModel::FocusedNode() const {
  TDataSet* ds = rows_.DataSet();
  // Focus is read from the dataset's current record on every call and never stored.
  if (!ds || !rows_.Active() || ds->IsEmpty()) return kNone;
  return NodeOfBookmark(ds->GetBookmark());
}

bool DbTreeModel::SetFocusedNode(int node) {
  if (!Valid(node)) return false;
  return rows_.GoToBookmark(nodes_[node].bookmark);
}

// Turns selected keys into node numbers again after a build, keeping the user's order and dropping
// keys that went.
void DbTreeModel::SyncSelection() {
  std::vector<std::int64_t> kept;
  selectedNodes_.clear();
  for (std::int64_t key : selectedKeys_) {
    int node = NodeOfKey(key);
    if (node == kNone) continue;
    kept.push_back(key);
    selectedNodes_.push_back(node);
  }
  selectedKeys_ = std::move(kept);
}

void DbTreeModel::Select(int node) {
  ClearSelection();
  SetSelected(node, true);
}

void DbTreeModel::ToggleSelected(int node) { SetSelected(node, !IsSelected(node)); }

void DbTreeModel::SetSelected(int node, bool selected) {
  // selectedKeys_ and selectedNodes_ run in parallel by index, so a removal erases the same offset
  // from both; a node without a key cannot be selected.
  if (!HasKey(node)) return;
  std::int64_t key = nodes_[node].key;
  auto it = std::find(selectedKeys_.begin(), selectedKeys_.end(), key);
  if (selected && it == selectedKeys_.end()) {
    selectedKeys_.push_back(key);
    selectedNodes_.push_back(node);
  } else if (!selected && it != selectedKeys_.end()) {
    selectedNodes_.erase(selectedNodes_.begin() + (it - selectedKeys_.begin()));
    selectedKeys_.erase(it);
  }
}

void DbTreeModel::ClearSelection() {
  selectedKeys_.clear();
  selectedNodes_.clear();
}

bool DbTreeModel::IsSelected(int node) const {
  return HasKey(node) && std::find(selectedKeys_.begin(), selectedKeys_.end(), nodes_[node].key) != selectedKeys_.end();
}

bool DbTreeModel::IsExpanded(int node) const { return HasKey(node) && expanded_.count(nodes_[node].key) != 0; }

void DbTreeModel::SetExpanded(int node, bool expanded) {
  if (!HasKey(node)) return;
  if (expanded) expanded_.insert(nodes_[node].key);
  else expanded_.erase(nodes_[node].key);
}

void DbTreeModel::SetBranchExpanded(int node, bool expanded) {
  SetExpanded(node, expanded);
  for (int d : Descendants(node)) SetExpanded(d, expanded);
}

void DbTreeModel::ExpandAll() {
  for (int i = 0; i < NodeCount(); ++i)
    if (HasChildren(i)) SetExpanded(i, true);
}

void DbTreeModel::CollapseAll() { expanded_.clear(); }

std::vector<int> DbTreeModel::ExpandedNodes() const {
  std::vector<int> out;
  out.reserve(expanded_.size());
  for (std::int64_t key : expanded_) {
    int node = NodeOfKey(key);
    if (node != kNone) out.push_back(node);
  }
  return out;
}

bool DbTreeModel::CanMove(int node, int newParent) const {
  if (!Valid(node)) return false;
  if (newParent == kNone) return true;
  if (!Valid(newParent) || newParent == node) return false;
  // The top level is always allowed. Example: moving node 2 under its grandchild 9 finds 2 among
  // the ancestors of 9 and returns false.
  return !IsAncestor(node, newParent);
}

void DbTreeModel::SetText(int node, const std::string& field, const std::string& text) {
  if (!Valid(node)) return;
  rows_.SetText(nodes_[node].row, field, text);
}

DragPayload DbTreeModel::MakeDragPayload(const std::string& kind, bool withDescendants) const {
  DragPayload payload;
  payload.source = name;
  payload.kind = kind;
  payload.keyField = keyField_;
  // selectedCount marks where the dragged nodes end and the added descendants begin; DragOver and
  // Drop look only at that first part. seen keeps each key once, so a selected node that is also a
  // descendant of another selected node counts only in the first part.
  std::vector<int> nodes = selectedNodes_;
  if (nodes.empty()) {
    int focused = FocusedNode();
    if (focused != kNone) nodes.push_back(focused);
  }
  std::unordered_set<std::int64_t> seen;
  for (int n : nodes)
    if (HasKey(n) && seen.insert(Key(n)).second) payload.keys.push_back(Key(n));
  payload.selectedCount = payload.keys.size();
  if (withDescendants)
    for (int n : nodes)
      for (int d : Descendants(n))
        if (HasKey(d) && seen.insert(Key(d)).second) payload.keys.push_back(Key(d));
  return payload;
}

bool DbTreeModel::IsInternal(const DragPayload& payload) const {
  // The name must not be empty, and the key field is compared without regard to ASCII case, length
  // first.
  if (name.empty() || payload.source != name || payload.keyField.size() != keyField_.size()) return false;
  return CompareText(payload.keyField, keyField_) == 0;
}

// Example: After a node at position 2 under P gives parent P and position 3, and Before gives
// position 2; a target that is no node gives the end of the top level.
void DbTreeModel::DropPlace(int target, DropZone zone, int& newParent, int& position) const {
  if (!Valid(target)) {
    newParent = kNone;
    position = ChildCount(kNone);
    return;
  }
  switch (zone) {
    case DropZone::Child:
      newParent = target;
      position = ChildCount(target);
      return;
    case DropZone::Before:
      newParent = ParentOf(target);
      position = Position(target);
      return;
    case DropZone::After:
      newParent = ParentOf(target);
      position = Position(target) + 1;
      return;
  }
}

DragCursor DbTreeModel::DragOver(const DragPayload& payload, int target, DropZone zone, const DropModifiers& mods) {
  // A payload carrying only text can pass. The internal check covers only the dragged nodes, not
  // the descendants added after them; keys this tree lacks are skipped, and OnDragOver can still
  // refuse.
  if (!payload.HasRows() && payload.text.empty()) return DragCursor::Refused;
  if (target != kNone && !Valid(target)) return DragCursor::Refused;
  if (IsInternal(payload)) {
    int newParent = kNone, position = 0;
    DropPlace(target, zone, newParent, position);
    for (std::size_t i = 0; i < payload.selectedCount && i < payload.keys.size(); ++i) {
      int node = NodeOfKey(payload.keys[i]);
      if (node == kNone) continue;
      // A node dropped on itself means nothing in any zone.
      if (node == target || !CanMove(node, newParent)) return DragCursor::Refused;
    }
  }
  if (OnDragOver && !OnDragOver(payload, target, zone, mods)) return DragCursor::Refused;
  return CursorOfZone(zone, target != kNone);
}

bool DbTreeModel::Drop(const DragPayload& payload, int target, DropZone zone, const DropModifiers& mods) {
  if (DragOver(payload, target, zone, mods) == DragCursor::Refused) return false;
  // The handlers read the target from the dataset's current record.
  if (target != kNone) SetFocusedNode(target);
  bool handled = false;
  if (IsInternal(payload) && MoveTo) {
    int newParent = kNone, position = 0;
    DropPlace(target, zone, newParent, position);
    // Nodes whose ancestor is dragged too move with it.
    std::vector<int> moving;
    for (std::size_t i = 0; i < payload.selectedCount && i < payload.keys.size(); ++i) {
      int node = NodeOfKey(payload.keys[i]);
      if (node != kNone && std::find(moving.begin(), moving.end(), node) == moving.end()) moving.push_back(node);
    }
    std::unordered_set<int> movingSet(moving.begin(), moving.end());
    std::vector<int> roots;
    for (int node : moving) {
      bool under = false;
      // Example: dragging node 4 together with its child 8 moves only 4, and 8 goes along as its
      // child.
      for (int p = ParentOf(node); p != kNone && !under; p = ParentOf(p)) under = movingSet.count(p) != 0;
      if (!under) roots.push_back(node);
    }
    // Keys, not node numbers: a move may rebuild the tree under us.
    std::vector<std::int64_t> keys;
    for (int node : roots) keys.push_back(Key(node));
    std::int64_t parentKey = newParent == kNone ? 0 : Key(newParent);
    // parentIsTop, not parentKey, tells the top level apart, because 0 may be a real key.
    bool parentIsTop = newParent == kNone;
    for (std::int64_t key : keys) {
      // The node and the new parent are looked up by key on each pass; one that went in a rebuild
      // is skipped, and position grows so the moved roots land side by side in selection order.
      int node = NodeOfKey(key);
      int parentNow = parentIsTop ? kNone : NodeOfKey(parentKey);
      if (node == kNone || (!parentIsTop && parentNow == kNone)) continue;
      if (MoveTo(node, parentNow, position++)) handled = true;
    }
  }
  // OnDrop runs even when MoveTo already handled the drop, and either one can mark it handled.
  if (OnDrop && OnDrop(payload, target, zone, mods)) handled = true;
  return handled;
}

}  // namespace lumora::ui
