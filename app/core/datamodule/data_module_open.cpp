// Opening the user database: local (a directory named by a .lsl marker) or
// remote (a .lsr description), the template fallback, and moving the 63
// user datasets between the sessions "Default" and "Remote".
//
// Fallback, in order (OpenLocalDB and OpenRemoteDB alike):
//  1. the open fails: the message names the failed file, the template is
//     made when the installation has none (TemplateDatabase),
//     CurrentDatabasePath becomes Template/template.lsl and openLastDB
//     opens it (which runs the upgrade ladder on it);
//  2. the template fails too: an error names the template, no user
//     database stays open, CurrentDatabasePath keeps the template's path
//     and no upgrade runs. The fallback is never taken twice.
// The word tables, captions and the File menu follow the database that is
// open in the end (CurrentDatabasePath), not the one first asked for.

#include <string>

#include "app/core/datamodule/data_module.h"
#include "app/core/datamodule/fulltext_sets.h"
#include "app/core/remote_description.h"
#include "app/core/schema_manager.h"
#include "app/core/settings.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/links/words_links.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/sys/disk_names.h"
#include "platform/sys/install_paths.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

namespace {

constexpr const char* kTitleSuffix = " - Lumora";

std::string FileNameOf(const std::string& path) {
  const std::string normal = sys::NormalizePathDelimiters(path);
  const std::size_t slash = normal.rfind('/');
  return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

// The folder that holds a file, without a trailing delimiter.
std::string FolderOf(const std::string& path) {
  const std::string normal = sys::NormalizePathDelimiters(path);
  const std::size_t slash = normal.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return normal.substr(0, slash);
}

}  // namespace

// The database name of a database file: its file name up to the first ".".
std::string DatabaseNameOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  return name.substr(0, name.find('.'));
}

bool TDataModule1::UserDatabaseOpen() const { return userDatabaseOpen_ && Database_data->Connected(); }

void TDataModule1::Database_dataBeforeConnect(TObject*) {
  // The session's temporary files go to the per-user private folder, not to
  // the shared temporary folder where others could reach them.
  std::string dir;
  if (sys::MakePrivateTempDirectory(dir) != 0) return;
  if (molvex::TMolvexSession* session = molvex::Sessions().FindSession(Database_data->SessionName()))
    session->SetPrivateDir(dir);
}

void TDataModule1::NameWordTables(const std::string& path) {
  DatabaseName = DatabaseNameOf(path);
  FlushFullText(true);
  FlushFullText(false);
  Table_words_bib->Close();
  Table_words_bib->SetTableName(ReferencesFullText().WordsPrefix + DatabaseName);
  Table_words_note->Close();
  Table_words_note->SetTableName(NotesFullText().WordsPrefix + DatabaseName);
}

void TDataModule1::openLastDB(const std::string& path) {
  if (IsRemoteDatabaseFile(path))
    OpenRemoteDB(path);
  else
    OpenLocalDB(path);
  NameWordTables(CurrentDatabasePath);
}

void TDataModule1::openLmrDB(const std::string& path) {
  RefTypesDir = Files.RefTypesDirFor(path);
  if (!IsRemoteDatabaseFile(path)) {
    OpenLocalDB(path);
  } else {
    OpenRemoteDB(path);
    // A remote open that fell back to the template leaves the File menu
    // local.
    if (UserDatabaseOpen() && IsRemoteDatabaseFile(CurrentDatabasePath) && config_.MainFrame)
      config_.MainFrame->localSqlChange("sql");
  }
  NameWordTables(CurrentDatabasePath);
  if (UserDatabaseOpen()) {
    const std::string index = IndexFolder();
    // The data file is looked up without regard to case.
    const auto missing = [&](const std::string& file) { return sys::FindEntryIgnoringCase(index, file).empty(); };
    if (missing(Table_words_bib->TableName() + ".DAT") && Table_bib_main->UpdatesEnabled) srchIdxUpdateBib(nullptr);
    if (missing(Table_words_note->TableName() + ".DAT") && Table_note_main->UpdatesEnabled) srchIdxUpdateNote(nullptr);
  }
  ResetWordsLinks();
  SetMainCaption(CurrentDatabasePath + kTitleSuffix);
  if (config_.MainFrame) config_.MainFrame->SetApplicationTitle(FileNameOf(CurrentDatabasePath) + kTitleSuffix);
}

void TDataModule1::OpenLocalDB(const std::string& path) {
  kxMakeWordsTableLink_bib->SetTransactions(0);
  kxWordsTableLink_bib->SetTransactions(0);
  DatabaseKind = "STANDARD";
  Database_data->Close();
  MolvexSession_remote->Close();
  userDatabaseOpen_ = false;
  CurrentDatabasePath = path;
  try {
    Database_data->SetSessionName("Default");
    Database_data->SetDirectory(FolderOf(path));
    Database_data->Open();
    SessionToLocal();
    SetTextLinkIndexFields();
  } catch (const std::exception&) {
    Database_data->Close();
    FallBackToTemplate(path);
    return;
  }
  userDatabaseOpen_ = true;
  if (config_.MainFrame) config_.MainFrame->localSqlChange("local");
  if (config_.UpgradeDatabase)
    config_.UpgradeDatabase(CurrentDatabasePath);
  else
    Schema().upBibVer(CurrentDatabasePath);
}

void TDataModule1::OpenRemoteDB(const std::string& path) {
  Database_data->Close();
  MolvexSession_remote->Close();
  userDatabaseOpen_ = false;
  CurrentDatabasePath = path;
  try {
    const RemoteDescription d = ReadRemoteDescription(path);
    int port = 0;
    // A port that is no whole number is a failed open, not an error that
    // stops the program's start.
    if (!Settings::ParseInteger(d.RemotePort, port) || port < 0 || port > 65535)
      throw std::runtime_error("bad remote port");
    MolvexSession_remote->SetRemoteAddress(d.RemoteIP);
    MolvexSession_remote->SetRemoteHost(d.RemoteHost);
    MolvexSession_remote->SetRemotePort(port);
    MolvexSession_remote->SetRemoteService(d.RemoteService);
    MolvexSession_remote->SetRemoteUser(d.RemoteUser);
    MolvexSession_remote->SetRemotePassword(d.Password);
    Database_data->SetRemoteDatabase(d.RemoteDatabase);
    if (d.RemoteType == "Internet")
      MolvexSession_remote->SetRemoteType(molvex::rtInternet);
    else if (d.RemoteType == "LAN")
      MolvexSession_remote->SetRemoteType(molvex::rtLAN);

    MolvexSession_remote->Open();
    AddDatabasePassword(*MolvexSession_remote);
    Database_data->SetSessionName("Remote");
    Database_data->Open();
    SessionToRemote();
    SetTextLinkIndexFields();
  } catch (const std::exception&) {
    Database_data->Close();
    MolvexSession_remote->Close();
    FallBackToTemplate(path);
    return;
  }
  userDatabaseOpen_ = true;
}

void TDataModule1::FallBackToTemplate(const std::string& failedPath) {
  if (openingTemplate_) {
    // The template failed as well: no second fallback.
    ShowError("The template database \"" + failedPath + "\" cannot be opened either.");
    if (config_.MainFrame) config_.MainFrame->localSqlChange("local");
    return;
  }
  config_.Dialogs->MessageDlg(
      "Database \"" + failedPath + "\" can not be opened, the template database will be opened instead.",
      ui::TMsgDlgType::mtInformation, ui::mbOK);
  const std::string templatePath = TemplateDatabase();
  CurrentDatabasePath = templatePath;
  openingTemplate_ = true;
  try {
    openLastDB(templatePath);
  } catch (...) {
    openingTemplate_ = false;
    throw;
  }
  openingTemplate_ = false;
}

void TDataModule1::SessionToRemote() {
  for (molvex::TMolvexDBDataSet* dataset : userDataSets_) dataset->SetSessionName("Remote");
  Query_note_link->RequestLive = false;
}

void TDataModule1::SessionToLocal() {
  for (molvex::TMolvexDBDataSet* dataset : userDataSets_) dataset->SetSessionName("Default");
  // The note links are editable again on a local database.
  Query_note_link->RequestLive = true;
}

}  // namespace lumora::core
