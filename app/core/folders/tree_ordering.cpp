/*
 * Reorders the rows of database-backed trees. A table maps each tree component to its key field,
 * order field and table, and a module tree listing a collection is mapped to link_rec instead.
 * TreeOrdering::MoveRecord swaps the focused row's order with its neighbour, rereads the tree, and
 * then renumbers the whole level from 1 through UPDATE statements run on the module's Query_misc.
 * FolderTreeOrdering adapts the folder pane to this: it guards moves on focus and sorting, and
 * handles drops by reordering a level from 0 or by reparenting, posting through the folder
 * dataset. MainFrameController creates one TreeOrdering on first use and shares it.
 */
#include "app/core/folders/tree_ordering.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "app/core/datamodule/data_module.h"
#include "app/core/folders/folder_tree.h"
#include "app/core/folders/folder_windows.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "app/core/records/record_text.h"
#include "engine/components/molvex_query.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/tree/db_tree_model.h"

namespace lumora::core {

namespace {

// One row per known tree: component name, key field, order field and table.
struct TreeRow {
  const char* Component;
  const char* KeyField;
  const char* OrderField;
  const char* Table;
};

constexpr TreeRow kTrees[] = {
    {"dxDBTreeList_ref", "Ref_ID", "Ref_order", "bib"},
    {"dxDBTreeList_note", "Note_ID", "Note_order", "note"},
    {"dxDBTreeList_task", "Task_ID", "Task_order", "task"},
    {"dxDBTreeList_chart", "Chart_ID", "Chart_order", "chart"},
    {"dxDBTreeList_cat", "Category_ID", "Cat_order", "category"},
    {kFolderTreeName, "Folder_ID", "Fld_order", "folder"},
};

// Linear search by exact name; an unknown component gives nullptr.
const TreeRow* TreeOf(const std::string& name) {
  for (const TreeRow& row : kTrees)
    if (name == row.Component) return &row;
  return nullptr;
}

// Case-insensitive ASCII comparison; the casts to unsigned char keep tolower defined for bytes
// above 127.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Accepts only text that is a whole integer. Empty text, trailing characters or a value outside
// int64 give nullopt.
std::optional<std::int64_t> ParseKey(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// The integer a field of the dataset's current row holds; nullopt when the
// field is missing or null.
std::optional<std::int64_t> FieldKey(TDataSet& ds, const std::string& field) {
  const TField* f = ds.FindField(field);
  if (!f || f->IsNull()) return std::nullopt;
  return f->AsLargeInt();
}

// The integer a node's row holds in field.
std::optional<std::int64_t> NodeKey(ui::DbTreeModel& tree, int node, const std::string& field) {
  // Uses the model's own key when the field is the tree's key field (ignoring case) and the node
  // has one; otherwise it parses the cell text, so a non-numeric cell gives nullopt.
  if (!tree.Valid(node)) return std::nullopt;
  if (SameName(tree.KeyField(), field) && tree.HasKey(node)) return tree.Key(node);
  return ParseKey(tree.Text(node, field));
}

// DisableControls for a scope: enabled again however the scope ends.
class ControlsDisabled {
 public:
  explicit ControlsDisabled(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
  ~ControlsDisabled() { ds_.EnableControls(); }
  ControlsDisabled(const ControlsDisabled&) = delete;
  ControlsDisabled& operator=(const ControlsDisabled&) = delete;

 private:
  TDataSet& ds_;
};

// Clears a window-live flag for a scope and puts its value back however
// the scope ends (a closed window is not made live).
class LiveFlagCleared {
 public:
  // A null flag is left alone and remembered as false; otherwise the old value is put back even
  // when the scope ends by an exception.
  explicit LiveFlagCleared(bool* flag) : flag_(flag), was_(flag && *flag) {
    if (flag_) *flag_ = false;
  }
  ~LiveFlagCleared() {
    if (flag_) *flag_ = was_;
  }
  LiveFlagCleared(const LiveFlagCleared&) = delete;
  LiveFlagCleared& operator=(const LiveFlagCleared&) = delete;

 private:
  bool* flag_;
  bool was_;
};

bool HasLinkID(TDataSet& ds) { return ds.FindField("Link_ID") != nullptr; }

// The order field of a row in edit state, and its sort key Parent_order.
// The record rules' before-post computes the same key; writing it here as
// well keeps a dataset whose rules are not bound sorted right.
void SetOrder(TDataSet& ds, const std::string& orderField, std::int64_t order) {
  // Parent_order is written only when both Parent and Parent_order exist and Parent is not null;
  // other datasets get only the order field.
  ds.FieldByName(orderField)->SetAsLargeInt(order);
  TField* parent = ds.FindField("Parent");
  TField* key = ds.FindField("Parent_order");
  if (parent && key && !parent->IsNull()) key->SetAsLargeInt(ParentOrder(parent->AsLargeInt(), order));
}

}  // namespace

// --- OrderableTree --------------------------------------------------------------------------

OrderableTree::~OrderableTree() = default;

TDataSet& OrderableTree::DataSet() {
  TDataSet* ds = Tree().DataSet();
  // A tree without a dataset is reported through DatabaseError, naming the component.
  if (!ds) DatabaseError("The tree " + ComponentName() + " has no dataset");
  return *ds;
}

bool OrderableTree::Sorted() { return !Tree().SortField().empty(); }
void OrderableTree::ClearSorting() { Tree().SetSortField({}, false); }
void OrderableTree::ReadRows() { Tree().Refresh(); }

// --- The tree table -----------------------------------------------------------------------

bool IsModuleTree(const std::string& componentName) {
  // Every known tree except the folder tree counts as a module tree.
  const TreeRow* row = TreeOf(componentName);
  return row && componentName != kFolderTreeName;
}

TreeOrderFields OrderFieldsOf(const std::string& componentName, const std::string& listStatement) {
  const TreeRow* row = TreeOf(componentName);
  // An unknown component falls back to link_rec fields, with Link_ID also as the record key.
  if (!row) return {"Link_ID", "Link_order", "link_rec", "Link_ID"};
  TreeOrderFields fields{row->KeyField, row->OrderField, row->Table, row->KeyField};
  // The record key keeps the module's key field while the key field becomes Link_ID. This way a
  // moved collection entry is still refreshed by its module record, for example a Note_ID.
  if (IsModuleTree(componentName) && listStatement.find(kCollectionMarker) != std::string::npos) {
    fields.KeyField = "Link_ID";
    fields.OrderField = "Link_order";
    fields.Table = "link_rec";
  }
  return fields;
}

std::string RenumberStatement(const TreeOrderFields& fields, bool linkRows, std::int64_t key, int n,
                              std::int64_t parentKey) {
  // Both forms join the parent key and the number, for example folder 7 at number 3 under -1 gives
  // Parent_order 13; link rows ignore fields and write the Link_ columns.
  const std::string order = std::to_string(ParentOrder(parentKey, n));
  if (linkRows)
    return "update link_rec set Link_order=" + std::to_string(n) + ", Link_parent_order=" + order +
           ", Link_parent=" + std::to_string(parentKey) + " where Link_ID=" + std::to_string(key);
  return "update " + fields.Table + " set " + fields.OrderField + "=" + std::to_string(n) + ", Parent_order=" + order +
         ", Parent=" + std::to_string(parentKey) + " where " + fields.KeyField + "=" + std::to_string(key);
}

std::string LinkOrderStatement(std::int64_t number, std::int64_t linkID) {
  return "update link_rec set Link_order = " + std::to_string(number) + " where Link_ID = " + std::to_string(linkID);
}

std::string LinkParentOrderStatement(std::int64_t linkParent, std::int64_t linkOrder, std::int64_t linkID) {
  return "update link_rec set Link_parent_order = " + std::to_string(ParentOrder(linkParent, linkOrder)) +
         " where Link_ID = " + std::to_string(linkID);
}

// --- TreeOrdering ---------------------------------------------------------------------------

TreeOrdering::TreeOrdering(TDataModule1& module) : module_(module) {}

void TreeOrdering::ExecMisc(const std::string& sql) {
  // All statements share Query_misc; it is closed before its SQL is replaced and run.
  molvex::TMolvexQuery& q = *module_.Query_misc;
  q.Close();
  q.SetSQLText(sql);
  q.ExecSQL();
}

bool TreeOrdering::CanMoveRecord(bool up, OrderableTree& tree) const {
  ui::DbTreeModel& model = tree.Tree();
  const int node = model.FocusedNode();
  if (!model.Valid(node)) return false;
  const int position = model.Position(node);
  // Up needs a node above it; down needs one below it among the children of the same parent.
  if (up) return position > 0;
  return position < model.ChildCount(model.ParentOf(node)) - 1;
}

void TreeOrdering::SetRecordOrder(std::int64_t number, OrderableTree& tree, const std::string& orderField) {
  TDataSet& ds = tree.DataSet();
  // Link datasets are changed only by statements keyed by Link_ID and are never posted. A missing
  // or null Link_ID changes nothing.
  if (HasLinkID(ds)) {
    const std::optional<std::int64_t> link = FieldKey(ds, "Link_ID");
    if (!link) return;
    ExecMisc(LinkOrderStatement(number, *link));
    // The order the dataset still shows goes into Link_parent_order; the
    // renumbering that follows every move writes the final one.
    ExecMisc(LinkParentOrderStatement(FieldKey(ds, "Link_parent").value_or(-1), FieldKey(ds, "Link_order").value_or(1),
                                      *link));
    return;
  }
  // Other datasets are refreshed and posted. If setting the order or posting fails, the edit is
  // cancelled and the error is passed on.
  ds.Refresh();
  ds.Edit();
  try {
    SetOrder(ds, orderField, number);
    ds.Post();
  } catch (...) {
    if (ds.State() == TDataSetState::dsEdit) ds.Cancel();
    throw;
  }
}

void TreeOrdering::MoveRecord(bool up, OrderableTree& tree) {
  // 1. and 2.
  tree.ClearSorting();
  // Sorting is removed before the check, so the positions checked are those of the unsorted tree.
  if (!CanMoveRecord(up, tree)) return;
  ui::DbTreeModel& model = tree.Tree();
  TDataSet& ds = tree.DataSet();
  // 3.
  const std::string name = tree.ComponentName();
  const std::string listStatement = tree.ListStatement();
  const TreeOrderFields fields = OrderFieldsOf(name, listStatement);
  // 4.
  const int focused = model.FocusedNode();
  const std::optional<std::int64_t> key = FieldKey(ds, fields.KeyField);
  if (!key) return;
  // A null order counts as 1, and a missing record key falls back to the row key.
  const std::int64_t order = FieldKey(ds, fields.OrderField).value_or(1);
  const std::int64_t recordKey = FieldKey(ds, fields.RecordKey).value_or(*key);
  // 5.
  const std::vector<int>& siblings = model.Children(model.ParentOf(focused));
  const int siblingPosition = model.Position(focused) - IsUp(up);
  // The neighbour on the side IsUp(up) gives must exist among the siblings; otherwise nothing is
  // written.
  if (siblingPosition < 0 || siblingPosition >= static_cast<int>(siblings.size())) return;
  const std::optional<std::int64_t> siblingKey =
      NodeKey(model, siblings[static_cast<std::size_t>(siblingPosition)], fields.KeyField);
  // 6.
  {
    ControlsDisabled disabled(ds);
    // The focused row takes order - IsUp(up) and the neighbour takes the old order; for example C
    // at 9 moving up becomes 8 and B becomes 9. The dataset is then returned to the moved row, and
    // controls stay disabled during the Locate calls.
    SetRecordOrder(order - IsUp(up), tree, fields.OrderField);
    if (siblingKey && ds.Locate(fields.KeyField, Variant(*siblingKey), 0)) SetRecordOrder(order, tree, fields.OrderField);
    ds.Locate(fields.KeyField, Variant(*key), 0);
  }
  // 7.
  {
    LiveFlagCleared cleared(tree.WindowLive());
    // The folder tree and plain module lists reread their rows. Collections and unknown components
    // refresh the module window by record key, with its live flag cleared for the duration.
    if (name == kFolderTreeName)
      tree.ReadRows();
    else if (IsModuleTree(name) && listStatement.find(kCollectionMarker) == std::string::npos)
      tree.ReadRows();
    else
      tree.RefreshModule(recordKey);
  }
  // 8.
  TDataSet& shown = tree.DataSet();
  // The refresh may leave another row current, so the moved key is located again before the
  // focused node is selected.
  if (!FieldKey(shown, fields.KeyField) || *FieldKey(shown, fields.KeyField) != *key)
    shown.Locate(fields.KeyField, Variant(*key), 0);
  const int node = model.FocusedNode();
  if (!model.Valid(node)) return;
  model.Select(node);
  // 9. Keys first: nothing below changes the tree, but the statements must
  // not depend on it.
  const bool linkRows = HasLinkID(shown);
  const std::string renumberKey = linkRows ? std::string("Link_ID") : fields.KeyField;
  const int parent = model.ParentOf(node);
  std::int64_t parentKey = -1;
  // A parent whose key cannot be read stops the work here, before any renumbering.
  if (parent != ui::DbTreeModel::kNone) {
    const std::optional<std::int64_t> p = NodeKey(model, parent, renumberKey);
    if (!p) return;
    parentKey = *p;
  }
  std::vector<std::int64_t> keys;
  for (int sibling : model.Children(parent))
    if (const std::optional<std::int64_t> k = NodeKey(model, sibling, renumberKey)) keys.push_back(*k);
  // The siblings are renumbered 1..n in the tree's current order, under the parent's key or -1 at
  // top level.
  for (std::size_t i = 0; i < keys.size(); ++i)
    ExecMisc(RenumberStatement(fields, linkRows, keys[i], static_cast<int>(i + 1), parentKey));
}

// --- The folder tree --------------------------------------------------------------------------

FolderTreeOrdering::FolderTreeOrdering(TreeOrdering& ordering, FolderTree& pane, const TFolderServices& services)
    : ordering_(ordering), pane_(pane), s_(services) {}

ui::DbTreeModel& FolderTreeOrdering::Tree() { return *s_.Tree; }

void FolderTreeOrdering::ClearSorting() { pane_.Action_Fld_removeSortExecute(); }

void FolderTreeOrdering::ReadRows() { pane_.fldRefresh(); }

void FolderTreeOrdering::MoveFolder(bool up) {
  // A drop or button press with the tree not focused is ignored.
  if (!s_.Windows->TreeFocused()) return;
  // On a sorted tree the user is told, the sort is removed, and nothing moves; a further call is
  // needed for the move.
  if (Sorted()) {
    s_.Dialogs->MessageDlg(kReorderSortingMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
    pane_.Action_Fld_removeSortExecute();
    return;
  }
  ordering_.MoveRecord(up, *this);
}

bool FolderTreeOrdering::dxDBTreeList_folderMoveTo(const std::vector<std::int64_t>& dragged, int target,
                                                   ui::DropZone zone, bool ctrlAlone) {
  ui::DbTreeModel& tree = Tree();
  // The move mode is used up by every call, including ones that are then refused.
  const bool moveMode = pane_.folderMoveMode || ctrlAlone;
  pane_.folderMoveMode = false;
  // The folders that move: a dragged folder whose ancestor is dragged too
  // goes along with it.
  std::vector<int> nodes;
  // Keys not in the tree are skipped and duplicate nodes are kept once.
  for (std::int64_t key : dragged) {
    const int node = tree.NodeOfKey(key);
    if (node != ui::DbTreeModel::kNone && std::find(nodes.begin(), nodes.end(), node) == nodes.end())
      nodes.push_back(node);
  }
  std::vector<std::int64_t> roots;
  // A node with a dragged ancestor is dropped from roots; its row keeps its Parent and so moves
  // with that ancestor.
  for (int node : nodes) {
    bool under = false;
    for (int p = tree.ParentOf(node); p != ui::DbTreeModel::kNone && !under; p = tree.ParentOf(p))
      under = std::find(nodes.begin(), nodes.end(), p) != nodes.end();
    if (!under) roots.push_back(tree.Key(node));
  }
  if (roots.empty()) return false;

  int newParent = ui::DbTreeModel::kNone;
  // In move mode the target's parent becomes the new parent; otherwise DropPlace picks it from the
  // zone, and the position it returns is not used.
  if (moveMode) {
    if (!tree.Valid(target)) return false;
    newParent = tree.ParentOf(target);
  } else {
    int position = 0;
    tree.DropPlace(target, zone, newParent, position);
  }
  // One root that is the target, or that cannot move under the new parent, refuses the whole drop
  // before anything is posted.
  for (std::int64_t key : roots) {
    const int node = tree.NodeOfKey(key);
    if (node == target || !tree.CanMove(node, newParent)) return false;
  }
  return moveMode ? Reorder(roots, target) : Reparent(roots, newParent);
}

// A null order keeps the stored Fld_order, but Parent_order is still recomputed for the new
// parent. A key not found in the dataset returns false.
bool FolderTreeOrdering::PostFolder(std::int64_t key, std::int64_t parent, const std::int64_t* order) {
  TDataSet& ds = DataSet();
  if (!ds.Locate("Folder_ID", Variant(key), 0)) return false;
  ds.Edit();
  try {
    ds.FieldByName("Parent")->SetAsLargeInt(parent);
    SetOrder(ds, "Fld_order", order ? *order : ds.FieldByName("Fld_order")->AsLargeInt());
    ds.Post();
  } catch (...) {
    if (ds.State() == TDataSetState::dsEdit) ds.Cancel();
    throw;
  }
  return true;
}

bool FolderTreeOrdering::Reparent(const std::vector<std::int64_t>& roots, int newParent) {
  ui::DbTreeModel& tree = Tree();
  // Top level is stored as parent -1.
  const std::int64_t parentKey = newParent == ui::DbTreeModel::kNone ? -1 : tree.Key(newParent);
  TDataSet& ds = DataSet();
  {
    ControlsDisabled disabled(ds);
    // Locating the first root afterwards makes it the current row after the reread.
    for (std::int64_t key : roots) PostFolder(key, parentKey, nullptr);
    ds.Locate("Folder_ID", Variant(roots.front()), 0);
  }
  ReadRows();
  return true;
}

bool FolderTreeOrdering::Reorder(const std::vector<std::int64_t>& roots, int target) {
  ui::DbTreeModel& tree = Tree();
  // 1. and 2. The new level: the target's siblings without the dragged
  // folders, the dragged ones inserted before the target.
  const int parent = tree.ParentOf(target);
  const std::int64_t parentKey = parent == ui::DbTreeModel::kNone ? -1 : tree.Key(parent);
  std::vector<std::int64_t> level;
  for (int node : tree.Children(parent)) {
    const std::int64_t key = tree.Key(node);
    if (std::find(roots.begin(), roots.end(), key) != roots.end()) continue;
    // Each root is inserted just before the target, in drag order; roots coming from other levels
    // join this level.
    if (node == target) level.insert(level.end(), roots.begin(), roots.end());
    level.push_back(key);
  }
  // 3. and 4.
  TDataSet& ds = DataSet();
  {
    ControlsDisabled disabled(ds);
    // The level is numbered from 0, so D, A, B, C get orders 0 to 3.
    for (std::size_t i = 0; i < level.size(); ++i) {
      const std::int64_t order = static_cast<std::int64_t>(i);
      PostFolder(level[i], parentKey, &order);
    }
    ds.Locate("Folder_ID", Variant(roots.front()), 0);
  }
  ReadRows();
  return true;
}

// --- The main frame -------------------------------------------------------------------------

TreeOrdering& MainFrameController::Ordering() {
  // Created on first use over the module's datasets and kept for the controller's lifetime.
  if (!ordering_) ordering_ = std::make_shared<TreeOrdering>(*s_.DataModule);
  return *ordering_;
}

void MainFrameController::MoveRecord(bool up, OrderableTree& tree) { Ordering().MoveRecord(up, tree); }

}  // namespace lumora::core
