#include "engine/storage/key_maintenance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/storage/tests/table_owner_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace key_maintenance_test {

using lumora::testing::LayOutFields;
using lumora::testing::MakeField;
using lumora::testing::MakeIndexDesc;
using lumora::testing::TFakeTableOwner;
using Key = std::vector<std::uint8_t>;

// Key bytes from a number, most significant first, padded with zeros.
Key NumberKey(std::uint32_t value, std::uint16_t length) {
  Key key(length, 0);
  const int n = std::min<int>(length, 4);
  for (int i = 0; i < n; ++i) key[i] = static_cast<std::uint8_t>(value >> (8 * (n - 1 - i)));
  return key;
}

// A table with a 9-byte bytes field ("Code", keys of 10 bytes) and a
// string field ("Name").
class KeyMaintenanceTest : public ::testing::Test {
 protected:
  KeyMaintenanceTest() {
    owner.Fields = {MakeField(0, "Code", dtBytes, 9), MakeField(0, "Name", dtString, 20)};
    LayOutFields(owner.Fields);
  }

  std::unique_ptr<TIndexFile> NewFile() {
    auto file = std::make_unique<TIndexFile>(&owner);
    file->FileName = dir.file("keys.IDX");
    file->CreateFile();
    file->DefinePrimaryIndex(MakeIndexDesc(owner.Fields, "", {1}, true));
    return file;
  }

  std::unique_ptr<TIndexFile> Reopen(std::unique_ptr<TIndexFile> file) {
    file->FlushPages(false);
    file->WriteHeader(false);
    file->CloseFile();
    file = std::make_unique<TIndexFile>(&owner);
    file->FileName = dir.file("keys.IDX");
    file->OpenFile();
    file->CheckHeader();
    return file;
  }

  // Levels from the root down the first entries.
  int Depth(TIndexFile& file, std::uint8_t slot) {
    int depth = 0;
    std::uint32_t n = file.RootPageNumber(slot);
    while (n != 0) {
      TPage* page = nullptr;
      EXPECT_TRUE(file.ReadPage(slot, nullptr, n, page, false));
      ++depth;
      n = page->IsBranch() ? page->GetReference(1) : 0;
      file.ReleasePage(page);
    }
    return depth;
  }

  bool VerifyTree(TIndexFile& file, TKeyMaintenance& keys, std::int32_t highest) {
    TPage* root = nullptr;
    bool retry = false;
    if (!file.GetRootPage(keys.Slot(), nullptr, root, retry)) return file.RootPageNumber(keys.Slot()) == 0;
    const bool sound = keys.VerifyIndexSubtree(root, nullptr, highest);
    file.ReleasePage(root);
    return sound;
  }

  lumora::testing::TempDir dir;
  TFakeTableOwner owner;
};

TEST_F(KeyMaintenanceTest, AHundredThousandKeysThroughASmallCache) {
  auto file = NewFile();
  ASSERT_EQ(file->GetIndexDescriptor(0).KeyLength(), 10);
  // 2 pages for each of the primary index and "Sys Deleted".
  ASSERT_EQ(file->PageBudget(), 4u);
  constexpr std::uint32_t kKeys = 100000;
  std::vector<std::uint32_t> order(kKeys);
  std::iota(order.begin(), order.end(), 1u);
  std::shuffle(order.begin(), order.end(), std::mt19937(42));
  {
    TKeyMaintenance keys(*file);
    keys.SelectIndex(0);
    // The record of key k is k * 3 + 1.
    for (std::uint32_t k : order) keys.InsertKey(NumberKey(k, 10).data(), k * 3 + 1);
  }
  // The cache grew once at most (a split pins the whole path), by four
  // pages' worth.
  const std::size_t page = file->PageBytesEstimate(0);
  EXPECT_LE(file->CacheCapacity(), file->ByteBudget() + TIndexFile::kCacheGrowth * page);
  EXPECT_LE(file->CachedBytes(), file->CacheCapacity() + page);
  EXPECT_GE(Depth(*file, 0), 3);
  // Evictions write the modified pages of the index together, in runs.
  EXPECT_LT(file->PageCounts().WriteCalls, file->PageCounts().PagesWritten);

  file = Reopen(std::move(file));
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  EXPECT_TRUE(VerifyTree(*file, keys, kKeys * 3 + 1));
  for (std::uint32_t k = 1; k <= kKeys; ++k) {
    ASSERT_TRUE(keys.LocateKeyWithRecord(NumberKey(k, 10).data(), k * 3 + 1)) << k;
  }
  EXPECT_FALSE(keys.LocateKey(NumberKey(kKeys + 1, 10).data()));
  EXPECT_FALSE(keys.LocateKeyWithRecord(NumberKey(5, 10).data(), 5));
}

TEST_F(KeyMaintenanceTest, SingleKeysAndTheirErrors) {
  auto file = NewFile();
  file->AddIndex(MakeIndexDesc(owner.Fields, "ByName", {2}, false, 3));
  TKeyMaintenance primary(*file);
  primary.SelectIndex(0);
  const Key a = NumberKey(10, 10);
  EXPECT_FALSE(primary.LocateKey(a.data()));
  EXPECT_FALSE(primary.KeyExists(a.data()));
  EXPECT_EQ(RaisedCode([&] { primary.DeleteKey(a.data()); }), MOLVEX_INDEXCORRUPT);

  primary.InsertKey(a.data(), 1);
  TPage* root = nullptr;
  ASSERT_TRUE(file->ReadPage(0, nullptr, file->RootPageNumber(0), root, false));
  EXPECT_EQ(root->Kind(), pkRootLeaf);
  EXPECT_EQ(root->EntryCount(), 1);
  file->ReleasePage(root);
  EXPECT_TRUE(primary.KeyExists(a.data()));

  // Missing keys are never removed in place of their neighbours.
  const Key b = NumberKey(11, 10);
  EXPECT_EQ(RaisedCode([&] { primary.RemoveKey(b.data()); }), MOLVEX_INDEXCORRUPT);
  EXPECT_EQ(RaisedCode([&] { primary.DeleteKey(b.data()); }), MOLVEX_INDEXCORRUPT);
  EXPECT_EQ(RaisedCode([&] { primary.ReplaceKey(b.data(), a.data(), 1); }), MOLVEX_INDEXCORRUPT);
  EXPECT_TRUE(primary.LocateKeyWithRecord(a.data(), 1));

  primary.ReplaceKey(a.data(), b.data(), 2);
  EXPECT_FALSE(primary.LocateKey(a.data()));
  EXPECT_TRUE(primary.LocateKeyWithRecord(b.data(), 2));
  primary.RemoveKey(b.data());
  EXPECT_EQ(file->RootPageNumber(0), 0u);

  // Key existence is a question for unique indexes only.
  TKeyMaintenance byName(*file);
  byName.SelectIndex(1);
  const Key name = NumberKey(0x41420000, 26);  // "AB" and a record id of 0
  byName.InsertKey(name.data(), 1);
  EXPECT_TRUE(byName.LocateKey(name.data()));
  EXPECT_FALSE(byName.KeyExists(name.data()));
  try {
    byName.RaiseDuplicateKey();
    FAIL();
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_KEYVIOL);
    EXPECT_NE(std::string(e.what()).find("ByName"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("refs"), std::string::npos);
  }
}

// Random inserts and deletes in a compressed non-unique index and the
// deleted-records index against a map, with the tree verified as it goes
// and across a reopen.
TEST_F(KeyMaintenanceTest, RandomChangesAgainstAnOracle) {
  auto file = NewFile();
  file->AddIndex(MakeIndexDesc(owner.Fields, "ByName", {2}, false, 3));
  std::mt19937 random(7);
  for (std::uint8_t slot : {std::uint8_t{1}, kSysDeletedSlot}) {
    const std::uint16_t length = file->GetIndexDescriptor(slot).KeyLength();
    std::map<Key, std::uint32_t> oracle;
    auto check = [&](TKeyMaintenance& keys) {
      ASSERT_TRUE(VerifyTree(*file, keys, 100000)) << int(slot);
      for (const auto& [key, record] : oracle) ASSERT_TRUE(keys.LocateKeyWithRecord(key.data(), record));
    };
    for (int round = 0; round < 2; ++round) {
      TKeyMaintenance keys(*file);
      keys.SelectIndex(slot);
      for (int op = 0; op < 6000; ++op) {
        const bool insert = oracle.empty() || random() % 3 != 0;
        if (insert) {
          // Short texts with long zero tails, as string keys are.
          Key key(length, 0);
          const int textLength = 1 + static_cast<int>(random() % std::min(6, length - 4));
          for (int i = 0; i < textLength; ++i) key[i] = static_cast<std::uint8_t>('A' + random() % 3);
          const std::uint32_t record = 1 + random() % 99999;
          for (int i = 0; i < 4; ++i) key[length - 4 + i] = static_cast<std::uint8_t>(record >> (24 - 8 * i));
          if (oracle.count(key) != 0) continue;
          keys.InsertKey(key.data(), record);
          oracle[key] = record;
        } else {
          auto it = oracle.begin();
          std::advance(it, static_cast<long>(random() % oracle.size()));
          keys.RemoveKey(it->first.data());
          oracle.erase(it);
        }
        if (op % 1500 == 0) check(keys);
      }
      check(keys);
      file = Reopen(std::move(file));
    }
  }
}

// Rising keys take a shortcut past the last entry of each page; keys that
// fall in between, the last key itself and keys above it must still land
// and be found where a full search puts them.
TEST_F(KeyMaintenanceTest, RisingRunsBrokenByLowerKeys) {
  auto file = NewFile();
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  std::map<std::uint32_t, std::uint32_t> oracle;
  std::mt19937 random(11);
  std::uint32_t next = 100000;
  for (int run = 0; run < 40; ++run) {
    for (int i = 0; i < 300; ++i, next += 3) {
      keys.InsertKey(NumberKey(next, 10).data(), next);
      oracle[next] = next;
      // The last key is there; the key above it is not.
      ASSERT_TRUE(keys.KeyExists(NumberKey(next, 10).data()));
      ASSERT_FALSE(keys.KeyExists(NumberKey(next + 1, 10).data()));
    }
    // A few keys between the earlier ones break the run.
    for (int i = 0; i < 5; ++i) {
      const std::uint32_t k = 100001 + static_cast<std::uint32_t>(random() % (next - 100000)) / 3 * 3;
      if (oracle.count(k) != 0) continue;
      keys.InsertKey(NumberKey(k, 10).data(), k);
      oracle[k] = k;
    }
  }
  EXPECT_GE(Depth(*file, 0), 2);
  EXPECT_TRUE(VerifyTree(*file, keys, static_cast<std::int32_t>(next)));
  for (const auto& [k, record] : oracle) ASSERT_TRUE(keys.LocateKeyWithRecord(NumberKey(k, 10).data(), record)) << k;
  EXPECT_FALSE(keys.LocateKey(NumberKey(99999, 10).data()));
}

TEST_F(KeyMaintenanceTest, VerifyFindsDamagedTrees) {
  auto file = NewFile();
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  for (std::uint32_t k = 1; k <= 2000; ++k) keys.InsertKey(NumberKey(k, 10).data(), k);
  ASSERT_TRUE(VerifyTree(*file, keys, 2000));
  EXPECT_FALSE(VerifyTree(*file, keys, 1999));  // a record beyond the table

  TPage* root = nullptr;
  ASSERT_TRUE(file->ReadPage(0, nullptr, file->RootPageNumber(0), root, false));
  ASSERT_TRUE(root->IsBranch());
  const std::uint32_t count = root->GetSubtreeCount(2);
  root->SetSubtreeCount(2, count + 1);
  EXPECT_FALSE(keys.VerifyIndexSubtree(root, nullptr, 2000));
  root->SetSubtreeCount(2, count);
  const Key other = NumberKey(999999, 10);
  EXPECT_FALSE(keys.VerifyIndexSubtree(root, other.data(), 2000));  // another first key
  Key saved(root->EntryKey(2), root->EntryKey(2) + 10);
  root->SetEntryKey(2, other.data());  // no longer the child's first key
  EXPECT_FALSE(keys.VerifyIndexSubtree(root, nullptr, 2000));
  root->SetEntryKey(2, saved.data());
  EXPECT_TRUE(keys.VerifyIndexSubtree(root, nullptr, 2000));
  file->ReleasePage(root);
}

}  // namespace key_maintenance_test
}  // namespace molvex
