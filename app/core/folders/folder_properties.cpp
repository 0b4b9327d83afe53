/*
 * Carries out the folder properties dialog's logic on the current row of Query_folder. Set-up
 * picks the pages, boxes and labels the view shows from the row's Fld_search and the newFolder
 * flag given at construction. The box handlers keep Fld_type_ID, Fld_search and Web_post_hide in
 * line with the type. OK, Cancel and close then finish the row. Field reads give empty text on an
 * inactive or empty query, and SetField starts an edit first. OnOwnFolder makes the dialog's own
 * folder current again by its Folder_ID before OK or Cancel touch it. FormClose acts once, and a
 * close not marked OK or Cancel cancels.
 */
#include "app/core/folders/folder_properties.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/folders/folder_statements.h"
#include "app/core/folders/folder_tree.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/tree/db_tree_model.h"

namespace lumora::core {

IFolderPropertiesView::~IFolderPropertiesView() = default;

namespace {

// True while an edit or insert is unposted; Post and Cancel are only called in these states.
bool Editing(TDataSet& ds) {
  return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

}  // namespace

// Searches the fixed table in order; e.g. "Charts" gives 3 and "Composition" 12, while a text not
// listed, such as "Folder", gives -1 and the type-change handler leaves Fld_type_ID as it is.
int FolderTypeID(const std::string& fldType) {
  struct Pair {
    const char* Type;
    int ID;
  };
  static const Pair kTypes[] = {{"References", 0}, {"Notes", 1},   {"Tasks", 2},      {"Charts", 3},
                                {"Web Sites", 4},  {"Container", 5}, {"Library", 6},  {"Categories", 7},
                                {"Composition", 12}};
  for (const Pair& p : kTypes)
    if (fldType == p.Type) return p.ID;
  return -1;
}

// Only "L" and "T" name a kind; any other value, empty included, reads as a plain folder.
const char* FolderKindText(const std::string& fldSearch) {
  if (fldSearch == "L") return kKindCollection;
  if (fldSearch == "T") return kKindSmartCollection;
  return kKindFolder;
}

const char* FolderRecordTable(const std::string& fldType) {
  const FolderModule* module = FolderModuleOfType(fldType);
  return module ? module->Table : nullptr;
}

// e.g. "Notes", folder 7, hide true gives "update note set Web_post_hide = 'T' where Folder_ID =
// 7"; a type without a record table gives empty text, which the click handler skips.
std::string WebPostHideStatement(const std::string& fldType, std::int64_t folderID, bool hide) {
  const char* table = FolderRecordTable(fldType);
  if (!table) return {};
  return std::string("update ") + table + " set Web_post_hide = " + (hide ? "'T'" : "''") +
         " where Folder_ID = " + std::to_string(folderID);
}

FolderProperties::FolderProperties(const TFolderCommandServices& services, TFolderCommandState& state,
                                   bool newFolder)
    : s_(services), state_(state), newFolder_(newFolder) {}

// Reads whatever row is current; an inactive or empty query or an unknown field gives empty text,
// which callers comparing with "" or "L" take as unset.
std::string FolderProperties::Field(const char* name) const {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  if (!q.Active() || q.IsEmpty()) return {};
  TField* f = q.FindField(name);
  return f ? f->AsString() : std::string();
}

// Edit is started only when nothing is pending, so a new row's insert state is kept.
void FolderProperties::SetField(const char* name, const std::string& value) {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  if (!Editing(q)) q.Edit();
  q.FieldByName(name)->SetAsString(value);
}

// Answers false when set-up saw no row (-1) or Locate cannot find the id. When another row is
// current, its pending edit is posted before the cursor moves to the dialog's folder.
bool FolderProperties::OnOwnFolder() {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  if (!q.Active() || folderID_ < 0) return false;
  if (!q.IsEmpty() && q.FieldByName("Folder_ID")->AsInteger() == folderID_) return true;
  if (Editing(q)) q.Post();
  return q.Locate("Folder_ID", Variant(static_cast<int>(folderID_)), 0);
}

// --- Set-up ---------------------------------------------------------------------------------

void FolderProperties::FormCreate() {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  // The id is taken once here; OK, Cancel and the web-hide box use it later, whichever row is
  // current then.
  if (q.Active() && !q.IsEmpty()) folderID_ = q.FieldByName("Folder_ID")->AsInteger();
  const std::string search = Field("Fld_search");
  // 1.
  view_->SetSearchPageVisible(search == "T");
  // 2.
  view_->SetTypeEnabled(newFolder_);
  // 3.
  view_->SetCollectionBoxVisible(false);
  // A new collection is labelled "Collection" whatever its Fld_search holds yet.
  view_->SetKindText(newFolder_ && state_.NewFolderIsCollection ? kKindCollection : FolderKindText(search));
  // 4.
  view_->SetWebHideVisible(search.empty());
  // 5.
  view_->SetLocation(s_.Pane ? s_.Pane->FolderPath() : std::string());
}

// --- Boxes --------------------------------------------------------------------------------------

void FolderProperties::dxDBImageEdit_Fld_typeChange() {
  const std::string type = Field("Fld_type");
  const int id = FolderTypeID(type);
  // Written only when it differs, so choosing a type whose ID is already stored puts no row into
  // edit.
  if (id >= 0 && Field("Fld_type_ID") != std::to_string(id)) SetField("Fld_type_ID", std::to_string(id));
  view_->SetCollectionBoxVisible(false);
  if (type == "Container") {
    // A container is never a collection, so a set Fld_search is cleared.
    if (!Field("Fld_search").empty()) SetField("Fld_search", "");
    view_->SetKindText(kKindContainer);
  } else if (type == "Composition") {
    if (Field("Fld_search") != "L") SetField("Fld_search", "L");
    view_->SetKindText(kKindCollection);
  } else {
    view_->SetKindText(state_.NewFolderIsCollection ? kKindCollection : kKindFolder);
  }
}

void FolderProperties::dxDBCheckEdit_Fld_searchClick() {
  // Acts only when the row has become a collection: its web-hide flag is cleared and the box
  // hidden.
  if (Field("Fld_search") != "L") return;
  if (!Field("Web_post_hide").empty()) SetField("Web_post_hide", "");
  view_->SetWebHideVisible(false);
}

void FolderProperties::dxDBCheckEdit_Web_post_hideClick(bool ticked) {
  // Only for an existing folder: a new one has no records to update yet.
  if (newFolder_ || folderID_ < 0) return;
  const std::string sql = WebPostHideStatement(Field("Fld_type"), folderID_, ticked);
  if (!sql.empty()) s_.Rules->ExecMisc(sql);
}

void FolderProperties::dxDBCheckEdit_Fld_markClick() { view_->FocusMarkColour(); }

bool FolderProperties::dxDBEdit_Fld_nameKeyPress(const std::string& key) {
  // Any key other than Enter answers false and does nothing.
  if (key != "\r") return false;
  Button_okClick();
  return true;
}

// --- OK, Cancel, Close -----------------------------------------------------------------------

void FolderProperties::Button_okClick() {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  // 1. A composition is always a collection, whether or not the row was
  // put into edit state in the dialog.
  if (OnOwnFolder()) {
    if (Field("Fld_type") == "Composition" && Field("Fld_search") != "L") SetField("Fld_search", "L");
    if (Editing(q)) q.Post();
  }
  // 2.
  closing_ = Closing::Ok;
  view_->Close();
  if (!s_.Pane || !s_.Tree) return;
  ui::DbTreeModel& tree = *s_.Tree;
  tree.ClearSelection();
  if (tree.FocusedNode() >= 0) tree.Select(tree.FocusedNode());
  // 3.
  if (OkMarker == 1) {
    if (q.Active() && !q.IsEmpty()) {
      const std::int64_t id = q.FieldByName("Folder_ID")->AsInteger();
      s_.Pane->Opener().dxDBTreeList_folderChangeNode(id, id);
    }
    OkMarker = 0;
  }
  // 4.
  s_.Pane->FolderClick();
}

void FolderProperties::CancelOwnFolder() {
  molvex::TMolvexQuery& q = *s_.DataModule->Query_folder;
  if (!q.Active()) return;
  if (!newFolder_) {
    if (Editing(q)) q.Cancel();
    return;
  }
  if (Editing(q)) q.Cancel();
  // The new row is deleted only after OnOwnFolder has found it by its id, so a row the user moved
  // to meanwhile is left alone.
  if (OnOwnFolder()) q.Delete();
}

void FolderProperties::Button_cancelClick() {
  closing_ = Closing::Cancel;
  CancelOwnFolder();
  view_->Close();
}

void FolderProperties::FormClose() {
  // Close may reach here more than once; only the first call acts.
  if (closed_) return;
  closed_ = true;
  if (newFolder_) {
    state_.NewFolderMarker = 0;
    state_.NewFolderIsCollection = false;
  }
  // Closed by its close button or Escape: as Cancel.
  if (closing_ == Closing::None) CancelOwnFolder();
}

}  // namespace lumora::core
