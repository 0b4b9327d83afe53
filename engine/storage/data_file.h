#pragma once
// TDataFile: a table's data file (".DAT") with its record cache.
//
// The file holds the 127-byte header, one 768-byte descriptor per field and
// the records (layout: data_header.h, field_desc.h). The object keeps the
// header and the descriptors in memory in file form, hands out record
// numbers, auto-increment values and BLOB ids, keeps the chain of deleted
// records, gives the byte-range lock primitives and checks, verifies and
// repairs the header. Records pass through the record cache (below), which
// reads them in blocks of consecutive records and writes modified ones in
// runs of consecutive records.
//
// The owner (the shared table) decides when headers are read, written and
// locked; header and descriptors are written only under its header lock.
//
// Record cache, invariants:
//  1. Each cached record number occurs once in the sorted list and once in
//     the most-recently-used list; the sorted list is ordered by number.
//  2. The cache limit is the sorted list's capacity; it grows by 64 only
//     when every buffer is modified or pinned and writing is not allowed
//     (the header lock is held).
//  3. A buffer is cached, in the pool, held by a caller outside the cache
//     (the record sort), or detached: dropped while pinned, alive until
//     its last release.
//  4. A pinned buffer is never evicted, refreshed from a block or flushed.
//  5. Records are read into buffers of the header's record size only while
//     the descriptors give that same size and every field fits inside it.

#include <cstdint>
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
  // A cursor that positions on a record instead of stepping reads the
  // aligned block of records around it, at most this many bytes' worth.
  static constexpr std::uint32_t kPointReadBytes = 4096;
  // The cache looks at this many most recent buffers before searching.
  static constexpr int kRecentProbes = 4;
  // Step by which a full cache of unwritable buffers grows.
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
  // Releases the locks of records first..last (each held) with one call.
  bool UnlockRecordSpan(std::int32_t first, std::int32_t last);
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
  std::size_t CachedRecordCount() const { return cached_.size(); }
  std::size_t RecordCacheCapacity() const { return cacheCapacity_; }
  std::size_t SpareRecordCount() const { return pool_.Count(); }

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
  std::uint32_t CacheLimit() const;
  // The cached buffer of record number, or null.
  TRecord* FindCached(std::int32_t number) const;
  void MoveToHead(TRecord* record);
  void Unlink(TRecord* record);
  void PushHead(TRecord* record);
  // The least recently used buffer that is neither modified nor pinned, or
  // null when every buffer is one or the other.
  TRecord* FindVictim();
  TRecord* MakeRoom(std::int32_t number);
  // Reads count records from first with one read and distributes them into
  // the cache, the wanted one (inside the block) last.
  void LoadBlock(std::int32_t first, std::int32_t count, std::int32_t wanted);
  TRecord* AppendRecord(std::int32_t number);
  void FreeDetachedRecords();
  // Notes that the buffer of number was modified when its last pin went.
  void NoteModified(std::int32_t number);
  // Sorts modifiedNumbers_ and keeps each number of a modified cached
  // buffer once.
  void CompactModified();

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

  TRecord* mruHead_ = nullptr;    // most recently used
  TRecord* mruTail_ = nullptr;    // least recently used
  // Where the last search for a victim ended: every buffer older than it
  // was modified or pinned then. Inside a transaction that outgrows the
  // cache most of the old end is modified, and starting here spares
  // walking past it at every miss. Only a hint: the search checks each
  // buffer it returns, and walks from the tail before it reports none.
  TRecord* victimHint_ = nullptr;
  // The cached buffers by record number.
  TNumberMap<TRecord> cached_;
  std::size_t cacheCapacity_ = 0;
  std::vector<TRecord*> flushList_;
  // The record numbers of the buffers that may be modified, so that a flush
  // visits these instead of the whole cache. Every unpinned modified buffer
  // of the cache is among them (a buffer is modified only while pinned and
  // noted when its last pin goes); a number may be stale (its buffer since
  // written, evicted or reloaded) or repeated: a flush looks each one up.
  std::vector<std::int32_t> modifiedNumbers_;
  // Buffers dropped from the cache while pinned, owned here until their
  // last release.
  std::vector<TRecord*> detached_;
  TRecordStack pool_;
};

}  // namespace molvex
