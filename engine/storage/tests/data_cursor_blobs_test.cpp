#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace data_cursor_blobs_test {

using lumora::testing::CursorTableParams;
using lumora::testing::TCursorBench;

// Fields of CursorTableParams(true).
constexpr std::uint16_t kTitle = 2;
constexpr std::uint16_t kNotes = 4;
constexpr std::uint16_t kPhoto = 5;

class CursorBlobs : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_.CreateTable("refs", CursorTableParams(true), 2);
    cursor_ = bench_.OpenCursor("refs", true);
  }

  TDataCursor& Cursor() { return *cursor_; }
  std::size_t TableRecordSize() { return Cursor().Table->DataFile().GetRecordSize(); }
  std::int32_t FieldWord(const std::vector<std::uint8_t>& record, std::uint16_t field) {
    return GetLEInt32(record.data() + Cursor().FieldDesc(field).FieldOffset() + 1);
  }
  std::uint8_t NullByte(const std::vector<std::uint8_t>& record, std::uint16_t field) {
    return record[Cursor().FieldDesc(field).FieldOffset()];
  }

  // A copy of stored record n, as an edit buffer.
  std::vector<std::uint8_t> Edit(std::int32_t n) {
    TRecord* record = Cursor().ReadRecord(n, false, false, false);
    std::vector<std::uint8_t> bytes(Cursor().RecordSize);
    std::memcpy(bytes.data(), record->GetBuffer(), TableRecordSize());
    Cursor().ReleaseRecord(record);
    return bytes;
  }

  // The BLOB steps of a record write, with edit as the record written into
  // stored record n; returns the stored record.
  std::vector<std::uint8_t> Write(std::int32_t n, const std::vector<std::uint8_t>& edit) {
    std::vector<std::uint8_t> slot = edit;
    Cursor().AssignBlobIds(slot.data(), true);
    Cursor().WriteBlobBuffers();
    Cursor().StoreBlobReferences(slot.data(), true);
    Cursor().FreeAllBlobs(false);
    TRecord* record = Cursor().ReadRecord(n, false, false, false);
    std::memcpy(record->GetBuffer(), slot.data(), TableRecordSize());
    record->Modified = true;
    Cursor().ReleaseRecord(record);
    return slot;
  }

  // Opens field of record for writing and sets its whole value.
  void SetValue(std::vector<std::uint8_t>& record, std::uint16_t field, const std::string& text) {
    std::int32_t size = 0;
    ASSERT_EQ(Cursor().OpenBlob(field, record.data(), TDataCursor::bmReadWrite, false, false, size), 0);
    ASSERT_EQ(Cursor().TruncateBlob(field, record.data(), 0, false), 0);
    ASSERT_EQ(Cursor().PutBlob(field, record.data(), 0, text.data(), static_cast<std::int32_t>(text.size()), false),
              0);
  }

  // The whole value of field in a stored record (opened internally).
  std::string StoredValue(std::int32_t n, std::uint16_t field) {
    std::vector<std::uint8_t> record = Edit(n);
    std::int32_t size = 0;
    EXPECT_EQ(Cursor().OpenBlob(field, record.data(), TDataCursor::bmRead, false, true, size), 0);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::int32_t read = 0;
    EXPECT_EQ(Cursor().GetBlob(field, record.data(), 0, text.data(), size, read, false), 0);
    EXPECT_EQ(Cursor().FreeBlob(field, record.data(), false, true), 0);
    return text;
  }

  TCursorBench bench_;
  std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(CursorBlobs, HandlesCountOpenersAndTellStaleOnesFromLiveOnes) {
  std::vector<std::uint8_t> record(Cursor().RecordSize, 0);
  std::int32_t size = -1;
  ASSERT_EQ(Cursor().OpenBlob(kNotes, record.data(), TDataCursor::bmReadWrite, false, false, size), 0);
  EXPECT_EQ(size, 0);
  const std::int32_t handle = FieldWord(record, kNotes);
  EXPECT_LT(handle, 0);
  // The second open of the same field of the same record is the same value.
  ASSERT_EQ(Cursor().OpenBlob(kNotes, record.data(), TDataCursor::bmRead, false, false, size), 0);
  EXPECT_EQ(FieldWord(record, kNotes), handle);
  EXPECT_EQ(Cursor().OpenBlobs.size(), 1u);

  EXPECT_EQ(Cursor().FreeBlob(kNotes, record.data(), false, false), 0);
  EXPECT_EQ(FieldWord(record, kNotes), handle);
  EXPECT_EQ(Cursor().FreeBlob(kNotes, record.data(), false, false), 0);
  EXPECT_EQ(FieldWord(record, kNotes), 0);
  EXPECT_TRUE(Cursor().OpenBlobs.empty());

  // A record that kept the handle of the freed buffer, after its slot was
  // taken again by another value: refused, never the other value.
  std::vector<std::uint8_t> stale = record;
  PutLEInt32(stale.data() + Cursor().FieldDesc(kNotes).FieldOffset() + 1, handle);
  std::vector<std::uint8_t> other(Cursor().RecordSize, 0);
  ASSERT_EQ(Cursor().OpenBlob(kNotes, other.data(), TDataCursor::bmReadWrite, false, false, size), 0);
  EXPECT_NE(FieldWord(other, kNotes), handle);
  std::int32_t read = 0;
  char byte = 0;
  EXPECT_EQ(Cursor().GetBlob(kNotes, stale.data(), 0, &byte, 1, read, false), MOLVEX_INVALIDBLOBHANDLE);
  EXPECT_EQ(Cursor().GetBlobSize(kNotes, stale.data(), size, false), MOLVEX_INVALIDBLOBHANDLE);
  EXPECT_EQ(Cursor().FreeBlob(kNotes, stale.data(), false, false), MOLVEX_INVALIDBLOBHANDLE);
  EXPECT_EQ(Cursor().OpenBlob(kNotes, stale.data(), TDataCursor::bmRead, false, false, size),
            MOLVEX_INVALIDBLOBOFFSET);
  // The live handle of one field does not serve another field.
  std::vector<std::uint8_t> moved = other;
  PutLEInt32(moved.data() + Cursor().FieldDesc(kPhoto).FieldOffset() + 1, FieldWord(other, kNotes));
  EXPECT_EQ(Cursor().GetBlobSize(kPhoto, moved.data(), size, false), MOLVEX_INVALIDBLOBHANDLE);

  // Not a BLOB field; a field number the view does not have.
  EXPECT_EQ(Cursor().OpenBlob(kTitle, record.data(), TDataCursor::bmRead, false, false, size), MOLVEX_NOTABLOB);
  EXPECT_EQ(Cursor().FreeBlob(kTitle, record.data(), false, false), MOLVEX_NOTABLOB);
  EXPECT_EQ(RaisedCode([&] { Cursor().OpenBlob(9, record.data(), TDataCursor::bmRead, false, false, size); }),
            MOLVEX_OUTOFRANGE);
  // Physical numbers count the stored fields.
  EXPECT_EQ(Cursor().OpenBlob(kPhoto, record.data(), TDataCursor::bmRead, true, false, size), 0);
  EXPECT_LT(FieldWord(record, kPhoto), 0);
}

TEST_F(CursorBlobs, ReadsWritesAndTruncationsWorkOnTheValueInMemory) {
  std::vector<std::uint8_t> record(Cursor().RecordSize, 0);
  std::int32_t size = 0;
  ASSERT_EQ(Cursor().OpenBlob(kPhoto, record.data(), TDataCursor::bmReadWrite, false, false, size), 0);
  EXPECT_EQ(NullByte(record, kPhoto), 0);
  std::string hundred(100, '\0');
  for (int i = 0; i < 100; ++i) hundred[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
  ASSERT_EQ(Cursor().PutBlob(kPhoto, record.data(), 0, hundred.data(), 100, false), 0);
  EXPECT_EQ(NullByte(record, kPhoto), 1);

  const struct {
    std::int32_t offset, count, read;
    std::uint16_t code;
  } reads[] = {
      {0, 100, 100, 0},  {90, 10, 10, 0},  {90, 100, 10, MOLVEX_ENDOFBLOB},
      {99, 100, 1, MOLVEX_ENDOFBLOB}, {100, 100, 0, MOLVEX_ENDOFBLOB}, {500, 1, 0, MOLVEX_ENDOFBLOB},
  };
  for (const auto& r : reads) {
    std::string out(100, '#');
    std::int32_t read = -1;
    EXPECT_EQ(Cursor().GetBlob(kPhoto, record.data(), r.offset, out.data(), r.count, read, false), r.code)
        << r.offset;
    EXPECT_EQ(read, r.read) << r.offset;
    if (r.read > 0) {
      EXPECT_EQ(out.substr(0, static_cast<std::size_t>(r.read)), hundred.substr(r.offset, r.read));
    }
  }

  // Writing past the end grows the value with zero bytes.
  const std::string ten = "0123456789";
  ASSERT_EQ(Cursor().PutBlob(kPhoto, record.data(), 200, ten.data(), 10, false), 0);
  ASSERT_EQ(Cursor().GetBlobSize(kPhoto, record.data(), size, false), 0);
  EXPECT_EQ(size, 210);
  std::string all(210, '#');
  std::int32_t read = 0;
  ASSERT_EQ(Cursor().GetBlob(kPhoto, record.data(), 0, all.data(), 210, read, false), 0);
  EXPECT_EQ(all, hundred + std::string(100, '\0') + ten);

  // Lengths that cannot be a value are refused.
  EXPECT_EQ(Cursor().PutBlob(kPhoto, record.data(), -1, ten.data(), 1, false), MOLVEX_INVALIDBLOBLEN);
  EXPECT_EQ(Cursor().PutBlob(kPhoto, record.data(), INT32_MAX, ten.data(), 10, false), MOLVEX_INVALIDBLOBLEN);
  EXPECT_EQ(Cursor().GetBlob(kPhoto, record.data(), 0, all.data(), -1, read, false), MOLVEX_INVALIDBLOBLEN);
  EXPECT_EQ(Cursor().TruncateBlob(kPhoto, record.data(), -1, false), MOLVEX_INVALIDBLOBLEN);

  // The null byte follows the size.
  ASSERT_EQ(Cursor().TruncateBlob(kPhoto, record.data(), 0, false), 0);
  EXPECT_EQ(NullByte(record, kPhoto), 0);
  EXPECT_LT(FieldWord(record, kPhoto), 0);
}

TEST_F(CursorBlobs, AtMostAHundredAndTwentyEightValuesAreOpen) {
  std::vector<std::vector<std::uint8_t>> records(kMaxOpenBlobs + 1,
                                                 std::vector<std::uint8_t>(Cursor().RecordSize, 0));
  std::int32_t size = 0;
  for (std::size_t i = 0; i < kMaxOpenBlobs; ++i) {
    // Every other one is the engine's own.
    ASSERT_EQ(Cursor().OpenBlob(kNotes, records[i].data(), TDataCursor::bmRead, false, i % 2 == 0, size), 0);
  }
  EXPECT_EQ(Cursor().OpenBlob(kNotes, records[kMaxOpenBlobs].data(), TDataCursor::bmRead, false, false, size),
            MOLVEX_OPENBLOBLIMIT);
  EXPECT_EQ(FieldWord(records[kMaxOpenBlobs], kNotes), 0);

  // Freeing the internal ones leaves the others open and makes room.
  Cursor().FreeAllBlobs(false);
  EXPECT_EQ(Cursor().OpenBlobs.size(), kMaxOpenBlobs / 2);
  EXPECT_EQ(Cursor().GetBlobSize(kNotes, records[0].data(), size, false), MOLVEX_INVALIDBLOBHANDLE);
  EXPECT_EQ(Cursor().GetBlobSize(kNotes, records[1].data(), size, false), 0);
  EXPECT_EQ(Cursor().OpenBlob(kNotes, records[kMaxOpenBlobs].data(), TDataCursor::bmRead, false, false, size), 0);
  Cursor().FreeAllBlobs(true);
  EXPECT_TRUE(Cursor().OpenBlobs.empty());
}

TEST_F(CursorBlobs, WritesReuseFreedBlocksAndAnEmptyValueBecomesNull) {
  // A 1 MB memo stored with record 1.
  std::string big(1 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  std::vector<std::uint8_t> edit = Edit(1);
  SetValue(edit, kPhoto, big);
  std::vector<std::uint8_t> stored = Write(1, edit);
  EXPECT_GT(FieldWord(stored, kPhoto), 0);
  EXPECT_EQ(NullByte(stored, kPhoto), 1);
  const std::int32_t firstId = TDataCursor::GetBlobId(Cursor().FieldDesc(kPhoto), stored.data());
  const std::uint32_t blocks = Cursor().GetBlobBlockCount();
  EXPECT_EQ(blocks, Cursor().BlobBlocksFor(1 << 20));
  // The dataset closes its value: the edit buffer names the stored value
  // again, with its new id, and can open it once more.
  ASSERT_EQ(Cursor().FreeBlob(kPhoto, edit.data(), false, false), 0);
  EXPECT_EQ(FieldWord(edit, kPhoto), FieldWord(stored, kPhoto));
  EXPECT_EQ(StoredValue(1, kPhoto), big);

  // Modified to a shorter value: a new id in a block of its own (the stored
  // value is never written over before the record stops naming it), the
  // old chain freed after the record and taken again by the next value
  // instead of growing the file.
  std::vector<std::uint8_t> shorter = Edit(1);
  SetValue(shorter, kPhoto, "short");
  stored = Write(1, shorter);
  EXPECT_NE(TDataCursor::GetBlobId(Cursor().FieldDesc(kPhoto), stored.data()), firstId);
  EXPECT_EQ(static_cast<std::uint32_t>(FieldWord(stored, kPhoto)), blocks + 1);
  EXPECT_EQ(StoredValue(1, kPhoto), "short");
  const std::string nearlyBig = big.substr(0, big.size() - Cursor().GetBlobDataSize());
  std::vector<std::uint8_t> second = Edit(2);
  SetValue(second, kPhoto, nearlyBig);
  Write(2, second);
  EXPECT_EQ(Cursor().GetBlobBlockCount(), blocks + 1);
  EXPECT_EQ(StoredValue(2, kPhoto), nearlyBig);

  // Bytes overwritten in place, size unchanged, are written too.
  std::vector<std::uint8_t> patch = Edit(1);
  std::int32_t size = 0;
  ASSERT_EQ(Cursor().OpenBlob(kPhoto, patch.data(), TDataCursor::bmReadWrite, false, false, size), 0);
  ASSERT_EQ(Cursor().PutBlob(kPhoto, patch.data(), 0, "S", 1, false), 0);
  stored = Write(1, patch);
  EXPECT_EQ(StoredValue(1, kPhoto), "Short");
  Cursor().FreeAllBlobs(true);

  // Truncated to 0: null once written, its block free again.
  std::vector<std::uint8_t> empty = Edit(1);
  ASSERT_EQ(Cursor().OpenBlob(kPhoto, empty.data(), TDataCursor::bmReadWrite, false, false, size), 0);
  ASSERT_EQ(Cursor().TruncateBlob(kPhoto, empty.data(), 0, false), 0);
  stored = Write(1, empty);
  EXPECT_EQ(FieldWord(stored, kPhoto), 0);
  EXPECT_EQ(NullByte(stored, kPhoto), 0);
  Cursor().FreeAllBlobs(true);

  // The chains of both records and the file's header are sound.
  TBlobFile& file = Cursor().Table->BlobFile();
  Cursor().Table->FlushTable(false, true, true, true, true);
  std::uint32_t first = static_cast<std::uint32_t>(FieldWord(Edit(2), kPhoto));
  EXPECT_TRUE(file.VerifyRecordBlob(&Cursor(), true, false, 2,
                                    TDataCursor::GetBlobId(Cursor().FieldDesc(kPhoto), Edit(2).data()), first));
  EXPECT_TRUE(file.VerifyHeader(&Cursor(), true));
}

TEST_F(CursorBlobs, AWriteRefusesChangedValuesOfTwoRecords) {
  std::vector<std::uint8_t> one = Edit(1);
  std::vector<std::uint8_t> two = Edit(2);
  SetValue(one, kNotes, "one");
  SetValue(two, kNotes, "two");
  const std::uint32_t blocks = Cursor().GetBlobBlockCount();
  EXPECT_EQ(RaisedCode([&] { Cursor().WriteBlobBuffers(); }), MOLVEX_MEMOCORRUPT);
  EXPECT_EQ(Cursor().GetBlobBlockCount(), blocks);
  // Closing drops the unwritten change.
  ASSERT_EQ(Cursor().FreeBlob(kNotes, two.data(), false, false), 0);
  EXPECT_EQ(FieldWord(two, kNotes), 0);
  EXPECT_TRUE(Cursor().WriteBlobBuffers());
  EXPECT_FALSE(Cursor().WriteBlobBuffers());
}

TEST_F(CursorBlobs, EmptyingAndDroppingARecordFreesEverything) {
  std::vector<std::uint8_t> edit = Edit(1);
  SetValue(edit, kNotes, std::string(2000, 'n'));
  SetValue(edit, kPhoto, std::string(3000, 'p'));
  std::vector<std::uint8_t> stored = Write(1, edit);
  Cursor().FreeAllBlobs(true);
  const std::uint32_t blocks = Cursor().GetBlobBlockCount();

  // Delete: every stored value emptied and its chain freed.
  Cursor().EmptyBlobFields(stored.data());
  EXPECT_EQ(Cursor().OpenBlobs.size(), 2u);
  EXPECT_TRUE(Cursor().WriteBlobBuffers());
  Cursor().StoreBlobReferences(stored.data(), true);
  Cursor().FreeAllBlobs(false);
  EXPECT_EQ(FieldWord(stored, kNotes), 0);
  EXPECT_EQ(FieldWord(stored, kPhoto), 0);
  EXPECT_TRUE(Cursor().OpenBlobs.empty());
  // The freed blocks serve the next value.
  std::vector<std::uint8_t> again = Edit(2);
  SetValue(again, kPhoto, std::string(5000, 'q'));
  Write(2, again);
  EXPECT_EQ(Cursor().GetBlobBlockCount(), blocks);

  // A dropped record buffer closes what it still has open, an empty value
  // (null, yet open) included.
  ASSERT_EQ(Cursor().TruncateBlob(kPhoto, again.data(), 0, false), 0);
  std::int32_t size = 0;
  ASSERT_EQ(Cursor().OpenBlob(kNotes, again.data(), TDataCursor::bmRead, false, false, size), 0);
  Cursor().FreeRecordBlobs(again.data());
  EXPECT_TRUE(Cursor().OpenBlobs.empty());
  EXPECT_GE(FieldWord(again, kNotes), 0);
  EXPECT_GE(FieldWord(again, kPhoto), 0);
}

TEST_F(CursorBlobs, CloneCurrentRecordCopiesValuesIntoNewOpenBlobs) {
  std::vector<std::uint8_t> first = Edit(1);
  SetValue(first, kNotes, std::string(3000, 'n'));
  Write(1, first);

  Cursor().SetToBegin();
  std::vector<std::uint8_t> current(Cursor().RecordSize);
  ASSERT_EQ(Cursor().GetNextRecord(current.data()), 0);
  const std::size_t openBefore = Cursor().OpenBlobs.size();
  std::vector<std::uint8_t> copy(Cursor().RecordSize, 0xAB);
  ASSERT_EQ(Cursor().CloneCurrentRecord(copy.data()), 0);

  // Plain fields are copied, the id is left to the append.
  bool isNull = true;
  char title[32] = {};
  Cursor().GetFieldValue(kTitle, copy.data(), title, isNull);
  EXPECT_FALSE(isNull);
  EXPECT_STREQ(title, "Title 1");
  EXPECT_EQ(TDataCursor::GetRecordId(copy.data()), 0);
  // The memo is a value of its own, open on the copy; the photo stays null.
  EXPECT_LT(FieldWord(copy, kNotes), 0);
  EXPECT_EQ(NullByte(copy, kPhoto), 0);
  std::int32_t size = 0;
  ASSERT_EQ(Cursor().GetBlobSize(kNotes, copy.data(), size, false), 0);
  EXPECT_EQ(size, 3000);
  const std::string changed = "changed";
  ASSERT_EQ(Cursor().PutBlob(kNotes, copy.data(), 0, changed.data(), 7, false), 0);
  EXPECT_EQ(StoredValue(1, kNotes), std::string(3000, 'n'));
  // The current record's own opener was closed again: only the copy's is new.
  EXPECT_EQ(Cursor().OpenBlobs.size(), openBefore + 1);

  Cursor().SuppressAutoInc = true;
  std::vector<std::uint8_t> withId(Cursor().RecordSize, 0);
  ASSERT_EQ(Cursor().CloneCurrentRecord(withId.data()), 0);
  EXPECT_EQ(TDataCursor::GetRecordId(withId.data()), TDataCursor::GetRecordId(current.data()));
  Cursor().FreeAllBlobs(true);

  TCursorBench empty;
  empty.CreateTable("none", CursorTableParams(true), 0);
  auto cursor = empty.OpenCursor("none");
  EXPECT_EQ(cursor->CloneCurrentRecord(copy.data()), MOLVEX_NOCURRREC);
}


TEST_F(CursorBlobs, AnAppendedCloneKeepsBlobValuesOfItsOwn) {
  std::vector<std::uint8_t> first = Edit(1);
  SetValue(first, kNotes, "original notes");
  Write(1, first);
  Cursor().FreeAllBlobs(true);

  Cursor().SetToBegin();
  std::vector<std::uint8_t> copy(Cursor().RecordSize, 0);
  ASSERT_EQ(Cursor().GetNextRecord(copy.data()), 0);
  ASSERT_EQ(Cursor().CloneCurrentRecord(copy.data()), 0);
  // A unique primary key: the copy needs an ID of its own.
  const std::int32_t id = 99;
  Cursor().SetFieldValue(1, copy.data(), &id);
  ASSERT_EQ(Cursor().TruncateBlob(kNotes, copy.data(), 0, false), 0);
  ASSERT_EQ(Cursor().PutBlob(kNotes, copy.data(), 0, "copied notes", 12, false), 0);
  Cursor().AppendRecord(copy.data(), true);
  // The caller's value stays open on its buffer until the caller closes it.
  EXPECT_EQ(Cursor().FreeBlob(kNotes, copy.data(), false, false), 0);
  EXPECT_TRUE(Cursor().OpenBlobs.empty());

  const std::int32_t appended = Cursor().CurrentRecord->RecordNumber;
  EXPECT_EQ(StoredValue(1, kNotes), "original notes");
  EXPECT_EQ(StoredValue(appended, kNotes), "copied notes");
  const std::vector<std::uint8_t> original = Edit(1), stored = Edit(appended);
  EXPECT_NE(TDataCursor::GetBlobId(Cursor().FieldDesc(kNotes), original.data()),
            TDataCursor::GetBlobId(Cursor().FieldDesc(kNotes), stored.data()));
}

}  // namespace data_cursor_blobs_test
}  // namespace molvex
