#include "engine/support/records_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace molvex {
namespace {

// The set as plain booleans, index 1..n, and the skips as the set is
// described: record by record.
struct TModel {
  std::vector<bool> set;  // set[0] unused
  std::int32_t n() const { return static_cast<std::int32_t>(set.size()) - 1; }

  bool SkipForward(std::int32_t& r, std::int32_t count, std::int32_t& c) const {
    if (count < 1) return true;
    for (std::int32_t rec = std::max(r, 0) + 1; rec <= n(); ++rec) {
      if (!set[rec]) continue;
      r = rec;
      ++c;
      if (--count == 0) return true;
    }
    return false;
  }
  bool SkipBackward(std::int32_t& r, std::int32_t count, std::int32_t& c) const {
    if (r < 2) return false;
    if (count < 1) return true;
    for (std::int32_t rec = std::min(r - 1, n()); rec >= 1; --rec) {
      if (!set[rec]) continue;
      r = rec;
      --c;
      if (--count == 0) return true;
    }
    return false;
  }
};

// Random sets with whole words of zeros and of ones among mixed ones, and
// garbage in the bits past the record count.
void MakeRandom(std::mt19937& rng, std::int32_t records, TRecordsBitmap& bitmap, TModel& model) {
  bitmap.SetRecordCount(records);
  bitmap.SetAll();  // bits past RecordCount stay set: they must be ignored
  model.set.assign(static_cast<std::size_t>(records) + 1, false);
  for (std::int32_t word = 0; word * 32 < records; ++word) {
    const unsigned kind = rng() % 4;
    for (std::int32_t r = word * 32 + 1; r <= std::min(records, word * 32 + 32); ++r) {
      const bool on = kind == 0 ? false : kind == 1 ? true : (rng() % 3 == 0);
      model.set[r] = on;
      if (!on) bitmap.ClearBit(r);
    }
  }
}

TEST(RecordsBitmap, RecordCountSizesTheWords) {
  TRecordsBitmap bitmap;
  EXPECT_EQ(bitmap.Capacity(), 0u);
  bitmap.SetRecordCount(33);
  EXPECT_EQ(bitmap.BitCount(), 64);
  EXPECT_EQ(bitmap.WordCount(), 2);
  EXPECT_EQ(bitmap.Capacity(), 256u);
  bitmap.SetRecordCount(32);
  EXPECT_EQ(bitmap.BitCount(), 32);
  EXPECT_EQ(bitmap.WordCount(), 1);
  bitmap.SetRecordCount(2049);  // 257 bytes of words
  EXPECT_EQ(bitmap.Capacity(), 512u);

  // Shrinking keeps the buffer, and growing again shows the old bits.
  bitmap.SetBit(2000);
  bitmap.SetRecordCount(10);
  EXPECT_FALSE(bitmap.IsSet(2000));  // past the last word: not asked
  bitmap.SetRecordCount(2049);
  EXPECT_TRUE(bitmap.IsSet(2000));

  bitmap.SetRecordCount(0);
  EXPECT_EQ(bitmap.Capacity(), 0u);
  EXPECT_EQ(bitmap.WordCount(), 0);
  EXPECT_EQ(bitmap.Count(), 0);
}

TEST(RecordsBitmap, NumbersOutsideTheBitmapAreIgnored) {
  TRecordsBitmap bitmap;
  bitmap.SetRecordCount(40);
  for (std::int32_t r : {0, -1, -2147483647 - 1, 65, 1000000}) {
    SCOPED_TRACE(r);
    bitmap.SetBit(r);
    EXPECT_FALSE(bitmap.IsSet(r));
    bitmap.ClearBit(r);
  }
  EXPECT_EQ(bitmap.Count(), 0);
  bitmap.SetBit(40);
  EXPECT_TRUE(bitmap.IsSet(40));
  EXPECT_EQ(bitmap.Count(), 1);
}

TEST(RecordsBitmap, CountsAndSkipsIgnoreBitsPastTheRecordCount) {
  TRecordsBitmap bitmap;
  bitmap.SetRecordCount(40);
  bitmap.SetAll();
  EXPECT_TRUE(bitmap.IsSet(41));
  EXPECT_EQ(bitmap.Count(), 40);
  std::int32_t r = 0;
  std::int32_t c = 5;
  EXPECT_FALSE(bitmap.SkipForward(r, 1000, c));
  EXPECT_EQ(r, 40);
  EXPECT_EQ(c, 45);
  EXPECT_EQ(bitmap.CountBefore(1000), 40);

  TRecordsBitmap inverted;
  inverted.SetRecordCount(100);
  for (std::int32_t i = 1; i <= 32; ++i) inverted.SetBit(i);
  inverted.Invert();
  r = 0;
  c = 0;
  EXPECT_FALSE(inverted.SkipForward(r, 1000, c));
  EXPECT_EQ(r, 100);
  EXPECT_EQ(c, 68);
  EXPECT_EQ(inverted.Count(), 68);

  // Backward from record 1 (or below) there is nothing to pass.
  r = 1;
  c = 7;
  EXPECT_FALSE(inverted.SkipBackward(r, 1, c));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(inverted.CountBefore(1), 0);
}

TEST(RecordsBitmap, SkipsAndCountsAgreeWithARecordByRecordModel) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    const auto records = static_cast<std::int32_t>(rng() % 300);
    TRecordsBitmap bitmap;
    TModel model;
    MakeRandom(rng, records, bitmap, model);
    ASSERT_EQ(bitmap.Count(), std::count(model.set.begin(), model.set.end(), true));

    for (int probe = 0; probe < 40; ++probe) {
      const auto start = static_cast<std::int32_t>(rng() % (records + 3)) - 1;
      const auto count = static_cast<std::int32_t>(rng() % 70);
      std::int32_t r1 = start, c1 = 100, r2 = start, c2 = 100;
      ASSERT_EQ(bitmap.SkipForward(r1, count, c1), model.SkipForward(r2, count, c2))
          << "forward from " << start << " by " << count << " in " << records;
      ASSERT_EQ(r1, r2);
      ASSERT_EQ(c1, c2);
      r1 = r2 = start + 2;
      c1 = c2 = 100;
      ASSERT_EQ(bitmap.SkipBackward(r1, count, c1), model.SkipBackward(r2, count, c2))
          << "backward from " << start + 2 << " by " << count << " in " << records;
      ASSERT_EQ(r1, r2);
      ASSERT_EQ(c1, c2);
    }

    // Stepping forward one set record at a time, the sequence number is
    // CountBefore + 1 at every stop.
    std::int32_t r = 0;
    std::int32_t sequence = 0;
    while (bitmap.SkipForward(r, 1, sequence)) ASSERT_EQ(bitmap.CountBefore(r) + 1, sequence);
    ASSERT_EQ(sequence, bitmap.Count());
  }
}

TEST(RecordsBitmap, AndOrTreatRecordsTheOtherLacksAsNotSet) {
  TRecordsBitmap wide;
  wide.SetRecordCount(100);
  TRecordsBitmap narrow;
  narrow.SetRecordCount(40);
  narrow.SetAll();  // records 41-64 of its last word are garbage
  narrow.ClearBit(2);

  for (std::int32_t r : {1, 2, 3, 50, 99}) wide.SetBit(r);
  TRecordsBitmap orred;
  orred.Assign(wide);
  orred.OrWith(narrow);
  EXPECT_EQ(orred.Count(), 40 + 2);  // 1-40 (2 from wide), and 50, 99 kept
  EXPECT_FALSE(orred.IsSet(45));
  EXPECT_TRUE(orred.IsSet(99));

  wide.AndWith(narrow);
  EXPECT_TRUE(wide.IsSet(1));
  EXPECT_FALSE(wide.IsSet(2));
  EXPECT_TRUE(wide.IsSet(3));
  EXPECT_FALSE(wide.IsSet(50));  // inside narrow's garbage bits
  EXPECT_FALSE(wide.IsSet(99));  // past narrow's words
  EXPECT_EQ(wide.Count(), 2);
}

TEST(RecordsBitmap, AssignCopiesSizeCountAndBits) {
  TRecordsBitmap source;
  source.SetRecordCount(3000);
  source.SetBit(2999);
  TRecordsBitmap copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Capacity(), source.Capacity());
  EXPECT_EQ(copy.RecordCount(), 3000);
  EXPECT_TRUE(copy.IsSet(2999));
  copy.Assign(copy);
  EXPECT_TRUE(copy.IsSet(2999));

  // A source with a buffer but no records: the copy frees its own buffer
  // and must not copy into it.
  TRecordsBitmap emptied;
  emptied.SetRecordCount(10);
  emptied.SetRecordCount(0);
  emptied.SizeBits(256);
  copy.Assign(emptied);
  EXPECT_EQ(copy.RecordCount(), 0);
  EXPECT_EQ(copy.Capacity(), 0u);
}

TEST(RecordsBitmapStack, TakeGiveAndTheLimitOf64) {
  TRecordsBitmapStack pool;
  TRecordsBitmapPtr bitmap = pool.Take();
  ASSERT_TRUE(bitmap);
  bitmap->SetRecordCount(70);
  bitmap->SetBit(5);
  TRecordsBitmap* const address = bitmap.get();
  pool.Give(bitmap);
  EXPECT_FALSE(bitmap);

  TRecordsBitmapPtr again = pool.Take();
  EXPECT_EQ(again.get(), address);
  EXPECT_EQ(again->RecordCount(), 70);
  EXPECT_EQ(again->Count(), 0);

  std::vector<TRecordsBitmapPtr> many;
  for (int i = 0; i < 65; ++i) many.push_back(pool.Take());
  for (auto& b : many) pool.Give(b);
  EXPECT_EQ(pool.IdleCount(), kRecordsBitmapPoolCapacity);
  for (auto& b : many) EXPECT_FALSE(b);  // the 65th was freed, its reference nil too

  TRecordsBitmapPtr none;
  pool.Give(none);
  EXPECT_EQ(pool.IdleCount(), kRecordsBitmapPoolCapacity);
  pool.FreeAll();
  EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST(RecordsBitmapStack, ProcessPoolServesNewAndRelease) {
  InitializeRecordsBitmapPool();
  TRecordsBitmapPtr bitmap = NewRecordsBitmap();
  ASSERT_TRUE(bitmap);
  ReleaseRecordsBitmap(bitmap);
  EXPECT_FALSE(bitmap);
  EXPECT_GE(RecordsBitmapStack().IdleCount(), 1u);
  FinalizeRecordsBitmapPool();
  bitmap = NewRecordsBitmap();  // created again on first use
  ReleaseRecordsBitmap(bitmap);
  FinalizeRecordsBitmapPool();
}

}  // namespace
}  // namespace molvex
