#pragma once
// What an index page needs from the rest of the engine, and nothing more.
//
// A TPage never reads or writes the index file and never compares key bytes
// itself. It reaches outwards through two small interfaces:
//
//   TPageStore   the index file: pages by number (pinned while used), new
//                pages, the free chain, the root page of the current index,
//                and the table's name and cipher setting.
//   TPageCursor  the cursor that drives an operation: its key comparison
//                and its descent path from the root to a leaf.
//
// The index file implements TPageStore; the key maintenance of a cursor
// derives from TPageCursor. Tests implement both with an in-memory store.

#include <array>
#include <cstdint>
#include <string_view>

namespace molvex {

class TDataCursor;
class TPage;

// The path of a descent from the root to a leaf, kept by the cursor while it
// inserts or deletes a key. Level 1 is the root. For each level it holds the
// entry taken in that level's page (1-based; 0 when a key sorts before every
// entry) and the number of the page one level above (0 at the root).
struct TDescentPath {
  static constexpr int kMaxLevel = 64;

  int Level = 1;
  std::array<std::int32_t, kMaxLevel + 1> Entry{};       // [level], 1..kMaxLevel
  std::array<std::uint32_t, kMaxLevel + 1> UpperPage{};  // [level], 1..kMaxLevel
};

// The cursor side of a page operation.
class TPageCursor {
 public:
  virtual ~TPageCursor() = default;

  // Compares the first length bytes of an entry's key with a search key:
  // -1 when the entry sorts before the key, 0 when equal, 1 when after.
  virtual int CompareKeys(const std::uint8_t* entryKey, const std::uint8_t* key,
                          std::uint16_t length) const = 0;

  TDescentPath Path;
  // The index slot (0-32) the operation works on, and the data cursor
  // behind it, which the table's change check before a page read needs
  // (none in tests of the pages alone).
  std::uint8_t IndexSlot = 0;
  TDataCursor* DataCursor = nullptr;
};

// The index file side of a page operation. Every page handed out is pinned;
// the caller gives it back with ReleasePage on every path.
class TPageStore {
 public:
  virtual ~TPageStore() = default;

  // Page number n of the cursor's current index, pinned. False (and no page)
  // when another session changed the table and the caller must start its
  // operation again. asFree: the page's entries are not decoded.
  virtual bool ReadPage(TPageCursor& cursor, std::uint32_t n, TPage*& page, bool asFree) = 0;
  // Unpins a page; nothing for none.
  virtual void ReleasePage(TPage* page) = 0;
  // A cleared page for the cursor's current index, pinned: the head of the
  // index's free chain, or a new page at the end of the file.
  virtual void AllocatePage(TPageCursor& cursor, TPage*& page) = 0;
  // Puts a page in front of the index's free chain.
  virtual void FreePage(TPageCursor& cursor, TPage* page) = 0;
  // Makes page n (0: none) the root of the cursor's current index.
  virtual void SetRootPage(TPageCursor& cursor, std::uint32_t n) = 0;

  // Whether page images are enciphered on disk.
  virtual bool StoreEncrypted() const = 0;
  // Context of the errors raised about the table's pages.
  virtual std::string_view StoreTableName() const = 0;
  virtual std::string_view StoreDatabaseName() const = 0;
};

}  // namespace molvex
