#pragma once
// TForm_center: the desktop program's main window. It shows and forwards;
// MainFrameController decides. Layout:
//
//   menu bar (bar 0 "Main Menu" of the bar model, categories 0 to 6)
//   TabBar_modules (one tab per Go item)            "Look for:" box
//   +----------------------+-------------------------------------------+
//   | Panel_folder          | Stack_panels: the 13 module panels        |
//   |  "Folder List"        |  (Panel_main ... Panel_comp), one visible |
//   |  filter text, tree    |                                           |
//   | or Panel_fldTabs      |                                           |
//   +----------------------+-------------------------------------------+
//   Panel_statusBar_out: Label_statusBar, the busy state
//
// The folder list page (Panel_folder_record) holds dxDBInspector_fldRec
// over the folder query.

#include <QMainWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/mainframe/main_frame_controller.h"
#include "platform/data/dataset/data_link.h"
#include "platform/ui/model/bars/action_list.h"
#include "platform/ui/model/bars/bar_model.h"
#include "platform/ui/model/services.h"

class QComboBox;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace lumora::ui {
class BarManager;
class DataTree;
class ImageTabBar;
}  // namespace lumora::ui

namespace lumora::core {

class FolderInspector;
class FolderTreePane;
class FrameToolbars;
class ModuleWindowFactory;

class TForm_center : public QMainWindow, public IMainFrameView {
 public:
  TForm_center(const ui::Services& services, TDataModule1& dataModule, ModuleWindowFactory& factory,
               TMainFrameHooks hooks = {});
  ~TForm_center() override;

  MainFrameController& Controller() { return *controller_; }
  FolderTreePane& FolderPane() { return *folderPane_; }
  // Runs the create handler (CreateForm calls it once the window is made).
  void FormCreate();
  // The program's arguments, handed to the show handler.
  void SetArguments(std::vector<std::string> args) { args_ = std::move(args); }
  // Runs after the show handler has opened the database.
  std::function<void()> OnShown;
  ui::ActionList& Actions() { return actions_; }
  ui::BarModel& Bars() { return bars_; }
  // The toolbars, their boxes and the toolbar choice per module.
  FrameToolbars& Toolbars() { return *toolbars_; }
  // The panel widget of a module.
  QWidget* PanelWidget(FramePanel panel) const;
  // Runs a named menu action (what a click on its item does).
  bool Execute(const std::string& actionName);

  // --- IMainFrameView ---------------------------------------------------------------
  int PixelsPerInch() const override;
  void SetSize(int width, int height) override;
  void SetPosition(int left, int top) override;
  TFrameBounds Bounds() const override;
  bool Maximized() const override;
  void ShowMaximized() override;
  void ShowNormal() override;
  void SetFrameFont(const std::string& name, std::optional<int> size) override;
  std::string FrameFontName() const override;
  int FrameFontSize() const override;
  void SetCaption(const std::string& caption) override;
  void SetApplicationTitle(const std::string& title) override;
  void CloseFrame() override;
  void SetStatusBarVisible(bool visible) override;
  bool StatusBarVisible() const override;
  void SetStatusText(const std::string& text) override;
  void ShowOnlyPanel(FramePanel panel) override;
  bool PanelVisible(FramePanel panel) const override;
  void SetModuleTab(GoItem item) override;
  void ShowFolderInspector() override;
  void UpdateToolBar(int moduleNumber) override;
  void SetFolderPaneVisible(bool visible) override;
  bool FolderPaneVisible() const override;
  void SetFolderTabsVisible(bool visible) override;
  bool FolderTabsVisible() const override;
  void SetFolderFilterText(const std::string& text) override;
  void SetFolderDragAutomatic(bool automatic) override;
  void ApplyFileMenuState(const FileMenuState& state) override;
  void SetLookForItems(const std::vector<std::string>& items) override;
  void moveWpCursorHome(const std::string& editor) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPanels();
  void BuildFolderPane();
  void BuildMenus();
  void BuildStatusBar();
  void ApplyHookStates();

  ui::Services services_;
  TDataModule1& dm_;
  ModuleWindowFactory& factory_;
  std::unique_ptr<MainFrameController> controller_;
  std::vector<std::string> args_;
  bool shown_ = false;
  bool closed_ = false;
  std::string applicationTitle_;

  ui::ActionList actions_;
  ui::BarModel bars_;
  ui::BarManager* barManager_ = nullptr;
  std::unique_ptr<FrameToolbars> toolbars_;
  TDataSource folderSource_;

  ui::ImageTabBar* TabBar_modules = nullptr;
  QComboBox* ComboBox_lookFor = nullptr;
  QSplitter* Splitter_outlookBar = nullptr;
  QWidget* Panel_folder = nullptr;
  QLabel* Label_fldFilter = nullptr;
  ui::DataTree* dxDBTreeList_folder = nullptr;
  QWidget* Panel_fldTabs = nullptr;
  QTabBar* TabControl_folder = nullptr;
  QToolButton* SpeedButton_fldOpen = nullptr;
  QStackedWidget* Stack_panels = nullptr;
  std::map<FramePanel, QWidget*> panels_;
  std::unique_ptr<FolderInspector> dxDBInspector_fldRec;
  std::unique_ptr<FolderTreePane> folderPane_;
  QWidget* Panel_statusBar_out = nullptr;
  QLabel* Label_statusBar = nullptr;
};

}  // namespace lumora::core
