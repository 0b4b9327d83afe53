/*
 * Tests TDataFile: creating and reopening a table file, its header and field descriptors, header
 * change counting, the chain of freed records, size limits, encryption, emptying, the block cache
 * of records with its read-ahead, budget, pinning and flushing, header checks and repair, and
 * byte-range locks. Each test gets a fresh temporary directory and a TFakeTableOwner. The tests
 * set the owner's fields to steer what the file learns from it (change checks, read-ahead answers,
 * header lock, session settings), then read them back to see what the file did (written flag, log
 * lines, sleeps). Bytes on disk are checked with FileBytes and PatchFile, and TFileIoCounter
 * counts the reads and writes per path. Most tests call DropRecordCache after appending, so the
 * next GetRecord has to read from disk.
 */
#include "engine/storage/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/table_owner_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "engine/support/table_cipher.h"
#include "testing/file_io_counter.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace data_file_test {

using lumora::testing::AppendRecords;
using lumora::testing::CreateDataFile;
using lumora::testing::FirstFieldText;
using lumora::testing::HundredByteFields;
using lumora::testing::LayOutFields;
using lumora::testing::MakeField;
using lumora::testing::TFakeTableOwner;
using lumora::testing::TFileIoCounter;

// Reads the whole file as bytes; a missing file gives an empty vector.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Opens for in and out without truncating, so the bytes are overwritten in place; an offset at the
// end of the file appends, as the stray-bytes test relies on.
void PatchFile(const std::string& path, std::uint64_t offset, const void* bytes, std::size_t n) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

// Every test gets its own directory and owner, so files and owner counters never carry over
// between tests.
class DataFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.file("refs.DAT"); }

  // Opens the existing file without a password and without CheckHeader; encrypted files still
  // reopen, because the password is read from the file itself.
  std::unique_ptr<TDataFile> Reopen() {
    auto file = std::make_unique<TDataFile>(&owner);
    file->FileName = Path();
    file->OpenFile();
    return file;
  }

  lumora::testing::TempDir dir;
  TFakeTableOwner owner;
};

// Three fields: an auto-increment integer, a 10-character string and a memo blob. LayOutFields
// gives them a 30-byte record, which later expectations divide by (8192 / 30 = 273 records of
// read-ahead).
std::vector<TFieldDesc> MixedFields() {
  std::vector<TFieldDesc> descs = {
      MakeField(0, "ID", dtInteger, 0, stAutoInc),
      MakeField(0, "Title", dtString, 10),
      MakeField(0, "Notes", dtBlob, 0, stMemo),
  };
  LayOutFields(descs);
  return descs;
}

TEST_F(DataFileTest, CreateOpenAndLookUpDescriptors) {
  // The created file stays open; closing it before Reopen forces the header and descriptors to be
  // read from disk, not from memory.
  auto created = CreateDataFile(&owner, Path(), MixedFields());
  EXPECT_EQ(created->GetRecordSize(), 9 + 12 + 9);
  created->CloseFile();

  auto file = Reopen();
  EXPECT_NO_THROW(file->CheckHeader());
  EXPECT_EQ(file->GetFieldCount(), 3);
  EXPECT_EQ(file->GetBlobFieldCount(), 1);
  EXPECT_EQ(file->GetBlobBlockSize(), 512u);  // 0 in the header
  EXPECT_EQ(file->GetRecordCount(), 0);
  EXPECT_EQ(file->GetDescription(), "a table");
  EXPECT_EQ(file->GetPassword(), "");
  EXPECT_EQ(file->GetUserMajorVersion(), 1);
  EXPECT_EQ(file->GetUserMinorVersion(), 2);
  EXPECT_EQ(file->GetChangeCount(), 1u);  // one header write since creation
  EXPECT_EQ(file->ReadAheadCount(), 8192u / 30);

  TFieldDesc d;
  // Name lookups ignore case: "tITLE" finds Title, and position numbers start at 1.
  ASSERT_TRUE(file->FindFieldDescByName("tITLE", d));
  EXPECT_EQ(d.Position(), 2);
  EXPECT_EQ(d.FieldOffset(), 9);
  EXPECT_EQ(file->FieldPositionByName("notes"), 3);
  // Position 0 means no field has the name.
  EXPECT_EQ(file->FieldPositionByName("none"), 0);
  ASSERT_TRUE(file->FindFieldDescByNumber(1, d));
  // Field number 1 is the auto-increment ID, which LayOutFields places at offset 5.
  EXPECT_EQ(d.FieldOffset(), 5);
  // Only positions 1 to 3 exist for this three-field table.
  EXPECT_FALSE(file->GetFieldDesc(4, d));

  // AlterFieldDesc takes the name and value texts from the new descriptor and marks the
  // descriptors modified in memory; as checked below, the data type is kept from the old one.
  TFieldDesc changed = d;
  changed.SetFieldName("Key");
  changed.SetDataType(dtFloat);  // the type stays
  changed.SetMinValue("1");
  file->AlterFieldDesc(1, changed);
  EXPECT_TRUE(file->DescriptorsModified());
  ASSERT_TRUE(file->GetFieldDesc(1, d));
  EXPECT_EQ(d.FieldName(), "Key");
  EXPECT_EQ(d.MinValue(), "1");
  EXPECT_EQ(d.DataType(), dtInteger);
  // A position past the field count raises rather than returning false, unlike GetFieldDesc.
  EXPECT_EQ(RaisedCode([&] { file->AlterFieldDesc(9, changed); }), MOLVEX_OUTOFRANGE);
}

TEST_F(DataFileTest, CreateHeaderRefusesWhatTheFormatCannotHold) {
  std::vector<TFieldDesc> blobs;
  // The limit is tested at its edge: 129 blob fields are refused and 128 (after pop_back) are
  // accepted; RaisedCode gives 0 when nothing is raised.
  for (int i = 0; i < 129; ++i) blobs.push_back(MakeField(0, "B" + std::to_string(i), dtBlob));
  LayOutFields(blobs);
  TDataFile file(&owner);
  file.FileName = Path();
  EXPECT_EQ(RaisedCode([&] { file.CreateHeader(0, 0, blobs, 0, {}, {}, false, 0, 0); }), MOLVEX_BLOBLIMIT);
  blobs.pop_back();
  EXPECT_EQ(RaisedCode([&] { file.CreateHeader(0, 0, blobs, 0, {}, {}, false, 0, 0); }), 0);
  file.CloseFile();

  std::vector<TFieldDesc> wide;
  // 261 strings of 250 bytes each add up to a record too large. The refused header leaves no open
  // file and no file on disk, so a failed create never leaves a partial file behind.
  for (int i = 0; i < 261; ++i) wide.push_back(MakeField(0, "S" + std::to_string(i), dtString, 250));
  TDataFile other(&owner);
  other.FileName = dir.file("wide.DAT");
  EXPECT_EQ(RaisedCode([&] { other.CreateHeader(0, 0, wide, 0, {}, {}, false, 0, 0); }), MOLVEX_RECTOOBIG);
  EXPECT_FALSE(other.IsOpen);
  EXPECT_FALSE(std::filesystem::exists(dir.file("wide.DAT")));
}

TEST_F(DataFileTest, OpenRefusesDamagedHeadersAndClosesAgain) {
  CreateDataFile(&owner, Path(), MixedFields())->CloseFile();
  // Each case overwrites a few bytes of a valid file at a header offset and names the code
  // OpenFile has to raise.
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
    std::uint16_t code;
  };
  // The field count is stored little-endian, so {0x01, 0x04} reads as 1,025. {4, 0} claims four
  // fields when the file holds descriptors for three, so the descriptors end too soon.
  const Case cases[] = {
      {"version 4", TDataHeader::kVersionAt, {4}, MOLVEX_OLDVERSION},
      {"1,025 fields", TDataHeader::kFieldCountAt, {0x01, 0x04}, MOLVEX_HEADERCORRUPT},
      {"descriptors cut short", TDataHeader::kFieldCountAt, {4, 0}, MOLVEX_HEADERCORRUPT},
  };
  std::vector<std::uint8_t> original = FileBytes(Path());
  for (const Case& c : cases) {
    {
      // The clean copy is restored before each patch, so a case never inherits the damage of the
      // one before it.
      std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(original.data()),
                static_cast<std::streamsize>(original.size()));
    }
    PatchFile(Path(), c.offset, c.bytes.data(), c.bytes.size());
    TDataFile file(&owner);
    file.FileName = Path();
    EXPECT_EQ(RaisedCode([&] { file.OpenFile(); }), c.code) << c.name;
    // A refused open has to close the file again, not leave it half open.
    EXPECT_FALSE(file.IsOpen) << c.name;
  }
  // Cutting the file to 100 bytes is refused as a corrupt header too.
  std::filesystem::resize_file(Path(), 100);
  TDataFile file(&owner);
  file.FileName = Path();
  EXPECT_EQ(RaisedCode([&] { file.OpenFile(); }), MOLVEX_HEADERCORRUPT);
}

TEST_F(DataFileTest, HeaderWritesOnlyWhenAsked) {
  CreateDataFile(&owner, Path(), HundredByteFields())->CloseFile();
  auto file = Reopen();
  // ReadHeader sets the counter that WriteHeader(false) later compares against; nothing is marked
  // modified yet.
  file->ReadHeader();
  std::uint32_t counter = file->GetChangeCount();
  TFileIoCounter io;
  // WriteHeader(false) writes only when the header is marked modified, and it returns whether it
  // wrote; this call writes nothing and leaves the counter alone.
  EXPECT_FALSE(file->WriteHeader(false));
  EXPECT_EQ(io.Writes(Path()), 0u);
  EXPECT_EQ(file->GetChangeCount(), counter);

  owner.Written = false;
  // Changing the last auto-increment value marks the header modified, which is enough to make the
  // next WriteHeader(false) write it.
  file->SetLastAutoIncValue(5);
  EXPECT_TRUE(file->HeaderModified());
  EXPECT_TRUE(file->WriteHeader(false));
  EXPECT_EQ(io.Writes(Path()), 1u);
  // A header write sets the owner's Written flag, and once written the header is no longer marked
  // modified.
  EXPECT_TRUE(owner.Written);
  EXPECT_FALSE(file->HeaderModified());
  std::vector<std::uint8_t> bytes = FileBytes(Path());
  // The change counter sits at the start of the header and goes up by one with each write (counter
  // + 1). Other writers compare it in ReadHeaderIfChanged.
  EXPECT_EQ(GetLE32(bytes.data()), counter + 1);
  EXPECT_EQ(GetLE32(bytes.data() + 116), kEngineVersion);
  EXPECT_EQ(bytes[111], 1);                        // the modified flag as it stood during the write
  EXPECT_LT(GetLEDouble(bytes.data() + 27), 0.0);  // days less 693,594

  // Another writer's header is taken over only when its counter moved.
  auto other = Reopen();
  // The second file opened after the last write, so its counter matches and it reads nothing.
  EXPECT_FALSE(other->ReadHeaderIfChanged());
  // MarkHeaderChanged marks the header so that WriteHeader(false) writes again and moves the
  // counter; only then does the other file pick it up.
  file->MarkHeaderChanged();
  file->WriteHeader(false);
  EXPECT_TRUE(other->ReadHeaderIfChanged());
  EXPECT_EQ(other->GetChangeCount(), file->GetChangeCount());
}

TEST_F(DataFileTest, FreeChainReusesDeletedRecordsLastFirst) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 10);
  // Record 3 is freed first and then 7, so 7 heads the chain and links back to 3, as the next
  // lines check.
  for (std::int32_t n : {3, 7}) {
    // The arguments after the record number are direction, whether the read positions the cursor,
    // and whether read-ahead is allowed, judging by how the read-ahead tests use them. Each
    // GetRecord pins its record until ReleaseRecord.
    TRecord* r = file->GetRecord(nullptr, n, rdForward, false, false);
    file->FreeRecord(*r);
    file->ReleaseRecord(r);
  }
  EXPECT_EQ(file->Header().FreeHead(), 7);
  TRecord* seven = file->GetRecord(nullptr, 7, rdForward, false, false);
  EXPECT_EQ(seven->GetFreeLink(), 3);
  file->ReleaseRecord(seven);

  std::vector<std::int32_t> numbers;
  for (int i = 0; i < 3; ++i) {
    // AllocateRecord takes the head of the free chain first: 7, then 3. With the chain empty it
    // appends record 11, so the record count grows only on that third allocation.
    TRecord* r = file->AllocateRecord(nullptr);
    ASSERT_NE(r, nullptr);
    numbers.push_back(r->RecordNumber);
    // The new record is initialised and marked modified before release, so a flush writes it.
    r->InitRecord(true);
    r->Modified = true;
    file->ReleaseRecord(r);
  }
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{7, 3, 11}));
  EXPECT_EQ(file->Header().FreeHead(), 0);
  EXPECT_EQ(file->GetRecordCount(), 11);

  // A table without a primary index of its own never reuses a record.
  owner.InternalPrimary = true;
  // With InternalPrimary set, freeing record 2 still links it, but allocation appends record 12
  // and does not reuse 2.
  TRecord* r = file->GetRecord(nullptr, 2, rdForward, false, false);
  file->FreeRecord(*r);
  file->ReleaseRecord(r);
  r = file->AllocateRecord(nullptr);
  EXPECT_EQ(r->RecordNumber, 12);
  file->ReleaseRecord(r);
}

TEST_F(DataFileTest, ADamagedFreeChainNeverOverwritesALiveRecord) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 6);
  struct Case {
    const char* name;
    std::int32_t head;
    // linkOfHead 0 means the head record is left as it is. Otherwise the head is marked deleted
    // (status 1) and its free link points past the file's six records.
    std::int32_t linkOfHead;  // set on a deleted head; 0 leaves it
  };
  const Case cases[] = {
      {"head names an active record", 5, 0},
      {"head beyond the file", 9, 0},
      {"link beyond the file", 4, 40},
  };
  for (const Case& c : cases) {
    if (c.linkOfHead != 0) {
      TRecord* r = file->GetRecord(nullptr, c.head, rdForward, false, false);
      r->SetStatus(1);
      r->SetFreeLink(c.linkOfHead);
      file->ReleaseRecord(r);
    }
    // Each case plants a bad head. AllocateRecord has to raise FILECORRUPT and leave both the free
    // head and the next record number as they were, so a later allocation cannot overwrite record
    // 5 or skip numbers.
    file->MutableHeader().SetFreeHead(c.head);
    std::int32_t next = file->Header().NextRecordNumber();
    EXPECT_EQ(RaisedCode([&] { file->AllocateRecord(nullptr); }), MOLVEX_FILECORRUPT) << c.name;
    EXPECT_EQ(file->Header().FreeHead(), c.head) << c.name;
    EXPECT_EQ(file->Header().NextRecordNumber(), next) << c.name;
  }
  // Record 5 is checked after all cases: still active, still holding R5, and pinned only by this
  // call.
  TRecord* five = file->GetRecord(nullptr, 5, rdForward, false, false);
  EXPECT_EQ(five->PinCount, 1);  // the refused allocation gave its pin back
  EXPECT_EQ(FirstFieldText(*five), "R5");
  EXPECT_EQ(five->GetStatus(), 0);
  file->ReleaseRecord(five);
}

TEST_F(DataFileTest, CountersWrapAndLimitsRefuseWithoutChange) {
  std::vector<TFieldDesc> descs;
  for (int i = 0; i < 4; ++i) descs.push_back(MakeField(0, "S" + std::to_string(i), dtString, 250));
  LayOutFields(descs);  // 1,017-byte records
  auto file = CreateDataFile(&owner, Path(), descs);

  // The auto-increment value wraps from the largest int32 back to 1, and the blob ids do the same.
  file->SetLastAutoIncValue(2147483647);
  EXPECT_EQ(file->NextAutoIncValue(), 1);
  file->MutableHeader().SetLastBlobId(2147483647);
  EXPECT_EQ(file->NextBlobId(), 1);

  // Record 3,933,137 would end past byte 4,000,000,000.
  std::int32_t tooFar = static_cast<std::int32_t>((kMaxDataFileEnd - 127 - 4 * 768) / 1017 + 1);
  for (std::int32_t next : {tooFar, kMaxRecords + 1}) {
    file->MutableHeader().SetNextRecordNumber(next);
    // The modified flag is cleared first, so the check below shows that a refused GetRecord left
    // the header untouched.
    file->MutableHeader().SetModified(false);
    // Both the byte limit and kMaxRecords + 1 raise TABLEFULL without growing the next record
    // number or caching anything.
    EXPECT_EQ(RaisedCode([&] { file->GetRecord(nullptr, next, rdForward, false, false); }), MOLVEX_TABLEFULL);
    EXPECT_EQ(file->Header().NextRecordNumber(), next);
    EXPECT_FALSE(file->HeaderModified());
    EXPECT_EQ(file->CachedRecordCount(), 0u);
  }
  file->MutableHeader().SetNextRecordNumber(tooFar - 1);
  TRecord* last = file->GetRecord(nullptr, tooFar - 1, rdForward, false, false);
  ASSERT_NE(last, nullptr);
  file->ReleaseRecord(last);
  // Record number 0 is not a record; asking for it is taken as a corrupt file.
  EXPECT_EQ(RaisedCode([&] { file->GetRecord(nullptr, 0, rdForward, false, false); }), MOLVEX_FILECORRUPT);
}

TEST_F(DataFileTest, EncryptedTablesEncipherDescriptorsRecordsAndTexts) {
  auto file = CreateDataFile(&owner, Path(), MixedFields(), true, "secret");
  AppendRecords(*file, 3);
  EXPECT_EQ(file->GetPassword(), "secret");
  EXPECT_EQ(file->GetDescription(), "a table");
  TDataHeader memory;
  // CopyHeader takes the header as memory holds it, for the byte comparison after closing.
  file->CopyHeader(memory);
  file->CloseFile();

  std::vector<std::uint8_t> bytes = FileBytes(Path());
  // The header is stored as it is held: only its two texts are enciphered.
  // (The modified flag went out set and was cleared after the write.)
  bytes[TDataHeader::kModifiedAt] = 0;
  EXPECT_EQ(std::memcmp(bytes.data(), memory.Data(), kDataHeaderSize), 0);
  // The password keeps its plain length byte (6 for "secret"); only the characters after it are
  // enciphered, as are the description's.
  EXPECT_EQ(bytes[TDataHeader::kPasswordAt], 6);
  EXPECT_NE(std::memcmp(bytes.data() + TDataHeader::kPasswordAt + 1, "secret", 6), 0);
  EXPECT_NE(std::memcmp(bytes.data() + TDataHeader::kDescriptionAt + 1, "a table", 7), 0);
  TFieldDesc plain = MixedFields()[1];
  // The descriptors start after the 127-byte header here, so this is MixedFields()[1], the Title
  // descriptor; it is stored enciphered, not as the plain copy.
  EXPECT_NE(std::memcmp(bytes.data() + 127 + 768, plain.Data(), kFieldDescSize), 0);
  // RecordOffset takes the field count (3 here), the record size (30) and the record number.
  std::uint64_t record2 = RecordOffset(3, 30, 2);
  std::vector<std::uint8_t> stored(bytes.begin() + static_cast<std::ptrdiff_t>(record2),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(record2 + 30));
  // Records are enciphered with DataKeyBytes; deciphered, the first field's text starts at byte 10
  // of the stored record.
  DecryptBuffer(stored.data(), 30, DataKeyBytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stored.data()) + 10), "R2");

  auto again = Reopen();
  EXPECT_NO_THROW(again->CheckHeader());
  EXPECT_EQ(again->GetPassword(), "secret");
  TFieldDesc d;
  ASSERT_TRUE(again->GetFieldDesc(2, d));
  EXPECT_EQ(d.FieldName(), "Title");
  // Reading back through the reopened file deciphers both descriptors and records.
  TRecord* r = again->GetRecord(nullptr, 2, rdForward, false, true);
  EXPECT_EQ(FirstFieldText(*r), "R2");
  again->ReleaseRecord(r);
}

TEST_F(DataFileTest, EmptyDataCutsTheRecordsAndResetsTheCounters) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 5);
  // Moves the auto-increment value, so the check below shows that EmptyData resets it to 0.
  file->NextAutoIncValue();
  file->DropRecordCache();
  file->EmptyData();
  // Only the header and the one descriptor slot of this one-field table remain; every record byte
  // is cut off.
  EXPECT_EQ(std::filesystem::file_size(Path()), 127u + 768);
  EXPECT_EQ(file->GetChangeCount(), 0u);
  EXPECT_EQ(file->GetRecordCount(), 0);
  EXPECT_EQ(file->GetLastAutoIncValue(), 0);
  // The reset counters are marked in memory and not written yet.
  EXPECT_TRUE(file->HeaderModified());
}

TEST_F(DataFileTest, ABlockReadFillsTheCacheWithOneRead) {
  // A 1 MiB budget leaves room for the whole read-ahead, so only the read-ahead and block rules
  // limit what gets cached.
  owner.SessionSettings.RecordBufferMemory = 1u << 20;
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 500);
  file->DropRecordCache();
  // 4,096 / 100 rounds down to 40 records per block.
  ASSERT_EQ(file->BlockSlots(), 40u);  // 4,096 bytes of 100-byte records
  TFileIoCounter io;
  TRecord* r = file->GetRecord(nullptr, 1, rdForward, false, true);
  EXPECT_EQ(io.Reads(Path()), 1u);
  // 8,192 bytes ahead (81 records), out to the end of their block.
  EXPECT_EQ(file->CachedRecordCount(), 120u);
  // A cache miss asks the owner whether the table changed before reading from disk.
  EXPECT_EQ(owner.ChangeChecks, 1);  // the cursor looked for changes before the read
  file->ReleaseRecord(r);
  // Records 2-120 all come from the single read above, so the read count stays at 1.
  for (std::int32_t n = 2; n <= 120; ++n) {
    r = file->GetRecord(nullptr, n, rdForward, false, true);
    EXPECT_EQ(FirstFieldText(*r), "R" + std::to_string(n));
    file->ReleaseRecord(r);
  }
  EXPECT_EQ(io.Reads(Path()), 1u);

  // Backward reads ask the cursor how far to go (81 records at most), and
  // cover whole blocks, never before record 1.
  owner.ReadAheadAnswer = 200;
  r = file->GetRecord(nullptr, 300, rdBackward, false, true);
  EXPECT_EQ(owner.ReadAheadQueries, 1);
  EXPECT_EQ(io.Reads(Path()), 2u);
  EXPECT_EQ(file->CachedRecordCount(), 120u + 120u);  // 220-300: 201-320
  file->ReleaseRecord(r);
  file->DropRecordCache();
  // From record 30, 81 back would go below record 1, so the read stops at 1 and covers the block
  // 1-40.
  file->ReleaseRecord(file->GetRecord(nullptr, 30, rdBackward, false, true));
  EXPECT_EQ(file->CachedRecordCount(), 40u);  // 1-40
}

// The memory budget pays for whole blocks with their objects and map
// entries, not for the records' bytes alone; a block with a modified
// record stays until a flush writes it.
TEST_F(DataFileTest, TheBudgetCountsWhatTheBlocksCost) {
  // A 64 KiB budget over 2,000 records forces evictions, so the modified block has to survive
  // them.
  constexpr std::uint32_t kBudget = 64u << 10;
  owner.SessionSettings.RecordBufferMemory = kBudget;
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 2000);
  // The appended records are flushed first, so the only modified record is 7, changed below.
  file->FlushRecords();
  file->DropRecordCache();
  TRecord* r = file->GetRecord(nullptr, 7, rdForward, false, false);
  // The first field's text starts just after the record header, so 'Q' replaces the 'R' of R7.
  r->GetBuffer()[kRecordHeaderSize + 1] = 'Q';
  r->Modified = true;
  file->ReleaseRecord(r);
  std::size_t most = 0;
  for (std::int32_t n = 1; n <= 2000; ++n) {
    file->ReleaseRecord(file->GetRecord(nullptr, n, rdForward, false, true));
    most = std::max(most, file->CachedRecordCount());
  }
  const std::size_t slots = file->BlockSlots();
  // A block costs more than its record bytes plus its TRecordBlock object, and the capacity in
  // blocks times that cost stays within the budget.
  EXPECT_GT(file->BlockBytes(), slots * 100 + sizeof(TRecordBlock));
  EXPECT_LE(file->RecordCacheCapacity() / slots * file->BlockBytes(), kBudget);
  EXPECT_LE(most, file->RecordCacheCapacity());
  EXPECT_LT(most * 100, kBudget);
  // The modified record's block was never a victim; a flush writes it.
  TFileIoCounter io;
  r = file->GetRecord(nullptr, 7, rdForward, false, false);
  // Record 7 is served from cache with no disk read, so its block was never evicted.
  EXPECT_EQ(io.Reads(Path()), 0u);
  EXPECT_EQ(FirstFieldText(*r), "Q7");
  file->ReleaseRecord(r);
  EXPECT_TRUE(file->FlushRecords());
  // Byte 10 of the stored record 7 is the first character of its text.
  EXPECT_EQ(FileBytes(Path())[RecordOffset(1, 100, 7) + 10], 'Q');
}

// A find reads the record's own aligned block, not the run after it, even
// where the cursor's order runs on (the primary index of a table filled in
// key order): a random key wastes the run and pushes cached records out.
TEST_F(DataFileTest, APositioningReadTakesTheRecordsOwnBlock) {
  // 100,000 bytes give blocks of 40 records and room for all 190.
  owner.SessionSettings.RecordBufferMemory = 100000;  // 1,000 records
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 190);
  file->DropRecordCache();
  owner.ReadAheadAnswer = 200;
  TFileIoCounter io;
  // With positioning set, record 45 reads only its aligned block 41-80. The owner is never asked
  // for read-ahead, even though its answer of 200 would allow a long run.
  file->ReleaseRecord(file->GetRecord(nullptr, 45, rdForward, true, true));
  EXPECT_EQ(io.Reads(Path()), 1u);
  EXPECT_EQ(owner.ReadAheadQueries, 0);
  EXPECT_EQ(file->CachedRecordCount(), 40u);  // 41-80: 4,096 bytes of 100-byte records
  for (std::int32_t n : {41, 80}) {
    TRecord* r = file->GetRecord(nullptr, n, rdForward, true, true);
    EXPECT_EQ(FirstFieldText(*r), "R" + std::to_string(n));
    file->ReleaseRecord(r);
  }
  EXPECT_EQ(io.Reads(Path()), 1u);
  // The last block ends with the file.
  file->ReleaseRecord(file->GetRecord(nullptr, 185, rdForward, true, true));
  EXPECT_EQ(file->CachedRecordCount(), 40u + 30u);  // 161-190
  // A step still reads the run the cursor's order visits.
  owner.SteppingAnswer = true;
  // With stepping, the owner is asked (81 records at most): 81-161. The read covers the uncached
  // 81-160 and adds 80 records with a third read.
  file->ReleaseRecord(file->GetRecord(nullptr, 81, rdForward, true, true));
  EXPECT_EQ(owner.ReadAheadQueries, 1);
  EXPECT_EQ(file->CachedRecordCount(), 40u + 30u + 80u);  // 81-161; 161 was cached
  EXPECT_EQ(io.Reads(Path()), 3u);
}

TEST_F(DataFileTest, AStepWithoutARunReadsTheAlignedBlockOfNeighbours) {
  owner.SessionSettings.RecordBufferMemory = 100000;  // blocks of 40
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 190);
  file->DropRecordCache();
  TFileIoCounter io;
  // Even a read without read-ahead takes the record's block (81-120).
  TRecord* modified = file->GetRecord(nullptr, 100, rdForward, false, false);
  EXPECT_EQ(file->CachedRecordCount(), 40u);
  modified->GetBuffer()[kRecordHeaderSize + 1] = 'M';
  modified->Modified = true;
  file->ReleaseRecord(modified);
  TRecord* pinned = file->GetRecord(nullptr, 101, rdForward, false, false);
  // The stored texts of 101 and 102 are changed on disk, as another writer would; 101 stays
  // pinned.
  for (std::int32_t n : {101, 102}) PatchFile(Path(), RecordOffset(1, 100, n) + 10, "X", 1);

  // The cursor's order visits no run (an answer of 1): a step reads the
  // aligned 81 records around the record (1-81), out to whole blocks
  // (1-120); the cached block among them is refreshed where its records
  // are neither modified nor pinned.
  owner.ReadAheadAnswer = 1;
  owner.SteppingAnswer = true;
  // From record 45, the 81 records are taken around it (1-81) and widened to whole blocks (1-120).
  // Only the blocks not yet cached are counted, so the total is 120.
  TRecord* r = file->GetRecord(nullptr, 45, rdBackward, true, true);
  EXPECT_EQ(FirstFieldText(*r), "R45");
  file->ReleaseRecord(r);
  EXPECT_EQ(io.Reads(Path()), 2u);
  EXPECT_EQ(file->CachedRecordCount(), 120u);
  for (std::int32_t n : {1, 80}) {
    r = file->GetRecord(nullptr, n, rdForward, false, false);
    EXPECT_EQ(FirstFieldText(*r), "R" + std::to_string(n));
    file->ReleaseRecord(r);
  }
  EXPECT_EQ(io.Reads(Path()), 2u);
  modified = file->GetRecord(nullptr, 100, rdForward, false, false);
  // The re-read block did not overwrite 100, because it is modified.
  EXPECT_EQ(FirstFieldText(*modified), "M100");  // modified: kept
  file->ReleaseRecord(modified);
  // Pinned record 101 keeps its text.
  EXPECT_EQ(FirstFieldText(*pinned), "R101");  // pinned: not refreshed
  r = file->GetRecord(nullptr, 102, rdForward, false, false);
  // Record 102 is neither modified nor pinned, so the re-read block replaced its text with the
  // disk's.
  EXPECT_EQ(FirstFieldText(*r), "X102");  // refreshed
  file->ReleaseRecord(r);
  file->ReleaseRecord(pinned);

  // The last block ends with the file; a small cache gets smaller blocks.
  file->ReleaseRecord(file->GetRecord(nullptr, 185, rdForward, true, true));
  EXPECT_EQ(file->CachedRecordCount(), 120u + 30u);  // 161-190
  // Nothing modified may remain before the smaller budget trims the cache.
  file->FlushRecords();
  // A 4,000-byte budget does not fit a block of 40 records after TrimRecordCache, so blocks get
  // fewer slots.
  owner.SessionSettings.RecordBufferMemory = 4000;
  file->TrimRecordCache();
  file->DropRecordCache();
  file->ReleaseRecord(file->GetRecord(nullptr, 15, rdForward, true, true));
  EXPECT_LT(file->BlockSlots(), 40u);
  EXPECT_EQ(file->CachedRecordCount(), file->BlockSlots());
  EXPECT_EQ(io.Reads(Path()), 4u);
  // 15 - (14 % slots) is the first record of 15's block, so this is a cache hit with no read.
  r = file->GetRecord(nullptr, 15 - (14 % file->BlockSlots()), rdForward, false, false);
  EXPECT_EQ(io.Reads(Path()), 4u);
  file->ReleaseRecord(r);
}

TEST_F(DataFileTest, ModifiedRecordsAreWrittenInRuns) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 20);
  TFileIoCounter io;
  // Modified 5, 6, 7 are adjacent and 9 stands alone. FlushRecords sorts them into runs whatever
  // the modify order, so 5-7 and 9 go out in two writes.
  for (std::int32_t n : {9, 5, 7, 6}) {
    TRecord* r = file->GetRecord(nullptr, n, rdForward, false, false);
    r->GetBuffer()[kRecordHeaderSize + 1] = 'W';
    r->Modified = true;
    file->ReleaseRecord(r);
  }
  TRecord* pinned = file->GetRecord(nullptr, 12, rdForward, false, false);
  // A pinned record is not written even when modified. It stays modified until a flush after its
  // release, so the second flush returns true and the third returns false with nothing left.
  pinned->Modified = true;
  owner.Written = false;
  EXPECT_TRUE(file->FlushRecords());
  EXPECT_EQ(io.Writes(Path()), 2u);  // 5-7 and 9; pinned 12 waits
  EXPECT_TRUE(owner.Written);
  EXPECT_TRUE(pinned->Modified);
  file->ReleaseRecord(pinned);
  EXPECT_TRUE(file->FlushRecords());
  EXPECT_FALSE(file->FlushRecords());
  std::vector<std::uint8_t> bytes = FileBytes(Path());
  for (std::int32_t n : {5, 6, 7, 9}) EXPECT_EQ(bytes[RecordOffset(1, 100, n) + 10], 'W') << n;
}

// A run whose write fails leaves its records modified, and the runs after
// it as well; the next flush writes them all.
TEST_F(DataFileTest, AFailedRunWriteKeepsItsRecordsForTheNextFlush) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 20);
  file->FlushRecords();
  TFileIoCounter io;
  for (std::int32_t n : {3, 4, 5, 11, 12}) {
    TRecord* r = file->GetRecord(nullptr, n, rdForward, false, false);
    r->GetBuffer()[kRecordHeaderSize + 1] = 'F';
    r->Modified = true;
    file->ReleaseRecord(r);
  }
  // Records 3-5 and 11-12 form two runs; FailWrite makes a write to this path fail.
  io.FailWrite(Path(), 1);
  EXPECT_EQ(RaisedCode([&] { file->FlushRecords(); }), MOLVEX_WRITEERR);
  for (std::int32_t n : {3, 4, 5, 11, 12}) {
    TRecord* r = file->GetRecord(nullptr, n, rdForward, false, false);
    EXPECT_TRUE(r->Modified) << n;
    file->ReleaseRecord(r);
  }
  // The failed run left the stored bytes unchanged.
  EXPECT_NE(FileBytes(Path())[RecordOffset(1, 100, 3) + 10], 'F');
  EXPECT_TRUE(file->FlushRecords());
  EXPECT_FALSE(file->FlushRecords());
  std::vector<std::uint8_t> bytes = FileBytes(Path());
  for (std::int32_t n : {3, 4, 5, 11, 12}) EXPECT_EQ(bytes[RecordOffset(1, 100, n) + 10], 'F') << n;
}

TEST_F(DataFileTest, AFullCacheOfModifiedRecordsFlushesOrGrows) {
  // A limit of 4 buffers gives blocks of one record and a capacity of 4, as the asserts check
  // after trimming.
  owner.SessionSettings.MaxRecordBuffers = 4;  // 4 blocks of one record
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 20);
  file->DropRecordCache();
  file->TrimRecordCache();
  ASSERT_EQ(file->BlockSlots(), 1u);
  ASSERT_EQ(file->RecordCacheCapacity(), 4u);
  auto modifyFirst = [&](std::int32_t from) {
    for (std::int32_t n = from; n < from + 4; ++n) {
      TRecord* r = file->GetRecord(nullptr, n, rdForward, false, false);
      r->Modified = true;
      file->ReleaseRecord(r);
    }
  };

  // Without the header lock: the modified records are written and the
  // least recently used block is reused.
  modifyFirst(1);
  TFileIoCounter io;
  // With records 1-4 all modified, reading 10 needs a block. The cache writes 1-4 in one run and
  // reuses the least recently used block, so the size and capacity both stay at 4.
  TRecord* r = file->GetRecord(nullptr, 10, rdForward, false, false);
  file->ReleaseRecord(r);
  EXPECT_EQ(io.Writes(Path()), 1u);  // records 1-4 in one run
  EXPECT_EQ(file->CachedRecordCount(), 4u);
  EXPECT_EQ(file->RecordCacheCapacity(), 4u);

  // Under the header lock nothing is written: the cache grows by 64.
  file->DropRecordCache();
  modifyFirst(1);
  owner.HeaderIsLocked = true;
  io.Reset();
  r = file->GetRecord(nullptr, 10, rdForward, false, false);
  file->ReleaseRecord(r);
  EXPECT_EQ(io.Writes(Path()), 0u);
  // Under the header lock the cache writes nothing and grows its capacity by 64 blocks to hold
  // record 10.
  EXPECT_EQ(file->RecordCacheCapacity(), 4u + 64);
  EXPECT_EQ(file->CachedRecordCount(), 5u);
  // Trimming under the header lock writes nothing either.
  file->TrimRecordCache();
  EXPECT_EQ(io.Writes(Path()), 0u);
  // Trimming under the lock can only drop clean blocks: record 10 goes and the four modified ones
  // stay.
  EXPECT_EQ(file->CachedRecordCount(), 4u);  // the clean record 10 went

  // Without it, trimming writes what it must to get down to the limit.
  owner.HeaderIsLocked = false;
  owner.SessionSettings.MaxRecordBuffers = 2;
  // Unlocked, with a limit of 2, trimming writes the modified records in one run and shrinks the
  // capacity to the limit.
  file->TrimRecordCache();
  EXPECT_EQ(io.Writes(Path()), 1u);
  EXPECT_EQ(file->CachedRecordCount(), 2u);
  EXPECT_EQ(file->RecordCacheCapacity(), 2u);
}

TEST_F(DataFileTest, PinnedBuffersAreNeitherEvictedNorRefreshed) {
  // 40 buffers make 4 blocks of 10 records, so record 3 pins the block 1-10.
  owner.SessionSettings.MaxRecordBuffers = 40;  // 4 blocks of 10
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 30);
  file->DropRecordCache();
  TRecord* three = file->GetRecord(nullptr, 3, rdForward, false, false);
  ASSERT_EQ(file->BlockSlots(), 10u);
  TRecord* four = file->GetRecord(nullptr, 4, rdForward, false, false);
  file->ReleaseRecord(four);

  // Another writer changes records 3 and 4 on disk; a read that covers
  // their block (12 back to 1) refreshes 4, not the pinned 3.
  for (std::int32_t n : {3, 4}) PatchFile(Path(), RecordOffset(1, 100, n) + 10, "X", 1);
  owner.ReadAheadAnswer = 200;
  // A backward read from 12 covers the blocks 1-10 and 11-20. The block with pinned 3 is refreshed
  // only where records are unpinned, so 4 takes the disk's text.
  file->ReleaseRecord(file->GetRecord(nullptr, 12, rdBackward, false, true));
  EXPECT_EQ(FirstFieldText(*three), "R3");  // pinned: kept
  four = file->GetRecord(nullptr, 4, rdForward, false, false);
  EXPECT_EQ(FirstFieldText(*four), "X4");  // refreshed by the block
  file->ReleaseRecord(four);

  owner.SessionSettings.MaxRecordBuffers = 20;
  file->TrimRecordCache();
  EXPECT_EQ(file->CachedRecordCount(), 20u);
  // Reading 11-30 under a 20-record limit evicts blocks, but never the one holding pinned 3; the
  // same pointer comes back.
  for (std::int32_t n = 11; n <= 30; ++n)
    file->ReleaseRecord(file->GetRecord(nullptr, n, rdForward, false, false));
  EXPECT_EQ(file->GetRecord(nullptr, 3, rdForward, false, false), three);  // still cached
  // Record 3 was pinned twice (the first GetRecord and the one above), so it is released twice.
  file->ReleaseRecord(three);
  file->ReleaseRecord(three);
}

TEST_F(DataFileTest, DroppingTheCacheLeavesPinnedBuffersToTheirHolders) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 5);  // one block
  TRecord* held = file->GetRecord(nullptr, 2, rdForward, false, false);
  ASSERT_EQ(file->SpareBlockCount(), 0u);
  // Dropping the cache leaves the pinned block with its holder: it is not returned as a spare, and
  // its record stays readable.
  file->DropRecordCache();
  EXPECT_EQ(file->CachedRecordCount(), 0u);
  EXPECT_EQ(file->SpareBlockCount(), 0u);  // the block stays with the holder
  EXPECT_EQ(FirstFieldText(*held), "R2");
  // Once the cache is dropped, a new GetRecord reads a separate block instead of reusing the held
  // one.
  TRecord* fresh = file->GetRecord(nullptr, 2, rdForward, false, false);
  EXPECT_NE(fresh, held);
  EXPECT_EQ(FirstFieldText(*fresh), "R2");
  file->ReleaseRecord(fresh);
  EXPECT_EQ(FirstFieldText(*held), "R2");  // another block
  file->ReleaseRecord(held);
  // The held block becomes a spare only with its last release.
  EXPECT_EQ(file->SpareBlockCount(), 1u);  // with its last release
}

TEST_F(DataFileTest, ACacheMissLooksForChangesFirst) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 5);
  file->DropRecordCache();
  owner.ChangedAnswer = true;
  // When the owner reports a change on a cache miss, GetRecord returns nullptr without reading.
  EXPECT_EQ(file->GetRecord(nullptr, 2, rdForward, false, false), nullptr);
  // With StrictChangeDetection on, the miss makes no change check at all, so the read goes ahead.
  owner.SessionSettings.StrictChangeDetection = true;
  int checks = owner.ChangeChecks;
  TRecord* r = file->GetRecord(nullptr, 2, rdForward, false, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(owner.ChangeChecks, checks);
  file->ReleaseRecord(r);
}

TEST_F(DataFileTest, ShortReadsOnlyForOwnUnwrittenAppends) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 5);
  file->DropRecordCache();
  // Next record number 9 claims records 6-8 that were never written.
  file->MutableHeader().SetNextRecordNumber(9);  // records 6-8 are not on disk
  owner.Written = false;
  // A short read is an error while the owner has not written.
  EXPECT_EQ(RaisedCode([&] { file->GetRecord(nullptr, 7, rdForward, false, false); }), MOLVEX_READERR);
  owner.Written = true;
  // After this file's own writes under the header lock, a short read is allowed. The missing
  // record 7 is still reported as a corrupt file.
  owner.HeaderIsLocked = true;
  // Allowed, but the record is not there.
  EXPECT_EQ(RaisedCode([&] { file->GetRecord(nullptr, 7, rdForward, false, false); }), MOLVEX_FILECORRUPT);
  // The read-ahead from 4 covers 4-8 and takes only 4 and 5, which exist.
  TRecord* r = file->GetRecord(nullptr, 4, rdForward, false, true);  // reads 4 and 5 of 4-8
  EXPECT_EQ(FirstFieldText(*r), "R4");
  file->ReleaseRecord(r);
}

TEST_F(DataFileTest, RecordsAreNotReadThroughADisagreeingLayout) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 5);
  file->DropRecordCache();
  // Another process's header with another record size.
  file->MutableHeader().SetRecordSize(60000);
  EXPECT_EQ(RaisedCode([&] { file->GetRecord(nullptr, 1, rdForward, false, true); }), MOLVEX_HEADERCORRUPT);
  file->MutableHeader().SetRecordSize(100);
  file->MutableHeader().SetFieldCount(2);
  EXPECT_EQ(RaisedCode([&] { file->GetRecord(nullptr, 1, rdForward, false, true); }), MOLVEX_HEADERCORRUPT);
}

TEST_F(DataFileTest, StrayBytesFailTheCheckAndRepairCutsThem) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 3);
  file->CloseFile();
  std::uint64_t size = std::filesystem::file_size(Path());
  // Five bytes at the end make the file length no longer a whole number of records.
  PatchFile(Path(), size, "12345", 5);

  auto damaged = Reopen();
  EXPECT_EQ(RaisedCode([&] { damaged->CheckHeader(); }), MOLVEX_HEADERCORRUPT);
  // With its second argument true, VerifyHeader only reports: it logs the fault, returns false and
  // leaves the file's size alone.
  EXPECT_FALSE(damaged->VerifyHeader(nullptr, true));
  EXPECT_EQ(owner.LogLines,
            (std::vector<std::string>{"Physical records not aligned on even record size boundaries"}));
  EXPECT_EQ(std::filesystem::file_size(Path()), size + 5);

  owner.LogLines.clear();
  // With false it repairs: the stray bytes are cut, the log line says the error was fixed, and
  // both the header and the descriptors are marked modified.
  EXPECT_FALSE(damaged->VerifyHeader(nullptr, false));
  EXPECT_EQ(
      owner.LogLines,
      (std::vector<std::string>{"Physical records not aligned on even record size boundaries, error fixed"}));
  EXPECT_EQ(std::filesystem::file_size(Path()), size);
  EXPECT_TRUE(damaged->HeaderModified());
  EXPECT_TRUE(damaged->DescriptorsModified());

  owner.LogLines.clear();
  // The next record number no longer matches the records on disk, and the check reports the count.
  damaged->MutableHeader().SetNextRecordNumber(3);
  EXPECT_FALSE(damaged->VerifyHeader(nullptr, true));
  EXPECT_EQ(owner.LogLines, (std::vector<std::string>{"Physical record count not correct"}));
}

TEST_F(DataFileTest, CheckHeaderAsksForValueTextsAndTheLanguage) {
  std::vector<TFieldDesc> descs = {MakeField(0, "Count", dtInteger)};
  // An integer field with the default text "abc" fails CheckHeader; VerifyHeader with repair
  // clears it, after which the check passes.
  descs[0].SetDefaultValue("abc");
  LayOutFields(descs);
  auto file = CreateDataFile(&owner, Path(), descs);
  EXPECT_EQ(RaisedCode([&] { file->CheckHeader(); }), MOLVEX_HEADERCORRUPT);
  EXPECT_FALSE(file->VerifyHeader(nullptr, false));
  EXPECT_EQ(owner.LogLines,
            (std::vector<std::string>{"Invalid default value for field Count in table header, error fixed"}));
  EXPECT_NO_THROW(file->CheckHeader());

  // The language id is checked with the header, and an unknown one raises CANNOTLOADLDDRV.
  file->MutableHeader().SetLanguageId(0x0499);  // no such language
  EXPECT_EQ(RaisedCode([&] { file->CheckHeader(); }), MOLVEX_CANNOTLOADLDDRV);
  file->MutableHeader().SetLanguageId(0x0407);
  EXPECT_NO_THROW(file->CheckHeader());
}

TEST_F(DataFileTest, LockPrimitivesAndTheHeaderLockRetries) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  file->CloseFile();
  auto a = Reopen();
  auto b = Reopen();
  // Record locks are per record: b cannot lock 5 while a holds it, but can lock 6.
  EXPECT_TRUE(a->LockRecordRegion(5));
  EXPECT_FALSE(b->LockRecordRegion(5));
  EXPECT_FALSE(b->LockTableRegion());  // the table lock covers every record byte
  EXPECT_TRUE(b->LockRecordRegion(6));
  EXPECT_TRUE(a->UnlockRecordRegion(5));
  EXPECT_TRUE(b->UnlockRecordRegion(6));
  EXPECT_TRUE(b->LockTableRegion());
  // This lock fails while b holds the table lock.
  EXPECT_FALSE(a->LockRecordRegion(200000001));
  EXPECT_TRUE(b->UnlockTableRegion());

  // With 5 attempts, a failed header lock sleeps between tries: four sleeps of ShortLockSleep (3).
  owner.SessionSettings.ShortLockAttempts = 5;
  EXPECT_TRUE(a->LockHeaderRegion());
  EXPECT_FALSE(b->LockHeaderRegion());
  EXPECT_EQ(owner.Sleeps, (std::vector<std::uint32_t>{3, 3, 3, 3}));
  EXPECT_TRUE(a->UnlockHeaderRegion());
  EXPECT_TRUE(b->LockHeaderRegion());
  EXPECT_TRUE(b->UnlockHeaderRegion());
  // Unlocking a header lock that is not held returns false.
  EXPECT_FALSE(b->UnlockHeaderRegion());
}

TEST(DataFileDefaults, SessionSettingsStartWithTheEngineDefaults) {
  // A default-constructed TSessionSettings holds the values the owner's settings start from in
  // every test above (16,384 bytes of record buffer, 8,192 buffers).
  TSessionSettings s;
  EXPECT_FALSE(s.ForceBufferFlush);
  EXPECT_FALSE(s.StrictChangeDetection);
  EXPECT_EQ(s.LockRetryCount, 15);
  EXPECT_EQ(s.LockWaitTime, 100);
  EXPECT_EQ(s.LockProtocol, lpPessimistic);
  EXPECT_EQ(s.ProgressSteps, 20);
  EXPECT_EQ(s.RecordBufferMemory, 16384u);
  EXPECT_EQ(s.MaxRecordBuffers, 8192u);
  EXPECT_EQ(s.IndexBufferMemory, 16384u);
  EXPECT_EQ(s.BlobBufferMemory, 32768u);
  EXPECT_EQ(s.MaxBlobBuffers, 8192u);
  EXPECT_EQ(s.ShortLockAttempts, 32767);
  EXPECT_EQ(s.ShortLockSleep, 3u);
}

}  // namespace data_file_test
}  // namespace molvex
