#pragma once
// TForm_fld_filter: the folder filter dialog "Folder Filters", the view of
// FolderFilters (app/core/folders), centred on the screen. Layout:
//
//   [New filter] [Delete filter]
//   dxDBGrid1: "Filter Name" (Query_fldFilters; Insert adds a row,
//              Ctrl+Del deletes it after a confirmation)
//   ---------------------------------------------- splitter
//   [Add condition] [Remove condition] [Apply conditions]
//   PSCFltBox1: the condition builder over the fields of folder
//                                              [&Close] [&Help]
//
// The builder writes dates as 'YYYY-MM-DD' and reads typed dates in
// "YYYY/MM/DD" with "-", through its own copy of the format settings.
// Leaving the builder stores its conditions ("Apply conditions"). The
// help button has no action.

#include <memory>
#include <string>

#include "app/core/folders/folder_filters.h"
#include "platform/data/dataset/data_link.h"
#include "platform/ui/form_base.h"

class QPushButton;
class QSplitter;
class QToolButton;

namespace lumora::ui {
class DataGrid;
class FilterBox;
}  // namespace lumora::ui

namespace lumora::core {

inline constexpr const char* kFolderFiltersCaption = "Folder Filters";

class TForm_fld_filter : public ui::TDialogBase, public IFolderFilterView {
 public:
  TForm_fld_filter(const ui::Services& services, const TFolderCommandServices& logicServices,
                   QWidget* parent = nullptr);
  ~TForm_fld_filter() override;

  FolderFilters& Logic() { return *logic_; }

  // --- IFolderFilterView -----------------------------------------------------------
  std::string ConditionText() const override;
  void SetConditionText(const std::string& text) override;
  int ConditionCount() const override;
  void AddCondition() override;
  bool RemoveSelectedCondition() override;
  void Close() override;

  ui::DataGrid* dxDBGrid1 = nullptr;
  ui::FilterBox* PSCFltBox1 = nullptr;
  QToolButton* SpeedButton_filtAdd = nullptr;
  QToolButton* SpeedButton_filtDel = nullptr;
  QToolButton* SpeedButton_condAdd = nullptr;
  QToolButton* SpeedButton_condDel = nullptr;
  QToolButton* SpeedButton_condApply = nullptr;
  QPushButton* Button_close = nullptr;
  QPushButton* Button_help = nullptr;

 protected:
  void done(int result) override;

 private:
  template <class F>
  void Run(F&& f);

  std::unique_ptr<FolderFilters> logic_;
  TDataSource DataSource_fldFilters;
  QMetaObject::Connection focusWatch_;
  bool loading_ = false;
  bool finished_ = false;
};

// Action_fld_editFilterExecute of the main frame: the dialog, modally.
void ShowFolderFilters(const ui::Services& services, const TFolderCommandServices& logicServices,
                       QWidget* parent);

}  // namespace lumora::core
