#pragma once
// TDataModule1: the desktop program's data module. It owns the remote
// session, the two databases, every shared table and query of the user
// database and of the global database, and the full-text components of
// references ("_bib") and notes ("_note"). One instance per program
// (DataModule1); tests make their own, one at a time.
//
// Sessions and databases:
// | component            | settings                                            |
// |----------------------|-----------------------------------------------------|
// | the default session  | "Default"; gets the database password at create     |
// | MolvexSession_remote | "Remote": remote, LAN, "127.0.0.1", port 12001,     |
// |                      | optimistic locking, retries 15, wait 100, steps 20  |
// | Database_data        | the user database: session "Default" (a directory)  |
// |                      | or "Remote" (a database on a server)                |
// | Database_global      | Global/ of the instance root, session "Default"     |
//
// The 63 user-database datasets (data_module_datasets.cpp) are exactly the
// datasets that follow Database_data's session: UserDataSets() enumerates
// them in one order, and SessionToRemote / SessionToLocal walk it.
//
// States of Database_data:
//  1. closed (no database open, also after a template that failed to open);
//  2. open local: session "Default", a directory (OpenLocalDB);
//  3. open remote: session "Remote", a remote database name (OpenRemoteDB).
// Every open closes it and the remote session first. A failed open falls
// back to the template database once; when the template fails too, the
// module stays in state 1, says so, and runs no upgrade.
//
// Secrets: the database password comes from the configuration's provider
// and goes to the sessions only. It is never logged, shown or put into an
// exception text; the remote description's password likewise.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/database_files.h"
#include "app/core/datamodule/module_windows.h"
#include "platform/data/component.h"
#include "platform/data/dataset/dataset_types.h"
#include "platform/data/strings.h"

namespace lumora {
class EDatabaseError;
class TDataSet;
class TDataSource;
class TField;
}  // namespace lumora
namespace lumora::sys {
class InstallPaths;
class RegistryBackend;
}  // namespace lumora::sys
namespace lumora::ui {
class FormRegistry;
class IBusyUi;
class IDialogs;
}  // namespace lumora::ui
namespace lumora::fulltext {
class TkxCache;
class TkxEngine;
class TkxMake;
class TkxMakeTextMolvexLink;
class TkxMakeWordsMolvexLink;
class TkxMatchMaker;
class TkxMolvexTable;
class TkxProgressDialog;
class TkxSearch;
class TkxTextLink;
class TkxTextDataSetLink;
class TkxTextMolvexLink;
class TkxUpdate;
class TkxWordsMolvexLink;
}  // namespace lumora::fulltext
namespace molvex {
class TMolvexDatabase;
class TMolvexDBDataSet;
class TMolvexQuery;
class TMolvexSession;
class TMolvexTable;
}  // namespace molvex

namespace lumora::core {

class SchemaManager;
class Settings;

// What the data module is given: the services it calls and the hooks that
// later modules fill.
struct TDataModuleConfig {
  const sys::InstallPaths* Paths = nullptr;  // required
  ui::IDialogs* Dialogs = nullptr;           // required
  ui::FormRegistry* OpenFormNames = nullptr; // required: the main frame's registry
  ui::IBusyUi* Busy = nullptr;               // optional: the busy cursor around builds
  sys::RegistryBackend* Registry = nullptr;  // nullptr: the process's registry
  IMainFrame* MainFrame = nullptr;           // optional until the main frame exists
  TModuleWindows Windows;
  // The database password that all three programs add to their sessions
  // (installation configuration); empty function or empty text: none.
  std::function<std::string()> DatabasePassword;
  // Replaces the schema upgrade ladder that runs on CurrentDatabasePath
  // after every local open (also of the template); empty: the module's own
  // Schema().upBibVer.
  std::function<void(const std::string& databasePath)> UpgradeDatabase;
  // Registers the file types at the first run (regFileExt).
  std::function<void()> RegisterFileTypes;
  // Whether the start-up choice of the database is written back (the first
  // run's Global/dbReOpen.txt, sample marker and registry value, a marker's
  // corrected lines). The desktop program does; a tool that only reads an
  // installation (lumora-shot, the headless data module) leaves it as it is.
  bool RecordStartupDatabase = true;
  // The references module's text-search statement over Table_fastSrch
  // (phrase, table name, flag) and its rescan of a note's temporary
  // citations (note text, Note_ID, Title); empty until that module installs
  // them.
  std::function<std::string(const std::string& phrase, const std::string& tableName, int flag)>
      BuildTextSearchQuery;
  std::function<void(const std::string& noteText, int noteID, const std::string& title)> scanNoteTempCit;
};

class TDataModule1 : public TComponent {
 public:
  explicit TDataModule1(TDataModuleConfig config);
  ~TDataModule1() override;
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // --- Create and destroy -------------------------------------------------
  // The ten steps of the create handler. An error ends the handler, is
  // shown as an error message, and false comes back; the program goes on.
  bool DataModule1Create();
  // Frees the type lists and removes every password of the default
  // session.
  void DataModule1Destroy();

  // --- Opening a database --------------------------------------------------
  void openLastDB(const std::string& path);
  void openLmrDB(const std::string& path);
  void OpenLocalDB(const std::string& path);
  void OpenRemoteDB(const std::string& path);
  void SessionToRemote();
  void SessionToLocal();
  void Database_dataBeforeConnect(TObject* Sender);
  // Whether a user database is open (false after a template that failed).
  bool UserDatabaseOpen() const;

  // --- Schema ------------------------------------------------------------------
  // Creation and upgrade of user databases on Database_data, Query_misc and
  // Table_bib_main_scan, with this module's dialogs, busy state, password,
  // user name, shared paths and registry (data_module_schema.cpp).
  SchemaManager& Schema();
  // The template database's marker, Template/template.lsl. An installation
  // without one gets it made here first, from the creation script in the
  // instance root with this installation's password, at version 80: a
  // template shipped ready-made would carry the password of the machine
  // that built it.
  std::string TemplateDatabase();

  // --- Table groups ----------------------------------------------------------
  void openBibTables();
  void closeBibTables();
  void OpenNoteTables();
  void CloseNoteTables();
  void OpenLibTables();
  void CloseLibTables();
  void OpenAllTables();
  void CloseAllTables();
  // The groups of the categories, Links, recycle-bin and compositions
  // windows.
  void OpenCatTables();
  void CloseCatTables();
  void OpenLinkTables();
  void CloseLinkTables();
  void OpenDeletedTables();
  void CloseDeletedTables();
  void OpenCompTables();
  void CloseCompTables();

  // --- Errors ---------------------------------------------------------------
  // The shared OnEditError / OnDeleteError handler.
  void MolvexDelEditError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action);

  // --- Full text -----------------------------------------------------------
  void srchIdxUpdateBib(TObject* Sender);
  void srchIdxUpdateNote(TObject* Sender);
  void CustomProcessFieldBib(fulltext::TkxTextLink* Sender, fulltext::TkxEngine* Engine, TField* Field);
  void CustomProcessFieldNote(fulltext::TkxTextLink* Sender, fulltext::TkxEngine* Engine, TField* Field);
  int kxMakeTextTableLink_bibMinIndex(fulltext::TkxTextDataSetLink* Sender);
  int kxMakeTextTableLink_noteMinIndex(fulltext::TkxTextDataSetLink* Sender);
  // Posts Table_bib_main or Table_note_main; a damaged full-text index met
  // on the way is reported and rebuilt.
  void PostBibOrNote(fulltext::TkxMolvexTable* table);
  // Real-time full-text updating of the four indexed tables.
  bool RealTimeFullText() const;
  void SetRealTimeFullText(bool on);
  // The hooks of the references module.
  std::string BuildTextSearchQuery(const std::string& phrase, const std::string& tableName, int flag);
  void scanNoteTempCit(const std::string& noteText, int noteID, const std::string& title);

  // --- Enumeration -------------------------------------------------------------
  // The 63 datasets of the user database, in one fixed order.
  const std::vector<molvex::TMolvexDBDataSet*>& UserDataSets() const { return userDataSets_; }
  // Every dataset of the module (user, global and word tables).
  std::vector<molvex::TMolvexDBDataSet*> AllDataSets() const;
  // The words tables' database: index/ of the instance root.
  std::string IndexFolder() const;
  // The settings table's access patterns over Table_ini (open after
  // create).
  Settings& IniSettings();

  // --- Shared values --------------------------------------------------------------
  DatabaseFiles Files;
  std::string& CurrentDatabasePath;
  std::string& BackupDir;
  std::string& RefTypesDir;
  std::string CurrentUserName;
  // "STANDARD" once a local database has been opened; nothing else.
  std::string DatabaseKind;
  // The five type lists: references, notes, tasks, charts, categories.
  std::vector<std::unique_ptr<TStringList>> RecordTypeLists;
  std::string ImportFolderName = "-1";
  int ImportFolderID = -1;
  TImportTarget ImportTarget;
  // The flags of the settings read at create.
  bool RealTimeLookupIndexing = false;
  bool UndoDeleteEnabled = false;
  bool AutoUpdateFileAs = false;
  bool ShowSnapshots = false;
  bool FormatDoubleByte = false;
  // The name of the open database (its file name up to the first ".").
  std::string DatabaseName;

  // --- Sessions and databases ---------------------------------------------------
  molvex::TMolvexSession* MolvexSession_remote = nullptr;
  molvex::TMolvexDatabase* Database_data = nullptr;
  molvex::TMolvexDatabase* Database_global = nullptr;

  // --- Global database -------------------------------------------------------------
  molvex::TMolvexTable* Table_bib_type = nullptr;
  molvex::TMolvexTable* Table_journal = nullptr;
  molvex::TMolvexTable* Table_ini = nullptr;
  molvex::TMolvexTable* Table_format = nullptr;
  molvex::TMolvexTable* Table_imp_type = nullptr;
  molvex::TMolvexTable* Table_imp_filter = nullptr;
  molvex::TMolvexTable* Table_match_bib = nullptr;
  molvex::TMolvexTable* Table_match_note = nullptr;
  molvex::TMolvexTable* Table_term = nullptr;
  molvex::TMolvexTable* Table_journal_name = nullptr;
  molvex::TMolvexTable* Table_web_scan = nullptr;
  molvex::TMolvexQuery* Query_bibSource = nullptr;
  molvex::TMolvexQuery* Query_webList = nullptr;
  molvex::TMolvexQuery* Query_global = nullptr;
  molvex::TMolvexQuery* Query_fldFilters = nullptr;
  molvex::TMolvexQuery* Query_zConnection = nullptr;
  molvex::TMolvexQuery* Query_wSearch = nullptr;

  // --- User database: tables -----------------------------------------------------
  fulltext::TkxMolvexTable* Table_bib_main = nullptr;
  molvex::TMolvexTable* Table_bib_main_scan = nullptr;
  molvex::TMolvexTable* Table_bib = nullptr;
  fulltext::TkxMolvexTable* Table_note_main = nullptr;
  fulltext::TkxMolvexTable* Table_compNote1 = nullptr;
  fulltext::TkxMolvexTable* Table_compNote2 = nullptr;
  molvex::TMolvexTable* Table_author_x = nullptr;
  molvex::TMolvexTable* Table_journal_x = nullptr;
  molvex::TMolvexTable* Table_keyword_x = nullptr;
  molvex::TMolvexTable* Table_kw_n = nullptr;
  molvex::TMolvexTable* Table_cat_x = nullptr;
  molvex::TMolvexTable* Table_link_rec = nullptr;
  molvex::TMolvexTable* Table_compLink = nullptr;
  molvex::TMolvexTable* Table_catalog_lookup = nullptr;
  molvex::TMolvexTable* Table_borrower_lookup = nullptr;
  molvex::TMolvexTable* Table_circul = nullptr;
  molvex::TMolvexTable* Table_supplier_lookup = nullptr;
  molvex::TMolvexTable* Table_lender_lookup = nullptr;
  molvex::TMolvexTable* Table_fastSrch = nullptr;

  // --- User database: queries with a design-time statement -------------------
  molvex::TMolvexQuery* Query_folder = nullptr;
  molvex::TMolvexQuery* Query_deleted = nullptr;
  molvex::TMolvexQuery* Query_link = nullptr;
  molvex::TMolvexQuery* Query_catalog = nullptr;
  molvex::TMolvexQuery* Query_serial_m = nullptr;
  molvex::TMolvexQuery* Query_serial_d = nullptr;
  molvex::TMolvexQuery* Query_interlib = nullptr;
  molvex::TMolvexQuery* Query_circul = nullptr;
  molvex::TMolvexQuery* Query_borrower = nullptr;
  molvex::TMolvexQuery* Query_supplier = nullptr;
  molvex::TMolvexQuery* Query_lender = nullptr;
  molvex::TMolvexQuery* Query_bib_link = nullptr;
  molvex::TMolvexQuery* Query_note_link = nullptr;
  molvex::TMolvexQuery* Query_task_link = nullptr;
  molvex::TMolvexQuery* Query_chart_link = nullptr;
  molvex::TMolvexQuery* Query_cat_link = nullptr;

  // --- User database: run-time queries --------------------------------------------
  molvex::TMolvexQuery* Query_bib = nullptr;
  molvex::TMolvexQuery* Query_lookup_bib = nullptr;
  molvex::TMolvexQuery* Query_biball = nullptr;
  molvex::TMolvexQuery* Query_misc = nullptr;
  molvex::TMolvexQuery* Query_term_lookup = nullptr;
  molvex::TMolvexQuery* Query_note = nullptr;
  molvex::TMolvexQuery* Query_note_lookup = nullptr;
  molvex::TMolvexQuery* Query_task = nullptr;
  molvex::TMolvexQuery* Query_task_lookup = nullptr;
  molvex::TMolvexQuery* Query_chart = nullptr;
  molvex::TMolvexQuery* Query_chart_lookup = nullptr;
  molvex::TMolvexQuery* Query_cat = nullptr;
  molvex::TMolvexQuery* Query_catTab = nullptr;
  molvex::TMolvexQuery* Query_catLookup = nullptr;
  molvex::TMolvexQuery* Query_cat_ref = nullptr;
  molvex::TMolvexQuery* Query_cat_note = nullptr;
  molvex::TMolvexQuery* Query_cat_task = nullptr;
  molvex::TMolvexQuery* Query_cat_chart = nullptr;
  molvex::TMolvexQuery* Query_compOutline = nullptr;
  molvex::TMolvexQuery* Query_compIndex = nullptr;
  molvex::TMolvexQuery* Query_compCitation = nullptr;
  molvex::TMolvexQuery* Query_compSugRead = nullptr;
  molvex::TMolvexQuery* Query_compGlossary = nullptr;
  molvex::TMolvexQuery* Query_compNotes = nullptr;
  molvex::TMolvexQuery* Query_compRefs = nullptr;
  molvex::TMolvexQuery* Query_compCats = nullptr;
  molvex::TMolvexQuery* Query_compLinks = nullptr;
  molvex::TMolvexQuery* Query_compChart = nullptr;

  // --- Data sources of the master datasets ---------------------------------------
  TDataSource* DataSource_bib = nullptr;
  TDataSource* DataSource_note = nullptr;
  TDataSource* DataSource_task = nullptr;
  TDataSource* DataSource_chart = nullptr;
  TDataSource* DataSource_cat = nullptr;
  TDataSource* DataSource_serial_m = nullptr;
  // The sources of the previews: the editable tables and the hit list of
  // the notes.
  TDataSource* DataSource_bib_main = nullptr;
  TDataSource* DataSource_note_main = nullptr;
  TDataSource* DataSource_compNote1 = nullptr;
  TDataSource* DataSource_compNote2 = nullptr;
  TDataSource* DataSource_compLink = nullptr;
  TDataSource* DataSource_match_note = nullptr;
  TDataSource* DataSource_serial_d = nullptr;

  // --- Full text: references ----------------------------------------------------
  molvex::TMolvexTable* Table_words_bib = nullptr;
  fulltext::TkxCache* kxCache_bib = nullptr;
  fulltext::TkxMake* kxMake_bib = nullptr;
  fulltext::TkxMakeTextMolvexLink* kxMakeTextTableLink_bib = nullptr;
  fulltext::TkxMakeWordsMolvexLink* kxMakeWordsTableLink_bib = nullptr;
  fulltext::TkxProgressDialog* kxProgressDialog_bib = nullptr;
  fulltext::TkxUpdate* kxUpdate_bib = nullptr;
  fulltext::TkxTextMolvexLink* kxTextTableLink_bib = nullptr;
  fulltext::TkxWordsMolvexLink* kxWordsTableLink_bib = nullptr;
  fulltext::TkxSearch* kxSearch_bib = nullptr;
  fulltext::TkxTextMolvexLink* kxSearchTextTableLink_bib = nullptr;
  fulltext::TkxWordsMolvexLink* kxSearchWordsTableLink_bib = nullptr;
  fulltext::TkxMatchMaker* kxMatchMaker_bib = nullptr;

  // --- Full text: notes -------------------------------------------------------------
  molvex::TMolvexTable* Table_words_note = nullptr;
  fulltext::TkxCache* kxCache_note = nullptr;
  fulltext::TkxMake* kxMake_note = nullptr;
  fulltext::TkxMakeTextMolvexLink* kxMakeTextTableLink_note = nullptr;
  fulltext::TkxMakeWordsMolvexLink* kxMakeWordsTableLink_note = nullptr;
  fulltext::TkxProgressDialog* kxProgressDialog_note = nullptr;
  fulltext::TkxUpdate* kxUpdate_note = nullptr;
  fulltext::TkxTextMolvexLink* kxTextTableLink_note = nullptr;
  fulltext::TkxWordsMolvexLink* kxWordsTableLink_note = nullptr;
  fulltext::TkxSearch* kxSearch_note = nullptr;
  fulltext::TkxTextMolvexLink* kxSearchTextTableLink_note = nullptr;
  fulltext::TkxWordsMolvexLink* kxSearchWordsTableLink_note = nullptr;
  fulltext::TkxMatchMaker* kxMatchMaker_note = nullptr;

  const TDataModuleConfig& Config() const { return config_; }

 private:
  void CreateSessionsAndDatabases();
  void CreateGlobalDataSets();
  void CreateUserDataSets();
  void CreateFullText();
  void ReadStartupSettings();
  void RepairFieldNameFiles();
  void LoadRecordTypeLists();
  void AddDatabasePassword(molvex::TMolvexSession& session);
  // The database name of a path (its file name up to the first ".") into
  // both word tables, closed first.
  void NameWordTables(const std::string& path);
  // OpenLocalDB step 5 with the mend: the template once, never again.
  void FallBackToTemplate(const std::string& failedPath);
  void ResetWordsLinks();
  // The key field of the six text links (set once a user database is open).
  void SetTextLinkIndexFields();
  // Writes the delayed full-text updates of a set and empties its cache.
  void FlushFullText(bool references);
  // Empties a set's cache without writing (its index is being rebuilt).
  void EmptyFullTextCache(bool references);
  void RebuildIndex(bool references);
  void ShowError(const std::string& text);
  bool FormOpen(const char* name) const;
  void SetMainCaption(const std::string& caption);
  // Closes a query and lets go of its statement.
  static void CloseUnprepare(molvex::TMolvexQuery* query);
  // Closes a query, gives it a statement and opens it.
  static void Reopen(molvex::TMolvexQuery* query, const std::string& sql);

  TDataModuleConfig config_;
  std::vector<molvex::TMolvexDBDataSet*> userDataSets_;
  std::vector<molvex::TMolvexDBDataSet*> globalDataSets_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<SchemaManager> schema_;
  // True while openLastDB opens the template after a failed open.
  bool openingTemplate_ = false;
  bool userDatabaseOpen_ = false;
  bool realTimeFullText_ = true;
};

// The program's one instance, set by the program once it has made it;
// tests make their own and leave this alone.
extern TDataModule1* DataModule1;

}  // namespace lumora::core
