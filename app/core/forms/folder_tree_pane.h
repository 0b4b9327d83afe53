#pragma once
// FolderTreePane: the folder pane of the main frame and its tab strip, the
// view of FolderTree (app/core/folders). Layout:
//
//   Panel_folder
//   +---------------------------------------------------------------+
//   | "Folder List"                                                 |
//   | dxLookupEdit_fldFilter      [New Project][Actions][x toggle]  |
//   | dxDBTreeList_folder: Project | Folder Kind |  Records Count   |
//   +---------------------------------------------------------------+
//   Panel_fldTabs (shown instead while the pane is toggled off):
//   SpeedButton_fldOpen over TabControl_folder, one tab per recent folder
//
// The filter box is always as wide as its row less the button group less
// 8 pixels. The tree's column layout lives in the registry under
// "\Software\Harnwick Software\Lumora 8\FolderTree" (a layout of the
// former "Lumora 7" key is moved there at the first start); a column added
// with "Field Chooser..." is stored at once.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/folders/drop_fakes.h"
#include "app/core/folders/folder_drop_handler.h"
#include "app/core/folders/folder_commands.h"
#include "app/core/folders/folder_filters.h"
#include "app/core/folders/folder_tree.h"
#include "app/core/folders/tree_ordering.h"
#include "app/core/folders/folder_windows.h"
#include "app/core/mainframe/module_table.h"
#include "platform/ui/model/tree/tree_layout.h"

class QAction;
class QComboBox;
class QDialog;
class QListWidget;
class QMenu;
class QToolButton;
class QWidget;

namespace lumora {
class TDataSource;
}
namespace lumora::ui {
class DataTree;
class ImageTabBar;
class KeyStateFilter;
struct Services;
}  // namespace lumora::ui

namespace lumora::core {

class LookupTables;
class MainFrameController;
class IMainFrameView;
class RecordRules;
class RecycleStore;
class TDataModule1;

inline constexpr const char* kFolderTreeRegistryKey = ui::kFolderTreeLayoutKey;

class FolderTreePane : public QObject, public IFolderWindows, public IFolderCommandWindows {
  Q_OBJECT

 public:
  // The widgets over a folder data source, without logic (the pictures of
  // lumora-shot); Attach gives them the folder tree's logic.
  FolderTreePane(TDataSource& folderSource, const ui::Services& services);
  FolderTreePane(const ui::Services& services, TDataModule1& dataModule, MainFrameController& frame,
                 IMainFrameView& view, TDataSource& folderSource, std::function<QWidget*(FramePanel)> panels);
  ~FolderTreePane() override;
  void Attach(TDataModule1& dataModule, MainFrameController& frame, IMainFrameView& view,
              std::function<QWidget*(FramePanel)> panels);

  FolderTree& Logic() { return *logic_; }
  // Move Up, Move Down and the Ctrl-drag of folders; the drop of records
  // and folders on the tree (its services can be completed: link rules,
  // recycle store, previews, list windows, task editors).
  FolderTreeOrdering& Ordering() { return *ordering_; }
  FolderDropHandler& Drops() { return *drops_; }
  // The folder commands and the folder filters (after Attach).
  FolderCommands& Commands() { return *commands_; }
  FolderFilters& Filters() { return *filters_; }
  const TFolderCommandServices& CommandServices() const { return commandServices_; }
  // The main frame's status text, for the delete command.
  void SetStatusTextReader(std::function<std::string()> reader) { statusText_ = std::move(reader); }
  // The filter picker's items: "All Projects" and the names in fldFilters.
  void ReloadFilterItems();
  // "Project Filters": the filter dialog, modally.
  void Action_fld_editFilterExecute();
  void SetFilterText(const std::string& text);
  // Stores the tree's column layout.
  void SaveLayout();

  // The widgets, owned by the frame's splitter once inserted.
  QWidget* Panel_folder = nullptr;
  QWidget* Panel_fldTabs = nullptr;
  QComboBox* dxLookupEdit_fldFilter = nullptr;
  QToolButton* SpeedButton_fldClose = nullptr;
  QToolButton* SpeedButton_fldAdd = nullptr;
  QToolButton* SpeedButton_fldActions = nullptr;
  ui::DataTree* dxDBTreeList_folder = nullptr;
  ui::ImageTabBar* TabControl_folder = nullptr;
  QToolButton* SpeedButton_fldOpen = nullptr;
  QMenu* PopupMenu_fldAdd = nullptr;
  QMenu* PopupMenu_fld = nullptr;
  QAction* Action_fldUp = nullptr;
  QAction* Action_fldDown = nullptr;
  QDialog* FieldChooser = nullptr;
  QListWidget* FieldChooserList = nullptr;

  // --- IFolderWindows ---------------------------------------------------------------
  bool TreeFocused() const override;
  bool EditingInPlace() const override;
  void FocusModuleList(GoItem item) override;
  void FocusFolderInspector() override;
  std::string TaskFolderPickerText() const override;
  void SetFolderTabs(const std::vector<FolderTab>& tabs) override;
  void ReattachTree() override;
  void ShowFieldChooser() override;

  // --- IFolderCommandWindows ---------------------------------------------------------
  void EditFolderName() override;
  std::string StatusText() const override;
  IFolderPropertiesView& CreateFolderProperties(std::unique_ptr<FolderProperties> logic) override;
  void ShowFolderProperties(IFolderPropertiesView& dialog, bool modal) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPane();
  void BuildTree();
  void BuildTabs();
  void BuildCommandItems();
  void FitFilterBox();
  void RebuildChooser();
  bool TreeKey(QEvent* event);

  const ui::Services& services_;
  MainFrameController* frame_ = nullptr;
  TDataSource& folderSource_;
  std::function<QWidget*(FramePanel)> panels_;
  std::unique_ptr<ui::KeyStateFilter> keys_;
  std::unique_ptr<FolderTree> logic_;
  std::unique_ptr<FolderTreeOrdering> ordering_;
  std::unique_ptr<FolderDropHandler> drops_;
  RecordingTaskEditors taskEditors_;
  std::unique_ptr<LookupTables> lookups_;
  std::unique_ptr<RecordRules> rules_;
  std::unique_ptr<RecycleStore> recycle_;
  TFolderCommandServices commandServices_;
  std::unique_ptr<FolderCommands> commands_;
  std::unique_ptr<FolderFilters> filters_;
  std::function<std::string()> statusText_;
  // The properties dialogs made so far; those still there are closed
  // (a new folder's as Cancel) before the pane goes.
  std::vector<QPointer<QWidget>> dialogs_;
  QWidget* head_ = nullptr;
  QWidget* buttons_ = nullptr;
  bool loadingTabs_ = false;
};

// The picture of a folder type (Fld_type_ID), drawn in code.
QIcon FolderTypeIcon(int fldTypeID);

}  // namespace lumora::core
