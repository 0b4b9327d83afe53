/*
 * Tests for the table rewrite (OptimizeTable) and the table copy (CopyTable) of a TDataCursor.
 * Each fixture test builds a books table through a cursor, with BLOB notes, and deletes some ids.
 * It then compares the visible rows (TBook), the physical slots and the raw file bytes before and
 * after the operation. OptimizeTest wraps the rewrite in Optimize, which gathers progress and
 * injects a throwing hook into the swap steps. CopyTableTest reuses the same table to check
 * filtered, reshaped, refused, interrupted and in-memory copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/file_handler.h"
#include "engine/support/path_utils.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace data_cursor_optimize_test {

using lumora::testing::CursorTableParams;
using lumora::testing::FileBytes;
using lumora::testing::MakeField;
using lumora::testing::TCursorBench;

namespace fs = std::filesystem;

// Fields of CursorTableParams(true).
constexpr std::uint16_t kId = 1;
constexpr std::uint16_t kTitle = 2;
constexpr std::uint16_t kYear = 3;
constexpr std::uint16_t kNotes = 4;

// What one record of a table holds.
struct TBook {
  std::int32_t RecordId = 0;
  std::string Title;
  std::int16_t Year = 0;
  std::string Notes;
  // The defaulted equality compares all four members, record id included, so two lists match only
  // if ids and values both survive.
  bool operator==(const TBook&) const = default;
};

// Reads a BLOB field as text: "<null>" for a null field, otherwise open for reading, read from
// offset 0 and free.
std::string NotesOf(TDataCursor& c, std::uint16_t field, std::vector<std::uint8_t>& record) {
  bool isNull = false;
  // A null buffer asks only for the null flag, so the BLOB is opened only when it holds a value.
  c.GetFieldValue(field, record.data(), nullptr, isNull);
  if (isNull) return "<null>";
  std::int32_t size = 0;
  // EXPECT is used rather than ASSERT because ASSERT macros need a function that returns void.
  EXPECT_EQ(c.OpenBlob(field, record.data(), TDataCursor::bmRead, false, true, size), 0);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::int32_t read = 0;
  if (size > 0) {
    // An empty BLOB is not read, but it is still freed below, since OpenBlob succeeded.
    EXPECT_EQ(c.GetBlob(field, record.data(), 0, text.data(), size, read, false), 0);
  }
  EXPECT_EQ(c.FreeBlob(field, record.data(), false, true), 0);
  return text;
}

// The records of a cursor in its order: id, title, year and notes, found
// by field name so that views with other field orders read alike.
std::vector<TBook> Books(TDataCursor& c) {
  // Maps each field name to its 1-based field number. For the copied view of ID, Year and
  // Initials, Year maps to 2 rather than kYear's 3.
  std::map<std::string, std::uint16_t> at;
  for (std::uint16_t n = 1; n <= c.FieldCount; ++n) at[std::string(c.FieldDesc(n).FieldName())] = n;
  std::vector<TBook> out;
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  c.SetToBegin();
  while (c.GetNextRecord(record.data()) == 0) {
    TBook book;
    book.RecordId = TDataCursor::GetRecordId(record.data());
    // A 32-byte buffer is enough for the short titles written by CreateBooks.
    char text[32] = {};
    bool isNull = false;
    if (at.count("Title")) {
      c.GetFieldValue(at["Title"], record.data(), text, isNull);
      book.Title = isNull ? "<null>" : text;
    }
    // Year goes straight into the int16 member, so the field's width must match std::int16_t.
    if (at.count("Year")) c.GetFieldValue(at["Year"], record.data(), &book.Year, isNull);
    if (at.count("Notes")) book.Notes = NotesOf(c, at["Notes"], record);
    out.push_back(book);
  }
  return out;
}

// The books table (with BLOB fields) appended through a cursor, so that the
// notes and their words are stored as a user's writes store them; then the
// ids in deleted are deleted. Titles run against the ids, so that title
// order and physical order differ.
class OptimizeTest : public ::testing::Test {
 protected:
  static constexpr const char* kTable = "books";

  // The work directory must exist before it is set as the session's private directory; the tests
  // later require it to be empty after each operation.
  OptimizeTest() {
    fs::create_directories(WorkDir());
    bench.Session.SetPrivateDirectory(WorkDir());
  }

  std::string WorkDir() const { return bench.Dir.path().string() + "/work"; }

  // With the default, ids 1 to 6 are appended and id 5 is deleted, so the physical slots read
  // {1,2,3,4,0,6}.
  void CreateBooks(std::string_view name, const std::vector<int>& deleted = {5}) {
    bench.CreateTable(name, CursorTableParams(true));
    auto c = bench.OpenCursor(name);
    const char* titles[] = {"Fir", "Elm", "Cedar", "Ash", "Oak", "Birch"};
    std::vector<std::uint8_t> record(c->RecordSize, 0);
    for (std::int32_t id = 1; id <= 6; ++id) {
      c->InitRecord(record.data());
      c->SetFieldValue(kId, record.data(), &id);
      c->SetFieldValue(kTitle, record.data(), titles[id - 1]);
      // For example, id 4 (Ash) gets 1994, which is the first year the filter "Year > 1993" keeps.
      const std::int16_t year = static_cast<std::int16_t>(1990 + id);
      c->SetFieldValue(kYear, record.data(), &year);
      // Long enough for a chain of several blocks, with words to index.
      std::string notes = "notes about " + std::string(titles[id - 1]) + " ";
      // The notes grow by 300 characters per id, from 316 characters for id 1 to 1821 for id 6.
      notes += std::string(static_cast<std::size_t>(id) * 300, 'x');
      std::int32_t size = 0;
      // The BLOB is opened read-write on the new record before PutBlob writes the whole text at
      // offset 0.
      ASSERT_EQ(c->OpenBlob(kNotes, record.data(), TDataCursor::bmReadWrite, false, false, size), 0);
      ASSERT_EQ(c->PutBlob(kNotes, record.data(), 0, notes.data(), static_cast<std::int32_t>(notes.size()), false),
                0);
      c->AppendRecord(record.data(), false);
      // Open BLOBs are released only after AppendRecord has stored the record that refers to them.
      c->FreeAllBlobs(true);
    }
    c->SetToBegin();
    // Deletion is a second pass over the stored records, so the deleted ids leave holes among
    // already appended slots.
    while (c->GetNextRecord(record.data()) == 0) {
      std::int32_t id = 0;
      bool isNull = false;
      c->GetFieldValue(kId, record.data(), &id, isNull);
      if (std::find(deleted.begin(), deleted.end(), id) != deleted.end()) c->DeleteRecord(record.data(), false);
    }
    c->Close(false);
  }

  // An empty index name reads in primary order; "ByTitle" reads in title order.
  std::vector<TBook> BooksOf(std::string_view name, std::string_view index = "") {
    auto c = bench.OpenCursor(name);
    c->SetIndexName(index);
    return Books(*c);
  }

  // Record ids in physical order, deleted records as 0.
  std::vector<std::int32_t> PhysicalIds(std::string_view name) {
    auto c = bench.OpenCursor(name);
    std::vector<std::int32_t> ids;
    // Slots run from 1 to the physical count, deleted ones included; a first buffer byte of 0
    // marks a live record, and any other value is listed as 0.
    for (std::int32_t n = 1; n <= c->GetPhysicalRecordCount(); ++n) {
      TRecord* r = c->ReadRecord(n, false, false, false);
      ids.push_back(r->GetBuffer()[0] == 0 ? TDataCursor::GetRecordId(r->GetBuffer()) : 0);
      // Each record read by number is released before the next one is read.
      c->ReleaseRecord(r);
    }
    return ids;
  }

  bool Verifies(std::string_view name) {
    // RepairTable needs an exclusive cursor; the log lines are kept and printed only when the
    // table does not verify.
    auto c = bench.NewCursor(name);
    c->SetExclusive(true);
    std::vector<std::string> log;
    c->SetRepairLogCallback([&log](TDataCursor*, std::string_view line) {
      log.emplace_back(line);
      return true;
    });
    const bool sound = c->RepairTable(true, false, false, true, false);
    if (!sound) {
      for (const std::string& line : log) std::cerr << line << "\n";
    }
    return sound;
  }

  std::string Path(const std::string& file) const { return bench.FilePath(file); }
  bool Exists(const std::string& file) const { return fs::exists(Path(file)); }
  std::vector<std::string> Files(const std::string& base, std::initializer_list<const char*> exts) const {
    std::vector<std::string> bytes;
    for (const char* ext : exts) bytes.push_back(Exists(base + ext) ? FileBytes(Path(base + ext)) : "<none>");
    return bytes;
  }
  bool WorkDirEmpty() const { return fs::is_empty(WorkDir()); }

  void Optimize(std::string_view index, bool withoutBackup, std::vector<int>* progress = nullptr,
                std::function<void(int)> crash = nullptr) {
    auto c = bench.NewCursor(kTable);
    c->SetExclusive(true);
    // The callback always returns true; the third argument of OptimizeTable asks for progress only
    // when a vector was given.
    c->SetOptimizeProgressCallback([progress](TDataCursor*, int percent) {
      if (progress) progress->push_back(percent);
      return true;
    });
    // The hook is called with each swap step number; a hook that throws simulates a crash after
    // that step.
    c->SwapStepHook = std::move(crash);
    try {
      c->OptimizeTable(index, withoutBackup, progress != nullptr);
    } catch (...) {
      // Whether the rewrite fails or succeeds, the cursor must end up closed; the exception is
      // rethrown so the caller's EXPECT_THROW sees it.
      EXPECT_FALSE(c->Active);
      throw;
    }
    EXPECT_FALSE(c->Active);
  }

  TCursorBench bench;
};

TEST_F(OptimizeTest, RewritesTheTableInIndexOrderWithItsIdsAndValues) {
  // Both modes run on a freshly built table; only the fate of the backup files differs between
  // them.
  for (const bool withoutBackup : {true, false}) {
    SCOPED_TRACE(withoutBackup ? "without backup" : "with backup");
    CreateBooks(kTable);
    const std::vector<TBook> before = BooksOf(kTable, "ByTitle");
    const std::vector<std::string> old = Files(kTable, {".DAT", ".IDX", ".BLB"});
    // Guards the starting layout, so a later match cannot come from a table that never had a hole.
    ASSERT_EQ(PhysicalIds(kTable), (std::vector<std::int32_t>{1, 2, 3, 4, 0, 6}));
    std::int32_t lastAutoInc = 0;
    {
      auto c = bench.OpenCursor(kTable);
      // The auto-increment counter is read before the rewrite, to show the rewrite does not reset
      // or advance it.
      lastAutoInc = c->GetLastAutoIncValue();
    }

    std::vector<int> progress;
    Optimize("ByTitle", withoutBackup, &progress);

    // No deleted records; the ids stay, in title order: Ash, Birch, Cedar,
    // Elm, Fir.
    EXPECT_EQ(PhysicalIds(kTable), (std::vector<std::int32_t>{4, 6, 3, 2, 1}));
    EXPECT_EQ(BooksOf(kTable, "ByTitle"), before);
    EXPECT_TRUE(Verifies(kTable));
    {
      auto c = bench.OpenCursor(kTable);
      EXPECT_EQ(c->GetLastAutoIncValue(), lastAutoInc);
      // The rewrite keeps the one secondary index, ByTitle.
      EXPECT_EQ(c->GetIndexCount(), 1);
    }
    // Five live records are reported in steps of 20; the deleted slot does not count.
    EXPECT_EQ(progress, (std::vector<int>{20, 40, 60, 80, 100}));

    // The backups hold the old files byte for byte, or are gone.
    const std::vector<std::string> backups = Files(kTable, {".DBK", ".IBK", ".BBK"});
    if (withoutBackup) {
      EXPECT_EQ(backups, (std::vector<std::string>{"<none>", "<none>", "<none>"}));
    } else {
      // With backups kept, the .DBK, .IBK and .BBK files equal the old .DAT, .IDX and .BLB files
      // in that order.
      EXPECT_EQ(backups, old);
    }
    EXPECT_TRUE(WorkDirEmpty());
  }
}

TEST_F(OptimizeTest, EmptyTableAndPrimaryOrderStillReportTheEnd) {
  bench.CreateTable(kTable, CursorTableParams(true));
  std::vector<int> progress;
  Optimize("", true, &progress);
  EXPECT_EQ(PhysicalIds(kTable), (std::vector<std::int32_t>{}));
  // With no records there are no intermediate steps, yet 100 is still reported once.
  EXPECT_EQ(progress, (std::vector<int>{100}));
  EXPECT_TRUE(Verifies(kTable));
}

// A crash after each step of the swap: the table's name or its backups
// hold a complete table, the old one or the new one.
TEST_F(OptimizeTest, ACrashAfterEachSwapStepLeavesACompleteTable) {
  // Step 1 leaves nothing under the name and the old table in the backups. Step 2 leaves the new
  // table under the name with the backups still present. Only without backup is there a step 3,
  // after which the backups are gone.
  struct TCase {
    int Step;
    bool WithoutBackup;
    bool NewUnderName;  // else nothing under the name
    bool OldInBackups;
  };
  const TCase cases[] = {
      {1, true, false, true}, {2, true, true, true}, {3, true, true, false},
      {1, false, false, true}, {2, false, true, true},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE("crash after step " + std::to_string(t.Step) + (t.WithoutBackup ? " without" : " with") +
                 " backup");
    // Removing every table and backup file first stops a previous case's leftovers from satisfying
    // this case's checks.
    for (const char* ext : {".DAT", ".IDX", ".BLB", ".DBK", ".IBK", ".BBK"}) fs::remove(Path(std::string(kTable) + ext));
    CreateBooks(kTable);
    const std::vector<std::string> old = Files(kTable, {".DAT", ".IDX", ".BLB"});
    const std::vector<TBook> books = BooksOf(kTable, "ByTitle");

    EXPECT_THROW(Optimize("ByTitle", t.WithoutBackup, nullptr,
                          [&t](int step) {
                            if (step == t.Step) throw std::runtime_error("crash");
                          }),
                 std::runtime_error);

    // The .DAT under the table's name tells whether the new table had been put in place before the
    // crash.
    EXPECT_EQ(Exists("books.DAT"), t.NewUnderName);
    if (t.NewUnderName) {
      EXPECT_TRUE(Verifies(kTable));
      // A table found under the name must already be the rewritten one: compacted and in title
      // order.
      EXPECT_EQ(PhysicalIds(kTable), (std::vector<std::int32_t>{4, 6, 3, 2, 1}));
      EXPECT_EQ(BooksOf(kTable, "ByTitle"), books);
    }
    const std::vector<std::string> backups = Files(kTable, {".DBK", ".IBK", ".BBK"});
    if (t.OldInBackups) {
      EXPECT_EQ(backups, old);
      // Put back under a name of their own, the backups open as the old
      // table.
      fs::copy_file(Path("books.DBK"), Path("restored.DAT"), fs::copy_options::overwrite_existing);
      fs::copy_file(Path("books.IBK"), Path("restored.IDX"), fs::copy_options::overwrite_existing);
      fs::copy_file(Path("books.BBK"), Path("restored.BLB"), fs::copy_options::overwrite_existing);
      EXPECT_TRUE(Verifies("restored"));
      EXPECT_EQ(PhysicalIds("restored"), (std::vector<std::int32_t>{1, 2, 3, 4, 0, 6}));
      EXPECT_EQ(BooksOf("restored", "ByTitle"), books);
    } else {
      EXPECT_EQ(backups, (std::vector<std::string>{"<none>", "<none>", "<none>"}));
    }
  }
}

TEST_F(OptimizeTest, AFailedOptimiseLeavesTheTableAndNoNewTable) {
  CreateBooks(kTable);
  const std::vector<std::string> old = Files(kTable, {".DAT", ".IDX", ".BLB"});

  // Refused before anything happens.
  auto shared = bench.NewCursor(kTable);
  // A cursor that is not exclusive is refused with MOLVEX_NEEDEXCLACCESS.
  EXPECT_EQ(RaisedCode([&] { shared->OptimizeTable("", true, false); }), MOLVEX_NEEDEXCLACCESS);
  auto open = bench.OpenCursor(kTable, true);
  EXPECT_EQ(RaisedCode([&] { open->OptimizeTable("", true, false); }), MOLVEX_TABLEOPEN);
  // The open cursor is closed before the read-only attempt, so that attempt is refused for
  // read-only access and not because the table is open.
  open->Close(false);
  auto readOnly = bench.NewCursor(kTable);
  readOnly->SetExclusive(true);
  readOnly->SetReadOnly(true);
  EXPECT_EQ(RaisedCode([&] { readOnly->OptimizeTable("", true, false); }), MOLVEX_OSEACCES);
  EXPECT_EQ(RaisedCode([&] { Optimize("NoSuchIndex", true); }), MOLVEX_INVALIDINDEXNAME);

  // A failure half way through the records.
  auto c = bench.NewCursor(kTable);
  c->SetExclusive(true);
  c->SetOptimizeProgressCallback([](TDataCursor*, int percent) -> bool {
    // Throwing at 50% stops the rewrite after some records have already been copied.
    if (percent >= 50) throw std::runtime_error("stopped");
    return true;
  });
  EXPECT_THROW(c->OptimizeTable("ByTitle", true, true), std::runtime_error);
  EXPECT_FALSE(c->Active);

  // After the failure the old files are byte-identical and the work directory holds nothing.
  EXPECT_EQ(Files(kTable, {".DAT", ".IDX", ".BLB"}), old);
  EXPECT_TRUE(WorkDirEmpty());
  EXPECT_TRUE(Verifies(kTable));
}

TEST(OptimizeInMemoryTest, KeepsBackupsInTheStoreWhenAsked) {
  TCursorBench bench(true);
  bench.CreateTable("optbooks", CursorTableParams(), 5, {1, 3});
  auto c = bench.NewCursor("optbooks");
  c->SetExclusive(true);
  c->SetInMemory(true);
  c->OptimizeTable("ByTitle", false, false);
  auto again = bench.OpenCursor("optbooks");
  // Physical and live counts agree at 3, so the rewrite left no deleted slot behind.
  EXPECT_EQ(again->GetPhysicalRecordCount(), 3);
  EXPECT_EQ(again->GetRecordCount(), 3);
  again->Close(false);
  // With backups asked for, they remain in the memory store, and they are deleted here so that
  // nothing is left in the store.
  for (const char* name : {"optbooks.DBK", "optbooks.IBK"}) {
    EXPECT_TRUE(FileExistsInStore(name, true)) << name;
    TFileHandler file;
    file.FileName = name;
    file.InMemory = true;
    if (file.FileExists()) file.DeleteFile();
  }
  bench.NewCursor("optbooks")->DeleteTable();
}

// --- Copy ---------------------------------------------------------------------------

class CopyTableTest : public OptimizeTest {};

TEST_F(CopyTableTest, CopiesTheRecordsAFilteredCursorShowsWithOrWithoutIndexes) {
  CreateBooks(kTable);
  fs::create_directories(bench.Dir.path() / "other");
  const std::string other = bench.Dir.path().string() + "/other/";
  for (const bool copyIndexes : {true, false}) {
    SCOPED_TRACE(copyIndexes ? "with indexes" : "without indexes");
    auto c = bench.OpenCursor(kTable);
    c->SetIndexName("ByTitle");
    // Of the live ids, only 4 (1994) and 6 (1996) pass "Year > 1993"; id 5 is deleted.
    TFilter* filter = c->AddFilter({}, "Year > 1993", nullptr, true, false, true, true, false, false);
    c->ActivateFilter(filter);
    // Visible in title order: Ash (4), Birch (6).
    const std::vector<TBook> visible = Books(*c);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[1].RecordId, 6);
    c->SetToBegin();
    // Moving one record on from the start lands on Birch, the second visible record, whose number
    // must survive the copy.
    c->Move(1);
    const std::int32_t place = c->GetCurrentRecordNumber();

    std::vector<int> progress;
    c->SetCopyProgressCallback([&progress](TDataCursor*, int percent) {
      progress.push_back(percent);
      return true;
    });
    const std::string name = copyIndexes ? "indexed" : "plain";
    c->CopyTable(other, name, true, copyIndexes);
    EXPECT_EQ(c->GetCurrentRecordNumber(), place);
    // Two visible records give progress steps of 50 and 100.
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    c->Close(false);

    TDataDirectory* database = bench.Session.OpenDirectory("", other, false);
    auto copy = std::make_unique<TDataCursor>(database);
    copy->SetTableName(name);
    copy->Open();
    // A copy without indexes gets an internal primary index; with indexes it keeps the source's
    // ByTitle and no internal one.
    EXPECT_EQ(copy->HasInternalPrimaryIndex(), !copyIndexes);
    EXPECT_EQ(copy->GetIndexCount(), copyIndexes ? 1 : 0);
    if (copyIndexes) copy->SetIndexName("ByTitle");
    EXPECT_EQ(Books(*copy), visible);
    copy->Close(false);
    // The copy is reopened exclusively, which RepairTable requires, to verify it.
    copy->SetExclusive(true);
    EXPECT_TRUE(copy->RepairTable(true, false, false, false, false));
    copy.reset();
    bench.Session.CloseDirectory(database, false);
  }
}

TEST_F(CopyTableTest, LeavesHiddenColumnsOutAndStoresComputedValues) {
  CreateBooks(kTable);
  auto c = bench.OpenCursor(kTable);
  // The view: ID, Title hidden, Year, and Initials computed from Title.
  TFieldDesc hidden = c->FieldDesc(kTitle);
  hidden.SetHidden(true);
  // A 3-character string field computed from Title, so each stored value is the title cut to three
  // characters.
  TFieldDesc initials = MakeField(6, "Initials", dtString, 3);
  initials.SetCalculated(true);
  TExpToken* title = NewExpressionNode();
  title->Kind = nkColumn;
  title->FieldNumber = kTitle;
  title->DataType = dtString;
  title->ValueSize = 21;
  const std::vector<TFieldDesc> view = {c->FieldDesc(kId), hidden, c->FieldDesc(kYear), initials};
  // The expression trees line up with the view's fields by position; null means a plain stored
  // field.
  const std::vector<const TExpToken*> trees = {nullptr, nullptr, nullptr, title};
  c->SetFieldDescriptors(view, trees);
  c->CopyTable("", "view", false, true);
  c->Close(false);
  // The tree is freed only after CopyTable, which used it to compute the Initials values.
  FreeExpressionTree(title);

  auto copy = bench.OpenCursor("view");
  // The hidden Title is left out, so the copy has three fields.
  ASSERT_EQ(copy->FieldCount, 3);
  EXPECT_EQ(copy->FieldDesc(1).FieldName(), "ID");
  EXPECT_EQ(copy->FieldDesc(2).FieldName(), "Year");
  EXPECT_EQ(copy->FieldDesc(3).FieldName(), "Initials");
  // The copy stores the computed values as an ordinary field, not as a calculated one.
  EXPECT_FALSE(copy->FieldDesc(3).Calculated());
  // The index over the left-out Title cannot come along; the primary does.
  EXPECT_FALSE(copy->HasInternalPrimaryIndex());
  EXPECT_EQ(copy->GetIndexCount(), 0);
  std::vector<std::string> values;
  std::vector<std::uint8_t> record(copy->RecordSize, 0);
  copy->SetToBegin();
  while (copy->GetNextRecord(record.data()) == 0) {
    char text[8] = {};
    bool isNull = false;
    copy->GetFieldValue(3, record.data(), text, isNull);
    values.push_back(text);
  }
  // Physical order of the live ids 1, 2, 3, 4 and 6, each title cut to three characters: "Cedar"
  // becomes "Ced" and "Birch" becomes "Bir".
  EXPECT_EQ(values, (std::vector<std::string>{"Fir", "Elm", "Ced", "Ash", "Bir"}));
}

TEST_F(CopyTableTest, AnExistingDestinationIsKeptAndAHalfMadeOneDeleted) {
  CreateBooks(kTable);
  bench.CreateTable("taken", CursorTableParams(), 2);
  const std::string taken = FileBytes(Path("taken.DAT"));
  auto c = bench.OpenCursor(kTable);
  // An existing destination is refused with MOLVEX_TABLEEXISTS, and its data file stays
  // byte-identical.
  EXPECT_EQ(RaisedCode([&] { c->CopyTable("", "taken", false, true); }), MOLVEX_TABLEEXISTS);
  EXPECT_EQ(FileBytes(Path("taken.DAT")), taken);

  c->SetCopyProgressCallback([](TDataCursor*, int percent) -> bool {
    if (percent >= 50) throw std::runtime_error("stopped");
    return true;
  });
  // Stopping the copy halfway removes every file of the half-made destination.
  EXPECT_THROW(c->CopyTable("", "half", true, true), std::runtime_error);
  EXPECT_FALSE(Exists("half.DAT"));
  EXPECT_FALSE(Exists("half.IDX"));
  EXPECT_FALSE(Exists("half.BLB"));
  // The source cursor reads on as before.
  EXPECT_EQ(Books(*c).size(), 5u);
}

TEST_F(CopyTableTest, CopiesIntoMemory) {
  CreateBooks(kTable);
  auto c = bench.OpenCursor(kTable);
  const std::vector<TBook> all = Books(*c);
  // "memory" as the directory sends the copy to the store opened below as kMemoryDatabaseName.
  c->CopyTable("memory", "copiedbooks", false, true);
  TDataDirectory* memory = bench.Session.OpenDirectory(kMemoryDatabaseName, "", false);
  auto copy = std::make_unique<TDataCursor>(memory);
  copy->SetTableName("copiedbooks");
  copy->SetInMemory(true);
  copy->Open();
  EXPECT_EQ(Books(*copy), all);
  copy->Close(false);
  // The in-memory copy is deleted so the store does not keep it after the test.
  copy->DeleteTable();
  copy.reset();
  bench.Session.CloseDirectory(memory, false);
}

}  // namespace data_cursor_optimize_test
}  // namespace molvex
