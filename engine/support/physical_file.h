#pragma once
// TPhysicalFile: a shared file object over a disk file.
//
// One operating-system descriptor per file per process: the first handle
// opens it, later handles share it, the last close closes it. All handles
// share one file position (OSPosition), read and written through pread and
// pwrite; a caller holds the object's AccessLock (BeginAccess) over every
// seek-and-transfer sequence.
//
// Byte-range locks, in two layers, both taken by Lock and released by
// Unlock under AccessLock:
//  1. The in-process list (TAbstractFile::Locks), checked first. Locks of
//     the operating system belong to the open file description, which all
//     handles of this process share, so it would let two handles of one
//     process lock the same range; the list refuses that, as Windows does.
//  2. An open-file-description lock (fcntl F_OFD_SETLK, never waiting) on
//     the same range keeps other processes out. Classic POSIX locks are
//     never used: any close of any descriptor of the file by the process
//     would drop them all. A lock through a descriptor that could only be
//     opened for reading is a shared lock (an exclusive one needs write
//     access): only processes that cannot write the file lose mutual
//     exclusion on such ranges.
// Since the list never holds overlapping ranges, the operating-system locks
// of this process never overlap either, and unlocking one range never
// touches another.
//
// Share modes ride on the sentinel byte kShareLockOffset (os_wrappers.h):
// the open or create takes it, closing the descriptor drops it. Delete and
// rename of a file first take it for writing, opening the file for that,
// so they fail with 11013 while another process holds the file.

#include <cstdint>
#include <string_view>

#include "engine/support/shared_file.h"

namespace molvex {

class TPhysicalFile : public TAbstractFile {
 public:
  explicit TPhysicalFile(std::string_view fileName);
  // Closes the descriptor (deleting a file opened as temporary).
  ~TPhysicalFile() override;

  bool IsInMemory() const override { return false; }
  std::int64_t GetSize() override;
  std::int32_t CreateNew() override;
  std::int32_t Open() override;
  void Close(std::int32_t id) override;
  std::int32_t SetName(std::string_view newName) override;
  std::int32_t Delete() override;
  std::int32_t Read(std::int32_t id, void* buffer, std::int32_t count) override;
  std::int32_t Write(std::int32_t id, const void* buffer, std::int32_t count) override;
  bool Flush() override;
  std::int64_t Seek(std::int32_t id, int origin, std::int64_t offset) override;
  bool Lock(std::int64_t offset, std::int64_t length) override;
  bool Unlock(std::int64_t offset, std::int64_t length) override;
  bool UnlockSpan(std::int64_t offset, std::int64_t length) override;
  bool UnlockRuns(std::span<const std::int64_t> offsets, std::int64_t length) override;

  // In a child made by fork: closes the descriptor inherited from the parent
  // without deleting or changing the file. The parent's locks stay, since
  // they belong to the parent's open file description.
  void AbandonAfterFork();

  // The descriptor; -1 while none is open (0 is a valid descriptor).
  int OSHandle LUMORA_GUARDED_BY(AccessLock) = -1;
  // The one position of all handles; -1 after a failed seek.
  std::int64_t OSPosition LUMORA_GUARDED_BY(AccessLock) = 0;
  // Opened as a temporary file: deleted when the last handle closes.
  bool DeleteOnClose LUMORA_GUARDED_BY(AccessLock) = false;

 private:
  // Opens the file to hold its share lock for a delete or rename: the
  // descriptor, or -1 with errno set.
  int HoldForChange(bool allowReadOnly) LUMORA_REQUIRES(AccessLock);
  void CloseDescriptor() LUMORA_REQUIRES(AccessLock);
};

}  // namespace molvex
