#pragma once
// RecycleBinController: the recycle bin's three commands on the data module,
// without Qt.
//
// "&Delete Selected" (DeleteSelected):
//  1. nothing selected: nothing happens (no question, no statement);
//  2. the question kDeleteForGoodQuestion; No stops;
//  3. busy cursor, progress (maximum the selected count), controls off;
//  4. per selected row in selection order: its Deleted_ID noted; by its
//     Rec_type the record deleted through the data module so the table's
//     delete handlers run (links both ways, lookup rows, the attachment
//     question): "Reference" Table_bib_main and "Note" Table_note_main by
//     key, "Task", "Chart", "Category" on their list query reopened with
//     its retrieve-all statement; the module window made to exist first
//     (goToMod) when it does not; a record that is gone is skipped; other
//     kinds only lose their recycle row; a record that is not marked
//     deleted (live again by another way) is never deleted; a table
//     without delete handlers gets their work done here;
//  5. cursor, progress and controls back; the bin shown again (goToMod);
//  6. the focused row's index remembered, the recycle rows noted removed
//     ("delete from deleted where Deleted_ID IN (...)"), the list reopened;
//  7. the row one above the remembered one (the first when there is none)
//     selected alone, the last when the list is shorter.
// "Empty Deleted Folder" (EmptyBin): every row selected, then delete; an
// empty bin does nothing.
//
// "Restore":
//  1. the current row a folder: the folder restored (its mark and its
//     links' marks), its recycle row removed, then every non-folder row
//     naming it as its folder restored as below; then the other rows that
//     were selected, remembered by Deleted_ID, as if selected alone; the
//     list shows the whole bin afterwards;
//  2. per row: its folder, when it is a deleted folder, restored with the
//     first of its records and that folder's recycle row removed; the
//     record through RecycleStore::Restore (marks, links, lookup rows,
//     snapshot);
//  3. the rows' recycle rows removed, the list reopened, the folder query
//     reopened so that restored folders appear.
//
// Errors: a failure ends the loop; the cursor, progress and controls are
// put back; the recycle rows of the records already handled are removed
// before the error is shown, so a record never stays live with a recycle
// row (a later "Empty Deleted Folder" would delete it for good).

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/core/mainframe/module_table.h"
#include "platform/data/dataset/dataset_types.h"

namespace lumora::ui {
class IDialogs;
}

namespace lumora::core {

class RecordRules;
class RecycleStore;
class TDataModule1;

inline constexpr const char* kDeleteForGoodQuestion =
    "Are you sure that you want to permanently delete the selected item(s)?";

// The grid side of the recycle bin.
class IRecycleBinGrid {
 public:
  virtual ~IRecycleBinGrid();
  // The selected rows' bookmarks on Query_deleted, in selection order.
  virtual std::vector<TBookmark> SelectedBookmarks() = 0;
  virtual void SelectAllRows() = 0;
  // The focused row's index (0 the first), -1 with no rows.
  virtual int FocusedRow() = 0;
  // Makes a row focused and the only one selected.
  virtual void SelectOnly(int row) = 0;
  virtual void SetControlsEnabled(bool enabled) = 0;
  // The list was reopened: the grid, status and preview follow.
  virtual void ListReopened() = 0;
};

// The main frame side.
class IRecycleBinFrame {
 public:
  virtual ~IRecycleBinFrame();
  // The window's name is in OpenFormNames.
  virtual bool WindowExists(const std::string& windowName) = 0;
  virtual void goToMod(GoItem item) = 0;
  virtual void SetBusy(bool busy) = 0;
  // The progress bar: visible with a maximum, a position, or hidden.
  virtual void ShowProgress(int maximum) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void HideProgress() = 0;
  // The folder query reopened (restored folders appear in the tree).
  virtual void ReopenFolderQuery() = 0;
};

class RecycleBinController {
 public:
  RecycleBinController(TDataModule1& module, RecordRules& rules, RecycleStore& recycle, ui::IDialogs& dialogs,
                       IRecycleBinGrid& grid, IRecycleBinFrame& frame);

  // Whether the delete ran (false: nothing selected or No).
  bool DeleteSelected();
  bool EmptyBin();
  // Whether anything was restored.
  bool Restore();

  // Set by a test to fail the restore of the n-th record (1 the first).
  std::function<void(int recordIndex)> BeforeRestoreRecord;

 private:
  struct TBinRow {
    int DeletedID = 0;
    std::string RecType;
    int RecID = 0;
    int FolderID = 0;
    bool HasFolder = false;
  };
  std::vector<TBinRow> SelectedRows();
  std::vector<TBinRow> RowsOf(const std::string& sql);
  bool CurrentRow(TBinRow& row);
  void DeleteRecord(const TBinRow& row);
  void RestoreRows(const std::vector<TBinRow>& rows, std::vector<int>& handled, std::set<int>& deletedFolders);
  void RemoveRecycleRows(const std::vector<int>& ids);
  void ReopenList(const std::string& sql);
  void ReportError(const std::exception& e);

  TDataModule1& m_;
  RecordRules& rules_;
  RecycleStore& recycle_;
  ui::IDialogs& dialogs_;
  IRecycleBinGrid& grid_;
  IRecycleBinFrame& frame_;
};

}  // namespace lumora::core
