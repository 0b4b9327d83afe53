// The record cache lends a view (a TRecord) to a record only while it is
// pinned: these tests hold records across the moments where a view and its
// slot part or meet again (a second fetch, the last release, eviction, a
// flush, a block read, a dropped cache) and check that no change is lost,
// written twice or written over.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/data_file.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/table_owner_helpers.h"
#include "engine/support/table_cipher.h"
#include "testing/file_io_counter.h"
#include "testing/temp_dir.h"

namespace molvex {
namespace record_view_test {

using lumora::testing::AppendRecords;
using lumora::testing::CreateDataFile;
using lumora::testing::FirstFieldText;
using lumora::testing::HundredByteFields;
using lumora::testing::TFakeTableOwner;
using lumora::testing::TFileIoCounter;

constexpr std::uint16_t kSize = 100;  // HundredByteFields' records

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The first field of record n as the file holds it, deciphered when the
// table is encrypted.
std::string StoredText(const std::string& path, std::int32_t n, bool encrypted = false) {
  std::vector<std::uint8_t> bytes = FileBytes(path);
  std::uint64_t at = RecordOffset(1, kSize, n);
  if (bytes.size() < at + kSize) return "<missing>";
  std::vector<std::uint8_t> record(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + kSize));
  if (encrypted) DecryptBuffer(record.data(), kSize, DataKeyBytes);
  const char* text = reinterpret_cast<const char*>(record.data()) + kRecordHeaderSize + 1;
  return std::string(text, strnlen(text, kSize - kRecordHeaderSize - 1));
}

void PatchText(const std::string& path, std::int32_t n, const std::string& text) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(RecordOffset(1, kSize, n) + kRecordHeaderSize + 1));
  f.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
}

void SetText(TRecord& record, const std::string& text) {
  std::memcpy(record.GetBuffer() + kRecordHeaderSize + 1, text.c_str(), text.size() + 1);
  record.Modified = true;
}

class RecordViewTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.file("views.DAT"); }
  TRecord* Get(TDataFile& file, std::int32_t n, bool readAhead = false) {
    return file.GetRecord(nullptr, n, rdForward, false, readAhead);
  }

  lumora::testing::TempDir dir;
  TFakeTableOwner owner;
};

// Two holders of one record share one object, pins and Modified flag; the
// change made through the second survives both releases, a walk through a
// table four times the cache (its block stays, noted), the flush and the
// eviction of its block, and is read back from the file. Steady reads
// reuse one view.
TEST_F(RecordViewTest, TwoHoldersShareOneViewAndItsChangeReachesTheFile) {
  owner.SessionSettings.MaxRecordBuffers = 40;  // 4 blocks of 10
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 100);
  file->DropRecordCache();
  const std::size_t viewsBefore = file->RecordViewCount();

  TRecord* first = Get(*file, 5);
  TRecord* second = Get(*file, 5);
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->PinCount, 2);
  EXPECT_FALSE(first->Modified);
  SetText(*second, "Z5");
  file->ReleaseRecord(second);
  EXPECT_TRUE(first->Modified);  // one flag, still pinned
  EXPECT_EQ(FirstFieldText(*first), "Z5");
  file->ReleaseRecord(first);

  auto walk = [&] {
    for (std::int32_t n = 11; n <= 100; ++n) {
      TRecord* r = Get(*file, n, true);
      EXPECT_EQ(FirstFieldText(*r), "R" + std::to_string(n));
      file->ReleaseRecord(r);
    }
  };
  walk();
  EXPECT_EQ(StoredText(Path(), 5), "R5");
  EXPECT_TRUE(file->FlushRecords());
  EXPECT_EQ(StoredText(Path(), 5), "Z5");
  EXPECT_FALSE(file->FlushRecords());  // nothing left to write
  walk();  // now the block goes
  TFileIoCounter io;
  TRecord* again = Get(*file, 5);
  EXPECT_EQ(io.Reads(Path()), 1u);
  EXPECT_EQ(FirstFieldText(*again), "Z5");
  EXPECT_FALSE(again->Modified);
  file->ReleaseRecord(again);
  EXPECT_LE(file->RecordViewCount(), viewsBefore + 1);
}

// A released change lives on in its slot: fetched again the record is
// modified still, a block read over it keeps it, and the flush writes it.
// A holder that clears the flag gives the change up: the flush writes
// nothing and the next block read takes the file's bytes.
TEST_F(RecordViewTest, AModifiedRecordIsNeitherLostNorWrittenOver) {
  owner.SessionSettings.RecordBufferMemory = 1u << 20;  // blocks of 40
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 120);
  file->DropRecordCache();

  TRecord* r = Get(*file, 7);
  SetText(*r, "M7");
  file->ReleaseRecord(r);
  r = Get(*file, 7);
  EXPECT_TRUE(r->Modified);
  file->ReleaseRecord(r);  // untouched: still to be written

  // Another writer changes 7 and 8 on disk; a read over their block
  // (80 back to 1) refreshes 8 only.
  PatchText(Path(), 7, "X7");
  PatchText(Path(), 8, "X8");
  owner.ReadAheadAnswer = 100;
  TFileIoCounter io;
  file->ReleaseRecord(file->GetRecord(nullptr, 80, rdBackward, false, true));
  EXPECT_EQ(io.Reads(Path()), 1u);
  r = Get(*file, 7);
  EXPECT_EQ(FirstFieldText(*r), "M7");
  file->ReleaseRecord(r);
  r = Get(*file, 8);
  EXPECT_EQ(FirstFieldText(*r), "X8");
  file->ReleaseRecord(r);
  EXPECT_TRUE(file->FlushRecords());
  EXPECT_EQ(StoredText(Path(), 7), "M7");

  // Given up while pinned.
  r = Get(*file, 9);
  SetText(*r, "M9");
  file->ReleaseRecord(r);
  r = Get(*file, 9);
  r->Modified = false;
  file->ReleaseRecord(r);
  io.Reset();
  EXPECT_FALSE(file->FlushRecords());
  EXPECT_EQ(io.Writes(Path()), 0u);
  // 120 back to 40, out to whole blocks: 1-120.
  file->ReleaseRecord(file->GetRecord(nullptr, 120, rdBackward, false, true));
  EXPECT_EQ(io.Reads(Path()), 1u);
  r = Get(*file, 9);
  EXPECT_EQ(FirstFieldText(*r), "R9");
  file->ReleaseRecord(r);
}

// A holder of a record keeps its bytes through a dropped cache, however
// many pins it holds; a new fetch gets a view of its own over a new block,
// and the holder's unsaved change goes nowhere.
TEST_F(RecordViewTest, AHeldRecordOutlivesADroppedCacheAndItsChangeStaysWithIt) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields());
  AppendRecords(*file, 30);
  TRecord* held = Get(*file, 12);
  ASSERT_EQ(Get(*file, 12), held);
  SetText(*held, "H12");
  file->DropRecordCache();
  EXPECT_EQ(file->CachedRecordCount(), 0u);

  TRecord* fresh = Get(*file, 12);
  EXPECT_NE(fresh, held);
  EXPECT_EQ(FirstFieldText(*fresh), "R12");
  EXPECT_FALSE(fresh->Modified);
  file->ReleaseRecord(fresh);
  file->ReleaseRecord(held);
  EXPECT_EQ(FirstFieldText(*held), "H12");  // one pin left
  EXPECT_EQ(held->PinCount, 1);
  const std::size_t spares = file->SpareBlockCount();
  file->ReleaseRecord(held);
  EXPECT_EQ(file->SpareBlockCount(), spares + 1);

  EXPECT_FALSE(file->FlushRecords());
  EXPECT_EQ(StoredText(Path(), 12), "R12");
  TRecord* r = Get(*file, 12);
  EXPECT_EQ(FirstFieldText(*r), "R12");
  file->ReleaseRecord(r);
}

// An encrypted table's records go out enciphered from the cache's plain
// slots, are read back deciphered, and a change survives a flush, a
// dropped cache and a reopened file.
TEST_F(RecordViewTest, EncryptedRecordsRoundTripThroughFlushAndReload) {
  auto file = CreateDataFile(&owner, Path(), HundredByteFields(), true, "secret");
  AppendRecords(*file, 50);
  for (std::int32_t n : {3, 4, 5, 41}) {
    TRecord* r = Get(*file, n);
    SetText(*r, "E" + std::to_string(n));
    file->ReleaseRecord(r);
  }
  EXPECT_TRUE(file->FlushRecords());
  EXPECT_NE(StoredText(Path(), 4), "E4");
  EXPECT_EQ(StoredText(Path(), 4, true), "E4");
  EXPECT_EQ(StoredText(Path(), 6, true), "R6");

  file->DropRecordCache();
  for (std::int32_t n : {3, 4, 5, 6, 41, 50}) {
    TRecord* r = Get(*file, n, true);
    const bool changed = n != 6 && n != 50;
    EXPECT_EQ(FirstFieldText(*r), (changed ? "E" : "R") + std::to_string(n)) << n;
    file->ReleaseRecord(r);
  }
  file->WriteHeader(false);
  file->CloseFile();

  TDataFile again(&owner);
  again.FileName = Path();
  again.OpenFile();
  TRecord* r = again.GetRecord(nullptr, 41, rdForward, false, true);
  EXPECT_EQ(FirstFieldText(*r), "E41");
  again.ReleaseRecord(r);
}

}  // namespace record_view_test
}  // namespace molvex
