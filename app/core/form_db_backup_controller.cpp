/*
 * Carries out the backup dialog's events against the data module, the view and Maintenance. The
 * data module holds BackupDir, the database path and the ini settings, while the view only shows
 * state and reports the check box. Maintenance runs the backup itself and reports progress back to
 * the view's bar through a callback. FormCreate fills the view from the settings before any other
 * handler. FormClose writes BackupDir into the database's marker and stores the check box.
 * BackupOnExit plays the same sequence with no user.
 */
#include "app/core/form_db_backup_controller.h"

#include <filesystem>
#include <stdexcept>

#include "app/core/database_files.h"
#include "app/core/database_marker.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/maintenance.h"
#include "app/core/settings.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/help.h"
#include "platform/sys/install_paths.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

namespace {

std::string FolderOf(const std::string& path) {
  // parent_path drops everything after the last separator, so a bare file name gives "".
  return std::filesystem::path(sys::NormalizePathDelimiters(path)).parent_path().string();
}

}  // namespace

IDbBackupView::~IDbBackupView() = default;

TForm_dbBackupController::TForm_dbBackupController(TDataModule1& dataModule, Maintenance& maintenance,
                                                   IDbBackupView& view, const ui::Services& services)
    : dm_(dataModule), maintenance_(maintenance), view_(view), services_(services) {
  // Checked once here, so browsing and FormClose can use Dialogs without testing it.
  if (services_.Dialogs == nullptr) throw std::invalid_argument("TForm_dbBackup needs the dialogs");
}

void TForm_dbBackupController::FormCreate() {
  bool checked = false;
  dm_.IniSettings().readSwitch(kBackupOnExitKey, checked);
  view_.SetBackupOnExit(checked);
  view_.SetBackupFolderText(dm_.BackupDir);
  view_.SetDatabaseFolderText(FolderOf(dm_.CurrentDatabasePath));
}

// Each edit goes straight into BackupDir; the folder is not checked for existence.
void TForm_dbBackupController::Edit_backupDirChange(const std::string& text) { dm_.BackupDir = text; }

void TForm_dbBackupController::Button_browseClick() {
  ui::TFileDialogRequest request;
  request.Filter = kDbBackupBrowseFilter;
  request.DefaultExt = "lmr";
  if (!services_.Dialogs->SaveFile(request)) return;
  // For a chosen "D:/bak/x.lmr" this gives "D:/bak/"; the file name itself is discarded.
  const std::string folder = FolderOf(request.FileName) + "/";
  view_.SetBackupFolderText(folder);
  // Setting the box does not count as a user change, so Edit_backupDirChange does not run and
  // BackupDir must be set here as well.
  dm_.BackupDir = folder;
}

bool TForm_dbBackupController::Button_backupNowClick(bool senderIsButton) {
  // Each progress report of the backup moves the dialog's own bar; the answer is Maintenance's.
  return maintenance_.Button_backupNowClick(senderIsButton,
                                            [this](int max, int position) { view_.SetProgress(max, position); });
}

void TForm_dbBackupController::Button_closeClick() { view_.Close(); }

void TForm_dbBackupController::Button_helpClick() {
  if (services_.Help != nullptr) services_.Help->showTopic(kDbBackupHelpTopic);
}

void TForm_dbBackupController::Button_alternateClick() { view_.SetRecommendationVisible(false); }

void TForm_dbBackupController::FormClose() {
  // A marker that is not there (the database was opened some other way)
  // is not made up here: it would hold no path of its own.
  if (!IsRemoteDatabaseFile(dm_.CurrentDatabasePath)) {
    try {
      // The database file itself is read as the marker, under its name as resolved on disk.
      const std::string markerPath = sys::ResolveDiskFileName(dm_.CurrentDatabasePath);
      DatabaseMarker marker;
      marker.Load(markerPath);
      // ResolvePaths and StorePaths bracket the edit with the same install paths, so the saved
      // lines keep the form in which they were read.
      marker.ResolvePaths(*dm_.Config().Paths);
      if (marker.Count() > 0) {
        // Index 1 is the marker's second line, the backup folder.
        marker.SetLine(1, dm_.BackupDir);
        marker.StorePaths(*dm_.Config().Paths);
        marker.Save(markerPath);
        // The same lines also go to dbReOpen.txt in the writable install area.
        marker.Save(dm_.Config().Paths->resolve("Global\\dbReOpen.txt", sys::InstallPaths::Write));
      }
    } catch (const std::exception& e) {
      // Any failure while loading, resolving or saving is shown, and the switch below is still
      // stored.
      services_.Dialogs->MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
    }
  }
  // A key missing from the settings stays missing.
  dm_.IniSettings().updateIfPresent(kBackupOnExitKey, view_.BackupOnExit() ? "yes" : "no");
}

bool BackupOnExit(TDataModule1& dataModule, Maintenance& maintenance, IDbBackupView& view,
                  const ui::Services& services) {
  // A missing key reads as "", which is not "yes", so no dialog is made.
  if (!Settings::EqualsYes(dataModule.IniSettings().read(kBackupOnExitKey).value_or(""))) return false;
  TForm_dbBackupController dialog(dataModule, maintenance, view, services);
  dialog.FormCreate();
  view.Show();
  // Runs without the button's message. The result is not checked, so true below means only that a
  // backup was attempted.
  dialog.Button_backupNowClick(false);
  dialog.Button_closeClick();
  // Called directly right after Close, completing the close sequence.
  dialog.FormClose();
  return true;
}

}  // namespace lumora::core
