#pragma once
// Schema creation and the upgrade ladder of local user databases, run
// through the data module's components: the user database Database_data,
// its scratch query Query_misc (statements one at a time) and
// Table_bib_main_scan (table-level operations by name; it gets its table
// name "bib" back afterwards, also after a failure, and is reopened when it
// was open).
//
//  - newDatabase: the shipped creation script, link_rec's encryption
//    added, run as one execution in the marker's folder.
//  - MolvexDBRebuild: verify every table, repair the damaged ones.
//  - upBibVer: the steps a database's version calls for (schema_ladder.h),
//    each recorded on line 3 of the marker (and in Global/dbReOpen.txt) as
//    soon as it completes, so an interrupted ladder resumes with the next
//    step; the repair run first when any step is due.
//  - delDBReftypesFld: the database's own reference-type folder removed.
//
// The password and the assembled script are never logged, shown or
// written; an error message never quotes the script.

#include <functional>
#include <string>

namespace molvex {
class TMolvexDatabase;
class TMolvexQuery;
class TMolvexTable;
}  // namespace molvex

namespace lumora::ui {
class IDialogs;
class IBusyUi;
}  // namespace lumora::ui

namespace lumora::core {

// What the ladder needs from the program around it.
struct SchemaServices {
  ui::IDialogs* Dialogs = nullptr;
  ui::IBusyUi* Busy = nullptr;
  // The program folder (Global/database_create.sql, Template/template.lsl,
  // refTypes/) and the instance root (Global/dbReOpen.txt is written there).
  std::string ProgramFolder;
  std::string InstanceRoot;
  // The program's reference-type folder, ending in "/"; empty: refTypes/
  // in the program folder.
  std::string ProgramRefTypesDir;
  // The shared values the ladder changes.
  std::string* CurrentDatabasePath = nullptr;
  std::string* RefTypesDir = nullptr;
  // The database password (the data module's secret provider).
  std::function<std::string()> Password;
  // The user name of the root-folder inserts.
  std::function<std::string()> UserName;
  // Today as yyyy-mm-dd.
  std::function<std::string()> Today;
  // 0 to 999 (the program's generator, seeded at start-up).
  std::function<int()> Random1000;
  // The registry value "dbReOpen".
  std::function<void(const std::string&)> SetDbReOpen;
  // Opens the database CurrentDatabasePath names (the template after a
  // declined conversion).
  std::function<void()> OpenLastDB;
  // The template database's marker (made first when missing); empty
  // function: Template/template.lsl in the program folder.
  std::function<std::string()> TemplateMarker;
  // The references window, when it exists, reloads its two reference-type
  // field lists from RefTypesDir.
  std::function<void()> ReloadReferenceFieldLists;
};

class SchemaManager {
 public:
  SchemaManager(molvex::TMolvexDatabase& Database_data, molvex::TMolvexQuery& Query_misc,
                molvex::TMolvexTable& Table_bib_main_scan, SchemaServices services);

  // Creates the tables of a new database in the folder of markerPath.
  // False after "Lumora failed creating a new database." on any error.
  bool newDatabase(const std::string& markerPath);
  void MolvexDBRebuild();
  // markerPath is taken by value: callers pass CurrentDatabasePath, which a
  // declined step changes to the template's path.
  void upBibVer(std::string markerPath);
  void delDBReftypesFld();

  // Called with each statement and single-value select of the ladder
  // before it runs (not with the row walks); tests make one fail here.
  std::function<void(const std::string& statement)> BeforeStatement;

 private:
  void Exec(const std::string& statement);
  std::string Value(const std::string& select);
  void RunStep51();
  void RunStep54();
  void RunStep70(const std::string& folder);
  void RunStep71();
  void RunStep73();
  void RunStep80(const std::string& folder);
  void Progress(int position, const std::string& status);
  std::string ProgramRefTypesDir() const;
  void ResetBusy();

  molvex::TMolvexDatabase& Database_data;
  molvex::TMolvexQuery& Query_misc;
  molvex::TMolvexTable& Table_bib_main_scan;
  SchemaServices services_;
};

}  // namespace lumora::core
