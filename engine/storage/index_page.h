#pragma once
// One page of an index B+-tree, decoded in memory, with the searches and the
// tree operations that work on a page and its neighbours.
//
// Page image in the index file (4096 bytes, integers little-endian):
//
//   offset  size  meaning
//   0       1     kind: 0 root branch, 1 branch, 2 leaf, 3 root leaf,
//                 4 raw data page
//   1       2     entry count; 0 in a free page
//   3       4     previous page on the same level, 0 for none
//   7       4     next page on the same level, 0 for none; in a free page
//                 the next page of the index's free chain
//   11      2     packed size: bytes taken by the entries of a compressed
//                 leaf, 0 on every other page
//   13      4083  entries, back to back; the rest of the page is zero.
//                 A raw data page holds 4083 bytes of free-form data here.
//
// Entries on disk (L = the index's key length):
//
//   branch (kinds 0, 1)   key (L), child page (4), subtree key count (4,
//                         absent in an index without counts)
//   leaf, compression 0   key (L), record number (4)
//   leaf, compression 1   S (1), key bytes S..L-1, record number (4)
//   leaf, compression 2   T (1), key bytes 0..L-T-1, record number (4);
//                         in a non-unique index the key's last 4 bytes (its
//                         record number) are stored whole: T (1), bytes
//                         0..L-5-T, bytes L-4..L-1, record number (4)
//   leaf, compression 3   S (1), T (1), key bytes S..L-T-1, record number;
//                         in a non-unique index with L - S >= 5: S, T, bytes
//                         S..L-5-T, bytes L-4..L-1, record number
//
// S is the number of leading bytes shared with the previous entry's key (0
// for the first entry) and T the number of zero bytes dropped from the end
// of the key; both stop at 254. Decoding restores the shared bytes from the
// previous key and the dropped ones as zeros.
//
// In memory every entry keeps its full key, at a fixed stride per page that
// holds only what the page's kind needs:
//
//   branch with counts    key (L), child page (4), subtree count (4)
//   branch without counts key (L), child page (4)
//   leaf, compression 0   key (L), record number (4)
//   compressed leaf       key (L), record number (4), S (1), T (1)
//
// so that searches, insertions and removals are plain array work; packing
// happens only when the page is written. A page's entries take in memory
// what an uncompressed page takes in the file, and the page cache, which
// counts these bytes against its budget, holds as many keys as the file's
// pages would.
//
// The packed size of a compressed leaf decides when the leaf splits, so it
// must be known after every insertion and removal. Measuring the whole page
// again each time made a key's insertion cost a pass over up to a few
// hundred entries; instead the page keeps S, T and the packed size exact
// (equal to what ComputePackedSize finds) while it can: an insertion or a
// removal at position p changes only the entries at p and p + 1, so
// InsertKey and DeleteKey adjust the total by those alone. Every other
// change of the entries, the kind or the format drops the exact state, and
// the next insertion or removal measures the whole page once. A page read
// from the file is exact when every entry's S and T are the longest the
// key allows (one byte past each tells), as this engine writes them; an
// image from another writer is measured before it is adjusted. What is
// written to the file is the same either way: EncodeEntries measures a page
// that is not exact before packing it.
//
// Positions are 1-based throughout.

#include <cstdint>
#include <vector>

#include "engine/storage/index_header.h"

namespace molvex {

class TPageCursor;
class TPageStore;
class TRecordsBitmap;

constexpr std::uint32_t kIndexPageSize = kIndexFilePageSize;
constexpr std::uint32_t kPageHeaderSize = 13;
// Bytes of a page available to entries, and the most a compressed leaf's
// packed entries may take.
constexpr std::uint32_t kPageDataSize = kIndexPageSize - kPageHeaderSize;  // 4083

enum TPageKind : std::uint8_t {
  pkRootBranch = 0,
  pkBranch = 1,
  pkLeaf = 2,
  pkRootLeaf = 3,
  pkRawData = 4,
};

enum TKeyCompression : std::uint8_t {
  kcNone = 0,
  kcLeadingBytes = 1,
  kcTrailingZeros = 2,
  kcBoth = 3,
};

// What a page takes from its index's descriptor.
struct TPageFormat {
  std::uint16_t KeyLength = 0;  // L, 1..kMaxIndexKeyLength (at least 5 when not unique)
  bool Unique = false;          // keys carry no record-number suffix
  bool NoCounts = false;        // branch entries carry no subtree key counts
  std::uint8_t Compression = kcNone;
};

class TPage {
 public:
  explicit TPage(TPageStore* file = nullptr);
  ~TPage();
  TPage(const TPage&) = delete;
  TPage& operator=(const TPage&) = delete;

  // Binds the page object to page number n of an index slot. Raises 8965 for
  // a format no index can have. The entries are left as they are.
  void Bind(std::uint32_t number, std::uint8_t slot, const TPageFormat& format);

  // --- State ---------------------------------------------------------------
  TPageStore* File() const { return file_; }
  std::uint32_t Number() const { return number_; }
  std::uint8_t Slot() const { return slot_; }
  std::uint16_t KeyLength() const { return keyLength_; }
  bool Unique() const { return unique_; }
  bool NoCounts() const { return noCounts_; }
  std::uint8_t Compression() const { return compression_; }
  std::uint8_t Kind() const { return kind_; }
  std::uint16_t EntryCount() const { return count_; }
  std::uint16_t PackedSize() const { return packedSize_; }
  std::uint32_t PriorPage() const { return priorPage_; }
  std::uint32_t NextPage() const { return nextPage_; }
  bool Modified() const { return modified_; }
  bool IsFree() const { return free_; }
  std::uint16_t PinCount() const { return pins_; }
  const std::uint8_t* HeaderImage() const { return header_; }

  bool IsBranch() const { return kind_ == pkRootBranch || kind_ == pkBranch; }
  bool IsLeaf() const { return kind_ == pkLeaf || kind_ == pkRootLeaf; }
  bool IsCompressedLeaf() const { return IsLeaf() && compression_ != kcNone; }
  // Branch entries carry subtree counts: not in "Sys Text" (slot 32) and not
  // in an index whose descriptor says so.
  bool StoresCounts() const { return !noCounts_ && slot_ != kSysTextSlot; }

  void SetEntryCount(std::uint16_t n);
  void SetKind(std::uint8_t kind);
  void SetPriorPage(std::uint32_t n);
  void SetNextPage(std::uint32_t n);
  // Set by the index file when the page goes onto the free chain; a free
  // page is written with no entries.
  void SetFree(bool value);
  void MarkModified() { modified_ = true; }
  // No entries, kind 0, no links, not free, not modified. Number, slot and
  // format stay.
  void Clear();
  // Copies another page object: every field, the header image, the entries
  // and the modified flag, but not its pins or cache links (a cursor keeps
  // private copies of pages this way).
  void Assign(const TPage& other);
  void Pin();
  void Unpin();
  void ResetPins() { pins_ = 0; }

  // --- Images --------------------------------------------------------------
  // Decodes a 4096-byte image (deciphered first when the table is
  // encrypted). asFree: only the header is taken and the page has no
  // entries. Raises 8965 for an image that cannot be a page of this index.
  void LoadFromBuffer(const std::uint8_t* buffer, bool asFree);
  // Writes the 4096-byte image: header, entries (none when free), cipher.
  void SaveToBuffer(std::uint8_t* buffer);
  // Entries of an image whose header this page has taken (count, kind).
  void DecodeEntries(const std::uint8_t* buffer);
  // Entries into an image, after its header; raises 8965 when they do not
  // fit the page. The bytes of the image written, the header's included.
  std::size_t EncodeEntries(std::uint8_t* buffer);
  // Recomputes S, T and the packed size of a compressed leaf (0 elsewhere),
  // measuring every entry.
  void ComputePackedSize();
  // Whether S, T and the packed size are known to equal what
  // ComputePackedSize would find (see the top of this file).
  bool PackedSizeExact() const { return packedExact_; }

  // --- Entries -------------------------------------------------------------
  const std::uint8_t* EntryKey(int i) const { return Entry(i); }
  // A binary search between lo and hi is about to compare entry mid: the
  // entries it compares next (either half's middle) are asked of memory
  // now, so that their cache misses overlap with this comparison. A
  // page's entries span several kilobytes and each step of the search
  // lands on another cache line.
  void PrefetchNextProbes(int lo, int mid, int hi) const {
    if (lo < mid) __builtin_prefetch(Entry((lo + mid - 1) / 2));
    if (mid < hi) __builtin_prefetch(Entry((mid + 1 + hi) / 2));
  }
  std::uint32_t GetReference(int i) const;
  void SetReference(int i, std::uint32_t value);
  // 1 in a leaf, 0 in a branch without counts.
  std::uint32_t GetSubtreeCount(int i) const;
  // Nothing in a leaf, in an index without counts or on an empty page.
  void SetSubtreeCount(int i, std::uint32_t value);
  void SetEntryKey(int i, const std::uint8_t* key);
  // S and T of an entry of a compressed leaf.
  std::uint8_t SharedPrefix(int i) const { return Entry(i)[keyLength_ + 4]; }
  std::uint8_t TrailingZeros(int i) const { return Entry(i)[keyLength_ + 5]; }
  // The entry array as bytes; at least 4096 of them (a raw data page's
  // 4083 data bytes start here).
  std::uint8_t* RawData();
  // Keys at and below this page: the entry count of a leaf, the sum of the
  // subtree counts of a branch.
  std::uint32_t KeyCount() const;
  // Keys below entries 1..i-1.
  std::uint32_t CountBefore(int i) const;
  bool IsOverfull() const;
  // Most entries the page holds; 0 for a compressed leaf, which is full by
  // bytes instead, and for a raw data page.
  int Capacity() const;
  // Opens a slot after position p, copies the key into it and sets p to it.
  void InsertEntry(const std::uint8_t* key, int& p);
  // Closes the slot at p and clips p to the new count.
  void RemoveEntry(int& p);

  // --- Searches (binary, through the cursor's comparison) -------------------
  // Leaf: true on an exact match. Position: the match, else the last entry
  // below the key, else 1.
  bool FindKey(TPageCursor& cursor, const std::uint8_t* key, int& position) const;
  // The last entry below the key (or an equal one); 0 when the key sorts
  // before every entry.
  void FindInsertPosition(TPageCursor& cursor, const std::uint8_t* key, int& position) const;
  void FindDeletePosition(TPageCursor& cursor, const std::uint8_t* key, int& position) const;
  // Exact match in any page. Between entries: in a leaf with after set the
  // first entry above the key (1 when there is none), else the last entry
  // below it (1 when there is none). Adds the keys before the position.
  bool FindKeyCounting(TPageCursor& cursor, const std::uint8_t* key, bool after, int& position,
                       std::uint32_t& count) const;
  // Leaf: the first entry at or above the key (1 when none); branch: the
  // last entry at or below it (1 when none). Adds the keys before it.
  void FindNearestCounting(TPageCursor& cursor, const std::uint8_t* key, int& position,
                           std::uint32_t& count) const;
  // The last entry at or below the key in any page (1 when none).
  void FindLastCounting(TPageCursor& cursor, const std::uint8_t* key, int& position,
                        std::uint32_t& count) const;
  void FirstCounting(int& position, std::uint32_t& count) const;
  void LastCounting(int& position, std::uint32_t& count) const;
  // A linear walk from entry 1 that stops at the upper key; see the .cpp.
  bool ScanForKey(TPageCursor& cursor, const std::uint8_t* key, bool stopAtGreater,
                  int& position, std::uint32_t& count, const std::uint8_t* upperKey) const;
  // Entries from start on (at most maximum) whose record numbers go up
  // (forward) or down by one each; the first entry always counts.
  int CountRecordRun(int maximum, bool forward, int start) const;
  // Sets the record numbers of the leaf entries from position on that do
  // not sort after the upper key; true when the caller should go on with
  // the next leaf.
  bool CollectRecords(TPageCursor& cursor, const std::uint8_t* upperKey, int& position,
                      TRecordsBitmap& bitmap) const;

  // --- Tree operations -------------------------------------------------------
  // Inserts after the cursor position of the current path level; splits and
  // grows a new root as needed.
  void InsertKey(TPageCursor& cursor, const std::uint8_t* key, std::uint32_t subtreeCount,
                 std::uint32_t reference);
  // Removes the entry at the cursor position; merges, balances, unlinks
  // empty compressed leaves and collapses a one-child root.
  void DeleteKey(TPageCursor& cursor);
  // Carries a new first key of this page up through its ancestors.
  void UpdateParentKey(TPageCursor& cursor, const std::uint8_t* key);
  void Split(TPageCursor& cursor, TPage& newPage);
  void BalanceWithPrior(TPage& prior);
  void BalanceWithNext(TPage& next);
  void MergeIntoPrior(TPageCursor& cursor, TPage& prior);
  void MergeIntoNext(TPageCursor& cursor, TPage& next);

  // Links of the index file's list of cached pages, newest first.
  TPage* RecentPrior = nullptr;
  TPage* RecentNext = nullptr;
  // Read again since it joined the list or was last passed over by the
  // eviction: it gets a second chance before it is reused.
  bool Referenced = false;
  // What the index file's page cache counts for this page against its
  // budget while the page is cached; 0 outside the cache. Kept by the
  // index file, never copied by Assign.
  std::size_t CountedBytes = 0;
  // The heap bytes the object takes: itself, its entry array and its sums.
  std::size_t HeldBytes() const {
    return sizeof(TPage) + entries_.capacity() + prefix_.capacity() * sizeof(std::uint32_t);
  }

  // 8965 "Index page buffers corrupt" and 9479 "table is full", naming the
  // owning table.
  [[noreturn]] void RaiseCorrupt() const;
  [[noreturn]] void RaiseTableFull() const;

 private:
  std::uint32_t Stride() const { return stride_; }
  // The stride the kind, format and slot give: see the top of this file.
  std::uint32_t LayoutStride() const;
  // Sets the stride after a change of the kind, format or slot; entries
  // already held move to the new stride (a key and its reference stay; a
  // count or S and T that the new layout has start at zero).
  void UpdateLayout();
  std::uint8_t* Entry(int i) { return entries_.data() + std::size_t(i - 1) * Stride(); }
  const std::uint8_t* Entry(int i) const {
    return entries_.data() + std::size_t(i - 1) * Stride();
  }
  void ReserveEntries(std::size_t n);
  // The entry bytes of a full leaf of fixed-size entries and the entry that
  // splits it: the most such a page ever holds.
  std::size_t MostEntryBytes() const;
  // Sizes the entry array for n entries read from the file, giving back
  // what an earlier, fuller page left beyond that.
  void FitEntries(std::size_t n);
  std::uint32_t PackedEntrySize(int i) const;
  // Whether S and T of decoded entry i are those a measurement would give.
  bool MeasuredAsStored(int i) const;
  // Sets S and T of entry i of a compressed leaf from its neighbour before
  // it and returns the bytes the entry then takes.
  std::uint32_t MeasureEntry(int i);
  // The packed size after entry p was inserted (inserted) or the entry that
  // stood at p was removed (removedSize bytes): adjusted by the entries at p
  // and p + 1 when the size was exact before the change, else measured
  // again in full.
  void RepackAfterInsert(int p, bool wasExact);
  void RepackAfterRemove(int p, std::uint32_t removedSize, bool wasExact);
  // T of a key stored after s shared bytes.
  std::uint8_t TrailingZerosAfter(const std::uint8_t* e, std::uint16_t s) const;
  // Bytes entry i takes as the first entry of a page (no shared prefix).
  std::uint32_t HeadEntrySize(int i) const;
  // Entries a split keeps on this page: half of them (the larger half), or
  // for a compressed leaf the cut nearest that where both pages fit.
  int SplitPoint();
  // Splits an overfull page into a new one and hands the new page's first
  // key to the parent, or grows a new root.
  void SplitOverfull(TPageCursor& cursor, int level);
  int MinPackedEntrySize() const;
  void CheckSearchable() const;
  void CheckPosition(int i, int low, int high) const;
  bool BinarySearch(TPageCursor& cursor, const std::uint8_t* key, int& lo, int& hi,
                    int& mid) const;
  // Moves entries [from, from + n) of source into this page before
  // position at (1-based; count + 1 appends).
  void TakeEntries(const TPage& source, int from, int n, int at);
  void DropEntries(int from, int n);

  TPageStore* file_;
  bool modified_ = false;
  bool free_ = false;
  std::uint16_t pins_ = 0;
  // S, T and packedSize_ equal a fresh ComputePackedSize.
  bool packedExact_ = false;
  std::uint32_t number_ = 0;
  std::uint16_t packedSize_ = 0;
  std::uint16_t count_ = 0;
  std::uint16_t keyLength_ = 0;
  std::uint8_t slot_ = 0;
  bool unique_ = false;
  bool noCounts_ = false;
  std::uint8_t compression_ = kcNone;
  std::uint8_t kind_ = pkRootBranch;
  // Bytes per entry in entries_ (LayoutStride() after every change).
  std::uint16_t stride_ = 8;
  std::uint32_t priorPage_ = 0;
  std::uint32_t nextPage_ = 0;
  std::uint8_t header_[kPageHeaderSize] = {};
  // Sized by ReserveEntries (at least 4096 bytes, growing towards a full
  // leaf) and FitEntries (what a page read from the file holds, and an
  // eighth more).
  std::vector<std::uint8_t> entries_;
  // Of a branch with counts: prefix_[k] is the sum of the subtree counts of
  // entries 1 to k, while prefixValid_ (every change of the entries clears
  // it; SetSubtreeCount keeps the sums up to date).
  mutable std::vector<std::uint32_t> prefix_;
  mutable bool prefixValid_ = false;
};

}  // namespace molvex
