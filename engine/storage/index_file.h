#pragma once
// TIndexFile: a table's index file (".IDX") with its page caches.
//
// The file holds the 4096-byte header with the definitions of all indexes
// of the table (layout: index_header.h) followed by the 4096-byte pages of
// every index tree (layout: index_page.h); page n starts at n x 4096. The
// object keeps the header image in memory, defines and removes indexes,
// counts the table's active records, hands out and frees pages, keeps one
// page cache per index slot, gives the byte-range lock primitives of the
// file, and checks, verifies and repairs the header.
//
// Temporary indexes (made for one session's queries) live in the same
// header image but never reach the file: their pages go to a second file of
// their own, created in the session's private directory with the first
// temporary index, and their descriptors are left out of every header image
// written. They always occupy the slots above the permanent indexes, so
// that leaving them out lowers only the index count.
//
// Page cache, invariants:
//  1. Each slot's cached pages are in its map (by page number, each number
//     once; the map owns them) and in the file's one list of cached pages
//     (through the pages' RecentPrior/RecentNext links; newest first, a
//     page read again marked Referenced for a second chance at eviction),
//     and nowhere else. cachedPages_ counts them.
//  2. One budget serves every index of the table: IndexBufferMemory / 8192
//     pages of 8,192 bytes for each slot in use, so that a large index
//     takes the room small ones leave. It is counted in the bytes the
//     cached pages really take (each page's object and entry array, its map
//     entry and the heap's bookkeeping: cachedBytes_, the pages' own
//     CountedBytes), so the setting bounds memory, not a number of pages,
//     and pages of short keys do not take twice what the setting names. The
//     pages of all slots together stay within the budget plus growthBytes_,
//     which grows (by an eighth of the cached bytes, at least kCacheGrowth
//     pages' worth) only when every cached page is modified or pinned and
//     writing is not allowed (the table's header lock is held: a
//     transaction or a write in progress), and which a trim takes back.
//  3. A pinned page is never evicted, written or reused. A pinned page that
//     a drop of the caches meets is set aside and returns to the pool when
//     its last user releases it, so no caller is left with a freed page.
//  4. Modified pages reach the file only through FlushPages, which writes
//     runs of consecutive page numbers with one call each.
//
// The owner (the shared table) decides when pages and the header are
// written, read again and locked; see TTableOwner.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/change_generation.h"
#include "engine/storage/index_header.h"
#include "engine/storage/page_stack.h"
#include "engine/storage/page_store.h"
#include "engine/storage/session_settings.h"
#include "engine/support/file_handler.h"
#include "engine/support/number_map.h"

namespace molvex {

class TDataCursor;
class TPage;
class TReplyValues;
class TTableOwner;
struct TIndexCheckContext;

class TIndexFile : public TFileHandler, public TPageStore {
 public:
  // The newest pages of the list a lookup tries before the map.
  static constexpr int kRecentProbes = 2;
  // Step by which a full cache of unwritable pages grows.
  static constexpr std::size_t kCacheGrowth = 4;
  // Most pages one write call carries; a longer run is written in pieces
  // of this size, which keeps the write buffer at 1 MiB.
  static constexpr std::size_t kMaxPagesPerWrite = 256;
  // What one page of IndexBufferMemory stands for.
  static constexpr std::size_t kBudgetPageBytes = 8192;
  // What a cached page costs beyond its object and its entry array: its
  // map entry (the map is kept at most half full, so up to four slots of
  // 16 bytes) and the heap's bookkeeping of its two allocations.
  static constexpr std::size_t kPageExtraBytes = 4 * 16 + 2 * 16;

  // Page reads and writes, for tests and benchmarks.
  struct TPageCounts {
    std::uint64_t PagesRead = 0;
    std::uint64_t PagesWritten = 0;
    std::uint64_t WriteCalls = 0;
  };

  // The owner may be null (tools and tests): defaults then stand in for the
  // session's settings and the lock state, and errors name the file.
  explicit TIndexFile(TTableOwner* owner);
  ~TIndexFile() override;

  // --- Life cycle ------------------------------------------------------------
  // Opens the file and reads its header: 12035 for another version, 8961
  // for an index count above 30.
  void OpenFile() override;
  // Removes the temporary indexes and drops every cached page without
  // writing (the table has flushed before), then closes.
  void CloseFile() override;
  // Creates the file with a fresh header image (written by the next
  // WriteHeader): version 5, next page 1, the system slots, the collator
  // version of the table's language and sort, marked modified.
  void CreateFile() override;

  // Whether headers and pages are enciphered; the table sets it from its
  // data file when it opens or creates the files.
  void SetEncrypted(bool on) { encrypted_ = on; }
  bool IsEncrypted() const { return encrypted_; }
  // The table's language and sort, whose collator version the header keeps.
  void SetCollation(std::uint16_t languageId, std::uint16_t sortId);

  // --- Header --------------------------------------------------------------
  // Reads the header (exactly 4096 bytes) as the new image; the modified
  // mark is cleared. This table's temporary indexes are kept.
  void ReadHeader();
  // Reads the header; when its change counter differs from the image's,
  // takes it (modified mark included, temporary indexes kept) and answers
  // true: the table then drops the cached pages of permanent indexes.
  bool RefreshHeader();
  // When force or the modified mark is set: raises the change counter and
  // writes the file copy of the image. Whether it wrote.
  bool WriteHeader(bool force);
  // The file copy of the image (4096 bytes, not enciphered): temporary
  // descriptors zeroed and left out of the index count, work marks 0.
  void PrepareHeaderImage(std::uint8_t* image) const;
  // A header change during a transaction, when nothing is written: raises
  // the change counter and sets the modified mark.
  void MarkHeaderChanged();
  // Cuts the file after the header and empties every index: next page 1,
  // no records, no roots, free chains or data roots; marked modified. The
  // table drops the cached pages around it.
  void EmptyFile();
  // 12035 unless the version is 5.
  void CheckVersion() const;
  // Records the collator version of the table's language and sort in the
  // header (at creation and whenever the indexes are rebuilt).
  void StampCollatorVersion();
  std::uint32_t StoredCollatorVersion() const { return header_.CollatorVersion(); }

  const TIndexHeader& Header() const { return header_; }
  // Raises "header corrupt" for a slot number outside the slots.
  void CheckSlot(int slot) const;
  bool HeaderModified() const { return header_.Modified(); }

  // Remote tables: the server's 4,096-byte header image (the table reads
  // and checks it from the reply), and the active-record count of a count
  // refresh, read as the next value of a reply (ReceiveRecordCount) or of
  // the cursor's kept record-block reply (ReceiveCursorRecordCount). A
  // negative count raises 15002 and changes nothing.
  void ReceiveHeader(const std::uint8_t* image);
  void ReceiveRecordCount(TReplyValues& reply);
  void ReceiveCursorRecordCount(TReplyValues& kept);

  // --- Counters --------------------------------------------------------------
  std::uint32_t GetChangeCount() const { return header_.ChangeCount(); }
  // The change generation of the keys (change_generation.h): new at every
  // key insert or delete (NoteKeyChange, from key maintenance), every
  // change of the header image and every drop of cached pages.
  std::uint64_t KeyGeneration() const { return keyGeneration_; }
  void NoteKeyChange() { keyGeneration_ = NextChangeGeneration(); }
  std::int32_t GetRecordCount() const { return header_.RecordCount(); }
  void SetRecordCount(std::int32_t n);
  void IncRecordCount();
  void DecRecordCount();
  // The temporary index file's counter for a temporary slot, else the
  // header's.
  std::uint32_t NextPageNumber(int slot) const;
  void SetNextPageNumber(int slot, std::uint32_t n);
  std::uint32_t LastPageNumber() const { return header_.NextPageNumber() - 1; }
  bool IsValidPageNumber(std::uint32_t n) const { return header_.IsValidPageNumber(n); }

  // --- Slot fields (slot 0..32; anything else raises 8961) -----------------
  std::uint8_t IndexCount() const { return header_.IndexCount(); }
  void SetIndexCount(std::uint8_t n);
  bool InternalPrimary() const { return header_.InternalPrimary(); }
  // Setting it empties descriptor 0 (its free chain is kept).
  void SetInternalPrimary(bool on);
  std::uint32_t RootPageNumber(int slot) const;
  void SetRootPage(int slot, std::uint32_t n);
  std::uint32_t DataRootPageNumber(int slot) const;
  void SetDataRootPage(int slot, std::uint32_t n);
  // The slot's free chain head when there is one, else its next page number.
  std::uint32_t NextAllocation(int slot) const;
  void SetFreePageHead(int slot, std::uint32_t n);
  TIndexDesc GetIndexDescriptor(int slot) const;
  std::array<std::uint8_t, 32> GetIndexFields(int slot) const;
  bool IsTemporarySlot(int slot) const;

  // --- Definitions -----------------------------------------------------------
  // Slot 0 from a definition: 9993 when it has a key already, 9487 for more
  // than 16 fields, 12292 for a BLOB field. No fields: the table gets the
  // internal primary index.
  void DefinePrimaryIndex(const TIndexDesc& definition);
  // The next secondary slot from a definition: 9487, 10010, 10022, 10027,
  // 12292 as the checks below say; 10031 for a permanent index while a
  // temporary one exists. A temporary index gets its file on first use.
  void AddIndex(const TIndexDesc& definition);
  // Slot 0 makes the primary index internal; a secondary slot (with remove)
  // is taken out and the slots above it move down.
  void DeleteIndex(int slot, bool remove);
  // Rewrites a slot from a definition, keeping its free chain and data root.
  void RedefineIndex(int slot, const TIndexDesc& definition);
  // Copies the name and the field numbers only.
  void RenameIndex(int slot, const TIndexDesc& descriptor);
  static void ClearDescriptor(TIndexDesc& descriptor) { descriptor.ClearKeepingPages(); }
  // Whether a slot 0..index count has this name (as stored, without case).
  bool IndexNameExists(std::string_view name) const;
  // Zeroes the temporary descriptors, lowers the index count, drops their
  // pages and deletes the temporary index file.
  void RemoveTemporaryIndexes();

  // --- Pages -----------------------------------------------------------------
  // Page n of slot, pinned. n equal to the slot's next page number makes a
  // new page at the end (9479 past the file's limits). False with no page
  // when the cursor's change check found another session's change (the
  // caller starts its operation again). 8965 for page 0 and for numbers
  // beyond the file. asFree: the entries are not decoded.
  bool ReadPage(int slot, TDataCursor* cursor, std::uint32_t n, TPage*& page, bool asFree);
  // A cleared page for slot, pinned: the head of its free chain, or a new
  // page at the end.
  void AllocatePage(int slot, TDataCursor* cursor, TPage*& page);
  // Puts a page in front of its slot's free chain.
  void FreePage(TPage* page);
  // False with no page for an empty index; retry when the read asked for
  // the operation to start again.
  bool GetRootPage(int slot, TDataCursor* cursor, TPage*& page, bool& retry);
  // The first raw data page, read again while the read asks for a retry.
  bool GetDataRootPage(int slot, TDataCursor* cursor, TPage*& page);

  // Writes the modified, unpinned pages of the temporary (or permanent and
  // system) slots in runs of consecutive numbers. Whether there were any.
  bool FlushPages(bool temporary);
  // Gives the cached pages of the temporary (or permanent and system)
  // slots back without writing.
  void DropPages(bool temporary);
  // Brings the cache back to its budget.
  void TrimCache();
  // Drops the page the second-chance walk finds of any slot that is neither
  // modified nor pinned (flushing first when there is none and writes are
  // allowed: the permanent and system slots', then the temporary ones').
  bool EvictOne();

  // Spare page objects of this file for private copies (a cursor's current
  // page), outside every cache; given back with ReturnPageObject.
  std::unique_ptr<TPage> TakePageObject() { return pool_.Pop(); }
  void ReturnPageObject(std::unique_ptr<TPage>& page) { pool_.Push(page); }

  std::size_t CachedPageCount(int slot) const;
  std::size_t CachedPageCount() const { return cachedPages_; }
  // The bytes the cached pages of all slots take (invariant 2).
  std::size_t CachedBytes() const { return cachedBytes_; }
  // The bytes all slots may hold together: the budget of every slot in use
  // and the growth a full cache of unwritable pages took.
  std::size_t CacheCapacity() const { return ByteBudget() + growthBytes_; }
  // IndexBufferMemory / 8192 pages for each slot in use.
  std::size_t PageBudget() const;
  // The same in bytes: 8,192 for each page of PageBudget.
  std::size_t ByteBudget() const { return PageBudget() * kBudgetPageBytes; }
  // What the cache counts for a page of the slot before it is read: its
  // object, its map entry and the entry array a full page of the index
  // takes (a page's real size is counted once it is cached).
  std::size_t PageBytesEstimate(int slot) const;
  const TPageCounts& PageCounts() const { return counts_; }
  const TFileHandler* TemporaryIndexFile() const { return temporaryFile_.get(); }

  // TPageStore: the cursor's IndexSlot selects the slot.
  bool ReadPage(TPageCursor& cursor, std::uint32_t n, TPage*& page, bool asFree) override;
  void ReleasePage(TPage* page) override;
  void AllocatePage(TPageCursor& cursor, TPage*& page) override;
  void FreePage(TPageCursor& cursor, TPage* page) override;
  void SetRootPage(TPageCursor& cursor, std::uint32_t n) override;
  bool StoreEncrypted() const override { return encrypted_; }
  std::string_view StoreTableName() const override;
  std::string_view StoreDatabaseName() const override;

  // --- Locks (layout: index_header.h) --------------------------------------
  // The writer range; up to ShortLockAttempts attempts, ShortLockSleep ms
  // apart. False when every attempt failed.
  bool WriteLock();
  void WriteUnlock();
  // A reader byte 0xFFFFFFFF - r with r drawn at random from 1 to 65,535,
  // drawn again before each retry. r for ReadUnlock; false when every
  // attempt failed.
  bool ReadLock(std::uint16_t& r);
  void ReadUnlock(std::uint16_t r);

  // --- Checks ----------------------------------------------------------------
  // At the first open of a shared table: 12035 or 8961 at the first fault.
  void CheckHeader();
  // Verify and repair: every fault goes to the cursor's log; repair mends
  // the image and marks it modified. Whether the header was sound.
  bool VerifyHeader(TDataCursor* cursor, bool verifyOnly);

 private:
  struct TSlotCache {
    // The cached pages by number; each is owned here (raw pointers, given
    // back as unique_ptr when it leaves the cache).
    TNumberMap<TPage> pages;
  };

  struct TKeptDescriptor {
    int slot;
    TIndexDesc desc;
  };

  [[noreturn]] void Raise(std::uint16_t code, std::string_view index = {},
                          std::string_view field = {}) const;
  const TSessionSettings& Settings() const;
  bool HeaderLocked() const;
  // Pages may not be written to make room: under the header lock, or while
  // a record write is under way.
  bool PageWritesHeld() const;
  bool HasWritten() const;
  void MarkWritten();
  void MarkModified() {
    header_.SetModified(true);
    NoteKeyChange();
  }
  void FlushIfForced();
  TIndexCheckContext CheckContext() const;
  std::size_t Budget() const;

  // Header reading with the temporary descriptors kept.
  void ReadHeaderImage(TIndexHeader& target);
  std::vector<TKeptDescriptor> TemporaryDescriptors() const;
  static bool TemporarySlotsFit(const TIndexHeader& fresh, const std::vector<TKeptDescriptor>& kept);
  void PutBackTemporaryDescriptors(const std::vector<TKeptDescriptor>& kept);
  bool TemporaryIndexesOnTop() const;
  void CheckDefinition(const TIndexDesc& definition, std::string_view indexName,
                       bool secondary) const;
  void OpenTemporaryIndexFile();
  void CloseTemporaryIndexFile();
  TFileHandler& FileOfSlot(int slot);

  // Cache internals.
  TPageFormat FormatOfSlot(int slot) const;
  // The cached page n of the slot, or null.
  static TPage* FindCached(const TSlotCache& cache, std::uint32_t n) { return cache.pages.Find(n); }
  TPage* FindRecent(int slot, std::uint32_t n) const;
  void LinkRecent(TPage* page);
  void UnlinkRecent(TPage* page);
  void MoveToFront(TPage* page);
  // A page object bound to n of slot and cleared, in the cache.
  TPage* GetPageObject(int slot, std::uint32_t n);
  // A cached page that may be reused (unlinked and out of the lists), or
  // null when the cache must grow.
  std::unique_ptr<TPage> EvictForReuse(int slot);
  TPage* FindVictim();
  // Writes the temporary (or permanent and system) slots' pages so that one
  // may become a victim; nothing while page writes are held.
  void FlushForRoom(bool temporary);
  std::unique_ptr<TPage> TakeOut(TSlotCache& cache, TPage* page);
  // Brings the cache's count of a cached page up to what it takes now
  // (its entries grow while it is pinned).
  void CountPage(TPage* page);
  void UncountPage(TPage* page);
  void LoadPage(int slot, std::uint32_t n, TPage*& page, bool asFree);
  bool InFlushGroup(int slot, bool temporary) const;
  void WriteRun(bool temporary, std::vector<TPage*>& pages, std::size_t first, std::size_t count);
  void ReturnToPool(std::unique_ptr<TPage> page);
  void DropSlot(int slot);

  TTableOwner* owner_;
  TSessionSettings defaultSettings_;
  bool encrypted_ = false;
  std::uint16_t languageId_ = 0;
  std::uint16_t sortId_ = 0;
  TIndexHeader header_;

  std::vector<std::uint8_t> readBuffer_;
  std::vector<std::uint8_t> writeBuffer_;
  TPageStack pool_;
  std::array<TSlotCache, kIndexSlotCount> caches_;
  TPage* recentHead_ = nullptr;  // newest, of every slot
  TPage* recentTail_ = nullptr;  // oldest
  std::size_t cachedPages_ = 0;
  std::size_t cachedBytes_ = 0;
  std::size_t growthBytes_ = 0;
  std::vector<TPage*> flushList_;
  // Pinned pages a drop of the caches met; see invariant 3.
  std::vector<std::unique_ptr<TPage>> setAside_;

  std::unique_ptr<TFileHandler> temporaryFile_;
  std::uint32_t temporaryNextPage_ = 1;
  // The temporary descriptors as of the last complete write of their
  // pages: what the temporary file holds. A rollback's re-read puts these
  // back, since the pages changed after them are dropped with it. (The
  // temporary next page number is not put back: pages handed out since
  // then are skipped rather than handed out twice.)
  std::vector<TKeptDescriptor> temporaryWritten_;

  TPageCounts counts_;
  std::uint64_t keyGeneration_ = NextChangeGeneration();
};

}  // namespace molvex
