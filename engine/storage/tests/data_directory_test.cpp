#include "engine/storage/data_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>

#include "engine/storage/data_session.h"
#include "engine/support/engine_error.h"
#include "engine/support/file_list.h"
#include "testing/temp_dir.h"

namespace molvex {
namespace {

using lumora::testing::TempDir;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

void CreateInMemory(const std::string& name) {
  TAbstractFile* file = nullptr;
  std::int32_t id = FileList().CreateFile(name, true, false, file);
  ASSERT_GT(id, 0) << name;
  ASSERT_EQ(FileList().CloseFile(file, true, id), 0);
}

struct DirectoryFixture : ::testing::Test {
  TempDir dir;
  TDataSession session;
  TDataDirectory* database = nullptr;
  void SetUp() override { database = session.OpenDirectory("Library", dir.path().string(), false); }
};

TEST_F(DirectoryFixture, TempTableNamesStartWithTheThreadIdsFirstFiveDigits) {
  struct Case {
    std::int32_t (*ThreadId)();
    const char* Name;
  } const cases[] = {
      {[] { return std::int32_t{-6}; }, "60.DAT"},
      {[] { return std::int32_t{123456}; }, "123450.DAT"},
      {[] { return std::int32_t{42}; }, "420.DAT"},
      {[] { return std::int32_t{INT_MIN}; }, "214740.DAT"},
  };
  for (const Case& c : cases) {
    database->SetThreadIdFunction(c.ThreadId);
    EXPECT_EQ(database->MakeTempTableName(false), c.Name);
  }
}

TEST_F(DirectoryFixture, TempTableNamesSkipTablesOfTheirOwnStore) {
  database->SetThreadIdFunction([] { return std::int32_t{-6}; });
  Touch(dir.file("60.DAT"));
  Touch(dir.file("61.dat"));  // found whatever the case
  EXPECT_EQ(database->MakeTempTableName(false), "62.DAT");
  // The in-memory store of the same directory is another store.
  EXPECT_EQ(database->MakeTempTableName(true), "60.DAT");
}

TEST_F(DirectoryFixture, TableExistsWithOrWithoutItsExtension) {
  Touch(dir.file("bib.DAT"));
  EXPECT_TRUE(database->TableExists("bib", false));
  EXPECT_TRUE(database->TableExists(" BIB.DAT ", false));
  EXPECT_FALSE(database->TableExists("bib", true));
  EXPECT_FALSE(database->TableExists("notes", false));
}

TEST_F(DirectoryFixture, TableNamesOfADirectoryAreItsDataFiles) {
  for (const char* name : {"bib.DAT", "bib.IDX", "notes.dat", "readme.txt"}) Touch(dir.file(name));
  std::vector<std::string> names{"stale"};
  database->GetTableNames(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bib", "notes"}));
}

TEST(DataDirectory, TableNamesOfMemoryComeFromTheInMemoryStore) {
  TDataSession session;
  CreateInMemory("dirtest_a.DAT");
  CreateInMemory("dirtest_a.IDX");
  TDataDirectory* memory = session.OpenDirectory("Memory", "", false);
  std::vector<std::string> names;
  memory->GetTableNames(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "dirtest_a"), names.end());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const auto& n) { return n.find("dirtest") == 0; }), 1);
  EXPECT_TRUE(memory->TableExists("dirtest_a", true));
  EXPECT_FALSE(memory->TableExists("dirtest_a", false));
}

TEST(DataDirectory, CursorAndStatementListsServeHostSessionsOnly) {
  TDataSession plain;
  TDataSession host(true);
  auto* cursor = reinterpret_cast<TDataCursor*>(0x10);
  for (TDataSession* session : {&plain, &host}) {
    TDataDirectory* database = session->OpenDirectory("Lib", "/srv/lib", false);
    database->AddCursor(cursor);
    EXPECT_EQ(database->Cursors().size(), session->HostSession() ? 1u : 0u);
    database->RemoveCursor(reinterpret_cast<TDataCursor*>(0x20));  // not listed: nothing
    EXPECT_EQ(database->Cursors().size(), session->HostSession() ? 1u : 0u);
    database->RemoveCursor(cursor);
    EXPECT_TRUE(database->Cursors().empty());
    // Host sessions name their databases by DatabaseName.
    EXPECT_EQ(database->GetDatabaseName(), session->HostSession() ? "Lib" : "/srv/lib/");
  }
}

}  // namespace
}  // namespace molvex
