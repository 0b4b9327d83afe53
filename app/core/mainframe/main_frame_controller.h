#pragma once
// The main frame's logic (TForm_center's handlers without the window):
// create, show and close, module switching, the Go menu, the status texts
// of the module lists, the pane toggles and the File menu's commands. The
// window (IMainFrameView) only shows and forwards.
//
// FormCreate, in this order: the pixel-density check; the working lists;
// "application statusbar" (switch; inserted "yes"); "tabPane lastCatID"
// (inserted "0"); "format double byte" (switch; inserted "no"); the
// application title; Query_fldFilters; the "Look for:" items from
// global/searchAllMod.txt and FolderHistory from global/fldHistList.txt;
// "search folder inherits parent", "adopt categories for new rec", "read
// only zoom", "advanced srch case insensitive".
//
// FormShow, in this order:
//  1. database arguments (each, made absolute, becomes
//     CurrentDatabasePath; the last wins; "dbReOpen" follows once it has
//     opened, never for a file that is missing or failed to open);
//  2. a missing file: the template and kTemplateInsteadMessage, or for a
//     database argument NamedDatabaseMissingMessage;
//  3. a marker in usb/ overrides both (the last in name order wins);
//  4. openLastDB; 5. fillLastFldList; 6. font; 7. the notes index check;
//  8. geometry (size unless the pixel density changed; left and top
//     inserted "202" and "110"; "wsMaximized"); 9. caption;
//  10. Query_folder, Table_link_rec, Table_cat_x opened;
//  11. "last fldFilter"; 12. "last module" (kModuleRows' words; missing:
//  inserted "References"); 13. "last folder"; 14. "add category if not
//  exist"; 15. every other argument to the command sink ("command line");
//  16. the folder-filter box shows "All Projects".
// A geometry or font-size value that is no number counts as missing (the
// show handler must never stop before the database opens): width, height
// and size keep the designed values, left and top use 202 and 110.
//
// FormClose, in this order: the toolbar layout; "tabPane lastCatID";
// "form_center windowstate" (a maximized window is then restored so the
// bounds are the normal ones); the four bounds; "last folder" (inserted
// when missing; only when a folder was opened in this run, so that the
// next start opens the folder the user left, never the tree's first row
// that nobody opened); the module windows closed in kModuleCloseOrder; a pending
// edit of Query_catTab posted; FolderHistory saved; "application
// statusbar", "last fldFilter", "last module"; the folder and link
// datasets closed. Every key but "last folder" is written only when it
// exists.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/datamodule/module_windows.h"
#include "app/core/lists/list_windows.h"
#include "app/core/maintenance.h"
#include "app/core/mainframe/drag_hand_over.h"
#include "app/core/mainframe/main_frame_view.h"
#include "app/core/mainframe/module_table.h"
#include "platform/data/strings.h"

namespace lumora::sys {
class IHelp;
class IShell;
class InstallPaths;
}  // namespace lumora::sys
namespace lumora::ui {
class FormRegistry;
class IBusyUi;
class IDialogs;
class ICommandSink;
struct DragPayload;
}  // namespace lumora::ui

namespace lumora::core {

class IDbBackupView;
class OrderableTree;
class RecordOpening;
class TreeOrdering;
class TDataModule1;

inline constexpr const char* kTitleSuffix = " - Lumora";
inline constexpr const char* kTemplateInsteadMessage =
    "The last opened database no longer exists, the template database will be opened instead.";
// A database named on the command line that does not exist.
inline std::string NamedDatabaseMissingMessage(const std::string& path) {
  return "The database \"" + path + "\" does not exist, the template database will be opened instead.";
}
inline constexpr const char* kCreateFolderFirstMessage = "Please create a folder for this module first.";
inline constexpr const char* kNoBrowserMessage =
    "To use Lumora integrated web browser, you have to first install a web browser component.";
inline constexpr int kDefaultLeft = 202;
inline constexpr int kDefaultTop = 110;
inline constexpr const char* kHelpContentsTopic = "Lumora.chm";

// The calls of later modules; an empty function leaves its command off
// (its menu item disabled) or does nothing.
struct TMainFrameHooks {
  // The references module's Search All Modules, given the "Look for:"
  // text.
  std::function<void(const std::string& text)> SearchAllModules;
  std::function<void()> ShowOptions;
  std::function<void()> ShowBackupDialog;
  std::function<void()> ShowConfigureRemote;
  std::function<void()> ShowAbout;
  // Saves the toolbar layout (Global/toolbars.ini) at close.
  std::function<void()> SaveToolbarLayout;
  // Opens an address in the web module (the maker's pages).
  std::function<void(const std::string& address)> OpenWebAddress;
  // The backup dialog's window for the unattended backup at close; none:
  // no backup at close (a program without windows).
  std::function<std::unique_ptr<IDbBackupView>()> CreateBackupView;
};

struct TMainFrameServices {
  TDataModule1* DataModule = nullptr;   // required, created
  IMainFrameView* View = nullptr;       // required
  IModuleWindowFactory* Factory = nullptr;  // required
  ui::FormRegistry* OpenFormNames = nullptr;  // required: the data module's registry
  ui::IDialogs* Dialogs = nullptr;      // required
  const sys::InstallPaths* Paths = nullptr;  // required
  ui::IBusyUi* Busy = nullptr;
  sys::IHelp* Help = nullptr;
  sys::IShell* Shell = nullptr;
};

class MainFrameController : public IMainFrame, public IListFrame, public IMaintenanceFrame {
 public:
  MainFrameController(TMainFrameServices services, TMainFrameHooks hooks = {});
  ~MainFrameController() override;
  MainFrameController(const MainFrameController&) = delete;
  MainFrameController& operator=(const MainFrameController&) = delete;

  // The folder tree, when it has landed (nullptr: the frame's stand-in).
  void SetFolderPane(IFolderPane* pane);
  IFolderPane& FolderPane();
  // Where commands go (HandleParameter); nullptr: the status label only.
  void SetCommandSink(ui::ICommandSink* sink) { commandSink_ = sink; }

  // --- Lifecycle ------------------------------------------------------------------
  void FormCreate();
  // args: the program's arguments (the URL-aware reader is applied here).
  void FormShow(const std::vector<std::string>& args);
  void FormClose();

  // --- Modules --------------------------------------------------------------------------
  void goToMod(GoItem item);
  void menu_goClick(GoItem item);
  void showPanel(FramePanel panel);
  // The background-creation flag (the Tag of Panel_main and Panel_note).
  int& PanelTag(FramePanel panel);
  int ModuleNumber() const { return moduleNumber_; }
  // The window of a name in OpenFormNames; nullptr when it does not exist.
  IFrameModuleWindow* ModuleWindow(const std::string& name) const;
  // The hook of Panel_folder_record's resize: the height of the inspector's
  // Fld_sql ("Detail") row.
  static int FolderSqlRowHeight(int inspectorHeight, int descriptionRowHeight, int folderRowHeight);

  // --- Frame commands --------------------------------------------------------------
  void CheckPixelChange();
  bool SizeReset() const { return sizeReset_; }
  void ToggleFolderPane();
  void menu_view_statusbarClick();
  void menu_file_exitClick();
  void menu_help_contentClick();
  // The maker's pages ("forum", "home", "support", "purchase") from
  // Global/makerPages.txt; empty: the item is disabled.
  std::string MakerPage(const std::string& name) const;
  void OpenMakerPage(const std::string& name);
  void LookForChange(const std::string& text);
  // The File menu.
  void menu_file_newClick();
  void menu_file_openClick();
  void menu_file_packClick();
  void menu_file_updateLookupClick();
  void menu_file_updateSearchClick();
  void menu_file_rebuildClick();
  // The references window's close: the unattended backup when "backup on
  // exit" is "yes".
  void BackupOnExit();
  const FileMenuState& FileMenu() const { return fileMenu_; }
  const TMainFrameHooks& Hooks() const { return hooks_; }
  TMainFrameHooks& MutableHooks() { return hooks_; }
  // The database commands (the backup dialog runs on them).
  Maintenance& MaintenanceCommands() { return *maintenance_; }
  // The hand-over receiver and the command-line arguments: one command
  // each, with its origin ("hand-over", "command line").
  void ExecuteCommand(const std::string& command, const std::string& origin);
  void ReceiveHandOver(std::uint32_t count, const std::string& text);

  // --- State read by tests and the window ------------------------------------------
  const std::vector<std::string>& FolderHistory() const { return folderHistory_; }
  // The folder tree keeps both lists up to date (app/core/folders).
  std::vector<std::string>& FolderHistoryList() { return folderHistory_; }
  TStringList LastFolderPerModule;
  const std::vector<std::string>& LookForItems() const { return lookForItems_; }
  int LastTabCategoryID = 0;
  bool SearchFolderInheritsParent = false;
  bool AdoptCategoriesForNewRecords = false;
  int ReadOnlyZoom = 100;
  bool AdvancedSearchCaseInsensitive = false;
  bool AddCategoryIfMissing = false;
  int NewCategoriesFolderID = -1;
  // The last data module text-search description (showModListStatus).
  std::string TextSearchDescription;
  // openRecWin, openLinkRec, getLinkToIdx and openModRec, once installed.
  RecordOpening* Records = nullptr;

  // --- Tree ordering and record drags (folders/tree_ordering.h, drag_hand_over.h) ----
  TreeOrdering& Ordering();
  // The focused node of a module's tree one place up or down.
  void MoveRecord(bool up, OrderableTree& tree);
  DragHandOver DragValues;
  // A module list's start of a drag of records: the hand-over filled and
  // StartRecordDrag given the payload (source listName, the module's kind
  // and key field, the IDs; text for other programs).
  void beginRecordDrag(DragModule module, const std::vector<std::int64_t>& ids, int listPosition,
                       const std::string& listName, const std::string& text = {});
  // Starts the drag itself (the window's QDrag); none: values only.
  std::function<void(const ui::DragPayload&)> StartRecordDrag;

  // --- IMainFrame ------------------------------------------------------------------------
  void SetCaption(const std::string& caption) override;
  void SetApplicationTitle(const std::string& title) override;
  void localSqlChange(const std::string& state) override;
  void fldRefresh() override;
  // --- IListFrame --------------------------------------------------------------------------
  void showModListStatus(const std::string& listWord) override;
  void SetFolderDragAutomatic(bool automatic) override;
  void moveWpCursorHome(const std::string& editor) override;
  bool CompletedTasksDown() const override { return false; }
  // --- IMaintenanceFrame ---------------------------------------------------------------------
  void FolderTreeClick() override;
  void ClearFolderHistory() override { folderHistory_.clear(); }
  void fillLastFldList() override;
  // A module by its number (1 references, 4 notes, 15 categories ...).
  void goToMod(int module) override;

 private:
  class StandInFolderPane;

  std::string Caption() const;
  void ApplyFont(IFrameModuleWindow& window, GoItem item);
  void ReadGeometry();
  void AddNewCategoriesFolder();
  std::string LastModuleWord() const;
  std::string GlobalFile(const std::string& name, bool forWriting) const;

  TMainFrameServices s_;
  TMainFrameHooks hooks_;
  std::unique_ptr<StandInFolderPane> standIn_;
  IFolderPane* folderPane_ = nullptr;
  ui::ICommandSink* commandSink_ = nullptr;
  std::unique_ptr<Maintenance> maintenance_;
  std::shared_ptr<TreeOrdering> ordering_;
  FileMenuState fileMenu_;
  std::map<std::string, IFrameModuleWindow*> windows_;
  std::vector<std::string> folderHistory_;
  std::vector<std::string> lookForItems_;
  int mainPanelTag_ = 0;
  int notePanelTag_ = 0;
  int otherPanelTag_ = 0;
  int moduleNumber_ = 0;
  std::string libraryFolderID_;
  bool sizeReset_ = false;
  // The Go item whose filter the folder query carries (the stand-in folder
  // click falls back to it for folders of no module).
  GoItem filterItem_ = GoItem::kReference;
};

// The "last module" word shut-down stores: the visible system panels
// first, then the current folder's type.
std::string LastModuleWordFor(const IMainFrameView& view, const std::string& currentFolderType);

}  // namespace lumora::core
