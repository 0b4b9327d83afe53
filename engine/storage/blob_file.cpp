/*
 * Keeps a BLOB file of fixed-size numbered blocks behind a header holding the version, a change
 * count, the next unused block number and the head of the free chain. Each value is a chain of
 * blocks linked by number. ReadBlock serves blocks from a cache and pins them for the caller:
 * blocks_ is sorted by number for binary search, an MRU list orders them for eviction, unused
 * objects wait in pool_, and objects dropped while still pinned wait in detached_ until their last
 * ReleaseBlock. THeldBlock holds one pin and gives it back in Release or Reset, so pins are
 * dropped on every exit. AllocateBlock, FreeBlock and FreeChain move blocks between value chains
 * and the free chain, FlushBlocks writes modified blocks in runs, and the Verify methods check the
 * header, each record's chain and the free chain, repairing them unless verifyOnly is set.
 */
#include "engine/storage/blob_file.h"

#include <algorithm>
#include <string>

#include "engine/storage/lock_layout.h"
#include "engine/support/engine_error.h"
#include "engine/support/table_cipher.h"

namespace molvex {

namespace {

// Blocks needed for bytes of value data (at least 1, as a read-ahead hint).
std::int32_t BlocksFor(std::int64_t bytes, std::uint32_t dataPerBlock) {
  // Rounds up, so 1000 bytes at 400 per block gives (1000 + 399) / 400 = 3; zero or negative bytes
  // still give 1, and the result is capped at INT32_MAX for the int32 hint.
  if (bytes <= 0) return 1;
  const std::int64_t n = (bytes + dataPerBlock - 1) / dataPerBlock;
  return static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX));
}

}  // namespace

// --- TBlockChainWalk -------------------------------------------------------

bool TBlockChainWalk::IsValidLink(std::uint32_t n) const {
  // Block 0 is refused because it ends a chain, numbers past the last block are outside the file,
  // and a block the walk has already met would close a loop.
  return n >= 1 && n <= file_.LastBlockNumber() && !Visited(n);
}

void TBlockChainWalk::CheckLink(std::uint32_t n) const {
  if (!IsValidLink(n)) file_.RaiseError(MOLVEX_MEMOCORRUPT);
}

// --- THeldBlock ------------------------------------------------------------

void THeldBlock::Release() {
  // block_ is cleared before the pin is given back, so a second Release does nothing.
  if (block_ != nullptr) {
    TBlock* b = block_;
    block_ = nullptr;
    file_.ReleaseBlock(b);
  }
}

// Passes the pin to the caller unreleased; this holder then owns nothing.
TBlock* THeldBlock::Take() {
  TBlock* b = block_;
  block_ = nullptr;
  return b;
}

// The old pin is given back first; the new block's pin, taken by someone else, now belongs to this
// holder.
void THeldBlock::Reset(TBlock* other) {
  Release();
  block_ = other;
}

// --- Construction and format -----------------------------------------------

TBlobFile::TBlobFile(TTableOwner* table) : table_(table), pool_(this) { SetCacheSizes(); }

// CloseFile drops cached blocks only while the file is open, hence the second DropBlocks; blocks
// still pinned end up in detached_ and are deleted here.
TBlobFile::~TBlobFile() {
  CloseFile();
  DropBlocks();
  for (TBlock* b : detached_) delete b;
  detached_.clear();
}

// Adds the owning database and table names to the engine error; like RaiseEngineError it does not
// return.
void TBlobFile::RaiseError(std::uint16_t code) const {
  RaiseEngineError(code, {}, {}, table_->OwnerDatabaseName(), table_->OwnerTableName());
}

// A stored size of 0 means the default block size.
std::uint32_t TBlobFile::EffectiveBlockSize(std::uint32_t stored) const {
  return stored == 0 ? kBlobBlockSizeDefault : stored;
}

void TBlobFile::SetBlockSize(std::uint32_t stored) {
  storedBlockSize_ = stored;
  const std::uint32_t size = EffectiveBlockSize(stored);
  // A size out of range is refused when the file is created or opened; the
  // block objects keep a usable size meanwhile.
  const std::uint32_t usable = std::clamp(size, kBlobBlockSizeMin, kBlobBlockSizeMax);
  // Block objects are rebuilt only when the usable size really changes; cached blocks and pooled
  // objects of the old size are all dropped.
  if (usable != blockSize_) {
    // Block objects are made for one size.
    DropBlocks();
    pool_.Clear();
    blockSize_ = usable;
  }
  SetCacheSizes();
}

// Number of cached blocks the settings allow: memory divided by block size, e.g. 1,048,576 bytes
// at 4096 per block gives 256, then capped by MaxBlobBuffers.
std::size_t TBlobFile::CacheBudget() const {
  const std::uint64_t byMemory = table_->Settings().BlobBufferMemory / blockSize_;
  return static_cast<std::size_t>(std::min<std::uint64_t>(byMemory, table_->Settings().MaxBlobBuffers));
}

void TBlobFile::SetCacheSizes() {
  // Capacity never drops below the blocks already cached; read-ahead covers kReadAheadBytes but at
  // least one block.
  capacity_ = std::max(CacheBudget(), blocks_.size());
  maxReadAhead_ = std::max<std::uint32_t>(kReadAheadBytes / blockSize_, 1);
}

// --- Life cycle --------------------------------------------------------------

void TBlobFile::OpenFile() {
  // Nothing happens for a remote table or a file that is already open.
  if (IsOpen || !IsLocal()) return;
  const std::uint32_t size = EffectiveBlockSize(storedBlockSize_);
  // The block size is checked before the file is touched, so a bad header size never opens the
  // file.
  if (size < kBlobBlockSizeMin || size > kBlobBlockSizeMax) RaiseError(MOLVEX_HEADERCORRUPT);
  TFileHandler::OpenFile();
  // Any failure while reading or checking the header closes the file again and passes the error
  // on.
  try {
    DropBlocks();
    ReadHeader();
    CheckVersion();
    SetCacheSizes();
  } catch (...) {
    CloseFile();
    throw;
  }
}

void TBlobFile::CloseFile() {
  if (IsOpen) DropBlocks();
  TFileHandler::CloseFile();
}

void TBlobFile::CreateFile() {
  if (!IsLocal()) return;
  const std::uint32_t size = EffectiveBlockSize(storedBlockSize_);
  if (size < kBlobBlockSizeMin || size > kBlobBlockSizeMax) RaiseError(MOLVEX_BLOBLIMIT);
  TFileHandler::CreateFile();
  DropBlocks();
  header_.Clear();
  header_.SetVersion(kBlobFileVersion);
  header_.SetFreeHead(0);
  // Block numbers start at 1, because 0 means "no block" in links, in FirstBlock and in the free
  // head; a new file holds no blocks yet.
  header_.SetNextBlock(1);
  SetHeaderModified();
  SetCacheSizes();
}

// --- Header ------------------------------------------------------------------

void TBlobFile::ReadHeaderBytes(TBlobHeader& into) {
  {
    // The guard covers only the raw file access; decryption runs after it, on the copy in memory.
    TFileAccessGuard access(*this);
    Seek(0, 0);
    ReadBuffer(into.Data(), kBlobHeaderSize, false);
  }
  if (encrypted_) DecryptBuffer(into.Data(), kBlobHeaderSize, DataKeyBytes);
}

void TBlobFile::ReadHeader() {
  ReadHeaderBytes(header_);
  header_.SetModified(false);
}

// True only when the header in the file carries another change count than the one in memory, which
// then takes the file's header.
bool TBlobFile::RefreshHeader() {
  TBlobHeader fresh;
  ReadHeaderBytes(fresh);
  if (fresh.ChangeCount() == header_.ChangeCount()) return false;
  header_ = fresh;
  return true;
}

bool TBlobFile::WriteHeader(bool force) {
  if (!force && !header_.Modified()) return false;
  // The count rises on every write, which is what RefreshHeader in other sessions compares.
  header_.SetChangeCount(header_.ChangeCount() + 1);
  // A copy is encrypted so header_ stays plain in memory.
  TBlobHeader image = header_;
  if (encrypted_) EncryptBuffer(image.Data(), kBlobHeaderSize, DataKeyBytes);
  {
    TFileAccessGuard access(*this);
    Seek(0, 0);
    WriteBuffer(image.Data(), kBlobHeaderSize);
  }
  table_->MarkWritten();
  header_.SetModified(false);
  return true;
}

void TBlobFile::MarkHeaderChanged() {
  header_.SetChangeCount(header_.ChangeCount() + 1);
  SetHeaderModified();
  table_->MarkWritten();
}

void TBlobFile::CheckVersion() const {
  if (header_.Version() != kBlobFileVersion) RaiseError(MOLVEX_OLDVERSION);
}

// Cuts the file back to its header; cached blocks are not dropped here, which is why ReadBlock
// discards a stale cached block at the end of the file.
void TBlobFile::EmptyFile() {
  {
    TFileAccessGuard access(*this);
    Seek(0, kBlobHeaderSize);
    WriteBuffer(nullptr, 0);
  }
  if (table_->Settings().ForceBufferFlush) FlushBuffers();
  header_.SetVersion(kBlobFileVersion);
  header_.SetNextBlock(1);
  header_.SetFreeHead(0);
  SetHeaderModified();
}

void TBlobFile::CheckHeader() const {
  CheckVersion();
  const std::uint32_t next = header_.NextBlock();
  // NextBlock is one past the last block, so it may be at most kMaxBlobBlockNumber + 1 and never
  // 0.
  if (next == 0 || next > kMaxBlobBlockNumber + 1) RaiseError(MOLVEX_HEADERCORRUPT);
  if (!IsValidBlockNumber(header_.FreeHead())) RaiseError(MOLVEX_HEADERCORRUPT);
}

// 0 counts as valid because it means "no block" (an empty free chain).
bool TBlobFile::IsValidBlockNumber(std::uint32_t n) const { return n == 0 || n <= LastBlockNumber(); }

// For example NextBlock 5 means blocks 1 to 4 exist; NextBlock 1 means none.
std::uint32_t TBlobFile::LastBlockNumber() const {
  const std::uint32_t next = header_.NextBlock();
  return next == 0 ? 0 : next - 1;
}

// The free chain is used first; only when it is empty does the file grow at its end.
std::uint32_t TBlobFile::NextAllocation() const {
  const std::uint32_t head = header_.FreeHead();
  return head != 0 ? head : header_.NextBlock();
}

// The header is marked modified only on a real change.
void TBlobFile::SetFreeHead(std::uint32_t n) {
  if (header_.FreeHead() != n) {
    header_.SetFreeHead(n);
    SetHeaderModified();
  }
}

// --- Cache lists -------------------------------------------------------------

std::size_t TBlobFile::LowerBound(std::uint32_t n) const {
  // blocks_ stays sorted by block number; this gives the index of n or the place to insert it.
  auto it = std::lower_bound(blocks_.begin(), blocks_.end(), n,
                             [](const TBlock* b, std::uint32_t wanted) { return b->Number() < wanted; });
  return static_cast<std::size_t>(it - blocks_.begin());
}

TBlock* TBlobFile::FindCachedBlock(std::uint32_t n) const {
  const std::size_t i = LowerBound(n);
  return i < blocks_.size() && blocks_[i]->Number() == n ? blocks_[i] : nullptr;
}

// Looks only at the first kRecentProbe blocks of the MRU list, a cheap check before the binary
// search.
TBlock* TBlobFile::FindRecent(std::uint32_t n) const {
  TBlock* b = mruFirst_;
  for (int i = 0; i < kRecentProbe && b != nullptr; ++i, b = b->mruNext_) {
    if (b->Number() == n) return b;
  }
  return nullptr;
}

// Works for a block that is in no list (both links null and not first or last): it just stays
// unlinked.
void TBlobFile::MruUnlink(TBlock* block) {
  if (block->mruPrev_ != nullptr) {
    block->mruPrev_->mruNext_ = block->mruNext_;
  } else if (mruFirst_ == block) {
    mruFirst_ = block->mruNext_;
  }
  if (block->mruNext_ != nullptr) {
    block->mruNext_->mruPrev_ = block->mruPrev_;
  } else if (mruLast_ == block) {
    mruLast_ = block->mruPrev_;
  }
  block->mruPrev_ = nullptr;
  block->mruNext_ = nullptr;
}

void TBlobFile::MruPushFront(TBlock* block) {
  block->mruPrev_ = nullptr;
  block->mruNext_ = mruFirst_;
  if (mruFirst_ != nullptr) mruFirst_->mruPrev_ = block;
  mruFirst_ = block;
  if (mruLast_ == nullptr) mruLast_ = block;
}

// The block must sit exactly at its sorted place; anything else means the cache lists disagree.
void TBlobFile::RemoveFromList(TBlock* block) {
  const std::size_t i = LowerBound(block->Number());
  if (i >= blocks_.size() || blocks_[i] != block) RaiseError(MOLVEX_MEMOCORRUPT);
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TBlobFile::Discard(TBlock* block) {
  block->cached_ = false;
  block->mruPrev_ = nullptr;
  block->mruNext_ = nullptr;
  // A pinned block can't go back to the pool while a caller still uses it; ReleaseBlock moves it
  // from detached_ to the pool when its last pin goes.
  if (block->PinCount() > 0) {
    detached_.push_back(block);
  } else {
    pool_.Push(block);
  }
}

// --- Blocks ------------------------------------------------------------------

bool TBlobFile::ReadBlock(TDataCursor* cursor, std::uint32_t n, TBlock*& block, std::int32_t hint,
                          bool readAhead) {
  block = nullptr;
  const std::uint32_t next = header_.NextBlock();
  // n may be NextBlock itself, which appends a block; anything further is past the file.
  if (n == 0 || n > next) RaiseError(MOLVEX_MEMOCORRUPT);

  if (n == next) {
    // A new block at the end: nothing to read.
    if (n > kMaxBlobBlockNumber || static_cast<std::uint64_t>(n) * blockSize_ + kBlobHeaderSize > kMaxBlobFileEnd) {
      RaiseError(MOLVEX_TABLEFULL);
    }
    TBlock* stale = FindCachedBlock(n);
    if (stale != nullptr) {
      // Left from before the file was emptied or its header replaced.
      if (stale->PinCount() > 0) RaiseError(MOLVEX_MEMOCORRUPT);
      MruUnlink(stale);
      RemoveFromList(stale);
      Discard(stale);
    }
    TBlock* fresh = GetBlockObject(n);
    fresh->Pin();
    // Taking the block at the end grows the file in the header; the bytes reach the file when the
    // block is flushed.
    header_.SetNextBlock(n + 1);
    SetHeaderModified();
    block = fresh;
    return true;
  }

  // A cache hit moves the block to the front of the MRU list and reads nothing from the file.
  TBlock* found = FindRecent(n);
  if (found == nullptr) found = FindCachedBlock(n);
  if (found != nullptr) {
    MruUnlink(found);
    MruPushFront(found);
  } else {
    // Only a miss asks whether another session changed the table; false makes the caller start
    // over (LoadOnce returns false and Load retries).
    if (!table_->Settings().StrictChangeDetection && table_->CursorChangedBeforeRead(cursor)) return false;
    std::uint32_t k = 1;
    // Reads up to the smallest of maxReadAhead_, the caller's hint and the blocks left up to
    // NextBlock: with limit 8, hint 3, NextBlock 10 and n 9 it reads 1 block.
    if (readAhead) {
      const std::int64_t limit = std::min<std::int64_t>({static_cast<std::int64_t>(maxReadAhead_), hint,
                                                          static_cast<std::int64_t>(header_.NextBlock()) - n});
      k = static_cast<std::uint32_t>(std::max<std::int64_t>(limit, 1));
    }
    found = LoadBlocks(n, k);
  }
  // A short read can leave block n out of the cache, which LoadBlocks then reports as null.
  if (found == nullptr || found->Number() != n) RaiseError(MOLVEX_MEMOCORRUPT);
  found->Pin();
  block = found;
  return true;
}

TBlock* TBlobFile::LoadBlocks(std::uint32_t n, std::uint32_t k) {
  k = std::max<std::uint32_t>(k, 1);
  const std::uint64_t length = static_cast<std::uint64_t>(k) * blockSize_;
  if (readBuffer_.size() < length) readBuffer_.resize(length);
  // readOffset_ and readLength_ mark the range being read so FlushBlocks, called through eviction
  // while objects are taken here, leaves those blocks alone; ClearRead empties the range on every
  // exit, errors included.
  readOffset_ = BlockOffset(n);
  readLength_ = length;
  struct ClearRead {
    TBlobFile* file;
    ~ClearRead() { file->readLength_ = 0; }
  } clearRead{this};

  // A short read is accepted only when this session holds the file or table exclusively or has the
  // header locked, and has already written.
  const bool allowShort = (Exclusive || table_->IsExclusive() || table_->HeaderLocked()) && table_->HasWritten();
  std::int32_t got;
  {
    TFileAccessGuard access(*this);
    Seek(0, static_cast<std::int64_t>(readOffset_));
    got = ReadBuffer(readBuffer_.data(), static_cast<std::int32_t>(length), allowShort);
  }
  // Only whole blocks count; a partial block at the end of the read is ignored.
  const std::uint32_t whole = got > 0 ? static_cast<std::uint32_t>(got) / blockSize_ : 0;
  // From the last block to the first, so that block n, wanted now, is the
  // most recently used when the cache is small.
  for (std::uint32_t i = whole; i-- > 0;) {
    const std::uint32_t number = n + i;
    const std::uint8_t* image = readBuffer_.data() + static_cast<std::size_t>(i) * blockSize_;
    TBlock* b = FindCachedBlock(number);
    if (b == nullptr) {
      b = GetBlockObject(number);
      b->LoadFromBuffer(image);
    } else if (b->PinCount() == 0 && !b->Modified()) {
      b->LoadFromBuffer(image);
    }
  }
  return FindCachedBlock(n);
}

// Below capacity a pooled object is used; at capacity the least recently used clean, unpinned
// block is reused, and when none exists capacity grows by kCacheGrowth instead of failing. Pins
// are reset, so the caller must pin the block.
TBlock* TBlobFile::GetBlockObject(std::uint32_t n) {
  TBlock* block = nullptr;
  if (blocks_.size() < capacity_) {
    block = pool_.Pop();
  } else {
    block = EvictForReuse();
    if (block == nullptr) {
      capacity_ += kCacheGrowth;
      block = pool_.Pop();
    }
  }
  block->Clear();
  block->ResetPins();
  block->SetNumber(n);
  block->cached_ = true;
  const std::size_t at = LowerBound(n);
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), block);
  MruPushFront(block);
  return block;
}

// Two passes from the least recently used end: if no block is clean and unpinned, value blocks are
// flushed once (not while the header is locked) and the scan repeats; the block found is reused
// directly, not sent to the pool.
TBlock* TBlobFile::EvictForReuse() {
  for (int pass = 0; pass < 2; ++pass) {
    for (TBlock* b = mruLast_; b != nullptr; b = b->mruPrev_) {
      if (!b->Modified() && b->PinCount() == 0) {
        RemoveFromList(b);
        MruUnlink(b);
        b->cached_ = false;
        return b;
      }
    }
    // Making room mid-write: the blocks a record gave up wait for the
    // record (the table's flush writes them after it).
    if (pass == 0) {
      if (table_->HeaderLocked() || !FlushBlocks(bfValues)) break;
    }
  }
  return nullptr;
}

// bfValues skips blocks given up to the free chain, bfGivenUp takes only those; pinned blocks are
// never written. Returns false when there was nothing to write.
bool TBlobFile::FlushBlocks(TBlockGroup group) {
  flushList_.clear();
  const std::uint64_t readEnd = readOffset_ + readLength_;
  for (TBlock* b : blocks_) {
    if (!b->Modified() || b->PinCount() > 0) continue;
    if ((group == bfValues && b->GivenUp()) || (group == bfGivenUp && !b->GivenUp())) continue;
    // A block in the range LoadBlocks is reading would count as unmodified once written, and
    // LoadBlocks would then overwrite it with the image read before the write.
    if (readLength_ != 0) {
      const std::uint64_t at = BlockOffset(b->Number());
      if (at + blockSize_ > readOffset_ && at < readEnd) continue;
    }
    flushList_.push_back(b);
  }
  if (flushList_.empty()) return false;

  // Consecutive block numbers go out in one write of up to maxRun blocks; blocks_ is sorted, so
  // e.g. blocks 4, 5, 6 and 9 give one write for 4 to 6 and one for 9.
  const std::uint32_t maxRun = std::max<std::uint32_t>(kMaxWriteRunBytes / blockSize_, 1);
  std::size_t i = 0;
  while (i < flushList_.size()) {
    std::size_t j = i + 1;
    while (j < flushList_.size() && j - i < maxRun && flushList_[j]->Number() == flushList_[j - 1]->Number() + 1) {
      ++j;
    }
    const std::size_t bytes = (j - i) * blockSize_;
    // Saving a block clears its modified flag: the blocks count as written
    // only once the whole run reached the file, else they keep their
    // changes for a later flush.
    try {
      if (writeBuffer_.size() < bytes) writeBuffer_.resize(bytes);
      for (std::size_t r = i; r < j; ++r) flushList_[r]->SaveToBuffer(writeBuffer_.data() + (r - i) * blockSize_);
      TFileAccessGuard access(*this);
      Seek(0, static_cast<std::int64_t>(BlockOffset(flushList_[i]->Number())));
      WriteBuffer(writeBuffer_.data(), static_cast<std::int32_t>(bytes));
    } catch (...) {
      // Marking the run modified again keeps its changes for a later flush after a failed write.
      for (std::size_t r = i; r < j; ++r) flushList_[r]->MarkModified();
      flushList_.clear();
      throw;
    }
    table_->MarkWritten();
    i = j;
  }
  flushList_.clear();
  return true;
}

// Every cached block goes to the pool, or to detached_ while pinned; the MRU list is emptied with
// it.
void TBlobFile::DropBlocks() {
  for (TBlock* b : blocks_) Discard(b);
  blocks_.clear();
  mruFirst_ = nullptr;
  mruLast_ = nullptr;
}

// Like EvictForReuse, but the evicted block is discarded to the pool; false when nothing could be
// evicted even after one flush.
bool TBlobFile::EvictOne() {
  for (int pass = 0; pass < 2; ++pass) {
    for (TBlock* b = mruLast_; b != nullptr; b = b->mruPrev_) {
      if (!b->Modified() && b->PinCount() == 0) {
        MruUnlink(b);
        RemoveFromList(b);
        Discard(b);
        return true;
      }
    }
    // Nothing is written during a transaction.
    if (pass == 0 && (table_->HeaderLocked() || !FlushBlocks(bfValues))) break;
  }
  return false;
}

void TBlobFile::TrimCache() {
  const std::size_t budget = CacheBudget();
  while (blocks_.size() > budget) {
    if (!EvictOne()) break;
  }
  // Capacity follows the budget but never falls below the blocks that could not be evicted.
  capacity_ = std::max(blocks_.size(), budget);
}

void TBlobFile::ReleaseBlock(TBlock* block) {
  if (block == nullptr) return;
  block->Unpin();
  // Only a block already out of the cache that has lost its last pin goes back to the pool; a
  // cached block simply stays cached.
  if (!block->cached_ && block->PinCount() == 0) {
    auto it = std::find(detached_.begin(), detached_.end(), block);
    if (it != detached_.end()) {
      detached_.erase(it);
      pool_.Push(block);
    }
  }
}

bool TBlobFile::AllocateBlock(TDataCursor* cursor, TBlock*& block) {
  block = nullptr;
  // The free chain is bookkeeping of unused space, read from the file: a
  // head outside the file, or a link that leaves it or names its own block,
  // ends the chain there (the blocks behind it stay unused) rather than hand
  // out a block that is not free or hand one out twice.
  if (!IsValidBlockNumber(header_.FreeHead())) SetFreeHead(0);
  const std::uint32_t n = NextAllocation();
  const bool fromFreeChain = header_.FreeHead() != 0;
  // When the free chain is empty, n is NextBlock and ReadBlock appends a new block at the end of
  // the file.
  if (!ReadBlock(cursor, n, block, 1, false)) return false;
  if (fromFreeChain) {
    const std::uint32_t link = block->NextBlock();
    // A link to the block itself would hand the same block out again next time, so the chain is
    // cut there.
    SetFreeHead(link != n && IsValidBlockNumber(link) ? link : 0);
  } else {
    SetFreeHead(0);
  }
  // The block arrives cleared; the caller sets its BLOB id, links and size.
  block->Clear();
  // Cleared in memory; the file must follow even if the caller writes
  // nothing else into it.
  block->MarkModified();
  return true;
}

void TBlobFile::FreeBlock(TBlock* block) {
  // Freeing the current head again would link the block to itself.
  if (block->Number() == header_.FreeHead()) RaiseError(MOLVEX_MEMOCORRUPT);
  // givenUp_ makes FlushBlocks(bfValues) skip the block, so it reaches the file only in a
  // bfGivenUp flush.
  block->givenUp_ = true;
  block->SetNextBlock(header_.FreeHead());
  SetFreeHead(block->Number());
}

void TBlobFile::FreeChain(TDataCursor* cursor, TBlock* block, bool fixIds, std::int32_t /*recordNumber*/,
                          std::int32_t blobId, std::int32_t hint, TBlockChainWalk* walk) {
  THeldBlock first(*this, block);
  TBlockChainWalk ownWalk(*this);
  // Save passes its own walk, so a block of the value just written can't also be freed as part of
  // the old chain.
  TBlockChainWalk& marks = walk != nullptr ? *walk : ownWalk;
  if (marks.Visited(first->Number())) RaiseError(MOLVEX_MEMOCORRUPT);
  marks.Visit(first->Number());

  // Check the whole chain before freeing anything: a chain found faulty
  // half-way would otherwise leave its first blocks on the free chain while
  // the record still points at them.
  const std::uint32_t freeHead = header_.FreeHead();
  if (first->Number() == freeHead) RaiseError(MOLVEX_MEMOCORRUPT);
  std::vector<std::uint32_t> chain{first->Number()};
  // The read-ahead hint counts the blocks still to come, never below 1.
  std::int32_t toCome = hint < 2 ? 1 : hint - 1;
  {
    THeldBlock current(*this);
    TBlock* at = first.Get();
    while (at->NextBlock() != 0) {
      const std::uint32_t n = at->NextBlock();
      marks.CheckLink(n);
      if (n == freeHead) RaiseError(MOLVEX_MEMOCORRUPT);
      THeldBlock next(*this);
      // In this checking phase a request to start over is an error, since nothing has been freed
      // yet.
      if (!ReadBlock(cursor, n, next.Ref(), toCome, true)) RaiseError(MOLVEX_KEYORRECDELETED);
      if (next->BlobId() != blobId) {
        if (!fixIds) RaiseError(MOLVEX_MEMOCORRUPT);
        next->SetBlobId(blobId);
      }
      marks.Visit(n);
      chain.push_back(n);
      current.Reset(next.Take());
      at = current.Get();
      toCome = std::max(toCome - 1, 1);
    }
  }

  // Only after the whole chain passed is anything freed; each pin was released, so the later
  // blocks are read again by number.
  FreeBlock(first.Get());
  first.Release();
  for (std::size_t i = 1; i < chain.size(); ++i) {
    THeldBlock b(*this);
    const auto remaining = static_cast<std::int32_t>(std::min<std::size_t>(chain.size() - i, INT32_MAX));
    if (!ReadBlock(cursor, chain[i], b.Ref(), remaining, true)) RaiseError(MOLVEX_KEYORRECDELETED);
    FreeBlock(b.Get());
  }
}

// Returns false only when the first read asks to start over; on success firstBlock becomes 0.
bool TBlobFile::FreeRecordBlob(TDataCursor* cursor, std::uint32_t& firstBlock, bool fixIds,
                               std::int32_t recordNumber, std::int32_t blobId) {
  if (firstBlock == 0) return true;
  if (firstBlock > LastBlockNumber()) RaiseError(MOLVEX_MEMOCORRUPT);
  THeldBlock first(*this);
  if (!ReadBlock(cursor, firstBlock, first.Ref(), 1, false)) return false;
  if (first->BlobId() != blobId) {
    if (!fixIds) RaiseError(MOLVEX_MEMOCORRUPT);
    first->SetBlobId(blobId);
  }
  // The first block's total size gives the read-ahead hint for the rest of the chain.
  const std::int32_t hint = BlocksFor(first->TotalSize(), DataPerBlock());
  FreeChain(cursor, first.Take(), fixIds, recordNumber, blobId, hint);
  firstBlock = 0;
  return true;
}

// --- Locks ---------------------------------------------------------------------

bool TBlobFile::WriteLock() {
  // Tries ShortLockAttempts times, at least once, sleeping ShortLockSleep between tries; false
  // when the writer region stays taken.
  const TSessionSettings& s = table_->Settings();
  const std::uint32_t attempts = std::max<std::uint32_t>(s.ShortLockAttempts, 1);
  for (std::uint32_t attempt = 1;; ++attempt) {
    if (LockRegion(true, static_cast<std::int64_t>(kBlobWriterLockOffset),
                   static_cast<std::int64_t>(kBlobWriterLockLength))) {
      return true;
    }
    if (attempt >= attempts) return false;
    s.SleepFor(s.ShortLockSleep);
  }
}

bool TBlobFile::WriteUnlock() {
  return LockRegion(false, static_cast<std::int64_t>(kBlobWriterLockOffset),
                    static_cast<std::int64_t>(kBlobWriterLockLength));
}

// Each try draws a new reader byte r and locks that single byte below kBlobReaderLockBase; the
// caller must pass the same r to ReadUnlock.
bool TBlobFile::ReadLock(std::uint16_t& r) {
  const TSessionSettings& s = table_->Settings();
  const std::uint32_t attempts = std::max<std::uint32_t>(s.ShortLockAttempts, 1);
  for (std::uint32_t attempt = 1;; ++attempt) {
    r = DrawReaderByte();
    if (LockRegion(true, static_cast<std::int64_t>(kBlobReaderLockBase - r), 1)) return true;
    if (attempt >= attempts) return false;
    s.SleepFor(s.ShortLockSleep);
  }
}

bool TBlobFile::ReadUnlock(std::uint16_t r) {
  return LockRegion(false, static_cast<std::int64_t>(kBlobReaderLockBase - r), 1);
}

// --- Verify and repair -----------------------------------------------------------

void TBlobFile::LogVerify(TDataCursor* cursor, bool verifyOnly, const std::string& message) {
  // In repair mode the logged message says the fault was fixed.
  table_->VerifyLog(cursor, verifyOnly ? message : message + ", error fixed");
}

// For example a file of the header plus 3 blocks and 100 bytes has a surplus of 100: repair cuts
// those bytes off, and NextBlock must then be 4.
bool TBlobFile::VerifyHeader(TDataCursor* cursor, bool verifyOnly) {
  bool sound = true;
  std::int64_t length = GetFileSize();
  const std::int64_t blockBytes = blockSize_;

  if (length > static_cast<std::int64_t>(kBlobHeaderSize)) {
    const std::int64_t surplus = (length - kBlobHeaderSize) % blockBytes;
    if (surplus != 0) {
      sound = false;
      LogVerify(cursor, verifyOnly, "BLOB blocks not aligned on even block size boundaries");
      if (!verifyOnly) {
        {
          TFileAccessGuard access(*this);
          Seek(0, length - surplus);
          WriteBuffer(nullptr, 0);
        }
        if (table_->Settings().ForceBufferFlush) FlushBuffers();
        length -= surplus;
      }
    }
  }

  // The block count comes from the file length, after any trim.
  const std::int64_t blocks = std::max<std::int64_t>(length - kBlobHeaderSize, 0) / blockBytes;
  const std::int64_t expectedNext = std::min<std::int64_t>(blocks + 1, kMaxBlobBlockNumber + 1ll);
  // The check compares against the uncapped count, while repair writes the capped value.
  if (static_cast<std::int64_t>(header_.NextBlock()) != blocks + 1) {
    sound = false;
    LogVerify(cursor, verifyOnly, "Physical BLOB block count not correct");
    if (!verifyOnly) header_.SetNextBlock(static_cast<std::uint32_t>(expectedNext));
  }

  if (!IsValidBlockNumber(header_.FreeHead())) {
    sound = false;
    LogVerify(cursor, verifyOnly, "Invalid free BLOB block pointer in header");
    if (!verifyOnly) header_.SetFreeHead(0);
  }

  // Repair rewrites the version and marks the header modified even when everything was sound.
  if (!verifyOnly) {
    header_.SetVersion(kBlobFileVersion);
    SetHeaderModified();
  }
  return sound;
}

bool TBlobFile::VerifyRecordBlob(TDataCursor* cursor, bool verifyOnly, bool fixIds, std::int32_t recordNumber,
                                 std::int32_t blobId, std::uint32_t& firstBlock,
                                 std::vector<std::uint32_t>* chainBlocks) {
  // A read that asks for a retry (another session changed the file) starts
  // the check again; the table is locked for verify and repair, so this is
  // rare, but it is bounded all the same.
  constexpr int kMaxRetries = 100;
  for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
    bool retry = false;
    std::vector<std::uint32_t> blocks;
    const bool sound =
        VerifyRecordBlobOnce(cursor, verifyOnly, fixIds, recordNumber, blobId, firstBlock, blocks, retry);
    if (retry) continue;
    // Blocks are reported only when the record still has a value; a repair that cut the value off
    // reports none.
    if (chainBlocks != nullptr && firstBlock != 0) chainBlocks->insert(chainBlocks->end(), blocks.begin(), blocks.end());
    return sound;
  }
  RaiseError(MOLVEX_KEYORRECDELETED);
}

bool TBlobFile::VerifyRecordBlobOnce(TDataCursor* cursor, bool verifyOnly, bool fixIds, std::int32_t recordNumber,
                                     std::int32_t blobId, std::uint32_t& firstBlock,
                                     std::vector<std::uint32_t>& blocks, bool& retry) {
  // A record without a value is sound.
  if (firstBlock == 0) return true;
  const std::string suffix = " in BLOB file for physical record # " + std::to_string(recordNumber);

  if (firstBlock > LastBlockNumber()) {
    // The record points outside the file: there is no value to walk.
    LogVerify(cursor, verifyOnly, "Invalid BLOB offset" + suffix);
    if (!verifyOnly) firstBlock = 0;
    return false;
  }

  THeldBlock first(*this);
  if (!ReadBlock(cursor, firstBlock, first.Ref(), 1, false)) {
    retry = true;
    return false;
  }
  if (first->BlobId() != blobId) {
    if (fixIds) {
      first->SetBlobId(blobId);
    } else {
      LogVerify(cursor, verifyOnly, "Invalid BLOB offset" + suffix);
      if (!verifyOnly) firstBlock = 0;
      return false;
    }
  }
  // Repair rewrites every prior link along the walk, starting with 0 for the first block.
  if (!verifyOnly) first->SetPriorBlock(0);
  const std::int32_t total = first->TotalSize();
  // A value of size 0 or less has no blocks, so a chain claiming such a size is dropped by repair.
  if (total <= 0) {
    LogVerify(cursor, verifyOnly, "BLOB size mismatch" + suffix);
    if (!verifyOnly) firstBlock = 0;
    return false;
  }

  bool sound = true;
  const std::uint32_t perBlock = DataPerBlock();
  TBlockChainWalk walk(*this);
  walk.Visit(first->Number());
  blocks.push_back(first->Number());
  std::int64_t sum = 0;
  THeldBlock current(*this);
  TBlock* at = first.Get();
  // Cuts the chain after the current block (repair) after a fault.
  auto fault = [&](const char* what) {
    sound = false;
    LogVerify(cursor, verifyOnly, what + suffix);
    if (!verifyOnly) at->SetNextBlock(0);
  };
  while (at->NextBlock() != 0) {
    // Every block before the last must be full unless the total runs out: with 500 bytes per block
    // and a total of 1200 the used bytes must be 500 and 500, with 200 left for the last.
    const std::int64_t expected = std::min<std::int64_t>(perBlock, std::max<std::int64_t>(total - sum, 0));
    if (at->UsedBytes() != expected) {
      fault("Invalid block size");
      break;
    }
    const std::uint32_t n = at->NextBlock();
    if (n > LastBlockNumber()) {
      fault("Invalid intra-block pointer");
      break;
    }
    if (walk.Visited(n)) {
      fault("Recursive intra-block pointer");
      break;
    }
    THeldBlock next(*this);
    // The hint counts the bytes left after the current block.
    if (!ReadBlock(cursor, n, next.Ref(), BlocksFor(total - sum - at->UsedBytes(), perBlock), true)) {
      retry = true;
      return false;
    }
    if (next->BlobId() != blobId) {
      if (fixIds) {
        next->SetBlobId(blobId);
      } else {
        fault("Invalid intra-block pointer");
        break;
      }
    }
    // The prior link is set only after the next block passed its id check.
    if (!verifyOnly) next->SetPriorBlock(at->Number());
    walk.Visit(n);
    blocks.push_back(n);
    sum += at->UsedBytes();
    current.Reset(next.Take());
    at = current.Get();
  }

  // The last block: its used bytes must lie within the data area; repair
  // keeps what the block can hold.
  std::uint32_t lastUsed = at->UsedBytes();
  // In a chain cut by a fault the current block is the last one, so its used bytes are checked
  // here too.
  if (lastUsed > perBlock) {
    sound = false;
    LogVerify(cursor, verifyOnly, "Invalid block size" + suffix);
    lastUsed = perBlock;
    if (!verifyOnly) at->SetUsedBytes(static_cast<std::uint16_t>(perBlock));
  }
  sum += lastUsed;

  // Repair makes the header size match what the chain actually holds.
  if (sum != total) {
    sound = false;
    LogVerify(cursor, verifyOnly, "BLOB size mismatch" + suffix);
    if (!verifyOnly) {
      if (sum <= INT32_MAX) {
        first->SetTotalSize(static_cast<std::int32_t>(sum));
      } else {
        // No value of this engine is that large: the chain is not a value.
        firstBlock = 0;
      }
    }
  }
  return sound;
}

// The free chain fails on a link outside the file, a loop, or a block that a value uses; used must
// be sorted for the binary search.
bool TBlobFile::FreeChainSound(TDataCursor* cursor, const std::vector<std::uint32_t>& used, bool& retry) {
  TBlockChainWalk walk(*this);
  for (std::uint32_t n = header_.FreeHead(); n != 0;) {
    // IsValidLink also refuses 0, but the loop ends on 0 before this check.
    if (!walk.IsValidLink(n) || std::binary_search(used.begin(), used.end(), n)) return false;
    walk.Visit(n);
    THeldBlock block(*this);
    if (!ReadBlock(cursor, n, block.Ref(), 1, false)) {
      retry = true;
      return false;
    }
    n = block->NextBlock();
  }
  return true;
}

// Every block that no value uses is freed from 1 upwards; each is pushed to the front, so the new
// chain runs from the highest number down. False when a read asks to start over.
bool TBlobFile::RebuildFreeChain(TDataCursor* cursor, const std::vector<std::uint32_t>& used) {
  SetFreeHead(0);
  const std::uint32_t last = LastBlockNumber();
  for (std::uint32_t n = 1; n <= last; ++n) {
    if (std::binary_search(used.begin(), used.end(), n)) continue;
    THeldBlock block(*this);
    if (!ReadBlock(cursor, n, block.Ref(), static_cast<std::int32_t>(std::min<std::uint32_t>(last - n + 1, INT32_MAX)),
                   true)) {
      return false;
    }
    FreeBlock(block.Get());
  }
  return true;
}

// True only when the free chain was sound; after a rebuild the result is false, because a fault
// was found.
bool TBlobFile::VerifyFreeChain(TDataCursor* cursor, bool verifyOnly, const std::vector<std::uint32_t>& used) {
  constexpr int kMaxRetries = 100;
  for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
    bool retry = false;
    const bool sound = FreeChainSound(cursor, used, retry);
    if (retry) continue;
    if (sound) return true;
    LogVerify(cursor, verifyOnly, "Invalid free BLOB block chain");
    if (verifyOnly) return false;
    // Rebuild tries use up the same attempt count as the checks before them.
    for (; attempt < kMaxRetries; ++attempt) {
      if (RebuildFreeChain(cursor, used)) return false;
    }
    break;
  }
  RaiseError(MOLVEX_KEYORRECDELETED);
}

// --- Remote tables -------------------------------------------------------------

void TBlobFile::ReceiveHeader(const TBlobHeader& header) {
  // A remote table takes the header as sent and marks it unmodified, so it is not written back.
  header_ = header;
  header_.SetModified(false);
}

}  // namespace molvex
