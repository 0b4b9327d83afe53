#pragma once
// TForm_fld_prop: the folder properties dialog "Project Properties", the
// view of FolderProperties (app/core/folders). Stay-on-top, centred on the
// main window; every data control is bound to the folder data source, so
// it edits the current row of Query_folder. Layout:
//
//   [ General ][ Search ]
//   Name:         dxDBEdit_Fld_name              (Enter: OK)
//   Type:         dxDBImageEdit_Fld_type          (new folders only)
//   Location:     Label_fldPath
//   Kind:         Label_Fld_search  (dxDBCheckEdit_Fld_search hidden)
//   Description:  dxDBMemo_Description
//   [x] Mark  dxDBImageEdit_Fld_mark     [x] Web post hide
//   Created by: ... at: ...   Modified by: ... at: ...   (ID hidden)
//   --- page " Search ": "Search query:" dxDBMemo_Fld_sql
//                                             [&OK] [&Cancel]
//
// However it closes (OK, Cancel, Escape, the close button) the logic's
// FormClose runs once and the dialog frees itself, with its logic, later.

#include <memory>
#include <string>

#include "app/core/folders/folder_properties.h"
#include "platform/ui/form_base.h"
#include "platform/ui/model/inspector/field_binding.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace lumora {
class TDataSource;
}
namespace lumora::ui {
class DbCheckBox;
class DbEdit;
class DbImageCombo;
class DbLabel;
class DbMemo;
}  // namespace lumora::ui

namespace lumora::core {

inline constexpr const char* kFolderPropertiesCaption = "Project Properties";

class TForm_fld_prop : public ui::TDialogBase, public IFolderPropertiesView {
 public:
  TForm_fld_prop(const ui::Services& services, TDataSource& folderSource, std::unique_ptr<FolderProperties> logic,
                 QWidget* parent = nullptr);
  ~TForm_fld_prop() override;

  FolderProperties& Logic() { return *logic_; }

  // --- IFolderPropertiesView ------------------------------------------------------
  void SetSearchPageVisible(bool visible) override;
  void SetTypeEnabled(bool enabled) override;
  void SetCollectionBoxVisible(bool visible) override;
  void SetKindText(const std::string& text) override;
  void SetWebHideVisible(bool visible) override;
  void SetLocation(const std::string& path) override;
  std::string Location() const override;
  void FocusName() override;
  void FocusMarkColour() override;
  void Close() override;

  // Whether the page " Search " is there.
  bool SearchPageVisible() const;

  QTabWidget* PageControl = nullptr;
  ui::DbEdit* dxDBEdit_Fld_name = nullptr;
  ui::DbImageCombo* dxDBImageEdit_Fld_type = nullptr;
  QLabel* Label_fldPath = nullptr;
  QLabel* Label_Fld_search = nullptr;
  ui::DbCheckBox* dxDBCheckEdit_Fld_search = nullptr;
  ui::DbMemo* dxDBMemo_Description = nullptr;
  QCheckBox* dxDBCheckEdit_Fld_mark = nullptr;
  ui::DbImageCombo* dxDBImageEdit_Fld_mark = nullptr;
  ui::DbCheckBox* dxDBCheckEdit_Web_post_hide = nullptr;
  ui::DbMemo* dxDBMemo_Fld_sql = nullptr;
  QPushButton* Button_ok = nullptr;
  QPushButton* Button_cancel = nullptr;

 protected:
  void done(int result) override;

 private:
  void Build(TDataSource& source);
  void RefreshMark();
  // Runs a handler; an error goes to the application's handler.
  template <class F>
  void Run(F&& f);

  std::unique_ptr<FolderProperties> logic_;
  QWidget* searchPage_ = nullptr;
  ui::FieldBinding markLink_;
  bool finished_ = false;
};

}  // namespace lumora::core
