#include "engine/storage/blob_buffer.h"

#include <algorithm>
#include <new>

#include "engine/storage/blob_file.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// A load starts over when a read finds that another session changed the
// table; a session that keeps losing the race this often reports the value
// as changed instead of trying for ever.
constexpr int kMaxLoadAttempts = 100;

std::int32_t BlocksForBytes(std::int64_t bytes, std::uint32_t dataPerBlock) {
  if (bytes <= 0) return 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>((bytes + dataPerBlock - 1) / dataPerBlock, INT32_MAX));
}

}  // namespace

TBlobBuffer::TBlobBuffer(TDataCursor* cursor, TBlobFile* file) : cursor_(cursor), file_(file) {}

TBlobBuffer::~TBlobBuffer() = default;

void TBlobBuffer::Raise(std::uint16_t code) const {
  // The buffers of a remote cursor have no file of their own.
  if (file_ == nullptr) RaiseEngineError(code);
  file_->RaiseError(code);
}

void TBlobBuffer::SetSize(std::int32_t n) {
  if (n < 0) Raise(MOLVEX_INVALIDBLOBLEN);
  if (n == Size()) return;
  modified_ = true;
  if (n == 0) {
    std::vector<std::uint8_t>().swap(data_);
    return;
  }
  try {
    data_.resize(static_cast<std::size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    Raise(MOLVEX_OSENOMEM);
  }
}

void TBlobBuffer::GrowTo(std::int64_t n) {
  if (static_cast<std::int64_t>(data_.size()) >= n) return;
  try {
    data_.resize(static_cast<std::size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    Raise(MOLVEX_OSENOMEM);
  }
}

void TBlobBuffer::KeepOriginal() {
  try {
    original_ = data_;
  } catch (const std::bad_alloc&) {
    Raise(MOLVEX_OSENOMEM);
  }
}

void TBlobBuffer::AddOpen() { ++openCount_; }

void TBlobBuffer::ReleaseOpen() {
  if (openCount_ > 0) --openCount_;
}

void TBlobBuffer::Load() {
  if (FirstBlock == 0) return;
  for (int attempt = 0; attempt < kMaxLoadAttempts; ++attempt) {
    if (LoadOnce()) return;
  }
  Raise(MOLVEX_KEYORRECDELETED);
}

bool TBlobBuffer::LoadOnce() {
  TBlobFile& file = *file_;
  const std::uint32_t perBlock = file.DataPerBlock();
  if (FirstBlock > file.LastBlockNumber()) Raise(MOLVEX_MEMOCORRUPT);

  THeldBlock current(file);
  if (!file.ReadBlock(cursor_, FirstBlock, current.Ref(), 1, false)) return false;
  if (current->BlobId() != BlobId) Raise(MOLVEX_KEYORRECDELETED);
  // The size comes from the file: it must fit in the blocks the file has.
  // Even then a damaged header can claim blocks the file does not hold, so
  // the bytes are taken as blocks arrive, never for the claimed size alone.
  const std::int32_t total = current->TotalSize();
  if (total < 0 || static_cast<std::int64_t>(total) > static_cast<std::int64_t>(file.LastBlockNumber()) * perBlock) {
    Raise(MOLVEX_MEMOCORRUPT);
  }
  if (Size() != total) modified_ = true;
  data_.clear();

  TBlockChainWalk walk(file);
  walk.Visit(FirstBlock);
  std::int64_t taken = 0;
  while (taken < total) {
    if (current->BlobId() != BlobId) Raise(MOLVEX_KEYORRECDELETED);
    if (current->PinCount() > 1 || current->UsedBytes() > perBlock) Raise(MOLVEX_MEMOCORRUPT);
    const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(perBlock, total - taken));
    GrowTo(std::min<std::int64_t>(total, std::max<std::int64_t>(taken + want, 2 * static_cast<std::int64_t>(data_.size()))));
    const std::uint32_t got = current->ReadData(0, want, data_.data() + taken);
    taken += got;
    if (got < want || taken == total || current->NextBlock() == 0) break;
    const std::uint32_t n = current->NextBlock();
    walk.CheckLink(n);
    THeldBlock next(file);
    if (!file.ReadBlock(cursor_, n, next.Ref(), BlocksForBytes(total - taken, perBlock), true)) return false;
    walk.Visit(n);
    current.Reset(next.Take());
  }
  current.Release();
  modified_ = false;
  if (taken < total) Raise(MOLVEX_ENDOFBLOB);
  return true;
}

void TBlobBuffer::Save() {
  if (data_.empty()) return;
  TBlobFile& file = *file_;
  const std::uint32_t perBlock = file.DataPerBlock();
  const std::int64_t size = Size();

  // Writes run under the table's write lock, where no read asks to start
  // over; one that does all the same means the value changed under us.
  THeldBlock current(file);
  std::int64_t oldTotal = 0;
  if (FirstBlock != 0) {
    if (FirstBlock > file.LastBlockNumber()) Raise(MOLVEX_MEMOCORRUPT);
    if (!file.ReadBlock(cursor_, FirstBlock, current.Ref(), 1, false)) Raise(MOLVEX_KEYORRECDELETED);
    current->SetBlobId(BlobId);
    oldTotal = std::max<std::int32_t>(current->TotalSize(), 0);
  } else {
    if (!file.AllocateBlock(cursor_, current.Ref())) Raise(MOLVEX_KEYORRECDELETED);
    FirstBlock = current->Number();
    current->SetBlobId(BlobId);
  }
  current->SetPriorBlock(0);
  current->SetTotalSize(static_cast<std::int32_t>(size));

  TBlockChainWalk walk(file);
  walk.Visit(current->Number());
  std::int64_t written = 0;
  for (;;) {
    const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(perBlock, size - written));
    const std::uint32_t got = current->WriteData(0, want, data_.data() + written);
    written += got;
    if (got < want || written == size) break;
    // The next block: the old chain's, in place and in order, else a new one.
    THeldBlock next(file);
    const std::uint32_t link = current->NextBlock();
    if (link != 0) {
      walk.CheckLink(link);
      if (!file.ReadBlock(cursor_, link, next.Ref(), BlocksForBytes(oldTotal - written, perBlock), true)) {
        Raise(MOLVEX_KEYORRECDELETED);
      }
    } else {
      if (!file.AllocateBlock(cursor_, next.Ref())) Raise(MOLVEX_KEYORRECDELETED);
      // Only a damaged free chain can hand out a block of this very value.
      if (walk.Visited(next->Number())) Raise(MOLVEX_MEMOCORRUPT);
    }
    walk.Visit(next->Number());
    current->SetNextBlock(next->Number());
    next->SetPriorBlock(current->Number());
    next->SetBlobId(BlobId);
    next->SetTotalSize(0);
    current.Reset(next.Take());
  }
  if (written < size) Raise(MOLVEX_ENDOFBLOB);

  // The old value was longer: cut the chain after the value and free the
  // rest of the old chain.
  const std::uint32_t rest = current->NextBlock();
  if (rest != 0) {
    current->SetNextBlock(0);
    walk.CheckLink(rest);
    const std::int32_t hint = BlocksForBytes(oldTotal - written, perBlock);
    THeldBlock restBlock(file);
    if (!file.ReadBlock(cursor_, rest, restBlock.Ref(), hint, true)) Raise(MOLVEX_KEYORRECDELETED);
    file.FreeChain(cursor_, restBlock.Take(), true, RecordNumber, BlobId, hint, &walk);
  }
  current.Release();
  modified_ = false;
}

void TBlobBuffer::FreeBlocks() {
  if (FirstBlock == 0) return;
  if (!file_->FreeRecordBlob(cursor_, FirstBlock, true, RecordNumber, BlobId)) Raise(MOLVEX_KEYORRECDELETED);
  FirstBlock = 0;
}

}  // namespace molvex
