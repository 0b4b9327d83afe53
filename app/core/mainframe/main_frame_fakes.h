/*
 * Declares three fakes for the frame's interfaces: the frame view, a module window and the factory
 * that makes module windows. All three keep a reference to a TCallLog the test owns, so that log
 * must outlive them. Their public fields serve twice: a test assigns them before the controller
 * runs to set what the window reports, then reads them afterwards to see what the controller set.
 */
#pragma once
// Recording fakes of the main frame's window side: the frame view keeps
// the state a window would show (panels, bounds, captions, status texts)
// and logs each call as "form_center.<method> <argument>"; the factory
// makes recording module windows that log "<window>.<method>". One shared
// log (TCallLog of the data module's fakes) keeps the order across them.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/datamodule/recording_fakes.h"
#include "app/core/maintenance.h"
#include "app/core/mainframe/main_frame_view.h"

namespace lumora::core {

class RecordingFrameView : public IMainFrameView {
 public:
  // The log is held by reference, not copied; every fake built from the same log writes into one
  // sequence.
  explicit RecordingFrameView(TCallLog& log) : log_(log) {}

  // The controller's density comes from Dpi, so a test can change the screen it sees by assigning
  // Dpi first.
  int PixelsPerInch() const override { return Dpi; }
  void SetSize(int width, int height) override;
  void SetPosition(int left, int top) override;
  TFrameBounds Bounds() const override { return Normal; }
  bool Maximized() const override { return IsMaximized; }
  void ShowMaximized() override;
  void ShowNormal() override;
  void SetFrameFont(const std::string& name, std::optional<int> size) override;
  std::string FrameFontName() const override { return FontName; }
  int FrameFontSize() const override { return FontSize; }
  void SetCaption(const std::string& caption) override;
  void SetApplicationTitle(const std::string& title) override;
  void CloseFrame() override;
  void SetStatusBarVisible(bool visible) override;
  bool StatusBarVisible() const override { return StatusBar; }
  void SetStatusText(const std::string& text) override;
  void ShowOnlyPanel(FramePanel panel) override;
  // False for every panel until ShowOnlyPanel has run once, since Visible starts empty.
  bool PanelVisible(FramePanel panel) const override { return Visible && *Visible == panel; }
  void SetModuleTab(GoItem item) override;
  void ShowFolderInspector() override;
  void UpdateToolBar(int moduleNumber) override;
  void SetFolderPaneVisible(bool visible) override;
  bool FolderPaneVisible() const override { return FolderPane; }
  void SetFolderTabsVisible(bool visible) override;
  bool FolderTabsVisible() const override { return FolderTabs; }
  void SetFolderFilterText(const std::string& text) override;
  void SetFolderDragAutomatic(bool automatic) override;
  void ApplyFileMenuState(const FileMenuState& state) override;
  void SetLookForItems(const std::vector<std::string>& items) override;
  void moveWpCursorHome(const std::string& editor) override;

  // What the window shows; tests set the designed values first.
  int Dpi = 96;
  // The restored bounds start at 0,0 with 800 by 560. SetSize and SetPosition overwrite the
  // fields, and Bounds() returns them.
  TFrameBounds Normal{0, 0, 800, 560};
  bool IsMaximized = false;
  std::string FontName = "DejaVu Sans";
  int FontSize = 9;
  std::string Caption;
  std::string ApplicationTitle;
  bool StatusBar = true;
  std::string StatusText;
  // Empty means no panel has been chosen yet.
  std::optional<FramePanel> Visible;
  std::optional<GoItem> Tab;
  bool FolderPane = true;
  bool FolderTabs = false;
  std::string FolderFilterText;
  FileMenuState FileMenu;
  std::vector<std::string> LookForItems;
  // Set only by CloseFrame and never reset.
  bool Closed = false;

 private:
  TCallLog& log_;
};

class RecordingFrameModuleWindow : public IFrameModuleWindow {
 public:
  // The name prefixes each log line and is what the factory's Window lookup compares.
  RecordingFrameModuleWindow(TCallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void SpeedButton_catRefreshClick() override;
  void SetFrameFont(const std::string& name, int size) override;
  void SetPreviewZoom(int percent) override;
  void SetStatusTop(const std::string& text) override;
  void CloseWindow() override;
  void RunListSQL(const std::string& sql) override;
  // HasBrowser is set by the factory from BrowserAvailable when the window is made; a test can
  // flip it on one window afterwards.
  bool CreateMyBrowser() override { return HasBrowser; }
  std::string PageTitle() const override { return Title; }
  // LibraryPage starts at 8, the same page the interface's default reports.
  int LibraryModuleNumber() const override { return LibraryPage; }

  const std::string& Name() const { return name_; }
  std::string StatusTop;
  bool HasBrowser = true;
  std::string Title = "Start page";
  int LibraryPage = 8;

 private:
  TCallLog& log_;
  std::string name_;
};

class RecordingModuleWindowFactory : public IModuleWindowFactory {
 public:
  explicit RecordingModuleWindowFactory(TCallLog& log) : log_(log) {}
  IFrameModuleWindow* CreateModuleWindow(const ModuleRow& row) override;
  // The windows made so far, by name; nullptr for one never made.
  RecordingFrameModuleWindow* Window(const std::string& name) const;
  // Read on each CreateModuleWindow call, not once at construction.
  bool BrowserAvailable = true;

 private:
  TCallLog& log_;
  // Owns every window made. The unique_ptrs keep each window's address fixed while the vector
  // grows.
  std::vector<std::unique_ptr<RecordingFrameModuleWindow>> windows_;
};

}  // namespace lumora::core
