/*
 * Implements the recording fakes of the main frame. Each frame-view setter stores its argument in
 * a public field, and the matching getter reads it back. Many setters also append a line to the
 * shared call log, so a test can check both the final state and the order of calls. Module windows
 * log under their own name, and the factory keeps every window it makes so a test can find it
 * afterwards.
 */
#include "app/core/mainframe/main_frame_fakes.h"

namespace lumora::core {

// Only Width and Height of Normal change; Left and Top keep their values, so Bounds() mixes this
// call with any earlier SetPosition.
void RecordingFrameView::SetSize(int width, int height) {
  Normal.Width = width;
  Normal.Height = height;
  log_.push_back("form_center.SetSize " + std::to_string(width) + "x" + std::to_string(height));
}
void RecordingFrameView::SetPosition(int left, int top) {
  Normal.Left = left;
  Normal.Top = top;
  log_.push_back("form_center.SetPosition " + std::to_string(left) + "," + std::to_string(top));
}
void RecordingFrameView::ShowMaximized() {
  IsMaximized = true;
  log_.push_back("form_center.ShowMaximized");
}
void RecordingFrameView::ShowNormal() {
  IsMaximized = false;
  log_.push_back("form_center.ShowNormal");
}
// With no size given, FontSize keeps its old value, and the log shows that kept size. From the
// defaults, SetFrameFont("Arial", std::nullopt) logs "form_center.SetFrameFont Arial 9".
void RecordingFrameView::SetFrameFont(const std::string& name, std::optional<int> size) {
  FontName = name;
  if (size) FontSize = *size;
  log_.push_back("form_center.SetFrameFont " + name + " " + std::to_string(FontSize));
}
// Caption, title, status bar, status text, module tab, folder pane, tabs, filter text, file menu
// and look-for items are only stored, never logged, so an order check in the log cannot see them.
void RecordingFrameView::SetCaption(const std::string& caption) { Caption = caption; }
void RecordingFrameView::SetApplicationTitle(const std::string& title) { ApplicationTitle = title; }
void RecordingFrameView::CloseFrame() {
  Closed = true;
  log_.push_back("form_center.CloseFrame");
}
void RecordingFrameView::SetStatusBarVisible(bool visible) { StatusBar = visible; }
void RecordingFrameView::SetStatusText(const std::string& text) { StatusText = text; }
// Visible holds just the latest panel, so PanelVisible is true for that panel alone, as if every
// other panel were hidden.
void RecordingFrameView::ShowOnlyPanel(FramePanel panel) {
  Visible = panel;
  log_.push_back(std::string("form_center.ShowOnlyPanel ") + FramePanelName(panel));
}
void RecordingFrameView::SetModuleTab(GoItem item) { Tab = item; }
void RecordingFrameView::ShowFolderInspector() { log_.push_back("form_center.ShowFolderInspector"); }
void RecordingFrameView::UpdateToolBar(int moduleNumber) {
  log_.push_back("form_center.UpdateToolBar " + std::to_string(moduleNumber));
}
void RecordingFrameView::SetFolderPaneVisible(bool visible) { FolderPane = visible; }
void RecordingFrameView::SetFolderTabsVisible(bool visible) { FolderTabs = visible; }
void RecordingFrameView::SetFolderFilterText(const std::string& text) { FolderFilterText = text; }
void RecordingFrameView::SetFolderDragAutomatic(bool automatic) {
  log_.push_back(std::string("form_center.SetFolderDragAutomatic ") + (automatic ? "yes" : "no"));
}
void RecordingFrameView::ApplyFileMenuState(const FileMenuState& state) { FileMenu = state; }
void RecordingFrameView::SetLookForItems(const std::vector<std::string>& items) { LookForItems = items; }
void RecordingFrameView::moveWpCursorHome(const std::string& editor) {
  log_.push_back("form_center.moveWpCursorHome " + editor);
}

void RecordingFrameModuleWindow::SpeedButton_catRefreshClick() { log_.push_back(name_ + ".SpeedButton_catRefreshClick"); }
void RecordingFrameModuleWindow::SetFrameFont(const std::string& name, int size) {
  log_.push_back(name_ + ".SetFrameFont " + name + " " + std::to_string(size));
}
void RecordingFrameModuleWindow::SetPreviewZoom(int percent) {
  log_.push_back(name_ + ".SetPreviewZoom " + std::to_string(percent));
}
void RecordingFrameModuleWindow::SetStatusTop(const std::string& text) { StatusTop = text; }
void RecordingFrameModuleWindow::CloseWindow() { log_.push_back(name_ + ".CloseWindow"); }
void RecordingFrameModuleWindow::RunListSQL(const std::string& sql) { log_.push_back(name_ + ".RunListSQL " + sql); }

IFrameModuleWindow* RecordingModuleWindowFactory::CreateModuleWindow(const ModuleRow& row) {
  log_.push_back(std::string("factory.Create ") + row.WindowName);
  // The window is named after row.WindowName and owned by the factory. The returned pointer stays
  // valid for the factory's lifetime even as windows_ grows, because the vector moves only the
  // unique_ptrs.
  windows_.push_back(std::make_unique<RecordingFrameModuleWindow>(log_, row.WindowName));
  // BrowserAvailable is copied at creation, so changing it later affects only windows made
  // afterwards.
  windows_.back()->HasBrowser = BrowserAvailable;
  return windows_.back().get();
}

RecordingFrameModuleWindow* RecordingModuleWindowFactory::Window(const std::string& name) const {
  // A name created twice returns the first window made under it.
  for (const auto& w : windows_)
    if (w->Name() == name) return w.get();
  return nullptr;
}

}  // namespace lumora::core
