// Tree operations of index pages, driven by the harness's key insertion and
// deletion over an in-memory page store, with the whole tree checked after
// the changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "engine/storage/index_page.h"
#include "engine/storage/tests/page_harness.h"
#include "engine/storage/text_words.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace molvex {
namespace index_page_tree_test {

using lumora::testing::CheckTree;
using lumora::testing::Key;
using lumora::testing::TBytewiseCursor;
using lumora::testing::TMemoryPageStore;
using lumora::testing::TreeDelete;
using lumora::testing::TreeInsert;
using lumora::testing::TreeSequenceNumber;
using lumora::testing::TTreeShape;

TPageFormat Format(std::uint16_t length, bool unique, std::uint8_t compression,
                   bool noCounts = false) {
  TPageFormat f;
  f.KeyLength = length;
  f.Unique = unique;
  f.Compression = compression;
  f.NoCounts = noCounts;
  return f;
}

// Key of the given length whose leading bytes hold v big-endian.
Key NumberKey(std::uint16_t length, std::uint32_t v) {
  Key k(length, 0);
  for (int i = 0; i < 4; ++i) k[i] = std::uint8_t(v >> (24 - 8 * i));
  k[length - 1] = 1;  // not all zeros, so trailing-zero packing has work
  return k;
}

void InsertNumbers(TMemoryPageStore& store, TBytewiseCursor& cursor, std::uint32_t from,
                   std::uint32_t to, std::uint32_t step = 1) {
  for (std::uint32_t v = from; v <= to; v += step)
    TreeInsert(store, cursor, NumberKey(store.Format.KeyLength, v), v);
}

TEST(IndexPageTree, FirstInsertionMakesARootLeaf) {
  TMemoryPageStore store(Format(10, true, kcNone));
  TBytewiseCursor cursor;
  TreeInsert(store, cursor, NumberKey(10, 5), 5);
  ASSERT_NE(store.Root, 0u);
  TPage* root = store.Find(store.Root);
  EXPECT_EQ(root->Kind(), pkRootLeaf);
  EXPECT_EQ(root->EntryCount(), 1);
  EXPECT_EQ(root->GetReference(1), 5u);
  EXPECT_EQ(CheckTree(store), "");
}

TEST(IndexPageTree, FullRootBranchSplitsInto114And113UnderANewRoot) {
  TMemoryPageStore store(Format(10, true, kcNone));
  TBytewiseCursor cursor;
  TPage* branch = nullptr;
  store.AllocatePage(cursor, branch);
  ASSERT_EQ(branch->Capacity(), 226);
  int p = 0;
  for (std::uint32_t i = 1; i <= 226; ++i) {
    branch->InsertEntry(NumberKey(10, 2 * i).data(), p);
    branch->SetReference(p, 1000 + i);
    branch->SetSubtreeCount(p, 1);
  }
  branch->SetKind(pkRootBranch);
  store.Root = branch->Number();

  cursor.Path.Level = 1;
  cursor.Path.UpperPage[1] = 0;
  cursor.Path.Entry[1] = 226;
  branch->InsertKey(cursor, NumberKey(10, 999).data(), 1, 2000);
  store.ReleasePage(branch);

  TPage* root = store.Find(store.Root);
  ASSERT_NE(root, branch);
  EXPECT_EQ(root->Kind(), pkRootBranch);
  ASSERT_EQ(root->EntryCount(), 2);
  TPage* left = store.Find(root->GetReference(1));
  TPage* right = store.Find(root->GetReference(2));
  EXPECT_EQ(left, branch);
  EXPECT_EQ(left->EntryCount(), 114);
  EXPECT_EQ(right->EntryCount(), 113);
  EXPECT_EQ(left->Kind(), pkBranch);
  EXPECT_EQ(right->Kind(), pkBranch);
  EXPECT_EQ(0, std::memcmp(root->EntryKey(1), left->EntryKey(1), 10));
  EXPECT_EQ(0, std::memcmp(root->EntryKey(2), right->EntryKey(1), 10));
  EXPECT_EQ(root->GetSubtreeCount(1) + root->GetSubtreeCount(2), 227u);
  EXPECT_EQ(left->NextPage(), right->Number());
  EXPECT_EQ(right->PriorPage(), left->Number());
  EXPECT_EQ(store.TotalPins(), 0u);
}

TEST(IndexPageTree, SmallestKeyBecomesTheFirstKeyOfTheLeftmostPath) {
  TMemoryPageStore store(Format(200, true, kcNone));
  TBytewiseCursor cursor;
  InsertNumbers(store, cursor, 100, 1300, 2);
  TTreeShape shape;
  ASSERT_EQ(CheckTree(store, &shape), "");
  ASSERT_GE(shape.Levels.size(), 3u);

  Key smallest = NumberKey(200, 1);
  TreeInsert(store, cursor, smallest, 1);
  ASSERT_EQ(CheckTree(store, &shape), "");
  for (const auto& level : shape.Levels) {
    TPage* leftmost = store.Find(level.front());
    EXPECT_EQ(0, std::memcmp(leftmost->EntryKey(1), smallest.data(), 200)) << leftmost->Number();
  }
}

TEST(IndexPageTree, DeletingTheOnlyKeyFreesTheRootLeaf) {
  for (std::uint8_t compression : {kcNone, kcBoth}) {
    TMemoryPageStore store(Format(10, true, compression));
    TBytewiseCursor cursor;
    TreeInsert(store, cursor, NumberKey(10, 5), 5);
    std::uint32_t root = store.Root;
    EXPECT_FALSE(TreeDelete(store, cursor, NumberKey(10, 6)));
    EXPECT_TRUE(TreeDelete(store, cursor, NumberKey(10, 5)));
    EXPECT_EQ(store.Root, 0u);
    EXPECT_EQ(store.FreeHead, root);
    EXPECT_TRUE(store.Find(root)->IsFree());
    EXPECT_EQ(CheckTree(store), "");
  }
}

// Deleting every key of a three-level tree, checking the tree after each
// deletion: every collapse leaves a root of kind 0 or 3, and at the end all
// pages are on the free chain.
TEST(IndexPageTree, DeletionsShrinkTheTreeLevelByLevel) {
  for (std::uint8_t compression : {kcNone, kcLeadingBytes}) {
    TMemoryPageStore store(Format(300, true, compression));
    TBytewiseCursor cursor;
    InsertNumbers(store, cursor, 1, 200);
    TTreeShape shape;
    ASSERT_EQ(CheckTree(store, &shape), "");
    std::size_t levels = shape.Levels.size();
    ASSERT_GE(levels, 3u);
    std::vector<std::uint32_t> order;
    for (std::uint32_t v = 1; v <= 200; ++v) order.push_back(v);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    std::set<std::size_t> collapsedTo;
    for (std::uint32_t v : order) {
      ASSERT_TRUE(TreeDelete(store, cursor, NumberKey(300, v))) << v;
      ASSERT_EQ(CheckTree(store, &shape), "") << "after deleting " << v;
      if (shape.Levels.size() < levels) {
        levels = shape.Levels.size();
        if (levels > 0) {
          collapsedTo.insert(levels);
          EXPECT_EQ(store.Find(store.Root)->Kind(), levels == 1 ? pkRootLeaf : pkRootBranch);
        }
      }
    }
    EXPECT_TRUE(collapsedTo.count(1) && collapsedTo.count(2)) << int(compression);
    EXPECT_EQ(store.Root, 0u);
    EXPECT_EQ(shape.FreePages, store.Pages.size());
  }
}

TEST(IndexPageTree, EmptyCompressedLeafIsUnlinkedButOneWithEntriesStays) {
  TMemoryPageStore store(Format(100, true, kcLeadingBytes));
  TBytewiseCursor cursor;
  InsertNumbers(store, cursor, 1, 200);
  TTreeShape shape;
  ASSERT_EQ(CheckTree(store, &shape), "");
  ASSERT_EQ(shape.Levels.size(), 2u);
  ASSERT_GE(shape.Levels[1].size(), 3u);
  TPage* root = store.Find(store.Root);
  int rootEntries = root->EntryCount();
  TPage* middle = store.Find(shape.Levels[1][1]);
  std::uint32_t left = middle->PriorPage(), right = middle->NextPage();
  std::vector<Key> keys;
  for (int i = 1; i <= middle->EntryCount(); ++i)
    keys.emplace_back(middle->EntryKey(i), middle->EntryKey(i) + 100);

  for (std::size_t i = 0; i + 1 < keys.size(); ++i) ASSERT_TRUE(TreeDelete(store, cursor, keys[i]));
  EXPECT_EQ(middle->EntryCount(), 1) << "never merged";
  EXPECT_EQ(root->EntryCount(), rootEntries);
  ASSERT_EQ(CheckTree(store), "");

  ASSERT_TRUE(TreeDelete(store, cursor, keys.back()));
  EXPECT_TRUE(middle->IsFree());
  EXPECT_EQ(store.Find(left)->NextPage(), right);
  EXPECT_EQ(store.Find(right)->PriorPage(), left);
  EXPECT_EQ(root->EntryCount(), rootEntries - 1);
  EXPECT_EQ(CheckTree(store), "");
}

// Keys like those of real indexes: a null byte, text from a small alphabet
// padded with zeros, and in a non-unique index the record number. Many keys
// share their text, so leading and trailing packing both have work.
Key RandomKey(std::mt19937& rng, const TPageFormat& format, std::uint32_t record) {
  std::uint16_t L = format.KeyLength;
  std::uint16_t body = format.Unique ? L : std::uint16_t(L - 4);
  Key k(L, 0);
  k[0] = 1;
  std::uint16_t text = std::uint16_t(1 + rng() % (body - 1));
  text = std::min<std::uint16_t>(text, 8 + rng() % 8);
  for (std::uint16_t i = 1; i < text; ++i) k[i] = std::uint8_t('a' + rng() % 4);
  if (format.Unique) {
    for (int i = 0; i < 3 && text + i < body; ++i) k[text + i] = std::uint8_t(rng());
  } else {
    for (int i = 0; i < 4; ++i) k[body + i] = std::uint8_t(record >> (24 - 8 * i));
  }
  return k;
}

// 20,000 insertions and 15,000 deletions against a std::multiset, with the
// tree checked every 1,000 operations: keys in order, parent keys, subtree
// counts, sibling links, packed sizes, images, the free chain, and the
// counting search's position against the multiset's rank.
struct RandomConfig {
  const char* name;
  TPageFormat format;
  std::uint8_t slot;
};

class IndexPageRandom : public ::testing::TestWithParam<RandomConfig> {};

TEST_P(IndexPageRandom, OperationsAgreeWithAMultiset) {
  {
    const RandomConfig& config = GetParam();
    TMemoryPageStore store(config.format, config.slot);
    TBytewiseCursor cursor;
    std::mt19937 rng(2024);
    std::multiset<Key> oracle;
    std::vector<Key> live;
    int inserts = 20000, deletes = 15000;
    std::uint32_t record = 0;
    for (int op = 1; inserts + deletes > 0; ++op) {
      bool remove = !live.empty() && deletes > 0 && (inserts == 0 || rng() % 35 < 15);
      if (remove) {
        std::size_t at = rng() % live.size();
        ASSERT_TRUE(TreeDelete(store, cursor, live[at]));
        oracle.erase(oracle.find(live[at]));
        live[at] = live.back();
        live.pop_back();
        --deletes;
      } else {
        Key k = RandomKey(rng, config.format, ++record);
        if (oracle.count(k)) continue;  // keys of an index are distinct
        TreeInsert(store, cursor, k, record);
        oracle.insert(k);
        live.push_back(k);
        --inserts;
      }
      if (op % 1000 != 0) continue;

      TTreeShape shape;
      ASSERT_EQ(CheckTree(store, &shape), "") << "after operation " << op;
      std::vector<Key> sorted(oracle.begin(), oracle.end());
      ASSERT_EQ(shape.Keys, sorted) << "after operation " << op;
      if (!store.Find(store.Root)->StoresCounts()) continue;
      for (int probe = 0; probe < 40; ++probe) {
        bool existing = probe % 2 == 0;
        Key k = existing ? live[rng() % live.size()] : RandomKey(rng, config.format, rng());
        std::uint32_t rank =
            std::uint32_t(std::lower_bound(sorted.begin(), sorted.end(), k) - sorted.begin()) + 1;
        bool found;
        Key there;
        std::uint32_t sequence = TreeSequenceNumber(store, cursor, k, found, there);
        ASSERT_EQ(found, oracle.count(k) == 1);
        if (found || there >= k) {
          ASSERT_EQ(sequence, rank) << "probe " << probe;
        }
      }
    }
    for (const Key& k : live) ASSERT_TRUE(TreeDelete(store, cursor, k));
    TTreeShape shape;
    ASSERT_EQ(CheckTree(store, &shape), "");
    EXPECT_EQ(store.Root, 0u);
    EXPECT_EQ(shape.FreePages, store.Pages.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, IndexPageRandom,
    ::testing::Values(
        RandomConfig{"Uncompressed", Format(12, true, kcNone), 1},
        RandomConfig{"LeadingBytesNonUnique", Format(40, false, kcLeadingBytes), 2},
        RandomConfig{"TrailingZeros", Format(30, true, kcTrailingZeros), 3},
        RandomConfig{"SysTextBothWithoutCounts", Format(68, false, kcBoth), kSysTextSlot},
        RandomConfig{"LongKeysDeepTree", Format(300, false, kcNone), 4}),
    [](const ::testing::TestParamInfo<RandomConfig>& info) { return std::string(info.param.name); });

// Compressed keys at their worst: two fields, the first a long text from a
// few stems that share long prefixes (ascending, or descending with its
// bytes inverted), the second null, short or long, then in a non-unique
// index the record number. A deletion then takes an entry's shared prefix
// away from its neighbour, and a cut of a leaf makes the new first entry
// whole, each up to 254 bytes more. Every page must still fit after each
// step, and every key stay where the index order puts it.
Key WorstCaseKey(std::mt19937& rng, const TPageFormat& format, bool descending,
                 std::uint32_t record) {
  const std::uint16_t L = format.KeyLength;
  const std::uint16_t body = format.Unique ? L : std::uint16_t(L - 4);
  const std::uint16_t first = std::uint16_t(body * 2 / 3);
  Key k(L, 0);
  k[0] = 1;
  // A stem of 0 to first - 8 bytes of 'k', then a few varying bytes, then
  // zeros to the field's end.
  std::uint16_t stem = std::uint16_t(rng() % 4 == 0 ? rng() % 8 : (first - 8) - rng() % 24);
  for (std::uint16_t i = 1; i <= stem; ++i) k[i] = 'k';
  std::uint16_t tail = std::uint16_t(rng() % 5);
  for (std::uint16_t i = 0; i < tail && stem + 1 + i < first; ++i)
    k[stem + 1 + i] = std::uint8_t('0' + rng() % 10);
  if (descending)
    for (std::uint16_t i = 1; i < first; ++i) k[i] = std::uint8_t(0xFF - k[i]);
  switch (rng() % 3) {
    case 0: break;  // null: the indicator and the value are zeros
    case 1:
      k[first] = 1;
      k[first + 1] = std::uint8_t('a' + rng() % 3);
      break;
    default:
      k[first] = 1;
      for (std::uint16_t i = first + 1; i < body - rng() % 4; ++i) k[i] = 'z';
  }
  if (format.Unique) {
    // Unique keys: distinct in the last byte of the body more often than not.
    k[body - 1] = std::uint8_t(rng() % 3 == 0 ? 0 : rng());
  } else {
    for (int i = 0; i < 4; ++i) k[body + i] = std::uint8_t(record >> (24 - 8 * i));
  }
  return k;
}

struct WorstCaseConfig {
  const char* name;
  TPageFormat format;
  bool descending;
};

class IndexPageWorstCase : public ::testing::TestWithParam<WorstCaseConfig> {};

TEST_P(IndexPageWorstCase, EveryPageFitsAfterEachInsertionAndDeletion) {
  const WorstCaseConfig& config = GetParam();
  for (std::uint32_t seed : {1u}) {
    TMemoryPageStore store(config.format);
    TBytewiseCursor cursor;
    std::mt19937 rng(seed);
    std::set<Key> oracle;
    std::vector<Key> live;
    std::uint32_t record = 0;
    auto check = [&](const char* step) {
      TTreeShape shape;
      std::string problem = CheckTree(store, &shape);
      if (problem.empty() && shape.Keys != std::vector<Key>(oracle.begin(), oracle.end()))
        problem = "keys differ from the oracle";
      return problem.empty() ? problem : std::string(step) + ": " + problem;
    };
    // Grow to a few hundred keys with some deletions among the insertions,
    // then delete in a random order until the index is empty.
    for (int op = 0; op < 250; ++op) {
      if (!live.empty() && rng() % 4 == 0) {
        std::size_t at = rng() % live.size();
        ASSERT_TRUE(TreeDelete(store, cursor, live[at]));
        oracle.erase(live[at]);
        live[at] = live.back();
        live.pop_back();
      } else {
        Key k = WorstCaseKey(rng, config.format, config.descending, ++record);
        if (!oracle.insert(k).second) continue;
        TreeInsert(store, cursor, k, record);
        live.push_back(k);
      }
      ASSERT_EQ(check("growing"), "") << "seed " << seed << ", operation " << op;
    }
    std::shuffle(live.begin(), live.end(), rng);
    while (!live.empty()) {
      ASSERT_TRUE(TreeDelete(store, cursor, live.back()));
      oracle.erase(live.back());
      live.pop_back();
      ASSERT_EQ(check("emptying"), "") << "seed " << seed << ", " << live.size() << " left";
    }
    EXPECT_EQ(store.Root, 0u);
    EXPECT_EQ(store.TotalPins(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CompressedLeaves, IndexPageWorstCase,
    ::testing::Values(
        WorstCaseConfig{"BothUnique", Format(300, true, kcBoth), false},
        WorstCaseConfig{"BothNonUniqueDescending", Format(404, false, kcBoth), true},
        WorstCaseConfig{"BothNonUniqueLongest", Format(522, false, kcBoth), false},
        WorstCaseConfig{"LeadingBytesUnique", Format(260, true, kcLeadingBytes), false},
        WorstCaseConfig{"TrailingZerosNonUnique", Format(206, false, kcTrailingZeros), true}),
    [](const ::testing::TestParamInfo<WorstCaseConfig>& info) {
      return std::string(info.param.name);
    });

// Page images of a store without free pages, and a store made from them
// again, as an index file reads its pages back.
struct TStoreImage {
  TPageFormat format;
  std::uint32_t root = 0, nextPageNumber = 1;
  std::map<std::uint32_t, std::vector<std::uint8_t>> pages;
};

TStoreImage SaveStore(TMemoryPageStore& store) {
  TStoreImage image{store.Format, store.Root, store.NextPageNumber, {}};
  for (auto& [n, page] : store.Pages) {
    auto& bytes = image.pages[n];
    bytes.resize(kIndexPageSize);
    page->SaveToBuffer(bytes.data());
  }
  return image;
}

void LoadStore(const TStoreImage& image, TMemoryPageStore& store) {
  store.Root = image.root;
  store.NextPageNumber = image.nextPageNumber;
  for (const auto& [n, bytes] : image.pages) {
    auto page = std::make_unique<TPage>(&store);
    page->Bind(n, store.Slot, store.Format);
    page->LoadFromBuffer(bytes.data(), false);
    store.Pages[n] = std::move(page);
  }
}

// Word keys as a text index holds them (a few fields, words of a small
// vocabulary, record ids), inserted and deleted in random order: leaves
// adjust their packed sizes entry by entry. Between rounds the pages go
// through their images into a new store, as an index file reads them back,
// so the next round starts from pages that are measured once again.
// CheckTree compares every page's packed size and image with a fresh
// measurement.
TEST(IndexPageTree, WordKeysKeepExactPackedSizesThroughManyChangesAndReloads) {
  const TPageFormat format = Format(kWordKeyLength, false, kcBoth, true);
  const char* const words[] = {"SOIL", "CARBON", "NITROGEN", "DROUGHT", "FOREST", "MYCORRHIZA", "PEAT",
                               "CLIMATE", "MICROBIAL", "RESPIRATION", "WILDFIRE", "GRASSLAND", "ÅNGSTRÖM",
                               "MÜLLER", "ØDEGÅRD", "NGUYỄN", "S", "2019", "10.1000/BENCH.7"};
  std::mt19937 rng(94);
  std::set<Key> oracle;
  std::vector<Key> live;
  TStoreImage image{format, 0, 1, {}};
  std::int32_t id = 0;
  for (int round = 0; round < 4; ++round) {
    TMemoryPageStore store(format, kSysTextSlot);
    LoadStore(image, store);
    // Our own images read back exact: no page needs measuring again.
    for (const auto& [n, page] : store.Pages) {
      if (page->IsLeaf()) {
        ASSERT_TRUE(page->PackedSizeExact()) << "page " << n;
      }
    }
    TBytewiseCursor cursor;
    for (int op = 0; op < 6000; ++op) {
      if (!live.empty() && rng() % 3 == 0) {
        const std::size_t at = rng() % live.size();
        ASSERT_TRUE(TreeDelete(store, cursor, live[at]));
        oracle.erase(live[at]);
        live[at] = live.back();
        live.pop_back();
        continue;
      }
      Key k(kWordKeyLength);
      const std::string word = std::string(words[rng() % std::size(words)]) + (rng() % 4 ? "" : "S");
      BuildWordKey(std::uint16_t(1 + rng() % 4), word, ++id, k.data());
      if (!oracle.insert(k).second) continue;
      TreeInsert(store, cursor, k, std::uint32_t(id));
      live.push_back(k);
    }
    TTreeShape shape;
    ASSERT_EQ(CheckTree(store, &shape), "") << "round " << round;
    ASSERT_EQ(shape.Keys, std::vector<Key>(oracle.begin(), oracle.end())) << "round " << round;
    ASSERT_GT(shape.Levels.size(), 1u);
    image = SaveStore(store);
  }
}

// A leaf image whose writer shared no leading bytes (S = 0 everywhere) is a
// valid page, only larger than ours would be. Its stored sizes are not what
// a measurement finds, so the first change measures the page in full
// instead of adjusting figures that do not hold.
TEST(IndexPageTree, LeafWrittenWithoutSharedPrefixesIsMeasuredBeforeItIsAdjusted) {
  const TPageFormat format = Format(12, true, kcLeadingBytes);
  TStoreImage image{format, 1, 2, {}};
  std::vector<std::uint8_t>& bytes = image.pages[1];
  bytes.assign(kIndexPageSize, 0);
  const int count = 40;
  bytes[0] = pkRootLeaf;
  PutLE16(bytes.data() + 1, count);
  PutLE16(bytes.data() + 11, std::uint16_t(count * (1 + 12 + 4)));
  std::uint8_t* out = bytes.data() + kPageHeaderSize;
  for (int i = 0; i < count; ++i) {
    Key k = NumberKey(12, std::uint32_t(100 + 2 * i));
    *out++ = 0;  // S
    std::memcpy(out, k.data(), k.size());
    out += k.size();
    PutLE32(out, std::uint32_t(i + 1));
    out += 4;
  }
  TMemoryPageStore store(format);
  LoadStore(image, store);
  ASSERT_FALSE(store.Find(1)->PackedSizeExact());
  EXPECT_EQ(store.Find(1)->PackedSize(), count * 17);

  TBytewiseCursor cursor;
  TreeInsert(store, cursor, NumberKey(12, 101), 99);
  EXPECT_TRUE(store.Find(1)->PackedSizeExact());
  EXPECT_EQ(CheckTree(store), "");
  ASSERT_TRUE(TreeDelete(store, cursor, NumberKey(12, 100)));
  ASSERT_TRUE(TreeDelete(store, cursor, NumberKey(12, 178)));
  EXPECT_EQ(CheckTree(store), "");
}

// A read or allocation that fails anywhere inside an insertion or deletion
// leaves no page pinned and the path's level where the caller had it.
TEST(IndexPageTree, FailedReadsReleaseEveryPageAndRestoreThePath) {
  // Two levels whose root is nearly full: the insertions below grow a third
  // level, the deletions merge, balance and collapse it again.
  TStoreImage start;
  {
    TMemoryPageStore store(Format(300, true, kcNone));
    TBytewiseCursor cursor;
    InsertNumbers(store, cursor, 10, 840, 10);
    TTreeShape shape;
    ASSERT_EQ(CheckTree(store, &shape), "");
    ASSERT_EQ(shape.Levels.size(), 2u);
    start = SaveStore(store);
  }
  auto run = [](TMemoryPageStore& store, TBytewiseCursor& cursor) {
    InsertNumbers(store, cursor, 1001, 1060);
    for (std::uint32_t v = 10; v <= 840; v += 10) TreeDelete(store, cursor, NumberKey(300, v));
  };
  int failuresInside = 0;
  for (int failAfter = 0;; failAfter += 2) {
    TMemoryPageStore store(start.format);
    LoadStore(start, store);
    TBytewiseCursor cursor;
    store.FailAfter = failAfter;
    try {
      run(store, cursor);
    } catch (const EMolvexEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), MOLVEX_READERR);
      EXPECT_EQ(store.TotalPins(), 0u) << "failure after " << failAfter;
      if (cursor.LevelAtLeaf >= 0) {
        EXPECT_EQ(cursor.Path.Level, cursor.LevelAtLeaf) << "failure after " << failAfter;
        ++failuresInside;
      }
      continue;
    }
    EXPECT_EQ(CheckTree(store), "") << "the run without a failure";
    break;
  }
  EXPECT_GT(failuresInside, 50);
}

}  // namespace index_page_tree_test
}  // namespace molvex
