#pragma once
// TDataFile: a table's data file (".DAT") with its record cache.
//
// The file holds the 127-byte header, one 768-byte descriptor per field and
// the records (layout: data_header.h, field_desc.h). The object keeps the
// header and the descriptors in memory in file form, hands out record
// numbers, auto-increment values and BLOB ids, keeps the chain of deleted
// records, gives the byte-range lock primitives and checks, verifies and
// repairs the header. Records pass through the record cache (below), which
// reads them in aligned blocks of consecutive records and writes modified
// ones in runs of consecutive records.
//
// The owner (the shared table) decides when headers are read, written and
// locked; header and descriptors are written only under its header lock.
//
// Record cache, invariants:
//  1. The cache unit is the aligned block (TRecordBlock): records
//     k * BlockSlots + 1 to (k + 1) * BlockSlots. Each cached block occurs
//     once in the map by block index and once in the most-recently-used
//     list; a record is cached when its block is and its Present bit set.
//  2. The cache limit is a number of blocks: as many as the memory budget
//     (RecordBufferMemory) pays for, counting each block's storage, its
//     object and its share of the map, and the views, never more records
//     than MaxRecordBuffers. It grows (by an eighth of its blocks, at least the
//     blocks of 64 records) only when every block holds a modified or
//     pinned buffer and writing is not allowed (the header lock is held).
//  3. A block is cached, in the pool, or detached: dropped while one of its
//     buffers was pinned, alive until the last release.
//  4. A pinned buffer is never evicted, refreshed from a block or flushed;
//     nor is a block with a pinned or modified buffer evicted.
//  4a. A record has a TRecord (a view, from the file's pool of views) only
//     while it is pinned, one view per record however many pins; a record
//     not pinned is its slot's bytes and its Noted bit. The view's
//     Modified flag starts as the Noted bit and goes back into it with the
//     last release.
//  5. Records are read into buffers of the header's record size only while
//     the descriptors give that same size and every field fits inside it.
//     The slots and the geometry of the blocks are fixed while any block
//     is cached.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/data_header.h"
#include "engine/storage/record.h"
#include "engine/storage/session_settings.h"
#include "engine/support/buffer_utils.h"
#include "engine/support/field_desc.h"
#include "engine/support/file_handler.h"
#include "engine/support/number_map.h"

namespace molvex {

class TDataCursor;
class TRecordSort;
class TTableOwner;
struct TSortParams;

enum TReadDirection : std::uint8_t { rdForward = 0, rdBackward = 1 };

class TDataFile : public TFileHandler {
 public:
  // Records per physical read: 8192 bytes' worth.
  static constexpr std::uint32_t kReadAheadBytes = 8192;
  // A cursor stepping through consecutive records reads this many times
  // kReadAheadBytes at once.
  static constexpr std::int32_t kRunReadFactor = 8;
  // A cursor that positions on a record instead of stepping reads the
  // aligned block of records around it, at most this many bytes' worth.
  static constexpr std::uint32_t kPointReadBytes = 4096;
  // The cache looks at this many most recent blocks before searching.
  static constexpr int kRecentProbes = 2;
  // Records by which a full cache of unwritable blocks grows.
  static constexpr std::uint32_t kCacheGrowth = 64;

  // The owner may be null (tools and tests): defaults then stand in for
  // the session's settings and the lock state, and errors name the file.
  explicit TDataFile(TTableOwner* owner);
  ~TDataFile() override;

  // Files.
  void OpenFile() override;
  void CloseFile() override;
  void CreateHeader(std::uint16_t languageId, std::uint16_t sortId, const std::vector<TFieldDesc>& descs,
                    std::uint32_t blobBlockSize, std::string_view description, std::string_view password,
                    bool encrypted, std::uint16_t userMajorVersion, std::uint16_t userMinorVersion);

  // Header and descriptors.
  void ReadHeader();
  bool ReadHeaderIfChanged();
  bool WriteHeader(bool force);
  void MarkHeaderChanged();
  void ReadFieldDescs();
  bool WriteFieldDescs();
  void EmptyData();
  void CopyHeader(TDataHeader& target) const { target = header_; }
  // Remote tables: the header image and descriptors the server sent take
  // the place of the file's (the caller has checked them).
  void ReceiveHeader(const TDataHeader& header, std::vector<TFieldDesc> descs);

  std::uint32_t GetChangeCount() const { return header_.ChangeCount(); }
  std::uint16_t GetRecordSize() const { return header_.RecordSize(); }
  std::uint16_t GetFieldCount() const { return header_.FieldCount(); }
  std::uint16_t GetBlobFieldCount() const { return header_.BlobFieldCount(); }
  std::int32_t GetLastAutoIncValue() const { return header_.LastAutoIncValue(); }
  std::uint16_t GetLanguageId() const { return header_.LanguageId(); }
  std::uint16_t GetSortId() const { return header_.SortId(); }
  std::uint16_t GetUserMajorVersion() const { return header_.UserMajorVersion(); }
  std::uint16_t GetUserMinorVersion() const { return header_.UserMinorVersion(); }
  bool IsEncrypted() const { return header_.Encrypted(); }
  std::uint32_t GetBlobBlockSize() const;
  // Physical records, deleted ones included.
  std::int32_t GetRecordCount() const { return header_.NextRecordNumber() - 1; }
  std::string GetDescription() const;
  // Empty for a table that is not encrypted. Never log or show it.
  std::string GetPassword() const;
  void SetTableInfo(std::string_view password, std::string_view description, std::uint16_t userMinorVersion,
                    std::uint16_t userMajorVersion, std::int32_t lastAutoIncValue);

  // Copies of descriptors (positions from 1). False when none matches;
  // the Find operations set the copy's position.
  bool GetFieldDesc(std::uint16_t position, TFieldDesc& out) const;
  bool FindFieldDescByNumber(std::uint16_t number, TFieldDesc& out) const;
  bool FindFieldDescByName(std::string_view name, TFieldDesc& out) const;
  std::uint16_t FieldPositionByName(std::string_view name) const;
  // The descriptor at a position / numbered number in place, without a
  // copy (Position not set); nil when none. Valid until the descriptors
  // change.
  const TFieldDesc* FieldDescAt(std::uint16_t position) const {
    return position == 0 || position > descs_.size() ? nullptr : &descs_[position - 1];
  }
  const TFieldDesc* FieldDescNumbered(std::uint16_t number) const;
  // Replaces number, name, description, subtype, required flag and the
  // minimum, maximum and default texts; type, sizes, offset and character
  // case stay.
  void AlterFieldDesc(std::uint16_t position, const TFieldDesc& desc);

  // Records and counters.
  std::int32_t NewRecordNumber() const;
  // A pinned buffer for a new record: a deleted one from the free chain or
  // a new one at the end. Null when the cursor found a change by another
  // session (the caller starts again).
  TRecord* AllocateRecord(TDataCursor* cursor);
  void FreeRecord(TRecord& record);
  void SetFreeHead(std::int32_t head);
  std::int32_t NextAutoIncValue();
  void SetLastAutoIncValue(std::int32_t value);
  std::int32_t NextBlobId();

  // Lock primitives; which lock is taken when is the owner's business.
  bool LockRecordRegion(std::int32_t recordNumber);
  bool UnlockRecordRegion(std::int32_t recordNumber);
  // Releases the locks of the records (descending numbers, each held by
  // this table), one call per run of them that no other lock of the
  // process separates.
  bool UnlockRecordRuns(std::span<const std::int32_t> records);
  bool LockTableRegion();
  bool UnlockTableRegion();
  // Up to ShortLockAttempts attempts, ShortLockSleep ms apart.
  bool LockHeaderRegion();
  bool UnlockHeaderRegion();

  // Header checks. CheckHeader raises 8961 (12035, 15878) at the first
  // fault; VerifyHeader reports every fault through the owner's verify
  // log, repairs unless verifyOnly, and answers whether all was sound.
  void CheckHeader();
  bool VerifyHeader(TDataCursor* cursor, bool verifyOnly);

  // Record cache.
  // The buffer of recordNumber, pinned; null when the cursor found a change
  // by another session. The number one past the last record appends one.
  TRecord* GetRecord(TDataCursor* cursor, std::int32_t recordNumber, TReadDirection direction, bool askCursor,
                     bool readAhead);
  // Unpins the buffer; a buffer dropped from the cache while pinned goes
  // to the pool with its last release.
  void ReleaseRecord(TRecord* record);
  bool FlushRecords();
  void TrimRecordCache();
  // Empties the cache without writing. Unpinned buffers go to the pool;
  // pinned ones stay valid for their holders until released.
  void DropRecordCache();

  // The record sort (record_sort.h, record_sort.cpp): orders the records
  // in place by the key fields, with distinct, grouping and a limit, and
  // renumbers them; the file may shrink. Deleted records are left out. The
  // caller holds the table exclusively. Returns the record count after.
  std::int32_t SortRecords(const TSortParams& params);

  // For the owner and for tests.
  const TDataHeader& Header() const { return header_; }
  TDataHeader& MutableHeader() { return header_; }
  bool HeaderModified() const { return header_.Modified(); }
  bool DescriptorsModified() const { return descsModified_; }
  // Changes whenever the descriptors in memory may have changed; never the
  // same for two files of the process, so a value names one set.
  std::uint64_t DescriptorGeneration() const { return descsGeneration_; }
  std::uint32_t ReadAheadCount() const { return readAheadCount_; }
  // Records cached, the cache's capacity in records (blocks times their
  // slots), the records of one block, the spare blocks, and the views ever
  // made (lent out or waiting in the pool).
  std::size_t CachedRecordCount() const { return cachedRecords_; }
  std::size_t RecordCacheCapacity() const { return cacheCapacity_ * BlockSlots(); }
  std::uint32_t BlockSlots() const;
  std::size_t SpareBlockCount() const { return spareBlocks_.size(); }
  std::size_t RecordViewCount() const { return views_.size(); }
  // Bytes the cache counts for each block against RecordBufferMemory.
  std::size_t BlockBytes() const;

 private:
  friend class TRecordSort;

  [[noreturn]] void Raise(std::uint16_t code) const;
  const TSessionSettings& Settings() const;
  std::uint64_t DataStart() const { return kDataHeaderSize + 768ull * descs_.size(); }
  void NoteLayout();
  void NoteDescriptorChange();
  void RequireReadableRecords() const;
  void ReadHeaderBytes(TDataHeader& target);
  void FlushIfForced();

  // Cache internals.
  // Fixes the slots of a block for the current record size and settings
  // when no block is cached, and the limit in blocks.
  void SetGeometry();
  std::uint32_t CacheLimit() const;
  std::uint32_t RecordLimit() const;
  std::int32_t BlockFirst(std::int32_t number) const {
    return (number - 1) / static_cast<std::int32_t>(blockSlots_) * static_cast<std::int32_t>(blockSlots_) + 1;
  }
  // The cached block holding number, or null.
  TRecordBlock* FindBlock(std::int32_t number) const;
  // The cached block holding number with its slot present, or null.
  TRecordBlock* FindCached(std::int32_t number) const;
  void MoveToHead(TRecordBlock* block);
  void Unlink(TRecordBlock* block);
  void PushHead(TRecordBlock* block);
  // The least recently used block that is neither pinned nor modified, or
  // null when every block is one or the other.
  TRecordBlock* FindVictim();
  // Takes the block out of map and list (its records leave the count).
  void RemoveBlock(TRecordBlock* block);
  // An empty block for the records from first, at the head of the
  // most-recently-used list and in the map.
  TRecordBlock* MakeRoom(std::int32_t first);
  TRecordBlock* NewBlock();
  void RetireBlock(TRecordBlock* block);
  // Reads count records from first with one read and distributes them into
  // the cache, the wanted one's block last.
  void LoadBlock(std::int32_t first, std::int32_t count, std::int32_t wanted);
  TRecord* AppendRecord(std::int32_t number);
  // Pins the view of record number (present in block), lending one out
  // from the pool when the record has none.
  TRecord* PinCached(TRecordBlock* block, std::int32_t number);
  // A view more for the pool (the first reads only).
  [[gnu::noinline]] TRecord* NewView();
  // Takes the unpinned view back from its block into the pool.
  void ReturnView(TRecord* view);
  // Bytes the budget counts for the views.
  std::size_t ViewBytes() const;
  void FreeDetachedRecords();
  // Notes a slot released modified, listing its block for the next flush.
  void NoteModified(TRecordBlock* block, std::uint32_t slot);
  // Calls visit(number, bytes) for every cached record, in no order (the
  // record sort).
  template <class Visit>
  void ForEachCachedRecord(Visit&& visit) {
    blocks_.ForEach([&](TRecordBlock* b) {
      for (std::uint32_t i = 0; i < b->Slots; ++i) {
        if (b->IsPresent(i)) visit(b->First + static_cast<std::int32_t>(i), b->SlotData(i));
      }
    });
  }

  TTableOwner* owner_;
  TDataHeader header_;
  bool descsModified_ = false;
  std::vector<TFieldDesc> descs_;  // descs_[0] is field 1
  std::uint64_t descsGeneration_ = 0;
  // The record size the descriptors give when every field fits; 0 when
  // they do not (records are then not read).
  std::uint32_t layoutRecordSize_ = 0;

  std::uint32_t readAheadCount_ = 1;
  TByteBuffer readBuffer_;
  std::uint64_t readRegionStart_ = 0;
  std::uint64_t readRegionLength_ = 0;
  TByteBuffer writeBuffer_;

  // The geometry of the cached blocks (SetGeometry).
  std::uint32_t blockSlots_ = 1;
  std::uint32_t blockStride_ = 0;   // bytes of one slot
  std::uint16_t blockRecordSize_ = 0;

  TRecordBlock* mruHead_ = nullptr;    // most recently used
  TRecordBlock* mruTail_ = nullptr;    // least recently used
  // Where the last search for a victim ended: every block older than it
  // held a modified or pinned buffer then. Inside a transaction that
  // outgrows the cache most of the old end is modified, and starting here
  // spares walking past it at every miss. Only a hint: the search checks
  // each block it returns, and walks from the tail before it reports none.
  TRecordBlock* victimHint_ = nullptr;
  // The cached blocks by block index.
  TNumberMap<TRecordBlock> blocks_;
  std::size_t cachedRecords_ = 0;
  // The limit in blocks.
  std::size_t cacheCapacity_ = 0;
  // The slots the next runs write: block and slot.
  struct TFlushSlot {
    TRecordBlock* Block;
    std::uint32_t Slot;
    std::int32_t Number() const { return Block->First + static_cast<std::int32_t>(Slot); }
  };
  std::vector<TFlushSlot> flushList_;
  // The blocks with Noted buffers, so that a flush visits these instead of
  // the whole cache (each block once: its Listed flag).
  std::vector<TRecordBlock*> modifiedBlocks_;
  // Blocks dropped from the cache while pinned, owned here until their
  // last release.
  std::vector<TRecordBlock*> detached_;
  std::vector<TRecordBlock*> spareBlocks_;
  // Every view made; the free ones are linked from freeViews_ through
  // NextView. Only as many as records were pinned at once.
  std::vector<std::unique_ptr<TRecord>> views_;
  TRecord* freeViews_ = nullptr;
  // Buffers for the record sort.
  TRecordStack pool_;
};

}  // namespace molvex
