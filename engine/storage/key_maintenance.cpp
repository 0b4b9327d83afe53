/*
 * Finds, inserts, deletes and checks single keys of one index slot by walking down from the slot's
 * root page, one pinned page at a time. Locate, InsertKey and DeleteKey try up to kMaxRestarts + 1
 * times, starting again from the root whenever Read reports another session's change, and then
 * raise the lock-timeout error. The change methods first call Descend, which records in Path and
 * pages the entry followed and the page number at each level. They then read those pages again to
 * adjust the branch counts and change the leaf. The pages compare keys by calling back into
 * CompareKeys through TPageCursor.
 */
#include "engine/storage/key_maintenance.h"

#include <cstring>

#include "engine/storage/data_cursor.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// A pinned page that goes back to the index file when the scope ends.
class TPinned {
 public:
  explicit TPinned(TIndexFile& file) : file_(file) {}
  ~TPinned() { Release(); }
  TPinned(const TPinned&) = delete;
  TPinned& operator=(const TPinned&) = delete;

  // Read and AllocatePage fill this slot directly, and the destructor gives back whatever it
  // holds, so every return, break or throw inside a loop iteration unpins the page.
  TPage*& Out() { return page_; }
  TPage* operator->() const { return page_; }
  TPage& operator*() const { return *page_; }
  // Setting the pointer to null makes a later call, such as the one in the destructor, do nothing.
  void Release() {
    if (page_ != nullptr) file_.ReleasePage(page_);
    page_ = nullptr;
  }

 private:
  TIndexFile& file_;
  TPage* page_ = nullptr;
};

// Reduces memcmp's sign to the -1/0/1 of TKeyCompare: a memcmp result of 37 becomes 1.
int ByteCompare(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t length) {
  const int c = std::memcmp(a, b, length);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// cursor may be null, and CompareKeys then uses compare_ or plain bytes.
TKeyMaintenance::TKeyMaintenance(TIndexFile& file, TDataCursor* cursor) : file_(file) {
  DataCursor = cursor;
}

void TKeyMaintenance::SelectIndex(std::uint8_t slot) {
  // The check runs before IndexSlot changes, so a rejected slot keeps the previous selection.
  if (slot >= kIndexSlotCount) RaiseCorrupt();
  IndexSlot = slot;
}

int TKeyMaintenance::CompareKeys(const std::uint8_t* entryKey, const std::uint8_t* key,
                                 std::uint16_t length) const {
  // The cursor's comparison takes priority; an empty compare_ falls back to bytes.
  if (cursorCompare_) return DataCursor->CompareKeys(entryKey, key, length);
  return compare_ ? compare_(entryKey, key, length) : ByteCompare(entryKey, key, length);
}

std::uint16_t TKeyMaintenance::KeyLength() const { return file_.Header().Slot(IndexSlot).KeyLength(); }

std::string TKeyMaintenance::IndexName() const { return std::string(file_.Header().Slot(IndexSlot).Name()); }

void TKeyMaintenance::RaiseCorrupt() const {
  RaiseEngineError(MOLVEX_INDEXCORRUPT, {}, {}, file_.StoreDatabaseName(), file_.StoreTableName(), {},
                   IndexName());
}

void TKeyMaintenance::RaiseRestarts() const {
  RaiseEngineError(MOLVEX_LOCKTIMEOUT, {}, {}, file_.StoreDatabaseName(), file_.StoreTableName());
}

void TKeyMaintenance::RaiseDuplicateKey() const {
  RaiseEngineError(MOLVEX_KEYVIOL, {}, {}, file_.StoreDatabaseName(), file_.StoreTableName(), {},
                   IndexName());
}

int TKeyMaintenance::SearchFromEnd(const TPage& page, const std::uint8_t* key, std::uint16_t length) const {
  const int count = page.EntryCount();
  if (!Rising() || count == 0) return 0;
  // The comparison is strict, so a key equal to the last entry still goes to the search. Example:
  // 5 entries, last "M", key "Q" on a rising slot gives 5. A return of 0 means "search".
  return CompareKeys(page.EntryKey(count), key, length) < 0 ? count : 0;
}

bool TKeyMaintenance::Read(std::uint32_t n, TPage*& page) {
  return file_.ReadPage(IndexSlot, DataCursor, n, page, false);
}

// --- Searches -------------------------------------------------------------------

bool TKeyMaintenance::Locate(const std::uint8_t* key, bool withRecord, std::uint32_t recordNumber) {
  const std::uint16_t length = KeyLength();
  // The loop runs kMaxRestarts + 1 times in all before RaiseRestarts.
  for (int attempt = 0; attempt <= kMaxRestarts; ++attempt) {
    std::uint32_t n = file_.RootPageNumber(IndexSlot);
    // An index with no root holds no key.
    if (n == 0) return false;
    // The key of the branch entry that led to the page being read.
    std::string expected;
    for (int level = 1;; ++level) {
      if (level > TDescentPath::kMaxLevel) RaiseCorrupt();
      // The page is released when the iteration ends, after its child's number has been taken, so
      // the descent holds one pin at a time.
      TPinned page(file_);
      // break leaves only the level loop; the attempt loop starts again from the root.
      if (!Read(n, page.Out())) break;  // start again from the root
      if (!page->IsLeaf() && !page->IsBranch()) RaiseCorrupt();
      // Below the root, the page's first key must equal the branch key that led here; a mismatch
      // answers false rather than raising.
      if (withRecord && !expected.empty() &&
          (page->EntryCount() == 0 ||
           CompareKeys(page->EntryKey(1), reinterpret_cast<const std::uint8_t*>(expected.data()),
                       length) != 0)) {
        return false;
      }
      // A key after the last entry: not in this page, below its last entry.
      int position = SearchFromEnd(*page, key, length);
      // When SearchFromEnd places the key after the last entry, the search is skipped. In a leaf
      // that means the key is absent; in a branch the last entry is followed.
      const bool found = position == 0 && page->FindKey(*this, key, position);
      if (page->IsLeaf()) return found && (!withRecord || page->GetReference(position) == recordNumber);
      if (withRecord) expected.assign(reinterpret_cast<const char*>(page->EntryKey(position)), length);
      n = page->GetReference(position);
    }
  }
  RaiseRestarts();
}

bool TKeyMaintenance::LocateKey(const std::uint8_t* key) { return Locate(key, false, 0); }

bool TKeyMaintenance::LocateKeyWithRecord(const std::uint8_t* key, std::uint32_t recordNumber) {
  return Locate(key, true, recordNumber);
}

bool TKeyMaintenance::KeyExists(const std::uint8_t* key) {
  // The two system slots are always searched, whatever their unique flag. Other non-unique indexes
  // answer false without a search.
  const bool system = IndexSlot == kSysDeletedSlot || IndexSlot == kSysTextSlot;
  if (!system && !file_.Header().Slot(IndexSlot).Unique()) return false;
  return LocateKey(key);
}

// --- Verify -------------------------------------------------------------------------

bool TKeyMaintenance::VerifyIndexSubtree(TPage* page, const std::uint8_t* expectedFirstKey,
                                         std::int32_t highestRecord) {
  if (page == nullptr) return false;
  try {
    return VerifyPage(*page, expectedFirstKey, highestRecord, 1);
  } catch (const EMolvexEngineError& e) {
    // A page that cannot be read as a page is a fault of the tree.
    if (e.ErrorCode() == MOLVEX_INDEXCORRUPT) return false;
    throw;
  }
}

bool TKeyMaintenance::VerifyPage(TPage& page, const std::uint8_t* expectedFirstKey,
                                 std::int32_t highestRecord, int depth) {
  const std::uint16_t length = KeyLength();
  // An empty page fails, so no subtree can be valid without keys.
  if (depth > TDescentPath::kMaxLevel || page.EntryCount() == 0) return false;
  if (!page.IsLeaf() && !page.IsBranch()) return false;
  if (expectedFirstKey != nullptr && CompareKeys(page.EntryKey(1), expectedFirstKey, length) != 0)
    return false;
  // The keys must strictly ascend: two equal neighbours fail.
  for (int i = 2; i <= page.EntryCount(); ++i) {
    if (CompareKeys(page.EntryKey(i - 1), page.EntryKey(i), length) >= 0) return false;
  }
  if (page.IsLeaf()) {
    for (int i = 1; i <= page.EntryCount(); ++i) {
      const std::uint32_t record = page.GetReference(i);
      // Example: with highestRecord 10, record 11 fails. With highestRecord 0, every leaf fails.
      if (record < 1 || highestRecord < 1 || record > static_cast<std::uint32_t>(highestRecord)) return false;
    }
    return true;
  }
  for (int i = 1; i <= page.EntryCount(); ++i) {
    TPinned child(file_);
    // A change by another session leaves the answer open: not verified.
    if (!Read(page.GetReference(i), child.Out())) return false;
    if (child->Kind() != pkBranch && child->Kind() != pkLeaf) return false;
    // The count is compared only when the branch stores counts. The child's own first key is
    // checked one call deeper.
    if (page.StoresCounts() && page.GetSubtreeCount(i) != child->KeyCount()) return false;
    if (!VerifyPage(*child, page.EntryKey(i), highestRecord, depth + 1)) return false;
  }
  return true;
}

// --- Changes ------------------------------------------------------------------------

bool TKeyMaintenance::Descend(const std::uint8_t* key, TDescent kind, std::uint32_t* pages, int& leafLevel) {
  std::uint32_t n = file_.RootPageNumber(IndexSlot);
  // upper holds the parent page of the level being read, 0 at the root.
  std::uint32_t upper = 0;
  const std::uint16_t length = KeyLength();
  for (int level = 1;; ++level) {
    if (level > TDescentPath::kMaxLevel) RaiseCorrupt();
    TPinned page(file_);
    if (!Read(n, page.Out())) return false;
    if (!page->IsLeaf() && !page->IsBranch()) RaiseCorrupt();
    int position = 0;
    if (kind == TDescent::Insert) {
      position = SearchFromEnd(*page, key, length);
      if (position == 0) page->FindInsertPosition(*this, key, position);
      if (page->IsLeaf()) {
        const std::uint64_t bit = std::uint64_t{1} << IndexSlot;
        // Example: in a leaf of 4 entries, a key after all of them gets position 4 and sets the
        // slot's bit. Any other position clears it, and an empty leaf counts as not after.
        const bool after = page->EntryCount() > 0 && position == page->EntryCount();
        risingSlots_ = after ? (risingSlots_ | bit) : (risingSlots_ & ~bit);
      }
    } else {
      page->FindDeletePosition(*this, key, position);
    }
    // Path and pages are indexed from 1, so the arrays have kMaxLevel + 1 elements.
    Path.Entry[level] = position;
    Path.UpperPage[level] = upper;
    pages[level] = n;
    if (page->IsLeaf()) {
      leafLevel = level;
      return true;
    }
    // A key below every entry goes down the first one.
    const int taken = position < 1 ? 1 : position;
    // Counts are checked before any of them changes.
    if (kind == TDescent::Delete && page->StoresCounts() && page->GetSubtreeCount(taken) == 0) RaiseCorrupt();
    upper = n;
    n = page->GetReference(taken);
  }
}

void TKeyMaintenance::InsertKey(const std::uint8_t* key, std::uint32_t recordNumber) {
  // The keys change: what cursors built from them is due again, also when
  // the insert fails half-way.
  file_.NoteKeyChange();
  std::uint32_t pages[TDescentPath::kMaxLevel + 1] = {};
  for (int attempt = 0; attempt <= kMaxRestarts; ++attempt) {
    // Path.Level is reset on each attempt, because a restarted descent refills Path from the root.
    Path.Level = 1;
    if (file_.RootPageNumber(IndexSlot) == 0) {
      // The first key: a root leaf of its own.
      TPinned root(file_);
      file_.AllocatePage(IndexSlot, DataCursor, root.Out());
      root->SetKind(pkRootLeaf);
      Path.Entry[1] = 0;
      Path.UpperPage[1] = 0;
      // The root is recorded before the key is inserted into it.
      file_.SetRootPage(IndexSlot, root->Number());
      root->InsertKey(*this, key, 1, recordNumber);
      return;
    }
    int leafLevel = 0;
    // A false return from Descend means nothing has changed yet, so the insert can start again.
    if (!Descend(key, TDescent::Insert, pages, leafLevel)) continue;
    for (int level = 1; level < leafLevel; ++level) {
      TPinned branch(file_);
      // Here a failed read raises instead of restarting. By then, the counts of the levels above
      // may already have been raised.
      if (!Read(pages[level], branch.Out())) RaiseCorrupt();
      const int taken = Path.Entry[level] < 1 ? 1 : Path.Entry[level];
      branch->SetSubtreeCount(taken, branch->GetSubtreeCount(taken) + 1);
    }
    TPinned leaf(file_);
    if (!Read(pages[leafLevel], leaf.Out())) RaiseCorrupt();
    // The leaf's InsertKey reads the path through *this, so Path.Level must name the leaf level
    // during the call.
    Path.Level = leafLevel;
    leaf->InsertKey(*this, key, 1, recordNumber);
    Path.Level = 1;
    return;
  }
  RaiseRestarts();
}

void TKeyMaintenance::DeleteKey(const std::uint8_t* key) {
  file_.NoteKeyChange();
  std::uint32_t pages[TDescentPath::kMaxLevel + 1] = {};
  const std::uint16_t length = KeyLength();
  for (int attempt = 0; attempt <= kMaxRestarts; ++attempt) {
    Path.Level = 1;
    // A delete needs a key to be present, so an empty index is corrupt.
    if (file_.RootPageNumber(IndexSlot) == 0) RaiseCorrupt();
    int leafLevel = 0;
    if (!Descend(key, TDescent::Delete, pages, leafLevel)) continue;
    TPinned leaf(file_);
    // Nothing has changed before this read, so a restart is still possible.
    if (!Read(pages[leafLevel], leaf.Out())) continue;
    // Only the key itself is removed, never the neighbour the search ended
    // on when the key is missing.
    const int position = Path.Entry[leafLevel];
    // The entry the descent stopped on must hold exactly this key. Otherwise, nothing changes and
    // the tree is reported as corrupt.
    if (position < 1 || position > leaf->EntryCount() ||
        CompareKeys(leaf->EntryKey(position), key, length) != 0) {
      RaiseCorrupt();
    }
    for (int level = 1; level < leafLevel; ++level) {
      TPinned branch(file_);
      if (!Read(pages[level], branch.Out())) RaiseCorrupt();
      const int taken = Path.Entry[level] < 1 ? 1 : Path.Entry[level];
      // Each branch entry on the path loses one key, matching the entry that the leaf gives up.
      branch->SetSubtreeCount(taken, branch->GetSubtreeCount(taken) - 1);
    }
    Path.Level = leafLevel;
    // The leaf removes the entry at Path.Entry[leafLevel].
    leaf->DeleteKey(*this);
    Path.Level = 1;
    return;
  }
  RaiseRestarts();
}

void TKeyMaintenance::RemoveKey(const std::uint8_t* key) {
  // The key is checked by an exact search first; DeleteKey then descends again from the root.
  if (!LocateKey(key)) RaiseCorrupt();
  DeleteKey(key);
}

void TKeyMaintenance::ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey,
                                 std::uint32_t recordNumber) {
  // The new key is inserted only after the old one has been deleted, and it carries recordNumber.
  if (!LocateKey(oldKey)) RaiseCorrupt();
  DeleteKey(oldKey);
  InsertKey(newKey, recordNumber);
}

}  // namespace molvex
