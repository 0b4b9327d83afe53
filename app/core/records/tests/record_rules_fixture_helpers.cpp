/*
 * Prepares each record-rules test: it writes a task-type list, copies a user database protected by
 * a test password into a folder under the test root and makes sure the global database has a
 * "Document" reference type whose ID is kept. Then it opens that database in the data module with
 * a fixed clock and binds the record rules and lookup tables to it. TearDown closes the tables
 * before it destroys the rules and lookups. The query helpers each open a fresh query on the
 * database folder, so they read rows independently of the module's datasets.
 */
#include "app/core/records/tests/record_rules_fixture.h"

#include <filesystem>

#include "app/core/tests/user_database_fixture.h"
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

}  // namespace

void RecordRulesTest::SetUp() {
  DataModuleTest::SetUp();
  if (HasFatalFailure()) return;
  // The lines map task type names to IDs, for example "Call=1", which the task tests expect as
  // Task_type_ID.
  WriteFile("Global/task_type.txt", "Task=0\r\nCall=1\r\nMeeting=2\r\n");
  DatabaseDir = Root() + "/rules";
  std::filesystem::create_directories(DatabaseDir);
  // The password is added to the default session before the copy and the open, so the tables keyed
  // with it can be read.
  molvex::DefaultSession().AddPassword(kRulesPassword);
  CopyUserDatabase(DatabaseDir, kRulesPassword);
  DatabasePath = DatabaseDir + "/rules.lsl";
  WriteFile("rules/rules.lsl", DatabasePath + "\r\n" + DatabaseDir + "/backup\r\n80\r\n");

  // Reference types of the global database, as the build's rows give them
  // (the table made here where the global schema has none yet).
  const std::string global = Root() + "/Global";
  try {
    // CREATE TABLE throws when bib_type already exists, and the catch takes that to mean the
    // global schema made it.
    RunScript(global, "CREATE TABLE bib_type (Ref_type CHAR(40), Ref_type_ID CHAR(10), PRIMARY KEY (Ref_type))");
  } catch (const std::exception&) {
    // The global schema made it already.
  }
  molvex::TMolvexQuery types;
  types.SetDatabaseName(global + "/");
  types.SetSQLText("select Ref_type_ID from bib_type where Ref_type = 'Document'");
  types.Open();
  // Without a "Document" row, one is inserted with ID '9' and DocumentTypeID is set to match;
  // otherwise the stored text ID is parsed.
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
  // The clock starts on the encoded day at 10 * 3600 * 1000 ms, that is 10:00, which the stamp
  // tests read as "10:00:00 AM".
  Clock = std::make_unique<sys::SteppingClock>(DateTimeFromParts(day, 10 * 3600 * 1000));
  Config.DatabasePassword = [] { return std::string(kRulesPassword); };
  // Each rescan is recorded as "text|Note_ID|Title", so a test can check the note text and its ID.
  Config.scanNoteTempCit = [this](const std::string& text, int id, const std::string& title) {
    Scans.push_back(text + "|" + std::to_string(id) + "|" + title);
  };
  TDataModule1& dm = Module();
  dm.OpenLocalDB(DatabasePath);
  ASSERT_TRUE(dm.UserDatabaseOpen());
  dm.SetRealTimeFullText(false);
  // This name is what the rules write into Created_by, Modified_by and the empty Authors of a new
  // reference.
  dm.CurrentUserName = "tester";
  Lookups = std::make_unique<LookupTables>(dm);
  Rules = std::make_unique<RecordRules>(dm, *Lookups);
  Rules->Format = sys::FormatSettings::fromLocale("en_US");
  Rules->Clock = Clock.get();
  Rules->Bind();
}

// The tables are closed while rules and lookups still exist, and the rules, built on the lookups,
// are destroyed first.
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
  // An empty result gives "" rather than reading a field of a row that isn't there.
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
  // Closing first lets the SQL text of a query that is already open be replaced.
  query->Close();
  query->SetSQLText(sql);
  query->Open();
}

}  // namespace lumora::core::testing
