/*
 * Tests the record sort: how TSortKeyLayout builds and compares keys, and whole-table sorts
 * through TDataFile::SortRecords, both from the cache and through spilled run files. It covers the
 * output options (distinct, limit, grouping, computed and filtered rows), removal of run files on
 * failure, and the checks SortTableRecords makes before it sorts. SortTable creates a fresh data
 * file with a fixed three-field layout, appends and deletes records through the record cache, and
 * reads them back as TRow values. RunsOf shrinks the cache so sorts spill runs into the private
 * directory, while CacheEverything enlarges it so they stay in memory. Several tests inspect the
 * runs from inside the first filter call, when they expect every run to exist.
 */
#include "engine/storage/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/index_file.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/table_owner_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "engine/support/path_utils.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace record_sort_test {

using lumora::testing::LayOutFields;
using lumora::testing::MakeField;
using lumora::testing::TFakeTableOwner;

// The language id that gives collated string comparison; 0 compares bytes instead.
constexpr std::uint16_t kEnglish = 0x0409;

// Name (string 20), Num (integer), Total (integer): a record of 41 bytes.
std::vector<TFieldDesc> SortFields() {
  std::vector<TFieldDesc> descs = {MakeField(0, "Name", dtString, 20), MakeField(0, "Num", dtInteger),
                                   MakeField(0, "Total", dtInteger)};
  LayOutFields(descs);
  return descs;
}

// Each field is a null flag byte followed by its value, after the record header. Name takes 22
// bytes from 9 (flag, 20 characters, a closing zero), and each integer takes 5, so 9 + 22 + 5 + 5
// = 41.
constexpr std::size_t kNameAt = 9;
constexpr std::size_t kNumAt = 31;
constexpr std::size_t kTotalAt = 36;

struct TRow {
  std::int32_t Number = 0;
  std::int32_t Id = 0;
  std::optional<std::string> Name;
  std::int32_t Num = 0;
  std::int32_t Total = 0;
};

// A zero flag byte means null, whatever follows it. Otherwise the text runs up to the zero that
// SetName leaves in the last of the 22 bytes.
std::optional<std::string> NameOf(const std::uint8_t* record) {
  if (record[kNameAt] == 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(record + kNameAt + 1));
}

void SetName(std::uint8_t* record, const std::optional<std::string>& name) {
  // All 22 bytes are cleared first, so a shorter name leaves no old characters behind and a
  // 20-character name still ends in a zero.
  std::memset(record + kNameAt, 0, 22);
  if (!name) return;
  record[kNameAt] = 1;
  std::memcpy(record + kNameAt + 1, name->data(), std::min<std::size_t>(name->size(), 20));
}

// Skips the flag byte. SetIntAt sets that byte to 1 so the value is not null.
std::int32_t IntAt(const std::uint8_t* record, std::size_t at) { return GetLEInt32(record + at + 1); }
void SetIntAt(std::uint8_t* record, std::size_t at, std::int32_t v) {
  record[at] = 1;
  PutLEInt32(record + at + 1, v);
}

// Field numbers start at 1. The copy changes only the direction.
TFieldDesc KeyField(const std::vector<TFieldDesc>& fields, std::uint16_t number, bool descending = false) {
  TFieldDesc d = fields[number - 1];
  d.SetDescending(descending);
  return d;
}

class SortTable {
 public:
  // Creates the file at path and writes its header and field descriptions straight away. An
  // encrypted table is given a password.
  SortTable(TFakeTableOwner& owner, const std::string& path, bool inMemory = false, bool encrypted = false,
            std::uint16_t languageId = 0, std::vector<TFieldDesc> fields = SortFields())
      : Fields(std::move(fields)), File(std::make_unique<TDataFile>(&owner)) {
    File->FileName = path;
    File->InMemory = inMemory;
    File->CreateHeader(languageId, 0, Fields, 0, "", encrypted ? "secret" : "", encrypted, 0, 0);
    File->WriteHeader(true);
    File->WriteFieldDescs();
  }

  void Append(const std::optional<std::string>& name, std::int32_t num = 0) {
    // Appends at the header's next record number. The record is initialised, given a name and Num,
    // marked modified, then released to the cache.
    TRecord* record = File->GetRecord(nullptr, File->Header().NextRecordNumber(), rdForward, false, false);
    record->InitRecord(true);
    SetName(record->GetBuffer(), name);
    SetIntAt(record->GetBuffer(), kNumAt, num);
    record->Modified = true;
    File->ReleaseRecord(record);
  }

  void Delete(std::int32_t number) {
    TRecord* record = File->GetRecord(nullptr, number, rdForward, false, false);
    // FreeRecord puts the record on the file's free chain, after which the header's FreeHead is
    // nonzero.
    File->FreeRecord(*record);
    record->Modified = true;
    File->ReleaseRecord(record);
  }

  // Reads records 1 to the record count. Number is the value at the record link offset, which
  // after a sort equals the record's position, and Id is the record's unique id. Each record is
  // expected to have status 0.
  std::vector<TRow> Rows() {
    std::vector<TRow> rows;
    for (std::int32_t n = 1; n <= File->GetRecordCount(); ++n) {
      TRecord* record = File->GetRecord(nullptr, n, rdForward, false, true);
      const std::uint8_t* b = record->GetBuffer();
      rows.push_back({GetLEInt32(b + kRecordLinkAt), record->GetUniqueId(), NameOf(b), IntAt(b, kNumAt),
                      IntAt(b, kTotalAt)});
      EXPECT_EQ(record->GetStatus(), 0) << "record " << n;
      File->ReleaseRecord(record);
    }
    return rows;
  }

  std::int64_t FileSize() { return File->GetFileSize(); }
  // The size of a file holding exactly the given number of records: the offset where the next
  // record would start. SizeFor(0) is therefore where record 1 begins.
  std::int64_t SizeFor(std::int32_t records) const {
    return static_cast<std::int64_t>(
        RecordOffset(static_cast<std::uint32_t>(Fields.size()), File->GetRecordSize(), records + 1));
  }

  std::vector<TFieldDesc> Fields;
  std::unique_ptr<TDataFile> File;
};

// An in-memory table keeps its run files in the engine's memory store, so they are listed through
// GetFileNames. Disk runs are found as .TMP files in the directory.
std::vector<std::string> RunFilesIn(const std::string& directory, bool inMemory) {
  std::vector<std::string> names;
  if (inMemory) {
    GetFileNames(names, directory + "*.TMP", true, true);
    return names;
  }
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() == ".TMP") names.push_back(entry.path().string());
  }
  return names;
}

class RecordSortTest : public ::testing::Test {
 protected:
  // Exclusive access and an internal primary index are what SortTableRecords needs. Run files go
  // into the private directory, which must exist before a sort.
  RecordSortTest() {
    owner.Exclusive = true;
    owner.InternalPrimary = true;
    owner.SessionSettings.PrivateDirectory = privateDir;
    std::filesystem::create_directory(privateDir);
  }

  // Every record stays in the cache, so the sort runs from memory.
  void CacheEverything() {
    owner.SessionSettings.RecordBufferMemory = 1u << 26;
    owner.SessionSettings.MaxRecordBuffers = 1u << 20;
  }
  // Runs of this many records, and a cache that cannot hold the table.
  void RunsOf(std::uint32_t records) { owner.SessionSettings.MaxRecordBuffers = records; }

  lumora::testing::TempDir dir;
  // Declared after dir, so dir exists before this is built. The trailing slash lets RunFilesIn
  // append a pattern directly.
  std::string privateDir = dir.file("private") + "/";
  TFakeTableOwner owner;
};

// --- Keys ---------------------------------------------------------------------

TEST_F(RecordSortTest, CompareSortKeysByLanguageDirectionAndCase) {
  // Each case sorts on Name alone over 41-byte records. Sign is the expected sign of A against B.
  struct Case {
    const char* Name;
    std::uint16_t Language;
    bool Descending;
    bool CaseInsensitive;
    std::optional<std::string> A, B;
    int Sign;  // of A against B, key fields only
  };
  // In bytes, B (0x42) sorts before a (0x61), while collation puts a first. Descending flips both
  // orders, and nulls move from first to last.
  const Case cases[] = {
      {"bytes: upper before lower", 0, false, false, "B", "a", -1},
      {"collation: a before B", kEnglish, false, false, "B", "a", 1},
      {"bytes descending", 0, true, false, "B", "a", 1},
      {"collation descending", kEnglish, true, false, "B", "a", -1},
      {"bytes: prefix first", 0, false, false, "ab", "abc", -1},
      {"bytes descending: prefix last", 0, true, false, "ab", "abc", 1},
      {"collation descending: prefix last", kEnglish, true, false, "ab", "abc", 1},
      {"null first", 0, false, false, std::nullopt, "", -1},
      {"collated null first", kEnglish, false, false, std::nullopt, "a", -1},
      {"null last descending", 0, true, false, std::nullopt, "a", 1},
      {"collated null last descending", kEnglish, true, false, std::nullopt, "a", 1},
      {"bytes case-sensitive", 0, false, false, "ABC", "abc", -1},
      {"bytes case-insensitive", 0, false, true, "ABC", "abc", 0},
      {"collation case-insensitive", kEnglish, false, true, "Abc", "aBC", 0},
      {"equal", kEnglish, true, false, "same", "same", 0},
  };
  std::vector<TFieldDesc> fields = SortFields();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSortKeyLayout layout({KeyField(fields, 1, c.Descending)}, 41, c.Language, 0, c.CaseInsensitive, "", "t");
    std::uint8_t a[41] = {}, b[41] = {};
    SetName(a, c.A);
    SetName(b, c.B);
    // Ids against the order of the keys: without tail they must not count.
    PutLEInt32(a + kRecordUniqueIdAt, 9);
    PutLEInt32(b + kRecordUniqueIdAt, 2);
    std::vector<std::uint8_t> ka(layout.KeyLength()), kb(layout.KeyLength());
    layout.BuildKey(a, ka.data());
    layout.BuildKey(b, kb.data());
    // Compared without the id tail, then both ways round, to check that swapping the keys exactly
    // negates the result.
    int without = layout.CompareSortKeys(ka.data(), kb.data(), false);
    EXPECT_EQ((without > 0) - (without < 0), c.Sign);
    EXPECT_EQ(-without, layout.CompareSortKeys(kb.data(), ka.data(), false));
    int with = layout.CompareSortKeys(ka.data(), kb.data(), true);
    // Equal key fields: the ids decide, ascending even for a descending key.
    EXPECT_EQ((with > 0) - (with < 0), c.Sign != 0 ? c.Sign : 1);
  }
}

TEST_F(RecordSortTest, NullsOfAnyBytesAreOneKeyAndIntegersSortBySign) {
  std::vector<TFieldDesc> fields = SortFields();
  TSortKeyLayout layout({KeyField(fields, 1), KeyField(fields, 2, true)}, 41, 0, 0, false, "", "t");
  std::uint8_t a[41] = {}, b[41] = {};
  // Null names with leftover bytes behind the null byte.
  std::memcpy(a + kNameAt + 1, "left", 4);
  std::memcpy(b + kNameAt + 1, "over", 4);
  // As an unsigned 32-bit value, -1 is 0xFFFFFFFF, which would put it above 5 and first when
  // descending. The expected positive result needs signed order, with 5 before -1.
  SetIntAt(a, kNumAt, -1);
  SetIntAt(b, kNumAt, 5);
  std::vector<std::uint8_t> ka(layout.KeyLength()), kb(layout.KeyLength());
  layout.BuildKey(a, ka.data());
  layout.BuildKey(b, kb.data());
  // Names equal (both null); Num descending: 5 before -1.
  EXPECT_GT(layout.CompareSortKeys(ka.data(), kb.data(), false), 0);
}

TEST_F(RecordSortTest, KeyFieldsThatDoNotFitTheRecordAreRefused) {
  std::vector<TFieldDesc> fields = SortFields();
  // Each bad field breaks one rule for a 41-byte record. A 5-byte integer at 38 would end at 43, a
  // size of 2 does not match the integer, offset 3 lies in the record header before the first
  // field at 9, and the fourth is calculated.
  TFieldDesc pastEnd = fields[2];
  pastEnd.SetFieldOffset(38);
  TFieldDesc wrongSize = fields[1];
  wrongSize.SetPhysicalSize(2);
  TFieldDesc inHeader = fields[1];
  inHeader.SetFieldOffset(3);
  TFieldDesc calculated = fields[1];
  calculated.SetCalculated(true);
  for (const TFieldDesc& bad : {pastEnd, wrongSize, inHeader, calculated}) {
    EXPECT_EQ(RaisedCode([&] { TSortKeyLayout({bad}, 41, 0, 0, false, "", "t"); }), MOLVEX_INVALIDFLDTYPE);
  }
  // The auto-increment field is the record's id, inside every record.
  TFieldDesc id = MakeField(1, "ID", dtInteger, 0, stAutoInc);
  id.SetFieldOffset(kAutoIncFieldOffset);
  // Accepted even with a record length of 9, which leaves no room after the header.
  EXPECT_EQ(RaisedCode([&] { TSortKeyLayout({id}, 9, 0, 0, false, "", "t"); }), 0);
}

// --- Whole sorts ----------------------------------------------------------------

// 20,000 records of 100 bytes with keys repeated four times: three runs of
// at most 8,192 records by default, merged into the order the in-memory sort
// gives, equal keys in the order of their ids.
TEST_F(RecordSortTest, ExternalSortSpillsThreeRunsAndMatchesTheInMemorySort) {
  // With 89 bytes of text, each record is 9 header bytes, 1 flag, 89 text bytes and 1 closing
  // zero, which makes 100.
  constexpr int kRecords = 20000;
  std::vector<TFieldDesc> fields = {MakeField(0, "Key", dtString, 89)};
  LayOutFields(fields);
  auto fill = [&](SortTable& table) {
    // 7919 shares no factor with 5000, so i * 7919 % 5000 hits each residue once per 5000 values
    // of i. Every key appears exactly 4 times, scattered through the file.
    for (int i = 0; i < kRecords; ++i) table.Append("K" + std::to_string((i * 7919) % 5000));
    table.File->FlushRecords();
  };
  TSortParams params;
  params.KeyFields = {fields[0]};
  std::size_t runsSeen = 0;
  params.Filtered = true;
  // The first filter call comes after the runs are written, so the runs are counted once there:
  // 20,000 records split 8,192 + 8,192 + 3,616.
  params.FilterCallback = [&](std::uint8_t*) {
    if (runsSeen == 0) runsSeen = RunFilesIn(privateDir, false).size();
    return true;
  };

  SortTable external(owner, dir.file("external.DAT"), false, false, 0, fields);
  fill(external);
  // The default cache cannot hold the whole table, which forces the external path.
  ASSERT_LT(external.File->CachedRecordCount(), static_cast<std::size_t>(kRecords));
  EXPECT_EQ(external.File->SortRecords(params), kRecords);
  EXPECT_EQ(runsSeen, 3u);
  // Runs are removed once the sort finishes.
  EXPECT_TRUE(RunFilesIn(privateDir, false).empty());

  CacheEverything();
  SortTable inMemory(owner, dir.file("memory.DAT"), false, false, 0, fields);
  fill(inMemory);
  ASSERT_EQ(inMemory.File->CachedRecordCount(), static_cast<std::size_t>(kRecords));
  runsSeen = 0;
  EXPECT_EQ(inMemory.File->SortRecords(params), kRecords);
  EXPECT_EQ(runsSeen, 0u);
  // The in-memory sort empties the cache it sorted from.
  EXPECT_EQ(inMemory.File->CachedRecordCount(), 0u);

  // Both files are compared byte for byte from the start of record 1.
  std::vector<std::uint8_t> bytesA(static_cast<std::size_t>(kRecords) * 100), bytesB(bytesA.size());
  for (auto [table, bytes] : {std::pair{&external, &bytesA}, std::pair{&inMemory, &bytesB}}) {
    TFileAccessGuard access(*table->File);
    table->File->Seek(0, static_cast<std::int64_t>(table->SizeFor(0)));
    table->File->ReadBuffer(bytes->data(), static_cast<std::int32_t>(bytes->size()), false);
  }
  EXPECT_TRUE(bytesA == bytesB);

  for (int n = 1; n < kRecords; ++n) {
    const std::uint8_t* prev = bytesA.data() + static_cast<std::size_t>(n - 1) * 100;
    const std::uint8_t* rec = prev + 100;
    // After the sort, each record's link field holds its own position.
    ASSERT_EQ(GetLEInt32(rec + kRecordLinkAt), n + 1);
    int order =
        std::strcmp(reinterpret_cast<const char*>(prev + 10), reinterpret_cast<const char*>(rec + 10));
    ASSERT_LE(order, 0) << "record " << n;
    if (order == 0) {
      ASSERT_LT(GetLEInt32(prev + kRecordUniqueIdAt), GetLEInt32(rec + kRecordUniqueIdAt));
    }
  }
}

TEST_F(RecordSortTest, EncryptedRunsHoldNoPlainTextAndReadBack) {
  // 100 records in runs of 16 give six full runs and one of 4, seven in all.
  RunsOf(16);
  SortTable table(owner, dir.file("refs.DAT"), false, true);
  // Names run from Secret99 down to Secret0 while Num counts up, so Secret0 carries Num 99.
  for (int i = 0; i < 100; ++i) table.Append("Secret" + std::to_string(99 - i), i);
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  bool plainSeen = false;
  std::size_t runsSeen = 0;
  params.Filtered = true;
  params.FilterCallback = [&](std::uint8_t*) {
    // Once runs have been counted, the files are not read again.
    if (runsSeen != 0) return true;
    for (const std::string& name : RunFilesIn(privateDir, false)) {
      ++runsSeen;
      std::ifstream in(name, std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), {}};
      plainSeen = plainSeen || bytes.find("Secret") != std::string::npos;
    }
    return true;
  };
  EXPECT_EQ(table.File->SortRecords(params), 100);
  EXPECT_EQ(runsSeen, 7u);
  EXPECT_FALSE(plainSeen);

  std::vector<TRow> rows = table.Rows();
  ASSERT_EQ(rows.size(), 100u);
  // The names are distinct, so the bytewise order is strict: Secret0, Secret1, Secret10, and so
  // on.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(*rows[i - 1].Name, *rows[i].Name);
  EXPECT_EQ(*rows[0].Name, "Secret0");
  EXPECT_EQ(rows[0].Num, 99);
}

TEST_F(RecordSortTest, InMemoryTableKeepsItsRunsInTheMemoryStore) {
  // 40 records in runs of 8 make 5 runs, all in the memory store and none on disk.
  RunsOf(8);
  SortTable table(owner, dir.file("refs.DAT"), true);
  for (int i = 0; i < 40; ++i) table.Append("N" + std::to_string(40 - i));
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1, true)};
  std::size_t inStore = 0, onDisk = 0;
  params.Filtered = true;
  params.FilterCallback = [&](std::uint8_t*) {
    if (inStore == 0) {
      inStore = RunFilesIn(privateDir, true).size();
      onDisk = RunFilesIn(privateDir, false).size();
    }
    return true;
  };
  EXPECT_EQ(table.File->SortRecords(params), 40);
  EXPECT_EQ(inStore, 5u);
  EXPECT_EQ(onDisk, 0u);
  EXPECT_TRUE(RunFilesIn(privateDir, true).empty());
  std::vector<TRow> rows = table.Rows();
  // In descending bytewise order, N9 is highest because 9 exceeds every other second character. N1
  // is lowest because it is a prefix of N10 to N19.
  EXPECT_EQ(*rows.front().Name, "N9");
  EXPECT_EQ(*rows.back().Name, "N1");
}

TEST_F(RecordSortTest, DescendingStringKeyReversesTheAscendingOrder) {
  CacheEverything();
  // The eight names are distinct, so the descending order must be the exact reverse of the
  // ascending one. Bytes put A first (uppercase sorts low, and A is a prefix of Ab); collation
  // puts a first.
  const std::vector<std::string> names = {"b", "A", "c", "B", "a", "C", "ab", "Ab"};
  for (std::uint16_t language : {std::uint16_t{0}, kEnglish}) {
    SCOPED_TRACE(language);
    std::vector<std::vector<std::string>> orders;
    for (bool descending : {false, true}) {
      // Each language and direction gets its own file.
      SortTable table(owner,
                      dir.file("refs" + std::to_string(descending) + std::to_string(language) + ".DAT"),
                      false, false, language);
      for (const std::string& name : names) table.Append(name);
      TSortParams params;
      params.KeyFields = {KeyField(table.Fields, 1, descending)};
      table.File->SortRecords(params);
      std::vector<std::string> order;
      for (const TRow& row : table.Rows()) order.push_back(*row.Name);
      orders.push_back(order);
    }
    std::reverse(orders[1].begin(), orders[1].end());
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0].front(), language == 0 ? "A" : "a");
  }
}

// The output pass behaves the same from the cache and through runs.
class SortOutputTest : public RecordSortTest, public ::testing::WithParamInterface<bool> {
 protected:
  // true keeps every record in the cache. false caps the cache at 64 records, so the same sort
  // goes through runs.
  void SetUp() override {
    if (GetParam()) {
      CacheEverything();
    } else {
      RunsOf(64);
    }
  }
  // Returned by value; each test makes a single table at refs.DAT.
  SortTable MakeTable() { return SortTable(owner, dir.file("refs.DAT")); }
};

INSTANTIATE_TEST_SUITE_P(Ways, SortOutputTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "InCache" : "ThroughRuns"; });

TEST_P(SortOutputTest, DistinctKeepsTheFirstOfEachKeyAndCutsTheFile) {
  SortTable table = MakeTable();
  // 13 shares no factor with 400, so i from 0 to 399 gives each of the 400 keys once, and later
  // values repeat them. Each key appears 2 or 3 times, first with some i below 400.
  for (int i = 0; i < 1000; ++i) table.Append("D" + std::to_string(1000 + (i * 13) % 400), i);
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  params.Distinct = true;
  // Distinct leaves 400 rows, renumbered 1 to 400. The next record number and the file size are
  // cut to match, and the header is marked modified.
  EXPECT_EQ(table.File->SortRecords(params), 400);
  EXPECT_EQ(table.File->Header().NextRecordNumber(), 401);
  EXPECT_TRUE(table.File->HeaderModified());
  EXPECT_EQ(table.FileSize(), table.SizeFor(400));
  std::vector<TRow> rows = table.Rows();
  ASSERT_EQ(rows.size(), 400u);
  for (int n = 1; n <= 400; ++n) {
    const TRow& row = rows[n - 1];
    EXPECT_EQ(row.Number, n);
    // D1000 to D1399 all have four digits, so bytewise order is numeric and row n holds D(999 +
    // n).
    EXPECT_EQ(*row.Name, "D" + std::to_string(999 + n));
    // The first of its key in id order: the smallest i with this key.
    EXPECT_LT(row.Num, 400);
  }
}

TEST_P(SortOutputTest, LimitKeepsTheFirstRowsAndCutsTheFile) {
  SortTable table = MakeTable();
  // Names run from L1149 down to L1000, all four digits. The first ten in sorted order are L1000
  // to L1009.
  for (int i = 0; i < 150; ++i) table.Append("L" + std::to_string(1149 - i));
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  params.Limit = 10;
  EXPECT_EQ(table.File->SortRecords(params), 10);
  EXPECT_EQ(table.FileSize(), table.SizeFor(10));
  std::vector<TRow> rows = table.Rows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(*rows.front().Name, "L1000");
  EXPECT_EQ(*rows.back().Name, "L1009");
}

// Groups G0..G4 of 1, 2, 3, 4, 5 records, appended interleaved. The group
// callback counts into Total; the finish marks Num; the filter refuses G1.
TEST_P(SortOutputTest, GroupedLimitCountsOnlyFinishedAndAcceptedGroups) {
  SortTable table = MakeTable();
  // Round r appends G_r to G4, so G_g appears g + 1 times. The 100 Z rows sort after every G and
  // are left for the limit to cut off.
  for (int round = 0; round < 5; ++round) {
    for (int g = round; g < 5; ++g) table.Append("G" + std::to_string(g));
  }
  for (int pad = 0; pad < 100; ++pad) table.Append("Z" + std::to_string(pad));
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  params.Grouped = true;
  params.GroupCallback = [](bool start, std::uint8_t* a, std::uint8_t* b) {
    if (start) {
      // b starts a group; a is the previous group's row (or b itself).
      SetIntAt(b, kTotalAt, 1);
    } else {
      SetIntAt(b, kTotalAt, IntAt(b, kTotalAt) + 1);
      ASSERT_EQ(NameOf(a), NameOf(b));
    }
  };
  params.Computed = true;
  params.ComputeCallback = [](std::uint8_t* record) { SetIntAt(record, kNumAt, -1); };
  params.Filtered = true;
  params.FilterCallback = [](std::uint8_t* record) { return *NameOf(record) != "G1"; };
  params.Limit = 3;

  // The limit counts groups kept. G0 has 1 row; G1 is refused by the filter and not counted; G2
  // has 3 and G3 has 4. G4 and the Z groups then fall past the limit of 3.
  EXPECT_EQ(table.File->SortRecords(params), 3);
  std::vector<TRow> rows = table.Rows();
  ASSERT_EQ(rows.size(), 3u);
  const std::pair<const char*, int> expected[] = {{"G0", 1}, {"G2", 3}, {"G3", 4}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(*rows[i].Name, expected[i].first);
    EXPECT_EQ(rows[i].Total, expected[i].second);
    EXPECT_EQ(rows[i].Num, -1);
    EXPECT_EQ(rows[i].Number, i + 1);
  }
  EXPECT_EQ(table.FileSize(), table.SizeFor(3));
}

TEST_P(SortOutputTest, GroupingWithoutLimitFinishesTheLastGroup) {
  SortTable table = MakeTable();
  // i % 3 over 200 values gives 67 rows each to G0 and G1 and 66 to G2. G2 comes last, so its
  // total of 66 shows the final group is finished when the input ends.
  for (int i = 0; i < 200; ++i) table.Append("G" + std::to_string(i % 3));
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  params.Grouped = true;
  params.GroupCallback = [](bool start, std::uint8_t*, std::uint8_t* b) {
    SetIntAt(b, kTotalAt, start ? 1 : IntAt(b, kTotalAt) + 1);
  };
  int finished = 0;
  params.Computed = true;
  // Counts finished groups: one per key, three in all.
  params.ComputeCallback = [&](std::uint8_t*) { ++finished; };
  EXPECT_EQ(table.File->SortRecords(params), 3);
  EXPECT_EQ(finished, 3);
  std::vector<TRow> rows = table.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Total + rows[1].Total + rows[2].Total, 200);
  EXPECT_EQ(rows[2].Total, 66);
}

TEST_P(SortOutputTest, LimitZeroGivesNoRows) {
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped);
    SortTable table = MakeTable();
    for (int i = 0; i < 100; ++i) table.Append("Z" + std::to_string(i % 7));
    TSortParams params;
    params.KeyFields = {KeyField(table.Fields, 1)};
    params.Grouped = grouped;
    int calls = 0;
    params.GroupCallback = [&](bool, std::uint8_t*, std::uint8_t*) { ++calls; };
    params.Limit = 0;
    // No group callback runs either, and the file is cut to where record 1 would start.
    EXPECT_EQ(table.File->SortRecords(params), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(table.File->GetRecordCount(), 0);
    EXPECT_EQ(table.FileSize(), table.SizeFor(0));
    // Closed and removed so that the next iteration creates refs.DAT afresh.
    table.File->CloseFile();
    std::filesystem::remove(dir.file("refs.DAT"));
  }
}

TEST_P(SortOutputTest, DeletedRecordsAreLeftOut) {
  SortTable table = MakeTable();
  // Record n gets Num n - 1. Deleting records 1, 50, 77 and 120 removes Num 0, 49, 76 and 119, so
  // the descending sort on Num runs from 118 down to 1.
  for (int i = 0; i < 120; ++i) table.Append("X" + std::to_string(200 - i), i);
  for (int n : {1, 50, 77, 120}) table.Delete(n);
  ASSERT_NE(table.File->Header().FreeHead(), 0);
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 2, true)};
  EXPECT_EQ(table.File->SortRecords(params), 116);
  // Only the live records are written out, so the free chain is emptied and the file shrinks to
  // 116 records.
  EXPECT_EQ(table.File->Header().FreeHead(), 0);
  EXPECT_EQ(table.FileSize(), table.SizeFor(116));
  std::vector<TRow> rows = table.Rows();
  ASSERT_EQ(rows.size(), 116u);
  EXPECT_EQ(rows.front().Num, 118);
  EXPECT_EQ(rows.back().Num, 1);
}

TEST_P(SortOutputTest, PlainSortKeepsTheFileSizeAndRecordCount) {
  SortTable table = MakeTable();
  // Every tenth record (i = 0, 10, up to 80) has a null name, 9 in all, and these sort before P0.
  for (int i = 0; i < 90; ++i)
    table.Append(i % 10 == 0 ? std::nullopt : std::optional("P" + std::to_string(i % 4)), i);
  // Flushing and writing the header first means any later header change would come from the sort,
  // and a plain sort makes none.
  table.File->FlushRecords();
  table.File->WriteHeader(true);
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  EXPECT_EQ(table.File->SortRecords(params), 90);
  EXPECT_FALSE(table.File->HeaderModified());
  EXPECT_EQ(table.FileSize(), table.SizeFor(90));
  std::vector<TRow> rows = table.Rows();
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(rows[i].Name.has_value());
  EXPECT_EQ(*rows[9].Name, "P0");
  // Equal keys keep their id order.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i - 1].Name == rows[i].Name) {
      EXPECT_LT(rows[i - 1].Id, rows[i].Id);
    }
  }
}

// --- Failures -------------------------------------------------------------------

TEST_F(RecordSortTest, AFailureInTheMergeRemovesEveryRunFile) {
  // 55 records in runs of 10 make 6 runs, all present when the fifth filter call throws.
  RunsOf(10);
  SortTable table(owner, dir.file("refs.DAT"));
  for (int i = 0; i < 55; ++i) table.Append("F" + std::to_string(i));
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  int calls = 0;
  params.Filtered = true;
  params.FilterCallback = [&](std::uint8_t*) -> bool {
    if (++calls == 5) {
      EXPECT_EQ(RunFilesIn(privateDir, false).size(), 6u);
      throw std::runtime_error("query failed");
    }
    return true;
  };
  // The exception passes out of SortRecords as thrown, and every run file is deleted on the way
  // out.
  EXPECT_THROW(table.File->SortRecords(params), std::runtime_error);
  EXPECT_TRUE(RunFilesIn(privateDir, false).empty());
}

TEST_F(RecordSortTest, ARunFileThatCannotBeCreatedRaisesItsErrorAndLeavesNothing) {
  RunsOf(10);
  SortTable table(owner, dir.file("refs.DAT"));
  for (int i = 0; i < 55; ++i) table.Append("F" + std::to_string(i));
  // A private directory that does not exist makes creating the first run file fail.
  owner.SessionSettings.PrivateDirectory = dir.file("missing") + "/";
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  EXPECT_NE(RaisedCode([&] { table.File->SortRecords(params); }), 0);
  // Nothing was written over the records.
  std::vector<TRow> rows = table.Rows();
  ASSERT_EQ(rows.size(), 55u);
  // Sorted bytewise, F9 would be last rather than F54, so these rows show the append order was
  // kept.
  EXPECT_EQ(*rows[0].Name, "F0");
  EXPECT_EQ(*rows[54].Name, "F54");
}

// --- The cursor's side ------------------------------------------------------------

TEST_F(RecordSortTest, OnlyAnExclusiveTableWithoutIndexesOfItsOwnIsSorted) {
  CacheEverything();
  SortTable table(owner, dir.file("refs.DAT"));
  for (int i = 0; i < 30; ++i) table.Append("S" + std::to_string(i % 5));
  // The index serves only to carry the flags and record count that SortTableRecords checks.
  TIndexFile index(&owner);
  index.FileName = dir.file("refs.IDX");
  index.CreateFile();
  index.SetInternalPrimary(true);
  index.SetRecordCount(30);
  TSortParams params;
  params.KeyFields = {KeyField(table.Fields, 1)};
  params.Distinct = true;

  // Without exclusive access the call raises instead of returning false.
  owner.Exclusive = false;
  EXPECT_EQ(RaisedCode([&] { SortTableRecords(owner, *table.File, index, params); }), MOLVEX_NEEDEXCLACCESS);
  owner.Exclusive = true;

  // A secondary index, or an index that is not internal primary, makes the call return false and
  // leaves the rows as appended.
  index.SetIndexCount(1);  // a secondary index
  EXPECT_FALSE(SortTableRecords(owner, *table.File, index, params));
  index.SetIndexCount(0);
  index.SetInternalPrimary(false);  // a primary index of its own
  EXPECT_FALSE(SortTableRecords(owner, *table.File, index, params));
  EXPECT_EQ(table.File->GetRecordCount(), 30);
  EXPECT_EQ(*table.Rows()[0].Name, "S0");
  EXPECT_EQ(*table.Rows()[1].Name, "S1");

  index.SetInternalPrimary(true);
  // With exclusive access, an internal primary index and no secondary index, the distinct sort
  // leaves 5 rows, and the index's record count follows.
  EXPECT_TRUE(SortTableRecords(owner, *table.File, index, params));
  EXPECT_EQ(table.File->GetRecordCount(), 5);
  EXPECT_EQ(index.GetRecordCount(), 5);
}

}  // namespace record_sort_test
}  // namespace molvex
