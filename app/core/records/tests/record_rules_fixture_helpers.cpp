#include "app/core/records/tests/record_rules_fixture.h"

#include <filesystem>

#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_session.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {

namespace {

// The engine keys a table's cipher with at most 15 bytes of password.
constexpr const char* kRulesPassword = "rules-test-pw";

// The user tables the rules touch, with the fields, types and sizes of
// the program's creation script, and the two root folders.
const char* const kRulesScript = R"(
CREATE TABLE folder (Folder_ID AUTOINC, Folder CHAR(50), Parent INTEGER, Fld_type_ID SMALLINT, Created_by CHAR(20),
  Last_post CHAR(22), Fld_order INT, Fld_type CHAR(12), Fld_search CHAR(1), Web_post_hide CHAR(1), Modified_by CHAR(20),
  Date_created DATE, Fld_sql MEMO, Date_modified DATE, Parent_order INT, Deleted CHAR(1), PRIMARY KEY (Folder_ID));
CREATE INDEX sec_Parent_order ON folder (Parent_order);
CREATE TABLE bib (Ref_ID AUTOINC, Authors CHAR(250), Title CHAR(250), Sec_title CHAR(250), Year_pub INTEGER,
  Keywords MEMO, Created_by CHAR(20), Ref_type CHAR(40), Sec_authors CHAR(250), Tert_authors CHAR(250),
  Quat_authors CHAR(250), Priority CHAR(10), Url CHAR(250), Modified_by CHAR(20), Attachment CHAR(250),
  File_as CHAR(40), Web_post_hide CHAR(1), Last_post CHAR(22), Folder CHAR(50), Deleted CHAR(1), Date_created DATE,
  Date_modified DATE, Categories MEMO, Ref_type_ID SMALLINT, LUModified BOOLEAN, LUDeleted BOOLEAN,
  Folder_ID INTEGER, Ref_doc MEMO, PRIMARY KEY (Ref_ID));
CREATE TABLE note (Note_ID AUTOINC, Note MEMO, Title CHAR(250), Keywords MEMO, Note_type_ID SMALLINT, Parent INTEGER,
  Created_by CHAR(20), Modified_by CHAR(20), Date_created DATE, Date_modified DATE, Attachment CHAR(200),
  Web_post_hide CHAR(1), Last_post CHAR(22), Folder_ID INTEGER, Folder CHAR(50), Note_order INT, Categories MEMO,
  Parent_order INT, Deleted CHAR(1), PRIMARY KEY (Note_ID));
CREATE TABLE task (Task_ID AUTOINC, Task MEMO, Priority CHAR(10), Status CHAR(20), Complete CHAR(1), Date_start DATE,
  Date_completed DATE, Categories MEMO, Task_type_ID SMALLINT, Created_by CHAR(20), Modified_by CHAR(20),
  Date_created DATE, Date_modified DATE, Web_post_hide CHAR(1), Last_post CHAR(22), Task_order INT, Parent INTEGER,
  Folder_ID INTEGER, Folder CHAR(50), Task_type CHAR(30), Parent_order INT, Deleted CHAR(1), PRIMARY KEY (Task_ID));
CREATE TABLE chart (Chart_ID AUTOINC, Chart_name CHAR(100), Parent INTEGER, Last_post CHAR(22), Chart_order INT,
  Folder_ID INTEGER, Folder CHAR(50), Categories MEMO, Web_post_hide CHAR(1), Created_by CHAR(20),
  Modified_by CHAR(20), Date_created DATE, Date_modified DATE, Parent_order INT, Deleted CHAR(1),
  PRIMARY KEY (Chart_ID));
CREATE TABLE category (Category_ID AUTOINC, Parent INTEGER, Category CHAR(40), Other_names CHAR(120),
  Cat_mark CHAR(1), Cat_order INTEGER, Parent_order INTEGER, Deleted CHAR(1), PRIMARY KEY (Category_ID));
CREATE TABLE cat_x (Cat_name CHAR(40), Category_ID INTEGER, Name_scope CHAR(40), PRIMARY KEY (Cat_name, Category_ID));
CREATE TABLE link_rec (Link_from CHAR(20), Link_from_ID INTEGER, Link_to CHAR(20), Link_to_ID INTEGER,
  Link_relationship CHAR(40), Link_ID AUTOINC, Link_parent INTEGER, Link_order INT, Deleted CHAR(1),
  Link_from_tag INTEGER, Link_to_tag INTEGER, Link_parent_order INT,
  PRIMARY KEY (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_from_tag, Link_to_tag));
CREATE TABLE catalog (Catalog_ID AUTOINC, Cat_type CHAR(40), Cat_type_ID SMALLINT, Last_post CHAR(22),
  PRIMARY KEY (Catalog_ID));
CREATE TABLE serial (Serial_ID AUTOINC, Catalog_ID INTEGER, Last_post CHAR(22), PRIMARY KEY (Serial_ID));
CREATE TABLE borrower (Borrower CHAR(60), Last_post CHAR(22), PRIMARY KEY (Borrower));
CREATE TABLE supplier (Supplier CHAR(60), Last_post CHAR(22), PRIMARY KEY (Supplier));
CREATE TABLE lender (Lender CHAR(60), Last_post CHAR(22), PRIMARY KEY (Lender));
CREATE TABLE au_x (Author CHAR(250), Ref_ID INTEGER, PRIMARY KEY (Author, Ref_ID));
CREATE TABLE jn_x (Journal CHAR(250), Ref_ID INTEGER, PRIMARY KEY (Journal, Ref_ID));
CREATE TABLE kw_x (Keyword CHAR(250), Ref_ID INTEGER, PRIMARY KEY (Keyword, Ref_ID));
CREATE TABLE kw_n (Keyword CHAR(250), Note_ID INTEGER, PRIMARY KEY (Keyword, Note_ID));
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_order, Parent_order, Deleted)
  VALUES ('References', -1, 0, 'References', 1, 11, '');
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_order, Parent_order, Deleted)
  VALUES ('Notes', -1, 1, 'Notes', 2, 12, '')
)";

}  // namespace

void RecordRulesTest::SetUp() {
  DataModuleTest::SetUp();
  if (HasFatalFailure()) return;
  WriteFile("Global/task_type.txt", "Task=0\r\nCall=1\r\nMeeting=2\r\n");
  DatabaseDir = Root() + "/rules";
  std::filesystem::create_directories(DatabaseDir);
  molvex::DefaultSession().AddPassword(kRulesPassword);
  RunScript(DatabaseDir, kRulesScript);
  DatabasePath = DatabaseDir + "/rules.lsl";
  WriteFile("rules/rules.lsl", DatabasePath + "\r\n" + DatabaseDir + "/backup\r\n80\r\n");

  // Reference types of the global database, as the build's rows give them
  // (the table made here where the global schema has none yet).
  const std::string global = Root() + "/Global";
  try {
    RunScript(global, "CREATE TABLE bib_type (Ref_type CHAR(40), Ref_type_ID CHAR(10), PRIMARY KEY (Ref_type))");
  } catch (const std::exception&) {
    // The global schema made it already.
  }
  molvex::TMolvexQuery types;
  types.SetDatabaseName(global + "/");
  types.SetSQLText("select Ref_type_ID from bib_type where Ref_type = 'Document'");
  types.Open();
  if (types.IsEmpty()) {
    types.Close();
    RunScript(global, "INSERT INTO bib_type (Ref_type, Ref_type_ID) VALUES ('Document', '9')");
    DocumentTypeID = 9;
  } else {
    DocumentTypeID = std::stoi(types.FieldByNumber(1)->AsString());
    types.Close();
  }

  std::int32_t day = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2026, 12, 14, day));
  Clock = std::make_unique<sys::SteppingClock>(DateTimeFromParts(day, 10 * 3600 * 1000));
  Config.DatabasePassword = [] { return std::string(kRulesPassword); };
  Config.scanNoteTempCit = [this](const std::string& text, int id, const std::string& title) {
    Scans.push_back(text + "|" + std::to_string(id) + "|" + title);
  };
  TDataModule1& dm = Module();
  dm.OpenLocalDB(DatabasePath);
  ASSERT_TRUE(dm.UserDatabaseOpen());
  dm.SetRealTimeFullText(false);
  dm.CurrentUserName = "tester";
  Lookups = std::make_unique<LookupTables>(dm);
  Rules = std::make_unique<RecordRules>(dm, *Lookups);
  Rules->Format = sys::FormatSettings::fromLocale("en_US");
  Rules->Clock = Clock.get();
  Rules->Bind();
}

void RecordRulesTest::TearDown() {
  if (DataModule) DataModule->CloseAllTables();
  Rules.reset();
  Lookups.reset();
  DataModuleTest::TearDown();
}

TDateTime RecordRulesTest::Today() const { return Clock->Date(); }

void RecordRulesTest::Exec(const std::string& sql) { RunScript(DatabaseDir, sql); }

std::string RecordRulesTest::One(const std::string& sql) {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(DatabaseDir + "/");
  query.SetSQLText(sql);
  query.Open();
  return query.IsEmpty() ? std::string() : query.FieldByNumber(1)->AsString();
}

int RecordRulesTest::Count(const std::string& sql) {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(DatabaseDir + "/");
  query.SetSQLText(sql);
  query.Open();
  int rows = 0;
  for (query.First(); !query.Eof(); query.Next()) ++rows;
  return rows;
}

void RecordRulesTest::OpenQuery(molvex::TMolvexQuery* query, const std::string& sql) {
  query->Close();
  query->SetSQLText(sql);
  query->Open();
}

}  // namespace lumora::core::testing
