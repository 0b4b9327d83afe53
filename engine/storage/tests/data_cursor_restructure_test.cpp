/*
 * Exercises table restructuring through a data cursor on a small books table, covering
 * descriptor-only changes, index-only rebuilds and full rebuilds of the records. The fixture
 * creates the table, reads its stored definition back into a TRestructureDefinition, and lets each
 * test edit it. It then runs RestructureTable on a fresh exclusive cursor, recording every
 * data-loss question and progress percentage in the fixture's vectors. Results are read afterwards
 * through newly opened cursors, either in index order or as stored. The backup files (.DBK, .IBK,
 * .BBK) are checked on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/table_restructure.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/path_utils.h"
#include "engine/support/value_conversion.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::CursorTableParams;
using lumora::testing::MakeField;
using lumora::testing::PutInteger;
using lumora::testing::PutSmallInt;
using lumora::testing::PutString;
using lumora::testing::TCursorBench;

// One data-loss question as the callback received it: the cause code and its context, which is a
// field or index name. The defaulted == lets a whole list of questions be compared in one
// EXPECT_EQ.
struct TQuestion {
  int Cause;
  std::string Context;
  bool operator==(const TQuestion&) const = default;
};

// The books table: ID (integer, primary), Title (string 20, "ByTitle"),
// Year (smallint), with years repeating every `years` records.
class RestructureTest : public ::testing::Test {
 protected:
  // Points the session's private directory at the bench directory, so OtherFiles can check that a
  // rebuild leaves nothing behind in that work directory.
  RestructureTest() { bench.Session.SetPrivateDirectory(bench.Dir.path().string()); }

  // Record n (1-based) gets ID n, the title "Title n" or titles[n-1], and year 1990 + n % years.
  // With years = 3, records 3 and 6 both get 1990, and records 1 and 4 both get 1991. titles.at
  // throws if fewer titles than records are given.
  void CreateBooks(int records, int years = 1000, const std::vector<std::string>& titles = {}) {
    const TTableCreateParams params = CursorTableParams();
    bench.CreateTable("Books", params, records, [&](std::uint8_t* r, int n) {
      PutInteger(params.Fields[0], r, n);
      PutString(params.Fields[1], r, titles.empty() ? "Title " + std::to_string(n) : titles.at(n - 1));
      PutSmallInt(params.Fields[2], r, static_cast<std::int16_t>(1990 + n % years));
    });
  }

  // The table's definition as it is stored.
  TRestructureDefinition StoredDefinition() {
    // Field numbers and secondary index slots both start at 1. The primary index descriptor is
    // copied only when the table has a user-defined primary index; otherwise d.PrimaryIndex keeps
    // its default. The text index slot is read whether or not the table uses one.
    auto cursor = bench.OpenCursor("Books");
    TRestructureDefinition d;
    for (std::uint16_t i = 1; i <= cursor->FieldCount; ++i) d.Fields.push_back(cursor->FieldDesc(i));
    d.LanguageId = cursor->LanguageId;
    d.SortId = cursor->SortId;
    d.BlobBlockSize = cursor->GetBlobBlockSize();
    if (!cursor->HasInternalPrimaryIndex()) cursor->GetIndexDescriptor(kPrimarySlot, d.PrimaryIndex);
    for (std::uint8_t s = 1; s <= cursor->GetIndexCount(); ++s) {
      TIndexDesc index;
      cursor->GetIndexDescriptor(s, index);
      d.SecondaryIndexes.push_back(index);
    }
    cursor->GetIndexDescriptor(kSysTextSlot, d.TextIndex);
    return d;
  }

  // Only field slot 0 is set, so the key is that single field; every other option keeps the
  // descriptor's default.
  TIndexDesc IndexOn(std::string_view name, std::uint16_t field, bool unique) {
    TIndexDesc index;
    index.SetName(name);
    index.SetFieldNumber(0, field);
    index.SetUnique(unique);
    return index;
  }

  // Restructures with the callback recording its questions; answer decides
  // (stop asking, continue) for the n-th question (0-based).
  void Restructure(TRestructureDefinition& d, std::function<std::pair<bool, bool>(int)> answer = nullptr) {
    // A fresh, unopened cursor set to exclusive access, because RestructureTable raises
    // MOLVEX_NEEDEXCLACCESS on a shared one.
    auto cursor = bench.NewCursor("Books");
    cursor->SetExclusive(true);
    if (answer) {
      // The answer is taken before the question is pushed, so questions.size() is that question's
      // 0-based index. Without an answer function, no data-loss callback is installed at all.
      cursor->SetDataLossCallback(
          [this, answer](TDataCursor*, int cause, bool& stopAsking, bool& go, std::string_view context) {
            std::tie(stopAsking, go) = answer(static_cast<int>(questions.size()));
            questions.push_back({cause, std::string(context)});
          });
    }
    // Every percentage is kept, and returning true lets the restructure carry on.
    cursor->SetRestructureProgressCallback([this](TDataCursor*, int percent) {
      progress.push_back(percent);
      return true;
    });
    cursor->RestructureTable(d);
    // A restructure returns with its cursor closed, whatever path it took.
    EXPECT_FALSE(cursor->Active);
  }

  // Field `field` of every record in the order of index `index`.
  std::vector<std::string> Column(std::string_view index, std::uint16_t field) {
    auto cursor = bench.OpenCursor("Books");
    cursor->SetIndexName(index);
    cursor->SetToBegin();
    std::vector<std::string> out;
    std::vector<std::uint8_t> record(cursor->RecordSize);
    const TFieldDesc desc = cursor->FieldDesc(field);
    // GetNextRecord returns 0 while it read a record; any other code ends the walk.
    while (cursor->GetNextRecord(record.data()) == 0) {
      // Zeroed on each pass, so a string comes out terminated and a short value leaves no bytes
      // from the previous record.
      std::uint8_t value[kValueBufferSize] = {};
      bool isNull = false;
      cursor->GetFieldValue(field, record.data(), value, isNull);
      if (isNull) {
        out.push_back("<null>");
      } else if (desc.DataType() == dtString) {
        // Smallints are read from 2 bytes; every type that is neither string nor smallint is read
        // as a 4-byte integer.
        out.push_back(reinterpret_cast<const char*>(value));
      } else if (desc.DataType() == dtSmallInt) {
        std::int16_t v;
        std::memcpy(&v, value, 2);
        out.push_back(std::to_string(v));
      } else {
        std::int32_t v;
        std::memcpy(&v, value, 4);
        out.push_back(std::to_string(v));
      }
    }
    return out;
  }

  // The record ids in physical order.
  std::vector<std::int32_t> RecordIds() {
    auto cursor = bench.OpenCursor("Books");
    std::vector<std::int32_t> ids;
    std::vector<std::uint8_t> record(cursor->RecordSize);
    while (cursor->GetNextRecord(record.data()) == 0) ids.push_back(TDataCursor::GetRecordId(record.data()));
    return ids;
  }

  // Table files in the directory other than those of Books.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(bench.Dir.path())) {
      const std::string name = entry.path().filename().string();
      // rfind(prefix, 0) == 0 is a starts-with test, so every Books.* file is skipped. An empty
      // result therefore means no other file is in the directory.
      if (name.rfind("Books.", 0) != 0) out.push_back(name);
    }
    return out;
  }

  bool Exists(std::string_view file) const { return std::filesystem::exists(bench.FilePath(file)); }

  TCursorBench bench;
  // Both vectors accumulate across Restructure calls, so a test that loops clears the ones it
  // checks.
  std::vector<TQuestion> questions;
  std::vector<int> progress;
};

TEST_F(RestructureTest, RenameAndNewMinimumRewriteOnlyTheDescriptors) {
  // A rename, a new minimum, a description, a version and an auto-increment value touch neither
  // records nor keys, so only the descriptors are rewritten.
  CreateBooks(5);
  TRestructureDefinition d = StoredDefinition();
  d.Fields[1].SetFieldName("Name");
  d.Fields[2].SetMinValue("1900");
  d.Description = "books";
  d.UserMajorVersion = 3;
  d.LastAutoIncValue = 40;
  Restructure(d, [](int) { return std::pair{false, true}; });

  // A backup was asked for, yet neither rebuild ran: no backup files, no
  // record walk.
  EXPECT_FALSE(Exists("Books.DBK"));
  EXPECT_FALSE(Exists("Books.IBK"));
  EXPECT_TRUE(progress.empty());
  // No record or value could be lost, so the callback was never asked anything.
  EXPECT_TRUE(questions.empty());
  auto cursor = bench.OpenCursor("Books");
  EXPECT_EQ(cursor->FieldDesc(2).FieldName(), "Name");
  EXPECT_EQ(cursor->FieldDesc(3).MinValue(), "1900");
  EXPECT_EQ(cursor->GetDescription(), "books");
  EXPECT_EQ(cursor->GetUserMajorVersion(), 3);
  EXPECT_EQ(cursor->GetLastAutoIncValue(), 40);
  cursor.reset();
  EXPECT_EQ(Column("ByTitle", 2), (std::vector<std::string>{"Title 1", "Title 2", "Title 3", "Title 4", "Title 5"}));
}

TEST_F(RestructureTest, AnAddedIndexIsBuiltBehindAnIndexBackup) {
  for (bool noBackup : {true, false}) {
    SCOPED_TRACE(noBackup);
    // Removes any .IBK left from the previous pass before checking this pass's backup. The first
    // pass (noBackup = true) must leave none, and the second must create one.
    std::filesystem::remove(bench.FilePath("Books.IBK"));
    CreateBooks(6);
    TRestructureDefinition d = StoredDefinition();
    d.SecondaryIndexes.push_back(IndexOn("ByYear", 3, false));
    d.NoBackup = noBackup;
    progress.clear();
    Restructure(d);

    EXPECT_EQ(Exists("Books.IBK"), !noBackup);
    EXPECT_FALSE(Exists("Books.DBK"));
    EXPECT_EQ(progress.back(), 100);
    // Year = 1990 + n: years in record order, titles still in their index.
    EXPECT_EQ(Column("ByYear", 1), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(Column("ByTitle", 1).size(), 6u);
    auto cursor = bench.OpenCursor("Books");
    // GetIndexCount counts secondary indexes only, here ByTitle and the new ByYear.
    EXPECT_EQ(cursor->GetIndexCount(), 2);
  }
}

TEST_F(RestructureTest, ARemovedIndexAndAChangedOneLeaveTheOthersWhole) {
  CreateBooks(4);
  TRestructureDefinition d = StoredDefinition();
  // "ByTitle" becomes descending; then dropped in a second restructure.
  d.SecondaryIndexes[0].SetDescending(true);
  Restructure(d);
  // "Title 1" to "Title 4" read descending give IDs 4, 3, 2, 1.
  EXPECT_EQ(Column("ByTitle", 1), (std::vector<std::string>{"4", "3", "2", "1"}));

  // The definition is read again, so the descending ByTitle just stored is what gets removed.
  d = StoredDefinition();
  d.SecondaryIndexes.clear();
  Restructure(d);
  auto cursor = bench.OpenCursor("Books");
  EXPECT_EQ(cursor->GetIndexCount(), 0);
  EXPECT_FALSE(cursor->IndexExists("ByTitle"));
  cursor.reset();
  EXPECT_EQ(Column("", 1), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// Six records, years 1990 + n % 3: records 3-6 repeat the years of 1-3.
TEST_F(RestructureTest, AUniqueIndexOverDuplicatesAsksAndDropsTheRecordsLetPass) {
  // The years for n = 1 to 6 are 1991, 1992, 1990, 1991, 1992, 1990.
  CreateBooks(6, 3);
  TRestructureDefinition d = StoredDefinition();
  d.SecondaryIndexes.push_back(IndexOn("ByYear", 3, true));
  Restructure(d, [](int) { return std::pair{false, true}; });

  const TQuestion keyViolation{dlKeyViolation, "ByYear"};
  // Records 4, 5 and 6 each repeat an earlier year, which gives three key violations, each naming
  // the index.
  EXPECT_EQ(questions, (std::vector<TQuestion>(3, keyViolation)));
  // The survivors sorted by year are 1990 (ID 3), 1991 (ID 1) and 1992 (ID 2).
  EXPECT_EQ(Column("ByYear", 1), (std::vector<std::string>{"3", "1", "2"}));
  // The dropped records are gone from the other indexes too.
  EXPECT_EQ(Column("ByTitle", 1), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column("", 1), (std::vector<std::string>{"1", "2", "3"}));
  auto cursor = bench.OpenCursor("Books");
  EXPECT_EQ(cursor->GetRecordCount(), 3);
}

TEST_F(RestructureTest, AnAbortedIndexRebuildRestoresTheIndexFile) {
  CreateBooks(6, 3);
  TRestructureDefinition d = StoredDefinition();
  d.SecondaryIndexes.push_back(IndexOn("ByYear", 3, true));
  d.Fields[1].SetFieldName("Name");
  // The first duplicate is let pass, the second aborts.
  Restructure(d, [](int n) { return std::pair{false, n == 0}; });

  // Record 4 (1991, like record 1) is let pass and dropped. Record 5 raises the second question
  // and the abort, so record 6 is never asked about.
  EXPECT_EQ(questions.size(), 2u);
  // The index backup made for the rebuild is removed again once the index file is restored.
  EXPECT_FALSE(Exists("Books.IBK"));
  auto cursor = bench.OpenCursor("Books");
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  EXPECT_FALSE(cursor->IndexExists("ByYear"));
  // Nothing of the definition was stored.
  EXPECT_EQ(cursor->FieldDesc(2).FieldName(), "Title");
  cursor.reset();
  // The record dropped before the abort stays dropped, in every index.
  EXPECT_EQ(Column("ByTitle", 1), (std::vector<std::string>{"1", "2", "3", "5", "6"}));
  EXPECT_EQ(Column("", 1), (std::vector<std::string>{"1", "2", "3", "5", "6"}));
  EXPECT_EQ(bench.OpenCursor("Books")->GetRecordCount(), 5);
}

TEST_F(RestructureTest, StopAskingAndNoCallbackDropSilently) {
  for (bool withCallback : {true, false}) {
    SCOPED_TRACE(withCallback);
    questions.clear();
    CreateBooks(6, 3);
    TRestructureDefinition d = StoredDefinition();
    d.SecondaryIndexes.push_back(IndexOn("ByYear", 3, true));
    if (withCallback) {
      // Answering stopAsking on the first question leaves the two later duplicates to be dropped
      // without asking.
      Restructure(d, [](int) { return std::pair{true, true}; });
    } else {
      Restructure(d);
    }
    EXPECT_EQ(questions.size(), withCallback ? 1u : 0u);
    // Both ways, the three duplicates are gone and three years remain in ByYear.
    EXPECT_EQ(Column("ByYear", 1).size(), 3u);
  }
}

// --- Full rebuild ---------------------------------------------------------------

TEST_F(RestructureTest, AStringBecomingAnIntegerConvertsWhatItCanAndAsksAboutTheRest) {
  // The titles "12", "abc" and "7" become records 1 to 3.
  CreateBooks(3, 1000, {"12", "abc", "7"});
  const std::vector<std::int32_t> ids = RecordIds();
  // Whether a BLOB file existed decides whether a .BBK backup is expected afterwards.
  const bool hadBlobFile = Exists("Books.BLB");
  TRestructureDefinition d = StoredDefinition();
  // Replaces field 2 with an integer field of the same name. A type change needs every record
  // rewritten, not just the indexes.
  d.Fields[1] = MakeField(2, "Title", dtInteger);
  Restructure(d, [](int) { return std::pair{false, true}; });

  EXPECT_EQ(questions, (std::vector<TQuestion>{{dlValueLost, "Title"}}));
  // "abc" has no integer value, so it becomes 0 and raises a single dlValueLost question naming
  // the field.
  EXPECT_EQ(Column("", 2), (std::vector<std::string>{"12", "0", "7"}));
  // The index over the field follows its new type.
  EXPECT_EQ(Column("ByTitle", 1), (std::vector<std::string>{"2", "3", "1"}));
  EXPECT_EQ(RecordIds(), ids);
  EXPECT_EQ(progress.back(), 100);
  // A backup was asked for: the old files stay beside the new table, and
  // nothing is left in the work directory.
  EXPECT_TRUE(Exists("Books.DBK"));
  EXPECT_TRUE(Exists("Books.IBK"));
  EXPECT_EQ(Exists("Books.BBK"), hadBlobFile);
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}

TEST_F(RestructureTest, ADroppedFieldAsksOnceWhenTheAnswerStopsTheQuestions) {
  for (bool withCallback : {true, false}) {
    SCOPED_TRACE(withCallback);
    questions.clear();
    CreateBooks(4);
    const std::vector<std::int32_t> ids = RecordIds();
    TRestructureDefinition d = StoredDefinition();
    // Dropping Year, the last field, means every record loses a value, so a full rebuild runs.
    d.Fields.pop_back();
    d.NoBackup = true;
    if (withCallback) {
      Restructure(d, [](int) { return std::pair{true, true}; });
    } else {
      Restructure(d);
    }
    if (withCallback) {
      // stopAsking on the first question means four records lose their Year but only one question
      // is recorded.
      EXPECT_EQ(questions, (std::vector<TQuestion>{{dlFieldDropped, "Year"}}));
    } else {
      EXPECT_TRUE(questions.empty());
    }
    EXPECT_EQ(Column("ByTitle", 1), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(bench.OpenCursor("Books")->FieldCount, 2);
    EXPECT_EQ(RecordIds(), ids);
    EXPECT_FALSE(Exists("Books.DBK"));
    EXPECT_FALSE(Exists("Books.IBK"));
    EXPECT_FALSE(Exists("Books.BBK"));
  }
}

TEST_F(RestructureTest, AnAbortedFullRebuildLeavesTheOldTableUntouched) {
  CreateBooks(4);
  TRestructureDefinition d = StoredDefinition();
  d.Fields.pop_back();
  // The first answer's go = false aborts the rebuild at the first dropped value.
  Restructure(d, [](int) { return std::pair{false, false}; });

  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(bench.OpenCursor("Books")->FieldCount, 3);
  // Years 1990 + n for n = 1 to 4 are all still in the table.
  EXPECT_EQ(Column("", 3), (std::vector<std::string>{"1991", "1992", "1993", "1994"}));
  EXPECT_FALSE(Exists("Books.DBK"));
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}

TEST_F(RestructureTest, AUniqueIndexOverDuplicatesInAFullRebuildLeavesThemOut) {
  CreateBooks(6, 3);
  TRestructureDefinition d = StoredDefinition();
  // Changing Year to an integer forces a full rebuild, while the unique ByYear drops the same
  // three duplicates as the index-only case.
  d.Fields[2] = MakeField(3, "Year", dtInteger);
  d.SecondaryIndexes.push_back(IndexOn("ByYear", 3, true));
  Restructure(d, [](int) { return std::pair{false, true}; });

  const TQuestion keyViolation{dlKeyViolation, "ByYear"};
  EXPECT_EQ(questions, (std::vector<TQuestion>(3, keyViolation)));
  EXPECT_EQ(Column("ByYear", 1), (std::vector<std::string>{"3", "1", "2"}));
}

TEST(RestructureInMemoryTest, AFullRebuildKeepsNoBackups) {
  // The true argument builds an in-memory bench, so FileExistsInStore checks that store, not the
  // disk.
  TCursorBench bench(true);
  const TTableCreateParams params = CursorTableParams();
  bench.CreateTable("Books", params, 3);
  TRestructureDefinition d;
  {
    auto cursor = bench.OpenCursor("Books");
    // The definition keeps fields 1 and 2 and the primary index, with no secondary indexes. Year
    // is dropped without any callback.
    for (std::uint16_t i = 1; i <= 2; ++i) d.Fields.push_back(cursor->FieldDesc(i));
    d.BlobBlockSize = cursor->GetBlobBlockSize();
    cursor->GetIndexDescriptor(kPrimarySlot, d.PrimaryIndex);
  }
  auto cursor = bench.NewCursor("Books");
  cursor->SetExclusive(true);
  cursor->SetInMemory(true);
  cursor->RestructureTable(d);

  for (const char* file : {"Books.DBK", "Books.IBK", "Books.BBK"}) EXPECT_FALSE(FileExistsInStore(file, true)) << file;
  auto reopened = bench.OpenCursor("Books");
  EXPECT_EQ(reopened->FieldCount, 2);
  // No secondary index was listed, so ByTitle is gone; all three records remain.
  EXPECT_EQ(reopened->GetIndexCount(), 0);
  EXPECT_EQ(reopened->GetRecordCount(), 3);
}

TEST_F(RestructureTest, RefusedCallsChangeNothing) {
  CreateBooks(3);
  TRestructureDefinition d = StoredDefinition();
  // A blank field name is refused with MOLVEX_INVALIDFIELDNAME, and the new ByYear index in the
  // same definition is not built.
  d.Fields[1].SetFieldName(" ");
  d.SecondaryIndexes.push_back(IndexOn("ByYear", 3, false));
  auto cursor = bench.NewCursor("Books");
  cursor->SetExclusive(true);
  EXPECT_EQ(RaisedCode([&] { cursor->RestructureTable(d); }), MOLVEX_INVALIDFIELDNAME);

  d = StoredDefinition();
  d.SecondaryIndexes.push_back(IndexOn("ByYear", 3, false));
  auto shared = bench.NewCursor("Books");
  // A cursor that is not exclusive is refused with MOLVEX_NEEDEXCLACCESS before anything is done.
  EXPECT_EQ(RaisedCode([&] { shared->RestructureTable(d); }), MOLVEX_NEEDEXCLACCESS);
  auto open = bench.OpenCursor("Books", true);
  // An already open cursor is refused with MOLVEX_TABLEOPEN.
  EXPECT_EQ(RaisedCode([&] { open->RestructureTable(d); }), MOLVEX_TABLEOPEN);
  open.reset();

  // After all three refusals, only ByTitle exists and no index backup was made.
  EXPECT_EQ(bench.OpenCursor("Books")->GetIndexCount(), 1);
  EXPECT_FALSE(Exists("Books.IBK"));
}

}  // namespace
}  // namespace molvex
