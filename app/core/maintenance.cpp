/*
 * Runs database maintenance over the data module: creating and opening databases, packing tables,
 * backing up files, and rebuilding the lookup and search indexes. CopyFileTo copies a file by
 * writing a temporary file and renaming it over the target. Most Maintenance operations close all
 * tables, work through the shared scan table (which is renamed per table and left as "bib"), then
 * reopen the tables. The busy cursor is pushed at the start and popped back to the default, and
 * errors are collected during the work and shown in a dialog only after cleanup.
 */
#include "app/core/maintenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "app/core/database_marker.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/registry_values.h"
#include "app/core/schema_manager.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/strings.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/install_paths.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

namespace fs = std::filesystem;

// ---- FileMenuState ----

void FileMenuState::localSqlChange(const std::string& state) {
  // Any other state text leaves local_ as it was.
  if (state == "local") local_ = true;
  if (state == "sql") local_ = false;
}

// ---- CopyFileTo ----

namespace {

// Closes a descriptor however the copy ends.
struct Fd {
  // -1 means nothing to close; code that closes the descriptor itself sets it back to -1, so it is
  // not closed twice.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// A destination folder gets the source's file name added: copying /db/a.lsl to the folder /bk
// writes /bk/a.lsl. Failures throw ECopyFileError with either the cannot-open or the cannot-create
// text.
void CopyFileTo(const std::string& source, const std::string& destination) {
  std::error_code ec;
  std::string target = fs::absolute(sys::NormalizePathDelimiters(destination), ec).string();
  // If the path cannot be made absolute, the normalized text is used as given.
  if (ec) target = sys::NormalizePathDelimiters(destination);
  if (fs::is_directory(target, ec)) {
    if (target.empty() || target.back() != '/') target += '/';
    target += fs::path(sys::NormalizePathDelimiters(source)).filename().string();
  }
  const std::string cannotOpen = "Cannot open file " + source;
  const std::string cannotCreate = "Cannot create file " + target;

  Fd in;
  in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) throw ECopyFileError(cannotOpen);
  struct stat from {};
  // Only a regular file is copied; a folder or device source fails as cannot open.
  if (::fstat(in.fd, &from) != 0 || !S_ISREG(from.st_mode)) throw ECopyFileError(cannotOpen);
  // Copying a file onto itself would empty it first.
  struct stat to {};
  // Equal device and inode numbers catch the same file reached under another name.
  if (::stat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
    throw ECopyFileError(cannotCreate);

  // The copy is written beside the target and renamed over it at the end,
  // so a failed copy leaves an existing target as it was.
  const fs::path targetPath(target);
  // The temporary file sits in the target's folder, so the final rename stays on one file system;
  // mkstemp replaces the XXXXXX with a unique suffix.
  std::string temp = (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
  Fd out;
  out.fd = ::mkstemp(temp.data());
  if (out.fd < 0) throw ECopyFileError(cannotCreate);
  bool written = false;
  {
    std::vector<char> buffer(kCopyFileBufferBytes);
    for (;;) {
      const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
      // An interrupted read is retried; any other read error stops the copy with written still
      // false.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      if (got == 0) {
        written = true;
        break;
      }
      // A short read is not the end of the file: reading goes on until
      // read says so.
      ssize_t done = 0;
      while (done < got) {
        const ssize_t put = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(got - done));
        if (put < 0 && errno == EINTR) continue;
        // A write that returns 0 is treated as a failure, so the loop cannot spin without
        // progress.
        if (put <= 0) break;
        done += put;
      }
      if (done < got) break;
    }
  }
  ::fchmod(out.fd, from.st_mode & 07777);
  // The rename happens only after the data is synced and the descriptor closed; any failed step
  // removes the temporary file instead.
  if (written && ::fsync(out.fd) == 0 && ::close(out.fd) == 0) {
    out.fd = -1;
    if (::rename(temp.c_str(), target.c_str()) == 0) return;
  }
  ::unlink(temp.c_str());
  throw ECopyFileError(written ? cannotCreate : cannotOpen);
}

// ---- Maintenance ----

IMaintenanceFrame::~IMaintenanceFrame() = default;

// lookups_ is owned here and built over the same data module.
Maintenance::Maintenance(TDataModule1& dataModule, ui::IDialogs& dialogs, ui::IBusyUi* busy,
                         IMaintenanceFrame* frame)
    : dm_(dataModule),
      dialogs_(dialogs),
      busy_(busy),
      frame_(frame),
      lookups_(std::make_unique<LookupTables>(dataModule)) {}

Maintenance::~Maintenance() = default;

void Maintenance::ShowError(const std::string& text) { dialogs_.MessageDlg(text, ui::TMsgDlgType::mtError, ui::mbOK); }

// Nothing happens without Yes. A chosen name like /home/u/Thesis.lsl loses its last four
// characters to give the folder /home/u/Thesis, which gets backup and attachments subfolders and
// holds the marker /home/u/Thesis/Thesis.lsl. A name longer than four characters is required so
// the folder name is not empty.
void Maintenance::NewDatabase() {
  if (dialogs_.MessageDlg("Do you want to create a new database?\nWe recommend you keep only one database and organize "
                          "all your projects under different folders and collections.",
                          ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  ui::TFileDialogRequest request;
  request.Filter = "Lumora local database (*.lsl)|*.lsl";
  request.DefaultExt = "lsl";
  if (busy_ != nullptr) busy_->PushCursor(ui::TCursorKind::crHourGlass);
  std::string error;
  try {
    if (dialogs_.SaveFile(request) && request.FileName.size() > 4) {
      const std::string chosen = sys::NormalizePathDelimiters(request.FileName);
      const std::string folder = chosen.substr(0, chosen.size() - 4);
      const std::string marker = folder + "/" + fs::path(chosen).filename().string();
      fs::create_directories(folder + "/backup");
      fs::create_directories(folder + "/attachments");
      dm_.CloseAllTables();
      // Paths, marker files and the registry value are written only when the schema was created,
      // but the marker is opened either way.
      if (dm_.Schema().newDatabase(marker)) {
        dm_.CurrentDatabasePath = marker;
        dm_.BackupDir = folder + "/backup";
        dm_.RefTypesDir = dm_.Config().Paths->resolve("refTypes", sys::InstallPaths::Read) + "/";
        DatabaseMarker lines({marker, dm_.BackupDir, kCurrentSchemaText});
        lines.StorePaths(*dm_.Config().Paths);
        lines.Save(marker);
        lines.Save(dm_.Config().Paths->resolve("Global\\dbReOpen.txt", sys::InstallPaths::Write));
        SaveToReg(kProgramRegistryKey, kDbReOpenValue, lines.OwnPath(), dm_.Config().Registry);
      }
      dm_.OpenLocalDB(marker);
      dm_.OpenAllTables();
      if (frame_ != nullptr) frame_->FolderTreeClick();
      // The word tables are named after the database file name up to its first dot: Thesis.lsl
      // gives wb_Thesis and wn_Thesis.
      if (dm_.RealTimeFullText() && dm_.UserDatabaseOpen()) {
        std::string name = fs::path(sys::NormalizePathDelimiters(dm_.CurrentDatabasePath)).filename().string();
        name = name.substr(0, name.find('.'));
        dm_.Table_words_bib->Close();
        dm_.Table_words_bib->SetTableName("wb_" + name);
        dm_.Table_words_note->Close();
        dm_.Table_words_note->SetTableName("wn_" + name);
        dm_.srchIdxUpdateBib(nullptr);
        dm_.srchIdxUpdateNote(nullptr);
      }
      if (frame_ != nullptr) frame_->ClearFolderHistory();
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Every pushed cursor is popped, not just the one pushed here.
  if (busy_ != nullptr) {
    while (busy_->Cursor() != ui::TCursorKind::crDefault) busy_->PopCursor();
  }
  // The caption is set whether or not the creation succeeded.
  if (dm_.Config().MainFrame != nullptr) dm_.Config().MainFrame->SetCaption(dm_.CurrentDatabasePath + " - Lumora");
  if (!error.empty()) dialogs_.MessageDlg(error, ui::TMsgDlgType::mtError, ui::mbOK);
}

// A path that is not a regular file does nothing beyond the cursor and the folder list. For an
// ".lsr" file only its path is saved for reopening. For a local marker, the backup folder is the
// marker's second line, or "<folder>/Backup" when the marker has fewer lines.
void Maintenance::OpenDatabase(const std::string& file) {
  if (busy_ != nullptr) busy_->PushCursor(ui::TCursorKind::crHourGlass);
  std::error_code ec;
  try {
    if (fs::is_regular_file(file, ec)) {
      std::string ext = fs::path(file).extension().string();
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::vector<std::string> lines{file};
      if (ext != ".LSR") {
        dm_.CurrentDatabasePath = file;
        DatabaseMarker marker;
        marker.Load(file);
        marker.ResolvePaths(*dm_.Config().Paths);
        dm_.BackupDir = marker.Count() >= 2
                            ? marker.BackupDir()
                            : fs::path(sys::NormalizePathDelimiters(file)).parent_path().string() + "/Backup";
        lines.push_back(dm_.BackupDir);
      }
      DatabaseMarker reopen(lines);
      reopen.StorePaths(*dm_.Config().Paths);
      reopen.Save(dm_.Config().Paths->resolve("Global\\dbReOpen.txt", sys::InstallPaths::Write));
      SaveToReg(kProgramRegistryKey, kDbReOpenValue, reopen.OwnPath(), dm_.Config().Registry);
      dm_.CloseAllTables();
      dm_.openLmrDB(file);
      dm_.OpenAllTables();
      if (frame_ != nullptr) {
        frame_->FolderTreeClick();
        frame_->ClearFolderHistory();
      }
    }
  } catch (const std::exception& e) {
    // On failure the cursor is popped and the folder list refilled before the message, and the
    // normal ending is skipped.
    if (busy_ != nullptr) busy_->PopCursor();
    if (frame_ != nullptr) frame_->fillLastFldList();
    dialogs_.MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  if (busy_ != nullptr) busy_->PopCursor();
  if (frame_ != nullptr) frame_->fillLastFldList();
}

// Pops down to the default cursor, then hides the animation and the progress bar.
void Maintenance::ResetBusy() {
  if (busy_ == nullptr) return;
  while (busy_->Cursor() != ui::TCursorKind::crDefault) busy_->PopCursor();
  busy_->SetAnimation(false);
  busy_->SetProgressVisible(false);
  busy_->SetStatusText("For Help, press F1");
}

void Maintenance::RepairLocalDB(TObject*) {
  dm_.CloseAllTables();
  dm_.Schema().MolvexDBRebuild();
  dm_.OpenAllTables();
}

// Every table of the open database is packed in turn through the scan table, using the database's
// own session or the default one if it has none. The progress maximum is count - 1, because
// positions run from 0.
void Maintenance::packCurrTables(TObject*) {
  if (busy_ != nullptr) {
    busy_->SetAnimation(true);
    busy_->PushCursor(ui::TCursorKind::crHourGlass);
    busy_->SetProgressVisible(true);
  }
  molvex::TMolvexTable& scan = *dm_.Table_bib_main_scan;
  std::string error;
  try {
    lumora::TStringList names;
    molvex::TMolvexSession* session = molvex::Sessions().FindSession(dm_.Database_data->SessionName());
    (session != nullptr ? *session : molvex::DefaultSession()).GetTableNames(dm_.Database_data->DatabaseName(), names);
    dm_.CloseAllTables();
    if (busy_ != nullptr) busy_->SetProgressMax(names.Count() - 1);
    for (int i = 0; i < names.Count(); ++i) {
      if (busy_ != nullptr) {
        busy_->SetProgressPosition(i);
        busy_->SetStatusText("Packing table " + names[i]);
      }
      scan.Close();
      scan.SetTableName(names[i]);
      scan.OptimizeTable("", true);
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The scan table is closed and renamed to "bib" whatever happened above, and a failure of that
  // close is ignored.
  try {
    scan.Close();
  } catch (const std::exception&) {
  }
  scan.SetTableName("bib");
  // The groups open again in every case, the failed pack included.
  std::string reopenError;
  try {
    dm_.OpenAllTables();
  } catch (const std::exception& e) {
    reopenError = e.what();
  }
  ResetBusy();
  // A pack error and a reopen error each get their own message, pack first.
  if (!error.empty()) dialogs_.MessageDlg(error, ui::TMsgDlgType::mtError, ui::mbOK);
  if (!reopenError.empty()) dialogs_.MessageDlg(reopenError, ui::TMsgDlgType::mtError, ui::mbOK);
}

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// With senderIsButton the tables are reopened and success is announced; otherwise the tables stay
// closed. A progress callback receives (last, position); without one, the busy bar is moved.
// Returns false on any error.
bool Maintenance::Button_backupNowClick(bool senderIsButton, const std::function<void(int, int)>& progress) {
  const fs::path database = fs::path(sys::NormalizePathDelimiters(dm_.CurrentDatabasePath)).parent_path();
  const std::string backup = sys::NormalizePathDelimiters(dm_.BackupDir);
  std::error_code ec;
  // Copying the files onto themselves would empty them.
  if (fs::equivalent(database, backup, ec)) {
    dialogs_.MessageDlg("The backup folder is the database folder. Please choose another folder for the backup.",
                        ui::TMsgDlgType::mtError, ui::mbOK);
    return false;
  }
  // The database folder's files, never its subfolders, in name order.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(database, ec)) {
    if (entry.is_regular_file(ec)) files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  fs::create_directory(backup, ec);
  // An empty folder gives last = -1.
  const int last = static_cast<int>(files.size()) - 1;
  const auto step = [&](int position) {
    if (progress)
      progress(last, position);
    else if (busy_ != nullptr)
      busy_->SetProgressPosition(position);
  };
  if (busy_ != nullptr) {
    busy_->PushCursor(ui::TCursorKind::crHourGlass);
    if (!progress) busy_->SetProgressMax(last);
  }
  step(0);
  molvex::TMolvexTable& scan = *dm_.Table_bib_main_scan;
  // CopyTable is given the backup folder with a trailing slash.
  const std::string backupDatabase = backup.empty() || backup.back() == '/' ? backup : backup + "/";
  std::string error;
  try {
    dm_.CloseAllTables();
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string& name = files[i];
      const std::string upper = Upper(name);
      // Names containing ".LSL" or ".LSR" anywhere, in any case, are copied as files. A name
      // containing ".DAT" is copied as a table named by the text before it: "bib.DAT" gives table
      // "bib".
      if (upper.find(".LSL") != std::string::npos || upper.find(".LSR") != std::string::npos) {
        CopyFileTo((database / name).string(), backup);
      }
      const std::size_t dat = upper.find(".DAT");
      if (dat != std::string::npos) {
        const std::string table = name.substr(0, dat);
        // A table of an earlier backup is replaced.
        for (const char* ext : {".DAT", ".IDX", ".BLB"}) fs::remove(fs::path(backup) / (table + ext), ec);
        scan.Close();
        scan.SetTableName(table);
        scan.CopyTable(backupDatabase, table);
      }
      step(static_cast<int>(i));
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  try {
    scan.Close();
  } catch (const std::exception&) {
  }
  scan.SetTableName("bib");
  if (senderIsButton) {
    try {
      dm_.OpenAllTables();
    } catch (const std::exception& e) {
      // A reopen error is shown only when the copy itself succeeded.
      if (error.empty()) error = e.what();
    }
  }
  if (busy_ != nullptr) {
    while (busy_->Cursor() != ui::TCursorKind::crDefault) busy_->PopCursor();
  }
  if (!error.empty()) {
    dialogs_.MessageDlg(error, ui::TMsgDlgType::mtError, ui::mbOK);
    return false;
  }
  if (senderIsButton)
    dialogs_.MessageDlg("Database files are successfully backed up.", ui::TMsgDlgType::mtInformation, ui::mbOK);
  return true;
}

// ---- Lookup tables ----

namespace {

// The hourglass and the progress bar of one lookup rebuild, reset however
// it ends.
class LookupProgress {
 public:
  // Pushes the hourglass and shows the bar from 0; the destructor pops the cursor and hides the
  // bar, even when the rebuild throws.
  explicit LookupProgress(ui::IBusyUi* busy) : busy_(busy) {
    if (busy_ == nullptr) return;
    busy_->PushCursor(ui::TCursorKind::crHourGlass);
    busy_->SetProgressPosition(0);
    busy_->SetProgressVisible(true);
  }
  ~LookupProgress() {
    if (busy_ == nullptr) return;
    busy_->PopCursor();
    busy_->SetProgressVisible(false);
  }
  LookupProgress(const LookupProgress&) = delete;
  LookupProgress& operator=(const LookupProgress&) = delete;
  void Max(int max) {
    if (busy_ != nullptr) busy_->SetProgressMax(max);
  }
  void Step() {
    if (busy_ != nullptr) busy_->SetProgressPosition(++position_);
  }

 private:
  ui::IBusyUi* busy_;
  int position_ = 0;
};

// A record is live unless its Deleted field is exactly "T".
bool Live(TDataSet& dataset) { return dataset.FieldByName("Deleted")->AsString() != "T"; }

}  // namespace

// The table is opened again after emptying. If emptying throws, it is reopened first and the same
// exception is rethrown.
void Maintenance::EmptyLookupTable(molvex::TMolvexTable& table) {
  table.Close();
  try {
    table.EmptyTable();
  } catch (...) {
    // Another program holds the table: it stays open for this one, as it
    // was, and the rebuild stops with the engine's message.
    try {
      table.Open();
    } catch (const std::exception&) {
    }
    throw;
  }
  table.Open();
}

void Maintenance::updateAuthorX(const std::string& text, const std::string& refID) {
  lookups_->checkAuKwAfterPost(dm_.Table_author_x, text, refID);
}

// Empties the author, keyword and journal tables, then adds rows for every live reference. The
// scan table is opened only if it was closed and is returned to that state on every path.
void Maintenance::bibUpdateLookup() {
  LookupProgress progress(busy_);
  molvex::TMolvexTable& scan = *dm_.Table_bib_main_scan;
  const bool wasOpen = scan.Active();
  if (!wasOpen) scan.Open();
  try {
    progress.Max(scan.RecordCount());
    if (dm_.Query_lookup_bib->Active()) dm_.Query_lookup_bib->Close();
    for (molvex::TMolvexTable* table : {dm_.Table_author_x, dm_.Table_keyword_x, dm_.Table_journal_x})
      EmptyLookupTable(*table);
    for (scan.First(); !scan.Eof(); scan.Next()) {
      if (Live(scan)) lookups_->AddLookupRows(&scan, "Reference");
      progress.Step();
    }
  } catch (...) {
    if (!wasOpen) scan.Close();
    throw;
  }
  if (!wasOpen) scan.Close();
}

// A kind of "Note" empties the note keyword table; any other kind empties the category table.
void Maintenance::RebuildFromQuery(const std::string& sql, const std::string& kind) {
  LookupProgress progress(busy_);
  molvex::TMolvexQuery& query = *dm_.Query_misc;
  try {
    query.Close();
    query.SetSQLText(sql);
    query.Open();
    progress.Max(query.RecordCount());
    if (kind == "Note") {
      if (dm_.Query_note_lookup->Active()) dm_.Query_note_lookup->Close();
      dm_.Query_compIndex->Close();
      EmptyLookupTable(*dm_.Table_kw_n);
    } else {
      if (dm_.Query_catLookup->Active()) dm_.Query_catLookup->Close();
      EmptyLookupTable(*dm_.Table_cat_x);
    }
    for (query.First(); !query.Eof(); query.Next()) {
      if (Live(query)) lookups_->AddLookupRows(&query, kind);
      progress.Step();
    }
  } catch (...) {
    query.Close();
    throw;
  }
  query.Close();
}

void Maintenance::noteUpdateLookup() { RebuildFromQuery("select Note_ID, Keywords, Deleted from note", "Note"); }

void Maintenance::catUpdateLookup() {
  RebuildFromQuery("select Category_ID, Category, Other_names, Deleted from category", "Category");
}

// The frame switches module only when that form is not already open.
void Maintenance::ShowModule(const char* formName, int module) {
  if (frame_ != nullptr && !dm_.Config().OpenFormNames->Contains(formName)) frame_->goToMod(module);
}

// References, notes and categories are rebuilt in that order; the first error stops the rest and
// is shown.
void Maintenance::UpdateLookupIndex() {
  try {
    ShowModule("form_main", kModuleReferences);
    bibUpdateLookup();
    ShowModule("form_note", kModuleNotes);
    noteUpdateLookup();
    ShowModule("form_categories", kModuleCategories);
    catUpdateLookup();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

// ---- Search index and rebuild ----

void Maintenance::UpdateSearchIndex() {
  try {
    dm_.srchIdxUpdateBib(nullptr);
    dm_.srchIdxUpdateNote(nullptr);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

// Only with Yes. A "STANDARD" database is repaired first, and each search index is updated only
// when its table has updates enabled. An error is shown and the lookup rebuild is skipped.
void Maintenance::RebuildDatabase() {
  if (dialogs_.MessageDlg(kRebuildDatabaseQuestion, ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) !=
      ui::mrYes)
    return;
  try {
    if (dm_.DatabaseKind == "STANDARD") RepairLocalDB(nullptr);
    if (dm_.Table_bib_main->UpdatesEnabled) dm_.srchIdxUpdateBib(nullptr);
    if (dm_.Table_note_main->UpdatesEnabled) dm_.srchIdxUpdateNote(nullptr);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  UpdateLookupIndex();
}

}  // namespace lumora::core
