/*
 * Tests verify and repair of a table through TDataCursor::RepairTable, along with EmptyTable and
 * the index rebuild that an exclusive open does after a collator change. The MaintenanceTest
 * fixture creates "books" with records 1 to 5 and record 4 deleted. Damage changes a stored record
 * behind the indexes' back, Run verifies or repairs with a fresh closed exclusive cursor while
 * TRunReport collects its log lines and progress, and Files snapshots the data and index files
 * byte for byte. Most tests follow one pattern: inject a fault, verify without a byte changing,
 * repair with the expected messages, then verify clean.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/storage/tests/stress_client_helpers.h"
#include "engine/support/collation.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::CursorTableParams;
using lumora::testing::FileBytes;
using lumora::testing::PutInteger;
using lumora::testing::PutString;
using lumora::testing::MakeIndexDesc;
using lumora::testing::TCursorBench;

// What one verify or repair run reported.
struct TRunReport {
  // RepairTable's return: true for a sound table, false whenever a fault was found, even one the
  // repair mended.
  bool Result = false;
  std::vector<std::string> Log;
  // Each (step name, percent) pair, in the order reported.
  std::vector<std::pair<std::string, int>> Progress;

  // Whole-line match only; a prefix of a logged line does not count.
  bool Logged(const std::string& line) const {
    for (const std::string& l : Log) {
      if (l == line) return true;
    }
    return false;
  }
  // The percentages reported for one step, in order; empty when the step never ran.
  std::vector<int> Steps(const std::string& step) const {
    std::vector<int> out;
    for (const auto& [text, percent] : Progress) {
      if (text == step) out.push_back(percent);
    }
    return out;
  }
};

class MaintenanceTest : public ::testing::Test {
 public:
  static constexpr const char* kTable = "books";

  // Every test starts with records 1, 2, 3 and 5 active and record 4 deleted: four active records.
  void SetUp() override { bench_.CreateTable(kTable, CursorTableParams(), 5, {4}); }

  TRunReport Run(bool verifyOnly, bool force = false) {
    TRunReport report;
    auto cursor = bench_.NewCursor(kTable);
    // RepairTable refuses a cursor that is not exclusive or that is already open, as
    // PreconditionsComeFirst shows.
    cursor->SetExclusive(true);
    // Both callbacks capture report by reference, which is valid because the cursor and its
    // callbacks end with this call.
    cursor->SetRepairLogCallback([&report](TDataCursor*, std::string_view line) {
      report.Log.emplace_back(line);
      return true;
    });
    cursor->SetRepairProgressCallback([&report](TDataCursor*, std::string_view step, int percent) {
      report.Progress.emplace_back(std::string(step), percent);
      return true;
    });
    report.Result = cursor->RepairTable(verifyOnly, false, force, true, true);
    // Whatever the outcome, the run leaves the cursor closed and out of repair mode.
    EXPECT_FALSE(cursor->Active);
    EXPECT_FALSE(cursor->RepairMode);
    return report;
  }

  // Changes record n of the table in place, the indexes left alone.
  void Damage(std::int32_t n, const std::function<void(TDataCursor&, TRecord&)>& change) {
    // The record is reached through the data file, not a cursor write, so no index key changes
    // with it.
    auto cursor = bench_.OpenCursor(kTable, true);
    TDataFile& data = cursor->Table->DataFile();
    TRecord* record = data.GetRecord(cursor.get(), n, rdForward, false, false);
    change(*cursor, *record);
    record->Modified = true;
    data.ReleaseRecord(record);
    // Written to disk before Close, so the next Run sees the damage.
    cursor->Table->FlushTable(false, true, true, true, false);
    cursor->Close(false);
  }

  std::string Files() const {
    // Both files joined with "|" into one string for a single comparison.
    return FileBytes(bench_.FilePath("books.DAT")) + "|" + FileBytes(bench_.FilePath("books.IDX"));
  }

  TCursorBench bench_;
};

TEST_F(MaintenanceTest, SoundTableVerifiesWithOnlyStartAndEndLinesAndFullProgress) {
  // Forty records, so the record phase can report every 5 percent.
  bench_.CreateTable("big", CursorTableParams(), 40);
  TRunReport report;
  auto cursor = bench_.NewCursor("big");
  cursor->SetExclusive(true);
  cursor->SetRepairLogCallback([&report](TDataCursor*, std::string_view line) {
    report.Log.emplace_back(line);
    return true;
  });
  cursor->SetRepairProgressCallback([&report](TDataCursor*, std::string_view step, int percent) {
    report.Progress.emplace_back(std::string(step), percent);
    return true;
  });
  EXPECT_TRUE(cursor->RepairTable(true, false, false, true, true));

  ASSERT_EQ(report.Log.size(), 2u);
  // rfind(prefix, 0) == 0 holds only when the line starts with prefix.
  EXPECT_EQ(report.Log[0].rfind("Verification of table big started at ", 0), 0u) << report.Log[0];
  EXPECT_EQ(report.Log[1].rfind("Verification of table big completed at ", 0), 0u) << report.Log[1];
  // "YYYY-MM-DD HH:MM:SS"
  EXPECT_EQ(report.Log[1].size(), std::string("Verification of table big completed at ").size() + 19);

  // The header step reports only its start and end.
  EXPECT_EQ(report.Steps("Verifying headers"), (std::vector<int>{0, 100}));
  std::vector<int> fives;
  // fives holds 5, 10, ..., 100: twenty reports.
  for (int p = 5; p <= 100; p += 5) fives.push_back(p);
  EXPECT_EQ(report.Steps("Verifying record, index, and BLOB data"), fives);
  // The index phase reports 50 after the first of the two indexes and 100 after the second.
  EXPECT_EQ(report.Steps("Verifying index data"), (std::vector<int>{50, 100}));
}

TEST_F(MaintenanceTest, EmptyTableReportsEveryPhaseComplete) {
  // Zero records: CreateTable returns right after creating the table.
  bench_.CreateTable("none", CursorTableParams(), 0);
  auto cursor = bench_.NewCursor("none");
  cursor->SetExclusive(true);
  std::vector<std::pair<std::string, int>> progress;
  cursor->SetRepairProgressCallback([&progress](TDataCursor*, std::string_view step, int percent) {
    progress.emplace_back(std::string(step), percent);
    return true;
  });
  // Without a log callback the run is as quiet as asked. The index phase
  // counts indexes (two), not records.
  EXPECT_TRUE(cursor->RepairTable(true, false, false, false, true));
  // With no records the record phase reports 100 at once.
  EXPECT_EQ(progress, (std::vector<std::pair<std::string, int>>{{"Verifying headers", 0},
                                                                 {"Verifying headers", 100},
                                                                 {"Verifying record, index, and BLOB data", 100},
                                                                 {"Verifying index data", 50},
                                                                 {"Verifying index data", 100}}));
}

TEST_F(MaintenanceTest, PreconditionsComeFirst) {
  auto shared = bench_.NewCursor(kTable);
  // A cursor that is not exclusive is refused before anything else is checked.
  EXPECT_EQ(RaisedCode([&] { shared->RepairTable(true, false, false, false, false); }), MOLVEX_NEEDEXCLACCESS);
  auto open = bench_.OpenCursor(kTable, true);
  // An open cursor is refused even when exclusive; it is closed next so later cursors can open the
  // table.
  EXPECT_EQ(RaisedCode([&] { open->RepairTable(true, false, false, false, false); }), MOLVEX_TABLEOPEN);
  open->Close(false);
  auto readOnly = bench_.NewCursor(kTable);
  readOnly->SetExclusive(true);
  readOnly->SetReadOnly(true);
  // A read-only cursor cannot repair and gets MOLVEX_OSEACCES.
  EXPECT_EQ(RaisedCode([&] { readOnly->RepairTable(false, false, false, false, false); }), MOLVEX_OSEACCES);
  // Verifying needs no write access.
  EXPECT_TRUE(readOnly->RepairTable(true, false, false, false, false));
}

// Each fault: verify finds it without changing a byte, repair mends it with
// its message, and the table verifies afterwards.
struct TFault {
  const char* Name;
  std::function<void(MaintenanceTest&)> Inject;
  // Lines the repair must log; an empty list asks only for the general failure result.
  std::vector<std::string> RepairLines;
};

TEST_F(MaintenanceTest, InjectedFaultsAreFoundByVerifyAndMendedByRepair) {
  // The index rebuild's messages, expected for faults that leave the indexes out of step with the
  // records.
  const std::string rebuildStart = "Indexes do not match record data and are invalid, starting to fix indexes";
  const std::string rebuildEnd = "Invalid indexes fixed";
  const std::vector<TFault> faults = {
      {"two records with one id",
       [](MaintenanceTest& t) {
         // Record 3 gets unique id 2, the same as record 2.
         t.Damage(3, [](TDataCursor&, TRecord& r) { r.SetUniqueId(2); });
       },
       {"Logical record ID for physical record # 3 is invalid, error fixed", rebuildStart, rebuildEnd}},
      {"deleted record left in the indexes",
       [](MaintenanceTest& t) {
         // Record 2 goes onto the free chain while its index keys stay.
         t.Damage(2, [](TDataCursor& c, TRecord& r) { c.Table->DataFile().FreeRecord(r); });
       },
       {rebuildStart, rebuildEnd}},
      {"wrong auto-increment counter",
       [](MaintenanceTest& t) {
         auto cursor = t.bench_.OpenCursor(kTable, true);
         // The counter is set to 2, below ids that already reach 5.
         cursor->SetLastAutoIncValue(2);
         cursor->Table->FlushTable(false, true, false, false, true);
         cursor->Close(false);
       },
       {"Invalid next available record ID (auto-increment), error fixed"}},
      {"stray bytes after the last record",
       [](MaintenanceTest& t) {
         // Append mode: the five bytes "stray" go after the last record.
         std::ofstream out(t.bench_.FilePath("books.DAT"), std::ios::binary | std::ios::app);
         out << "stray";
       },
       {}},
  };
  for (const TFault& fault : faults) {
    SCOPED_TRACE(fault.Name);
    // The table is created anew for each fault, so faults never stack.
    bench_.CreateTable(kTable, CursorTableParams(), 5, {4});
    fault.Inject(*this);

    const std::string before = Files();
    const TRunReport verify = Run(true);
    EXPECT_FALSE(verify.Result);
    // More than the start and end lines: the verify names the fault.
    EXPECT_GT(verify.Log.size(), 2u);
    // Verify leaves both files byte for byte as they were.
    EXPECT_EQ(Files(), before) << "a verify wrote to the files";

    const TRunReport repair = Run(false);
    // Repair still returns false, since it found a fault before mending it.
    EXPECT_FALSE(repair.Result);
    for (const std::string& line : fault.RepairLines) EXPECT_TRUE(repair.Logged(line)) << line;

    const TRunReport again = Run(true);
    EXPECT_TRUE(again.Result);
    // A clean verify logs only its start and completion lines.
    EXPECT_EQ(again.Log.size(), 2u);
  }
}

// Index keys that no record backs, made by writing keys into the index
// file directly. Some of them the record-side checks never meet: a key of
// an append that was to reuse deleted record 4's slot, and a second key of
// record 3 under a title it does not have. Verify walks every index
// against the records as well (each key names an active record whose key
// it is, one key per record), names the fault and changes nothing; repair
// rebuilds the indexes, and a second verify is clean.
TEST_F(MaintenanceTest, KeysThatNoRecordBacksAreFoundByVerifyAndMendedByRepair) {
  // A key built from record n of the table, with the title and id changed
  // where asked, written into index slot.
  auto addKey = [](TDataCursor& c, std::uint8_t slot, std::int32_t n, const char* title, std::int32_t id) {
    TDataFile& data = c.Table->DataFile();
    TRecord* stored = data.GetRecord(&c, n, rdForward, false, false);
    // A copy of record n's bytes, released before the key is built, so the stored record itself
    // stays as it was.
    std::vector<std::uint8_t> r(stored->GetBuffer(), stored->GetBuffer() + c.RecordSize);
    data.ReleaseRecord(stored);
    r[0] = 0;
    if (title != nullptr) PutString(c.FieldDesc(2), r.data(), title);
    if (id != 0) {
      PutInteger(c.FieldDesc(1), r.data(), id);
      // The id goes into both field 1 and the record's own id, so the key agrees with that id
      // throughout.
      TDataCursor::SetRecordId(r.data(), id);
    }
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    c.SelectIndex(slot);
    c.BuildKey(r.data(), key.data());
    // The key points at record n whatever that record's state.
    c.InsertKey(key.data(), static_cast<std::uint32_t>(n));
  };
  struct TKeyFault {
    const char* Name;
    std::function<void(TDataCursor&)> Inject;
    std::string VerifyLine;
  };
  const std::vector<TKeyFault> faults = {
      {"a key pointing at a deleted record",
       [&](TDataCursor& c) {
         // Keys for deleted record 4 in slots 0 and 1, as if a record with id 99 had been appended
         // into its slot.
         addKey(c, 0, 4, "Appended", 99);
         addKey(c, 1, 4, "Appended", 99);
       },
       "Invalid key for physical record # 4 in index Primary"},
      {"a key whose record's key differs",
       [&](TDataCursor& c) { addKey(c, 1, 3, "Other title", 0); },
       "Invalid key for physical record # 3 in index ByTitle"},
      {"a second deleted-record key",
       [&](TDataCursor& c) { addKey(c, kSysDeletedSlot, 5, nullptr, 77); },
       "Invalid key for physical record # 5 in index Sys Deleted"},
      {"a missing key",
       [&](TDataCursor& c) {
         std::vector<std::uint8_t> key(kKeyBufferSize, 0);
         TRecord* stored = c.Table->DataFile().GetRecord(&c, 2, rdForward, false, false);
         c.SelectIndex(1);
         c.BuildKey(stored->GetBuffer(), key.data());
         c.Table->DataFile().ReleaseRecord(stored);
         // Record 2's ByTitle key is removed while the record stays active.
         c.RemoveKey(key.data());
       },
       "Indexes do not match record data and are invalid"},
      {"an active-record count that differs from the records",
       [](TDataCursor& c) { c.Table->IndexFile().SetRecordCount(7); },
       "Indexes do not match record data and are invalid"},
  };
  for (const TKeyFault& fault : faults) {
    SCOPED_TRACE(fault.Name);
    bench_.CreateTable(kTable, CursorTableParams(), 5, {4});
    {
      auto cursor = bench_.OpenCursor(kTable, true);
      fault.Inject(*cursor);
      // The inserted or removed keys reach the index file before Close.
      cursor->Table->FlushTable(false, true, true, true, false);
      cursor->Close(false);
    }
    const std::string before = Files();
    const TRunReport verify = Run(true);
    EXPECT_FALSE(verify.Result);
    // The log is printed when the expected line is missing.
    EXPECT_TRUE(verify.Logged(fault.VerifyLine)) << ::testing::PrintToString(verify.Log);
    EXPECT_TRUE(verify.Logged("Indexes do not match record data and are invalid"));
    EXPECT_EQ(Files(), before) << "a verify wrote to the files";

    const TRunReport repair = Run(false);
    EXPECT_FALSE(repair.Result);
    EXPECT_TRUE(repair.Logged("Invalid indexes fixed"));
    const TRunReport again = Run(true);
    EXPECT_TRUE(again.Result) << ::testing::PrintToString(again.Log);
    auto cursor = bench_.OpenCursor(kTable);
    // The rebuild keeps all four active records.
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    cursor->SetIndexName("ByTitle");
    std::vector<std::uint8_t> r(cursor->RecordSize, 0);
    std::vector<std::int32_t> ids;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(r.data()) == 0) ids.push_back(TDataCursor::GetRecordId(r.data()));
    // ByTitle orders "Title 1", "Title 2", "Title 3", "Title 5": ids 1, 2, 3, 5. Record 4 stays
    // deleted and no extra key survives.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 5}));
  }
}

TEST_F(MaintenanceTest, VerifyOnlyNamesAMismatchOfIndexesWithoutFixing) {
  Damage(2, [](TDataCursor& c, TRecord& r) { c.Table->DataFile().FreeRecord(r); });
  const TRunReport verify = Run(true);
  EXPECT_FALSE(verify.Result);
  EXPECT_TRUE(verify.Logged("Indexes do not match record data and are invalid"));
  // A verify never enters the "Repairing indexes" step.
  EXPECT_TRUE(verify.Steps("Repairing indexes").empty());
}

TEST_F(MaintenanceTest, ForcedRebuildOfASoundTableLogsNoIndexMessages) {
  // force = true: a rebuild of a table that has no fault.
  const TRunReport repair = Run(false, true);
  EXPECT_TRUE(repair.Result);
  // Only start and end lines: the forced rebuild logs nothing about indexes.
  EXPECT_EQ(repair.Log.size(), 2u);
  EXPECT_EQ(repair.Log[0].rfind("Repair of table books started at ", 0), 0u);
  EXPECT_EQ(repair.Steps("Rebuilding indexes").back(), 100);
  EXPECT_EQ(repair.Steps("Repairing headers"), (std::vector<int>{0, 100}));
  EXPECT_TRUE(Run(true).Result);
  auto cursor = bench_.OpenCursor(kTable);
  EXPECT_EQ(cursor->GetRecordCount(), 4);
}

TEST_F(MaintenanceTest, RecordWhoseUniqueKeyCollidesDuringRebuildIsDeleted) {
  // Record 3 takes the primary key of record 2 behind the index's back.
  Damage(3, [](TDataCursor& c, TRecord& r) { PutInteger(c.FieldDesc(1), r.GetBuffer(), 2); });
  // The forced rebuild meets the collision while rebuilding the keys.
  const TRunReport repair = Run(false, true);
  EXPECT_FALSE(repair.Result);
  EXPECT_TRUE(
      repair.Logged("Error rebuilding index keys for physical record # 3, error fixed but physical record deleted"));
  EXPECT_TRUE(Run(true).Result);
  auto cursor = bench_.OpenCursor(kTable);
  // Four active records less the dropped record 3 leaves three.
  EXPECT_EQ(cursor->GetRecordCount(), 3);
}

TEST_F(MaintenanceTest, EmptyTableNeedsExclusiveAndStartsNumbersAgain) {
  auto shared = bench_.OpenCursor(kTable);
  // Refused, and the record count stays at 4.
  EXPECT_EQ(RaisedCode([&] { shared->EmptyTable(); }), MOLVEX_NEEDEXCLACCESS);
  EXPECT_EQ(shared->GetRecordCount(), 4);
  shared->Close(false);

  auto cursor = bench_.OpenCursor(kTable, true);
  cursor->EmptyTable();
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  EXPECT_EQ(cursor->GetPhysicalRecordCount(), 0);
  // Record numbers start again from 1.
  EXPECT_EQ(cursor->Table->DataFile().NewRecordNumber(), 1);
  cursor->Close(false);

  // The emptied table verifies clean after the cursor closes.
  EXPECT_TRUE(Run(true).Result);
  auto again = bench_.OpenCursor(kTable);
  EXPECT_EQ(again->GetRecordCount(), 0);
  EXPECT_EQ(again->GetPhysicalRecordCount(), 0);
}

TEST_F(MaintenanceTest, ForgedCollatorVersionRebuildsTheIndexesAtAnExclusiveOpen) {
  constexpr std::uint16_t kGerman = 0x0407;
  TTableCreateParams params = CursorTableParams();
  params.LanguageId = kGerman;
  // Six records with record 2 deleted: five active.
  bench_.CreateTable("german", params, 6, {2});
  {
    std::fstream idx(bench_.FilePath("german.IDX"), std::ios::binary | std::ios::in | std::ios::out);
    // Four bytes of the index file are overwritten at a fixed offset.
    idx.seekp(3980);
    idx.write("\x01\x02\x03\x04", 4);
  }
  // Another session may hold the table: the keys cannot be rebuilt.
  auto shared = bench_.NewCursor("german");
  // The open without exclusive access is refused with MOLVEX_CANNOTLOADLDDRV, and the cursor stays
  // inactive.
  EXPECT_EQ(RaisedCode([&] { shared->Open(); }), MOLVEX_CANNOTLOADLDDRV);
  EXPECT_FALSE(shared->Active);

  auto cursor = bench_.OpenCursor("german", true);
  // The exclusive open succeeds and stores CollatorVersion(kGerman, 0).
  EXPECT_EQ(cursor->Table->IndexFile().StoredCollatorVersion(), CollatorVersion(kGerman, 0));
  // The rebuild at open kept all five active records.
  EXPECT_EQ(cursor->GetRecordCount(), 5);
  cursor->Close(false);

  auto verify = bench_.NewCursor("german");
  verify->SetExclusive(true);
  // The rebuilt indexes verify clean.
  EXPECT_TRUE(verify->RepairTable(true, false, false, false, false));
  auto again = bench_.OpenCursor("german");
  EXPECT_EQ(again->GetRecordCount(), 5);
}

TEST_F(MaintenanceTest, ACollatorChangeThatMergesUniqueKeysRefusesTheOpenInsteadOfDeleting) {
  constexpr std::uint16_t kGerman = 0x0407;
  TTableCreateParams params = CursorTableParams();
  params.LanguageId = kGerman;
  // UniqueTitle: a unique index over the title field.
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "UniqueTitle", {2}, true));
  // Keys an older collator told apart: the current one orders them as one.
  const char* titles[] = {"Strasse", "Stra\xC3\x9F" "e", "Weg"};
  // The filler sets only id and title, and Year stays zero. n starts at 1, hence titles[n - 1].
  bench_.CreateTable("german", params, 3, [&](std::uint8_t* r, int n) {
    PutInteger(params.Fields[0], r, n);
    PutString(params.Fields[1], r, titles[n - 1]);
  });
  {
    std::fstream idx(bench_.FilePath("german.IDX"), std::ios::binary | std::ios::in | std::ios::out);
    idx.seekp(3980);
    idx.write("\x01\x02\x03\x04", 4);
  }
  // Snapshot of the data file before the open is attempted.
  const std::string before = FileBytes(bench_.FilePath("german.DAT"));
  auto cursor = bench_.NewCursor("german");
  cursor->SetExclusive(true);
  // The open is refused with MOLVEX_KEYVIOL instead of deleting a record whose key merged with
  // another.
  EXPECT_EQ(RaisedCode([&] { cursor->Open(); }), MOLVEX_KEYVIOL);
  EXPECT_FALSE(cursor->Active);
  // The data file is unchanged: no record was deleted or rewritten.
  EXPECT_EQ(FileBytes(bench_.FilePath("german.DAT")), before);
  // Still refused: the stored version was kept for a repair to deal with.
  EXPECT_EQ(RaisedCode([&] { cursor->Open(); }), MOLVEX_KEYVIOL);
}

// A process that died between its writes can leave the BLOB file's free
// chain naming blocks that a value took since; the next value written would
// be put into them. Verify names the chain and repair lays it anew.
TEST(MaintenanceBlobs, AFreeChainNamingAValuesBlocksIsRepairedBeforeANewValueTakesThem) {
  lumora::testing::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  // The stress helpers build their own table in their own temporary directory, apart from the
  // fixture's bench.
  lumora::testing::CreateStressTable(folder);
  // Fixed seed 3, so the rows are the same on every run.
  lumora::testing::TStressRandom random(3);
  lumora::testing::TStressRow kept = lumora::testing::RandomRow(random, 1);
  kept.Notes = random.Words(400, 3000);
  {
    lumora::testing::TStressClient client(folder);
    client.Append(kept);
    // The free chain is made to start at the value's first block.
    client.Cursor->Close(false);
    client.Cursor->SetExclusive(true);
    client.Cursor->Open();
    std::vector<std::uint8_t> record(client.Cursor->RecordSize);
    client.Cursor->SetToBegin();
    // The one appended record is the first record found.
    ASSERT_EQ(client.Cursor->GetNextRecord(record.data()), 0);
    const std::uint16_t notes = 4;
    // The Notes field's value after its null byte: the value's first block number, a little-endian
    // 32-bit integer.
    const std::int32_t first = GetLEInt32(record.data() + client.Cursor->FieldDesc(notes).FieldOffset() + 1);
    ASSERT_GT(first, 0);
    // The free chain now starts at a block the kept value holds.
    client.Cursor->Table->BlobFile().SetFreeHead(static_cast<std::uint32_t>(first));
    client.Cursor->Close(false);
  }
  auto logged = [](const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  std::vector<std::string> log;
  // Second argument true: verify only; it fails and names the chain.
  EXPECT_FALSE(lumora::testing::RunTableRepair(folder, true, log));
  EXPECT_TRUE(logged(log, "Invalid free BLOB block chain"));
  log.clear();
  EXPECT_FALSE(lumora::testing::RunTableRepair(folder, false, log));
  EXPECT_TRUE(logged(log, "Invalid free BLOB block chain, error fixed"));
  log.clear();
  // After the repair the table verifies clean.
  EXPECT_TRUE(lumora::testing::RunTableRepair(folder, true, log));

  {
    lumora::testing::TStressClient client(folder);
    lumora::testing::TStressRow added = lumora::testing::RandomRow(random, 2);
    added.Notes = random.Words(400, 3000);
    // The new value must not land in the kept value's blocks, so both read back unchanged.
    client.Append(added);
    EXPECT_EQ(client.Read(1), kept);
    EXPECT_EQ(client.Read(2), added);
  }
  // The log is not cleared here; only the result is checked.
  EXPECT_TRUE(lumora::testing::RunTableRepair(folder, true, log));
}

// A value's own block chain broken: its first block points past the file's
// last block. Verify names it without writing a byte; repair cuts the chain
// there and mends the value's size, after which the table verifies.
TEST_F(MaintenanceTest, BrokenBlobChainIsFoundByVerifyAndCutByRepair) {
  constexpr std::uint16_t kNotes = 4;
  // BLOB fields included, no records yet.
  bench_.CreateTable(kTable, CursorTableParams(true));
  {
    auto cursor = bench_.OpenCursor(kTable);
    std::vector<std::uint8_t> record(cursor->RecordSize, 0);
    for (std::int32_t id = 1; id <= 3; ++id) {
      // A fresh initialised record buffer for each id.
      cursor->InitRecord(record.data());
      cursor->SetFieldValue(1, record.data(), &id);
      cursor->SetFieldValue(2, record.data(), "Title");
      if (id == 2) {
        // Three blocks of 512 bytes.
        const std::string notes(1200, 'n');
        std::int32_t size = 0;
        // The BLOB is opened read-write before PutBlob writes the 1200 bytes at offset 0.
        ASSERT_EQ(cursor->OpenBlob(kNotes, record.data(), TDataCursor::bmReadWrite, false, false, size), 0);
        ASSERT_EQ(cursor->PutBlob(kNotes, record.data(), 0, notes.data(), 1200, false), 0);
      }
      cursor->AppendRecord(record.data(), false);
      // The cursor's BLOB buffers are freed after each append, before the next record is built.
      cursor->FreeAllBlobs(true);
    }
  }
  {
    auto cursor = bench_.OpenCursor(kTable);
    TRecord* record = cursor->ReadRecord(2, false, false, false);
    // The Notes field's first block number, read after its null byte.
    const std::int32_t first = GetLEInt32(record->GetBuffer() + cursor->FieldDesc(kNotes).FieldOffset() + 1);
    cursor->ReleaseRecord(record);
    ASSERT_GT(first, 0);
    TBlock* block = nullptr;
    ASSERT_TRUE(cursor->FetchBlobBlock(static_cast<std::uint32_t>(first), block, 0, false));
    // The next-block pointer goes past the last block of the file.
    block->SetNextBlock(9999);
    block->MarkModified();
    cursor->ReleaseBlobBlock(block);
    // The changed block is written to the BLOB file before the verify.
    cursor->Table->FlushTable(false, true, false, false, true);
  }
  // The BLOB file is part of the snapshot too, since the damage is there.
  const auto files = [this] { return Files() + "|" + FileBytes(bench_.FilePath("books.BLB")); };
  const std::string before = files();

  const TRunReport verify = Run(true);
  EXPECT_FALSE(verify.Result);
  EXPECT_TRUE(verify.Logged("Invalid intra-block pointer in BLOB file for physical record # 2"));
  EXPECT_EQ(files(), before) << "a verify wrote to the files";

  const TRunReport repair = Run(false);
  EXPECT_FALSE(repair.Result);
  EXPECT_TRUE(repair.Logged("Invalid intra-block pointer in BLOB file for physical record # 2, error fixed"));
  // Cutting the chain also makes the stored size wrong, which the repair mends with its own
  // message.
  EXPECT_TRUE(repair.Logged("BLOB size mismatch in BLOB file for physical record # 2, error fixed"));

  const TRunReport again = Run(true);
  EXPECT_TRUE(again.Result);
  EXPECT_EQ(again.Log.size(), 2u);
  // What the cut left of the value reads back: its first block.
  auto cursor = bench_.OpenCursor(kTable);
  std::vector<std::uint8_t> record(cursor->RecordSize, 0);
  cursor->SetToBegin();
  // The first call reads record 1; the checked call below reads record 2.
  cursor->GetNextRecord(record.data());
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  std::int32_t size = 0;
  // Opened read-only to read back the size the repair left.
  ASSERT_EQ(cursor->OpenBlob(kNotes, record.data(), TDataCursor::bmRead, false, true, size), 0);
  EXPECT_EQ(cursor->FreeBlob(kNotes, record.data(), false, true), 0);
  EXPECT_GT(size, 0);
  // More than nothing, less than 1200 bytes: the part the cut kept.
  EXPECT_LT(size, 1200);
}

}  // namespace
}  // namespace molvex
