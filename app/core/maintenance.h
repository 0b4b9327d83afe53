#pragma once
// The File menu's database commands over the data module, without windows:
// the menu's local and remote state, the file copy routine, the repair run
// and the pack of every table. Each command closes every dataset group,
// works on the files or tables and opens the groups again.
//
//  - FileMenuState: "local" enables New, Backup, Rebuild and Pack; "sql"
//    (a remote database) disables those four; Open, the index commands and
//    Configure stay enabled in both.
//  - CopyFileTo: one file, through an 8,192-byte buffer, written under a
//    temporary name beside the target and renamed over it after the last
//    write, so a failed copy leaves an existing target as it was; a
//    destination that is the source file itself is refused.
//  - Maintenance::NewDatabase: File | New Database.
//  - Maintenance::OpenDatabase: File | Open Database after its dialog.
//  - Maintenance::RepairLocalDB: close all, MolvexDBRebuild, open all.
//  - Maintenance::Button_backupNowClick: the backup of the open database.
//  - Maintenance::packCurrTables: every table optimised through
//    Table_bib_main_scan with backup files kept. The groups are opened
//    again also after a failure (the program would be unusable with every
//    dataset closed), and the engine's message is shown after that.

#include <stdexcept>
#include <string>

namespace lumora {
class TObject;
}
namespace lumora::ui {
class IBusyUi;
class IDialogs;
}  // namespace lumora::ui

namespace lumora::core {

class TDataModule1;

// Captions of the File menu's database commands.
inline constexpr const char* kMenuNewDatabase = "&New Database";
inline constexpr const char* kMenuOpenDatabase = "&Open Database";
inline constexpr const char* kMenuDatabase = "&Database";
inline constexpr const char* kMenuBackupDatabase = "&Backup Database...";
inline constexpr const char* kMenuUpdateLookupIndex = "Update &Lookup Index";
inline constexpr const char* kMenuUpdateSearchIndex = "Update &Search Index";
inline constexpr const char* kMenuRebuildDatabase = "Re&build Database...";
inline constexpr const char* kMenuPackTables = "P&ack Tables";
inline constexpr const char* kMenuConfigureRemoteDatabase = "&Configure Remote Database...";

class FileMenuState {
 public:
  // "local" or "sql"; any other text changes nothing.
  void localSqlChange(const std::string& state);

  bool NewEnabled() const { return local_; }
  bool BackupEnabled() const { return local_; }
  bool RebuildEnabled() const { return local_; }
  bool PackEnabled() const { return local_; }
  bool OpenEnabled() const { return true; }
  bool UpdateLookupEnabled() const { return true; }
  bool UpdateSearchEnabled() const { return true; }
  bool ConfigureEnabled() const { return true; }

 private:
  bool local_ = true;
};

// "Cannot open file <source>" or "Cannot create file <destination>".
class ECopyFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The copy buffer's size.
inline constexpr std::size_t kCopyFileBufferBytes = 8192;

// Copies source to destination; a destination naming an existing folder
// gets the source's file name appended. Raises ECopyFileError.
void CopyFileTo(const std::string& source, const std::string& destination);

// What the commands call on the main frame's folder pane.
class IMaintenanceFrame {
 public:
  virtual ~IMaintenanceFrame();
  // The folder tree's click handler (the current folder's records shown).
  virtual void FolderTreeClick() = 0;
  // FolderHistory emptied.
  virtual void ClearFolderHistory() = 0;
  // LastFolderPerModule filled again for the open database.
  virtual void fillLastFldList() = 0;
};

class Maintenance {
 public:
  // busy and frame may be null.
  Maintenance(TDataModule1& dataModule, ui::IDialogs& dialogs, ui::IBusyUi* busy,
              IMaintenanceFrame* frame = nullptr);

  // File | Open Database after the open dialog's OK with file: a local
  // marker (extension other than ".LSR") sets CurrentDatabasePath and
  // BackupDir (its line 2, else its folder + "Backup") and records those
  // two lines; a remote description records its path alone. The record
  // goes to Global/dbReOpen.txt and the registry value "dbReOpen", then
  // every group closes, openLmrDB opens the file and the groups open
  // again. A file that does not exist changes nothing;
  // fillLastFldList runs in every case.
  void OpenDatabase(const std::string& file);
  // File | New Database: the question, the save dialog, the folder of the
  // new marker (name.lsl chosen in F gives F/name/name.lsl) with backup and
  // attachments, newDatabase, the marker and the record of the last
  // database, then the new database opened (also when the creation
  // failed) and, with real-time full-text updating on, its indexes built.
  void NewDatabase();

  void RepairLocalDB(TObject* Sender);
  void packCurrTables(TObject* Sender);
  // The backup of the open local database into BackupDir (the backup
  // dialog's Backup Now): the marker files (names holding ".LSL" or ".LSR")
  // copied, every table (".DAT") copied by the engine. From the dialog's
  // button (senderIsButton) the groups open again and a message says so;
  // the unattended backup at close leaves them closed and says nothing. A
  // backup folder that is the database folder itself is refused before
  // anything is closed.
  void Button_backupNowClick(bool senderIsButton);

 private:
  void ResetBusy();

  TDataModule1& dm_;
  ui::IDialogs& dialogs_;
  ui::IBusyUi* busy_;
  IMaintenanceFrame* frame_;
};

}  // namespace lumora::core
