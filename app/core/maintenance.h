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
//  - Maintenance::bibUpdateLookup, noteUpdateLookup, catUpdateLookup: the
//    lookup tables emptied and filled again from the live records (Deleted
//    not "T") through the routines of the real-time upkeep (LookupTables),
//    so both give the same rows; UpdateLookupIndex runs the three.
//  - Maintenance::UpdateSearchIndex, RebuildDatabase: the full-text
//    indexes built again; the repair run, the indexes and the lookup
//    tables.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace lumora {
class TObject;
}
namespace molvex {
class TMolvexTable;
}
namespace lumora::ui {
class IBusyUi;
class IDialogs;
}  // namespace lumora::ui

namespace lumora::core {

class LookupTables;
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

// The question of Rebuild Database (its spelling as the program has
// always shown it).
inline constexpr const char* kRebuildDatabaseQuestion =
    "Database rebuild needs exlusive access. Please quit Lumonet if it is running. If you have Lumolink service "
    "running, please shut down the service. Please close all single record windows if there are open ones. Are you "
    "ready for the rebuild to start now?";

// Module numbers of the main frame's goToMod.
inline constexpr int kModuleReferences = 1;
inline constexpr int kModuleNotes = 4;
inline constexpr int kModuleCategories = 15;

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
  // Shows a module (kModuleReferences ...), creating its window when it
  // does not exist yet.
  virtual void goToMod(int module) = 0;
};

class Maintenance {
 public:
  // busy and frame may be null.
  Maintenance(TDataModule1& dataModule, ui::IDialogs& dialogs, ui::IBusyUi* busy,
              IMaintenanceFrame* frame = nullptr);
  ~Maintenance();
  Maintenance(const Maintenance&) = delete;
  Maintenance& operator=(const Maintenance&) = delete;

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
  // anything is closed. Whether every file was copied.
  // progress(max, position), when given, takes the run's progress (the
  // backup window's own bar) instead of the busy state's.
  bool Button_backupNowClick(bool senderIsButton, const std::function<void(int max, int position)>& progress = {});

  // File | Database | Update Lookup Index: for references, notes and
  // categories in turn, the module shown first (goToMod) when its window
  // does not exist, then its rebuild. An error is shown and ends it.
  void UpdateLookupIndex();
  // File | Database | Update Search Index: both full-text indexes built.
  void UpdateSearchIndex();
  // File | Database | Rebuild Database...: after the question, the repair
  // run of a local database, the full-text indexes whose real-time
  // updating is on, and the lookup tables.
  void RebuildDatabase();
  // The lookup rebuilds. Each shows its progress per record, empties its
  // tables (their list queries closed first) and adds the rows of every
  // live record; the cursor and progress bar are reset also after an
  // error, which reaches the caller.
  void bibUpdateLookup();
  void noteUpdateLookup();
  void catUpdateLookup();
  // The au_x rows of an author text (the annotation "<...>" of each name
  // left out) for the reference refID.
  void updateAuthorX(const std::string& text, const std::string& refID);

 private:
  void ResetBusy();
  void ShowError(const std::string& text);
  // Closes a lookup table, empties it and opens it again.
  static void EmptyLookupTable(molvex::TMolvexTable& table);
  // Shows a module through the frame unless its window exists.
  void ShowModule(const char* formName, int module);
  // The rows of every live record of a select on Query_misc.
  void RebuildFromQuery(const std::string& sql, const std::string& kind);

  TDataModule1& dm_;
  ui::IDialogs& dialogs_;
  ui::IBusyUi* busy_;
  IMaintenanceFrame* frame_;
  // Only its lookup routines are used: the rebuild never posts records.
  std::unique_ptr<LookupTables> lookups_;
};

}  // namespace lumora::core
