/*
 * Turns the folder tree's clicks, keys, header clicks and tab changes into calls on a FolderOpener
 * it owns, then records the opened folder in the main frame's recent-folder list and
 * last-folder-per-module list. Key-down sets folderAndMode and folderMoveMode and key-up clears
 * them; the click reads folderAndMode when several folders are selected, and the sorting rule
 * reads folderMoveMode. Type-ahead briefly sets a filter on Query_folder only to find a row, then
 * puts the earlier filter back. The opener asks this class for the folder path through a callback
 * set in the constructor.
 */
#include "app/core/folders/folder_tree.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/kit/key_state.h"
#include "platform/ui/model/tree/db_tree_model.h"

namespace lumora::core {

namespace {

// A missing field gives an empty string instead of a null dereference.
std::string FieldText(TDataSet& ds, const char* name) {
  TField* f = ds.FindField(name);
  return f ? f->AsString() : std::string();
}

// False for a closed query as well as an empty one.
bool HasRows(molvex::TMolvexQuery& q) { return q.Active() && !q.IsEmpty(); }

}  // namespace

FolderTree::FolderTree(const TFolderServices& services, ui::IKeyState& keys, sys::Clock& clock)
    : s_(services), keys_(keys), typeAhead_(clock), opener_(std::make_unique<FolderOpener>(services)) {
  // The path is rebuilt on every call, so it follows the focused node; capturing this holds
  // because the tree owns the opener.
  opener_->FolderPath = [this] {
    setFolderPathVar();
    return CurrentFolderPath;
  };
}

FolderTree::~FolderTree() {
  // Unhooks the callback so the column set never calls into a destroyed tree.
  if (columns_) columns_->OnSortRequest = nullptr;
}

void FolderTree::SetColumns(ui::ColumnSet* columns) {
  // The previous column set is unhooked before the new one is hooked.
  if (columns_) columns_->OnSortRequest = nullptr;
  columns_ = columns;
  if (columns_)
    columns_->OnSortRequest = [this](int column, ui::SortState state) {
      return dxDBTreeList_folderColumnSorting(column, state);
    };
}

std::vector<std::string>& FolderTree::FolderHistory() { return s_.Frame->FolderHistoryList(); }
TStrings& FolderTree::LastFolderPerModule() { return s_.Frame->LastFolderPerModule; }

// --- Click ------------------------------------------------------------------------------------

void FolderTree::dxDBTreeList_folderClick() {
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  ui::DbTreeModel& tree = *s_.Tree;
  // 1.
  if (!HasRows(folder) || tree.NodeCount() == 0) return;
  // 2.
  const int focused = tree.FocusedNode();
  // The flag is set before opening, so the opener sees it while it opens the folder.
  if (focused >= 0 && tree.Position(focused) == opener_->lastOpenedFolderIndex) opener_->keepFolderTreeFocus = true;
  // 3.
  if (tree.SelectedCount() > 1)
    opener_->openMultiFolder(folderAndMode);
  else
    opener_->openFolder();
  // 4.
  const std::optional<FolderRow> row = opener_->CurrentFolder();
  // With no current folder after opening, neither list changes.
  if (!row) return;
  PushFolderHistory(FolderHistory(), FolderHistoryEntry(row->FolderID, row->Folder, row->FldType));
  // 5.
  updateLastFldList();
}

void FolderTree::updateLastFldList() {
  const std::optional<FolderRow> row = opener_->CurrentFolder();
  if (!row) return;
  UpdateLastFolderList(LastFolderPerModule(), row->FldType, row->FldSearch, row->Folder, std::to_string(row->FolderID));
}

void FolderTree::fillLastFldList() {
  TDataModule1& m = *s_.DataModule;
  std::vector<FolderRowText> rows;
  // With no user database the rows stay empty, and FillLastFolderList writes "None" and -1 for
  // every module.
  if (m.UserDatabaseOpen()) {
    molvex::TMolvexQuery& q = *m.Query_misc;
    // Query_misc is shared, so it is closed before its statement is replaced and again after
    // reading.
    q.Close();
    q.SetSQLText(kLastFolderStatement);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      rows.push_back({FieldText(q, "Folder_ID"), FieldText(q, "Folder"), FieldText(q, "Fld_type")});
    q.Close();
  }
  FillLastFolderList(LastFolderPerModule(), rows);
}

void FolderTree::openFolder() {
  opener_->openFolder();
  ui::DbTreeModel& tree = *s_.Tree;
  // Selects the focused node if needed, so the selection matches the opened folder.
  if (tree.FocusedNode() >= 0 && !tree.IsSelected(tree.FocusedNode())) tree.Select(tree.FocusedNode());
}

void FolderTree::fldRefresh() {
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  if (!folder.Active()) return;
  const bool had = !folder.IsEmpty();
  // The first field's integer is later located as Folder_ID; an empty query skips the locate and
  // stays on its first row.
  const int id = had ? folder.Fields()[0]->AsInteger() : 0;
  folder.Close();
  folder.Open();
  if (had) folder.Locate("Folder_ID", Variant(id), 0);
  ui::DbTreeModel& tree = *s_.Tree;
  // Reopening can drop the selection, so the focused node is selected again.
  if (tree.FocusedNode() >= 0) tree.Select(tree.FocusedNode());
}

// --- Path -----------------------------------------------------------------------------------------

void FolderTree::setFolderPathVar() {
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  const std::string own = HasRows(folder) ? FieldText(folder, "Folder") : std::string();
  ui::DbTreeModel& tree = *s_.Tree;
  const int node = tree.FocusedNode();
  std::string path;
  if (node >= 0) {
    const std::vector<int> ancestors = tree.Ancestors(node);
    // The ancestors are walked in reverse and each ends with " > ". With reversed ancestors A and
    // B and the own name C, the path is "A > B > C"; with no focused node it is only the own name.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) path += tree.Text(*it, "Folder") + " > ";
  }
  CurrentFolderPath = path + own;
}

std::string FolderTree::FolderPath() {
  setFolderPathVar();
  return CurrentFolderPath;
}

// --- Keys -----------------------------------------------------------------------------------------

void FolderTree::dxDBTreeList_folderKeyDown(FolderTreeKey key) {
  ui::DbTreeModel& tree = *s_.Tree;
  const int node = tree.FocusedNode();
  if (node >= 0 && key == FolderTreeKey::Right) tree.SetExpanded(node, true);
  if (node >= 0 && key == FolderTreeKey::Left) tree.SetExpanded(node, false);
  // These only set the flags; dxDBTreeList_folderKeyUp clears both on any key up.
  if (keys_.AltAlone()) folderAndMode = true;
  if (keys_.CtrlAlone()) folderMoveMode = true;
}

void FolderTree::dxDBTreeList_folderKeyUp() {
  folderAndMode = false;
  folderMoveMode = false;
}

bool FolderTree::dxDBTreeList_folderKeyPress(const std::string& character) {
  // Returning false leaves the key to the control.
  if (s_.Windows->EditingInPlace() || character.empty()) return false;
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  if (character == "\r") {
    opener_->openFolder();
    return true;
  }
  // 1.
  folder.SetFilterOptionsValue(folder.FilterOptions() | foCaseInsensitive);
  // 2.
  if (character == "\b") {
    // Backspace only shortens the prefix; the cursor does not move.
    typeAhead_.Backspace();
    return false;
  }
  // Other control characters are ignored.
  if (static_cast<unsigned char>(character[0]) < 0x20) return false;
  // 3. The filter is used for the search only: filtering stays as it was,
  // and so does a folder filter's text.
  const std::string prefix = typeAhead_.Type(character);
  if (!folder.Active()) return false;
  const std::string previous = folder.Filter();
  folder.SetFilter(TypeAheadFilter(prefix));
  // The earlier filter is restored whether FindFirst throws or not, so only the cursor moves.
  // Typing o, ' and b gives Folder = 'o''b*'.
  try {
    folder.FindFirst();
  } catch (...) {
    folder.SetFilter(previous);
    throw;
  }
  folder.SetFilter(previous);
  return false;
}

void FolderTree::dxDBTreeList_folderExit() { opener_->keepFolderTreeFocus = false; }

// --- Sorting ------------------------------------------------------------------------------------

bool FolderTree::dxDBTreeList_folderColumnSorting(int column, ui::SortState) {
  // With no columns or an out-of-range column, the sort is allowed.
  if (!columns_ || column < 0 || column >= columns_->Count()) return true;
  if (columns_->At(column).sort != ui::SortState::Up && !folderMoveMode) return true;
  // Refusing also clears the tree's sort field, so the rows show in stored order.
  columns_->ClearSort();
  s_.Tree->SetSortField({}, false);
  return false;
}

void FolderTree::Action_Fld_removeSortExecute() {
  // Reattaching reloads the rows in stored order.
  if (columns_ && columns_->SortedColumn() >= 0) columns_->ClearSort();
  s_.Tree->SetSortField({}, false);
  s_.Windows->ReattachTree();
}

void FolderTree::Action_Fld_chooserExecute() { s_.Windows->ShowFieldChooser(); }

int FolderTree::dxDBTreeList_folderGetSelectedIndex(int node) const { return s_.Tree->ImageIndex(node); }

void FolderTree::FocusedFolderChanged() {
  const std::optional<FolderRow> row = opener_->CurrentFolder();
  // -1 for no folder matches focusedID_'s initial value, so an event with no folder and no earlier
  // folder does nothing.
  const std::int64_t entered = row ? row->FolderID : -1;
  if (entered == focusedID_) return;
  // The opener gets the old ID before focusedID_ takes the new one.
  opener_->dxDBTreeList_folderChangeNode(focusedID_, entered);
  focusedID_ = entered;
}

// --- Tabs ---------------------------------------------------------------------------------------

void FolderTree::loadFldTabs() {
  std::vector<FolderTab> tabs;
  // There is one tab per history entry, in list order.
  for (const std::string& entry : FolderHistory())
    tabs.push_back({FolderHistoryTabText(entry), FolderHistoryTabImage(entry)});
  s_.Windows->SetFolderTabs(tabs);
}

int FolderTree::TabControl_folderGetImageIndex(int index) const {
  const std::vector<std::string>& history = s_.Frame->FolderHistory();
  // An index outside the list has no image.
  if (index < 0 || index >= static_cast<int>(history.size())) return -1;
  return FolderHistoryTabImage(history[static_cast<std::size_t>(index)]);
}

void FolderTree::TabControl_folderChange(int index) {
  const std::vector<std::string>& history = FolderHistory();
  if (index < 0 || index >= static_cast<int>(history.size())) return;
  int id = 0;
  // An entry whose name does not parse as an integer opens nothing.
  if (!Settings::ParseInteger(FolderHistoryID(history[static_cast<std::size_t>(index)]), id)) return;
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  // A true result alone is not relied on: the current row's first field must also equal the id.
  const bool found = LocateFolderRow(folder, id);
  // A folder that no longer exists (or that the folder filter hides)
  // opens nothing rather than the folder that happens to be current.
  if (found && HasRows(folder) && folder.Fields()[0]->AsInteger() == id) opener_->openFolder();
}

}  // namespace lumora::core
