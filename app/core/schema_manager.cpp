/*
 * Creates a database from the creation script, verifies and repairs every table, and walks the
 * upgrade ladder of an older database. upBibVer reads the marker's version, takes its steps from
 * StepsFrom, rebuilds the tables once, then for each step asks or informs as the step requires,
 * runs it and saves the step's version to the marker right away, so a stop leaves the marker at
 * the last completed step. Every statement goes through the shared scratch query Query_misc, which
 * is closed before and after each use; table walks borrow Table_bib_main_scan through
 * ScanTableGuard. Each host service is optional and checked before use.
 */
#include "app/core/schema_manager.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core/creation_script.h"
#include "app/core/database_marker.h"
#include "app/core/schema_ladder.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/strings.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCreateFailed = "Lumora failed creating a new database.";

// The folder of a marker path, ending in "/".
std::string FolderOf(const std::string& markerPath) {
  std::string path = markerPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Adds "/" only to a non-empty folder without one, so "prog" becomes "prog/" while an empty folder
// stays empty and the paths built on it become relative.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Table_bib_main_scan on another table for a while: closed first, and its
// table name "bib" (and its open state) given back however the work ends.
class ScanTableGuard {
 public:
  // The name and the open state are read before Close, so the destructor can put back exactly what
  // the caller had.
  explicit ScanTableGuard(molvex::TMolvexTable& table)
      : table_(table), name_(table.TableName()), wasActive_(table.Active()) {
    table_.Close();
  }
  // A table whose name was empty comes back as "bib". It is reopened only if it was open before.
  // Nothing may leave a destructor, so any failure here is swallowed.
  ~ScanTableGuard() {
    try {
      table_.Close();
      table_.SetTableName(name_.empty() ? std::string("bib") : name_);
      if (wasActive_) table_.Open();
    } catch (...) {
      // The table stays closed; its name is back, which is what callers
      // rely on.
    }
  }
  // Closes before renaming and does not open; callers that walk rows call Open themselves.
  molvex::TMolvexTable& Use(const std::string& name) {
    table_.Close();
    table_.SetTableName(name);
    return table_;
  }

 private:
  molvex::TMolvexTable& table_;
  std::string name_;
  bool wasActive_;
};

}  // namespace

// All three components are held by reference, so they must outlive the manager.
SchemaManager::SchemaManager(molvex::TMolvexDatabase& database, molvex::TMolvexQuery& query,
                             molvex::TMolvexTable& scan, SchemaServices services)
    : Database_data(database), Query_misc(query), Table_bib_main_scan(scan), services_(std::move(services)) {}

// The BeforeStatement hook sees each text before it runs. Closing before setting the text lets a
// query left open by a walk be reused. Closing after means the next user starts from a closed
// query.
void SchemaManager::Exec(const std::string& statement) {
  if (BeforeStatement) BeforeStatement(statement);
  Query_misc.Close();
  Query_misc.SetSQLText(statement);
  Query_misc.ExecSQL();
  Query_misc.Close();
}

// Returns the first column of the first row as text, or empty when there is no row or no column;
// RunStep70's counter lambda turns that empty into "1".
std::string SchemaManager::Value(const std::string& select) {
  if (BeforeStatement) BeforeStatement(select);
  Query_misc.Close();
  Query_misc.SetSQLText(select);
  Query_misc.Open();
  std::string value;
  if (!Query_misc.Eof() && Query_misc.FieldCount() > 0) value = Query_misc.Fields()[0]->AsString();
  Query_misc.Close();
  return value;
}

// An explicit ProgramRefTypesDir wins; otherwise ProgramFolder "C:/Lumora" gives
// "C:/Lumora/refTypes/".
std::string SchemaManager::ProgramRefTypesDir() const {
  return services_.ProgramRefTypesDir.empty() ? WithSlash(services_.ProgramFolder) + "refTypes/"
                                              : WithSlash(services_.ProgramRefTypesDir);
}

// An empty status keeps the previous text, so the per-row loops of steps 7.0 and 7.3 move only the
// bar.
void SchemaManager::Progress(int position, const std::string& status) {
  if (services_.Busy == nullptr) return;
  services_.Busy->SetProgressPosition(position);
  if (!status.empty()) services_.Busy->SetStatusText(status);
}

// Pops until the default cursor shows, so one call undoes any number of pushes from upBibVer and
// MolvexDBRebuild.
void SchemaManager::ResetBusy() {
  if (services_.Busy == nullptr) return;
  while (services_.Busy->Cursor() != ui::TCursorKind::crDefault) services_.Busy->PopCursor();
  services_.Busy->SetAnimation(false);
  services_.Busy->SetProgressVisible(false);
}

// ---- newDatabase ----

bool SchemaManager::newDatabase(const std::string& markerPath) {
  try {
    // The database is closed before its directory moves to the marker's folder, and opened there
    // empty for the script.
    Database_data.Close();
    Database_data.SetDirectory(FolderOf(markerPath));
    Database_data.Open();
    std::ifstream in(WithSlash(services_.ProgramFolder) + "Global/" + std::string(kCreationScriptName),
                     std::ios::binary);
    if (!in) throw std::runtime_error("the creation script cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    // With no password service the script is assembled with an empty password.
    const std::string password = services_.Password ? services_.Password() : std::string();
    Query_misc.Close();
    Query_misc.SetSQLText(AddLinkRecEncryption(text.str(), password));
    Query_misc.ExecSQL();
    // The assembled script holds the password: it does not stay behind.
    Query_misc.Close();
    Query_misc.SetSQLText("");
    return true;
  } catch (const std::exception&) {
    Query_misc.Close();
    Query_misc.SetSQLText("");
    if (services_.Dialogs != nullptr) services_.Dialogs->MessageDlg(kCreateFailed, ui::TMsgDlgType::mtInformation, ui::mbOK);
    return false;
  }
}

// ---- MolvexDBRebuild ----

void SchemaManager::MolvexDBRebuild() {
  lumora::TStringList names;
  // Uses the session named by the database, or the default session when none by that name is
  // listed.
  molvex::TMolvexSession* session = molvex::Sessions().FindSession(Database_data.SessionName());
  (session != nullptr ? *session : molvex::DefaultSession()).GetTableNames(Database_data.DatabaseName(), names);
  ui::IBusyUi* busy = services_.Busy;
  if (busy != nullptr) {
    // Positions run from 0 to Count-1, one per table.
    busy->SetProgressMax(names.Count() - 1);
    busy->SetProgressVisible(true);
    busy->PushCursor(ui::TCursorKind::crHourGlass);
    busy->SetAnimation(true);
  }
  bool damaged = false;
  std::string error;
  {
    // The guard's scope ends before ResetBusy and the dialogs, so the scan table is back under its
    // own name by then.
    ScanTableGuard guard(Table_bib_main_scan);
    try {
      for (int i = 0; i < names.Count(); ++i) {
        Progress(i, "Rebuilding " + names[i]);
        molvex::TMolvexTable& table = guard.Use(names[i]);
        bool sound = false;
        // A verify that throws counts as unsound, so that table is repaired instead of ending the
        // walk.
        try {
          sound = table.VerifyTable();
        } catch (const std::exception&) {
          sound = false;
        }
        if (!sound) {
          table.RepairTable(false);
          damaged = true;
        }
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  ResetBusy();
  if (busy != nullptr) busy->SetStatusText("For Help, press F1");
  if (services_.Dialogs == nullptr) return;
  if (!error.empty()) services_.Dialogs->MessageDlg(error, ui::TMsgDlgType::mtError, ui::mbOK);
  // The summary is shown even after an error and reports only the repairs made before it.
  services_.Dialogs->MessageDlg(damaged ? "Database corruptions have been found. Lumora has fixed those corruptions."
                                        : "No corruption was found in your database.",
                                ui::TMsgDlgType::mtInformation, ui::mbOK);
}

// ---- upBibVer ----

void SchemaManager::upBibVer(std::string markerPath) {
  DatabaseMarker marker;
  marker.Load(markerPath);
  // The steps are fixed here from the marker's version; an empty list means nothing runs, not even
  // the rebuild.
  const std::vector<LadderStep> steps = StepsFrom(marker.schemaVersion());
  if (steps.empty()) return;
  MolvexDBRebuild();
  const std::string folder = FolderOf(markerPath);
  for (LadderStep step : steps) {
    ui::IDialogs* dialogs = services_.Dialogs;
    switch (StepPromptKind(step)) {
      case StepPrompt::kAsk:
        if (dialogs == nullptr ||
            dialogs->MessageDlg(AskMessage(step, folder), ui::TMsgDlgType::mtInformation, ui::mbYes | ui::mbNo) !=
                ui::mrYes) {
          // On No, or with no dialogs, the current database becomes the template marker, the
          // decline message shows and the last database reopens. The marker keeps the version of
          // the last completed step.
          if (services_.CurrentDatabasePath != nullptr) {
            *services_.CurrentDatabasePath = services_.TemplateMarker
                                                 ? services_.TemplateMarker()
                                                 : WithSlash(services_.ProgramFolder) + "Template/template.lsl";
          }
          if (dialogs != nullptr) dialogs->MessageDlg(DeclineMessage(markerPath), ui::TMsgDlgType::mtInformation, ui::mbOK);
          if (services_.OpenLastDB) services_.OpenLastDB();
          return;
        }
        break;
      case StepPrompt::kInform:
        if (dialogs != nullptr) dialogs->MessageDlg(InformMessage(step), ui::TMsgDlgType::mtInformation, ui::mbOK);
        break;
      case StepPrompt::kSilent:
        break;
    }
    // One hourglass is pushed per step; ResetBusy after the step pops it along with any others.
    if (services_.Busy != nullptr) services_.Busy->PushCursor(ui::TCursorKind::crHourGlass);
    try {
      switch (step) {
        case LadderStep::k51: RunStep51(); break;
        case LadderStep::k54: RunStep54(); break;
        case LadderStep::k70: RunStep70(folder); break;
        case LadderStep::k71: RunStep71(); break;
        case LadderStep::k73: RunStep73(); break;
        case LadderStep::k80: RunStep80(folder); break;
      }
    } catch (const std::exception& e) {
      Query_misc.Close();
      ResetBusy();
      if (dialogs != nullptr) dialogs->MessageDlg(e.what(), ui::TMsgDlgType::mtError, ui::mbOK);
      return;
    }
    ResetBusy();
    // Written only after a step succeeds: to the database's marker and to a copy at
    // InstanceRoot/Global/dbReOpen.txt.
    marker.setSchemaVersion(StepVersion(step));
    marker.Save(markerPath);
    marker.Save(WithSlash(services_.InstanceRoot) + "Global/dbReOpen.txt");
    if (services_.SetDbReOpen) {
      services_.SetDbReOpen(services_.CurrentDatabasePath != nullptr ? *services_.CurrentDatabasePath : markerPath);
    }
    if (step == LadderStep::k70) {
      std::error_code ec;
      // After 7.0, the presence of Reftypes/genFldName.txt in the database folder triggers the
      // removal of the folder at the current database path.
      if (fs::exists(folder + "Reftypes/genFldName.txt", ec)) delDBReftypesFld();
    }
  }
}

void SchemaManager::RunStep51() {
  for (const std::string& statement : Step51Statements()) Exec(statement);
}

void SchemaManager::RunStep54() {
  for (const std::string& statement : Step54Statements()) Exec(statement);
}

void SchemaManager::RunStep70(const std::string& folder) {
  (void)folder;
  ui::IBusyUi* busy = services_.Busy;
  if (busy != nullptr) {
    busy->SetProgressMax(10);
    busy->SetProgressVisible(true);
    busy->SetAnimation(true);
  }
  // Reads the first value of an old counter table, or "1" when it is empty. Example: fld_ID
  // holding 42 gives "42".
  auto last = [&](const char* counter) {
    const std::string value = Value(std::string("select * from ") + counter);
    return value.empty() ? std::string("1") : value;
  };
  const std::string user = services_.UserName ? services_.UserName() : std::string();
  const std::string today = services_.Today ? services_.Today() : std::string();

  // 1.
  Progress(1, "Converting folder table...");
  Exec(Step70FolderAlter(last("fld_ID")));
  {
    // The folder table is repaired through the scan table; the guard's scope restores it before
    // the next statement.
    ScanTableGuard guard(Table_bib_main_scan);
    guard.Use("folder").RepairTable(false);
  }
  Exec(CreateIndexStatement("sec_Deleted", "folder", "Deleted"));
  Exec(CreateIndexStatement("sec_Parent_order", "folder", "Parent_order"));
  // Every existing folder becomes a References folder with Fld_search 'L' before the roots go in.
  // Item 8's lookup filters on Fld_search='', which this value excludes for the old folders.
  Exec("UPDATE folder SET Fld_type = 'References', Fld_type_ID = 0, Fld_search = 'L'");
  const std::pair<const char*, int> roots[] = {{"References", 0}, {"Notes", 1},      {"Tasks", 2},
                                               {"Charts", 3},     {"Categories", 7}, {"Deleted", 11}};
  // Six top-level roots under parent "-1", each name also used as its type text.
  for (const auto& [name, type] : roots) Exec(RootFolderInsert(name, user, "-1", type, name, today));
  // 2.
  Progress(2, "Converting library tables...");
  // All four counters are read before any library statement runs.
  for (const std::string& statement :
       Step70LibraryStatements(last("cat_ID"), last("cir_ID"), last("inlib_ID"), last("ser_ID"))) {
    Exec(statement);
  }
  // 3.
  Progress(3, "Converting task table...");
  Exec(Step70TaskAlter(last("task_ID")));
  for (const char* field : {"Parent_order", "Folder_ID", "Deleted"}) {
    Exec(CreateIndexStatement(std::string("sec_") + field, "task", field));
  }
  // All tasks move to the Tasks root, whose ID is read back after its insert in item 1.
  Exec("UPDATE task SET Folder = 'Tasks', Folder_ID = " + Value("select Folder_ID from folder where Folder = 'Tasks'"));
  Exec("UPDATE task SET Parent = -1");
  // 4.
  Progress(4, "Converting note table...");
  Exec(Step70NoteAlter(last("note_ID")));
  for (const char* field : {"Parent_order", "Deleted", "Folder_ID"}) {
    Exec(CreateIndexStatement(std::string("sec_") + field, "note", field));
  }
  Exec("UPDATE note SET Folder = 'Notes', Folder_ID = " + Value("select Folder_ID from folder where Folder = 'Notes'"));
  // 5.
  Progress(5, "Converting chart table...");
  Exec(Step70ChartAlter(last("chart_ID")));
  for (const char* field : {"Parent_order", "Deleted", "Folder_ID"}) {
    Exec(CreateIndexStatement(std::string("sec_") + field, "chart", field));
  }
  Exec("UPDATE chart SET Folder = 'Charts', Folder_ID = " +
       Value("select Folder_ID from folder where Folder = 'Charts'"));
  // 6.
  Progress(6, "Adding category table...");
  for (const std::string& statement : Step70CategoryStatements()) Exec(statement);
  // 7.
  Progress(7, "Adding deleted table...");
  Exec(Step70DeletedCreate());
  // 8.
  Progress(8, "Converting reference table...");
  Exec("DROP INDEX IF EXISTS bib.secx_Categories");
  {
    ScanTableGuard guard(Table_bib_main_scan);
    molvex::TMolvexTable& bib = guard.Use("bib");
    bib.Open();
    for (bib.First(); !bib.Eof(); bib.Next()) {
      // A non-empty Categories is appended to Ref_misc after a blank. Example: "x" and "a; b" give
      // "x a; b", and an empty Ref_misc gives " a; b".
      const std::string categories = bib.FieldByName("Categories")->AsString();
      if (categories.empty()) continue;
      lumora::TField* misc = bib.FieldByName("Ref_misc");
      const std::string joined = misc->AsString() + " " + categories;
      bib.Edit();
      misc->SetAsString(joined);
      bib.Post();
    }
  }
  Exec(Step70BibAlter(last("bib_ID")));
  Exec(CreateIndexStatement("sec_Deleted", "bib", "Deleted"));
  Exec(CreateIndexStatement("sec_Folder_ID", "bib", "Folder_ID"));
  Exec(CreateIndexStatement("sec_Ref_ID", "bib", "Ref_ID", true));
  // Normal in either case becomes empty, Low becomes Level 0 and High becomes Level 5; other
  // priorities stay.
  Exec("update bib set Priority='' where Priority='Normal'");
  Exec("update bib set Priority='' where Priority='normal'");
  Exec("update bib set Priority='Level 0' where Priority='Low'");
  Exec("update bib set Priority='Level 5' where Priority='High'");
  Exec("UPDATE bib SET Folder = 'References', Folder_ID = " +
       Value("select Folder_ID from folder where Fld_type='References' and Folder='References' and Fld_search=''"));
  // 9.
  Progress(9, "Converting link table...");
  Exec(Step70LinkAlter(services_.Password ? services_.Password() : std::string()));
  Exec(CreateIndexStatement("sec_Link_order", "link_rec", "Link_order"));
  Exec(CreateIndexStatement("sec_Deleted", "link_rec", "Deleted"));
  // The memberships are collected first because Value and Exec close Query_misc, which would end a
  // walk still in progress.
  std::vector<std::pair<std::string, std::string>> memberships;
  Query_misc.Close();
  Query_misc.SetSQLText("select * from fld_bib where Folder_ID<>null and Ref_ID<>null");
  Query_misc.Open();
  for (Query_misc.First(); !Query_misc.Eof(); Query_misc.Next()) {
    memberships.emplace_back(Query_misc.FieldByName("Folder_ID")->AsString(), Query_misc.FieldByName("Ref_ID")->AsString());
  }
  Query_misc.Close();
  if (busy != nullptr) {
    busy->SetStatusText("Updating reference table Folder field...");
    // The bar's range switches to the membership count here and back to 10 after the loop.
    busy->SetProgressMax(static_cast<int>(memberships.size()));
  }
  int done = 0;
  for (const auto& [folderId, refId] : memberships) {
    Progress(++done, "");
    const std::string folderText = Value("select Folder from folder where Folder_ID=" + folderId);
    Query_misc.Close();
    Query_misc.SetSQLText("select Authors, Year_pub, Ref_type, Title from bib where Ref_ID=" + refId);
    Query_misc.Open();
    std::string refText;
    // A membership whose reference is gone still gets its rows, with empty reference text.
    if (!Query_misc.Eof()) {
      refText = ReferenceLinkText(Query_misc.FieldByName("Authors")->AsString(),
                                  Query_misc.FieldByName("Year_pub")->AsString(),
                                  Query_misc.FieldByName("Ref_type")->AsString(),
                                  Query_misc.FieldByName("Title")->AsString());
    }
    Query_misc.Close();
    for (const std::string& insert : MembershipLinkInserts(folderId, folderText, refId, refText)) Exec(insert);
  }
  if (busy != nullptr) busy->SetProgressMax(10);
  // 10.
  Progress(10, "Removing old tables...");
  for (const std::string& statement : Step70DropStatements()) Exec(statement);
}

void SchemaManager::RunStep71() {
  for (const std::string& statement : Step71Statements()) Exec(statement);
}

void SchemaManager::RunStep73() {
  ui::IBusyUi* busy = services_.Busy;
  if (busy != nullptr) {
    busy->SetProgressMax(10);
    busy->SetProgressVisible(true);
    busy->SetAnimation(true);
    busy->SetStatusText("Converting database to version 7.3 format...");
  }
  // 1, 2.
  Progress(1, "");
  for (const std::string& statement : Step73IndexStatements()) Exec(statement);
  // 3. Each link without a target ID gets a random one; the rows are
  // collected first, so the walk ends after as many rows as there were.
  Progress(3, "");
  std::vector<std::string> ids;
  Query_misc.Close();
  Query_misc.SetSQLText("select Link_ID from link_rec where Link_to_ID = null");
  Query_misc.Open();
  for (Query_misc.First(); !Query_misc.Eof(); Query_misc.Next()) ids.push_back(Query_misc.Fields()[0]->AsString());
  Query_misc.Close();
  for (const std::string& id : ids) {
    // With no Random1000 service every such link gets 0.
    const int value = services_.Random1000 ? services_.Random1000() : 0;
    Exec("update link_rec set Link_to_ID = " + std::to_string(value) + " where Link_ID = " + id);
  }
  // 4.
  Progress(4, "");
  // A select of all columns shows whether Last_post exists, so the column is added only once and a
  // rerun does not fail on it.
  Query_misc.Close();
  Query_misc.SetSQLText("select * from link_rec");
  Query_misc.Open();
  const bool hasLastPost = Query_misc.FindField("Last_post") != nullptr;
  Query_misc.Close();
  if (!hasLastPost) Exec("Alter table link_rec ADD Last_post CHAR(22)");
  // 5, 6.
  Progress(5, "");
  for (const std::string& statement : Step73NoteAndLinkStatements()) Exec(statement);
  // 7.
  const std::pair<const char*, const char*> tables[] = {
      {"bib", "reference"}, {"note", "note"}, {"task", "task"}, {"chart", "chart"}};
  // The four tables take positions 6 to 9.
  int position = 6;
  // The guard lives to the end of the method, so the scan table is restored on return and on an
  // exception.
  ScanTableGuard guard(Table_bib_main_scan);
  for (const auto& [table, word] : tables) {
    Progress(position++, std::string("Updating ") + word + " table Categories field...");
    molvex::TMolvexTable& scan = guard.Use(table);
    scan.Open();
    for (scan.First(); !scan.Eof(); scan.Next()) {
      lumora::TField* field = scan.FieldByName("Categories");
      const std::string value = field->AsString();
      // Empty and already clean values are skipped without Edit or Post.
      if (value.empty()) continue;
      const std::string clean = CleanCategories73(value);
      if (clean == value) continue;
      scan.Edit();
      // A value that cleans to nothing, such as "_", is cleared instead of set to empty text.
      if (clean.empty()) {
        field->Clear();
      } else {
        field->SetAsString(clean);
      }
      scan.Post();
    }
  }
}

void SchemaManager::RunStep80(const std::string& folder) {
  // 1. The database's own reference-type folders go aside, each once.
  std::error_code ec;
  std::vector<std::string> moved;
  for (const char* name : {"reftypes", "Reftypes"}) {
    std::string found;
    // An exact "reftypes" or "Reftypes" folder is taken first; otherwise the folder's entries are
    // searched for a case-insensitive match, such as "RefTypes".
    if (fs::is_directory(folder + name, ec)) {
      found = name;
    } else {
      for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string entryName = entry.path().filename().string();
        std::string lower = entryName;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "reftypes" && entry.is_directory(ec)) {
          found = entryName;
          break;
        }
      }
    }
    if (found.empty()) continue;
    bool already = false;
    // On a case-insensitive file system both names find the same folder, so this check keeps it
    // from being renamed twice.
    for (const std::string& m : moved) already = already || m == found;
    if (already) continue;
    // "RefTypes" becomes "_RefTypes". This overload throws on failure, and upBibVer catches it as
    // a failed step.
    fs::rename(folder + found, folder + "_" + found);
    moved.push_back(found);
  }
  // Reference types now come from the program's folder.
  if (services_.RefTypesDir != nullptr) *services_.RefTypesDir = ProgramRefTypesDir();
  // 2 to 7.
  for (const std::string& statement : Step80Statements()) Exec(statement);
  // 8.
  const std::string user = services_.UserName ? services_.UserName() : std::string();
  const std::string today = services_.Today ? services_.Today() : std::string();
  // Places is a Container root of type 5. Its ID, read back here, is the parent of Links (9),
  // Library (6) and Internet (4).
  Exec(RootFolderInsert("Places", user, "-1", 5, "Container", today));
  const std::string places = Value("select Folder_ID from folder where Folder='Places'");
  const std::pair<const char*, int> children[] = {{"Links", 9}, {"Library", 6}, {"Internet", 4}};
  for (const auto& [name, type] : children) Exec(RootFolderInsert(name, user, places, type, name, today));
}

void SchemaManager::delDBReftypesFld() {
  // The folder comes from the current database path; without that service FolderOf("") makes it
  // "./Reftypes".
  const std::string folder =
      FolderOf(services_.CurrentDatabasePath != nullptr ? *services_.CurrentDatabasePath : std::string()) + "Reftypes";
  std::error_code ec;
  // The error code keeps a failed removal silent; the steps after it still run.
  fs::remove_all(folder, ec);
  if (services_.RefTypesDir != nullptr) *services_.RefTypesDir = ProgramRefTypesDir();
  // After the switch to the program's reference types, the field lists are reloaded if the host
  // provides that service.
  if (services_.ReloadReferenceFieldLists) services_.ReloadReferenceFieldLists();
}

}  // namespace lumora::core
