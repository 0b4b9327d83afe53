#pragma once
// What the main frame's logic (MainFrameController) needs of its window
// and of the windows it creates, so that the logic runs and is tested
// without Qt; main_frame_fakes.h holds the recording fakes.
//
// | interface            | filled by                                       |
// |----------------------|-------------------------------------------------|
// | IMainFrameView       | TForm_center (a QMainWindow)                    |
// | IFrameModuleWindow   | each module window (placeholders until the      |
// |                      | modules register their own)                     |
// | IModuleWindowFactory | the window library's ModuleWindowFactory        |
// | IFolderPane          | the folder tree; until it lands the frame's own |
// |                      | stand-in (a folder click only switches modules) |

#include <optional>
#include <string>
#include <vector>

#include "app/core/mainframe/module_table.h"

namespace lumora::core {

class FileMenuState;

struct TFrameBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

class IMainFrameView {
 public:
  virtual ~IMainFrameView();

  // --- Window ---------------------------------------------------------------
  // Logical dots per inch of the frame's screen.
  virtual int PixelsPerInch() const = 0;
  virtual void SetSize(int width, int height) = 0;
  virtual void SetPosition(int left, int top) = 0;
  // The bounds of the normal (restored) window.
  virtual TFrameBounds Bounds() const = 0;
  virtual bool Maximized() const = 0;
  virtual void ShowMaximized() = 0;
  virtual void ShowNormal() = 0;
  // A font name and, when given, a size in points; the frame hands both
  // on to its module windows.
  virtual void SetFrameFont(const std::string& name, std::optional<int> size) = 0;
  virtual std::string FrameFontName() const = 0;
  virtual int FrameFontSize() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // Closes the frame (File | Exit): shut-down follows.
  virtual void CloseFrame() = 0;

  // --- Status bar -------------------------------------------------------------
  // Panel_statusBar_out and Bevel_main_bottom, and View | Status Bar's check.
  virtual void SetStatusBarVisible(bool visible) = 0;
  virtual bool StatusBarVisible() const = 0;
  // Label_statusBar (shown as written: no accelerator characters).
  virtual void SetStatusText(const std::string& text) = 0;

  // --- Panels and modules ---------------------------------------------------------
  // Hides every module panel but panel and shows panel client-aligned.
  virtual void ShowOnlyPanel(FramePanel panel) = 0;
  virtual bool PanelVisible(FramePanel panel) const = 0;
  // The module tab strip follows the module shown.
  virtual void SetModuleTab(GoItem item) = 0;
  // The folder list page: dxDBInspector_fldRec bound to the folder data
  // source, divider 101 (its row heights are the view's, on every resize).
  virtual void ShowFolderInspector() = 0;
  // The toolbars of a module (the toolbar logic fills it in).
  virtual void UpdateToolBar(int moduleNumber) = 0;

  // --- Folder pane ---------------------------------------------------------------
  // The folder pane Panel_folder with its splitter, and View | Folder Pane.
  virtual void SetFolderPaneVisible(bool visible) = 0;
  virtual bool FolderPaneVisible() const = 0;
  // The folder tab strip Panel_fldTabs and its button SpeedButton_fldOpen.
  virtual void SetFolderTabsVisible(bool visible) = 0;
  virtual bool FolderTabsVisible() const = 0;
  // The folder-filter box's text ("All Projects", "Notes Only" ...).
  virtual void SetFolderFilterText(const std::string& text) = 0;
  // The folder tree's drag mode (manual while a references list opens).
  virtual void SetFolderDragAutomatic(bool automatic) = 0;

  // --- Menus and boxes --------------------------------------------------------------
  virtual void ApplyFileMenuState(const FileMenuState& state) = 0;
  // The items of the "Look for:" box.
  virtual void SetLookForItems(const std::vector<std::string>& items) = 0;
  // Moves the caret of the named rich-text editor to the start.
  virtual void moveWpCursorHome(const std::string& editor) = 0;
};

class IFrameModuleWindow {
 public:
  virtual ~IFrameModuleWindow();
  // "Refresh Categories Folder".
  virtual void SpeedButton_catRefreshClick() = 0;
  virtual void SetFrameFont(const std::string& name, int size) = 0;
  // The read-only preview's zoom in percent.
  virtual void SetPreviewZoom(int percent) = 0;
  // Label_statusTop.
  virtual void SetStatusTop(const std::string& text) = 0;
  // Closes the window at shut-down; it saves its own settings.
  virtual void CloseWindow() = 0;
  // The list's statement runner (runBibSQL, runNoteSQL ...): close, set
  // the statement, open.
  virtual void RunListSQL(const std::string& sql) = 0;
  // The web module: its browser control (false when none can be made) and
  // the current page's title.
  virtual bool CreateMyBrowser() { return true; }
  virtual std::string PageTitle() const { return {}; }
  // The library: the module number of the page shown (8 catalog ... 14
  // suppliers).
  virtual int LibraryModuleNumber() const { return 8; }
};

class IModuleWindowFactory {
 public:
  virtual ~IModuleWindowFactory();
  // Makes the window of row, docked client-aligned into its panel and
  // shown; owned by the view.
  virtual IFrameModuleWindow* CreateModuleWindow(const ModuleRow& row) = 0;
};

class IFolderPane {
 public:
  virtual ~IFolderPane();
  // dxDBTreeList_folderClick: the current folder opened in its module.
  virtual void FolderClick() = 0;
  // openFolder: the current folder's records shown in the current module.
  virtual void openFolder() = 0;
  virtual void fillLastFldList() = 0;
  virtual void fldRefresh() = 0;
  virtual void loadFldTabs() = 0;
  // setFolderPathVar, then CurrentFolderPath.
  virtual std::string FolderPath() = 0;
  // Whether a folder has been opened in this run: shut-down keeps the
  // current folder as "last folder" only then, so that a folder the user
  // never opened (the first row of the tree) is not opened at the next
  // start in place of the list the user left.
  virtual bool FolderOpened() const { return true; }
};

}  // namespace lumora::core
