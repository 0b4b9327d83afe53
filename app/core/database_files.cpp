/*
 * Chooses the database the program opens at start-up and derives the backup and reference-type
 * folders from that choice. ChooseStartupDatabase loads the reopen record. When the record has no
 * lines or its first line is the first-run word, the work passes to FirstRun. Otherwise the
 * registry may override the path, the marker path is resolved, and a local marker's backup line is
 * read and its first line corrected. FirstRun points everything at the sample database and writes
 * the record, the registry value and the sample marker. The three public path fields are the
 * shared result that other code reads after the call.
 */
#include "app/core/database_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "app/core/database_marker.h"
#include "app/core/registry_values.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/sys_error.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

namespace {

// Only ASCII letters change; bytes from 0x80 up, such as UTF-8 sequences, pass unchanged.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Example: "refTypes" becomes "refTypes/", "a/" stays as it is, and an empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// stat follows symbolic links, so a link to a regular file counts as a file; a failed stat counts
// as no file.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The match is anywhere in the text, not only at the end: "/db/a.lsr" and "/db/a.lsr.old" both
// count.
bool IsRemoteDatabaseFile(const std::string& path) { return Upper(path).find(".LSR") != std::string::npos; }

DatabaseFiles::DatabaseFiles(DatabaseFilesServices services) : services_(std::move(services)) {
  // Only Paths is checked here because every method dereferences it. Dialogs is checked where it
  // is used, and Registry is passed on as it is.
  if (services_.Paths == nullptr) throw std::invalid_argument("DatabaseFiles needs the installation paths");
}

std::string DatabaseFiles::ProgramRefTypesDir() const {
  return WithSlash(services_.Paths->resolve("refTypes", sys::InstallPaths::Read));
}

// Example: for "/home/u/db/my.lsl" the folder is "/home/u/db". An entry matching "Reftypes" in any
// case, say "RefTypes", is used only when its genFldName.txt resolves to a regular file; the
// result is then "/home/u/db/RefTypes/".
std::string DatabaseFiles::RefTypesDirFor(const std::string& databaseFile) const {
  const std::string file = sys::NormalizePathDelimiters(databaseFile);
  const std::size_t slash = file.rfind('/');
  if (slash != std::string::npos) {
    const std::string folder = file.substr(0, slash);
    // A file directly under the root gives an empty folder, which is searched as "/".
    const std::string own = sys::FindEntryIgnoringCase(folder.empty() ? "/" : folder, "Reftypes");
    if (!own.empty()) {
      const std::string ownFolder = folder + "/" + own;
      if (!sys::FindEntryIgnoringCase(ownFolder, "genFldName.txt").empty() &&
          IsFile(sys::ResolveDiskFileName(ownFolder + "/genFldName.txt")))
        return ownFolder + "/";
    }
  }
  // No slash, no Reftypes folder, or no usable genFldName.txt in it: the installation's folder.
  return ProgramRefTypesDir();
}

std::string DatabaseFiles::DbReOpenReadPath() const {
  return services_.Paths->resolve(kDbReOpenFile, sys::InstallPaths::Read);
}

std::string DatabaseFiles::DbReOpenWritePath() const {
  return services_.Paths->resolve(kDbReOpenFile, sys::InstallPaths::Write);
}

void DatabaseFiles::ChooseStartupDatabase() {
  DatabaseMarker reopen;
  reopen.Load(DbReOpenReadPath());
  std::vector<std::string> lines = reopen.Lines();
  // The old lines go to FirstRun so that lines past the third survive into the new record.
  if (lines.empty() || lines[0] == kFirstRunWord) {
    FirstRun(std::move(lines));
    return;
  }
  std::string last;
  // lines is not empty here, so lines[0] exists to be replaced.
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, last, services_.Registry);
  if (!last.empty()) lines[0] = sys::NormalizePathDelimiters(last);
  CurrentDatabasePath = ResolveMarkerPath(lines[0], *services_.Paths);
  RefTypesDir = RefTypesDirFor(CurrentDatabasePath);
  // A remote description has no marker lines, so BackupDir keeps whatever it held.
  if (IsRemoteDatabaseFile(CurrentDatabasePath)) return;
  const std::string marker = sys::ResolveDiskFileName(CurrentDatabasePath);
  // A missing marker is not an error here; it is left for the main frame to report.
  if (!IsFile(marker)) return;
  DatabaseMarker m;
  m.Load(marker);
  // Resolved before BackupDir is taken, so a stored line such as Sample/Backup becomes a path of
  // this machine.
  m.ResolvePaths(*services_.Paths);
  // Only a marker with a second line sets BackupDir.
  if (m.Count() > 1) BackupDir = m.BackupDir();
  if (!services_.Record) return;
  m.SetLine(0, CurrentDatabasePath);
  m.StorePaths(*services_.Paths);
  // Correcting line 1 is housekeeping: a marker on a read-only share still
  // names a database the program can open, so a failed save is logged and
  // start-up goes on.
  try {
    m.Save(marker);
  } catch (const sys::ESysFileError& error) {
    sys::SysLog(std::string("The database marker was not updated: ") + error.what());
  }
}

void DatabaseFiles::FirstRun(std::vector<std::string> lines) {
  const sys::InstallPaths& paths = *services_.Paths;
  // Without Record, the sample files are taken from the read location: nothing is created or
  // written and no message shows.
  if (!services_.Record) {
    CurrentDatabasePath = paths.resolve(kSampleMarker, sys::InstallPaths::Read);
    RefTypesDir = ProgramRefTypesDir();
    BackupDir = paths.resolve(kSampleBackup, sys::InstallPaths::Read);
    return;
  }
  if (services_.Dialogs != nullptr)
    services_.Dialogs->MessageDlg(kFirstRunMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
  // With Record the write location is used, because the sample marker is saved there below.
  CurrentDatabasePath = paths.resolve(kSampleMarker, sys::InstallPaths::Write);
  RefTypesDir = ProgramRefTypesDir();
  const std::string backup = paths.resolve(kSampleBackup, sys::InstallPaths::Write);
  std::error_code ec;
  // create_directories reports no error when the folder already exists; any other failure raises
  // through RaiseCannotCreate with the error code.
  std::filesystem::create_directories(backup, ec);
  if (ec) sys::RaiseCannotCreate(backup, ec.value());
  BackupDir = backup;

  DatabaseMarker list(std::move(lines));
  list.SetLine(0, CurrentDatabasePath);
  list.SetLine(1, BackupDir);
  list.SetLine(2, kCurrentSchemaText);
  // Converted before any save, so the record, the registry value (taken from OwnPath) and the
  // sample marker all hold the relative form.
  list.StorePaths(paths);
  // The saves run in order: record, registry, sample marker. A failed save raises and leaves the
  // later steps and the file-type registration undone.
  list.Save(DbReOpenWritePath());
  SaveToReg(kProgramRegistryKey, kDbReOpenValue, list.OwnPath(), services_.Registry);
  list.Save(CurrentDatabasePath);
  if (services_.RegisterFileTypes) services_.RegisterFileTypes();
}

}  // namespace lumora::core
