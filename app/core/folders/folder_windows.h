#pragma once
// What the folder tree's logic (FolderTree, FolderOpener) needs of the
// windows: the tree control's own state, the focus of the module lists and
// the tasks window's picker. TForm_center's folder pane fills it; tests use
// RecordingFolderWindows (folder_fakes.h).

#include <string>
#include <vector>

#include "app/core/mainframe/module_table.h"

namespace lumora::core {

// One tab of the folder tab strip.
struct FolderTab {
  std::string Text;
  int Image = -1;
};

class IFolderWindows {
 public:
  virtual ~IFolderWindows();
  // The folder tree has the keyboard focus.
  virtual bool TreeFocused() const = 0;
  // A folder name is being edited in place.
  virtual bool EditingInPlace() const = 0;
  // The list control of the module's active page gets the focus.
  virtual void FocusModuleList(GoItem item) = 0;
  // The folder inspector dxDBInspector_fldRec gets the focus.
  virtual void FocusFolderInspector() = 0;
  // The tasks window's category-folder picker (dxPickEdit_fldCat); "" when
  // the window does not exist.
  virtual std::string TaskFolderPickerText() const = 0;
  // The tab strip TabControl_folder.
  virtual void SetFolderTabs(const std::vector<FolderTab>& tabs) = 0;
  // Detaches the tree from DataSource_folder and attaches it again (its
  // rows in stored order).
  virtual void ReattachTree() {}
  // Opens the tree's column customizing box ("Field Chooser...").
  virtual void ShowFieldChooser() {}
};

}  // namespace lumora::core
