#pragma once
// TIndexWalk: a position on a leaf entry of a cursor's current index, found
// by a descent from the root or reached by steps along the leaf chain, with
// the key's sequence number (its 1-based position in the whole index).
//
// Sequence numbers come from the subtree key counts of the branch entries
// (a descent adds the counts of the entries before the one it follows).
// Indexes whose branch entries carry no counts ("Sys Text" and indexes with
// the no-counts flag) count by walking the leaf chain from the first leaf
// instead: right, and linear in the number of leaves.
//
// Every operation returns false when a page read found another session's
// change; the caller resynchronises and starts again. found tells whether
// an entry was reached. The walk pins its current leaf until it moves on
// or ends.

#include <cstdint>

namespace molvex {

class TDataCursor;
class TPage;

class TIndexWalk {
 public:
  explicit TIndexWalk(TDataCursor& cursor);
  ~TIndexWalk();
  TIndexWalk(const TIndexWalk&) = delete;
  TIndexWalk& operator=(const TIndexWalk&) = delete;

  bool First(bool& found);
  bool Last(bool& found);
  // The first key at or above key / the last key at or below it.
  bool AtOrAbove(const std::uint8_t* key, bool& found);
  bool AtOrBelow(const std::uint8_t* key, bool& found);
  // The key at sequence number position.
  bool AtPosition(std::int32_t position, bool& found);
  // Entry entry of leaf page again (cut to the leaf's entries), with its
  // known sequence number; found is false when the page is no longer a
  // leaf of the index.
  bool Reopen(std::uint32_t page, int entry, std::int32_t sequence, bool& found);
  // One entry on or back across the leaf chain; moved is false at the end.
  bool Step(bool forward, bool& moved);

  TPage* Leaf() const { return leaf_; }
  int Entry() const { return entry_; }
  std::int32_t Sequence() const { return sequence_; }
  const std::uint8_t* Key() const;
  std::uint32_t Record() const;

 private:
  enum class TMode { First, Last, Key };
  bool Read(std::uint32_t n, TPage*& page);
  void Release(TPage*& page);
  void SetLeaf(TPage* page);
  bool Counted() const;
  // Down to the leaf that holds key (mode Key) or the first/last leaf;
  // base gets the keys before that leaf when the index counts them.
  bool Descend(TMode mode, const std::uint8_t* key, TPage*& leaf, std::int32_t& base);
  // Keys in the leaves before leaf page n, walking the chain.
  bool LeafBase(std::uint32_t n, std::int32_t& base);
  // Down to the leaf that holds key, made the walk's leaf; base as for
  // Descend, also when the index does not count its keys. False on a read
  // failure; leaf is null in an empty index.
  bool KeyLeaf(const std::uint8_t* key, TPage*& leaf, std::int32_t& base);
  // The number of the leaf's first entry whose key lies above key (or at
  // it, unless pastEqual); EntryCount() + 1 when there is none.
  int FirstEntryAbove(TPage& leaf, const std::uint8_t* key, bool pastEqual) const;
  [[noreturn]] void RaiseCorrupt() const;

  TDataCursor& cursor_;
  TPage* leaf_ = nullptr;
  int entry_ = 0;
  std::int32_t sequence_ = 0;
};

}  // namespace molvex
