#pragma once
// TKeyMaintenance: inserting, deleting, finding and verifying single keys in
// one index of a table.
//
// A cursor owns one and forwards its key operations to it (record writes,
// index builds, verify and repair, text indexes). It keeps the descent path
// of its operations (level 1 at the root, at most 64 levels) and brings the
// cursor's key comparison to the pages.
//
// Every branch entry counts the keys below it: InsertKey adds 1 and
// DeleteKey takes 1 from each branch entry on the way down, so that a
// key's position in the index can be found from the root in logarithmic
// time. Both first walk down without changing anything (and start again
// from the root when a page read finds that another session changed the
// table), then change the counts along the path and insert or remove the
// leaf entry. DeleteKey changes nothing unless the leaf holds the key.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/page_store.h"

namespace molvex {

class TDataCursor;
class TIndexFile;
class TPage;

// The cursor's comparison of the first length bytes of two keys: -1 when
// the entry key sorts before the other key, 0 when equal, 1 when after.
using TKeyCompare = std::function<int(const std::uint8_t* entryKey, const std::uint8_t* key,
                                      std::uint16_t length)>;

class TKeyMaintenance : public TPageCursor {
 public:
  // How often one operation starts again because other sessions changed the
  // table before it gives up with 10249.
  static constexpr int kMaxRestarts = 100;

  explicit TKeyMaintenance(TIndexFile& file, TDataCursor* cursor = nullptr);

  // Works on index slot (0-32) from now on.
  void SelectIndex(std::uint8_t slot);
  std::uint8_t Slot() const { return IndexSlot; }
  // The cursor's comparison; empty compares bytes.
  void SetKeyCompare(TKeyCompare compare) {
    compare_ = std::move(compare);
    cursorCompare_ = false;
  }
  // Compares through the owning cursor's CompareKeys directly: the
  // comparison of every descent, without a call through a function object.
  void SetCursorCompare() {
    compare_ = nullptr;
    cursorCompare_ = DataCursor != nullptr;
  }
  int CompareKeys(const std::uint8_t* entryKey, const std::uint8_t* key,
                  std::uint16_t length) const override;

  // Keys are the index's key length in bytes.

  // Exact search from the root: whether a leaf holds the key.
  bool LocateKey(const std::uint8_t* key);
  // As LocateKey, and the leaf entry names recordNumber, and every branch
  // entry on the way holds the first key of the page it leads to.
  bool LocateKeyWithRecord(const std::uint8_t* key, std::uint32_t recordNumber);
  // Checks the subtree below page: its first key is expectedFirstKey (when
  // given), keys ascend, leaf record numbers lie in 1..highestRecord, every
  // branch entry holds its child's first key and key count, and no path is
  // deeper than 64 levels. False at the first fault.
  bool VerifyIndexSubtree(TPage* page, const std::uint8_t* expectedFirstKey,
                          std::int32_t highestRecord);
  // LocateKey for unique indexes and the system indexes; false otherwise.
  bool KeyExists(const std::uint8_t* key);
  // 9729 naming the index.
  [[noreturn]] void RaiseDuplicateKey() const;

  void InsertKey(const std::uint8_t* key, std::uint32_t recordNumber);
  // Removes the key; 8965 when the index has no root or does not hold it.
  void DeleteKey(const std::uint8_t* key);
  // LocateKey must find the key (else 8965), then DeleteKey.
  void RemoveKey(const std::uint8_t* key);
  void ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNumber);

 private:
  enum class TDescent { Insert, Delete };

  [[noreturn]] void RaiseCorrupt() const;
  [[noreturn]] void RaiseRestarts() const;
  std::uint16_t KeyLength() const;
  std::string IndexName() const;
  // Reads page n of the index, pinned; false when the operation must start
  // again.
  bool Read(std::uint32_t n, TPage*& page);
  // Finds the leaf for key, filling Path and pages[1..leaf level]. False
  // when the operation must start again; 8965 for a damaged tree.
  bool Descend(const std::uint8_t* key, TDescent kind, std::uint32_t* pages, int& leafLevel);
  // Exact search; with recordNumber also the checks of LocateKeyWithRecord.
  bool Locate(const std::uint8_t* key, bool withRecord, std::uint32_t recordNumber);
  bool VerifyPage(TPage& page, const std::uint8_t* expectedFirstKey, std::int32_t highestRecord,
                  int depth);

  // Whether the last insert into the selected slot went after every entry
  // of its leaf. Keys that rise (the primary index over a counter, "Sys
  // Deleted") then meet the last entry of each page first: one comparison
  // per level instead of a binary search.
  bool Rising() const { return ((risingSlots_ >> IndexSlot) & 1u) != 0; }
  // Position of key in page by the search, or after the last entry at once
  // when the slot's keys rise and key sorts after it.
  int SearchFromEnd(const TPage& page, const std::uint8_t* key, std::uint16_t length) const;

  TIndexFile& file_;
  TKeyCompare compare_;
  bool cursorCompare_ = false;
  std::uint64_t risingSlots_ = 0;  // one bit per slot
};

}  // namespace molvex
