#pragma once
// TForm_dbBackupController: the logic of the dialog "Database Backup"
// (TForm_dbBackup). The window shows what IDbBackupView is told and
// forwards its events here; tests drive it with RecordingDbBackupView.
//
//  - FormCreate: the check box from "backup on exit" by the switch rule,
//    the box showing BackupDir, the folder label showing the folder of
//    CurrentDatabasePath.
//  - Edit_backupDirChange: every change of the box becomes BackupDir.
//  - Button_browseClick: a save dialog ("*.lsl", default extension "lmr");
//    the folder of the chosen file, with its trailing "/", goes into the
//    box and BackupDir.
//  - Button_backupNowClick: Maintenance::Button_backupNowClick.
//  - Button_closeClick closes, Button_helpClick opens the help page,
//    Button_alternateClick hides the recommendation group.
//  - FormClose (the window's close handler): for a local database line 2
//    of the marker becomes BackupDir and the lines go to the marker and to
//    Global/dbReOpen.txt (a remote description is left alone); then
//    "backup on exit" is updated, when present, to "yes" or "no" by the
//    check box.
// BackupOnExit is the unattended backup the references window runs when
// the program closes.

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/model/services.h"

namespace lumora::core {

class Maintenance;
class TDataModule1;

inline constexpr const char* kDbBackupCaption = "Database Backup";
inline constexpr const char* kDbBackupWhereLabel = "Where to backup the current database:";
inline constexpr const char* kDbBackupBrowse = "Browse...";
inline constexpr const char* kDbBackupOnExitBox = "Backup database on exit Lumora";
inline constexpr const char* kDbBackupNow = "&Backup Now";
inline constexpr const char* kDbBackupClose = "&Close";
inline constexpr const char* kDbBackupHelp = "&Help";
inline constexpr const char* kDbBackupRecommendationGroup = "Recommendataion";
inline constexpr const char* kDbBackupFolderLabel = "The database folder of currently opened database:";
// The recommendation text; the help page says the same.
inline constexpr const char* kDbBackupRecommendation =
    "Back up your database regularly, and keep the backup on another disk: a network drive, an external disk or "
    "a memory stick. A backup on the same disk as the database is lost with it when that disk fails.";
inline constexpr const char* kDbBackupBrowseFilter = "Lumora local database (*.lsl)|*.lsl";
inline constexpr const char* kDbBackupHelpTopic = "Lumora.chm::/Backup_Lumora_database.htm";
inline constexpr const char* kBackupOnExitKey = "backup on exit";

// What the dialog's window shows.
class IDbBackupView {
 public:
  virtual ~IDbBackupView();
  virtual void SetBackupOnExit(bool checked) = 0;
  virtual bool BackupOnExit() const = 0;
  // The backup folder box; setting it is no change by the user.
  virtual void SetBackupFolderText(const std::string& text) = 0;
  // The folder shown in the recommendation group.
  virtual void SetDatabaseFolderText(const std::string& text) = 0;
  virtual void SetRecommendationVisible(bool visible) = 0;
  // The window's own progress bar, which a backup run moves file by file.
  virtual void SetProgress(int max, int position) = 0;
  virtual void Show() = 0;
  // Closes the window; the window then calls FormClose.
  virtual void Close() = 0;
};

class RecordingDbBackupView : public IDbBackupView {
 public:
  void SetBackupOnExit(bool checked) override { Checked = checked; }
  bool BackupOnExit() const override { return Checked; }
  void SetBackupFolderText(const std::string& text) override { BackupFolder = text; }
  void SetDatabaseFolderText(const std::string& text) override { DatabaseFolder = text; }
  void SetRecommendationVisible(bool visible) override { RecommendationVisible = visible; }
  void SetProgress(int max, int position) override { Progress.emplace_back(max, position); }
  void Show() override { Shown = true; }
  void Close() override { Closed = true; }

  bool Checked = false;
  std::vector<std::pair<int, int>> Progress;  // (max, position) as set
  std::string BackupFolder;
  std::string DatabaseFolder;
  bool RecommendationVisible = true;
  bool Shown = false;
  bool Closed = false;
};

class TForm_dbBackupController {
 public:
  // services.Dialogs is required; services.Help for the Help button.
  TForm_dbBackupController(TDataModule1& dataModule, Maintenance& maintenance, IDbBackupView& view,
                           const ui::Services& services);

  void FormCreate();
  void Edit_backupDirChange(const std::string& text);
  void Button_browseClick();
  // senderIsButton: the dialog's own button (the groups open again and a
  // message says so); false for the backup at close. Whether it succeeded.
  bool Button_backupNowClick(bool senderIsButton);
  void Button_closeClick();
  void Button_helpClick();
  void Button_alternateClick();
  void FormClose();

 private:
  TDataModule1& dm_;
  Maintenance& maintenance_;
  IDbBackupView& view_;
  ui::Services services_;
};

// The backup at close: when "backup on exit" is "yes", the dialog is made
// and shown, Backup Now runs as not from its button (no message, the
// groups stay closed) and the dialog closes through its close handler.
// Whether a backup ran.
bool BackupOnExit(TDataModule1& dataModule, Maintenance& maintenance, IDbBackupView& view,
                  const ui::Services& services);

}  // namespace lumora::core
