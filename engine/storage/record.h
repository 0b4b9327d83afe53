#pragma once
// TRecord: one record buffer of a data file's record cache, and
// TRecordStack, the pool of spare buffers.
//
// A buffer holds one record in file form (record header and fields), never
// enciphered: it is deciphered on its way in (LoadRecord) and enciphered on
// its way out (SaveRecord). While cached it sits in two lists of its data
// file: the list sorted by record number and the most-recently-used list,
// linked through Newer and Older. Cursors pin the buffers they work on; a
// pinned buffer is never evicted, refreshed from a block read or flushed.
//
// The record header (bytes 0-8): status (0 active, anything else deleted),
// then for an active record its own number and for a deleted one the next
// free record, then the unique id.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/support/buffer_utils.h"

namespace molvex {

class TDataFile;

class TRecord {
 public:
  // Both byte buffers grow in steps of this many bytes.
  static constexpr std::uint32_t kGranularity = 64;

  TRecord(TDataFile* dataFile, std::uint16_t recordSize);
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
  void SetRecordSize(std::uint16_t size);
  void EnsureKeyBuffer(std::uint32_t size);

  // Takes data file, Modified and number from other and copies as many
  // bytes as the smaller record holds.
  void CopyRecord(const TRecord& other);
  // Whether the record equals bytes (RecordSize of them).
  bool SameRecord(const std::uint8_t* bytes) const;
  // Copies the fields (byte 9 to the end) from other; marks Modified.
  void CopyFields(const TRecord& other);

  std::uint8_t* GetBuffer() { return buffer_.Data(); }
  const std::uint8_t* GetBuffer() const { return buffer_.Data(); }
  std::uint8_t* GetKeyBuffer() { return keyBuffer_.Data(); }
  const std::uint8_t* GetKeyBuffer() const { return keyBuffer_.Data(); }
  std::uint32_t BufferCapacity() const { return static_cast<std::uint32_t>(buffer_.Capacity()); }
  std::uint32_t KeyCapacity() const { return static_cast<std::uint32_t>(keyBuffer_.Capacity()); }

  void PinRecord() { ++PinCount; }
  void UnpinRecord() {
    if (PinCount > 0) --PinCount;
  }
  void ClearPins() { PinCount = 0; }

  TDataFile* DataFile;
  bool Modified = false;
  std::uint16_t PinCount = 0;
  std::int32_t RecordNumber = 0;
  std::uint16_t RecordSize = 0;
  TRecord* Older = nullptr;  // towards the least recently used end
  TRecord* Newer = nullptr;  // towards the most recently used end
  std::uint16_t KeySize = 0;
  std::uint32_t SourceRun = 0;  // the record sort's run while merging

 private:
  TByteBuffer buffer_;
  TByteBuffer keyBuffer_;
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
