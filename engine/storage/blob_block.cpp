/*
 * Keeps blocks of the BLOB file in memory. TBlobHeader reads and writes its counters directly in
 * the 512-byte file image. TBlock holds a block's five header fields decoded, separate from its
 * data area. LoadFromBuffer deciphers and decodes an image, the setters and WriteData change
 * fields and raise the modified flag, and SaveToBuffer encodes them back into an enciphered copy
 * in the caller's buffer. TBlockStack recycles block objects so a block reuses an existing data
 * area instead of allocating a new one.
 */
#include "engine/storage/blob_block.h"

#include <algorithm>
#include <cstring>

#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "engine/support/table_cipher.h"

namespace molvex {

// --- TBlobHeader ------------------------------------------------------------

std::uint32_t TBlobHeader::ChangeCount() const { return GetLE32(&bytes_[kChangeCountAt]); }
void TBlobHeader::SetChangeCount(std::uint32_t n) { PutLE32(&bytes_[kChangeCountAt], n); }
std::uint32_t TBlobHeader::FreeHead() const { return GetLE32(&bytes_[kFreeHeadAt]); }
void TBlobHeader::SetFreeHead(std::uint32_t n) { PutLE32(&bytes_[kFreeHeadAt], n); }
std::uint32_t TBlobHeader::NextBlock() const { return GetLE32(&bytes_[kNextBlockAt]); }
void TBlobHeader::SetNextBlock(std::uint32_t n) { PutLE32(&bytes_[kNextBlockAt], n); }

// --- TBlockHeader -----------------------------------------------------------

TBlockHeader TBlockHeader::Decode(const std::uint8_t* image) {
  TBlockHeader h;
  h.Prior = GetLE32(image + kPriorAt);
  h.Next = GetLE32(image + kNextAt);
  h.Used = GetLE16(image + kUsedAt);
  h.BlobId = GetLEInt32(image + kBlobIdAt);
  h.TotalSize = GetLEInt32(image + kTotalSizeAt);
  return h;
}

void TBlockHeader::Encode(std::uint8_t* image) const {
  PutLE32(image + kPriorAt, Prior);
  PutLE32(image + kNextAt, Next);
  PutLE16(image + kUsedAt, Used);
  PutLEInt32(image + kBlobIdAt, BlobId);
  PutLEInt32(image + kTotalSizeAt, TotalSize);
}

// --- TBlock -----------------------------------------------------------------

TBlock::TBlock(const TBlockOwner* file) : file_(file), data_(file->BlockSize() - kBlockHeaderSize, 0) {}

TBlock::~TBlock() = default;

void TBlock::LoadFromBuffer(const std::uint8_t* buffer) {
  // The header and data are copied before deciphering so the caller's buffer stays untouched. Each
  // part is deciphered from its own first byte, matching how SaveToBuffer enciphers them.
  std::memcpy(header_.data(), buffer, kBlockHeaderSize);
  std::memcpy(data_.data(), buffer + kBlockHeaderSize, data_.size());
  if (file_->IsEncrypted()) {
    DecryptBuffer(header_.data(), kBlockHeaderSize, DataKeyBytes);
    DecryptBuffer(data_.data(), static_cast<std::uint32_t>(data_.size()), DataKeyBytes);
  }
  // The decoded fields become the working state, and header_ keeps the deciphered image for
  // HeaderImage.
  const TBlockHeader h = TBlockHeader::Decode(header_.data());
  used_ = h.Used;
  blobId_ = h.BlobId;
  totalSize_ = h.TotalSize;
  prior_ = h.Prior;
  next_ = h.Next;
  modified_ = false;
  givenUp_ = false;
}

void TBlock::SaveToBuffer(std::uint8_t* buffer) {
  TBlockHeader h;
  h.Prior = prior_;
  h.Next = next_;
  h.Used = used_;
  h.BlobId = blobId_;
  h.TotalSize = totalSize_;
  // The fields are encoded into header_ first, so HeaderImage stays plain even on an encrypted
  // table; only the copy in buffer is enciphered.
  h.Encode(header_.data());
  std::memcpy(buffer, header_.data(), kBlockHeaderSize);
  std::memcpy(buffer + kBlockHeaderSize, data_.data(), data_.size());
  if (file_->IsEncrypted()) {
    EncryptBuffer(buffer, kBlockHeaderSize, DataKeyBytes);
    EncryptBuffer(buffer + kBlockHeaderSize, static_cast<std::uint32_t>(data_.size()), DataKeyBytes);
  }
  // givenUp_ is left as it was; only the modified flag clears.
  modified_ = false;
}

void TBlock::Clear() {
  header_.fill(0);
  std::fill(data_.begin(), data_.end(), std::uint8_t{0});
  used_ = 0;
  blobId_ = 0;
  totalSize_ = 0;
  prior_ = 0;
  next_ = 0;
  modified_ = false;
  givenUp_ = false;
}

void TBlock::SetTotalSize(std::int32_t n) {
  // The block is marked modified only on a real change, so writing the same value leaves an
  // unmodified block unmodified.
  if (totalSize_ != n) {
    totalSize_ = n;
    modified_ = true;
  }
}

void TBlock::SetBlobId(std::int32_t id) {
  if (blobId_ != id) {
    blobId_ = id;
    modified_ = true;
  }
}

void TBlock::SetPriorBlock(std::uint32_t n) {
  if (prior_ != n) {
    prior_ = n;
    modified_ = true;
  }
}

void TBlock::SetNextBlock(std::uint32_t n) {
  if (next_ != n) {
    next_ = n;
    modified_ = true;
  }
}

void TBlock::SetUsedBytes(std::uint16_t n) {
  if (used_ != n) {
    used_ = n;
    modified_ = true;
  }
}

std::uint32_t TBlock::ReadData(std::uint32_t offset, std::uint32_t count, std::uint8_t* destination) const {
  const std::uint32_t size = DataSize();
  if (count > size) file_->RaiseTableError(MOLVEX_INVALIDBLOBLEN);
  // The used bytes come from the file: they never reach past the data area.
  const std::uint32_t used = std::min<std::uint32_t>(used_, size);
  // Example with a 494-byte data area, used 100, offset 90 and count 50: available is 10, so 10
  // bytes are copied. Offset 120 gives 0 and copies nothing.
  const std::uint32_t available = used > offset ? used - offset : 0;
  const std::uint32_t n = std::min(count, available);
  if (n > 0) std::memcpy(destination, data_.data() + offset, n);
  return n;
}

std::uint32_t TBlock::WriteData(std::uint32_t offset, std::uint32_t count, const std::uint8_t* source) {
  const std::uint32_t size = DataSize();
  // The check is written as offset > size - count so the sum cannot wrap. With size 494 and count
  // 10, offset 490 raises, since 490 > 484.
  if (count > size || offset > size - count) file_->RaiseTableError(MOLVEX_INVALIDBLOBLEN);
  if (count > 0) std::memcpy(data_.data() + offset, source, count);
  // This fits 16 bits because offset + count is at most the data area, which is block size minus
  // 18. Bytes beyond this write drop out of the used count.
  used_ = static_cast<std::uint16_t>(offset + count);
  modified_ = true;
  return count;
}

void TBlock::Pin() { ++pins_; }

void TBlock::Unpin() {
  if (pins_ > 0) --pins_;
}

// --- TBlockStack ------------------------------------------------------------

TBlockStack::~TBlockStack() = default;

TBlock* TBlockStack::Pop() {
  // A new object is already zeroed by its constructor, so only pooled ones need Clear and
  // ResetPins.
  if (spares_.empty()) return new TBlock(file_);
  TBlock* block = spares_.back().release();
  spares_.pop_back();
  block->Clear();
  block->ResetPins();
  return block;
}

void TBlockStack::Push(TBlock*& block) {
  if (block == nullptr) return;
  if (spares_.size() < kCapacity) {
    // The pool takes ownership here; once 32 are pooled, the object is deleted instead.
    spares_.emplace_back(block);
  } else {
    delete block;
  }
  // The caller's pointer is nulled in both cases, so it cannot reach a pooled or deleted object.
  block = nullptr;
}

// Clearing the unique_ptrs deletes every pooled block.
void TBlockStack::Clear() { spares_.clear(); }

}  // namespace molvex
