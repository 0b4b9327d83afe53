#pragma once
// TBlobFile: the BLOB file of one shared table (format: blob_block.h).
//
// It owns the header image, a cache of blocks with read-ahead, the pool of
// spare block objects, block allocation and freeing, the byte-range locks of
// the file, and the header and chain checks of verify and repair. The
// shared table opens, flushes, locks and closes it; the cursor's BLOB access
// reads and writes values through TBlobBuffer (blob_buffer.h).
//
// Block cache:
//  - The cached blocks are kept in a list sorted by block number and in a
//    most-recently-used list. A lookup tries the 4 most recently used blocks,
//    then a binary search.
//  - The list holds at most BlobBufferMemory / block size blocks (and never
//    more than MaxBlobBuffers): 64 blocks of 512 bytes with the session
//    defaults. When every cached block is modified or pinned the list grows
//    by 32; TrimCache brings it back to its budget after a flush.
//  - Every block handed out is pinned; the caller gives it back with
//    ReleaseBlock on every path (THeldBlock does). Pinned and modified
//    blocks are never evicted. A block dropped from the cache while pinned
//    (another session's change was noticed) stays valid for its holder and
//    goes to the pool when released.
//  - A read fetches up to 16,384 bytes of consecutive blocks with one call;
//    a flush writes each run of consecutive modified blocks with one call,
//    never a block inside a read being distributed into the cache.
//  - During a transaction (the table's header lock is held) nothing is
//    written: a full cache grows instead.
//
// Chains: every number read from the file is checked before it is used. A
// chain walk (free, load, save, verify) marks the blocks it visits
// (TBlockChainWalk), so it ends after at most LastBlockNumber steps, and a
// chain that meets a block twice is refused with 8963 (verify reports it and
// repair cuts the chain there) instead of looping or freeing a block twice.
//
// In a remote session no file is opened and no cache is built.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/storage/blob_block.h"
#include "engine/storage/table_owner.h"
#include "engine/support/file_handler.h"

namespace molvex {

class TDataCursor;
class TBlobFile;

// The blocks one chain walk has visited.
class TBlockChainWalk {
 public:
  explicit TBlockChainWalk(const TBlobFile& file) : file_(file) {}

  // Raises 8963 unless n is a block of the file (1 to LastBlockNumber) that
  // the walk has not visited.
  void CheckLink(std::uint32_t n) const;
  bool IsValidLink(std::uint32_t n) const;
  bool Visited(std::uint32_t n) const { return visited_.count(n) != 0; }
  void Visit(std::uint32_t n) { visited_.insert(n); }

 private:
  const TBlobFile& file_;
  std::unordered_set<std::uint32_t> visited_;
};

// Holds one pinned block and releases it when it goes out of scope.
class THeldBlock {
 public:
  explicit THeldBlock(TBlobFile& file, TBlock* block = nullptr) : file_(file), block_(block) {}
  ~THeldBlock() { Release(); }
  THeldBlock(const THeldBlock&) = delete;
  THeldBlock& operator=(const THeldBlock&) = delete;

  // For ReadBlock and AllocateBlock; the holder must be empty.
  TBlock*& Ref() { return block_; }
  TBlock* Get() const { return block_; }
  TBlock* operator->() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }
  // Releases the block held, if any.
  void Release();
  // Gives the pin to the caller; the holder becomes empty.
  TBlock* Take();
  // Releases the block held and holds other instead.
  void Reset(TBlock* other);

 private:
  TBlobFile& file_;
  TBlock* block_;
};

class TBlobFile : public TFileHandler, public TBlockOwner {
 public:
  // The largest read in one call: 16,384 bytes of blocks (at least one).
  static constexpr std::uint32_t kReadAheadBytes = 16384;
  // Blocks added to a full cache whose blocks are all modified or pinned.
  static constexpr std::size_t kCacheGrowth = 32;
  // Blocks looked at before the binary search.
  static constexpr int kRecentProbe = 4;
  // The longest run of blocks one write call carries.
  static constexpr std::uint32_t kMaxWriteRunBytes = 1u << 20;

  explicit TBlobFile(TTableOwner* table);
  ~TBlobFile() override;

  TTableOwner* Table() const { return table_; }

  // --- Format (set by the table before the file is created or opened) -------
  // The block size as the data file header stores it (0 means 512). It is
  // checked when the file is created (9498) or opened (8961): 64 to 65,535.
  void SetBlockSize(std::uint32_t stored);
  std::uint32_t BlockSize() const override { return blockSize_; }
  void SetEncrypted(bool on) { encrypted_ = on; }
  bool IsEncrypted() const override { return encrypted_; }
  [[noreturn]] void RaiseTableError(std::uint16_t code) const override { RaiseError(code); }
  // Raises an engine error naming the table and its database.
  [[noreturn]] void RaiseError(std::uint16_t code) const;

  // --- Life cycle -------------------------------------------------------------
  // Opens the file, reads and checks the header's version and sizes the
  // cache. Nothing when already open; a failure closes the file again.
  void OpenFile() override;
  // Drops the cached blocks without writing (the table flushes first), then
  // closes the file.
  void CloseFile() override;
  // Creates the file with a fresh header image (version 5, no free blocks,
  // next block 1, modified); the header reaches the file with the next
  // WriteHeader.
  void CreateFile() override;

  // --- Header -----------------------------------------------------------------
  // Remote tables: the server's 512-byte header image.
  void ReceiveHeader(const TBlobHeader& header);
  const TBlobHeader& Header() const { return header_; }
  // Reads the 512 header bytes (no short read), deciphered when encrypted;
  // clears the modified mark.
  void ReadHeader();
  // Reads the header; when its change counter differs from the image's,
  // takes it whole (modified mark included) and returns true. The table
  // then drops the cached blocks.
  bool RefreshHeader();
  // When force or the modified mark is set: raises the change counter,
  // writes the header (enciphered when encrypted), marks the table written
  // and clears the mark. Returns whether it wrote.
  bool WriteHeader(bool force);
  // Raises the change counter and sets the modified mark (used during a
  // transaction, when nothing is written).
  void MarkHeaderChanged();
  // 12035 unless the version is 5.
  void CheckVersion() const;
  std::uint32_t GetChangeCount() const { return header_.ChangeCount(); }
  // Cuts the file after the header and resets the header: version 5, next
  // block 1, no free blocks, modified. The table drops the cached blocks.
  void EmptyFile();
  // At the first open of a table: 12035 unless version 5; 8961 when the
  // next block number is 0 or past the largest or the free chain head is
  // not a valid block number.
  void CheckHeader() const;
  // 0, and 1 to next block number - 1.
  bool IsValidBlockNumber(std::uint32_t n) const;
  std::uint32_t LastBlockNumber() const;
  std::uint32_t DataPerBlock() const { return blockSize_ - kBlockHeaderSize; }
  // The free chain head when not 0, else the next block number.
  std::uint32_t NextAllocation() const;
  void SetFreeHead(std::uint32_t n);

  // --- Blocks (results are pinned; give them back with ReleaseBlock) -------
  // Block n. n equal to the next block number makes a new block at the end
  // without reading (9479 past the file's limits). A block that is not
  // cached is read, with readAhead up to hint blocks from n in one call;
  // before that the cursor looks for changes by other sessions (unless the
  // session detects changes strictly), and false with no block means it
  // found one: the caller starts over. 8963 for block 0 or a block past the
  // next block number.
  bool ReadBlock(TDataCursor* cursor, std::uint32_t n, TBlock*& block, std::int32_t hint, bool readAhead);
  // A cleared block from the head of the free chain, or a new one at the
  // end; it is marked modified, so the file follows even if nothing else is
  // written into it. The free chain comes from the file: a head that is not
  // a block of the file, or a link that is not or that names the block
  // itself, ends the chain there (its blocks stay unused) rather than hand a
  // block out twice. False as for ReadBlock.
  bool AllocateBlock(TDataCursor* cursor, TBlock*& block);
  // Puts the block in front of the free chain (only its next-block field
  // changes). 8963 for a block that already heads the free chain.
  void FreeBlock(TBlock* block);
  // Frees block and every block after it and releases block. The chain is
  // checked whole before anything is freed: a link out of range, a block met
  // twice, or (without fixIds) a block of another value raise 8963 and free
  // nothing. With fixIds such a block's id is corrected. The blocks go onto
  // the free chain in chain order, the last one at its head. walk: blocks
  // already taken by the caller's own walk (they may not appear again).
  void FreeChain(TDataCursor* cursor, TBlock* block, bool fixIds, std::int32_t recordNumber,
                 std::int32_t blobId, std::int32_t hint, TBlockChainWalk* walk = nullptr);
  // Frees the value whose first block is firstBlock and sets it to 0; true
  // at once for 0. 8963 for a first block that is not a block of the file,
  // or (without fixIds) one of another value. False (nothing freed) when
  // the first read asked for a retry.
  bool FreeRecordBlob(TDataCursor* cursor, std::uint32_t& firstBlock, bool fixIds, std::int32_t recordNumber,
                      std::int32_t blobId);
  // Unpins; nothing for none.
  void ReleaseBlock(TBlock* block);
  // Reads k blocks from n with one call and puts those that arrived into the
  // cache: the object of block n, or nullptr when it did not arrive.
  TBlock* LoadBlocks(std::uint32_t n, std::uint32_t k);
  // A block object bound to n, in the sorted list and at the front of the
  // recently-used list: a pooled one while the list is below its capacity,
  // else the least recently used block that is neither modified nor pinned
  // (flushing first outside a transaction), else a fresh one after the
  // capacity grows by 32. Not pinned, cleared.
  TBlock* GetBlockObject(std::uint32_t n);
  // Takes the least recently used block that is neither modified nor pinned
  // out of the cache (flushing first outside a transaction): nullptr when
  // there is none.
  TBlock* EvictForReuse();
  // Which modified blocks a flush writes: all, those of values, or those
  // put on the free chain (given up by records, which must reach the file
  // first).
  enum TBlockGroup : std::uint8_t { bfAll, bfValues, bfGivenUp };
  // Writes the modified, unpinned blocks of the group outside the read in
  // progress, each run of consecutive blocks with one call. False when
  // there were none.
  bool FlushBlocks(TBlockGroup group = bfAll);
  // Gives every cached block back to the pool without writing.
  void DropBlocks();
  // Drops unmodified, unpinned blocks until the cache is within its budget;
  // the capacity becomes the larger of the count and the budget.
  void TrimCache();
  // Drops the least recently used unmodified, unpinned block (flushing first
  // when there is none): false when there is still none.
  bool EvictOne();

  std::size_t CachedBlockCount() const { return blocks_.size(); }
  std::size_t CacheCapacity() const { return capacity_; }
  std::size_t CacheBudget() const;
  std::uint32_t MaxReadAhead() const { return maxReadAhead_; }
  std::size_t PooledBlockCount() const { return pool_.Count(); }
  // The cached object of block n, or nullptr (does not pin or reorder).
  TBlock* FindCachedBlock(std::uint32_t n) const;

  // --- Locks (layout: blob_block.h; use: the shared table) ----------------
  // The writer range: up to ShortLockAttempts tries, ShortLockSleep ms apart.
  bool WriteLock();
  bool WriteUnlock();
  // A random reader byte r (1-65,535), a new one before each retry, with
  // the same tries and sleeps.
  bool ReadLock(std::uint16_t& r);
  bool ReadUnlock(std::uint16_t r);

  // --- Verify and repair (messages through the table's verify log) --------
  // Checks the file length against whole blocks, the next block number and
  // the free chain head; repairs them unless verifyOnly. False when any
  // fault was found.
  bool VerifyHeader(TDataCursor* cursor, bool verifyOnly);
  // Checks the chain of one record's value (firstBlock from its BLOB field);
  // repair cuts a faulty chain, corrects sizes and clears firstBlock when
  // the value cannot be kept. With fixIds a block of another id is
  // corrected in both modes. False when any fault was found. chainBlocks,
  // when given, gets the numbers of the blocks the value keeps.
  bool VerifyRecordBlob(TDataCursor* cursor, bool verifyOnly, bool fixIds, std::int32_t recordNumber,
                        std::int32_t blobId, std::uint32_t& firstBlock,
                        std::vector<std::uint32_t>* chainBlocks = nullptr);
  // Checks the free chain against the blocks that values hold (used,
  // sorted): each link a block of the file, met once, that no value holds.
  // A process that died between its writes can leave a chain that still
  // names blocks a value took since; handed out again, they would
  // overwrite that value. Repair lays such a chain anew from every block
  // that no value holds. False when the chain was not sound.
  bool VerifyFreeChain(TDataCursor* cursor, bool verifyOnly, const std::vector<std::uint32_t>& used);

 private:
  bool IsLocal() const { return !table_->IsRemote(); }
  void SetCacheSizes();
  std::uint32_t EffectiveBlockSize(std::uint32_t stored) const;
  void SetHeaderModified() { header_.SetModified(true); }
  std::uint64_t BlockOffset(std::uint32_t n) const {
    return kBlobHeaderSize + static_cast<std::uint64_t>(n - 1) * blockSize_;
  }
  void ReadHeaderBytes(TBlobHeader& into);
  // Position in the sorted list of the first block numbered n or above.
  std::size_t LowerBound(std::uint32_t n) const;
  TBlock* FindRecent(std::uint32_t n) const;
  void MruUnlink(TBlock* block);
  void MruPushFront(TBlock* block);
  void RemoveFromList(TBlock* block);
  // Gives a block out of the cache back to the pool (or keeps it aside while
  // it is pinned).
  void Discard(TBlock* block);
  void LogVerify(TDataCursor* cursor, bool verifyOnly, const std::string& message);
  // One walk of the free chain (false: sound is not known, retry set when
  // a read asked for a fresh start); and the chain laid anew.
  bool FreeChainSound(TDataCursor* cursor, const std::vector<std::uint32_t>& used, bool& retry);
  bool RebuildFreeChain(TDataCursor* cursor, const std::vector<std::uint32_t>& used);
  bool VerifyRecordBlobOnce(TDataCursor* cursor, bool verifyOnly, bool fixIds, std::int32_t recordNumber,
                            std::int32_t blobId, std::uint32_t& firstBlock, std::vector<std::uint32_t>& blocks,
                            bool& retry);

  TTableOwner* table_;
  std::vector<std::uint8_t> readBuffer_;
  // The read being distributed into the cache: length 0 when none.
  std::uint64_t readLength_ = 0;
  std::uint64_t readOffset_ = 0;
  std::vector<std::uint8_t> writeBuffer_;
  TBlobHeader header_;
  std::uint32_t blockSize_ = kBlobBlockSizeDefault;
  std::uint32_t storedBlockSize_ = 0;
  bool encrypted_ = false;
  std::vector<TBlock*> blocks_;  // sorted by block number; owns the objects
  TBlock* mruFirst_ = nullptr;
  TBlock* mruLast_ = nullptr;
  std::vector<TBlock*> flushList_;
  // Blocks dropped from the cache while a holder still had them pinned.
  std::vector<TBlock*> detached_;
  TBlockStack pool_;
  std::size_t capacity_ = 0;
  std::uint32_t maxReadAhead_ = 1;
};

}  // namespace molvex
