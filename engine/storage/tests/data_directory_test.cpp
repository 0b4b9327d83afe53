/*
 * Exercises a database that a session opens over a directory. The tests cover how it names
 * temporary tables from a thread id, finds and lists tables on disk or in the in-memory store, and
 * keeps a cursor list for host sessions only. They also check how its registry shares one table
 * object among the cursors of a name and store. The fixture opens a database over a fresh
 * temporary directory in SetUp. Each test then touches files or creates sample tables there and
 * drives OpenTable, ReleaseTable, CreateTable, RenameTable and DeleteTable. Returned codes are
 * compared to two constants, and codes raised as exceptions are caught with RaisedCode.
 */
#include "engine/storage/data_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>

#include "engine/storage/data_session.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/file_list.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::CreateSampleTable;
using lumora::testing::SampleTableParams;
using lumora::testing::TempDir;

// Returned when an open, create, rename or delete is refused because the table is held, in use or
// held exclusively.
constexpr std::int32_t kAccessDenied = -11013;
// Returned by ReleaseTable for a table that is not in the registry, a null pointer included.
constexpr std::int32_t kNotRegistered = -11010;

// Creates or truncates the file and writes one byte so it exists; the temporary stream is closed
// at the end of the statement.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

void CreateInMemory(const std::string& name) {
  TAbstractFile* file = nullptr;
  // The id must be positive and is handed back to CloseFile; the file stays in the store after the
  // close, as the memory database below still lists it.
  std::int32_t id = FileList().CreateFile(name, true, false, file);
  ASSERT_GT(id, 0) << name;
  ASSERT_EQ(FileList().CloseFile(file, true, id), 0);
}

struct DirectoryFixture : ::testing::Test {
  TempDir dir;
  TDataSession session;
  TDataDirectory* database = nullptr;
  // Runs before each TEST_F body, so every test starts with a database named Library over its own
  // empty directory.
  void SetUp() override { database = session.OpenDirectory("Library", dir.path().string(), false); }

  // Ends in a slash because callers append bare file names and subpaths to it.
  std::string Dir() const { return dir.path().string() + "/"; }

  // A cursor's open: counted, not temporary, no clone.
  TDataTable* Open(std::string_view name, bool inMemory = false, bool exclusive = false) {
    TDataTable* table = nullptr;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value; on
    // failure the caller gets whatever OpenTable left in table.
    EXPECT_EQ(database->OpenTable(name, true, false, inMemory, false, exclusive, table), 0) << name;
    return table;
  }
};

// The expected names trace a rule: drop the sign, keep at most five leading digits, then append a
// counter starting at 0, so -6 gives 60, 123456 gives 12345 then 0, and INT_MIN gives 21474 then
// 0.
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
    // Captureless lambdas convert to the plain function pointer the setter takes; each case
    // replaces the previous function.
    database->SetThreadIdFunction(c.ThreadId);
    EXPECT_EQ(database->MakeTempTableName(false), c.Name);
  }
}

TEST_F(DirectoryFixture, TempTableNamesSkipTablesOfTheirOwnStore) {
  // Base 6, so the candidates are 60, 61, 62 and so on.
  database->SetThreadIdFunction([] { return std::int32_t{-6}; });
  Touch(dir.file("60.DAT"));
  Touch(dir.file("61.dat"));  // found whatever the case
  // 62 is the first counter value with no data file in the directory store.
  EXPECT_EQ(database->MakeTempTableName(false), "62.DAT");
  // The in-memory store of the same directory is another store.
  EXPECT_EQ(database->MakeTempTableName(true), "60.DAT");
}

// Names are trimmed and may carry the .DAT extension in any case; the second argument asks the
// in-memory store, which has no bib.
TEST_F(DirectoryFixture, TableExistsWithOrWithoutItsExtension) {
  Touch(dir.file("bib.DAT"));
  EXPECT_TRUE(database->TableExists("bib", false));
  EXPECT_TRUE(database->TableExists(" BIB.DAT ", false));
  EXPECT_FALSE(database->TableExists("bib", true));
  EXPECT_FALSE(database->TableExists("notes", false));
}

TEST_F(DirectoryFixture, TableNamesOfADirectoryAreItsDataFiles) {
  // Only data files give names: bib.IDX adds no second bib, notes.dat counts whatever its case,
  // readme.txt is skipped.
  for (const char* name : {"bib.DAT", "bib.IDX", "notes.dat", "readme.txt"}) Touch(dir.file(name));
  // Prefilled so the check shows GetTableNames replaces the contents rather than appending.
  std::vector<std::string> names{"stale"};
  database->GetTableNames(names);
  // Sorted because the listing order is not relied on.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bib", "notes"}));
}

TEST(DataDirectory, TableNamesOfMemoryComeFromTheInMemoryStore) {
  TDataSession session;
  CreateInMemory("dirtest_a.DAT");
  CreateInMemory("dirtest_a.IDX");
  // An empty path with the name Memory gives a database whose tables come from the in-memory
  // store.
  TDataDirectory* memory = session.OpenDirectory("Memory", "", false);
  std::vector<std::string> names;
  memory->GetTableNames(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "dirtest_a"), names.end());
  // The store is shared with any other in-memory files, so only the prefix is counted; one match
  // shows the .IDX file adds no second name.
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const auto& n) { return n.find("dirtest") == 0; }), 1);
  EXPECT_TRUE(memory->TableExists("dirtest_a", true));
  EXPECT_FALSE(memory->TableExists("dirtest_a", false));
}

TEST(DataDirectory, CursorAndStatementListsServeHostSessionsOnly) {
  TDataSession plain;
  TDataSession host(true);
  // Fake pointers that the list only stores and compares, never dereferences.
  auto* cursor = reinterpret_cast<TDataCursor*>(0x10);
  for (TDataSession* session : {&plain, &host}) {
    TDataDirectory* database = session->OpenDirectory("Lib", "/srv/lib", false);
    database->AddCursor(cursor);
    // A plain session ignores AddCursor, so its list stays empty.
    EXPECT_EQ(database->Cursors().size(), session->HostSession() ? 1u : 0u);
    database->RemoveCursor(reinterpret_cast<TDataCursor*>(0x20));  // not listed: nothing
    EXPECT_EQ(database->Cursors().size(), session->HostSession() ? 1u : 0u);
    database->RemoveCursor(cursor);
    EXPECT_TRUE(database->Cursors().empty());
    // Host sessions name their databases by DatabaseName.
    EXPECT_EQ(database->GetDatabaseName(), session->HostSession() ? "Lib" : "/srv/lib/");
  }
}

// --- The table registry --------------------------------------------------

TEST_F(DirectoryFixture, CursorsOfOneTableNameAndStoreShareOneObject) {
  CreateSampleTable(Dir(), "bib", false, 3);
  // The extra true creates the same table in the in-memory store, so the in-memory open below has
  // a file.
  CreateSampleTable(Dir(), "bib", false, 3, true);
  TDataTable* first = Open("bib");
  // Trimmed, uppercased and with its extension, the name still finds the registered object.
  TDataTable* second = Open(" BIB.DAT ");
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->TableName(), "bib");
  // Each counted open raises both counts.
  EXPECT_EQ(first->OpenCount(), 2);
  EXPECT_EQ(first->CursorCount(), 2);
  TDataTable* inMemory = Open("bib", true);
  EXPECT_NE(inMemory, first);
  EXPECT_TRUE(inMemory->InMemory());
  // One name in two stores gives two registry entries.
  EXPECT_EQ(database->Tables().size(), 2u);

  // A cursor that does not count as a user (a query result reading its
  // own source) opens without being counted.
  EXPECT_FALSE(CountsAsTableUser(true, false));
  TDataTable* uncounted = nullptr;
  ASSERT_EQ(database->OpenTable("bib", CountsAsTableUser(true, false), false, false, false, false, uncounted), 0);
  // An uncounted open raises OpenCount but leaves CursorCount alone.
  EXPECT_EQ(first->OpenCount(), 3);
  EXPECT_EQ(first->CursorCount(), 2);
  // Released with the last flag false, matching its uncounted open; the counted releases below
  // pass true.
  EXPECT_EQ(database->ReleaseTable(uncounted, false, false), 0);

  EXPECT_EQ(database->ReleaseTable(first, false, true), 0);
  // One counted user remains, so the object stays registered.
  EXPECT_EQ(database->Tables().size(), 2u);
  EXPECT_EQ(database->ReleaseTable(first, false, true), 0);
  EXPECT_EQ(database->ReleaseTable(inMemory, false, true), 0);
  EXPECT_TRUE(database->Tables().empty());
  // Built on the database but never registered, so releasing it is refused.
  TDataTable stranger(*database);
  EXPECT_EQ(database->ReleaseTable(&stranger, false, true), kNotRegistered);
  EXPECT_EQ(database->ReleaseTable(nullptr, false, true), kNotRegistered);
}

TEST_F(DirectoryFixture, ExclusiveOpensConflictExceptForClones) {
  CreateSampleTable(Dir(), "bib", false, 3);
  TDataTable* held = Open("bib");
  // Starts as the held object to show a refused open resets it to null.
  TDataTable* table = held;
  EXPECT_EQ(database->OpenTable("bib", true, false, false, false, true, table), kAccessDenied);
  EXPECT_EQ(table, nullptr);
  // A clone of an open cursor gets in and leaves the object as it is.
  EXPECT_EQ(database->OpenTable("bib", true, false, false, true, true, table), 0);
  EXPECT_EQ(table, held);
  EXPECT_FALSE(held->Exclusive());
  // Two releases for the two counted opens, the first and the clone.
  database->ReleaseTable(held, false, true);
  database->ReleaseTable(held, false, true);

  // Held exclusively: every other open is refused, a clone gets in.
  TDataTable* alone = Open("bib", false, true);
  ASSERT_NE(alone, nullptr);
  EXPECT_TRUE(alone->Exclusive());
  // A normal open of a table held exclusively is refused; the clone that follows is let in.
  EXPECT_EQ(database->OpenTable("bib", true, false, false, false, false, table), kAccessDenied);
  EXPECT_EQ(database->OpenTable("bib", true, false, false, true, false, table), 0);
  EXPECT_EQ(table, alone);
}

TEST_F(DirectoryFixture, AFailedOpenRegistersNothing) {
  TDataTable* table = nullptr;
  // A missing file raises instead of returning a code, and nothing may be left registered.
  EXPECT_EQ(RaisedCode([&] { database->OpenTable("missing", true, false, false, false, false, table); }),
            MOLVEX_OSENOENT);
  EXPECT_EQ(table, nullptr);
  EXPECT_TRUE(database->Tables().empty());
}

TEST_F(DirectoryFixture, CreateTableRegistersOnlyWhatItCreated) {
  TDataTable* table = nullptr;
  // Created with its extension and found below by an uppercase name without one.
  ASSERT_EQ(database->CreateTable("notes.DAT", false, false, SampleTableParams(false), table), 0);
  ASSERT_NE(table, nullptr);
  // A created table is held exclusively by its creator, counted as opened once but with no cursor.
  EXPECT_TRUE(table->Exclusive());
  EXPECT_EQ(table->OpenCount(), 1);
  EXPECT_EQ(table->CursorCount(), 0);
  EXPECT_EQ(database->FindTable("NOTES", false), table);
  TDataTable* again = nullptr;
  // The name is still registered and held, so a second create is refused.
  EXPECT_EQ(database->CreateTable("notes", false, false, SampleTableParams(false), again), kAccessDenied);
  // The last flag false matches the zero CursorCount of a created table.
  EXPECT_EQ(database->ReleaseTable(table, false, false), 0);
  EXPECT_TRUE(database->Tables().empty());
  // The release unregisters the table but leaves its files on disk.
  EXPECT_TRUE(database->TableExists("notes", false));

  // A database whose directory is missing: the creation fails, nothing is
  // registered.
  TDataDirectory* nowhere = session.OpenDirectory("Nowhere", Dir() + "missing/dir", false);
  // Only a nonzero raised code is required; the registry must stay empty.
  EXPECT_NE(RaisedCode([&] { nowhere->CreateTable("notes", false, false, SampleTableParams(false), again); }), 0);
  EXPECT_TRUE(nowhere->Tables().empty());
}

TEST_F(DirectoryFixture, ARegisteredTableExistsAfterAnotherProgramDeletedItsFiles) {
  CreateSampleTable(Dir(), "bib", false, 3);
  TDataTable* table = Open("bib");
  // Deletes both files behind the open table.
  for (const char* ext : {".DAT", ".IDX"}) std::filesystem::remove(dir.file(std::string("bib") + ext));
  // In the directory store a registered table counts as existing with no files; the in-memory
  // store never had bib.
  EXPECT_TRUE(database->TableExists("bib", false));
  EXPECT_FALSE(database->TableExists("bib", true));
  database->ReleaseTable(table, false, true);
  // Once released, only the files decide.
  EXPECT_FALSE(database->TableExists("bib", false));
}

TEST_F(DirectoryFixture, RenameAndDeleteRefuseTablesInUse) {
  CreateSampleTable(Dir(), "bib", false, 3);
  CreateSampleTable(Dir(), "notes", false, 3);
  TDataTable* table = Open("bib");
  // Rename and delete are refused while the table is registered, whatever the spelling of its
  // name.
  EXPECT_EQ(database->RenameTable("bib", "books", false, false), kAccessDenied);
  EXPECT_EQ(database->DeleteTable("BIB.DAT", false), kAccessDenied);
  database->ReleaseTable(table, false, true);

  // Not registered: the files are renamed and deleted as they are.
  EXPECT_EQ(database->RenameTable("bib", "bib", true, false), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("bib.DBK")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("bib.IBK")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("bib.DAT")));
  EXPECT_EQ(database->DeleteTable("notes", false), 0);
  EXPECT_FALSE(database->TableExists("notes", false));
  // Deletion removes the index file as well as the data file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("notes.IDX")));
  EXPECT_TRUE(database->Tables().empty());
}

}  // namespace
}  // namespace molvex
