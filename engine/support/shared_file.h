#pragma once
// Shared file objects: one per file name and kind in the process.
//
// Every file the engine uses is represented inside the process by exactly
// one object, whatever number of tables, cursors, sessions and threads use
// it; the process-wide TFileList (file_list.h) owns them. An object hands
// out numbered handles (ids 1, 2, 3 ... never reused while it lives) and
// offers byte-range locks. Two kinds exist: TMemoryFile here, whose
// contents live in process memory (the in-memory store), and TPhysicalFile
// (physical_file.h) over a disk file.
//
// Results: an operation that gives an "id or code" gives a positive handle
// id or a negated engine code (-11013); nothing here raises, except that a
// failed allocation passes through.
//
// Locks and lock order:
//  - AccessLock, one per object, guards every field below and is held
//    through every operation. It is re-entrant: BeginAccess/EndAccess let a
//    caller hold it over a seek-and-transfer sequence, during which the
//    operations it calls take it again.
//  - Lock order: the file list's lock before a file's AccessLock, never the
//    reverse. Whoever holds a file's AccessLock (BeginAccess) must not call
//    into the file list.
//
// Byte-range locks (Lock/Unlock): the lock list belongs to the object, not
// to a handle. A range locked through any handle cannot be locked again
// through any handle of this process, exactly as if two processes asked,
// and any handle's Unlock releases it. Disk files add an operating-system
// lock for other processes (physical_file.h). Unlock needs the start and
// length of a held lock; the ranges of the list never overlap.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/engine_lock.h"
#include "engine/support/thread_annotations.h"

namespace molvex {

// One open handle: its id and its position.
struct THandleRecord {
  std::int32_t Id = 0;
  std::int64_t Position = 0;  // -1 after a failed seek, until the next good one
};

// One locked byte range [Start, End]; End = Start + Length - 1.
struct TLockRecord {
  std::int64_t Start = 0;
  std::int64_t End = 0;
  std::int64_t Length = 0;
};

class TAbstractFile;

// Test support: told of every read and write that reaches a file's
// contents (for a disk file, every operating-system read, write and
// truncation). Installed with SetFileIoObserver; tests count through it.
class TFileIoObserver {
 public:
  virtual ~TFileIoObserver() = default;
  virtual void FileRead(const std::string& fileName, std::int32_t count) = 0;
  virtual void FileWritten(const std::string& fileName, std::int32_t count) = 0;
  // Asked before a write reaches the file; false makes the write fail
  // (EIO) with nothing written, as a full or broken disk would.
  virtual bool WriteAllowed(const std::string& fileName, std::int32_t count) {
    (void)fileName;
    (void)count;
    return true;
  }
};

// Installs observer (nullptr removes it). The observer must outlive its
// installation; it is called under the file's AccessLock.
void SetFileIoObserver(TFileIoObserver* observer);

class TAbstractFile {
 public:
  // The largest number of handles open at once on one object.
  static constexpr std::uint32_t kMaxHandles = 65535;

  explicit TAbstractFile(std::string_view fileName);
  virtual ~TAbstractFile();
  TAbstractFile(const TAbstractFile&) = delete;
  TAbstractFile& operator=(const TAbstractFile&) = delete;

  virtual bool IsInMemory() const = 0;

  // Index of the handle record of id in Handles, or -1.
  int FindHandle(std::int32_t id) const LUMORA_REQUIRES(AccessLock);
  // The size in bytes; -1 when it cannot be learnt.
  virtual std::int64_t GetSize();
  // Empties the file and opens the first handle: id or code.
  virtual std::int32_t CreateNew() = 0;
  // Opens one more handle at position 0: id or code.
  virtual std::int32_t Open();
  // Closes a handle; an unknown id is ignored. The last close also drops
  // every lock still listed: no handle is left to release it, and on disk
  // the operating system drops the locks of a closed file just the same.
  virtual void Close(std::int32_t id);
  // Renames the file: 0 or code; a failure keeps the old name.
  virtual std::int32_t SetName(std::string_view newName);
  // Deletes the file's contents from its store: 0 or code.
  virtual std::int32_t Delete();
  // Reads at the handle's position: bytes read (0 at or past the end, or for
  // an unknown id); -1 on failure (a failed seek before, a failed read).
  virtual std::int32_t Read(std::int32_t id, void* buffer, std::int32_t count) = 0;
  // Writes at the handle's position: bytes written (0 for an unknown id);
  // -1 or a short count on failure. count 0 cuts (or extends) the file at
  // the position and gives 0.
  virtual std::int32_t Write(std::int32_t id, const void* buffer, std::int32_t count) = 0;
  // Writes buffered data to the device.
  virtual bool Flush();
  // Moves the handle's position (origin 0 start, 1 current, 2 end; another
  // origin leaves it): the new position, 0 for an unknown id, -1 when the
  // target lies before the start (the position then fails reads and writes
  // until the next good seek).
  virtual std::int64_t Seek(std::int32_t id, int origin, std::int64_t offset);
  // Locks [offset, offset + length - 1]; false when it overlaps a held lock,
  // when length is not positive, or the range is negative or reaches
  // kMaxLockEnd.
  virtual bool Lock(std::int64_t offset, std::int64_t length);
  // Releases the lock with exactly this start and length; false when none.
  virtual bool Unlock(std::int64_t offset, std::int64_t length);
  // Releases every held lock inside [offset, offset + length - 1] with one
  // call: false, with nothing released, when a held lock reaches out of the
  // span or none lies in it. The caller vouches that every held lock in
  // the span is its own (the list does not know who took a lock).
  virtual bool UnlockSpan(std::int64_t offset, std::int64_t length);
  // Releases the locks that start at offsets (ascending, each of length
  // bytes, each the caller's own), with one call for every run of them
  // that no other held lock separates: the bytes between two of them are
  // then held by nobody in this process, and releasing them changes
  // nothing. False when one of them is not held; the others go anyway.
  virtual bool UnlockRuns(std::span<const std::int64_t> offsets, std::int64_t length);

  void BeginAccess() LUMORA_ACQUIRE(AccessLock) { AccessLock.Enter(); }
  void EndAccess() LUMORA_RELEASE(AccessLock) { AccessLock.Leave(); }

  // Snapshots for callers outside the object; each takes AccessLock.
  std::string Name();
  std::uint32_t OpenHandleCount();

  mutable TEngineLock AccessLock;
  bool Exclusive LUMORA_GUARDED_BY(AccessLock) = false;
  bool ReadOnly LUMORA_GUARDED_BY(AccessLock) = false;
  bool ReadOnlyFile LUMORA_GUARDED_BY(AccessLock) = false;
  bool Temporary LUMORA_GUARDED_BY(AccessLock) = false;
  // The native full name (delimiters "/"), trimmed: with the kind, the key
  // of the file list.
  std::string FileName LUMORA_GUARDED_BY(AccessLock);
  std::int64_t Size LUMORA_GUARDED_BY(AccessLock) = 0;  // in-memory files only
  // The held ranges by start. Ordered, so that the overlap check and the
  // release look at one neighbour instead of walking every lock: a shared
  // transaction holds a lock per record it wrote.
  std::map<std::int64_t, TLockRecord> Locks LUMORA_GUARDED_BY(AccessLock);
  std::uint32_t HandleCount LUMORA_GUARDED_BY(AccessLock) = 0;
  std::vector<THandleRecord> Handles LUMORA_GUARDED_BY(AccessLock);
  std::int32_t LastHandleId LUMORA_GUARDED_BY(AccessLock) = 0;

 protected:
  // Adds a handle record at position 0: the new id, or -11012 when
  // kMaxHandles are open.
  std::int32_t AddHandle() LUMORA_REQUIRES(AccessLock);
  // Adds the range to Locks when it is valid and free.
  bool AddLock(std::int64_t offset, std::int64_t length) LUMORA_REQUIRES(AccessLock);
  // Removes the lock record with this start and length.
  bool RemoveLock(std::int64_t offset, std::int64_t length) LUMORA_REQUIRES(AccessLock);
  // Removes the lock records inside the span, as UnlockSpan says.
  bool RemoveSpan(std::int64_t offset, std::int64_t length) LUMORA_REQUIRES(AccessLock);
  // Removes the lock records of UnlockRuns and gives the runs they form as
  // (first byte, length) pairs, in order; false when one was not held.
  bool RemoveRuns(std::span<const std::int64_t> offsets, std::int64_t length,
                  std::vector<std::pair<std::int64_t, std::int64_t>>& runs) LUMORA_REQUIRES(AccessLock);
  void NotifyRead(std::int32_t count) LUMORA_REQUIRES(AccessLock);
  void NotifyWritten(std::int32_t count) LUMORA_REQUIRES(AccessLock);
  // False (errno EIO) when the observer fails this write.
  bool WriteAllowed(std::int32_t count) LUMORA_REQUIRES(AccessLock);
};

// A file of the in-memory store: its contents in one block of memory at
// their offsets. The block grows in whole steps of kGrowStep bytes, by half
// its capacity at least, and never shrinks except to nothing (a cut to 0 releases it). Every byte of the
// block past Size is zero, so a write past the end leaves zeros in the gap
// and a cut followed by a longer write never brings old bytes back.
class TMemoryFile : public TAbstractFile {
 public:
  static constexpr std::uint32_t kGrowStep = 4096;
  // The largest size: the block's capacity is a 32-bit count.
  static constexpr std::int64_t kMaxSize = 0xFFFFF000;

  explicit TMemoryFile(std::string_view fileName);
  ~TMemoryFile() override;

  bool IsInMemory() const override { return true; }
  std::int32_t CreateNew() override;
  std::int32_t Read(std::int32_t id, void* buffer, std::int32_t count) override;
  std::int32_t Write(std::int32_t id, const void* buffer, std::int32_t count) override;

  std::uint32_t Capacity() const LUMORA_REQUIRES(AccessLock) { return Capacity_; }
  const unsigned char* Memory() const LUMORA_REQUIRES(AccessLock) { return Memory_; }

 private:
  // Makes the block cover newSize bytes (releases it for 0); false when
  // the size is too large or memory runs out.
  bool Reserve(std::int64_t newSize) LUMORA_REQUIRES(AccessLock);
  // Sets Size, zeroing the bytes a shrink leaves behind.
  void SetSize(std::int64_t newSize) LUMORA_REQUIRES(AccessLock);
  void Release() LUMORA_REQUIRES(AccessLock);

  unsigned char* Memory_ LUMORA_GUARDED_BY(AccessLock) = nullptr;
  std::uint32_t Capacity_ LUMORA_GUARDED_BY(AccessLock) = 0;
};

}  // namespace molvex
