/*
 * Builds the data module. The constructor creates the remote session and the two databases, then
 * calls the creation of the dataset groups and the full-text parts. It binds three references to
 * the DatabaseFiles fields, so the paths chosen at start-up can be read through the module.
 * DataModule1Create then runs the start-up steps in a fixed order: word-table folder, session
 * password, global database and settings table, database choice, settings, field-name repair and
 * type lists. Any exception becomes an error dialog and a false result. DataModule1Destroy drops
 * the type lists and the default session's passwords.
 */
#include "app/core/datamodule/data_module.h"

#include <filesystem>
#include <stdexcept>

#include "app/core/schema_manager.h"
#include "app/core/settings.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/search/match_maker.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/database_error.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/string_list_file.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

TDataModule1* DataModule1 = nullptr;

namespace {

// Runs while Files is built, so a missing required service throws before any component exists. The
// DatabaseFiles constructor itself checks only Paths.
DatabaseFilesServices FilesServices(const TDataModuleConfig& config) {
  if (config.Paths == nullptr) throw std::invalid_argument("TDataModule1 needs the installation paths");
  if (config.Dialogs == nullptr) throw std::invalid_argument("TDataModule1 needs the dialog service");
  if (config.OpenFormNames == nullptr) throw std::invalid_argument("TDataModule1 needs the open-window registry");
  DatabaseFilesServices services;
  services.Paths = config.Paths;
  services.Dialogs = config.Dialogs;
  services.Registry = config.Registry;
  services.RegisterFileTypes = config.RegisterFileTypes;
  services.Record = config.RecordStartupDatabase;
  return services;
}

// The error_code form returns false instead of throwing when the path cannot be examined.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The type lists, in the order of RecordTypeLists.
constexpr const char* kTypeListFiles[] = {"Global\\ref_type.txt", "Global\\note_type.txt", "Global\\task_type.txt",
                                          "Global\\chart_type.txt", "Global\\cat_type.txt"};

}  // namespace

// The three path members are references to Files' fields, so what ChooseStartupDatabase sets shows
// through them without copying.
TDataModule1::TDataModule1(TDataModuleConfig config)
    : Files(FilesServices(config)),
      CurrentDatabasePath(Files.CurrentDatabasePath),
      BackupDir(Files.BackupDir),
      RefTypesDir(Files.RefTypesDir),
      config_(std::move(config)) {
  SetName("DataModule1");
  // The default session must exist before any other: the first session made
  // in the process becomes the default one.
  molvex::DefaultSession();
  // The component groups are only built here; DataModule1Create configures and opens them later.
  CreateSessionsAndDatabases();
  CreateGlobalDataSets();
  CreateUserDataSets();
  CreateFullText();
}

TDataModule1::~TDataModule1() {
  // The components go before the members they call back into.
  BeginDestroy();
}

void TDataModule1::CreateSessionsAndDatabases() {
  // The remote session gets fixed settings: LAN access to the local host on port 12001, optimistic
  // locking, lock retry count 15 and lock wait time 100.
  MolvexSession_remote = new molvex::TMolvexSession(this);
  MolvexSession_remote->SetName("MolvexSession_remote");
  MolvexSession_remote->SetSessionName("Remote");
  MolvexSession_remote->SetSessionType(molvex::stRemote);
  MolvexSession_remote->SetRemoteType(molvex::rtLAN);
  MolvexSession_remote->SetRemoteAddress("127.0.0.1");
  MolvexSession_remote->SetRemotePort(12001);
  MolvexSession_remote->SetLockProtocol(molvex::lpOptimistic);
  MolvexSession_remote->SetLockRetryCount(15);
  MolvexSession_remote->SetLockWaitTime(100);
  MolvexSession_remote->SetProgressSteps(20);

  Database_data = new molvex::TMolvexDatabase(this);
  Database_data->SetName("Database_data");
  Database_data->SetDatabaseName("Database_data");
  // Both local databases run in the default session, which is the one that receives the password
  // in DataModule1Create.
  Database_data->SetSessionName("Default");
  // Only Database_data gets a connect hook; Database_global has none.
  Database_data->BeforeConnect = [this](TObject* sender) { Database_dataBeforeConnect(sender); };

  Database_global = new molvex::TMolvexDatabase(this);
  Database_global->SetName("Database_global");
  Database_global->SetDatabaseName("Database_global");
  Database_global->SetSessionName("Default");
}

// Resolved for writing, because the word tables are kept in index/ of the instance root.
std::string TDataModule1::IndexFolder() const { return config_.Paths->resolve("index", sys::InstallPaths::Write); }

Settings& TDataModule1::IniSettings() {
  // settings_ stays null until DataModule1Create has opened the settings table, so an earlier
  // caller gets EDatabaseError.
  if (!settings_) throw EDatabaseError("The settings table is not open.");
  return *settings_;
}

std::vector<molvex::TMolvexDBDataSet*> TDataModule1::AllDataSets() const {
  // The order is global sets, then user sets, then the two word tables.
  std::vector<molvex::TMolvexDBDataSet*> all = globalDataSets_;
  all.insert(all.end(), userDataSets_.begin(), userDataSets_.end());
  all.push_back(Table_words_bib);
  all.push_back(Table_words_note);
  return all;
}

void TDataModule1::AddDatabasePassword(molvex::TMolvexSession& session) {
  // With no password callback, or an empty result from it, the session gets no password.
  if (!config_.DatabasePassword) return;
  const std::string password = config_.DatabasePassword();
  if (!password.empty()) session.AddPassword(password);
}

void TDataModule1::ShowError(const std::string& text) {
  config_.Dialogs->MessageDlg(text, ui::TMsgDlgType::mtError, ui::mbOK);
}

bool TDataModule1::FormOpen(const char* name) const { return config_.OpenFormNames->Contains(name); }

void TDataModule1::SetMainCaption(const std::string& caption) {
  if (config_.MainFrame) config_.MainFrame->SetCaption(caption);
}

// --- Create and destroy ---------------------------------------------------------------------------

bool TDataModule1::DataModule1Create() {
  try {
    // 1. The word tables live in index/ of the instance root.
    const std::string index = IndexFolder() + "/";
    Table_words_bib->SetDatabaseName(index);
    Table_words_note->SetDatabaseName(index);
    // 2. The database password of the tables that carry one.
    AddDatabasePassword(molvex::DefaultSession());
    // 3. Hints are a window matter.
    // 4. The global database and its settings table.
    Database_global->Close();
    // The database is closed before its directory changes and opened again after.
    Database_global->SetDirectory(config_.Paths->resolve("Global", sys::InstallPaths::Read));
    Database_global->Open();
    Table_ini->Open();
    // Created only after Table_ini is open; from this point IniSettings works, and the start-up
    // choice and settings below rely on it.
    settings_ = std::make_unique<Settings>(*Table_ini);
    // 5. The database to open.
    Files.ChooseStartupDatabase();
    // 6. The start-up settings.
    ReadStartupSettings();
    // 7. Field-name repair.
    RepairFieldNameFiles();
    // 8. No import runs.
    ImportFolderName = "-1";
    // The pair of -1 values marks that no import is running.
    ImportFolderID = -1;
    // 9.
    if (!settings_->readSwitch("show snapshots", ShowSnapshots)) settings_->readOrInsert("show snapshots", "no");
    // 10. The type lists.
    LoadRecordTypeLists();
  } catch (const std::exception& e) {
    // Any standard exception, including a failed first-run write, ends the sequence here; the
    // steps after the failing one do not run.
    ShowError(e.what());
    return false;
  }
  return true;
}

void TDataModule1::ReadStartupSettings() {
  Settings& s = *settings_;
  int hits = 0;
  // Only a numeric setting changes the two match limits; otherwise the matchers keep their own.
  if (s.readInteger("full text search hits", hits) == IntegerRead::kNumber) {
    kxMatchMaker_bib->SetMatchLimit(hits);
    kxMatchMaker_note->SetMatchLimit(hits);
  }
  if (auto user = s.read("user name")) CurrentUserName = *user;
  bool realTime = realTimeFullText_;
  s.readSwitch("real time indexing full text", realTime);
  SetRealTimeFullText(realTime);
  s.readSwitch("real time indexing lookup", RealTimeLookupIndexing);
  s.readSwitch("enable undo delete", UndoDeleteEnabled);
  bool flush = molvex::DefaultSession().ForceBufferFlush();
  // When readSwitch fails, the setting is passed to readOrInsert as "no" and flushing is set off,
  // whatever the session had before.
  if (!s.readSwitch("force buffer flush", flush)) {
    s.readOrInsert("force buffer flush", "no");
    flush = false;
  }
  molvex::DefaultSession().SetForceBufferFlush(flush);
  // The same pattern as above: an unreadable switch is passed to readOrInsert as "no".
  if (!s.readSwitch("auto update File_as", AutoUpdateFileAs)) s.readOrInsert("auto update File_as", "no");
}

void TDataModule1::RepairFieldNameFiles() {
  // A missing file skips its repair; the later steps still run.
  for (const char* name : {"Global\\fldFldName.txt", "Reftypes\\genFldName.txt"}) {
    // Read through the read location but saved through the write location, which may be a
    // different place.
    const std::string path = config_.Paths->resolve(name, sys::InstallPaths::Read);
    if (!FileExists(path)) continue;
    TStringList lines;
    sys::LoadStringList(path, lines);
    bool changed = false;
    // Only lines exactly equal to Accession_Number are renamed, and the file is saved only when at
    // least one was.
    for (int i = 0; i < lines.Count(); ++i)
      if (lines[i] == "Accession_Number") {
        lines.Put(i, "Accession_Num");
        changed = true;
      }
    if (!changed) continue;
    sys::SaveStringList(config_.Paths->resolve(name, sys::InstallPaths::Write), lines);
  }
}

void TDataModule1::LoadRecordTypeLists() {
  RecordTypeLists.clear();
  // The result is always five lists in kTypeListFiles order; a missing file gives an empty list so
  // that the positions stay fixed.
  for (const char* name : kTypeListFiles) {
    auto list = std::make_unique<TStringList>();
    const std::string path = config_.Paths->resolve(name, sys::InstallPaths::Read);
    if (FileExists(path)) sys::LoadStringList(path, *list);
    RecordTypeLists.push_back(std::move(list));
  }
}

void TDataModule1::DataModule1Destroy() {
  RecordTypeLists.clear();
  // Clears the passwords that AddDatabasePassword gave the default session.
  molvex::DefaultSession().RemoveAllPasswords();
}

// --- Errors -----------------------------------------------------------------------------------------

void TDataModule1::CloseUnprepare(molvex::TMolvexQuery* query) {
  // Closed first; the prepared statement is released only when there is one.
  query->Close();
  if (query->Prepared()) query->UnPrepare();
}

void TDataModule1::Reopen(molvex::TMolvexQuery* query, const std::string& sql) {
  // The query is closed before its SQL changes and reopened with the new text.
  query->Close();
  query->SetSQLText(sql);
  query->Open();
}

}  // namespace lumora::core
