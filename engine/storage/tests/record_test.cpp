/*
 * Checks how TRecord keeps its header in the buffer: a status byte at offset 0, then a
 * little-endian field that holds the record number for an active record and the free link for a
 * deleted one. It also checks that the header setters raise Modified and that buffer sizes round
 * up. The tests follow a record through load, save and copy against the file form, and through pin
 * counting. They also check TRecordStack, which hands out reset spares and keeps at most 64 of
 * them.
 */
#include "engine/storage/record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/data_file.h"
#include "engine/support/little_endian.h"

namespace molvex {
namespace {

TEST(Record, HeaderFieldsAndTheirModifiedMarks) {
  TDataFile file(nullptr);
  file.MutableHeader().SetLastAutoIncValue(41);
  TRecord record(&file, 100);
  EXPECT_EQ(record.BufferCapacity(), 128u);  // steps of 64
  record.RecordNumber = 7;
  // Last auto-increment value is 41, so InitRecord(true) gives the record 42 and moves the file's
  // counter to 42 as well.
  record.InitRecord(true);
  EXPECT_EQ(record.GetUniqueId(), 42);
  EXPECT_EQ(file.GetLastAutoIncValue(), 42);
  EXPECT_EQ(GetLEInt32(record.GetBuffer() + 1), 7);
  EXPECT_EQ(record.GetFreeLink(), 0);  // active records have no link
  EXPECT_FALSE(record.Modified);

  // Any header setter raises Modified, and a status of 1 makes bytes 1 to 4 the free link.
  record.SetStatus(1);
  EXPECT_TRUE(record.Modified);
  record.SetFreeLink(3);
  EXPECT_EQ(record.GetFreeLink(), 3);
  record.SetRecordNumber(9);  // a deleted record keeps its link
  EXPECT_EQ(record.GetFreeLink(), 3);
  // Back at status 0, SetRecordNumber writes the number into bytes 1 to 4 again.
  record.SetStatus(0);
  record.SetRecordNumber(9);
  EXPECT_EQ(GetLEInt32(record.GetBuffer() + 1), 9);

  record.SetRecordSize(200);
  EXPECT_EQ(record.BufferCapacity(), 256u);
  // Key capacity rounds up the same way: 65 becomes 128.
  record.EnsureKeyBuffer(65);
  EXPECT_EQ(record.KeyCapacity(), 128u);
}

TEST(Record, LoadAndSaveTakeTheFileForm) {
  TDataFile file(nullptr);
  TRecord record(&file, 16);
  record.RecordNumber = 5;
  std::uint8_t source[16] = {0, 99, 99, 99, 99, 1, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0};
  record.LoadRecord(source);
  // An active record carries its own number, whatever the file said.
  EXPECT_EQ(GetLEInt32(record.GetBuffer() + 1), 5);
  EXPECT_EQ(record.GetUniqueId(), 1);
  // Status 1 marks a deleted record, so bytes 1 to 4 load as its free link, 3.
  std::uint8_t deleted[16] = {1, 3, 0, 0, 0};
  record.LoadRecord(deleted);
  EXPECT_EQ(record.GetFreeLink(), 3);

  record.LoadRecord(source);
  std::uint8_t target[16] = {};
  record.Modified = true;
  // SaveRecord clears Modified, and SameRecord then matches the bytes just written.
  record.SaveRecord(target);
  EXPECT_FALSE(record.Modified);
  EXPECT_TRUE(record.SameRecord(target));

  TRecord other(&file, 16);
  // CopyFields copies only the bytes after the record header and marks the target modified.
  other.CopyFields(record);
  EXPECT_TRUE(other.Modified);
  EXPECT_EQ(std::memcmp(other.GetBuffer() + 9, "abc", 3), 0);
  EXPECT_EQ(other.GetUniqueId(), 0);  // the record header stays
  TRecord copy(&file, 8);
  copy.CopyRecord(record);  // copies the smaller size
  EXPECT_EQ(copy.RecordNumber, 5);
  EXPECT_EQ(copy.GetBuffer()[5], 1);
}

TEST(Record, PinsNeverGoBelowZero) {
  TRecord record(nullptr, 9);
  record.PinRecord();
  record.PinRecord();
  record.UnpinRecord();
  EXPECT_EQ(record.PinCount, 1);
  record.ClearPins();
  record.UnpinRecord();
  EXPECT_EQ(record.PinCount, 0);
}

TEST(RecordStack, KeepsAtMost64SparesAndHandsThemOutClean) {
  TDataFile file(nullptr);
  TRecordStack stack(&file);
  std::vector<TRecord*> taken;
  // Takes 65 records of size 20 so that one more comes back than the stack can keep.
  for (int i = 0; i < 65; ++i) taken.push_back(stack.TakeRecord(20));
  taken[0]->PinRecord();
  taken[0]->GetBuffer()[12] = 7;
  taken[0]->Modified = true;
  TRecord* first = taken[0];
  for (TRecord*& r : taken) {
    stack.ReturnRecord(r);
    EXPECT_EQ(r, nullptr);
  }
  EXPECT_EQ(stack.Count(), 64u);  // the 65th was freed

  // Spares come back last in, first out; the first one returned is the
  // deepest.
  std::vector<TRecord*> again;
  // TakeRecord(30) resizes a spare and clears its pins, Modified flag and buffer bytes.
  for (int i = 0; i < 64; ++i) again.push_back(stack.TakeRecord(30));
  EXPECT_EQ(again.back(), first);
  EXPECT_EQ(first->PinCount, 0);
  EXPECT_FALSE(first->Modified);
  EXPECT_EQ(first->GetBuffer()[12], 0);
  EXPECT_EQ(first->RecordSize, 30);
  for (TRecord*& r : again) stack.ReturnRecord(r);
  stack.Clear();
  EXPECT_EQ(stack.Count(), 0u);
}

}  // namespace
}  // namespace molvex
