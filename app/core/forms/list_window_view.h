#pragma once
// TListWindowForm: the Qt side that the Links window and the recycle bin
// share, the view of ListWindowFrame (app/core/listwindows). It shows and
// forwards; the frame decides. Layout:
//
//   Label_statusTop
//   Splitter_main
//   +-----------------------------------------------+-------------------------+
//   | Panel_left: Splitter_hor                       | Panel_right (tabs pane) |
//   |   grid (dxDBGrid_link / dxDBGrid_deleted)      | SpeedButton_expTabClose |
//   |   Panel_left_bot: Panel_prevHeader, preview    | "Search" | "Advanced" | |
//   |   (below the grid, right of it, or hidden)     | "Calendar" pages        |
//   +-----------------------------------------------+-------------------------+
//
// The preview viewer routes no link click. A row change refreshes the
// preview only as ListWindowFrame::RowChangeRefreshes allows.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/listwindows/list_window_frame.h"
#include "app/core/listwindows/preview_pages.h"
#include "app/core/mainframe/main_frame_view.h"
#include "app/core/toolbars/toolbar_windows.h"
#include "platform/ui/model/services.h"

class QComboBox;
class QLabel;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace lumora {
class TDataSource;
}
namespace lumora::ui {
class DataGrid;
class FilterBox;
class HtmlView;
class RangeCalendar;
}  // namespace lumora::ui

namespace lumora::core {

class RecordRules;
class RecycleStore;
class TDataModule1;

// What the two windows are handed by the program (empty functions: a
// window without a main frame, as in pictures).
struct TListWindowHost {
  TDataModule1* DataModule = nullptr;
  ui::Services Services;
  std::function<void(GoItem item)> GoToModule;
  std::function<void(const std::string& kind, const std::string& id)> OpenModuleRecord;
  std::function<void(const std::string& listWord)> ShowListStatus;
  // The main frame's toggle buttons ("dxBarButton_link_showExp" ...).
  std::function<void(const std::string& button, bool down)> SetFrameButton;
  // The folder query reopened (restored folders appear in the tree).
  std::function<void()> ReopenFolderQuery;
  // The record rules and recycle store bound to the data module.
  std::function<RecordRules*()> Rules;
  std::function<RecycleStore*()> Recycle;
  THiWordMarker Marker;
};

class TListWindowForm : public QWidget,
                        public IFrameModuleWindow,
                        public IListWindowView,
                        public IViewWindow,
                        public IFastSearchWindow {
 public:
  TListWindowForm(const ListWindowTraits& traits, const TListWindowHost& host, const char* className, QWidget* parent);
  ~TListWindowForm() override;

  ListWindowFrame& Frame() { return *frame_; }
  // Creation and show in their order; errors are shown, the window stays.
  void CreateAndShow();

  // --- Commands ---------------------------------------------------------------------
  void GroupBy();
  void FieldChooser();
  void TabsPane();
  void RefreshPreview();

  // --- IFrameModuleWindow -------------------------------------------------------------
  void SpeedButton_catRefreshClick() override {}
  void SetFrameFont(const std::string& name, int size) override;
  void SetPreviewZoom(int percent) override;
  void SetStatusTop(const std::string& text) override;
  void CloseWindow() override;
  void RunListSQL(const std::string& sql) override { frame_->runSQL(sql); }

  // --- IListWindowView ------------------------------------------------------------------
  void SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) override;
  void SetCalendarToday(std::int32_t day) override;
  void SetCalendarFirstField(bool first) override;
  bool CalendarFirstField() const override;
  void ApplyTabsPane(const ui::PaneWidth& pane) override;
  void HideWebHelpTab() override;
  void SetViewBox(const std::vector<std::string>& names, int selected) override;
  std::vector<std::string> ViewBoxItems() const override { return viewNames_; }
  std::string ViewBoxText() const override { return viewText_; }
  void LoadGridLayout(const sys::IniFile& view, const std::string& section) override;
  void SaveGridLayout(sys::IniFile& view, const std::string& section) override;
  void ListOpened() override;

  // --- IViewWindow, IFastSearchWindow (the main frame's boxes) -------------------------
  bool PageActive(const std::string&) const override { return true; }
  void ActivatePage(const std::string&) override {}
  void LoadGridView(const std::string& grid, const sys::IniFile& view) override;
  void runFastSrch(const std::string& text) override;
  void retrieveAll() override { frame_->RetrieveAll(); }

  // The widgets, by the names the window's code uses.
  QLabel* Label_statusTop = nullptr;
  QSplitter* Splitter_main = nullptr;
  QSplitter* Splitter_hor = nullptr;
  QWidget* Panel_left = nullptr;
  QWidget* Panel_left_bot = nullptr;
  QLabel* Panel_prevHeader = nullptr;
  QWidget* Panel_right = nullptr;
  QToolButton* SpeedButton_expTabClose = nullptr;
  QTabWidget* PageControl_tabs = nullptr;
  QComboBox* ComboBox_fastSrch = nullptr;
  QToolButton* SpeedButton_fastSrch = nullptr;
  ui::FilterBox* PSCFltBox_coolSrch = nullptr;
  QPushButton* Button_addCondition = nullptr;
  QPushButton* Button_deleteCondition = nullptr;
  QPushButton* Button_startSearching = nullptr;
  QRadioButton* RadioButton_dateCreated = nullptr;
  QRadioButton* RadioButton_dateOther = nullptr;
  ui::RangeCalendar* Calendar_srch = nullptr;
  ui::DataGrid* Grid = nullptr;
  ui::HtmlView* Preview = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The grid's columns (each window its own).
  virtual void BuildColumns() = 0;
  // The header of the preview (the recycle bin's); nothing by default.
  virtual void FillPreviewHeader() {}
  // The main frame's tabs-pane button of the window.
  virtual const char* TabsPaneButton() const = 0;
  virtual const char* ListWord() const = 0;
  void ShowError(const std::string& text);

  const ListWindowTraits& traits_;
  TListWindowHost host_;
  std::unique_ptr<ListWindowFrame> frame_;
  std::unique_ptr<TDataSource> source_;
  std::vector<std::string> viewNames_;
  std::string viewText_;
  bool closed_ = false;
};

}  // namespace lumora::core
