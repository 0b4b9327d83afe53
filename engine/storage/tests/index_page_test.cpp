// Index pages on their own: state, entries, searches, images and the pool.
// Tree operations are in index_page_tree_test.cpp.

#include "engine/storage/index_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "engine/storage/page_stack.h"
#include "engine/storage/tests/page_harness.h"
#include "engine/support/engine_error.h"
#include "engine/support/records_bitmap.h"
#include "engine/support/table_cipher.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace index_page_test {

using lumora::testing::Key;
using lumora::testing::MakePage;
using lumora::testing::TBytewiseCursor;
using lumora::testing::TMemoryPageStore;

// A 4-byte key holding v big-endian, so that bytes sort like the numbers.
Key NumberKey(std::uint32_t v) {
  return Key{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// The defaults give a unique, uncompressed format that keeps subtree counts.
TPageFormat Format(std::uint16_t length, bool unique = true, std::uint8_t compression = kcNone,
                   bool noCounts = false) {
  TPageFormat f;
  f.KeyLength = length;
  f.Unique = unique;
  f.Compression = compression;
  f.NoCounts = noCounts;
  return f;
}

// Appends keys with references; branch entries get subtree count 3 each.
void Fill(TPage& page, const std::vector<Key>& keys, std::uint32_t firstReference = 1) {
  // InsertEntry puts the key after position p and moves p onto the new entry. Starting at
  // EntryCount therefore appends, and the reference and count go to that new entry.
  int p = page.EntryCount();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    page.InsertEntry(keys[i].data(), p);
    page.SetReference(p, firstReference + std::uint32_t(i));
    page.SetSubtreeCount(p, 3);
  }
  // PackedSize and IsOverfull read the size computed here, so it is refreshed once after all
  // appends.
  page.ComputePackedSize();
}

// Keys 10 to 50 in steps of 10, the five entries most search tests use.
std::vector<Key> Tens() {
  std::vector<Key> keys;
  for (std::uint32_t v = 10; v <= 50; v += 10) keys.push_back(NumberKey(v));
  return keys;
}

TEST(IndexPage, CapacitiesFollowKeyLengthAndCounts) {
  struct Row {
    const char* name;
    std::uint8_t kind;
    TPageFormat format;
    std::uint8_t slot;
    int capacity;
  } rows[] = {
      {"branch with counts, L 10", pkBranch, Format(10), 1, 226},
      {"root branch with counts, L 10", pkRootBranch, Format(10), 1, 226},
      {"branch without counts, L 10", pkBranch, Format(10, true, kcNone, true), 1, 291},
      {"branch of Sys Text stores no counts", pkBranch, Format(68, false, kcBoth), 32, 56},
      {"uncompressed leaf, L 10", pkLeaf, Format(10), 1, 291},
      {"longest key, branch", pkBranch, Format(kMaxIndexKeyLength, false), 1, 7},
      {"compressed leaf is full by bytes", pkLeaf, Format(10, true, kcLeadingBytes), 1, 0},
      {"raw data page", pkRawData, Format(68, false, kcBoth), 32, 0},
  };
  // Capacities follow from a 4083-byte body. An uncompressed leaf entry is the key plus a 4-byte
  // reference, so 4083 / 14 gives 291 for L 10. A counted branch adds 4 more bytes per entry, so
  // 4083 / 18 gives 226. Sys Text branches keep no counts, so 4083 / 72 gives 56. Compressed
  // leaves and raw pages report 0.
  for (const Row& row : rows) {
    auto page = MakePage(row.format, row.kind, 1, row.slot);
    EXPECT_EQ(page->Capacity(), row.capacity) << row.name;
  }
}

TEST(IndexPage, BindRefusesFormatsNoIndexHas) {
  // Refused: key length 0, one past the longest key, a 4-byte non-unique key and compression 4.
  TPageFormat bad[] = {Format(0), Format(kMaxIndexKeyLength + 1), Format(4, false),
                       Format(10, true, 4)};
  for (const TPageFormat& f : bad) {
    TPage page;
    EXPECT_EQ(RaisedCode([&] { page.Bind(1, 1, f); }), MOLVEX_INDEXCORRUPT) << f.KeyLength;
  }
  TPage page;
  // Slot 33 is refused, while slot 31 with a 5-byte non-unique key is accepted.
  EXPECT_EQ(RaisedCode([&] { page.Bind(1, 33, Format(10)); }), MOLVEX_INDEXCORRUPT);
  EXPECT_EQ(RaisedCode([&] { page.Bind(1, 31, Format(5, false)); }), 0);
}

TEST(IndexPage, StateChangesMarkThePageAndClearKeepsItsBinding) {
  auto page = MakePage(Format(4), pkLeaf, 9, 3);
  // Saving an image clears the modified flag, so the checks below start from an unmodified page.
  page->SaveToBuffer(std::vector<std::uint8_t>(kIndexPageSize).data());
  EXPECT_FALSE(page->Modified());
  page->SetKind(pkLeaf);
  page->SetPriorPage(0);
  page->SetNextPage(0);
  page->SetEntryCount(0);
  EXPECT_FALSE(page->Modified()) << "setting a field to its value changes nothing";
  page->SetNextPage(12);
  EXPECT_TRUE(page->Modified());

  Fill(*page, Tens());
  // The page is made free, pinned twice and unpinned once before Clear, which must reset the
  // content but keep the binding and the pins.
  page->SetFree(true);
  page->Pin();
  page->Pin();
  page->Unpin();
  page->Clear();
  EXPECT_EQ(page->EntryCount(), 0);
  // A cleared page reads as a root branch with no entries.
  EXPECT_EQ(page->Kind(), pkRootBranch);
  EXPECT_EQ(page->NextPage(), 0u);
  EXPECT_FALSE(page->IsFree());
  EXPECT_FALSE(page->Modified());
  EXPECT_EQ(page->Number(), 9u);
  EXPECT_EQ(page->Slot(), 3);
  EXPECT_EQ(page->KeyLength(), 4);
  EXPECT_EQ(page->PinCount(), 1) << "pins are not the page's content";
  page->Unpin();
  page->Unpin();
  EXPECT_EQ(page->PinCount(), 0) << "never below 0";
}

TEST(IndexPage, AssignCopiesContentButNotPins) {
  auto source = MakePage(Format(4, true, kcLeadingBytes), pkLeaf, 5);
  Fill(*source, Tens());
  source->SetNextPage(6);
  source->Pin();
  TPage copy;
  // The copy keeps its own two pins through Assign, and the source's pin is not added to them.
  copy.Pin();
  copy.Pin();
  copy.Assign(*source);
  EXPECT_EQ(copy.Number(), 5u);
  EXPECT_EQ(copy.EntryCount(), 5);
  EXPECT_EQ(copy.NextPage(), 6u);
  EXPECT_EQ(copy.PackedSize(), source->PackedSize());
  // Assign marks the copy modified, since its content changed.
  EXPECT_TRUE(copy.Modified());
  EXPECT_EQ(copy.PinCount(), 2);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(0, std::memcmp(copy.EntryKey(i), source->EntryKey(i), 4));
    EXPECT_EQ(copy.GetReference(i), source->GetReference(i));
  }
}

TEST(IndexPage, EntriesMoveAndPositionsFollow) {
  auto page = MakePage(Format(4), pkLeaf);
  int p = 0;
  page->InsertEntry(NumberKey(30).data(), p);
  EXPECT_EQ(p, 1);
  p = 0;
  page->InsertEntry(NumberKey(10).data(), p);
  EXPECT_EQ(p, 1);
  page->InsertEntry(NumberKey(20).data(), p);
  EXPECT_EQ(p, 2);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Key(page->EntryKey(i), page->EntryKey(i) + 4), NumberKey(10 * i));
  // Inserting a copy of its own first key while the array grows.
  for (int n = 0; n < 400; ++n) {
    p = 0;
    // EntryKey(1) points into the page's own entries. Inserting that key at the front 400 times
    // checks that it is read correctly even while the entries are moved.
    page->InsertEntry(page->EntryKey(1), p);
  }
  EXPECT_EQ(Key(page->EntryKey(400), page->EntryKey(400) + 4), NumberKey(10));
  // Removing entry 1 until three entries remain takes away the 400 copies and leaves the original
  // 10, 20 and 30.
  while (page->EntryCount() > 3) {
    p = 1;
    page->RemoveEntry(p);
  }
  p = 3;
  page->RemoveEntry(p);
  EXPECT_EQ(p, 2) << "clipped to the new count";
  // Removing entry 3 when only two remain, and inserting after position -1, both raise index
  // corruption.
  EXPECT_EQ(RaisedCode([&] { int bad = 3; page->RemoveEntry(bad); }), MOLVEX_INDEXCORRUPT);
  EXPECT_EQ(RaisedCode([&] { int bad = -1; page->InsertEntry(NumberKey(1).data(), bad); }),
            MOLVEX_INDEXCORRUPT);
}

TEST(IndexPage, KeyCountsOfLeavesAndBranches) {
  auto leaf = MakePage(Format(4), pkLeaf);
  Fill(*leaf, Tens());
  // Each leaf entry counts as one key whatever count was set, so the five keys give 5 and three
  // keys lie before entry 4.
  EXPECT_EQ(leaf->GetSubtreeCount(2), 1u);
  EXPECT_EQ(leaf->KeyCount(), 5u);
  EXPECT_EQ(leaf->CountBefore(4), 3u);

  auto branch = MakePage(Format(4), pkBranch);
  Fill(*branch, Tens());
  branch->SetSubtreeCount(5, 100);
  // Four entries of 3 plus the 100 set on entry 5 make 112, and two entries of 3 lie before entry
  // 3, making 6.
  EXPECT_EQ(branch->KeyCount(), 112u);
  EXPECT_EQ(branch->CountBefore(1), 0u);
  EXPECT_EQ(branch->CountBefore(3), 6u);

  auto noCounts = MakePage(Format(4, true, kcNone, true), pkBranch);
  Fill(*noCounts, Tens());
  // A format without counts reads every subtree count as 0.
  EXPECT_EQ(noCounts->GetSubtreeCount(1), 0u);
  EXPECT_EQ(noCounts->KeyCount(), 0u);

  auto empty = MakePage(Format(4), pkBranch);
  empty->SetSubtreeCount(1, 5);  // nothing on an empty page
  EXPECT_EQ(empty->KeyCount(), 0u);
}

// One search on one page: what it is asked and what it answers.
struct SearchRow {
  const char* member;
  bool leaf;
  std::uint32_t key;
  int position;
  bool result;
  std::uint32_t countAdded;
};

// Position and count start at -7 and 1000, so a search that leaves them untouched is caught. The
// count check compares only what was added to 1000.
void RunSearch(const TPage& page, const SearchRow& row) {
  TBytewiseCursor cursor;
  Key key = NumberKey(row.key);
  std::string m = row.member;
  int position = -7;
  bool result = false;
  std::uint32_t count = 1000;
  if (m == "FindKey") {
    result = page.FindKey(cursor, key.data(), position);
  } else if (m == "FindInsertPosition") {
    page.FindInsertPosition(cursor, key.data(), position);
  } else if (m == "FindDeletePosition") {
    page.FindDeletePosition(cursor, key.data(), position);
  } else if (m == "FindKeyCounting after") {
    result = page.FindKeyCounting(cursor, key.data(), true, position, count);
  } else if (m == "FindKeyCounting") {
    result = page.FindKeyCounting(cursor, key.data(), false, position, count);
  } else if (m == "FindNearestCounting") {
    page.FindNearestCounting(cursor, key.data(), position, count);
  } else if (m == "FindLastCounting") {
    page.FindLastCounting(cursor, key.data(), position, count);
  }
  std::string what = m + (row.leaf ? " in a leaf for " : " in a branch for ") + std::to_string(row.key);
  EXPECT_EQ(position, row.position) << what;
  EXPECT_EQ(result, row.result) << what;
  EXPECT_EQ(count - 1000, row.countAdded) << what;
}

// Entries 10, 20, 30, 40, 50; each branch entry counts 3 keys.
TEST(IndexPage, SearchesLandWhereTheCursorExpects) {
  // In a leaf each entry passed adds 1 to the count, and in a branch each adds 3. So
  // FindKeyCounting after 30 in the branch passes two entries and adds 6.
  const SearchRow rows[] = {
      {"FindKey", true, 30, 3, true, 0},
      {"FindKey", true, 25, 2, false, 0},
      {"FindKey", true, 5, 1, false, 0},
      {"FindKey", true, 55, 5, false, 0},
      {"FindKey", false, 30, 3, false, 0},  // exact only counts in a leaf
      {"FindKey", false, 25, 2, false, 0},
      {"FindInsertPosition", true, 30, 3, false, 0},
      {"FindInsertPosition", true, 25, 2, false, 0},
      {"FindInsertPosition", true, 5, 0, false, 0},
      {"FindInsertPosition", false, 55, 5, false, 0},
      {"FindDeletePosition", true, 5, 1, false, 0},
      {"FindDeletePosition", false, 45, 4, false, 0},
      {"FindKeyCounting after", true, 30, 3, true, 2},
      {"FindKeyCounting after", true, 25, 3, false, 2},  // first entry above the key
      {"FindKeyCounting after", true, 35, 4, false, 3},
      {"FindKeyCounting after", true, 5, 1, false, 0},
      {"FindKeyCounting after", true, 55, 1, false, 0},  // nothing above it here
      {"FindKeyCounting", true, 25, 2, false, 1},        // last entry below the key
      {"FindKeyCounting", true, 15, 1, false, 0},
      {"FindKeyCounting", true, 55, 5, false, 4},
      {"FindKeyCounting after", false, 30, 3, true, 6},  // exact in any page
      {"FindKeyCounting after", false, 25, 2, false, 3},
      {"FindKeyCounting after", false, 5, 1, false, 0},
      {"FindKeyCounting after", false, 55, 5, false, 12},
      {"FindNearestCounting", true, 25, 3, false, 2},
      {"FindNearestCounting", true, 50, 5, false, 4},
      {"FindNearestCounting", true, 55, 1, false, 0},
      {"FindNearestCounting", false, 25, 2, false, 3},
      {"FindNearestCounting", false, 5, 1, false, 0},
      {"FindLastCounting", true, 25, 2, false, 1},
      {"FindLastCounting", true, 5, 1, false, 0},
      {"FindLastCounting", false, 55, 5, false, 12},
  };
  auto leaf = MakePage(Format(4), pkLeaf);
  auto branch = MakePage(Format(4), pkBranch);
  Fill(*leaf, Tens());
  Fill(*branch, Tens());
  for (const SearchRow& row : rows) RunSearch(row.leaf ? *leaf : *branch, row);
}

TEST(IndexPage, SearchingAnEmptyPageIsACorruptIndex) {
  auto page = MakePage(Format(4), pkLeaf);
  TBytewiseCursor cursor;
  Key key = NumberKey(1);
  int position = 0;
  std::uint32_t count = 0;
  // Each of these raises index corruption on a page with no entries.
  std::function<void()> refused[] = {
      [&] { page->FindKey(cursor, key.data(), position); },
      [&] { page->FindInsertPosition(cursor, key.data(), position); },
      [&] { page->FindDeletePosition(cursor, key.data(), position); },
      [&] { page->FindKeyCounting(cursor, key.data(), true, position, count); },
      [&] { page->CountRecordRun(5, true, 1); },
  };
  for (auto& action : refused) EXPECT_EQ(RaisedCode(action), MOLVEX_INDEXCORRUPT);
  // The nearest and last searches have no such test.
  page->FindNearestCounting(cursor, key.data(), position, count);
  page->FindLastCounting(cursor, key.data(), position, count);
  // Both searches leave position 1 and the count still at 0.
  EXPECT_EQ(position, 1);
  EXPECT_EQ(count, 0u);
}

TEST(IndexPage, FirstAndLastCounting) {
  auto branch = MakePage(Format(4), pkBranch);
  Fill(*branch, Tens());
  int position = 0;
  std::uint32_t count = 40;
  // The count starts at 40 to show that FirstCounting sets it rather than adding to it: the search
  // lands on entry 1 with count 1.
  branch->FirstCounting(position, count);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(count, 1u);
  // LastCounting lands on entry 5 with 13: the four earlier subtrees of 3 keys each, plus one.
  branch->LastCounting(position, count);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(count, 13u);
}

TEST(IndexPage, ScanForKeyWalksUpToTheUpperKey) {
  // Each row gives the key, whether the scan stops at the first entry above it, the upper key that
  // ends the walk, and the expected result, position and count added.
  struct Row {
    bool leaf;
    std::uint32_t key;
    bool stopAtGreater;
    std::uint32_t upper;
    bool result;
    int position;
    std::uint32_t countAdded;
  } rows[] = {
      {true, 30, false, 99, true, 3, 2},
      {true, 25, false, 99, false, 2, 1},  // ends on the last entry below
      {true, 25, true, 99, false, 3, 2},   // stops at the first entry above
      {true, 55, false, 99, false, 5, 4},
      {true, 5, false, 99, false, 1, 0},
      {true, 45, false, 35, false, 3, 2},  // 40 lies past the upper key
      {false, 30, false, 99, false, 3, 6},
      {false, 25, false, 99, false, 2, 3},
      {false, 55, false, 99, false, 5, 12},
      {false, 5, false, 99, false, 1, 0},
  };
  auto leaf = MakePage(Format(4), pkLeaf);
  auto branch = MakePage(Format(4), pkBranch);
  Fill(*leaf, Tens());
  Fill(*branch, Tens());
  TBytewiseCursor cursor;
  for (const auto& row : rows) {
    Key key = NumberKey(row.key), upper = NumberKey(row.upper);
    int position = 0;
    // The count starts at 100, and each row gives what the scan adds to it.
    std::uint32_t count = 100;
    bool result = (row.leaf ? *leaf : *branch)
                      .ScanForKey(cursor, key.data(), row.stopAtGreater, position, count, upper.data());
    std::string what = std::string(row.leaf ? "leaf " : "branch ") + std::to_string(row.key);
    EXPECT_EQ(result, row.result) << what;
    EXPECT_EQ(position, row.position) << what;
    EXPECT_EQ(count - 100, row.countAdded) << what;
  }
}

TEST(IndexPage, CountRecordRunFollowsConsecutiveRecordNumbers) {
  auto leaf = MakePage(Format(4), pkLeaf);
  Fill(*leaf, Tens(), 5);  // record numbers 5, 6, 7, 8, 9
  // The references become 5, 6, 7, 11 and 12, so a run of three breaks at 11.
  leaf->SetReference(4, 11);
  leaf->SetReference(5, 12);
  // Forward from entry 1, the references 5, 6 and 7 make 3 before 11 breaks the run.
  EXPECT_EQ(leaf->CountRecordRun(10, true, 1), 3);
  // A limit of 2 cuts the same run to 2.
  EXPECT_EQ(leaf->CountRecordRun(2, true, 1), 2);
  EXPECT_EQ(leaf->CountRecordRun(10, true, 4), 2);
  // Backward from entry 3, the references 7, 6 and 5 make 3, while from entry 4 the reference 11
  // stands alone.
  EXPECT_EQ(leaf->CountRecordRun(10, false, 3), 3);
  EXPECT_EQ(leaf->CountRecordRun(10, false, 4), 1);
  EXPECT_EQ(leaf->CountRecordRun(0, true, 1), 0);
  // Starting at entry 6 of a five-entry page raises index corruption.
  EXPECT_EQ(RaisedCode([&] { leaf->CountRecordRun(3, true, 6); }), MOLVEX_INDEXCORRUPT);
}

TEST(IndexPage, CollectRecordsStopsAtTheUpperKey) {
  auto leaf = MakePage(Format(4), pkLeaf);
  Fill(*leaf, Tens(), 3);  // records 3, 4, 5, 6, 7
  TBytewiseCursor cursor;
  TRecordsBitmap bitmap;
  // Records 1 to 10 fit the bitmap, but the reference 11 set later does not.
  bitmap.SetRecordCount(10);
  struct Row {
    int from;
    std::uint32_t upper;
    bool result;
    int position;
    std::vector<int> records;
  } rows[] = {
      {2, 35, false, 4, {4, 5}},     // stops before the first key above the bound
      {1, 99, true, 5, {3, 4, 5, 6, 7}},  // the whole page; the next leaf may hold more
      {5, 45, false, 5, {}},         // the last key is already above the bound
      {4, 50, true, 5, {6, 7}},
  };
  for (const Row& row : rows) {
    // The bitmap is cleared for each row, so each row's set holds only its own records.
    bitmap.Clear();
    Key upper = NumberKey(row.upper);
    int position = row.from;
    // The result is true when the walk passes the page's last entry without meeting a key above
    // the bound. The bound itself is inclusive, as the row with upper 50 shows by collecting
    // record 7.
    EXPECT_EQ(leaf->CollectRecords(cursor, upper.data(), position, bitmap), row.result) << row.upper;
    EXPECT_EQ(position, row.position) << row.upper;
    std::vector<int> set;
    for (int r = 1; r <= 10; ++r)
      if (bitmap.IsSet(r)) set.push_back(r);
    EXPECT_EQ(set, row.records) << row.upper;
  }
  // A record number past the bitmap's records comes from a damaged index.
  leaf->SetReference(2, 11);
  Key upper = NumberKey(99);
  int position = 1;
  EXPECT_EQ(RaisedCode([&] { leaf->CollectRecords(cursor, upper.data(), position, bitmap); }),
            MOLVEX_INDEXCORRUPT);
}

// --- Images -------------------------------------------------------------------

using Image = std::vector<std::uint8_t>;

Image SaveImage(TPage& page) {
  Image image(kIndexPageSize);
  page.SaveToBuffer(image.data());
  return image;
}

// Compares the entry count, then the key bytes, references and subtree counts entry by entry,
// stopping at the first difference.
void ExpectSameEntries(const TPage& a, const TPage& b, const std::string& what) {
  ASSERT_EQ(a.EntryCount(), b.EntryCount()) << what;
  for (int i = 1; i <= a.EntryCount(); ++i) {
    ASSERT_EQ(0, std::memcmp(a.EntryKey(i), b.EntryKey(i), a.KeyLength())) << what << " entry " << i;
    ASSERT_EQ(a.GetReference(i), b.GetReference(i)) << what << " entry " << i;
    ASSERT_EQ(a.GetSubtreeCount(i), b.GetSubtreeCount(i)) << what << " entry " << i;
  }
}

// Keys like those of real indexes: a few shared leading bytes, text of
// varying length padded with zeros, and in a non-unique index a record
// number at the end.
// Short keys have few such values: at most n distinct keys are returned.
std::vector<Key> RandomKeys(std::mt19937& rng, std::uint16_t length, bool unique, std::size_t n) {
  // A set drops duplicate keys and returns the rest in sorted order, which suits Fill, since Fill
  // only appends.
  std::set<Key> keys;
  // A non-unique key keeps its last four bytes for the record number, so only the body takes text.
  std::size_t body = unique ? length : length - 4u;
  // Attempts are capped at 20 n, so the loop ends even for short keys that have few possible
  // values.
  for (std::size_t attempt = 0; keys.size() < n && attempt < 20 * n; ++attempt) {
    Key k(length, 0);
    k[0] = 1;
    // The text length is random and below the body length, so the bytes after the text stay zero
    // and form trailing-zero runs. Using only a, b and c makes neighbouring keys share prefixes.
    std::size_t text = rng() % body;
    for (std::size_t i = 1; i < text; ++i) k[i] = std::uint8_t('a' + rng() % 3);
    if (!unique)
      for (std::size_t i = body; i < length; ++i) k[i] = std::uint8_t(rng() % 4);
    keys.insert(k);
  }
  return {keys.begin(), keys.end()};
}

TEST(IndexPageImage, EntriesRoundTripUnderEveryCompression) {
  std::mt19937 rng(7);
  // Covers every compression, both uniqueness settings and key lengths 6, 21 and 300.
  for (std::uint8_t compression = kcNone; compression <= kcBoth; ++compression)
    for (bool unique : {true, false})
      for (std::uint16_t length : {6, 21, 300}) {
        TPageFormat format = Format(length, unique, compression);
        auto leaf = MakePage(format, pkLeaf);
        for (const Key& k : RandomKeys(rng, length, unique, 800)) {
          int p = leaf->EntryCount();
          leaf->InsertEntry(k.data(), p);
          leaf->SetReference(p, rng());
          leaf->ComputePackedSize();
          // Entries are appended until the packed leaf no longer fits, and the one that overflowed
          // is removed again so the page can be saved.
          if (leaf->IsOverfull()) {
            leaf->RemoveEntry(p);
            leaf->ComputePackedSize();
            break;
          }
        }
        std::string what = "compression " + std::to_string(compression) + (unique ? " unique" : "") +
                           " L " + std::to_string(length);
        Image image = SaveImage(*leaf);
        // The reading page is bound as a root branch, so the kind it ends up with must come from
        // the image.
        auto back = MakePage(format, pkRootBranch);
        back->LoadFromBuffer(image.data(), false);
        EXPECT_EQ(back->Kind(), pkLeaf) << what;
        EXPECT_EQ(back->PackedSize(), leaf->PackedSize()) << what;
        ExpectSameEntries(*leaf, *back, what);
        // An uncompressed leaf uses the key plus a 4-byte reference per entry, while a compressed
        // one uses its packed size. Every byte after that must be zero.
        std::size_t used = compression == kcNone ? leaf->EntryCount() * (length + 4u) : leaf->PackedSize();
        EXPECT_TRUE(std::all_of(image.begin() + std::ptrdiff_t(kPageHeaderSize + used), image.end(),
                                [](std::uint8_t b) { return b == 0; }))
            << what << ": the rest of the page is zero";
      }
  // A branch filled to capacity must round trip both with and without subtree counts.
  for (bool noCounts : {false, true}) {
    TPageFormat format = Format(21, false, kcBoth, noCounts);
    auto branch = MakePage(format, pkRootBranch);
    std::vector<Key> keys = RandomKeys(rng, 21, false, std::size_t(branch->Capacity()));
    Fill(*branch, keys);
    Image image = SaveImage(*branch);
    auto back = MakePage(format, pkLeaf);
    back->LoadFromBuffer(image.data(), false);
    ExpectSameEntries(*branch, *back, noCounts ? "branch without counts" : "branch");
  }
}

// Entries are held at the stride of the page's kind: a change of kind or of
// compression moves them, keeping every key and reference.
TEST(IndexPageImage, EntriesKeepTheirKeysAcrossKindsAndFormats) {
  std::mt19937 rng(11);
  const std::vector<Key> keys = RandomKeys(rng, 12, false, 40);
  auto expectKeys = [&](const TPage& page, const std::string& what) {
    ASSERT_EQ(page.EntryCount(), int(keys.size())) << what;
    for (int i = 1; i <= page.EntryCount(); ++i) {
      ASSERT_EQ(0, std::memcmp(page.EntryKey(i), keys[std::size_t(i) - 1].data(), 12)) << what << " entry " << i;
      ASSERT_EQ(page.GetReference(i), 100u + std::uint32_t(i) - 1) << what << " entry " << i;
    }
  };
  for (std::uint8_t compression = kcNone; compression <= kcBoth; ++compression) {
    const std::string what = "compression " + std::to_string(compression);
    auto page = MakePage(Format(12, false, compression), pkLeaf);
    Fill(*page, keys, 100);
    // Changing the kind changes the entry stride, and the keys and references must move with it.
    page->SetKind(pkRootBranch);
    expectKeys(*page, what + " as a branch");
    // Counts of 2 on each entry give twice the number of keys once the page is a branch.
    for (int i = 1; i <= page->EntryCount(); ++i) page->SetSubtreeCount(i, 2);
    EXPECT_EQ(page->KeyCount(), 2u * keys.size()) << what;
    page->SetKind(pkLeaf);
    expectKeys(*page, what + " as a leaf again");
    // Another compression of the same key length keeps the entries.
    page->Bind(1, 1, Format(12, false, std::uint8_t(kcBoth - compression)));
    expectKeys(*page, what + " bound to another compression");
    auto back = MakePage(Format(12, false, std::uint8_t(kcBoth - compression)), pkRootBranch);
    back->LoadFromBuffer(SaveImage(*page).data(), false);
    expectKeys(*back, what + " read back");
  }
}

// A cached leaf costs what its page in the file holds: a full leaf of
// 4-byte keys keeps about 4 KB of entries, not a wider stride.
TEST(IndexPageImage, AFullLeafHoldsAboutOnePageOfEntries) {
  auto leaf = MakePage(Format(4), pkLeaf);
  std::vector<Key> keys;
  for (int v = 0; v < leaf->Capacity(); ++v) keys.push_back(NumberKey(std::uint32_t(v)));
  Fill(*leaf, keys);
  auto back = MakePage(Format(4), pkRootBranch);
  back->LoadFromBuffer(SaveImage(*leaf).data(), false);
  EXPECT_EQ(back->EntryCount(), leaf->Capacity());
  // Held memory stays within the object, one page and 256 bytes, both for the page built in memory
  // and for the one read back.
  EXPECT_LE(back->HeldBytes(), sizeof(TPage) + kIndexPageSize + 256);
  EXPECT_LE(leaf->HeldBytes(), sizeof(TPage) + kIndexPageSize + 256);
}

TEST(IndexPageImage, AHalfFullLeafReadBackTakesHalfAPageAndGrowsToAFullOne) {
  auto full = MakePage(Format(4), pkLeaf);
  auto half = MakePage(Format(4), pkLeaf);
  std::vector<Key> lower;
  std::vector<Key> upper;
  for (int v = 0; v < full->Capacity(); ++v) {
    (v < full->Capacity() / 2 ? lower : upper).push_back(NumberKey(std::uint32_t(v)));
  }
  // The upper half continues the reference numbering, so the two fills together match a single
  // fill of the full page.
  Fill(*full, lower);
  Fill(*full, upper, std::uint32_t(lower.size()) + 1);
  Fill(*half, lower);
  // One object reads the full page, then the half one, as a cache reuses it.
  auto back = MakePage(Format(4), pkRootBranch);
  back->LoadFromBuffer(SaveImage(*full).data(), false);
  back->LoadFromBuffer(SaveImage(*half).data(), false);
  EXPECT_EQ(back->EntryCount(), int(lower.size()));
  // Read after the full image, the half image leaves held memory under three quarters of a page.
  EXPECT_LE(back->HeldBytes(), sizeof(TPage) + kIndexPageSize * 3 / 4);
  Fill(*back, upper, std::uint32_t(lower.size()) + 1);
  // Appending the upper half again gives the same image as the full page.
  EXPECT_EQ(SaveImage(*back), SaveImage(*full));
}

// The write buffer of a run holds the images written before: an image
// written over them is the image written into zeros.
TEST(IndexPageImage, AnImageWrittenOverOldBytesIsTheSame) {
  auto leaf = MakePage(Format(4), pkLeaf);
  Fill(*leaf, Tens());
  Key text(30, 0);
  std::memcpy(text.data(), "\x01" "abc", 4);
  auto compressed = MakePage(Format(30, true, kcBoth), pkLeaf);
  Fill(*compressed, {text});
  auto empty = MakePage(Format(4), pkLeaf);
  auto freed = MakePage(Format(4), pkLeaf);
  Fill(*freed, Tens());
  freed->SetFree(true);
  for (TPage* page : {leaf.get(), compressed.get(), empty.get(), freed.get()}) {
    const Image clean = SaveImage(*page);
    // The buffer starts as 0xAA, and the image must still match the one written into zeros, so
    // every byte of the image is written.
    Image dirty(kIndexPageSize, 0xAA);
    page->SaveToBuffer(dirty.data());
    EXPECT_EQ(dirty, clean);
  }
}

TEST(IndexPageImage, KeysDifferingInTheLastByteTakeSixBytes) {
  TPageFormat format = Format(255, true, kcLeadingBytes);
  auto leaf = MakePage(format, pkLeaf);
  std::vector<Key> keys;
  for (int i = 0; i < 20; ++i) {
    Key k(255, 'x');
    k[254] = std::uint8_t('a' + i);
    keys.push_back(k);
  }
  Fill(*leaf, keys);
  // The first entry holds an S byte, 255 key bytes and a 4-byte reference, 260 bytes in all. Each
  // of the other 19 shares 254 bytes and stores S, one key byte and the reference, 6 bytes each,
  // so the total is 260 + 19 x 6 = 374.
  EXPECT_EQ(leaf->PackedSize(), (255 + 5) + 19 * 6);
  EXPECT_EQ(leaf->SharedPrefix(2), 254);
  Image image = SaveImage(*leaf);
  // Second entry: S, the last key byte, the record number.
  const std::uint8_t* second = image.data() + kPageHeaderSize + 260;
  EXPECT_EQ(second[0], 254);
  EXPECT_EQ(second[1], 'b');
  // Reference 2 shows in the first of its four bytes, little-endian.
  EXPECT_EQ(second[2], 2);
}

TEST(IndexPageImage, TrailingZerosPackAwayButRecordNumbersStayWhole) {
  Key text(30, 0);
  std::memcpy(text.data(), "\x01" "abc", 4);
  {
    auto leaf = MakePage(Format(30, true, kcTrailingZeros), pkLeaf);
    Fill(*leaf, {text});
    // The key is "\x01abc" followed by 26 zeros, so T is 26 and the entry stores T, four key bytes
    // and the reference: 9 bytes.
    EXPECT_EQ(leaf->TrailingZeros(1), 26);
    EXPECT_EQ(leaf->PackedSize(), 30 - 26 + 5);
  }
  // A non-unique key ends with its record number, zero bytes and all.
  Key withRecord = text;
  withRecord.insert(withRecord.end(), {0, 0, 1, 0});
  auto leaf = MakePage(Format(34, false, kcTrailingZeros), pkLeaf);
  Fill(*leaf, {withRecord}, 0x01020304);
  // Only the 30 bytes before the record number are packed, so T stays 26 even though the key ends
  // in a zero byte.
  EXPECT_EQ(leaf->TrailingZeros(1), 26);
  EXPECT_EQ(leaf->PackedSize(), 34 - 26 + 5);
  Image image = SaveImage(*leaf);
  // T, then the four text bytes, then the record number 0 0 1 0 in full, then the reference
  // 0x01020304 in little-endian order.
  const std::uint8_t expected[] = {26, 1, 'a', 'b', 'c', 0, 0, 1, 0, 4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(image.data() + kPageHeaderSize, expected, sizeof expected));
  auto back = MakePage(Format(34, false, kcTrailingZeros), pkLeaf);
  back->LoadFromBuffer(image.data(), false);
  ExpectSameEntries(*leaf, *back, "non-unique");
}

TEST(IndexPageImage, RunsLongerThan254AreRecordedAs254) {
  Key a(300, 'k'), b(300, 'k');
  b[299] = 'm';
  Key zeros(300, 0);
  zeros[0] = 'z';
  struct Row {
    std::uint8_t compression;
    std::vector<Key> keys;
    int entry;
    int shared, trailing;
  } rows[] = {
      {kcLeadingBytes, {a, b}, 2, 254, 0},
      {kcTrailingZeros, {zeros}, 1, 0, 254},
      {kcBoth, {zeros, zeros}, 2, 254, 46},
  };
  // S and T are single bytes capped at 254. Keys a and b share 299 bytes, and the zero key has 299
  // trailing zeros. In kcBoth the second copy shares 254 bytes and leaves its 46 remaining zeros
  // to T.
  for (const Row& row : rows) {
    TPageFormat format = Format(300, true, row.compression);
    auto leaf = MakePage(format, pkLeaf);
    Fill(*leaf, row.keys);
    EXPECT_EQ(leaf->SharedPrefix(row.entry), row.shared) << int(row.compression);
    EXPECT_EQ(leaf->TrailingZeros(row.entry), row.trailing) << int(row.compression);
    Image image = SaveImage(*leaf);
    auto back = MakePage(format, pkLeaf);
    back->LoadFromBuffer(image.data(), false);
    ExpectSameEntries(*leaf, *back, "compression " + std::to_string(row.compression));
  }
}

// 271 entries of 15 bytes and two smaller ones: a compressed leaf of
// exactly 4083 bytes, and one of 4084.
std::unique_ptr<TPage> LeafOfPackedSize(std::uint32_t size) {
  auto leaf = MakePage(Format(10, true, kcTrailingZeros), pkLeaf);
  std::vector<Key> keys;
  // These keys end in 1s and have no trailing zeros, so each entry is T, 10 key bytes and the
  // reference: 271 x 15 = 4065.
  for (int i = 0; i < 271; ++i) keys.push_back(Key{std::uint8_t(i >> 8), std::uint8_t(i), 1, 1, 1, 1, 1, 1, 1, 1});
  keys.push_back(Key{2, 0, 1, 1, 0, 0, 0, 0, 0, 0});                                   // T 6: 9 bytes
  // T 6 leaves 4 key bytes, which with T and the reference make 9 bytes. A 1 in byte 4 makes T 5
  // and the entry 10 bytes. So the total is 4065 + 9 + 9 = 4083, or 4084.
  keys.push_back(Key{2, 1, 1, 1, std::uint8_t(size == 4084 ? 1 : 0), 0, 0, 0, 0, 0});  // 10 or 9
  Fill(*leaf, keys);
  return leaf;
}

TEST(IndexPageImage, CompressedLeafOver4083BytesIsRefused) {
  auto fits = LeafOfPackedSize(4083);
  EXPECT_EQ(fits->PackedSize(), 4083);
  EXPECT_FALSE(fits->IsOverfull());
  Image image = SaveImage(*fits);
  // Bytes 11 and 12 hold the packed size, little-endian.
  EXPECT_EQ(image[11] | (image[12] << 8), 4083);

  auto over = LeafOfPackedSize(4084);
  EXPECT_EQ(over->PackedSize(), 4084);
  EXPECT_TRUE(over->IsOverfull());
  // Saving a leaf one byte over the 4083-byte body raises instead of producing an image.
  EXPECT_EQ(RaisedCode([&] { SaveImage(*over); }), MOLVEX_INDEXCORRUPT);
  // The same bytes claimed by an image are refused on reading.
  image[11] = 4084 & 0xFF;
  image[12] = 4084 >> 8;
  auto back = MakePage(Format(10, true, kcTrailingZeros), pkLeaf);
  EXPECT_EQ(RaisedCode([&] { back->LoadFromBuffer(image.data(), false); }), MOLVEX_INDEXCORRUPT);
}

TEST(IndexPageImage, OverfullBranchIsNeverWrittenPastThePage) {
  auto branch = MakePage(Format(10), pkBranch);
  std::mt19937 rng(3);
  // 227 entries, one more than the capacity of 226 for a counted branch with L 10.
  Fill(*branch, RandomKeys(rng, 10, true, 227));
  EXPECT_TRUE(branch->IsOverfull());
  EXPECT_EQ(RaisedCode([&] { SaveImage(*branch); }), MOLVEX_INDEXCORRUPT);
}

TEST(IndexPageImage, DamagedImagesAreRefused) {
  // A compressed leaf of a non-unique index (L 8) with three entries, and an
  // uncompressed branch.
  TPageFormat packed = Format(8, false, kcBoth);
  auto leaf = MakePage(packed, pkLeaf);
  Fill(*leaf, {Key{1, 'a', 'b', 0, 0, 0, 0, 1}, Key{1, 'a', 'c', 0, 0, 0, 0, 2},
               Key{1, 'b', 0, 0, 0, 0, 0, 3}});
  const Image leafImage = SaveImage(*leaf);
  // The packed size is kept so the rows below can move the stored size one byte either way.
  const std::uint16_t size = leaf->PackedSize();
  auto branch = MakePage(Format(10), pkBranch);
  const Image branchImage = SaveImage(*branch);

  // Byte 0 is the kind, bytes 1 and 2 the entry count, bytes 11 and 12 the packed size, and
  // entries start at 13 with S then T. The first leaf entry takes 13 bytes, so byte 26 is the
  // second entry's S.
  struct Row {
    const char* name;
    bool isLeaf;
    std::function<void(Image&)> damage;
  } rows[] = {
      {"kind 5", true, [](Image& i) { i[0] = 5; }},
      {"branch count above capacity", false, [](Image& i) { i[1] = 227; }},
      {"packed size 4084", true, [](Image& i) { i[11] = 0xF4; i[12] = 0x0F; }},
      {"more entries than bytes", true, [](Image& i) { i[1] = 200; }},
      {"first entry shares a prefix", true, [](Image& i) { i[13] = 1; }},
      {"S longer than the key", true, [](Image& i) { i[13 + 13] = 9; }},
      {"T longer than the key", true, [](Image& i) { i[14] = 9; }},
      {"packed size short of the entries", true, [&](Image& i) { i[11] = std::uint8_t(size - 1); }},
      {"packed size beyond the entries", true, [&](Image& i) { i[11] = std::uint8_t(size + 1); }},
  };
  for (const Row& row : rows) {
    // Each row damages a fresh copy of the good image.
    Image image = row.isLeaf ? leafImage : branchImage;
    row.damage(image);
    auto page = MakePage(row.isLeaf ? packed : Format(10), pkLeaf);
    EXPECT_EQ(RaisedCode([&] { page->LoadFromBuffer(image.data(), false); }), MOLVEX_INDEXCORRUPT)
        << row.name;
    EXPECT_EQ(page->EntryCount(), 0) << row.name << ": nothing half-decoded is left";
  }
}

TEST(IndexPageImage, FreePageReadsBackEmptyWithItsChainLink) {
  auto leaf = MakePage(Format(4), pkLeaf, 8);
  Fill(*leaf, Tens());
  leaf->SetNextPage(3);
  leaf->SetFree(true);
  Image image = SaveImage(*leaf);
  // Saving a free page writes no entries, giving a count of 0 and a zero body, but the next-page
  // link stays.
  EXPECT_EQ(image[1] | (image[2] << 8), 0);
  EXPECT_TRUE(std::all_of(image.begin() + kPageHeaderSize, image.end(), [](std::uint8_t b) { return b == 0; }));
  auto back = MakePage(Format(4), pkLeaf);
  back->LoadFromBuffer(image.data(), false);
  EXPECT_EQ(back->EntryCount(), 0);
  EXPECT_EQ(back->NextPage(), 3u);

  // Read as free, a page with entries gives only its header.
  leaf->SetFree(false);
  Image full = SaveImage(*leaf);
  // Reading with asFree keeps only the header fields, skips the entries in the image and does not
  // mark the page modified.
  back->LoadFromBuffer(full.data(), true);
  EXPECT_EQ(back->EntryCount(), 0);
  EXPECT_EQ(back->NextPage(), 3u);
  EXPECT_EQ(back->Kind(), pkLeaf);
  EXPECT_FALSE(back->Modified());
}

TEST(IndexPageImage, RawDataPageKeepsAll4083Bytes) {
  TPageFormat format = Format(68, false, kcBoth);
  auto raw = MakePage(format, pkRawData, 4, 32);
  for (std::uint32_t i = 0; i < kPageDataSize; ++i) raw->RawData()[i] = std::uint8_t(i * 7 + 1);
  raw->SetEntryCount(1);
  raw->SetNextPage(9);
  Image image = SaveImage(*raw);
  EXPECT_EQ(image[kIndexPageSize - 1], std::uint8_t((kPageDataSize - 1) * 7 + 1));
  auto back = MakePage(format, pkLeaf, 4, 32);
  back->LoadFromBuffer(image.data(), false);
  EXPECT_EQ(back->Kind(), pkRawData);
  EXPECT_EQ(back->NextPage(), 9u);
  EXPECT_EQ(0, std::memcmp(back->RawData(), image.data() + kPageHeaderSize, kPageDataSize));
  TBytewiseCursor cursor;
  int position;
  EXPECT_EQ(RaisedCode([&] { back->FindKey(cursor, image.data(), position); }), MOLVEX_INDEXCORRUPT)
      << "a raw data page is not searched";
}

TEST(IndexPageImage, EncryptedTablesEncipherTheWholeImage) {
  TMemoryPageStore store(Format(4, true, kcLeadingBytes));
  TPage page(&store);
  page.Bind(1, 1, store.Format);
  page.SetKind(pkLeaf);
  Fill(page, Tens());
  Image plain = SaveImage(page);

  // With the store marked encrypted, SaveToBuffer enciphers the image, and the expected bytes come
  // from running EncryptBuffer over the whole plain image.
  store.Encrypted = true;
  Image secret = SaveImage(page);
  Image expected = plain;
  EncryptBuffer(expected.data(), kIndexPageSize, DataKeyBytes);
  EXPECT_EQ(secret, expected) << "the whole image, header included, under the data key pair";
  TPage back(&store);
  back.Bind(1, 1, store.Format);
  // LoadFromBuffer through the same store deciphers the image before decoding it.
  back.LoadFromBuffer(secret.data(), false);
  ExpectSameEntries(page, back, "deciphered");
}

TEST(PageStack, KeepsFourSparesAndHandsThemOutCleared) {
  TPageStack stack(nullptr);
  std::vector<std::unique_ptr<TPage>> pages;
  // Five pops from an empty stack make five new objects.
  for (int i = 0; i < 5; ++i) pages.push_back(stack.Pop());
  TPage* first = pages[0].get();
  first->Bind(3, 1, Format(4));
  first->SetKind(pkLeaf);
  first->SetNextPage(4);
  first->Pin();
  for (auto& page : pages) {
    // Push takes ownership and nulls the caller's pointer. Once four spares are held, a further
    // pushed object is destroyed.
    stack.Push(page);
    EXPECT_EQ(page, nullptr);
  }
  EXPECT_EQ(stack.Count(), 4u) << "the fifth object is destroyed";
  std::unique_ptr<TPage> again;
  // Pops come back last in, first out, so the fourth pop returns the first page pushed, with its
  // kind, link and pins cleared.
  for (int i = 0; i < 4; ++i) again = stack.Pop();
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(again->Kind(), pkRootBranch);
  EXPECT_EQ(again->NextPage(), 0u);
  EXPECT_EQ(again->PinCount(), 0);
  EXPECT_EQ(stack.Count(), 0u);
  EXPECT_NE(stack.Pop(), nullptr) << "an empty pool makes a new object";
}

}  // namespace index_page_test
}  // namespace molvex
