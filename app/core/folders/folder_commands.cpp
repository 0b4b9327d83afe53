/*
 * Implements the folder pane's commands on the current row of Query_folder: creating a folder or
 * collection, renaming it in the tree, moving it one level up, deleting it, and opening its
 * properties dialog. NewFolder is the shared path of the four create commands and
 * pop_fldAdd_refsClick. It inserts and posts the row before the properties dialog opens, and the
 * callers then set fields on that row and call RefreshFolderQuery with lastNewFolderID_ so the row
 * becomes current again. Deleting a plain folder lists its live records with FolderRecordIDs,
 * sends them to a registered IFolderRecordDeleter or to the recycle store, and then soft-deletes
 * the folder row. state_ is handed to every FolderProperties made here, so the new-folder markers
 * set by the commands reach the dialog logic.
 */
#include "app/core/folders/folder_commands.h"

#include <algorithm>

#include "app/core/datamodule/data_module.h"
#include "app/core/folders/folder_statements.h"
#include "app/core/folders/folder_tree.h"
#include "app/core/links/link_text.h"
#include "app/core/links/recycle_store.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/tree/db_tree_model.h"

namespace lumora::core {

IFolderCommandWindows::~IFolderCommandWindows() = default;
IFolderRecordDeleter::~IFolderRecordDeleter() = default;

namespace {

// True while the dataset holds an unposted edit or insert, so callers know whether Post or Cancel
// applies or whether Edit is still needed.
bool Editing(TDataSet& ds) {
  return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

// A closed query counts as having no rows, so callers need no separate Active check.
bool HasRows(molvex::TMolvexQuery& q) { return q.Active() && !q.IsEmpty(); }

std::string Text(TDataSet& ds, const char* field) { return ds.FieldByName(field)->AsString(); }

// A folder named Inbox appears as "Inbox", with the quotes, inside the question texts.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// DisableControls for a scope, EnableControls also when the scope fails.
class SuspendedControls {
 public:
  // DisableControls here is paired with EnableControls in the destructor, so an exception leaving
  // NewFolder still reattaches the folder query's controls.
  explicit SuspendedControls(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
  ~SuspendedControls() { ds_.EnableControls(); }
  SuspendedControls(const SuspendedControls&) = delete;
  SuspendedControls& operator=(const SuspendedControls&) = delete;

 private:
  TDataSet& ds_;
};

}  // namespace

// --- Texts ----------------------------------------------------------------------------------

std::string UndeletableFolderMessage(const std::string& fldType) {
  // For example, type Links gives: The "Links" item can not be deleted.
  return "The " + Quoted(fldType) + " item can not be deleted.";
}
std::string DeleteFolderQuestion(const std::string& name) {
  return "Are you sure you want to delete the folder " + Quoted(name) + "?";
}
std::string DeleteFolderAndRecordsQuestion(const std::string& name) {
  return "Are you sure you want to delete the folder " + Quoted(name) + " and all the records under it?";
}
std::string DeleteCollectionQuestion(const std::string& name) {
  return "Are you sure you want to delete the collection " + Quoted(name) +
         "? Records under a collection will not be deleted.";
}
std::string DeleteSmartCollectionQuestion(const std::string& name) {
  return "Are you sure you want to delete the smart collection " + Quoted(name) +
         "? Records under a smart collection will not be deleted.";
}

// Function-local static: built once on the first call and returned by reference, so every caller
// shares one list.
const std::vector<std::string>& NewFolderTypes() {
  static const std::vector<std::string> types = {"References", "Notes",     "Tasks",      "Charts",
                                                 "Categories", "Container", "Composition"};
  return types;
}

// For example, a focused "Notes" folder gives "Notes"; a focused "Deleted" folder, or the empty
// string passed for an empty query, gives "References".
std::string NewFolderType(const std::string& focusedType) {
  const std::vector<std::string>& types = NewFolderTypes();
  return std::find(types.begin(), types.end(), focusedType) != types.end() ? focusedType : "References";
}

// Action_Fld_deleteExecute refuses these types with a message and deletes nothing.
bool IsSystemFolderType(const std::string& fldType) {
  return fldType == "Deleted" || fldType == "Links" || fldType == "Library" || fldType == "Internet";
}

// pop_fldAdd_refsClick writes FldTypeID into Fld_type_ID. The IDs do not follow menu order:
// Categories, the third item, has 7.
const std::vector<ProjectItem>& ProjectItems() {
  static const std::vector<ProjectItem> items = {
      {"References Project", "References", 0}, {"Notes Project", "Notes", 1}, {"Categories Project", "Categories", 7},
      {"Tasks Project", "Tasks", 2},           {"Charts Project", "Charts", 3},
      {"Composition Project", "Composition", 12}};
  return items;
}

// --- Commands -------------------------------------------------------------------------------

FolderCommands::FolderCommands(const TFolderCommandServices& services) : s_(services) {}

FolderCommands::~FolderCommands() = default;

// Keyed by Fld_type, with at most one deleter per type. A later registration replaces the earlier
// one, and nullptr removes the entry so DeleteRecords falls back to the recycle store.
void FolderCommands::SetRecordDeleter(const std::string& fldType, IFolderRecordDeleter* deleter) {
  if (deleter)
    deleters_[fldType] = deleter;
  else
    deleters_.erase(fldType);
}

void FolderCommands::Inform(const std::string& text) {
  s_.Dialogs->MessageDlg(text, ui::TMsgDlgType::mtInformation, ui::mbOK);
}

// Only an explicit Yes counts as consent; any other result refuses.
bool FolderCommands::Ask(const std::string& question) {
  return s_.Dialogs->MessageDlg(question, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) == ui::mrYes;
}

// A row already in edit or insert state is written as it stands, so a field can be set on a
// freshly inserted row without a second Edit.
void FolderCommands::SetFolderField(const char* name, const std::string& value) {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  if (!Editing(q)) q.Edit();
  q.FieldByName(name)->SetAsString(value);
}

// Does nothing on a closed query. The pending edit is posted before Close so it is not lost.
// Reopening moves to the first row, so Locate brings folderID back; a negative ID, meaning nothing
// was made, skips the locate. The ID is narrowed to int for the Variant.
void FolderCommands::RefreshFolderQuery(std::int64_t folderID) {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  if (!q.Active()) return;
  if (Editing(q)) q.Post();
  q.Close();
  q.Open();
  if (folderID >= 0) q.Locate("Folder_ID", Variant(static_cast<int>(folderID)), 0);
}

bool FolderCommands::NewFolder(bool child) {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  ui::DbTreeModel& tree = *s_.Tree;
  // 1.
  if (child && (!HasRows(q) || tree.FocusedNode() < 0)) {
    Inform(kSelectItemFirstMessage);
    return false;
  }
  // A sibling needs only an open query; an empty one still gets a top-level folder.
  if (!q.Active()) return false;
  // 2.
  SuspendedControls suspended(q);
  // The marker is read by the dialog logic through state_. lastNewFolderID_ is reset to -1 so that
  // a failure before the post leaves the catch block nothing to delete.
  state_.NewFolderMarker = 1;
  lastNewFolderID_ = -1;
  bool shown = false;
  try {
    // 3.
    const bool hasRows = HasRows(q);
    // The type is read before Insert, while the current row is still the focused folder.
    const std::string type = NewFolderType(hasRows ? Text(q, "Fld_type") : std::string());
    int parent = -1;
    std::string parentPath;
    if (child) {
      // A child's Parent is the focused folder's own ID. A sibling shares the current folder's
      // Parent. With an empty query the parent stays -1, the top level.
      parent = q.FieldByName("Folder_ID")->AsInteger();
      parentPath = s_.Pane->FolderPath();
    } else if (hasRows) {
      parent = q.FieldByName("Parent")->AsInteger();
    }
    // A sibling goes right after the current folder: current Fld_order 4 gives 5. The value is
    // written only for a sibling when the query has rows.
    const int order = hasRows ? q.FieldByName("Fld_order")->AsInteger() + 1 : 0;
    state_.folderNewParent = parent;
    // The parent is also handed to the record rules, whose new-record handling fills the inserted
    // row's Parent.
    s_.Rules->NewRecordParents.Folder = parent;
    // 4. The new-record handler gives the Parent; it is set here as well,
    // so the row is right where that handler is not bound.
    q.Insert();
    q.FieldByName("Parent")->SetAsInteger(parent);
    q.FieldByName("Fld_type")->SetAsString(type);
    if (!child && hasRows) q.FieldByName("Fld_order")->SetAsInteger(order);
    q.Post();
    // Read after Post, so the stored key is taken. The catch block and RefreshFolderQuery find the
    // row again by it.
    lastNewFolderID_ = q.FieldByName("Folder_ID")->AsInteger();
    // 5.
    auto logic = std::make_unique<FolderProperties>(s_, state_, true);
    FolderProperties& props = *logic;
    IFolderPropertiesView& view = s_.Windows->CreateFolderProperties(std::move(logic));
    props.SetView(&view);
    lastDialog_ = &props;
    // FormCreate runs after SetView, so the set-up can reach the view.
    props.FormCreate();
    if (child) view.SetLocation(parentPath);
    // 6.
    q.Edit();
    q.FieldByName("Fld_type")->SetAsString(type);
    props.dxDBImageEdit_Fld_typeChange();
    SetFolderField("Fld_type", type);
    // 7.
    s_.Windows->ShowFolderProperties(view, false);
    shown = true;
    view.FocusName();
    props.OkMarker = 1;
  } catch (...) {
    // Once the dialog is shown it decides the row's fate, so only failures before that point undo
    // the insert.
    if (!shown) {
      // No dialog to cancel it: the posted row goes again.
      state_.NewFolderMarker = 0;
      state_.NewFolderIsCollection = false;
      // Errors while undoing are swallowed, so the original exception is the one rethrown.
      try {
        if (Editing(q)) q.Cancel();
        if (lastNewFolderID_ >= 0 && q.Locate("Folder_ID", Variant(static_cast<int>(lastNewFolderID_)), 0))
          q.Delete();
      } catch (...) {
      }
      lastNewFolderID_ = -1;
    }
    try {
      // The query is still reopened. After an undo, lastNewFolderID_ is -1, so no row is located.
      RefreshFolderQuery(lastNewFolderID_);
    } catch (...) {
    }
    throw;
  }
  RefreshFolderQuery(lastNewFolderID_);
  return true;
}

void FolderCommands::Action_Fld_newChildExecute() { NewFolder(true); }

void FolderCommands::Action_Fld_newExecute() { NewFolder(false); }

void FolderCommands::Action_collection_newChildExecute() {
  // Set before NewFolder so the dialog logic made inside it sees the flag; cleared again when
  // nothing was made.
  state_.NewFolderIsCollection = true;
  if (!NewFolder(true)) {
    state_.NewFolderIsCollection = false;
    return;
  }
  // Fld_search "L" marks the row as a collection, the value Action_Fld_deleteExecute tests. It is
  // written while the dialog is already open and posted by the refresh.
  SetFolderField("Fld_search", "L");
  RefreshFolderQuery(lastNewFolderID_);
}

// Same as the child variant, but the new row is a sibling of the current folder.
void FolderCommands::Action_collection_newExecute() {
  state_.NewFolderIsCollection = true;
  if (!NewFolder(false)) {
    state_.NewFolderIsCollection = false;
    return;
  }
  SetFolderField("Fld_search", "L");
  RefreshFolderQuery(lastNewFolderID_);
}

void FolderCommands::pop_fldAdd_refsClick(const std::string& caption) {
  const std::vector<ProjectItem>& items = ProjectItems();
  const auto item = std::find_if(items.begin(), items.end(),
                                 [&](const ProjectItem& i) { return caption == i.Caption; });
  // An unknown caption creates nothing.
  if (item == items.end()) return;
  if (!NewFolder(true)) return;
  // The item's type and type ID overwrite what NewFolder took from the focused folder.
  SetFolderField("Fld_type", item->FldType);
  SetFolderField("Fld_type_ID", std::to_string(item->FldTypeID));
  // The open dialog's type box shows the new type: its kind label and
  // collection rule follow it (a composition is a collection).
  if (lastDialog_ && !lastDialog_->Closed()) lastDialog_->dxDBImageEdit_Fld_typeChange();
  RefreshFolderQuery(lastNewFolderID_);
}

void FolderCommands::Action_Fld_renameExecute() {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  // The same guard as delete: an open, non-empty query and a focused node.
  if (!HasRows(q) || s_.Tree->FocusedNode() < 0) {
    Inform(kSelectFolderFirstMessage);
    return;
  }
  s_.Windows->EditFolderName();
}

void FolderCommands::Action_fldLeftExecute() {
  // Does nothing unless the folder tree has the keyboard focus.
  if (!s_.Windows->TreeFocused()) return;
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  ui::DbTreeModel& tree = *s_.Tree;
  // 1.
  if (!HasRows(q) || tree.FocusedNode() < 0) {
    Inform(kPleaseSelectFolderFirstMessage);
    return;
  }
  // 2.
  const int parentNode = tree.NodeOfKey(q.FieldByName("Parent")->AsInteger());
  if (parentNode < 0) return;
  // 3.
  const int grandparent = tree.ParentOf(parentNode);
  const std::int64_t newParent = grandparent >= 0 ? tree.Key(grandparent) : -1;
  q.Edit();
  q.FieldByName("Parent")->SetAsInteger(static_cast<int>(newParent));
  q.Post();
}

// Builds the SQL from the module's table and key field and the numeric folder ID, skipping rows
// whose Deleted is non-empty. It runs on the shared Query_misc through runQueryMisc and closes it
// afterwards. A type without a module gives an empty list.
std::vector<int> FolderCommands::FolderRecordIDs(const std::string& fldType, std::int64_t folderID) {
  std::vector<int> ids;
  const FolderModule* module = FolderModuleOfType(fldType);
  if (!module) return ids;
  s_.Rules->runQueryMisc(std::string("select ") + module->KeyField + " from " + module->Table +
                         " where Folder_ID = " + std::to_string(folderID) + " and Deleted = '' order by " +
                         module->KeyField);
  molvex::TMolvexQuery& misc = *s_.DataModule->Query_misc;
  // Fields()[0] is the one selected column, the key.
  for (misc.First(); !misc.Eof(); misc.Next()) ids.push_back(misc.Fields()[0]->AsInteger());
  misc.Close();
  return ids;
}

void FolderCommands::DeleteRecords(const FolderModule& module, const std::vector<int>& ids) {
  // A registered deleter takes the whole list and performs the delete itself.
  if (const auto it = deleters_.find(module.FldType); it != deleters_.end()) {
    it->second->DeleteFolderRecords(module, ids);
    return;
  }
  // No module window registered: the recycle store deletes them, each on a
  // row of its own table.
  const TRecordKind* kind = FindRecordKindByTable(module.Table);
  // A table with no record kind deletes nothing.
  if (!kind) return;
  TDataModule1& m = *s_.DataModule;
  TDataSet* table = nullptr;
  // References and notes are found in their main tables. Other types, and IDs the table lacks, use
  // a one-row live query per ID.
  if (module.Item == GoItem::kReference) table = m.Table_bib_main;
  if (module.Item == GoItem::kNotes) table = m.Table_note_main;
  molvex::TMolvexQuery row;
  // Opened on the folder query's session and database so it reaches the same data. RequestLive
  // makes the result editable for SoftDelete.
  row.SetSessionName(m.Query_folder->SessionName());
  row.SetDatabaseName(m.Query_folder->DatabaseName());
  row.RequestLive = true;
  for (int id : ids) {
    if (table) {
      if (!table->Active()) table->Open();
      if (table->Locate(module.KeyField, Variant(id), 0)) {
        s_.Recycle->SoftDelete(table, kind->Kind);
        continue;
      }
    }
    row.Close();
    row.SetSQLText(std::string("select * from ") + module.Table + " where " + module.KeyField + " = " +
                   std::to_string(id));
    row.Open();
    // An ID with no row is skipped.
    if (!row.IsEmpty()) s_.Recycle->SoftDelete(&row, kind->Kind);
    row.Close();
  }
}

void FolderCommands::SoftDeleteFolder() {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  // The ID is read first, so afterwards the code can tell whether the current row is still this
  // folder. Only in that case is the query reopened, so the row leaves it.
  const int id = q.FieldByName("Folder_ID")->AsInteger();
  s_.Recycle->SoftDelete(&q, "Folder");
  // The deleted row leaves the tree; its children show at the top level.
  if (HasRows(q) && q.FieldByName("Folder_ID")->AsInteger() == id) {
    q.Close();
    q.Open();
  }
}

void FolderCommands::Action_Fld_deleteExecute() {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  ui::DbTreeModel& tree = *s_.Tree;
  // 1.
  if (!HasRows(q) || tree.FocusedNode() < 0) {
    Inform(kSelectFolderFirstMessage);
    return;
  }
  // 2.
  if (tree.HasChildren(tree.FocusedNode()) && !Ask(kChildFoldersQuestion)) return;
  const int id = q.FieldByName("Folder_ID")->AsInteger();
  const std::string name = Text(q, "Folder");
  const std::string type = Text(q, "Fld_type");
  const std::string search = Text(q, "Fld_search");
  if (IsSystemFolderType(type)) {
    // 3.
    Inform(UndeletableFolderMessage(type));
  } else if (search == "L" || search == "T") {
    // 4. and 5. for collections: the status test; no record is deleted.
    const std::string status = s_.Windows->StatusText();
    // rfind starting at 0 tests only whether the status text begins with the prefix. A match means
    // the shown list is empty, so the short question is asked.
    const bool empty = status.rfind(kEmptyListStatusPrefix, 0) == 0;
    const std::string question = empty            ? DeleteFolderQuestion(name)
                                 : search == "T" ? DeleteSmartCollectionQuestion(name)
                                                 : DeleteCollectionQuestion(name);
    if (Ask(question)) SoftDeleteFolder();
  } else {
    // 4. and 5. for a plain folder: its own records, counted now.
    const FolderModule* module = FolderModuleOfType(type);
    // A type without a module has no records and gets the short question.
    const std::vector<int> ids = module ? FolderRecordIDs(type, id) : std::vector<int>();
    if (ids.empty()) {
      if (Ask(DeleteFolderQuestion(name))) SoftDeleteFolder();
    } else if (Ask(DeleteFolderAndRecordsQuestion(name))) {
      DeleteRecords(*module, ids);
      // When the deleter has moved the current row off this folder, the folder is located again by
      // ID, so SoftDeleteFolder removes the right row.
      if (!HasRows(q) || q.FieldByName("Folder_ID")->AsInteger() != id)
        q.Locate("Folder_ID", Variant(id), 0);
      SoftDeleteFolder();
    }
  }
  // 6.
  if (tree.SelectedCount() == 0 && tree.NodeCount() > 0 && tree.FocusedNode() >= 0) tree.Select(tree.FocusedNode());
  s_.Pane->FolderClick();
}

void FolderCommands::Action_Fld_propExecute() {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  if (!HasRows(q)) {
    Inform(kSelectFolderFirstMessage);
    return;
  }
  // The same set-up as a new folder's dialog, but for the existing current row (false), with the
  // location always shown, and shown modally.
  auto logic = std::make_unique<FolderProperties>(s_, state_, false);
  FolderProperties& props = *logic;
  IFolderPropertiesView& view = s_.Windows->CreateFolderProperties(std::move(logic));
  props.SetView(&view);
  lastDialog_ = &props;
  props.FormCreate();
  view.SetLocation(s_.Pane->FolderPath());
  s_.Windows->ShowFolderProperties(view, true);
}

}  // namespace lumora::core
