/*
 * Carries out the recycle bin's delete-for-good, empty and restore commands. Rows are read from
 * Query_deleted, either the current row or the grid's bookmarked selection, or through Query_misc
 * for a statement. Each row's record is then deleted or restored through the module's datasets,
 * RecordRules and RecycleStore. Afterwards the recycle rows of all handled records are removed in
 * one statement, and the list is reopened with its previous statement. The IDs are collected row
 * by row, so after an error the work already done is still cleared from the bin, and the first
 * error is reported last.
 */
#include "app/core/listwindows/recycle_bin_controller.h"

#include <algorithm>
#include <stdexcept>

#include "app/core/datamodule/data_module.h"
#include "app/core/links/link_text.h"
#include "app/core/links/recycle_store.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

IRecycleBinGrid::~IRecycleBinGrid() = default;
IRecycleBinFrame::~IRecycleBinFrame() = default;

namespace {

constexpr const char* kWholeBin = "select * from deleted";
constexpr const char* kFolderRowsPrefix = "select * from deleted where Rec_folder_ID=";

// A missing or null field reads as 0.
int IntOf(TDataSet* data, const char* field) {
  TField* f = data->FindField(field);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

// A missing field reads as an empty string.
std::string TextOf(TDataSet* data, const char* field) {
  TField* f = data->FindField(field);
  return f == nullptr ? std::string() : f->AsString();
}

// The three kinds that are deleted on their module's list query.
struct ListKind {
  const char* Kind;
  const char* Window;
  GoItem Item;
  const char* RetrieveAll;
  const char* Table;
  const char* KeyField;
};
// Matched against Rec_type exactly; Window is the form name checked before the module is opened.
constexpr ListKind kListKinds[] = {
    {"Task", "form_task", GoItem::kTask, "select task.* from task", "task", "Task_ID"},
    {"Chart", "form_chart", GoItem::kChart, "select chart.* from chart", "chart", "Chart_ID"},
    {"Category", "form_categories", GoItem::kCategories, "select category.* from category", "category",
     "Category_ID"}};

// Strips trailing line breaks and blanks, so the saved statement reopens cleanly and compares with
// kFolderRowsPrefix.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

RecycleBinController::RecycleBinController(TDataModule1& module, RecordRules& rules, RecycleStore& recycle,
                                           ui::IDialogs& dialogs, IRecycleBinGrid& grid, IRecycleBinFrame& frame)
    : m_(module), rules_(rules), recycle_(recycle), dialogs_(dialogs), grid_(grid), frame_(frame) {}

// Returns false for a closed or empty list. A null or missing folder gives HasFolder false and
// FolderID 0.
bool RecycleBinController::CurrentRow(TBinRow& row) {
  TDataSet* list = m_.Query_deleted;
  if (!list->Active() || list->IsEmpty()) return false;
  row.DeletedID = IntOf(list, "Deleted_ID");
  row.RecType = TextOf(list, "Rec_type");
  row.RecID = IntOf(list, "Rec_ID");
  TField* folder = list->FindField("Rec_folder_ID");
  row.HasFolder = folder != nullptr && !folder->IsNull();
  row.FolderID = row.HasFolder ? folder->AsInteger() : 0;
  return true;
}

// Moves Query_deleted's cursor to each bookmark in turn, so afterwards the current row is the last
// valid selected one; bookmarks no longer valid are skipped.
std::vector<RecycleBinController::TBinRow> RecycleBinController::SelectedRows() {
  std::vector<TBinRow> rows;
  TDataSet* list = m_.Query_deleted;
  if (!list->Active()) return rows;
  for (const TBookmark& mark : grid_.SelectedBookmarks()) {
    if (!list->BookmarkValid(mark)) continue;
    list->GotoBookmark(mark);
    TBinRow row;
    if (CurrentRow(row)) rows.push_back(row);
  }
  return rows;
}

// Runs the statement on Query_misc and closes it at the end, so a caller must not be iterating
// Query_misc at the same time.
std::vector<RecycleBinController::TBinRow> RecycleBinController::RowsOf(const std::string& sql) {
  std::vector<TBinRow> rows;
  rules_.runQueryMisc(sql);
  TDataSet* misc = m_.Query_misc;
  for (misc->First(); !misc->Eof(); misc->Next()) {
    TBinRow row;
    row.DeletedID = IntOf(misc, "Deleted_ID");
    row.RecType = TextOf(misc, "Rec_type");
    row.RecID = IntOf(misc, "Rec_ID");
    TField* folder = misc->FindField("Rec_folder_ID");
    row.HasFolder = folder != nullptr && !folder->IsNull();
    row.FolderID = row.HasFolder ? folder->AsInteger() : 0;
    rows.push_back(row);
  }
  misc->Close();
  return rows;
}

void RecycleBinController::ReportError(const std::exception& e) {
  dialogs_.MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
}

// Example: IDs 3, 8 and 12 give "delete from deleted where Deleted_ID IN (3, 8, 12)". An empty
// list returns early rather than sending "IN ()".
void RecycleBinController::RemoveRecycleRows(const std::vector<int>& ids) {
  if (ids.empty()) return;
  std::string list;
  for (const int id : ids) {
    if (!list.empty()) list += ", ";
    list += std::to_string(id);
  }
  rules_.ExecMisc("delete from deleted where Deleted_ID IN (" + list + ")");
}

// An empty statement shows the whole bin.
void RecycleBinController::ReopenList(const std::string& sql) {
  molvex::TMolvexQuery* list = m_.Query_deleted;
  list->Close();
  list->SetSQLText(sql.empty() ? kWholeBin : sql);
  list->Open();
  grid_.ListReopened();
}

// A record is deleted for good only while it is marked deleted: a recycle
// row left behind by a record that is live again never removes it.
void RecycleBinController::DeleteRecord(const TBinRow& row) {
  // Asks the frame to open the module when its window does not exist yet.
  const auto ensureWindow = [this](const char* window, GoItem item) {
    if (!frame_.WindowExists(window)) frame_.goToMod(item);
  };
  // The table's own delete handlers run when the program bound them;
  // otherwise the same work is done here first, so no link or lookup row
  // outlives its record.
  const auto deleteMarked = [this, &row](TDataSet* data) {
    // A record whose Deleted field is not "T" is left alone, although the caller still removes its
    // recycle row.
    if (TextOf(data, "Deleted") != "T") return;
    // With no BeforeDelete handler bound, the links and lookups are cleared here through the store
    // or UpdLinkTable before the delete.
    if (!data->BeforeDelete) {
      if (row.RecType == "Reference")
        recycle_.Table_bib_mainBeforeDelete(data);
      else if (row.RecType == "Note")
        recycle_.Table_note_mainBeforeDelete(data);
      else
        rules_.UpdLinkTable(row.RecType, std::to_string(row.RecID));
    }
    data->Delete();
  };
  if (row.RecType == "Reference" || row.RecType == "Note") {
    const bool reference = row.RecType == "Reference";
    ensureWindow(reference ? "form_main" : "form_note", reference ? GoItem::kReference : GoItem::kNotes);
    molvex::TMolvexTable* table = reference ? static_cast<molvex::TMolvexTable*>(m_.Table_bib_main)
                                            : static_cast<molvex::TMolvexTable*>(m_.Table_note_main);
    if (!table->Active()) table->Open();
    // A key that is not found deletes nothing.
    if (table->FindKey({Variant(row.RecID)})) deleteMarked(table);
    return;
  }
  for (const ListKind& k : kListKinds) {
    if (row.RecType != k.Kind) continue;
    ensureWindow(k.Window, k.Item);
    // The kinds matched by this loop are only Task, Chart and Category, so the last branch is
    // Category.
    molvex::TMolvexQuery* query = row.RecType == "Task"    ? m_.Query_task
                                  : row.RecType == "Chart" ? m_.Query_chart
                                                           : m_.Query_cat;
    // The list's own statement would hide the marked record; it is reached
    // by its key, deleted on the list so the list's handlers run, and the
    // list then shows every record of the module again.
    query->Close();
    query->SetSQLText(std::string("select ") + k.Table + ".* from " + k.Table + " where " + k.KeyField + "=" +
                      std::to_string(row.RecID) + " and Deleted='T'");
    query->Open();
    if (!query->IsEmpty()) deleteMarked(query);
    query->Close();
    query->SetSQLText(k.RetrieveAll);
    query->Open();
    return;
  }
  // Other kinds: only the recycle row goes.
}

// Returns false without changing anything when nothing is selected or the answer is not Yes. An
// exception stops the loop; the rows before it stay in handled.
bool RecycleBinController::DeleteSelected() {
  const std::vector<TBinRow> rows = SelectedRows();
  if (rows.empty()) return false;
  if (dialogs_.MessageDlg(kDeleteForGoodQuestion, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes)
    return false;

  frame_.SetBusy(true);
  frame_.ShowProgress(static_cast<int>(rows.size()));
  grid_.SetControlsEnabled(false);
  std::vector<int> handled;
  std::string error;
  try {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      DeleteRecord(rows[i]);
      handled.push_back(rows[i].DeletedID);
      // Progress is zero-based: after row i it shows i.
      frame_.SetProgress(static_cast<int>(i));
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  frame_.SetBusy(false);
  frame_.HideProgress();
  grid_.SetControlsEnabled(true);
  frame_.goToMod(GoItem::kDeleted);

  // The focused row and the statement are read before the list closes. The new selection is one
  // row above, clamped: focused 5 with 3 rows left selects 2.
  const int focused = grid_.FocusedRow();
  const std::string sql = Trimmed(m_.Query_deleted->SQL().Text());
  m_.Query_deleted->Close();
  try {
    // Runs even after an error, for the handled rows only; an error from the loop takes
    // precedence.
    RemoveRecycleRows(handled);
  } catch (const std::exception& e) {
    if (error.empty()) error = e.what();
  }
  ReopenList(sql);
  TDataSet* list = m_.Query_deleted;
  if (!list->IsEmpty()) {
    const int count = list->RecordCount();
    int target = focused > 0 ? focused - 1 : 0;
    if (count > 0 && target >= count) target = count - 1;
    grid_.SelectOnly(target);
  }
  // Reported only after the list has been reopened and reselected.
  if (!error.empty()) ReportError(std::runtime_error(error));
  return true;
}

// A closed or empty bin returns false without asking; otherwise every row is selected and the
// normal confirmation follows.
bool RecycleBinController::EmptyBin() {
  TDataSet* list = m_.Query_deleted;
  if (!list->Active() || list->IsEmpty()) return false;
  grid_.SelectAllRows();
  return DeleteSelected();
}

// Skips rows already handled, such as a row restored through its folder and also selected.
// BeforeRestoreRecord receives a 1-based count. A row of a kind unknown to FindRecordKind is not
// restored, but its recycle row is still removed.
void RecycleBinController::RestoreRows(const std::vector<TBinRow>& rows, std::vector<int>& handled,
                                       std::set<int>& deletedFolders) {
  for (const TBinRow& row : rows) {
    if (std::find(handled.begin(), handled.end(), row.DeletedID) != handled.end()) continue;
    if (BeforeRestoreRecord) BeforeRestoreRecord(static_cast<int>(handled.size()) + 1);
    // A folder still marked deleted is restored before its first record. Its recycle row is
    // deleted directly here, because its ID is not in handled.
    if (row.HasFolder && deletedFolders.count(row.FolderID) != 0) {
      // The folder leaves the bin with the first of its records.
      recycle_.Restore("Folder", row.FolderID);
      rules_.ExecMisc("delete from deleted where Rec_type = 'Folder' and Rec_ID = " + std::to_string(row.FolderID));
      deletedFolders.erase(row.FolderID);
    }
    if (FindRecordKind(row.RecType) != nullptr) recycle_.Restore(row.RecType, row.RecID);
    // Taking a restored folder out of the set stops later rows from restoring it again.
    if (row.RecType == "Folder") deletedFolders.erase(row.RecID);
    handled.push_back(row.DeletedID);
  }
}

// CurrentRow must run before SelectedRows, which moves the cursor. When the current row is a
// folder, that folder and every non-folder row filed under it are restored first, then the
// selection.
bool RecycleBinController::Restore() {
  TBinRow current;
  if (!CurrentRow(current)) return false;
  const bool folderBranch = current.RecType == "Folder";
  std::vector<TBinRow> selected = SelectedRows();
  if (!folderBranch && selected.empty()) return false;
  const std::string sql = Trimmed(m_.Query_deleted->SQL().Text());

  frame_.SetBusy(true);
  // The progress range is at least 1, even when only a folder branch runs.
  frame_.ShowProgress(static_cast<int>(std::max<std::size_t>(selected.size(), 1)));
  grid_.SetControlsEnabled(false);
  std::vector<int> handled;
  std::string error;
  try {
    std::set<int> deletedFolders;
    // Loads the IDs of folders still marked deleted before anything is restored, so RestoreRows
    // can restore a folder ahead of its first record.
    rules_.runQueryMisc("select Folder_ID from folder where Deleted = 'T'");
    for (m_.Query_misc->First(); !m_.Query_misc->Eof(); m_.Query_misc->Next())
      deletedFolders.insert(IntOf(m_.Query_misc, "Folder_ID"));
    m_.Query_misc->Close();

    if (folderBranch) {
      recycle_.Restore("Folder", current.RecID);
      handled.push_back(current.DeletedID);
      deletedFolders.erase(current.RecID);
      RestoreRows(RowsOf(kFolderRowsPrefix + std::to_string(current.RecID) + " and Rec_type <> 'Folder'"), handled,
                  deletedFolders);
    }
    // The other selected rows, as if selected alone.
    RestoreRows(selected, handled, deletedFolders);
    frame_.SetProgress(static_cast<int>(handled.size()));
  } catch (const std::exception& e) {
    error = e.what();
  }
  m_.Query_deleted->Close();
  try {
    RemoveRecycleRows(handled);
  } catch (const std::exception& e) {
    if (error.empty()) error = e.what();
  }
  frame_.SetBusy(false);
  frame_.HideProgress();
  grid_.SetControlsEnabled(true);
  // After a folder branch, or while the list was filtered to one folder's rows, the whole bin is
  // shown instead of the saved statement.
  ReopenList(folderBranch || sql.rfind(kFolderRowsPrefix, 0) == 0 ? std::string(kWholeBin) : sql);
  frame_.ReopenFolderQuery();
  if (!error.empty()) ReportError(std::runtime_error(error));
  // True when at least one recycle row was handled, even if an error is reported.
  return !handled.empty();
}

}  // namespace lumora::core
