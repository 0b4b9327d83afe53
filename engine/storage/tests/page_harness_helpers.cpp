/*
 * Keeps an index's pages as objects in a map and implements the page store calls over them. Reads
 * pin a page and raise a corrupt-index error when it is absent; allocation pops the free chain or
 * appends a page; freeing pushes a page onto that chain. TreeInsert, TreeDelete and
 * TreeSequenceNumber drive a TBytewiseCursor down from the root, keeping one page pinned at a time
 * through THeld. CheckTree then walks the tree depth first with TWalk, checks the sibling links
 * level by level, follows the free chain, and requires every stored page to be in exactly one of
 * the two.
 */
#include "engine/storage/tests/page_harness.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "engine/support/engine_error.h"

namespace lumora::testing {

using molvex::TPage;

namespace {

// Gives a pinned page back to the store on every path.
struct THeld {
  TMemoryPageStore& store;
  TPage* page = nullptr;
  // Release only unpins. Because it runs in the destructor, a page is also unpinned when an engine
  // error leaves a descent part way.
  ~THeld() {
    if (page != nullptr) store.ReleasePage(page);
  }
};

}  // namespace

TMemoryPageStore::TMemoryPageStore(const molvex::TPageFormat& format, std::uint8_t slot)
    : Format(format), Slot(slot) {}

TMemoryPageStore::~TMemoryPageStore() = default;

// Counts down to the injected failure. With FailAfter 2, two calls pass (2 to 1, then 1 to 0) and
// the third raises. Resetting to -1 before raising limits the injection to one error, so later
// reads and allocations succeed again.
void TMemoryPageStore::MaybeFail() {
  if (FailAfter < 0) return;
  if (FailAfter == 0) {
    FailAfter = -1;
    molvex::RaiseEngineError(molvex::MOLVEX_READERR, "", "", StoreDatabaseName(), StoreTableName());
  }
  --FailAfter;
}

// Every read pins the page, so each read needs a matching ReleasePage. The result is always true,
// since a missing page raises instead. With asFree, the page is saved and reloaded in free-page
// form, as AllocatePage does for the head of the free chain.
bool TMemoryPageStore::ReadPage(molvex::TPageCursor&, std::uint32_t n, TPage*& page, bool asFree) {
  MaybeFail();
  TPage* found = Find(n);
  if (found == nullptr)
    molvex::RaiseEngineError(molvex::MOLVEX_INDEXCORRUPT, "", "", StoreDatabaseName(), StoreTableName());
  if (asFree) {
    std::uint8_t image[molvex::kIndexPageSize];
    found->SaveToBuffer(image);
    found->LoadFromBuffer(image, true);
  }
  found->Pin();
  page = found;
  return true;
}

void TMemoryPageStore::ReleasePage(TPage* page) {
  if (page != nullptr) page->Unpin();
}

// Reuses the head of the free chain when there is one; otherwise it numbers a new page from
// NextPageNumber. That counter starts at 1, so 0 can stand for no page in Root and FreeHead.
// Either way the page comes back pinned, rebound, cleared and marked modified.
void TMemoryPageStore::AllocatePage(molvex::TPageCursor&, TPage*& page) {
  MaybeFail();
  TPage* result;
  if (FreeHead != 0) {
    // The free page is read as such: only its header counts.
    result = Find(FreeHead);
    if (result == nullptr)
      molvex::RaiseEngineError(molvex::MOLVEX_INDEXCORRUPT, "", "", StoreDatabaseName(), StoreTableName());
    std::uint8_t image[molvex::kIndexPageSize];
    result->SaveToBuffer(image);
    result->LoadFromBuffer(image, true);
    result->Pin();
    // The chain link is taken here, before the page is cleared below.
    FreeHead = result->NextPage();
  } else {
    std::uint32_t n = NextPageNumber++;
    auto fresh = std::make_unique<TPage>(this);
    result = fresh.get();
    Pages[n] = std::move(fresh);
    result->Bind(n, Slot, Format);
    result->Pin();
  }
  // Rebinding a reused page gives it this store's slot and format.
  result->Bind(result->Number(), Slot, Format);
  result->Clear();
  result->MarkModified();
  page = result;
}

// Pushes the page onto the front of the free chain. The page is not unpinned here, so the caller
// still releases it.
void TMemoryPageStore::FreePage(molvex::TPageCursor&, TPage* page) {
  page->SetNextPage(FreeHead);
  page->SetFree(true);
  FreeHead = page->Number();
}

void TMemoryPageStore::SetRootPage(molvex::TPageCursor&, std::uint32_t n) { Root = n; }

TPage* TMemoryPageStore::Find(std::uint32_t n) const {
  auto it = Pages.find(n);
  return it == Pages.end() ? nullptr : it->second.get();
}

// CheckTree requires this to be 0, meaning every ReadPage and AllocatePage was matched by a
// release.
std::size_t TMemoryPageStore::TotalPins() const {
  std::size_t pins = 0;
  for (const auto& [n, page] : Pages) pins += page->PinCount();
  return pins;
}

// Folds memcmp's sign to -1, 0 or 1. For example, byte 0x41 against 0x61 gives -1, so uppercase
// ASCII sorts before lowercase.
int TBytewiseCursor::CompareKeys(const std::uint8_t* entryKey, const std::uint8_t* key,
                                 std::uint16_t length) const {
  int c = std::memcmp(entryKey, key, length);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

// Descends to the leaf for key, recording the path; delta is added to the
// subtree count of every branch entry taken. Leaves the leaf in held.
void Descend(TMemoryPageStore& store, TBytewiseCursor& cursor, const Key& key, bool forDelete,
             int delta, THeld& held) {
  molvex::TDescentPath& path = cursor.Path;
  // Level 1 is the root, which has no upper page. UpperPage at each deeper level records the page
  // that led down to it.
  path.Level = 1;
  path.UpperPage[1] = 0;
  store.ReadPage(cursor, store.Root, held.page, false);
  for (;;) {
    int position;
    if (forDelete)
      held.page->FindDeletePosition(cursor, key.data(), position);
    else
      held.page->FindInsertPosition(cursor, key.data(), position);
    // The position at the leaf stays in Entry for the leaf operation that follows.
    path.Entry[path.Level] = position;
    if (!held.page->IsBranch()) return;
    // Entries start at 1, so a position of 0 is followed through entry 1.
    int follow = std::max(position, 1);
    // Counts change on the way down, before the leaf operation. Adding uint32(-1) wraps, so a
    // delta of -1 subtracts one. This is why TreeDelete checks with Locate first.
    held.page->SetSubtreeCount(follow, held.page->GetSubtreeCount(follow) + std::uint32_t(delta));
    std::uint32_t child = held.page->GetReference(follow);
    // Checked before the increment, so Level never goes past kMaxLevel.
    if (path.Level == molvex::TDescentPath::kMaxLevel) held.page->RaiseCorrupt();
    ++path.Level;
    path.UpperPage[path.Level] = held.page->Number();
    // Only one page is pinned at a time: the parent is released before the child is read.
    store.ReleasePage(held.page);
    held.page = nullptr;
    store.ReadPage(cursor, child, held.page, false);
  }
}

// A read-only descent by FindKey that changes no counts. It returns true when the leaf reached
// holds the key; an empty index holds none.
bool Locate(TMemoryPageStore& store, TBytewiseCursor& cursor, const Key& key) {
  if (store.Root == 0) return false;
  THeld held{store};
  store.ReadPage(cursor, store.Root, held.page, false);
  for (;;) {
    int position;
    bool found = held.page->FindKey(cursor, key.data(), position);
    if (!held.page->IsBranch()) return found;
    std::uint32_t child = held.page->GetReference(position);
    store.ReleasePage(held.page);
    held.page = nullptr;
    store.ReadPage(cursor, child, held.page, false);
  }
}

}  // namespace

void TreeInsert(TMemoryPageStore& store, TBytewiseCursor& cursor, const Key& key,
                std::uint32_t reference) {
  THeld held{store};
  cursor.LevelAtLeaf = -1;
  // In an empty index, the first key becomes a root leaf holding it. LevelAtLeaf stays -1 because
  // no path is built.
  if (store.Root == 0) {
    store.AllocatePage(cursor, held.page);
    held.page->SetKind(molvex::pkRootLeaf);
    int q = 0;
    held.page->InsertEntry(key.data(), q);
    held.page->SetReference(q, reference);
    // Measures the page so its packed size is exact, which CheckImage later compares with a fresh
    // measure.
    held.page->ComputePackedSize();
    store.SetRootPage(cursor, held.page->Number());
    return;
  }
  cursor.LevelAtLeaf = -1;
  Descend(store, cursor, key, false, 1, held);
  // Recorded before InsertKey, so tests can see the path level the leaf operation started from.
  cursor.LevelAtLeaf = cursor.Path.Level;
  held.page->InsertKey(cursor, key.data(), 0, reference);
}

bool TreeDelete(TMemoryPageStore& store, TBytewiseCursor& cursor, const Key& key) {
  cursor.LevelAtLeaf = -1;
  // Checking first keeps a missing key from lowering the counts that Descend changes on its way
  // down. Locate's page is already released before the second descent starts.
  if (!Locate(store, cursor, key)) return false;
  THeld held{store};
  Descend(store, cursor, key, true, -1, held);
  cursor.LevelAtLeaf = cursor.Path.Level;
  held.page->DeleteKey(cursor);
  return true;
}

std::uint32_t TreeSequenceNumber(TMemoryPageStore& store, TBytewiseCursor& cursor, const Key& key,
                                 bool& found, Key& keyThere) {
  found = false;
  keyThere.clear();
  if (store.Root == 0) return 0;
  THeld held{store};
  store.ReadPage(cursor, store.Root, held.page, false);
  // Sequence numbers start at 1. count goes through FindKeyCounting at every level, and its value
  // after the leaf is returned. found is overwritten at each level, so only the leaf's answer
  // remains.
  std::uint32_t count = 1;
  for (;;) {
    int position;
    found = held.page->FindKeyCounting(cursor, key.data(), true, position, count);
    if (!held.page->IsBranch()) {
      const std::uint8_t* k = held.page->EntryKey(position);
      keyThere.assign(k, k + held.page->KeyLength());
      return count;
    }
    std::uint32_t child = held.page->GetReference(position);
    store.ReleasePage(held.page);
    held.page = nullptr;
    store.ReadPage(cursor, child, held.page, false);
  }
}

namespace {

// The state of one CheckTree walk: the pages reached, the depth of the first leaf met, and the
// error text. Once the error text is non-empty, every further check stops.
struct TWalk {
  TWalk(TMemoryPageStore& s, TTreeShape& t) : store(s), shape(t) {}

  TMemoryPageStore& store;
  TTreeShape& shape;
  std::set<std::uint32_t> reachable;
  int leafDepth = -1;
  std::ostringstream error;

  bool Failed() const { return !error.str().empty(); }

  // Copies the entry's key bytes, so the shape outlives the page.
  Key KeyOf(const TPage& page, int i) const {
    return Key(page.EntryKey(i), page.EntryKey(i) + page.KeyLength());
  }

  // Scratch pages, reused for every page checked.
  TPage asIs{&store};
  TPage copy{&store};
  TPage back{&store};

  void CheckImage(const TPage& page) {
    // The page as it stands, written without being measured again when it
    // holds its packed size as exact, must give the same bytes as a copy
    // measured from scratch.
    asIs.Assign(page);
    std::uint8_t asIsImage[molvex::kIndexPageSize];
    asIs.SaveToBuffer(asIsImage);
    copy.Assign(page);
    copy.ComputePackedSize();
    if (copy.PackedSize() != page.PackedSize()) {
      error << "page " << page.Number() << ": packed size " << page.PackedSize() << " is stale ("
            << copy.PackedSize() << ")";
      return;
    }
    std::uint8_t image[molvex::kIndexPageSize];
    copy.SaveToBuffer(image);
    if (std::memcmp(asIsImage, image, sizeof image) != 0) {
      error << "page " << page.Number() << ": its image differs from a freshly packed one";
      return;
    }
    // Reloading the packed bytes as a non-free page must give back the kind, both sibling links,
    // and each entry's key, reference and subtree count.
    back.Bind(page.Number(), page.Slot(), store.Format);
    back.LoadFromBuffer(image, false);
    bool same = back.EntryCount() == page.EntryCount() && back.Kind() == page.Kind() &&
                back.PriorPage() == page.PriorPage() && back.NextPage() == page.NextPage();
    for (int i = 1; same && i <= page.EntryCount(); ++i)
      same = std::memcmp(back.EntryKey(i), page.EntryKey(i), page.KeyLength()) == 0 &&
             back.GetReference(i) == page.GetReference(i) &&
             back.GetSubtreeCount(i) == page.GetSubtreeCount(i);
    if (!same) error << "page " << page.Number() << " does not survive its image";
  }

  // Returns the number of keys below page n.
  std::uint32_t Visit(std::uint32_t n, int depth, const std::uint8_t* expectedFirst) {
    // expectedFirst is the parent entry's key, or nullptr for the root. Children are visited left
    // to right, depth first, so each Levels row lists its pages from left to right.
    if (Failed()) return 0;
    TPage* page = store.Find(n);
    // reachable doubles as the cycle check. A page met a second time, through a loop or a shared
    // child, fails the insert.
    if (page == nullptr || !reachable.insert(n).second || page->IsFree()) {
      error << "page " << n << " is missing, reached twice or free";
      return 0;
    }
    if (shape.Levels.size() <= std::size_t(depth)) shape.Levels.resize(depth + 1);
    shape.Levels[depth].push_back(n);
    const bool root = depth == 0;
    std::uint8_t kind = page->Kind();
    // Only the root may carry a root kind, and the root must carry one.
    bool kindOk = root ? (kind == molvex::pkRootBranch || kind == molvex::pkRootLeaf)
                       : (kind == molvex::pkBranch || kind == molvex::pkLeaf);
    int count = page->EntryCount();
    if (!kindOk || count == 0) {
      error << "page " << n << ": kind " << int(kind) << " with " << count << " entries";
      return 0;
    }
    const std::uint16_t L = page->KeyLength();
    // Keys must be strictly ascending. An equal neighbour also fails, so no key appears twice in a
    // page.
    for (int i = 2; i <= count; ++i)
      if (std::memcmp(page->EntryKey(i - 1), page->EntryKey(i), L) >= 0) {
        error << "page " << n << ": keys not ascending at " << i;
        return 0;
      }
    // A branch entry must hold its child's first key.
    if (expectedFirst != nullptr && std::memcmp(page->EntryKey(1), expectedFirst, L) != 0) {
      error << "page " << n << ": first key differs from its parent entry";
      return 0;
    }
    // Compressed leaves are bounded by bytes, other pages by entry count. A non-root page needs at
    // least half its capacity by integer division (for example 3 of 7), and a root branch needs at
    // least 2 entries.
    if (page->IsCompressedLeaf()) {
      if (page->PackedSize() > molvex::kPageDataSize) error << "page " << n << " packs too much";
    } else {
      int capacity = page->Capacity();
      bool underfull = !root && count < capacity / 2;
      if (count > capacity || underfull || (root && page->IsBranch() && count < 2))
        error << "page " << n << ": " << count << " entries for capacity " << capacity;
    }
    // Stops here so that only the first violation is reported, and an overfull page is never
    // repacked.
    if (Failed()) return 0;
    CheckImage(*page);
    if (page->IsLeaf()) {
      // Every leaf must sit at the depth of the first leaf found.
      if (leafDepth >= 0 && leafDepth != depth) error << "leaves at different depths";
      leafDepth = depth;
      for (int i = 1; i <= count; ++i) {
        shape.Keys.push_back(KeyOf(*page, i));
        shape.References.push_back(page->GetReference(i));
      }
      return std::uint32_t(count);
    }
    std::uint32_t total = 0;
    for (int i = 1; i <= count; ++i) {
      std::uint32_t below = Visit(page->GetReference(i), depth + 1, page->EntryKey(i));
      if (Failed()) return 0;
      // Subtree counts are compared only on pages that store them. The value compared is the sum
      // of the leaf entries below.
      if (page->StoresCounts() && page->GetSubtreeCount(i) != below) {
        error << "page " << n << " entry " << i << ": count " << page->GetSubtreeCount(i)
              << ", keys below " << below;
        return 0;
      }
      total += below;
    }
    return total;
  }
};

}  // namespace

std::string CheckTree(TMemoryPageStore& store, TTreeShape* shape) {
  TTreeShape local;
  TTreeShape& s = shape != nullptr ? *shape : local;
  // The shape is reset even when the caller passes one in, so it holds this walk alone.
  s = TTreeShape();
  TWalk walk{store, s};
  // Checked first: any pinned page means some operation skipped a release.
  if (store.TotalPins() != 0) return "pages left pinned";
  if (store.Root != 0) walk.Visit(store.Root, 0, nullptr);
  if (walk.Failed()) return walk.error.str();

  // Sibling links must chain each level in walk order, with 0 at both ends. For a level of pages
  // 4, 7 and 9, page 7 must link 4/9 and page 4 must link 0/7.
  for (std::size_t level = 0; level < s.Levels.size(); ++level) {
    const auto& pages = s.Levels[level];
    for (std::size_t i = 0; i < pages.size(); ++i) {
      TPage* page = store.Find(pages[i]);
      std::uint32_t prior = i == 0 ? 0 : pages[i - 1];
      std::uint32_t next = i + 1 == pages.size() ? 0 : pages[i + 1];
      if (page->PriorPage() != prior || page->NextPage() != next) {
        std::ostringstream error;
        error << "page " << pages[i] << " on level " << level << " links " << page->PriorPage()
              << "/" << page->NextPage() << ", expected " << prior << "/" << next;
        return error.str();
      }
    }
  }

  std::set<std::uint32_t> free;
  // The free chain must end in 0 and hold only existing, free-marked pages that the tree does not
  // reach. A page met twice on it means a cycle.
  for (std::uint32_t n = store.FreeHead; n != 0;) {
    TPage* page = store.Find(n);
    if (page == nullptr || !page->IsFree() || walk.reachable.count(n) || !free.insert(n).second)
      return "free chain is broken at page " + std::to_string(n);
    // The image is taken through a scratch copy. Bytes 1 and 2 must be zero; otherwise the free
    // page is reported as holding entries.
    std::uint8_t image[molvex::kIndexPageSize];
    walk.copy.Assign(*page);
    walk.copy.SaveToBuffer(image);
    if (image[1] != 0 || image[2] != 0) return "free page " + std::to_string(n) + " has entries";
    n = page->NextPage();
  }
  s.FreePages = free.size();
  // The two sets are disjoint, so when their sizes add up to the store's size, every stored page
  // is either in the tree or on the chain.
  if (walk.reachable.size() + free.size() != store.Pages.size())
    return "pages lost: neither in the tree nor free";
  return "";
}

// Builds a page with no store and no place in any store's map, for tests of one page on its own.
// The page is bound, cleared and given its kind.
std::unique_ptr<TPage> MakePage(const molvex::TPageFormat& format, std::uint8_t kind,
                                std::uint32_t number, std::uint8_t slot) {
  auto page = std::make_unique<TPage>();
  page->Bind(number, slot, format);
  page->Clear();
  page->SetKind(kind);
  return page;
}

}  // namespace lumora::testing
