/*
 * Implements the file objects the storage core reads and writes. A base class keeps the name, the
 * size, a list of open handles each with its own position, and an ordered map of non-overlapping
 * byte-range locks. A memory-backed file stores its contents in one realloc'd, zero-filled block.
 * Public methods take AccessLock and then call helpers that take no lock of their own, so those
 * helpers run only under it. Reads and writes are reported to an optional process-wide observer,
 * which may also refuse a write.
 */
#include "engine/support/shared_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "engine/support/engine_error.h"
#include "engine/support/os_wrappers.h"

namespace molvex {

namespace {

// Loaded again for every read, write and write check; null turns reporting off.
std::atomic<TFileIoObserver*> gIoObserver{nullptr};

}  // namespace

void SetFileIoObserver(TFileIoObserver* observer) { gIoObserver.store(observer); }

// ---------------------------------------------------------------------------
// TAbstractFile

TAbstractFile::TAbstractFile(std::string_view fileName) : FileName(fileName) {}

TAbstractFile::~TAbstractFile() = default;

std::string TAbstractFile::Name() {
  // Returns a copy taken under the lock, since SetName may change the name.
  TEngineLockGuard guard(AccessLock);
  return FileName;
}

std::uint32_t TAbstractFile::OpenHandleCount() {
  TEngineLockGuard guard(AccessLock);
  return HandleCount;
}

// A linear search of the open handles that gives -1 when the id is not open.
int TAbstractFile::FindHandle(std::int32_t id) const {
  for (std::size_t i = 0; i < Handles.size(); ++i)
    if (Handles[i].Id == id) return static_cast<int>(i);
  return -1;
}

std::int64_t TAbstractFile::GetSize() {
  TEngineLockGuard guard(AccessLock);
  return Size;
}

std::int32_t TAbstractFile::AddHandle() {
  // At kMaxHandles open handles, the result is a negative code instead of an id.
  if (HandleCount >= kMaxHandles) return -static_cast<std::int32_t>(MOLVEX_OSEMFILE);
  // Ids run 1, 2, 3 ... and wrap from the largest 32-bit value to 1, skipping
  // ids still open, so no open handle ever shares its id.
  std::int32_t id = LastHandleId;
  do {
    id = id == std::numeric_limits<std::int32_t>::max() ? 1 : id + 1;
  } while (FindHandle(id) >= 0);
  LastHandleId = id;
  // A new handle starts at position 0.
  Handles.push_back(THandleRecord{id, 0});
  ++HandleCount;
  return id;
}

std::int32_t TAbstractFile::Open() {
  TEngineLockGuard guard(AccessLock);
  return AddHandle();
}

void TAbstractFile::Close(std::int32_t id) {
  TEngineLockGuard guard(AccessLock);
  const int index = FindHandle(id);
  // An unknown id is ignored.
  if (index < 0) return;
  Handles.erase(Handles.begin() + index);
  --HandleCount;
  // When the last handle closes, every byte-range lock still held is dropped with it.
  if (HandleCount == 0) Locks.clear();
}

std::int32_t TAbstractFile::SetName(std::string_view newName) {
  TEngineLockGuard guard(AccessLock);
  FileName = newName;
  return 0;
}

// The base has no storage to delete or flush, so both calls report success.
std::int32_t TAbstractFile::Delete() { return 0; }

bool TAbstractFile::Flush() { return true; }

std::int64_t TAbstractFile::Seek(std::int32_t id, int origin, std::int64_t offset) {
  TEngineLockGuard guard(AccessLock);
  const int index = FindHandle(id);
  // An unknown handle answers 0 and moves nothing; an unknown origin returns the position
  // unchanged.
  if (index < 0) return 0;
  std::int64_t& position = Handles[index].Position;
  std::int64_t base;
  switch (origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = position; break;
    case soFromEnd: base = Size; break;
    default: return position;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Rejects a negative base, a sum past the int64 maximum and a negative result. For example, Size
  // 100 with soFromEnd and offset -150 gives -50. The position then becomes -1, and Read and Write
  // on that handle return -1 until a valid Seek.
  if (base < 0 || (offset > 0 && base > kMax - offset) || base + offset < 0) {
    position = -1;
    return -1;
  }
  position = base + offset;
  return position;
}

bool TAbstractFile::AddLock(std::int64_t offset, std::int64_t length) {
  // Requiring offset <= kMaxLockEnd - length keeps offset + length - 1 within kMaxLockEnd without
  // overflow.
  if (offset < 0 || length <= 0 || offset > kMaxLockEnd - length) return false;
  const std::int64_t end = offset + length - 1;
  // The held ranges never overlap, so only the last one starting at or
  // before end can reach into [offset, end]: every earlier one ends before
  // that one starts.
  auto next = Locks.upper_bound(end);
  // Take locks [0, 9] and [20, 29]. Locking 10 for 10 gives end 19; upper_bound lands on 20, and
  // the lock before it ends at 9 < 10, so [10, 19] is added. Locking 5 for 10 fails on that same
  // check.
  if (next != Locks.begin() && std::prev(next)->second.End >= offset) return false;
  Locks.emplace_hint(next, offset, TLockRecord{offset, end, length});
  return true;
}

bool TAbstractFile::RemoveLock(std::int64_t offset, std::int64_t length) {
  const auto it = Locks.find(offset);
  // Only an exact offset and length of one held lock releases it; part of a lock, or several locks
  // together, do not.
  if (it == Locks.end() || it->second.Length != length) return false;
  Locks.erase(it);
  return true;
}

bool TAbstractFile::RemoveSpan(std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length <= 0 || offset > kMaxLockEnd - length) return false;
  const std::int64_t end = offset + length - 1;
  auto first = Locks.lower_bound(offset);
  // A lock starting before the span and reaching into it.
  if (first != Locks.begin() && std::prev(first)->second.End >= offset) return false;
  auto last = Locks.upper_bound(end);
  // The span must cover at least one lock, and the last lock starting in it must end inside it;
  // otherwise nothing is removed.
  if (first == last) return false;
  if (std::prev(last)->second.End > end) return false;
  Locks.erase(first, last);
  return true;
}

bool TAbstractFile::RemoveRuns(std::span<const std::int64_t> offsets, std::int64_t length,
                               std::vector<std::pair<std::int64_t, std::int64_t>>& runs) {
  bool allHeld = true;
  std::size_t i = 0;
  while (i < offsets.size()) {
    auto it = Locks.find(offsets[i]);
    // An offset not held, or held with another length, is skipped and makes the result false, but
    // the other offsets are still released.
    if (it == Locks.end() || it->second.Length != length) {
      allHeld = false;
      ++i;
      continue;
    }
    const std::int64_t first = offsets[i];
    std::int64_t end = it->second.End;
    auto next = std::next(it);
    ++i;
    // The next held lock of the process is the caller's next one: nothing
    // of anybody else's lies between them.
    while (i < offsets.size() && next != Locks.end() && next->first == offsets[i] &&
           next->second.Length == length) {
      end = next->second.End;
      ++next;
      ++i;
    }
    Locks.erase(it, next);
    // Each run is stored as its start and the byte length from the first lock's offset to the last
    // lock's end.
    runs.emplace_back(first, end - first + 1);
  }
  return allHeld;
}

bool TAbstractFile::UnlockRuns(std::span<const std::int64_t> offsets, std::int64_t length) {
  TEngineLockGuard guard(AccessLock);
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  // Only whether every offset was held reaches the caller.
  return RemoveRuns(offsets, length, runs);
}

bool TAbstractFile::Lock(std::int64_t offset, std::int64_t length) {
  TEngineLockGuard guard(AccessLock);
  return AddLock(offset, length);
}

bool TAbstractFile::Unlock(std::int64_t offset, std::int64_t length) {
  TEngineLockGuard guard(AccessLock);
  return RemoveLock(offset, length);
}

bool TAbstractFile::UnlockSpan(std::int64_t offset, std::int64_t length) {
  TEngineLockGuard guard(AccessLock);
  return RemoveSpan(offset, length);
}

void TAbstractFile::NotifyRead(std::int32_t count) {
  // Read and Write call this while holding AccessLock, so FileName does not change during the
  // call.
  if (TFileIoObserver* observer = gIoObserver.load()) observer->FileRead(FileName, count);
}

void TAbstractFile::NotifyWritten(std::int32_t count) {
  if (TFileIoObserver* observer = gIoObserver.load()) observer->FileWritten(FileName, count);
}

bool TAbstractFile::WriteAllowed(std::int32_t count) {
  TFileIoObserver* observer = gIoObserver.load();
  if (observer == nullptr || observer->WriteAllowed(FileName, count)) return true;
  // On a refused write, errno reads EIO after the -1 return.
  errno = EIO;
  return false;
}

// ---------------------------------------------------------------------------
// TMemoryFile

TMemoryFile::TMemoryFile(std::string_view fileName) : TAbstractFile(fileName) {}

TMemoryFile::~TMemoryFile() {
  TEngineLockGuard guard(AccessLock);
  Release();
}

void TMemoryFile::Release() {
  std::free(Memory_);
  Memory_ = nullptr;
  Capacity_ = 0;
}

bool TMemoryFile::Reserve(std::int64_t newSize) {
  // A size of 0 or less frees the block and returns Capacity_ to 0.
  if (newSize <= 0) {
    Release();
    return true;
  }
  if (newSize > kMaxSize) return false;
  // The need is rounded up to kGrowStep; a block already that large needs no change.
  const std::int64_t rounded = (newSize + kGrowStep - 1) / kGrowStep * kGrowStep;
  if (rounded <= Capacity_) return true;
  // A file written at its end grows by half its capacity at least, so a
  // table filled record by record is copied a logarithmic number of times
  // rather than once per step; when that much memory is not to be had, the
  // block grows by what the write needs.
  const std::int64_t ahead =
      std::min<std::int64_t>(kMaxSize, (Capacity_ + Capacity_ / 2 + kGrowStep - 1) / kGrowStep * kGrowStep);
  // Counting in kGrowStep units: a capacity of 4 that must reach 5 takes 6, half as much again,
  // capped at kMaxSize.
  std::int64_t target = std::max(rounded, ahead);
  void* grown = std::realloc(Memory_, static_cast<std::size_t>(target));
  // If the larger block cannot be allocated, the exact need is tried once more. realloc keeps the
  // old block on failure, so Memory_ stays usable when false is returned.
  if (grown == nullptr && target > rounded) {
    target = rounded;
    grown = std::realloc(Memory_, static_cast<std::size_t>(target));
  }
  if (grown == nullptr) return false;
  Memory_ = static_cast<unsigned char*>(grown);
  // New bytes are zeroed, so a gap left by seeking past the end reads back as zeros.
  std::memset(Memory_ + Capacity_, 0, static_cast<std::size_t>(target - Capacity_));
  Capacity_ = static_cast<std::uint32_t>(target);
  return true;
}

void TMemoryFile::SetSize(std::int64_t newSize) {
  // Shrinking zeroes the held bytes from the new size to the old end, so a later extension shows
  // zeros and not the old contents.
  if (newSize < Size && Memory_ != nullptr) {
    const std::int64_t end = std::min<std::int64_t>(Size, Capacity_);
    if (newSize < end) std::memset(Memory_ + newSize, 0, static_cast<std::size_t>(end - newSize));
  }
  Size = newSize;
}

std::int32_t TMemoryFile::CreateNew() {
  TEngineLockGuard guard(AccessLock);
  Release();
  Size = 0;
  return AddHandle();
}

std::int32_t TMemoryFile::Read(std::int32_t id, void* buffer, std::int32_t count) {
  TEngineLockGuard guard(AccessLock);
  const int index = FindHandle(id);
  if (index < 0) return 0;
  std::int64_t& position = Handles[index].Position;
  if (position < 0 || count < 0) return -1;
  // Reads stop at Size. At position 90 of a 100-byte file, asking for 50 bytes gives 10; at or
  // past Size, a read gives 0.
  const std::int32_t n =
      position >= Size ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(count, Size - position));
  if (n > 0) std::memcpy(buffer, Memory_ + position, static_cast<std::size_t>(n));
  position += n;
  NotifyRead(n);
  return n;
}

std::int32_t TMemoryFile::Write(std::int32_t id, const void* buffer, std::int32_t count) {
  TEngineLockGuard guard(AccessLock);
  const int index = FindHandle(id);
  if (index < 0) return 0;
  std::int64_t& position = Handles[index].Position;
  if (position < 0 || count < 0) return -1;
  // The observer is asked before anything changes, zero-byte cuts included.
  if (!WriteAllowed(count)) return -1;
  if (count == 0) {
    // A cut (or extension) at the position; a cut to 0 releases the block.
    if (!Reserve(position)) return -1;
    SetSize(position);
    NotifyWritten(0);
    return 0;
  }
  // Requiring position <= kMaxSize - count rejects writes past kMaxSize without overflowing the
  // sum. Reserve then covers the write and zero-fills any gap.
  if (position > kMaxSize - count || !Reserve(position + count)) return -1;
  std::memcpy(Memory_ + position, buffer, static_cast<std::size_t>(count));
  position += count;
  // Overwriting inside the file keeps its size; only a write past the end grows it.
  if (position > Size) Size = position;
  NotifyWritten(count);
  return count;
}

}  // namespace molvex
