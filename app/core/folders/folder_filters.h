#pragma once
// FolderFilters: the named filters of the folder tree, kept in the global
// table fldFilters (Filter_name, Filter_text) through Query_fldFilters:
// the picker above the tree (dxLookupEdit_fldFilterSelectionChange) and
// the logic of the filter dialog TForm_fld_filter ("Folder Filters"),
// whose view (IFolderFilterView) holds the condition builder.
//
// The statement of a filter text:
//   "select * from folder where (" + text + ") and Deleted<>'T' order by
//   Parent_order", or without a text "select * from folder where
//   Deleted<>'T' order by Parent_order".
// fldFilters is shared by every user database and its texts may have been
// typed by hand, so a text is used only when it stands alone inside its
// brackets (quotes and brackets balanced, no ";" outside quotes) and the
// whole statement passes the statement guard (one SELECT, no INTO, nothing
// after it). A refused text shows FilterRefusedMessage and leaves
// Query_folder as it was. A text the engine rejects when the query opens
// raises its error, and the folder query is opened again on the statement
// it had, so the tree is not left empty.
//
// The picker (dxLookupEdit_fldFilterSelectionChange):
//  1.-3. Query_folder on the filter's statement, the whole tree expanded;
//  4. no folders: "Please create a folder for this module first.";
//     otherwise the folder click.
//
// The dialog:
// - set-up and a grid row change load the row's Filter_text into the
//   condition builder; a row change also runs the row's statement on
//   Query_folder, so the tree behind the dialog shows its effect;
// - "Add condition"; "Remove condition" (none selected: "Please select a
//   search condition first.");
// - "Apply conditions" and leaving the builder store the builder's text in
//   the row (posted) and, when it holds a condition, run the statement;
// - "New filter" stores the text, appends a row (named in the grid) and
//   empties the builder; "Delete filter" deletes the row;
// - "&Close" stores the text and closes; on closing the picker shows the
//   current filter's name.
// Dates in the builder are read and written as "YYYY/MM/DD" with "-"
// through its own copy of the format settings (FolderFilterDates): the
// program's date format is never changed, not even for a moment.

#include <string>

#include "app/core/folders/folder_command_services.h"
#include "platform/sys/format_settings.h"
#include "platform/ui/model/controls/condition_model.h"

namespace lumora::core {

inline constexpr const char* kSelectConditionFirstMessage = "Please select a search condition first.";
inline constexpr const char* kAllFoldersStatement = "select * from folder where Deleted<>'T' order by Parent_order";
// The builder's statement around its conditions.
inline constexpr const char* kFilterBoxHead = "select folder.* from folder where Deleted <> 'T' AND";
inline constexpr const char* kFilterBoxTail = "order by Parent_order";

std::string FolderFilterStatement(const std::string& filterText);
std::string FilterRefusedMessage(const std::string& filterName);
// Whether a filter text may run: it stays inside its brackets and the
// statement is one SELECT.
bool IsRunnableFilterText(const std::string& filterText);
// The builder's options and the dates it reads: "YYYY/MM/DD" with "-", a
// copy of the program's settings.
ui::TConditionOptions FolderFilterOptions();
sys::FormatSettings FolderFilterDates(const sys::FormatSettings& program);

class IFolderFilterView {
 public:
  virtual ~IFolderFilterView();
  // The builder's conditions as Filter_text (raises EConditionError for a
  // value that cannot be written).
  virtual std::string ConditionText() const = 0;
  virtual void SetConditionText(const std::string& text) = 0;
  virtual int ConditionCount() const = 0;
  virtual void AddCondition() = 0;
  // False when no condition is selected.
  virtual bool RemoveSelectedCondition() = 0;
  virtual void Close() = 0;
};

class FolderFilters {
 public:
  explicit FolderFilters(const TFolderCommandServices& services);

  // --- The picker --------------------------------------------------------------------------
  // filterName: a Filter_name ("" or a name not in fldFilters: no filter).
  void dxLookupEdit_fldFilterSelectionChange(const std::string& filterName);

  // --- The dialog ----------------------------------------------------------------------------
  void SetView(IFolderFilterView* view) { view_ = view; }
  void FormCreate();
  void dxDBGrid1ChangeNode();
  void SpeedButton_filtAddClick();
  void SpeedButton_filtDelClick();
  void SpeedButton_condAddClick();
  void SpeedButton_condDelClick();
  void SpeedButton_condApplyClick();
  void PSCFltBox1Exit();
  void Button_closeClick();
  void FormClose();

  // Query_folder on the statement of a filter; false (and the message
  // shown) when the text is refused.
  bool ApplyFilter(const std::string& filterName, const std::string& filterText);

 private:
  // The current filter row's name and text; false without a row.
  bool CurrentFilter(std::string& name, std::string& text) const;
  // "Apply conditions": the builder's text into the current row, and the
  // statement run when the builder holds a condition.
  void StoreConditions(bool apply);
  void LoadConditions();

  TFolderCommandServices s_;
  IFolderFilterView* view_ = nullptr;
};

}  // namespace lumora::core
