#include "engine/support/physical_file.h"

#include <cerrno>

#include "engine/support/engine_error.h"
#include "engine/support/os_wrappers.h"

namespace molvex {

namespace {

std::int32_t OSFailure() { return -static_cast<std::int32_t>(MapOSError()); }

}  // namespace

TPhysicalFile::TPhysicalFile(std::string_view fileName) : TAbstractFile(fileName) {}

TPhysicalFile::~TPhysicalFile() {
  TEngineLockGuard guard(AccessLock);
  TErrnoKeeper keep;
  CloseDescriptor();
}

void TPhysicalFile::CloseDescriptor() {
  if (OSHandle < 0) return;
  // Delete before closing, while the share lock still keeps others out.
  if (DeleteOnClose) DeleteDiskFile(FileName);
  CloseDiskFile(OSHandle);
  OSHandle = -1;
  DeleteOnClose = false;
}

void TPhysicalFile::AbandonAfterFork() {
  TEngineLockGuard guard(AccessLock);
  if (OSHandle >= 0) CloseDiskFile(OSHandle);
  OSHandle = -1;
  DeleteOnClose = false;
  Locks.clear();
}

std::int64_t TPhysicalFile::GetSize() {
  TEngineLockGuard guard(AccessLock);
  return OSHandle < 0 ? -1 : DiskFileSize(OSHandle);
}

std::int32_t TPhysicalFile::CreateNew() {
  TEngineLockGuard guard(AccessLock);
  // A second descriptor would be a second open file description, whose
  // share lock would conflict with this process's own.
  CloseDescriptor();
  const int fd = CreateDiskFile(FileName, Temporary);
  if (fd < 0) return OSFailure();
  OSHandle = fd;
  OSPosition = 0;
  ReadOnly = false;
  ReadOnlyFile = false;
  Size = 0;
  return AddHandle();
}

std::int32_t TPhysicalFile::Open() {
  TEngineLockGuard guard(AccessLock);
  if (HandleCount > 0 && OSHandle >= 0) return AddHandle();

  ReadOnly = false;
  ReadOnlyFile = false;
  const std::int32_t attributes = FileAttributes(FileName);
  if (attributes < 0) return OSFailure();
  if (attributes & faDirectory) return -static_cast<std::int32_t>(MOLVEX_OSENOENT);
  // Judged by the mode, before opening: root opens a file without write
  // bits for writing all the same.
  if (attributes & faReadOnly) {
    ReadOnly = true;
    ReadOnlyFile = true;
  }
  const int mode = ReadOnly ? (Exclusive ? omReadOnlyExclusive : omReadOnlyShared)
                            : (Exclusive ? omReadWriteExclusive : omReadWriteShared);
  int fd = OpenDiskFile(FileName, mode, Temporary);
  if (fd < 0 && !ReadOnly) {
    // Missing rights or a read-only medium: the file still opens, for reading.
    fd = OpenDiskFile(FileName, Exclusive ? omReadOnlyExclusive : omReadOnlyShared, Temporary);
    if (fd >= 0) ReadOnly = true;
  }
  if (fd < 0) return OSFailure();
  OSHandle = fd;
  OSPosition = 0;
  DeleteOnClose = Temporary;
  return AddHandle();
}

void TPhysicalFile::Close(std::int32_t id) {
  TEngineLockGuard guard(AccessLock);
  TAbstractFile::Close(id);
  if (HandleCount == 0) CloseDescriptor();
}

int TPhysicalFile::HoldForChange(bool allowReadOnly) {
  int fd = OpenDiskFile(FileName, omReadWriteExclusive, false);
  if (fd < 0 && allowReadOnly && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = OpenDiskFile(FileName, omReadOnlyExclusive, false);
  return fd;
}

std::int32_t TPhysicalFile::SetName(std::string_view newName) {
  TEngineLockGuard guard(AccessLock);
  // A file this object holds is already kept from other processes; any
  // other is opened just long enough to hold its share lock.
  const bool held = OSHandle >= 0;
  const int fd = held ? OSHandle : HoldForChange(true);
  if (fd < 0) return OSFailure();
  std::int32_t result = 0;
  if (!RenameDiskFile(FileName, newName)) result = OSFailure();
  if (!held) {
    TErrnoKeeper keep;
    CloseDiskFile(fd);
  }
  if (result == 0) FileName = newName;
  return result;
}

std::int32_t TPhysicalFile::Delete() {
  TEngineLockGuard guard(AccessLock);
  const std::int32_t attributes = FileAttributes(FileName);
  if (attributes < 0) return OSFailure();
  if (attributes & faDirectory) return -static_cast<std::int32_t>(MOLVEX_OSENOENT);
  if (attributes & faReadOnly) {
    // As on Windows, the read-only attribute protects a file from deletion.
    errno = EACCES;
    return -static_cast<std::int32_t>(MOLVEX_OSEACCES);
  }
  const bool held = OSHandle >= 0;
  const int fd = held ? OSHandle : HoldForChange(false);
  if (fd < 0) return OSFailure();
  std::int32_t result = 0;
  if (!DeleteDiskFile(FileName)) result = OSFailure();
  if (!held) {
    TErrnoKeeper keep;
    CloseDiskFile(fd);
  }
  return result;
}

std::int32_t TPhysicalFile::Read(std::int32_t id, void* buffer, std::int32_t count) {
  TEngineLockGuard guard(AccessLock);
  if (OSHandle < 0) {
    errno = EBADF;
    return -1;
  }
  const std::int32_t n = ReadDiskFile(OSHandle, OSPosition, buffer, count);
  if (n >= 0) NotifyRead(n);
  return n;
}

std::int32_t TPhysicalFile::Write(std::int32_t id, const void* buffer, std::int32_t count) {
  TEngineLockGuard guard(AccessLock);
  if (OSHandle < 0) {
    errno = EBADF;
    return -1;
  }
  if (!WriteAllowed(count)) return -1;
  std::int32_t n;
  if (count == 0) {
    n = OSPosition >= 0 && TruncateDiskFile(OSHandle, OSPosition) ? 0 : -1;
  } else {
    n = WriteDiskFile(OSHandle, OSPosition, buffer, count);
  }
  if (n >= 0) NotifyWritten(n);
  return n;
}

bool TPhysicalFile::Flush() {
  TEngineLockGuard guard(AccessLock);
  return OSHandle >= 0 && FlushDiskFile(OSHandle);
}

std::int64_t TPhysicalFile::Seek(std::int32_t id, int origin, std::int64_t offset) {
  TEngineLockGuard guard(AccessLock);
  if (OSHandle < 0) return 0;
  return SeekDiskFile(OSHandle, OSPosition, origin, offset);
}

bool TPhysicalFile::Lock(std::int64_t offset, std::int64_t length) {
  TEngineLockGuard guard(AccessLock);
  if (OSHandle < 0 || !AddLock(offset, length)) return false;
  if (LockDiskRegion(OSHandle, offset, length)) return true;
  RemoveLock(offset, length);
  return false;
}

bool TPhysicalFile::Unlock(std::int64_t offset, std::int64_t length) {
  TEngineLockGuard guard(AccessLock);
  if (!RemoveLock(offset, length)) return false;
  return OSHandle >= 0 && UnlockDiskRegion(OSHandle, offset, length);
}

bool TPhysicalFile::UnlockSpan(std::int64_t offset, std::int64_t length) {
  TEngineLockGuard guard(AccessLock);
  if (!RemoveSpan(offset, length)) return false;
  // The bytes of the span that no lock of the list covered are not locked
  // through this description either: releasing them changes nothing.
  return OSHandle >= 0 && UnlockDiskRegion(OSHandle, offset, length);
}

bool TPhysicalFile::UnlockRuns(std::span<const std::int64_t> offsets, std::int64_t length) {
  TEngineLockGuard guard(AccessLock);
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  bool released = RemoveRuns(offsets, length, runs);
  // A run's gaps are held by no handle of this process, so not through
  // this description either: releasing them changes nothing for anyone.
  for (const auto& [first, bytes] : runs) released = OSHandle >= 0 && UnlockDiskRegion(OSHandle, first, bytes) && released;
  return released;
}

}  // namespace molvex
