/*
 * Opens folders of the folder tree: it reads the folder query's current row, picks the module from
 * its Fld_type, points that module's list query at the folder's statement and stamps the folder
 * row with the list's record count. Smart collections ("T") run their stored SQL, or while
 * SearchFolderInheritsParent is set one joined with their ancestors' conditions; collections ("L")
 * run a collection statement; other folders bind Folder_ID to the module's folder statement. A
 * scratch query reads folder rows by ID, so those reads do not move Query_folder. openMultiFolder
 * combines the conditions of several selected folders of one type. dxDBTreeList_folderChangeNode
 * remembers a last record key per folder in FolderLastRecord.
 */
#include "app/core/folders/folder_opener.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/folders/folder_windows.h"
#include "app/core/lists/list_queries.h"
#include "app/core/settings.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "engine/components/molvex_query.h"
#include "engine/sql/statement_guard.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/tree/db_tree_model.h"

namespace lumora::core {

IFolderWindows::~IFolderWindows() = default;

namespace {

std::string FieldText(TDataSet& ds, const char* name) {
  TField* f = ds.FindField(name);
  return f ? f->AsString() : std::string();
}

// A field missing from the dataset leaves its member at the default, so the narrow select of
// ReadFolder still gives a full row.
FolderRow RowOf(TDataSet& ds) {
  FolderRow r;
  if (TField* id = ds.FindField("Folder_ID")) r.FolderID = id->AsInteger();
  r.Folder = FieldText(ds, "Folder");
  r.FldType = FieldText(ds, "Fld_type");
  r.FldSearch = FieldText(ds, "Fld_search");
  r.FldSql = FieldText(ds, "Fld_sql");
  return r;
}

bool Editing(TDataSet& ds) {
  return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

void PostPending(TDataSet* ds) {
  if (ds && ds->Active() && Editing(*ds)) ds->Post();
}

}  // namespace

FolderOpener::FolderOpener(const TFolderServices& services)
    : s_(services), scratch_(std::make_unique<molvex::TMolvexQuery>()) {}

FolderOpener::~FolderOpener() = default;

// When s_.Lists is set it holds the value; remembered_ is read only without it, though the setter
// writes both.
int FolderOpener::RememberedRecord() const { return s_.Lists ? s_.Lists->RememberedRecord : remembered_; }

void FolderOpener::SetRememberedRecord(int value) {
  remembered_ = value;
  if (s_.Lists) s_.Lists->RememberedRecord = value;
}

std::optional<FolderRow> FolderOpener::CurrentFolder() const {
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  if (!folder.Active() || folder.IsEmpty()) return std::nullopt;
  return RowOf(folder);
}

std::optional<FolderRow> FolderOpener::ReadFolder(std::int64_t folderID) {
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  molvex::TMolvexQuery& q = *scratch_;
  q.Close();
  // The scratch query takes the folder query's session and database on every read, so it reads the
  // same database; the numeric ID is written into the text.
  q.SetSessionName(folder.SessionName());
  q.SetDatabaseName(folder.DatabaseName());
  q.SetSQLText("select Folder_ID, Folder, Fld_type, Fld_search, Fld_sql from folder where Folder_ID = " +
               std::to_string(folderID));
  q.Open();
  std::optional<FolderRow> row;
  if (!q.IsEmpty()) row = RowOf(q);
  q.Close();
  return row;
}

molvex::TMolvexQuery& FolderOpener::ListQuery(const FolderModule& module) const {
  TDataModule1& m = *s_.DataModule;
  switch (module.Item) {
    case GoItem::kNotes: return *m.Query_note;
    case GoItem::kTask: return *m.Query_task;
    case GoItem::kChart: return *m.Query_chart;
    case GoItem::kCategories: return *m.Query_cat;
    // Any other module, references included, lists through Query_bib.
    default: return *m.Query_bib;
  }
}

void FolderOpener::SwitchTo(GoItem item) {
  // The module is switched only when its panel is not already visible.
  if (!s_.View->PanelVisible(ModuleRowOf(item).Panel)) s_.Frame->goToMod(item);
}

void FolderOpener::FocusList(GoItem item) {
  if (!keepFolderTreeFocus) s_.Windows->FocusModuleList(item);
}

bool FolderOpener::Guard(const std::string& name, const std::string& sql) {
  if (molvex::sql::IsSingleSelect(sql)) return true;
  s_.Dialogs->MessageDlg(UnrunnableSmartCollectionMessage(name), ui::TMsgDlgType::mtError, ui::mbOK);
  return false;
}

bool FolderOpener::SetListStatement(const FolderModule& module, const FolderRow& row, molvex::TMolvexQuery& list) {
  if (row.FldSearch == "T") {
    // The stored statement, or the one rebuilt from the ancestors; it is checked before the list
    // is closed, so a refused statement leaves the list untouched.
    const std::string sql = s_.Frame->SearchFolderInheritsParent ? getSrchFldParent() : row.FldSql;
    if (!Guard(row.Folder, sql)) return false;
    list.Close();
    list.SetSQLText(sql);
    return true;
  }
  if (row.FldSearch == "L") {
    list.Close();
    list.SetSQLText(CollectionStatement(module, row.FolderID));
    return true;
  }
  // Read before Close, to decide below whether an explicit Prepare is needed.
  const std::string present = StatementText(&list);
  list.Close();
  // In the task module, the GTD picker text selects the GTD folder statement.
  const bool gtd = module.Item == GoItem::kTask && s_.Windows->TaskFolderPickerText() == kGtdPickerText;
  list.SetSQLText(gtd ? kTaskGtdFolderStatement : module.FolderStatement);
  // Prepare is called only when the previous text was not this module's folder statement according
  // to IsFolderStatementOf, and explicitPrepares_ counts those calls.
  if (!IsFolderStatementOf(module, present)) {
    list.Prepare();
    ++explicitPrepares_;
  }
  list.ParamByName("Folder_ID").SetAsInteger(static_cast<int>(row.FolderID));
  return true;
}

void FolderOpener::openFolder() {
  const std::optional<FolderRow> current = CurrentFolder();
  if (!current) return;
  // Set before the type is looked at, so a folder of an unknown type also counts as opened.
  OpenedAFolder = true;
  const FolderRow& row = *current;
  TDataModule1& m = *s_.DataModule;
  TDataSet* counted = nullptr;
  if (const FolderModule* module = FolderModuleOfType(row.FldType)) {
    SwitchTo(module->Item);
    molvex::TMolvexQuery& list = ListQuery(*module);
    // A refused smart statement returns before Open and before StampFolder.
    if (!SetListStatement(*module, row, list)) return;
    list.Open();
    if (OnListOpened) OnListOpened(module->ListWord);
    FocusList(module->Item);
    counted = &list;
  } else if (row.FldType == "Deleted") {
    SwitchTo(GoItem::kDeleted);
    m.Query_deleted->Close();
    m.Query_deleted->SetSQLText("select * from deleted");
    m.Query_deleted->Open();
    if (OnListOpened) OnListOpened("deleted");
    FocusList(GoItem::kDeleted);
    counted = m.Query_deleted;
  } else if (row.FldType == "Links") {
    // The Links list is positioned by row number: a Links folder starts on
    // its first row.
    SetRememberedRecord(0);
    SwitchTo(GoItem::kLink);
  } else if (row.FldType == "Library") {
    SwitchTo(GoItem::kLibrary);
  } else if (row.FldType == "Internet" || row.FldType == "Web Sites") {
    SwitchTo(GoItem::kInternet);
  } else if (row.FldType == "Container" || row.FldType == "Folder") {
    s_.View->SetStatusText("Folder: " + (FolderPath ? FolderPath() : row.Folder));
    SwitchTo(GoItem::kFolder);
    if (!keepFolderTreeFocus) s_.Windows->FocusFolderInspector();
  } else if (row.FldType == "Composition") {
    s_.View->SetStatusText("Folder: " + (FolderPath ? FolderPath() : row.Folder));
    SwitchTo(GoItem::kComp);
    m.OpenCompTables();
    if (OnListOpened) OnListOpened("composition");
    FocusList(GoItem::kComp);
    counted = m.Query_compOutline;
  }
  // counted stays null for Links, Library, Internet, Web Sites, Container and Folder types, so the
  // stamp then records the tree position and posts without a count.
  StampFolder(counted);
}

void FolderOpener::StampFolder(TDataSet* list) {
  ui::DbTreeModel& tree = *s_.Tree;
  const int focused = tree.FocusedNode();
  if (focused >= 0) lastOpenedFolderIndex = tree.Position(focused);
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  if (!folder.Active() || folder.IsEmpty()) return;
  folder.Edit();
  // Rec_count is written only when the list is open and the folder query has that field.
  if (list && list->Active())
    if (TField* count = folder.FindField("Rec_count")) count->SetAsInteger(list->RecordCount());
  folder.Post();
}

// forCombining decides whether a smart collection whose SQL cannot be split shows a message;
// getParentSql passes false and skips it silently.
std::optional<std::string> FolderOpener::ConditionOf(const FolderRow& row, bool forCombining) {
  if (row.FldSearch == "T") {
    const auto pieces = SplitSmartCollection(row.FldSql);
    if (!pieces) {
      if (forCombining)
        s_.Dialogs->MessageDlg(UncombinableSmartCollectionMessage(row.Folder), ui::TMsgDlgType::mtInformation,
                               ui::mbOK);
      return std::nullopt;
    }
    return pieces->Condition;
  }
  if (row.FldSearch == "L") {
    const FolderModule* module = FolderModuleOfType(row.FldType);
    if (!module) return std::nullopt;
    return CollectionCondition(*module, row.FolderID);
  }
  return FolderCondition(row.FolderID);
}

void FolderOpener::openMultiFolder(bool andMode) {
  ui::DbTreeModel& tree = *s_.Tree;
  std::vector<FolderRow> rows;
  for (int node : tree.SelectedNodes()) {
    if (!tree.HasKey(node)) continue;
    const std::optional<FolderRow> row = ReadFolder(tree.Key(node));
    if (!row) continue;
    // Each row must match the type of the one before it, so every kept row shares one type; on a
    // mismatch the focused node is deselected and nothing opens.
    if (!rows.empty() && rows.back().FldType != row->FldType) {
      s_.Dialogs->MessageDlg(kSameTypeMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
      const int focused = tree.FocusedNode();
      if (focused >= 0) tree.SetSelected(focused, false);
      return;
    }
    rows.push_back(*row);
  }
  if (rows.empty()) return;
  const FolderModule* module = FolderModuleOfType(rows.front().FldType);
  if (!module) return;
  std::vector<std::string> conditions;
  const FolderRow* smart = nullptr;
  for (const FolderRow& row : rows) {
    const std::optional<std::string> condition = ConditionOf(row, true);
    // One folder without a condition abandons the whole open.
    if (!condition) return;
    if (row.FldSearch == "T" && !smart) smart = &row;
    conditions.push_back(*condition);
  }
  // For example, two folders of a module with table T in OR mode give "select T.* from T where c1
  // OR c2", and the next step adds the ordering.
  std::string sql = std::string("select ") + module->Table + ".* from " + module->Table + " where " +
                    JoinConditions(conditions, andMode ? " AND " : " OR ");
  // Reference lists get no Parent_order ordering.
  if (module->Item != GoItem::kReference) sql += " order by Parent_order";
  // The guard runs only when a smart collection gave a condition, and its name goes into the
  // message.
  if (smart && !Guard(smart->Folder, sql)) return;
  molvex::TMolvexQuery& list = ListQuery(*module);
  list.Close();
  list.SetSQLText(sql);
  list.Open();
  if (OnListOpened) OnListOpened(module->ListWord);
}

std::string FolderOpener::getSrchFldParent() {
  const std::optional<FolderRow> current = CurrentFolder();
  if (!current) return {};
  ui::DbTreeModel& tree = *s_.Tree;
  const int node = tree.FocusedNode();
  // Without a focused node, or on a root folder, the stored statement runs unchanged.
  if (node < 0 || tree.ParentOf(node) < 0) return current->FldSql;
  // A stored statement without both clauses runs as stored.
  const auto pieces = SplitSmartCollection(current->FldSql);
  if (!pieces) return current->FldSql;
  std::vector<std::string> conditions;
  getParentSql(node, true, conditions, current->FldType);
  // Head, then the conditions of the folder and of each ancestor of its type joined with AND, then
  // Tail.
  return pieces->Head + JoinConditions(conditions, " AND ") + pieces->Tail;
}

void FolderOpener::getParentSql(int node, bool recursive, std::vector<std::string>& conditions,
                                const std::string& fldType) {
  ui::DbTreeModel& tree = *s_.Tree;
  // When recursive it climbs from node through each parent until Valid fails; otherwise only node
  // is visited.
  for (int n = node; tree.Valid(n); n = recursive ? tree.ParentOf(n) : -1) {
    if (!tree.HasKey(n)) continue;
    const std::optional<FolderRow> row = ReadFolder(tree.Key(n));
    // Ancestors of another type give no condition, but the climb goes on above them.
    if (!row || row->FldType != fldType) continue;
    // A smart collection without both clauses has no condition to give.
    if (const std::optional<std::string> condition = ConditionOf(*row, false)) conditions.push_back(*condition);
  }
}

void FolderOpener::dxDBTreeList_folderChangeNode(std::int64_t leftID, std::int64_t enteredID) {
  // Only node changes made while the tree has focus, and with a folder being left, are recorded.
  if (!s_.Windows->TreeFocused() || leftID < 0) return;
  const std::optional<FolderRow> left = ReadFolder(leftID);
  if (!left) return;
  TDataModule1& m = *s_.DataModule;
  struct Source {
    const char* Type;
    TDataSet* List;
    const char* Key;
    std::vector<TDataSet*> Posted;
  };
  const Source sources[] = {
      {"References", m.Query_bib, "Ref_ID", {m.Table_bib_main, m.Query_bib}},
      {"Notes", m.Query_note, "Note_ID", {m.Table_note_main, m.Query_note}},
      {"Tasks", m.Query_task, "Task_ID", {m.Query_task}},
      {"Charts", m.Query_chart, "Chart_ID", {m.Query_chart}},
      {"Categories", m.Query_cat, "Category_ID", {m.Query_cat}},
      {"Deleted", m.Query_deleted, "Deleted_ID", {}},
      {"Composition", m.Query_compOutline, "Link_ID", {m.Table_compNote1, m.Table_compNote2}},
  };
  std::string key;
  for (const Source& source : sources) {
    // Only the source matching the left folder's type is used; its pending edits are posted before
    // the key is read, and a closed or empty list returns without recording anything.
    if (left->FldType != source.Type) continue;
    if (!source.List || !source.List->Active()) return;
    for (TDataSet* posted : source.Posted) PostPending(posted);
    if (source.List->IsEmpty()) return;
    key = FieldText(*source.List, source.Key);
  }
  if (key.empty()) return;
  // The left folder's ID text maps to its current record key; the entered folder's stored key
  // becomes the remembered record, or 0 when it has none or it is not an integer.
  FolderLastRecord.SetValue(std::to_string(leftID), key);
  int entered = 0;
  if (!Settings::ParseInteger(FolderLastRecord.Values(std::to_string(enteredID)), entered)) entered = 0;
  SetRememberedRecord(entered);
}

// Depth first: each child's field text is added before those of its descendants.
void getChildrenID(ui::DbTreeModel& tree, int node, bool recursive, std::vector<std::string>& out,
                   const std::string& field) {
  for (int child : tree.Children(node)) {
    out.push_back(tree.Text(child, field));
    if (recursive && tree.HasChildren(child)) getChildrenID(tree, child, true, out, field);
  }
}

bool LocateFolderRow(molvex::TMolvexQuery& folder, int folderID) {
  if (!folder.Active()) return false;
  const std::string previous = folder.Filter();
  // The filter is swapped only for the search; the previous filter is put back whether FindFirst
  // succeeds, fails or throws.
  folder.SetFilter("Folder_ID=" + std::to_string(folderID));
  bool found = false;
  try {
    found = folder.FindFirst();
  } catch (...) {
    folder.SetFilter(previous);
    throw;
  }
  folder.SetFilter(previous);
  return found;
}

}  // namespace lumora::core
