#pragma once
// The database files of the desktop program: which database it opens, and
// the shared paths that follow from that choice.
//
// Shared values (read by the data module and the windows):
//   CurrentDatabasePath  the open marker (.lsl) or description (.lsr)
//   BackupDir            the backup folder of the open local database
//   RefTypesDir          the folder of the reference-type files, with a
//                        trailing "/"
//
// RefTypesDir rule: "Reftypes/" in the database folder when it holds
// "genFldName.txt", else "refTypes/" of the installation; the database
// folder of a remote database is the folder of its description file.
// Names are found without regard to case.
//
// Start-up choice (ChooseStartupDatabase), made once while the data module
// is created, after the settings table is open:
//  1. Global/dbReOpen.txt is loaded (instance root, then program folder); a
//     missing file counts as the first run.
//  2. When line 1 is not "install":
//     a. a non-empty registry value "dbReOpen" replaces line 1;
//     b. CurrentDatabasePath becomes line 1 (a relative line resolved by
//        ResolveMarkerPath: instance root, then program folder) and
//        RefTypesDir follows the rule; for a remote description (".LSR" in
//        the upper-cased line) that is all;
//     c. for a local marker that exists: its line 2 (when it has one,
//        resolved the same way) becomes BackupDir, its line 1 becomes its
//        own path, and it is saved again (a marker copied from elsewhere
//        is corrected; paths inside the installation stay relative,
//        StoredMarkerPath); a marker that cannot be written is left as it
//        is (logged).
//  3. First run: the information message; the sample marker
//     Sample/sample.lsl, its folder Sample/Backup made when missing; the
//     list (sample path, backup folder, "80", further lines kept; the
//     paths relative to the installation) saved to Global/dbReOpen.txt, to
//     the registry value "dbReOpen" and as the sample marker; then the
//     file types are registered.
// Whether the chosen file exists is the main frame's question, later.

#include <functional>
#include <string>

namespace lumora::sys {
class InstallPaths;
class RegistryBackend;
}  // namespace lumora::sys
namespace lumora::ui {
class IDialogs;
}

namespace lumora::core {

inline constexpr const char* kDbReOpenFile = "Global\\dbReOpen.txt";
inline constexpr const char* kFirstRunWord = "install";
inline constexpr const char* kSampleMarker = "Sample\\sample.lsl";
inline constexpr const char* kSampleBackup = "Sample\\Backup";
inline constexpr const char* kFirstRunMessage =
    "For the first time use, a sample database will be opened. \n"
    "To create a new database, please go to \"File | New Database\". \n"
    "To open an existing database, please go to \"File | Open Database\". ";

struct DatabaseFilesServices {
  const sys::InstallPaths* Paths = nullptr;     // required
  ui::IDialogs* Dialogs = nullptr;              // required for the first run
  sys::RegistryBackend* Registry = nullptr;     // nullptr: the process's registry
  // Registers the file types and the URL scheme at the first run; the data
  // module passes regFileExt (file_type_registration.h), which logs a
  // failure itself. May be empty.
  std::function<void()> RegisterFileTypes;
  // False: the choice is made but nothing is written and no first-run
  // message is shown (a tool reading the installation).
  bool Record = true;
};

class DatabaseFiles {
 public:
  explicit DatabaseFiles(DatabaseFilesServices services);

  std::string CurrentDatabasePath;
  std::string BackupDir;
  std::string RefTypesDir;

  // The start-up choice above. Raises sys::ESysFileError when a file of the
  // first run cannot be written.
  void ChooseStartupDatabase();

  // RefTypesDir for a database file (marker or description) by the rule.
  std::string RefTypesDirFor(const std::string& databaseFile) const;
  // The installation's reference-type folder, with a trailing "/".
  std::string ProgramRefTypesDir() const;

  // Global/dbReOpen.txt as read (instance root, then program folder) and
  // written (instance root).
  std::string DbReOpenReadPath() const;
  std::string DbReOpenWritePath() const;

 private:
  void FirstRun(std::vector<std::string> lines);

  DatabaseFilesServices services_;
};

// Whether a database file names a remote description (".LSR" in the
// upper-cased text).
bool IsRemoteDatabaseFile(const std::string& path);

}  // namespace lumora::core
