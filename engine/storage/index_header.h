#pragma once
// The index file (".IDX") format: its 4096-byte header with the definitions
// of all indexes of a table, and the 120-byte index descriptor.
//
//   +-----------------------+  offset 0
//   | TIndexHeader (4096)   |  page 0
//   +-----------------------+  4096
//   | page 1                |  page n at n x 4096, 4096 bytes each; pages
//   | page 2 ...            |  are numbered for the whole file and shared by
//   +-----------------------+  all indexes (layout: index_page.h)
//
// TIndexHeader (little-endian; enciphered as one unit with the data key
// bytes when the table is encrypted):
//
// | offset | size     | field                                                 |
// |--------|----------|-------------------------------------------------------|
// |    0   |  4       | change counter, raised before every header write      |
// |    4   |  4       | reserved, 0                                           |
// |    8   |  1       | version, 5                                            |
// |    9   |  4       | next page number; 1 in a new file                     |
// |   13   |  1       | index count: secondary slots 1..count are in use      |
// |   14   | 33 x 120 | TIndexDesc slots 0 to 32                              |
// | 3974   |  4       | active-record count (records not deleted)             |
// | 3978   |  1       | internal primary: the table has no primary index     |
// | 3979   |  1       | the writer's modified mark at the time of the write   |
// | 3980   |  4       | collator version of the table's language and sort    |
// |        |          | (ICU's four version bytes as a 32-bit value; 0 for    |
// |        |          | language 0)                                           |
// | 3984   |  112     | reserved, 0                                           |
//
// Slots: 0 the primary index (no name), 1..30 the secondary indexes in the
// order they were added, 31 "Sys Deleted" (the deleted-records index), 32
// "Sys Text" (the full-text word index). Slots past the index count are not
// in use; after a deletion the first of them holds the removed descriptor.
//
// TIndexDesc:
//
// | offset | size | field                                                    |
// |--------|------|----------------------------------------------------------|
// |    0   |  31  | name, short string 30 (UTF-8); empty for slot 0          |
// |   31   |  2   | key length L: sum of (field key size + 1), plus 4 for    |
// |        |      | the record number of a non-unique index                  |
// |   33   |  1   | descending: the whole key compares in reverse            |
// |   34   |  1   | case-insensitive string keys                             |
// |   35   |  1   | unique: keys carry no record-number suffix               |
// |   36   |  1   | leaf compression: 0 none, 1 leading, 2 trailing, 3 both  |
// |   37   |  1   | number of key fields, at most 16                         |
// |   38   |  16  | per-field descending flags                               |
// |   54   |  32  | key field numbers, 16 x uint16; the list ends at a 0     |
// |   86   |  4   | root page; 0 when the index is empty                     |
// |   90   |  4   | head of the index's free page chain; 0 when empty        |
// |   94   |  1   | restructure work mark; 0 in the file                     |
// |   95   |  1   | repair work mark (remove this index); 0 in the file      |
// |   96   |  4   | data root page: first raw data page ("Sys Text")         |
// |  100   |  1   | no counts: branch entries carry no subtree key counts    |
// |  101   |  1   | temporary: never written; pages live in the temporary    |
// |        |      | index file                                               |
// |  102   |  18  | reserved, 0                                              |
//
// Every value here comes from a file and is checked before use: the index
// checks (index_header_check.h) run at the first open of a table, and the
// accessors below never read outside their slot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace molvex {

inline constexpr std::size_t kIndexHeaderSize = 4096;
inline constexpr std::size_t kIndexDescSize = 120;
inline constexpr std::uint32_t kIndexFilePageSize = 4096;
inline constexpr std::uint8_t kIndexFileVersion = 5;

inline constexpr int kIndexSlotCount = 33;
inline constexpr std::uint8_t kPrimarySlot = 0;
inline constexpr std::uint8_t kSysDeletedSlot = 31;
inline constexpr std::uint8_t kSysTextSlot = 32;
inline constexpr std::string_view kSysDeletedName = "Sys Deleted";
inline constexpr std::string_view kSysTextName = "Sys Text";
inline constexpr std::uint16_t kSysDeletedKeyLength = 5;
inline constexpr std::uint16_t kSysTextKeyLength = 68;
inline constexpr std::uint8_t kSysTextCompression = 3;

// Secondary indexes; slots 31 and 32 belong to the system indexes, so a
// count of 31 or 32 would run into them.
inline constexpr std::uint8_t kMaxSecondaryIndexes = 30;
inline constexpr int kMaxKeyFields = 16;
inline constexpr std::size_t kIndexNameMax = 30;
// Key bytes of the fields of one index, null bytes included; a non-unique
// index adds the 4-byte record number.
inline constexpr std::uint32_t kMaxKeyFieldBytes = 522;
inline constexpr std::uint16_t kMaxIndexKeyLength = 526;
inline constexpr std::uint8_t kMaxKeyCompression = 3;

// Page numbers and the end of the file.
inline constexpr std::uint32_t kMaxIndexPageNumber = 2000000000;
inline constexpr std::uint64_t kMaxIndexFileEnd = 4000000000ull;

// Byte-range locks of the index file (above every page the file may hold):
// the writer range and the reader bytes 0xFFFFFFFF - r, r in 1..65,535.
inline constexpr std::uint64_t kIndexWriterLockOffset = 0xFFFEFFFFull;
inline constexpr std::uint64_t kIndexWriterLockLength = 65536;
inline constexpr std::uint64_t kIndexReaderLockTop = 0xFFFFFFFFull;

// Whether page n may start a new page at the end of the file: its number and
// its last byte stay within the limits.
inline bool PageFitsInIndexFile(std::uint64_t n) {
  return n <= kMaxIndexPageNumber && n * kIndexFilePageSize + kIndexFilePageSize <= kMaxIndexFileEnd;
}

class TIndexDesc {
 public:
  enum Offset : std::size_t {
    kNameAt = 0,
    kKeyLengthAt = 31,
    kDescendingAt = 33,
    kCaseInsensitiveAt = 34,
    kUniqueAt = 35,
    kCompressionAt = 36,
    kFieldCountAt = 37,
    kFieldDescendingAt = 38,
    kFieldNumbersAt = 54,
    kRootPageAt = 86,
    kFreeHeadAt = 90,
    kRestructureMarkAt = 94,
    kRepairMarkAt = 95,
    kDataRootAt = 96,
    kNoCountsAt = 100,
    kTemporaryAt = 101,
    kReservedAt = 102,
  };

  TIndexDesc() : bytes_{} {}

  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  void Clear() { bytes_.fill(0); }

  // The name, never longer than its 30-byte slot.
  std::string_view Name() const;
  // Cut to 30 bytes at a sequence start.
  void SetName(std::string_view name);
  bool NameLengthValid() const;

  std::uint16_t KeyLength() const;
  void SetKeyLength(std::uint16_t n);
  bool Descending() const { return bytes_[kDescendingAt] != 0; }
  void SetDescending(bool on) { bytes_[kDescendingAt] = on ? 1 : 0; }
  bool CaseInsensitive() const { return bytes_[kCaseInsensitiveAt] != 0; }
  void SetCaseInsensitive(bool on) { bytes_[kCaseInsensitiveAt] = on ? 1 : 0; }
  // The raw byte: 1 is unique, and CheckIndexHeader wants exactly 1 in slot 0.
  std::uint8_t UniqueByte() const { return bytes_[kUniqueAt]; }
  bool Unique() const { return bytes_[kUniqueAt] != 0; }
  void SetUnique(bool on) { bytes_[kUniqueAt] = on ? 1 : 0; }
  std::uint8_t Compression() const { return bytes_[kCompressionAt]; }
  void SetCompression(std::uint8_t c) { bytes_[kCompressionAt] = c; }
  std::uint8_t FieldCount() const { return bytes_[kFieldCountAt]; }
  void SetFieldCount(std::uint8_t n) { bytes_[kFieldCountAt] = n; }
  // Key field i, 0-based (0..15).
  bool FieldDescending(int i) const { return bytes_[kFieldDescendingAt + i] != 0; }
  void SetFieldDescending(int i, bool on) { bytes_[kFieldDescendingAt + i] = on ? 1 : 0; }
  std::uint16_t FieldNumber(int i) const;
  void SetFieldNumber(int i, std::uint16_t n);
  // The 32 bytes of field numbers as the file holds them.
  std::array<std::uint8_t, 32> FieldNumberBytes() const;
  // Drops key field i (number and descending flag); later ones move up and
  // the last becomes 0.
  void RemoveField(int i);
  // Number of entries before the first 0 of the field list.
  int ListedFieldCount() const;

  std::uint32_t RootPage() const;
  void SetRootPage(std::uint32_t n);
  std::uint32_t FreeHead() const;
  void SetFreeHead(std::uint32_t n);
  std::uint8_t RestructureMark() const { return bytes_[kRestructureMarkAt]; }
  void SetRestructureMark(std::uint8_t v) { bytes_[kRestructureMarkAt] = v; }
  std::uint8_t RepairMark() const { return bytes_[kRepairMarkAt]; }
  void SetRepairMark(std::uint8_t v) { bytes_[kRepairMarkAt] = v; }
  std::uint32_t DataRootPage() const;
  void SetDataRootPage(std::uint32_t n);
  bool NoCounts() const { return bytes_[kNoCountsAt] != 0; }
  void SetNoCounts(bool on) { bytes_[kNoCountsAt] = on ? 1 : 0; }
  bool Temporary() const { return bytes_[kTemporaryAt] != 0; }
  void SetTemporary(bool on) { bytes_[kTemporaryAt] = on ? 1 : 0; }
  void ClearReserved();

  // An emptied descriptor that keeps its free chain head, repair mark and
  // data root page (so that the pages of a dropped index are not lost).
  void ClearKeepingPages();

  friend bool operator==(const TIndexDesc& a, const TIndexDesc& b) { return a.bytes_ == b.bytes_; }

 private:
  std::array<std::uint8_t, kIndexDescSize> bytes_;
};

class TIndexHeader {
 public:
  enum Offset : std::size_t {
    kChangeCountAt = 0,
    kReserved4At = 4,
    kVersionAt = 8,
    kNextPageAt = 9,
    kIndexCountAt = 13,
    kSlotsAt = 14,
    kRecordCountAt = 3974,
    kInternalPrimaryAt = 3978,
    kModifiedAt = 3979,
    kCollatorVersionAt = 3980,
    kReservedAt = 3984,
  };

  TIndexHeader() = default;

  // The file form, 4096 bytes.
  void Load(const std::uint8_t* src);
  void Store(std::uint8_t* dst) const;
  void Clear();

  std::uint32_t ChangeCount() const;
  void SetChangeCount(std::uint32_t n);
  std::uint8_t Version() const { return head_[kVersionAt]; }
  void SetVersion(std::uint8_t v) { head_[kVersionAt] = v; }
  std::uint32_t NextPageNumber() const;
  void SetNextPageNumber(std::uint32_t n);
  std::uint8_t IndexCount() const { return head_[kIndexCountAt]; }
  void SetIndexCount(std::uint8_t n) { head_[kIndexCountAt] = n; }
  std::int32_t RecordCount() const;
  void SetRecordCount(std::int32_t n);
  bool InternalPrimary() const { return tail_[kInternalPrimaryAt - kRecordCountAt] != 0; }
  void SetInternalPrimary(bool on) { tail_[kInternalPrimaryAt - kRecordCountAt] = on ? 1 : 0; }
  bool Modified() const { return tail_[kModifiedAt - kRecordCountAt] != 0; }
  void SetModified(bool on) { tail_[kModifiedAt - kRecordCountAt] = on ? 1 : 0; }
  std::uint32_t CollatorVersion() const;
  void SetCollatorVersion(std::uint32_t v);

  // Slot 0..32. The caller keeps slot within range (the index file checks
  // slot numbers that come from callers).
  TIndexDesc& Slot(int slot) { return slots_[static_cast<std::size_t>(slot)]; }
  const TIndexDesc& Slot(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }

  // 0, or 1..next page number - 1.
  bool IsValidPageNumber(std::uint32_t n) const;

  // A new file: all zero, version 5, next page 1, the two system slots.
  void SetUpNew();
  // The system slots as a new file has them: names, key lengths and
  // compression, no fields (their page numbers stay).
  void ResetSystemSlots();

  friend bool operator==(const TIndexHeader& a, const TIndexHeader& b) {
    return a.head_ == b.head_ && a.slots_ == b.slots_ && a.tail_ == b.tail_;
  }

 private:
  std::array<std::uint8_t, kSlotsAt> head_{};
  std::array<TIndexDesc, kIndexSlotCount> slots_{};
  std::array<std::uint8_t, kIndexHeaderSize - kRecordCountAt> tail_{};
};

// Index names: the name trimmed of blanks and control characters at both
// ends.
std::string_view TrimIndexName(std::string_view name);
// Whether a name may name a secondary index: the trimmed name starts with a
// letter A-Z or a-z, an underscore or a byte from 128 to 254 (so a UTF-8
// letter is admitted).
bool IndexNameStartValid(std::string_view name);
// Whether two names are the same index name: trimmed, compared without
// regard to case.
bool SameIndexName(std::string_view a, std::string_view b);

}  // namespace molvex
