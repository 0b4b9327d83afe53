#pragma once
// TForm_biball_link, "Set Links to Current Record": a modal dialog with a
// reference grid. The references module sets it up for an ambiguous
// natural citation (SetUpNaturalCitation): the citation panel shown, the
// link panel, "&Add Link" and the query panel hidden, "&Close" renamed
// "&Continue", the caption set and the grid bound to the caller's query.
// Then "&Continue", or a double-click on the grid while the citation panel
// shows, returns OK (the caller takes the grid's current reference);
// "S&kip" returns Cancel. When shown, the dialog is as wide as the right
// edge of "&Close" plus 24 pixels. "&Help" opens its help topic.
//
// The relationship boxes come from the relationship files (record_choice.h)
// with their first items selected; "Bi-directional link" follows
// "bib_link bi-direction" and is stored from the box when the dialog
// closes.

#include <memory>
#include <string>

#include "platform/ui/form_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace lumora {
class TDataSet;
class TDataSource;
}  // namespace lumora
namespace lumora::ui {
class DataGrid;
}

namespace lumora::core {

class Settings;

class TForm_biball_link : public ui::TDialogBase {
 public:
  TForm_biball_link(const ui::Services& services, Settings& ini, QWidget* parent = nullptr);
  ~TForm_biball_link() override;

  void SetUpNaturalCitation(const std::string& citation, TDataSet* references);
  void Button_cancelClick();
  void Button_skipClick();
  void Button_helpClick();
  void GridDblClick();

  QWidget* Panel_natCit_top = nullptr;
  QLabel* Label_natCit = nullptr;
  QWidget* Panel_link = nullptr;
  QWidget* Panel_query = nullptr;
  QComboBox* ComboBox_linkType = nullptr;
  QComboBox* ComboBox_revLinkType = nullptr;
  QCheckBox* CheckBox_biDirection = nullptr;
  QPushButton* Button_addLink = nullptr;
  QPushButton* Button_help = nullptr;
  QPushButton* Button_skip = nullptr;
  QPushButton* Button_cancel = nullptr;
  ui::DataGrid* dxDBGrid_bib = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void StoreSetting();

  Settings& ini_;
  QLayout* buttons_ = nullptr;
  std::unique_ptr<TDataSource> source_;
  bool stored_ = false;
};

}  // namespace lumora::core
