/*
 * Builds the folder tree's filter statements and runs them on Query_folder, and holds the filter
 * dialog's handlers, which move text between the current Query_fldFilters row and the condition
 * builder view. A filter text is checked by IsRunnableFilterText, wrapped by FolderFilterStatement
 * and run by ApplyFilter, which reopens Query_folder and puts the previous statement back when the
 * engine refuses the new one. The dialog handlers use view_ without checking it, so SetView must
 * come before any of them runs.
 */
#include "app/core/folders/folder_filters.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/folders/folder_tree.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "engine/components/molvex_query.h"
#include "engine/sql/statement_guard.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/tree/db_tree_model.h"

namespace lumora::core {

IFolderFilterView::~IFolderFilterView() = default;

namespace {

bool Editing(TDataSet& ds) {
  return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

// True for an empty text or one made only of spaces, tabs, CR and LF; for example " \r\n" counts
// as blank and runs the all-folders statement.
bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::string FolderFilterStatement(const std::string& filterText) {
  if (Blank(filterText)) return kAllFoldersStatement;
  // The brackets keep an OR inside the filter from escaping the Deleted test: "A=1 or B=2" becomes
  // "where (A=1 or B=2) and Deleted<>'T'".
  return "select * from folder where (" + filterText + ") and Deleted<>'T' order by Parent_order";
}

std::string FilterRefusedMessage(const std::string& filterName) {
  return "The filter condition of \"" + filterName + "\" is not a valid search condition.";
}

bool IsRunnableFilterText(const std::string& filterText) {
  if (Blank(filterText)) return true;
  // Both checks must pass: the condition alone and then the whole built statement.
  return ui::IsSelfContainedCondition(filterText) && molvex::sql::IsSingleSelect(FolderFilterStatement(filterText));
}

ui::TConditionOptions FolderFilterOptions() {
  ui::TConditionOptions options;
  options.SqlDateFormat = "yyyy/mm/dd";
  options.SqlDateSeparator = '-';
  return options;
}

sys::FormatSettings FolderFilterDates(const sys::FormatSettings& program) {
  return program.withShortDate("yyyy/mm/dd", '-');
}

FolderFilters::FolderFilters(const TFolderCommandServices& services) : s_(services) {}

// --- Query_folder ---------------------------------------------------------------------------

bool FolderFilters::ApplyFilter(const std::string& filterName, const std::string& filterText) {
  if (!IsRunnableFilterText(filterText)) {
    s_.Dialogs->MessageDlg(FilterRefusedMessage(filterName), ui::TMsgDlgType::mtError, ui::mbOK);
    return false;
  }
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  // Kept so that a statement the engine refuses can be swapped back for the one the tree showed.
  const std::string previous = folder.Text();
  folder.Close();
  folder.SetSQLText(FolderFilterStatement(filterText));
  try {
    folder.Open();
  } catch (...) {
    // The engine refused the condition: its error goes to the user, and
    // the tree shows what it showed before.
    folder.Close();
    folder.SetSQLText(previous);
    // A failure of this reopen is swallowed, so the error rethrown below is the engine's first
    // one.
    try {
      folder.Open();
    } catch (...) {
    }
    throw;
  }
  return true;
}

void FolderFilters::dxLookupEdit_fldFilterSelectionChange(const std::string& filterName) {
  molvex::TMolvexQuery& filters = *s_.DataModule->Query_fldFilters;
  if (!filters.Active()) filters.Open();
  std::string text;
  // An empty name, or one not found, leaves text empty, which ApplyFilter runs as the all-folders
  // statement.
  if (!filterName.empty() && filters.Locate("Filter_name", Variant(filterName), 0))
    text = filters.FieldByName("Filter_text")->AsString();
  // 1. and 2.
  if (!ApplyFilter(filterName, text)) return;
  // 3.
  ui::DbTreeModel& tree = *s_.Tree;
  // The tree is expanded before NodeCount is read.
  tree.ExpandAll();
  // 4.
  if (tree.NodeCount() == 0)
    s_.Dialogs->MessageDlg(kCreateFolderFirstMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
  else
    s_.Pane->FolderClick();
}

// --- The dialog ------------------------------------------------------------------------------

bool FolderFilters::CurrentFilter(std::string& name, std::string& text) const {
  molvex::TMolvexQuery& filters = *s_.DataModule->Query_fldFilters;
  // A row still in dsInsert counts as current even when the table is otherwise empty, so a newly
  // appended filter can have its text stored.
  if (!filters.Active() || (filters.IsEmpty() && !Editing(filters))) return false;
  name = filters.FieldByName("Filter_name")->AsString();
  text = filters.FieldByName("Filter_text")->AsString();
  return true;
}

void FolderFilters::LoadConditions() {
  std::string name, text;
  view_->SetConditionText(CurrentFilter(name, text) ? text : std::string());
}

void FolderFilters::StoreConditions(bool apply) {
  std::string name, text;
  if (!CurrentFilter(name, text)) return;
  const std::string conditions = view_->ConditionText();
  molvex::TMolvexQuery& filters = *s_.DataModule->Query_fldFilters;
  // Edit is called only when the row is not already being edited, so an appended row keeps its
  // insert state and Post inserts it.
  if (!Editing(filters)) filters.Edit();
  filters.FieldByName("Filter_text")->SetAsString(conditions);
  filters.Post();
  // With no condition in the builder the empty text is still saved, but Query_folder is left as it
  // is.
  if (apply && view_->ConditionCount() > 0) ApplyFilter(name, conditions);
}

void FolderFilters::FormCreate() {
  molvex::TMolvexQuery& filters = *s_.DataModule->Query_fldFilters;
  if (!filters.Active()) filters.Open();
  LoadConditions();
}

void FolderFilters::dxDBGrid1ChangeNode() {
  LoadConditions();
  std::string name, text;
  if (CurrentFilter(name, text)) ApplyFilter(name, text);
}

void FolderFilters::SpeedButton_filtAddClick() {
  // The current row's conditions are stored and posted before the new row is appended.
  StoreConditions(true);
  s_.DataModule->Query_fldFilters->Append();
  view_->SetConditionText("");
}

void FolderFilters::SpeedButton_filtDelClick() {
  molvex::TMolvexQuery& filters = *s_.DataModule->Query_fldFilters;
  if (!filters.Active()) return;
  // A row being inserted is not stored yet, so it is cancelled; a stored row has any pending edit
  // cancelled and is then deleted, and an empty table is left alone.
  if (filters.State() == TDataSetState::dsInsert) {
    filters.Cancel();
  } else {
    if (filters.IsEmpty()) return;
    if (Editing(filters)) filters.Cancel();
    filters.Delete();
  }
  LoadConditions();
}

void FolderFilters::SpeedButton_condAddClick() { view_->AddCondition(); }

void FolderFilters::SpeedButton_condDelClick() {
  if (!view_->RemoveSelectedCondition())
    s_.Dialogs->MessageDlg(kSelectConditionFirstMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
}

void FolderFilters::SpeedButton_condApplyClick() { StoreConditions(true); }

void FolderFilters::PSCFltBox1Exit() { StoreConditions(true); }

void FolderFilters::Button_closeClick() {
  StoreConditions(true);
  view_->Close();
}

void FolderFilters::FormClose() {
  std::string name, text;
  // s_.View may be absent here; only then is the picker's text not updated.
  if (s_.View && CurrentFilter(name, text)) s_.View->SetFolderFilterText(name);
}

}  // namespace lumora::core
