/*
 * Finds and moves through the entries of one index of a table for a data cursor. Descend goes from
 * the index's root page to a leaf, taking the first, last or key-covering entry at each branch and
 * adding up the subtree counts that lie before that path. Where the index keeps no counts,
 * LeafBase counts the entries of earlier leaves along the leaf chain instead. The walk keeps one
 * pinned leaf, an entry number on it and a sequence, the entry's 1-based position among all keys;
 * First, Last, AtOrAbove, AtOrBelow, AtPosition and Reopen set them and Step moves them one entry
 * at a time across leaf links. A false result means a page fetch failed, and a damaged page raises
 * an index-corrupt error.
 */
#include "engine/storage/index_walk.h"

#include <algorithm>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/page_store.h"
#include "engine/support/engine_error.h"

namespace molvex {

namespace {

// A branch page pinned for one step of a descent.
class TBranch {
 public:
  explicit TBranch(TDataCursor& cursor) : cursor_(cursor) {}
  ~TBranch() {
    if (page_ != nullptr) cursor_.ReleasePage(page_);
  }
  TBranch(const TBranch&) = delete;
  TBranch& operator=(const TBranch&) = delete;
  TPage*& Out() { return page_; }
  // Hands the pin over to the caller so the destructor no longer releases the page; a descent does
  // this when it stops at a leaf.
  TPage* Take() {
    TPage* p = page_;
    page_ = nullptr;
    return p;
  }

 private:
  TDataCursor& cursor_;
  TPage* page_ = nullptr;
};

}  // namespace

TIndexWalk::TIndexWalk(TDataCursor& cursor) : cursor_(cursor) {}

TIndexWalk::~TIndexWalk() { Release(leaf_); }

void TIndexWalk::RaiseCorrupt() const {
  RaiseEngineError(MOLVEX_INDEXCORRUPT, {}, {}, cursor_.GetDatabaseName(), cursor_.TableName, {},
                   cursor_.IndexName);
}

// The pointer is nulled even when it was already null, so releasing the same variable twice does
// nothing.
void TIndexWalk::Release(TPage*& page) {
  if (page != nullptr) cursor_.ReleasePage(page);
  page = nullptr;
}

void TIndexWalk::SetLeaf(TPage* page) {
  // Every page handed in carries a pin of its own and the walk keeps one
  // pin on its leaf: the old leaf's pin goes also when a new search found
  // the same page, or that page stays pinned for good and a flush, which
  // passes over pinned pages, never writes its changes.
  Release(leaf_);
  leaf_ = page;
}

// Returns false only when FetchPage reports failure; a page that fails the checks is released
// before the error is raised, so no pin is left behind.
bool TIndexWalk::Read(std::uint32_t n, TPage*& page) {
  page = nullptr;
  if (!cursor_.FetchPage(n, page)) return false;
  // A search never meets an empty page or one of another kind in a sound
  // tree.
  if (!page->IsLeaf() && !page->IsBranch()) {
    Release(page);
    RaiseCorrupt();
  }
  if (page->EntryCount() == 0) {
    Release(page);
    RaiseCorrupt();
  }
  return true;
}

// Sequence numbers come from subtree counts only when the index keeps them; otherwise they come
// from walking the leaf chain.
bool TIndexWalk::Counted() const {
  return !cursor_.KeyWithoutCounts && cursor_.IndexNumber != kSysTextSlot;
}

const std::uint8_t* TIndexWalk::Key() const { return leaf_ != nullptr ? leaf_->EntryKey(entry_) : nullptr; }

std::uint32_t TIndexWalk::Record() const { return leaf_ != nullptr ? leaf_->GetReference(entry_) : 0; }

// At each branch the CountBefore of the chosen entry is added to base, so at the leaf base plus an
// entry number is that entry's sequence. A root number of 0, an empty index, gives a null leaf and
// true.
bool TIndexWalk::Descend(TMode mode, const std::uint8_t* key, TPage*& leaf, std::int32_t& base) {
  leaf = nullptr;
  base = 0;
  std::uint32_t n = cursor_.Table->IndexFile().RootPageNumber(cursor_.IndexNumber);
  if (n == 0) return true;
  const std::uint16_t length = cursor_.KeySize;
  for (int level = 1;; ++level) {
    // A path deeper than the descent path can record means a cycle or a damaged tree.
    if (level > TDescentPath::kMaxLevel) RaiseCorrupt();
    TBranch page(cursor_);
    if (!Read(n, page.Out())) return false;
    TPage* p = page.Out();
    if (p->IsLeaf()) {
      leaf = page.Take();
      return true;
    }
    int taken = 1;
    if (mode == TMode::Last) {
      taken = p->EntryCount();
    } else if (mode == TMode::Key) {
      // The last entry at or below the key leads to the subtree that may
      // hold it (the first entry when the key is below all).
      int lo = 1, hi = p->EntryCount();
      while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        p->PrefetchNextProbes(lo, mid, hi);
        if (cursor_.CompareKeys(p->EntryKey(mid), key, length) <= 0) {
          taken = mid;
          lo = mid + 1;
        } else {
          hi = mid - 1;
        }
      }
    }
    base += static_cast<std::int32_t>(p->CountBefore(taken));
    n = p->GetReference(taken);
  }
}

// Counts the entries on all leaves before page n, starting from the first leaf; leaves of 4 and 6
// entries before n give base 10. In an empty index the loop never runs and base stays 0.
bool TIndexWalk::LeafBase(std::uint32_t n, std::int32_t& base) {
  base = 0;
  TPage* page = nullptr;
  std::int32_t ignored = 0;
  if (!Descend(TMode::First, nullptr, page, ignored)) return false;
  // A chain longer than the file has pages is a loop.
  std::uint32_t limit = cursor_.Table->IndexFile().LastPageNumber() + 1;
  while (page != nullptr && page->Number() != n) {
    if (limit-- == 0) {
      Release(page);
      RaiseCorrupt();
    }
    base += page->EntryCount();
    const std::uint32_t next = page->NextPage();
    Release(page);
    // A chain that ends before reaching n means n is not a leaf of this index.
    if (next == 0) RaiseCorrupt();
    if (!Read(next, page)) return false;
    if (!page->IsLeaf()) {
      Release(page);
      RaiseCorrupt();
    }
  }
  Release(page);
  return true;
}

bool TIndexWalk::First(bool& found) {
  found = false;
  TPage* leaf = nullptr;
  std::int32_t base = 0;
  if (!Descend(TMode::First, nullptr, leaf, base)) return false;
  // Called also for an empty index, so the old leaf's pin goes and the walk is left with no leaf.
  SetLeaf(leaf);
  if (leaf == nullptr) return true;
  entry_ = 1;
  sequence_ = 1;
  found = true;
  return true;
}

bool TIndexWalk::Last(bool& found) {
  found = false;
  TPage* leaf = nullptr;
  std::int32_t base = 0;
  if (!Descend(TMode::Last, nullptr, leaf, base)) return false;
  SetLeaf(leaf);
  if (leaf == nullptr) return true;
  entry_ = leaf->EntryCount();
  // Without counts, the base from the descent is replaced by the one LeafBase finds.
  if (!Counted() && !LeafBase(leaf->Number(), base)) return false;
  sequence_ = base + entry_;
  found = true;
  return true;
}

bool TIndexWalk::KeyLeaf(const std::uint8_t* key, TPage*& leaf, std::int32_t& base) {
  leaf = nullptr;
  base = 0;
  if (!Descend(TMode::Key, key, leaf, base)) return false;
  SetLeaf(leaf);
  if (leaf == nullptr) return true;
  return Counted() || LeafBase(leaf->Number(), base);
}

// Binary search for the first entry above key, or at or above it when pastEqual is false; it
// returns EntryCount()+1 when there is none. With keys 10, 20, 20, 30 and key 20 it returns 2, or
// 4 with pastEqual.
int TIndexWalk::FirstEntryAbove(TPage& leaf, const std::uint8_t* key, bool pastEqual) const {
  int lo = 1, hi = leaf.EntryCount();
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    leaf.PrefetchNextProbes(lo, mid, hi);
    const int order = cursor_.CompareKeys(leaf.EntryKey(mid), key, cursor_.KeySize);
    if (order < 0 || (pastEqual && order == 0)) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

bool TIndexWalk::AtOrAbove(const std::uint8_t* key, bool& found) {
  found = false;
  TPage* leaf = nullptr;
  std::int32_t base = 0;
  if (!KeyLeaf(key, leaf, base)) return false;
  if (leaf == nullptr) return true;
  const int lo = FirstEntryAbove(*leaf, key, false);
  if (lo <= leaf->EntryCount()) {
    entry_ = lo;
    sequence_ = base + lo;
    found = true;
    return true;
  }
  // Every key of this leaf lies below: the next leaf's first key is the one.
  entry_ = leaf->EntryCount();
  sequence_ = base + entry_;
  // Because the sequence is set for the last entry first, Step's increment gives the next leaf's
  // first key its correct sequence; at the end of the index found stays false.
  return Step(true, found);
}

bool TIndexWalk::AtOrBelow(const std::uint8_t* key, bool& found) {
  found = false;
  TPage* leaf = nullptr;
  std::int32_t base = 0;
  if (!KeyLeaf(key, leaf, base)) return false;
  if (leaf == nullptr) return true;
  // The last entry at or below key is the one before the first above it.
  const int hi = FirstEntryAbove(*leaf, key, true) - 1;
  if (hi >= 1) {
    entry_ = hi;
    sequence_ = base + hi;
    found = true;
    return true;
  }
  // As above, but backwards: Step's decrement leads to the previous leaf's last key.
  entry_ = 1;
  sequence_ = base + 1;
  return Step(false, found);
}

bool TIndexWalk::AtPosition(std::int32_t position, bool& found) {
  found = false;
  // Positions are 1-based, so zero or a negative position finds nothing.
  if (position < 1) return true;
  if (!Counted()) {
    if (!First(found)) return false;
    if (!found) return true;
    std::int32_t base = 0;
    std::uint32_t limit = cursor_.Table->IndexFile().LastPageNumber() + 1;
    // Whole leaves are skipped until the one holding the position; with two leaves of 5 entries,
    // position 8 ends with base 5 and entry 3.
    while (position > base + leaf_->EntryCount()) {
      if (limit-- == 0) RaiseCorrupt();
      base += leaf_->EntryCount();
      const std::uint32_t next = leaf_->NextPage();
      if (next == 0) {
        found = false;
        return true;
      }
      TPage* page = nullptr;
      if (!Read(next, page)) return false;
      // The new leaf goes into leaf_ before its kind is checked, so the destructor releases it if
      // the check raises.
      SetLeaf(page);
      if (!page->IsLeaf()) RaiseCorrupt();
    }
    entry_ = position - base;
    sequence_ = position;
    found = true;
    return true;
  }
  std::uint32_t n = cursor_.Table->IndexFile().RootPageNumber(cursor_.IndexNumber);
  if (n == 0) return true;
  std::int32_t base = 0;
  for (int level = 1;; ++level) {
    if (level > TDescentPath::kMaxLevel) RaiseCorrupt();
    TBranch page(cursor_);
    if (!Read(n, page.Out())) return false;
    TPage* p = page.Out();
    if (p->IsLeaf()) {
      const std::int32_t entry = position - base;
      // A position out of range finds nothing and leaves the walk's current leaf as it was.
      if (entry < 1 || entry > p->EntryCount()) return true;
      SetLeaf(page.Take());
      entry_ = entry;
      sequence_ = position;
      found = true;
      return true;
    }
    // Entries before the last are passed while the position lies beyond their subtree, and the
    // last is taken unchecked, so a position past the total ends out of range at the leaf. With
    // counts 3, 4, 5 and position 6, base becomes 3 and entry 2 is taken.
    int taken = 1;
    for (; taken < p->EntryCount(); ++taken) {
      const std::int64_t below = p->GetSubtreeCount(taken);
      if (position - base <= below) break;
      base += static_cast<std::int32_t>(below);
    }
    n = p->GetReference(taken);
  }
}

// A page that is no longer a leaf, or is now empty, gives found false without an error. The entry
// is clamped into the page and the sequence is shifted by the same amount: entry 7 on a page now
// holding 5 entries gives entry 5 and a sequence lowered by 2.
bool TIndexWalk::Reopen(std::uint32_t page, int entry, std::int32_t sequence, bool& found) {
  found = false;
  if (page == 0) return true;
  TPage* p = nullptr;
  if (!cursor_.FetchPage(page, p)) return false;
  if (!p->IsLeaf() || p->EntryCount() == 0) {
    Release(p);
    return true;
  }
  SetLeaf(p);
  entry_ = std::clamp(entry, 1, int(p->EntryCount()));
  sequence_ = sequence - (entry - entry_);
  found = true;
  return true;
}

// At a page edge the step crosses to the neighbouring leaf; at the end of the chain moved stays
// false and the position is unchanged.
bool TIndexWalk::Step(bool forward, bool& moved) {
  moved = false;
  if (leaf_ == nullptr) return true;
  if (forward && entry_ < leaf_->EntryCount()) {
    ++entry_;
  } else if (!forward && entry_ > 1) {
    --entry_;
  } else {
    const std::uint32_t next = forward ? leaf_->NextPage() : leaf_->PriorPage();
    if (next == 0) return true;
    TPage* page = nullptr;
    if (!Read(next, page)) return false;
    if (!page->IsLeaf()) {
      Release(page);
      RaiseCorrupt();
    }
    SetLeaf(page);
    entry_ = forward ? 1 : page->EntryCount();
  }
  sequence_ += forward ? 1 : -1;
  moved = true;
  return true;
}

}  // namespace molvex
