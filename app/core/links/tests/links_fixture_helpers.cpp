#include "app/core/links/tests/links_fixture.h"

#include <filesystem>

#include "app/core/links/link_text.h"
#include "app/core/records/record_text.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {

namespace {

// The shipped database, made once per test binary and copied from then on.
const std::string& ShippedDatabase() {
  static lumora::testing::TempDir dir;
  static const bool made = [] {
    CreateUserDatabase(dir.path().string(), molvex::DefaultSession(), kModuleTestPassword);
    molvex::Sessions().DeactivateAll();
    return true;
  }();
  (void)made;
  static const std::string path = dir.path().string();
  return path;
}

}  // namespace

void LinksTest::SetUp() {
  DataModuleTest::SetUp();
  if (HasFatalFailure()) return;
  DatabaseDir = Root() + "/links";
  std::filesystem::create_directories(DatabaseDir);
  std::filesystem::copy(ShippedDatabase(), DatabaseDir, std::filesystem::copy_options::recursive);
  DatabasePath = DatabaseDir + "/links.lsl";
  WriteFile("links/links.lsl", DatabasePath + "\r\n" + DatabaseDir + "/backup\r\n80\r\n");

  std::int32_t day = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2026, 12, 14, day));
  Clock = std::make_unique<sys::SteppingClock>(DateTimeFromParts(day, 10 * 3600 * 1000));
  TDataModule1& dm = Module();
  dm.OpenLocalDB(DatabasePath);
  ASSERT_TRUE(dm.UserDatabaseOpen());
  dm.SetRealTimeFullText(false);
  dm.CurrentUserName = "tester";
  dm.RealTimeLookupIndexing = true;
  Lookups = std::make_unique<LookupTables>(dm);
  Rules = std::make_unique<RecordRules>(dm, *Lookups);
  Rules->Format = sys::FormatSettings::fromLocale("en_US");
  Rules->Clock = Clock.get();
  Links = std::make_unique<LinkRules>(dm, *Rules, *Lookups);
  Recycle = std::make_unique<RecycleStore>(dm, *Rules, *Lookups);
  Rules->Bind();
  Links->Bind();
  Recycle->Bind();
  ResetLastFolderPerModule(LastFolders);
  Links->LastFolderPerModule = &LastFolders;
}

void LinksTest::TearDown() {
  if (DataModule) DataModule->CloseAllTables();
  Recycle.reset();
  Links.reset();
  Rules.reset();
  Lookups.reset();
  DataModuleTest::TearDown();
}

void LinksTest::Exec(const std::string& sql) {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(DatabaseDir + "/");
  query.SetSQLText(sql);
  query.ExecSQL();
}

std::string LinksTest::One(const std::string& sql) {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(DatabaseDir + "/");
  query.SetSQLText(sql);
  query.Open();
  return query.IsEmpty() ? std::string() : query.FieldByNumber(1)->AsString();
}

int LinksTest::Count(const std::string& sql) {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(DatabaseDir + "/");
  query.SetSQLText(sql);
  query.Open();
  int rows = 0;
  for (query.First(); !query.Eof(); query.Next()) ++rows;
  return rows;
}

int LinksTest::Insert(const std::string& table, const std::string& columns, const std::string& values) {
  Exec("insert into " + table + " (" + columns + ") values (" + values + ")");
  return std::stoi(One(std::string("select max(") + FindRecordKindByTable(table)->KeyField + ") from " + table));
}

int LinksTest::MakeFolder(const std::string& name, const std::string& type, const std::string& search) {
  return Insert("folder", "Folder, Parent, Fld_type, Fld_search, Fld_order, Parent_order",
                QuotedLiteral(name) + ", -1, " + QuotedLiteral(type) + ", " + QuotedLiteral(search) + ", 9, 19");
}

void LinksTest::OpenFolder(int folderID) {
  OpenQuery(Module().Query_folder, "select * from folder where Folder_ID=" + std::to_string(folderID));
}

void LinksTest::OpenQuery(molvex::TMolvexQuery* query, const std::string& sql) {
  query->Close();
  query->SetSQLText(sql);
  query->Open();
}

}  // namespace lumora::core::testing
