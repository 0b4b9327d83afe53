#pragma once
// TRecord: one record buffer, TRecordBlock: an aligned block of records of
// a data file's record cache, and TRecordStack, the pool of spare buffers.
//
// A buffer holds one record in file form (record header and fields), never
// enciphered: it is deciphered on its way in (LoadRecord) and enciphered on
// its way out (SaveRecord). A free-standing buffer (a cursor's own record,
// the record sort's) owns its bytes. The cache hands out views instead: a
// TRecord whose bytes are a slot of a block's storage, lent to the slot
// while it is pinned and taken back with its last release, so a cached
// block costs its storage and its bitmaps, not an object per record.
// Cursors pin the buffers they work on; a pinned buffer is never evicted,
// refreshed from a block read or flushed, and it keeps its block cached.
//
// The record header (bytes 0-8): status (0 active, anything else deleted),
// then for an active record its own number and for a deleted one the next
// free record, then the unique id.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/support/buffer_utils.h"

namespace molvex {

class TDataFile;
struct TRecordBlock;

class TRecord {
 public:
  // Both byte buffers grow in steps of this many bytes.
  static constexpr std::uint32_t kGranularity = 64;

  TRecord(TDataFile* dataFile, std::uint16_t recordSize);
  // A view for the cache: no bytes until AttachToBlock.
  TRecord() = default;
  TRecord(const TRecord&) = delete;
  TRecord& operator=(const TRecord&) = delete;

  // Zeroes the record, gives it its number in bytes 1-4 and, with id, the
  // data file's next auto-increment value as its unique id; clears
  // Modified.
  void InitRecord(bool withId);
  // Takes RecordSize bytes from source, deciphering them in place first
  // when the table is encrypted. An active record gets its number in bytes
  // 1-4. Clears Modified.
  void LoadRecord(std::uint8_t* source);
  // Copies the record to target (RecordSize bytes) and enciphers the copy
  // there when the table is encrypted. Clears Modified.
  void SaveRecord(std::uint8_t* target);

  std::uint8_t GetStatus() const;
  void SetStatus(std::uint8_t status);
  // The next free record of a deleted record, 0 for an active one.
  std::int32_t GetFreeLink() const;
  void SetFreeLink(std::int32_t link);
  std::int32_t GetUniqueId() const;
  void SetUniqueId(std::int32_t id);
  // Gives the buffer another number; an active record carries it in bytes
  // 1-4 as well.
  void SetRecordNumber(std::int32_t number);
  // Free-standing buffers only: a view's size is its block's.
  void SetRecordSize(std::uint16_t size);
  // Makes the buffer the view of record number, whose bytes lie at data in
  // block's storage (size of them).
  void AttachToBlock(TDataFile* dataFile, TRecordBlock* block, std::uint8_t* data, std::uint16_t size,
                     std::int32_t number) {
    if (!buffer_.IsNil()) buffer_.Free();
    DataFile = dataFile;
    Block = block;
    data_ = data;
    RecordSize = size;
    RecordNumber = number;
  }
  void EnsureKeyBuffer(std::uint32_t size);

  // Takes data file, Modified and number from other and copies as many
  // bytes as the smaller record holds.
  void CopyRecord(const TRecord& other);
  // Whether the record equals bytes (RecordSize of them).
  bool SameRecord(const std::uint8_t* bytes) const;
  // Copies the fields (byte 9 to the end) from other; marks Modified.
  void CopyFields(const TRecord& other);

  std::uint8_t* GetBuffer() { return data_; }
  const std::uint8_t* GetBuffer() const { return data_; }
  std::uint8_t* GetKeyBuffer() { return keyBuffer_.Data(); }
  const std::uint8_t* GetKeyBuffer() const { return keyBuffer_.Data(); }
  std::uint32_t BufferCapacity() const {
    return Block != nullptr ? std::max<std::uint32_t>(RecordSize, 9) : static_cast<std::uint32_t>(buffer_.Capacity());
  }
  std::uint32_t KeyCapacity() const { return static_cast<std::uint32_t>(keyBuffer_.Capacity()); }

  void PinRecord() { ++PinCount; }
  void UnpinRecord() {
    if (PinCount > 0) --PinCount;
  }
  void ClearPins() { PinCount = 0; }

  TDataFile* DataFile = nullptr;
  // The block of a view; null for a free-standing buffer.
  TRecordBlock* Block = nullptr;
  // The next view of the same block, or the next free view of the data
  // file's pool.
  TRecord* NextView = nullptr;
  bool Modified = false;
  std::uint16_t PinCount = 0;
  std::int32_t RecordNumber = 0;
  std::uint16_t RecordSize = 0;
  std::uint16_t KeySize = 0;
  std::uint32_t SourceRun = 0;  // the record sort's run while merging

 private:
  std::uint8_t* data_ = nullptr;  // buffer_'s bytes, or the slot's in its block's storage
  TByteBuffer buffer_;
  TByteBuffer keyBuffer_;
};

// Copies size bytes of a record from source (file form, enciphered when
// file's table is) to target, deciphering them in place in source first; an
// active record gets number in bytes 1-4.
void LoadRecordBytes(const TDataFile* file, std::uint8_t* target, std::uint8_t* source, std::uint16_t size,
                     std::int32_t number);
// Copies size bytes of a record to target and enciphers the copy there when
// file's table is encrypted.
void SaveRecordBytes(const TDataFile* file, std::uint8_t* target, const std::uint8_t* source,
                     std::uint16_t size);

// An aligned block of consecutive records of the record cache: records
// First to First + Slots - 1, their bytes in one piece of storage. The
// cache keeps one map entry and one place in its most-recently-used list
// per block. A slot holds a record only where its Present bit is set (the
// block at the file's end, or one whose records were read in part);
// Noted bits name the slots released modified and not written since.
// Views lists the views lent out for its records, each pinned: usually
// none, one or two. A slot has at most one view, so that every holder of a
// record works on the same object, its pins and its Modified flag.
struct TRecordBlock {
  static constexpr std::uint32_t kMaxSlots = 512;
  static constexpr std::uint32_t kWords = kMaxSlots / 64;

  bool IsPresent(std::uint32_t slot) const { return (Present[slot / 64] >> (slot % 64)) & 1u; }
  void SetPresent(std::uint32_t slot) {
    if (!IsPresent(slot)) ++PresentCount;
    Present[slot / 64] |= std::uint64_t{1} << (slot % 64);
  }
  bool IsNoted(std::uint32_t slot) const { return (Noted[slot / 64] >> (slot % 64)) & 1u; }
  void SetNoted(std::uint32_t slot) {
    if (!IsNoted(slot)) ++NotedCount;
    Noted[slot / 64] |= std::uint64_t{1} << (slot % 64);
  }
  void ClearNoted(std::uint32_t slot) {
    if (IsNoted(slot)) --NotedCount;
    Noted[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
  }
  std::uint8_t* SlotData(std::uint32_t slot) { return Storage.Data() + std::size_t{slot} * Stride; }
  // The view lent out for record number, or null.
  TRecord* FindView(std::int32_t number) const {
    TRecord* view = Views;
    while (view != nullptr && view->RecordNumber != number) view = view->NextView;
    return view;
  }
  // Empty, unpinned, numbered from first.
  void Reset(std::int32_t first);

  std::int32_t First = 0;
  std::uint32_t Slots = 0;
  std::uint32_t Stride = 0;         // bytes of one slot in Storage
  std::uint16_t RecordSize = 0;     // bytes of a record (at most Stride)
  std::uint32_t Pins = 0;           // pins of its views, all told
  std::uint32_t PresentCount = 0;
  std::uint32_t NotedCount = 0;     // Noted bits set
  bool Listed = false;              // in the cache's list of modified blocks
  bool Detached = false;            // dropped while pinned
  TRecordBlock* Older = nullptr;    // towards the least recently used end
  TRecordBlock* Newer = nullptr;    // towards the most recently used end
  TRecord* Views = nullptr;         // linked through NextView
  std::uint64_t Present[kWords] = {};
  std::uint64_t Noted[kWords] = {};
  TByteBuffer Storage;
};

// Spare record buffers of one data file, at most 64.
class TRecordStack {
 public:
  static constexpr std::size_t kCapacity = 64;

  explicit TRecordStack(TDataFile* dataFile) : dataFile_(dataFile) {}
  TRecordStack(const TRecordStack&) = delete;
  TRecordStack& operator=(const TRecordStack&) = delete;

  // The last spare, re-initialised (empty, unpinned, sized recordSize), or
  // a new buffer when there is none. The caller owns it.
  TRecord* TakeRecord(std::uint16_t recordSize);
  // Takes the buffer back, or frees it when 64 spares wait already; clears
  // the caller's reference.
  void ReturnRecord(TRecord*& record);
  void Clear() { spares_.clear(); }
  std::size_t Count() const { return spares_.size(); }

 private:
  TDataFile* dataFile_;
  std::vector<std::unique_ptr<TRecord>> spares_;
};

}  // namespace molvex
