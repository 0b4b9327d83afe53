#pragma once
// Test harness for index pages: an in-memory page store in place of the
// index file, a cursor that compares keys bytewise and keeps a descent path,
// the cursor's key insertion and deletion over them, and a walk that checks
// every invariant of a tree.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/index_page.h"
#include "engine/storage/page_store.h"

namespace lumora::testing {

using Key = std::vector<std::uint8_t>;

// Pages of one index, kept as objects (never evicted). Allocation follows
// the index file: the head of the free chain, read as a free page, else a
// new page at the end.
class TMemoryPageStore : public molvex::TPageStore {
 public:
  explicit TMemoryPageStore(const molvex::TPageFormat& format, std::uint8_t slot = 1);
  ~TMemoryPageStore() override;

  bool ReadPage(molvex::TPageCursor& cursor, std::uint32_t n, molvex::TPage*& page,
                bool asFree) override;
  void ReleasePage(molvex::TPage* page) override;
  void AllocatePage(molvex::TPageCursor& cursor, molvex::TPage*& page) override;
  void FreePage(molvex::TPageCursor& cursor, molvex::TPage* page) override;
  void SetRootPage(molvex::TPageCursor& cursor, std::uint32_t n) override;
  bool StoreEncrypted() const override { return Encrypted; }
  std::string_view StoreTableName() const override { return "biblio"; }
  std::string_view StoreDatabaseName() const override { return "Library"; }

  // A page for inspection, without pinning; nullptr when it does not exist.
  molvex::TPage* Find(std::uint32_t n) const;
  std::size_t TotalPins() const;

  molvex::TPageFormat Format;
  std::uint8_t Slot;
  std::uint32_t Root = 0;
  std::uint32_t FreeHead = 0;
  std::uint32_t NextPageNumber = 1;
  bool Encrypted = false;
  // When 0 or more: that many more reads and allocations succeed, then the
  // next one raises 9217 (a read error of the file).
  int FailAfter = -1;
  std::map<std::uint32_t, std::unique_ptr<molvex::TPage>> Pages;

 private:
  void MaybeFail();
};

// Bytewise key comparison and a descent path.
class TBytewiseCursor : public molvex::TPageCursor {
 public:
  int CompareKeys(const std::uint8_t* entryKey, const std::uint8_t* key,
                  std::uint16_t length) const override;

  // The path level when the harness handed the leaf to a page operation;
  // -1 before that point.
  int LevelAtLeaf = -1;
};

// The cursor's key maintenance over the store: an empty index gets a root
// leaf; otherwise the descent records the path, adds one to (or takes one
// from) each branch entry passed, and the leaf does the rest.
void TreeInsert(TMemoryPageStore& store, TBytewiseCursor& cursor, const Key& key,
                std::uint32_t reference);
// False (and nothing changed) when the key is not in the index.
bool TreeDelete(TMemoryPageStore& store, TBytewiseCursor& cursor, const Key& key);
// Descends with the counting search (after set) and returns the sequence
// number reached at the leaf together with the leaf's key there.
std::uint32_t TreeSequenceNumber(TMemoryPageStore& store, TBytewiseCursor& cursor, const Key& key,
                                 bool& found, Key& keyThere);

struct TTreeShape {
  std::vector<Key> Keys;                            // in leaf order
  std::vector<std::uint32_t> References;            // record numbers, in leaf order
  std::vector<std::vector<std::uint32_t>> Levels;   // page numbers per level, left to right
  std::size_t FreePages = 0;
};

// Checks every invariant of the tree and of the free chain; returns the
// first violation found, or an empty string.
std::string CheckTree(TMemoryPageStore& store, TTreeShape* shape = nullptr);

// A page of the store's format bound to number n, outside the store.
std::unique_ptr<molvex::TPage> MakePage(const molvex::TPageFormat& format, std::uint8_t kind,
                                        std::uint32_t number = 1, std::uint8_t slot = 1);

}  // namespace lumora::testing
