// Index pages: the tree operations that change a page and its neighbours
// (insertion with split and root growth, deletion with merge, balance,
// unlinking of empty compressed leaves and root collapse).
//
// The tree's invariants, kept by every operation below:
//   1. Entries of a page ascend in the cursor's key order, and the leaves,
//      read along their next-page links, give every key of the index in
//      order.
//   2. The key of a branch entry is the first key of its child.
//   3. A branch entry's subtree count is the number of keys below it
//      (unless the index stores no counts).
//   4. The pages of one level are linked both ways, left to right; the
//      first has no previous page and the last no next page.
//   5. The root is kind 0 (branch) or 3 (leaf), all other branches kind 1
//      and leaves kind 2; a root branch has at least two entries.
//   6. A compressed leaf's packed entries take at most 4083 bytes; other
//      pages hold at most Capacity() entries.
//
// Every operation works along the cursor's descent path: the current level
// names this page's position and its parent. A step up to the parent
// lowers the level and puts it back afterwards, also when an exception
// passes; every page read or allocated here is released on every path.
// Reads of sibling pages come before the changes, so that a missing page
// leaves the tree as it was wherever that is possible.

#include <cstring>
#include <vector>

#include "engine/storage/index_page.h"
#include "engine/storage/page_store.h"

namespace molvex {

namespace {

// A pinned page that goes back to the store when the holder goes out of
// scope.
class TPinnedTreePage {
 public:
  explicit TPinnedTreePage(TPageStore& store) : store_(store) {}
  ~TPinnedTreePage() {
    if (page_ != nullptr) store_.ReleasePage(page_);
  }
  TPinnedTreePage(const TPinnedTreePage&) = delete;
  TPinnedTreePage& operator=(const TPinnedTreePage&) = delete;

  TPage*& Out() { return page_; }
  TPage* operator->() const { return page_; }
  TPage& operator*() const { return *page_; }
  explicit operator bool() const { return page_ != nullptr; }

 private:
  TPageStore& store_;
  TPage* page_ = nullptr;
};

// Puts the path's level back when the scope ends.
class TLevelRestore {
 public:
  explicit TLevelRestore(TDescentPath& path) : path_(path), level_(path.Level) {}
  ~TLevelRestore() { path_.Level = level_; }
  TLevelRestore(const TLevelRestore&) = delete;
  TLevelRestore& operator=(const TLevelRestore&) = delete;

 private:
  TDescentPath& path_;
  int level_;
};

TPageStore& StoreOf(const TPage& page) {
  if (page.File() == nullptr) page.RaiseCorrupt();
  return *page.File();
}

// A page the tree links to must be there. A read that asks the caller to
// start again cannot be followed in the middle of a change (the table's
// write lock rules it out), so it counts as a damaged index too.
void ReadTreePage(const TPage& self, TPageCursor& cursor, std::uint32_t n, TPinnedTreePage& into) {
  if (n == 0) self.RaiseCorrupt();
  bool ok = StoreOf(self).ReadPage(cursor, n, into.Out(), false);
  if (!ok || !into || into->Number() != n) self.RaiseCorrupt();
}

void AllocateTreePage(const TPage& self, TPageCursor& cursor, TPinnedTreePage& into) {
  StoreOf(self).AllocatePage(cursor, into.Out());
  if (!into) self.RaiseCorrupt();
}

int CheckedLevel(const TPage& self, const TDescentPath& path) {
  if (path.Level < 1 || path.Level > TDescentPath::kMaxLevel) self.RaiseCorrupt();
  return path.Level;
}

// The parent page number at a level; the root level has none.
std::uint32_t ParentAt(const TPage& self, const TDescentPath& path, int level) {
  std::uint32_t parent = path.UpperPage[level];
  if (parent != 0 && level <= 1) self.RaiseCorrupt();
  return parent;
}

// Siblings merged or balanced must be the neighbouring children of the same
// parent and on the same level as this page.
void CheckSibling(const TPage& self, const TPage& sibling, const TPage& parent, int entry) {
  if (parent.GetReference(entry) != sibling.Number() || sibling.IsLeaf() != self.IsLeaf() ||
      sibling.IsBranch() != self.IsBranch())
    self.RaiseCorrupt();
}

}  // namespace

void TPage::InsertKey(TPageCursor& cursor, const std::uint8_t* key, std::uint32_t subtreeCount,
                      std::uint32_t reference) {
  TDescentPath& path = cursor.Path;
  const int level = CheckedLevel(*this, path);
  int p = path.Entry[level];
  CheckPosition(p, 0, count_);
  const bool exact = packedExact_;
  InsertEntry(key, p);
  path.Entry[level] = p;
  SetReference(p, reference);
  if (IsBranch()) SetSubtreeCount(p, subtreeCount);
  RepackAfterInsert(p, exact);
  UpdateParentKey(cursor, Entry(p));
  if (!IsOverfull()) return;
  SplitOverfull(cursor, level);
}

void TPage::SplitOverfull(TPageCursor& cursor, int level) {
  TDescentPath& path = cursor.Path;
  TPageStore& store = StoreOf(*this);
  const std::uint8_t oldKind = kind_;
  if (oldKind == pkBranch || oldKind == pkLeaf) {
    std::uint32_t parentNumber = ParentAt(*this, path, level);
    if (parentNumber == 0) RaiseCorrupt();
    TPinnedTreePage parent(store);
    ReadTreePage(*this, cursor, parentNumber, parent);
    TPinnedTreePage newPage(store);
    AllocateTreePage(*this, cursor, newPage);
    Split(cursor, *newPage);

    TLevelRestore restore(path);
    path.Level = level - 1;
    int& c = path.Entry[level - 1];
    if (c == 0) c = 1;  // a key below every entry went down the first one
    parent->CheckPosition(c, 1, parent->count_);
    parent->SetSubtreeCount(c, KeyCount());
    parent->InsertKey(cursor, newPage->EntryKey(1), newPage->KeyCount(), newPage->Number());
    return;
  }

  // A root split grows the tree by one level.
  if (level != 1) RaiseTableFull();
  TPinnedTreePage newPage(store);
  AllocateTreePage(*this, cursor, newPage);
  Split(cursor, *newPage);
  TPinnedTreePage root(store);
  AllocateTreePage(*this, cursor, root);
  root->SetKind(pkRootBranch);
  store.SetRootPage(cursor, root->Number());
  int q = 0;
  root->InsertEntry(EntryKey(1), q);
  root->SetReference(q, number_);
  root->SetSubtreeCount(q, KeyCount());
  root->InsertEntry(newPage->EntryKey(1), q);
  root->SetReference(q, newPage->Number());
  root->SetSubtreeCount(q, newPage->KeyCount());
  root->ComputePackedSize();
  path.Entry[1] = 2;
}

void TPage::UpdateParentKey(TPageCursor& cursor, const std::uint8_t* key) {
  TDescentPath& path = cursor.Path;
  const int level = CheckedLevel(*this, path);
  std::uint32_t parentNumber = ParentAt(*this, path, level);
  if (parentNumber == 0 || path.Entry[level] != 1) return;
  TPinnedTreePage parent(StoreOf(*this));
  ReadTreePage(*this, cursor, parentNumber, parent);
  TLevelRestore restore(path);
  path.Level = level - 1;
  int& c = path.Entry[level - 1];
  if (c == 0) c = 1;
  parent->CheckPosition(c, 1, parent->count_);
  parent->SetEntryKey(c, key);
  parent->UpdateParentKey(cursor, key);
}

void TPage::Split(TPageCursor& cursor, TPage& newPage) {
  if (newPage.count_ != 0 || newPage.keyLength_ != keyLength_ ||
      newPage.compression_ != compression_)
    RaiseCorrupt();
  TPageStore& store = StoreOf(*this);
  TPinnedTreePage right(store);
  if (nextPage_ != 0) ReadTreePage(*this, cursor, nextPage_, right);

  const int n = count_;
  const int moved = n - SplitPoint();
  const int kept = n - moved;
  const std::uint8_t kind = IsBranch() ? pkBranch : pkLeaf;
  // Both pages take their kind first, so that the entries move at the
  // stride they share.
  SetKind(kind);
  newPage.SetKind(kind);
  newPage.TakeEntries(*this, kept + 1, moved, 1);
  DropEntries(kept + 1, moved);
  if (right) {
    right->SetPriorPage(newPage.number_);
    newPage.SetNextPage(right->Number());
  } else {
    newPage.SetNextPage(0);
  }
  SetNextPage(newPage.number_);
  newPage.SetPriorPage(number_);
  modified_ = true;
  newPage.modified_ = true;
  ComputePackedSize();
  newPage.ComputePackedSize();
  if (packedSize_ > kPageDataSize || newPage.packedSize_ > kPageDataSize) RaiseCorrupt();
}

int TPage::SplitPoint() {
  const int n = count_;
  const int half = n - n / 2;
  if (!IsCompressedLeaf()) return half;
  // Halves by count may differ much in bytes, and the cut itself changes
  // sizes: the new page's first entry loses its shared prefix and is stored
  // whole. That growth depends on where the cut falls and is not monotone
  // (an entry with many trailing zeros may be followed by one that shares a
  // long prefix with it), so stepping entries across one at a time until a
  // side fits can overshoot the other side. Instead the sizes of both halves
  // are known for every cut from the packed sizes of the whole page, and the
  // cut nearest the middle where both fit is taken.
  //
  // One always exists for a page that a single insertion or deletion made
  // overfull: with k the last cut whose left half fits, the right half
  // takes at most (packed size - 4083 + one whole entry) bytes, and a page
  // overfull by one change packs to less than 4083 + 2 × 528.
  ComputePackedSize();
  std::vector<std::uint32_t> before(std::size_t(n) + 1, 0);  // bytes of entries 1..i
  for (int i = 1; i <= n; ++i) before[i] = before[i - 1] + PackedEntrySize(i);
  auto fits = [&](int k) {
    const std::uint32_t left = before[k];
    const std::uint32_t rest = HeadEntrySize(k + 1) + (before[n] - before[k + 1]);
    return left <= kPageDataSize && rest <= kPageDataSize;
  };
  for (int d = 0; d < n; ++d) {
    if (half - d >= 1 && half - d <= n - 1 && fits(half - d)) return half - d;
    if (d > 0 && half + d <= n - 1 && fits(half + d)) return half + d;
  }
  RaiseCorrupt();
}

void TPage::DeleteKey(TPageCursor& cursor) {
  TDescentPath& path = cursor.Path;
  const int level = CheckedLevel(*this, path);
  int p = path.Entry[level];
  CheckPosition(p, 1, count_);
  const bool exact = packedExact_;
  const std::uint32_t removedSize = IsCompressedLeaf() ? PackedEntrySize(p) : 0;
  const int removedAt = p;
  RemoveEntry(p);
  path.Entry[level] = p;
  RepackAfterRemove(removedAt, removedSize, exact);
  if (count_ > 0) UpdateParentKey(cursor, Entry(p));

  TPageStore& store = StoreOf(*this);
  const std::uint32_t parentNumber = ParentAt(*this, path, level);

  if (IsCompressedLeaf()) {
    // Compressed leaves are never merged or balanced; only an empty one
    // leaves the tree. Removing an entry can make the leaf bigger, though:
    // the next entry may share a shorter prefix with its new neighbour and
    // so take up to 254 bytes more. A leaf past its size is split as an
    // insertion splits it, so that every page can be written.
    if (count_ > 0) {
      if (IsOverfull()) SplitOverfull(cursor, level);
      return;
    }
    if (parentNumber == 0) {
      SetPriorPage(0);
      SetNextPage(0);
      store.FreePage(cursor, this);
      store.SetRootPage(cursor, 0);
      return;
    }
    TPinnedTreePage parent(store);
    ReadTreePage(*this, cursor, parentNumber, parent);
    TPinnedTreePage left(store), right(store);
    if (priorPage_ != 0) ReadTreePage(*this, cursor, priorPage_, left);
    if (nextPage_ != 0) ReadTreePage(*this, cursor, nextPage_, right);
    TLevelRestore restore(path);
    path.Level = level - 1;
    if (right) right->SetPriorPage(priorPage_);
    if (left) left->SetNextPage(nextPage_);
    SetPriorPage(0);
    SetNextPage(0);
    store.FreePage(cursor, this);
    parent->DeleteKey(cursor);
    return;
  }

  if (count_ >= Capacity() / 2) return;

  if (parentNumber != 0) {
    TPinnedTreePage parent(store);
    ReadTreePage(*this, cursor, parentNumber, parent);
    TLevelRestore restore(path);
    path.Level = level - 1;
    const int c = path.Entry[level - 1];
    parent->CheckPosition(c, 1, parent->count_);
    // A parent with one child offers no sibling under it; only a damaged
    // tree has such a branch below the root, and the page stays as it is.
    if (parent->count_ < 2) return;

    if (c == parent->count_ || c != 1) {
      if (priorPage_ == 0) RaiseCorrupt();
      TPinnedTreePage prior(store);
      ReadTreePage(*this, cursor, priorPage_, prior);
      CheckSibling(*this, *prior, *parent, c - 1);
      if (prior->count_ + count_ < Capacity()) {
        MergeIntoPrior(cursor, *prior);
        store.FreePage(cursor, this);
        parent->SetSubtreeCount(c - 1, prior->KeyCount());
        parent->DeleteKey(cursor);
      } else {
        BalanceWithPrior(*prior);
        parent->SetEntryKey(c, EntryKey(1));
        parent->SetSubtreeCount(c, KeyCount());
        parent->SetSubtreeCount(c - 1, prior->KeyCount());
      }
    } else {
      if (nextPage_ == 0) RaiseCorrupt();
      TPinnedTreePage next(store);
      ReadTreePage(*this, cursor, nextPage_, next);
      CheckSibling(*this, *next, *parent, c + 1);
      if (next->count_ + count_ < Capacity()) {
        MergeIntoNext(cursor, *next);
        store.FreePage(cursor, this);
        parent->SetEntryKey(c + 1, next->EntryKey(1));
        parent->SetSubtreeCount(c + 1, next->KeyCount());
        parent->DeleteKey(cursor);
      } else {
        BalanceWithNext(*next);
        parent->SetSubtreeCount(c, KeyCount());
        parent->SetEntryKey(c + 1, next->EntryKey(1));
        parent->SetSubtreeCount(c + 1, next->KeyCount());
      }
    }
    return;
  }

  if (kind_ == pkRootLeaf && count_ == 0) {
    // The index is empty now.
    SetPriorPage(0);
    SetNextPage(0);
    store.FreePage(cursor, this);
    store.SetRootPage(cursor, 0);
  } else if (kind_ == pkRootBranch && count_ == 1) {
    // The tree loses a level: the only child becomes the root.
    TPinnedTreePage child(store);
    ReadTreePage(*this, cursor, GetReference(1), child);
    if (!child->IsBranch() && !child->IsLeaf()) RaiseCorrupt();
    store.SetRootPage(cursor, child->Number());
    SetPriorPage(0);
    SetNextPage(0);
    store.FreePage(cursor, this);
    child->SetKind(child->IsBranch() ? pkRootBranch : pkRootLeaf);
    child->SetPriorPage(0);
    child->SetNextPage(0);
  }
}

void TPage::MergeIntoPrior(TPageCursor& cursor, TPage& prior) {
  TPinnedTreePage right(StoreOf(*this));
  if (nextPage_ != 0) ReadTreePage(*this, cursor, nextPage_, right);
  prior.TakeEntries(*this, 1, count_, prior.count_ + 1);
  DropEntries(1, count_);
  prior.SetNextPage(nextPage_);
  if (right) right->SetPriorPage(prior.number_);
  SetPriorPage(0);
  SetNextPage(0);
  ComputePackedSize();
  prior.ComputePackedSize();
  modified_ = true;
  prior.modified_ = true;
}

void TPage::MergeIntoNext(TPageCursor& cursor, TPage& next) {
  TPinnedTreePage left(StoreOf(*this));
  if (priorPage_ != 0) ReadTreePage(*this, cursor, priorPage_, left);
  next.TakeEntries(*this, 1, count_, 1);
  DropEntries(1, count_);
  next.SetPriorPage(priorPage_);
  if (left) left->SetNextPage(next.number_);
  SetPriorPage(0);
  SetNextPage(0);
  ComputePackedSize();
  next.ComputePackedSize();
  modified_ = true;
  next.modified_ = true;
}

void TPage::BalanceWithPrior(TPage& prior) {
  const int total = prior.count_ + count_;
  const int priorKeeps = total - total / 2;
  if (prior.count_ > priorKeeps) {
    int n = prior.count_ - priorKeeps;
    TakeEntries(prior, priorKeeps + 1, n, 1);
    prior.DropEntries(priorKeeps + 1, n);
  } else if (prior.count_ < priorKeeps) {
    int n = priorKeeps - prior.count_;
    prior.TakeEntries(*this, 1, n, prior.count_ + 1);
    DropEntries(1, n);
  }
  ComputePackedSize();
  prior.ComputePackedSize();
  modified_ = true;
  prior.modified_ = true;
}

void TPage::BalanceWithNext(TPage& next) {
  const int total = count_ + next.count_;
  const int keeps = total / 2;
  if (count_ > keeps) {
    int n = count_ - keeps;
    next.TakeEntries(*this, keeps + 1, n, 1);
    DropEntries(keeps + 1, n);
  } else if (count_ < keeps) {
    int n = keeps - count_;
    TakeEntries(next, 1, n, count_ + 1);
    next.DropEntries(1, n);
  }
  ComputePackedSize();
  next.ComputePackedSize();
  modified_ = true;
  next.modified_ = true;
}

}  // namespace molvex
