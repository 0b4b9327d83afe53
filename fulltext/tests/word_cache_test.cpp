// The word dictionary and the word cache: hashing, chains and growth, the
// memory limit, Get's cases, stop words, and Trim in and outside a build.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/little_endian.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/bitmaps/kx_bits.h"
#include "fulltext/cache/dictionary.h"
#include "fulltext/cache/word_cache.h"
#include "fulltext/container_error.h"
#include "fulltext/kx_engine.h"
#include "fulltext/kx_error.h"

namespace lumora::fulltext {
namespace {

TEST(Dictionary, ElfHashOfWords) {
  EXPECT_EQ(TgnDictionary::ElfHash(""), 0u);
  EXPECT_EQ(TgnDictionary::ElfHash("A"), 65u);
  EXPECT_EQ(TgnDictionary::ElfHash("AB"), 65u * 16 + 66);
  EXPECT_EQ(TgnDictionary::ElfHash("HELLO"), 5021967u);
  // Long enough for the top four bits to fold back.
  EXPECT_EQ(TgnDictionary::ElfHash("BIBLIOGRAPHY"), 128652345u);
  EXPECT_EQ(TgnDictionary::ElfHash("ÜBER"), 13436578u);
}

TEST(Dictionary, ChainsMoveToFrontAndRefuseDuplicates) {
  // One bucket with a cap of one keeps every word in chain 0, so Chain(0) shows the order of the
  // whole dictionary.
  TgnDictionary d(1, 1);
  for (const char* w : {"ONE", "TWO", "THREE"}) {
    ASSERT_EQ(d.Find(w), nullptr);
    // Each new word goes to the front of its chain, which is why the order after three inserts is
    // the reverse of insertion.
    d.Insert(w, nullptr);
  }
  EXPECT_EQ(d.Chain(0), (std::vector<std::string>{"THREE", "TWO", "ONE"}));
  // A successful Find moves the word to the front of its chain; the other words keep their
  // relative order.
  ASSERT_NE(d.Find("ONE"), nullptr);
  EXPECT_EQ(d.Chain(0), (std::vector<std::string>{"ONE", "THREE", "TWO"}));
  EXPECT_EQ(d.Find("one"), nullptr);  // exact, case-sensitive
  // TWO is found first, so the Insert that follows meets an existing word and must throw
  // ceDuplicateNode; the count stays at 3.
  d.Find("TWO");
  try {
    d.Insert("TWO", nullptr);
    FAIL() << "a found word was inserted";
  } catch (const EContainerError& e) {
    EXPECT_EQ(e.Code(), ceDuplicateNode);
  }
  EXPECT_EQ(d.Count(), 3);
  // Remove reports whether the word was there; a second Remove of the same word finds nothing and
  // changes no count.
  EXPECT_TRUE(d.Remove("THREE"));
  EXPECT_FALSE(d.Remove("THREE"));
  EXPECT_EQ(d.Count(), 2);
}

TEST(Dictionary, GrowsPastThreeEntriesPerBucketUpToTheCap) {
  // Two initial buckets with a cap of 5, so growth can be seen twice: one doubling, then one
  // clamped by the cap.
  TgnDictionary d(2, 5);
  std::vector<int> buckets;
  for (int i = 0; i < 40; ++i) {
    const std::string w = "W" + std::to_string(i);
    d.Find(w);
    d.Insert(w, nullptr);
    // Records the bucket count only when it changes, giving the sequence of sizes the table passed
    // through.
    if (buckets.empty() || buckets.back() != d.BucketCount()) buckets.push_back(d.BucketCount());
  }
  EXPECT_EQ(buckets, (std::vector<int>{2, 4, 5}));  // 7 entries > 6: 4; 13 > 12: min(8, 5)
  // Every word stays findable after the rehashes, so growth moves entries between chains without
  // losing any, even with 40 words in 5 buckets.
  for (int i = 0; i < 40; ++i) EXPECT_NE(d.Find("W" + std::to_string(i)), nullptr);
  EXPECT_EQ(kCacheBuckets, 1000);
  EXPECT_EQ(kMakeBuckets, 10000);
  EXPECT_EQ(kRecordWordBuckets, 701);
}

TEST(WordCache, MemoryLimitInKilobytesOrBytes) {
  TkxCache cache;
  // The default limit is 1000, counted in kilobytes.
  EXPECT_EQ(cache.MemoryLimit(), 1000);
  cache.SetMemoryLimit(2000);
  EXPECT_EQ(cache.MemoryLimit(), 2000);
  EXPECT_EQ(cache.MemoryLimitBytes(), 2048000);
  // A large value is taken as bytes rather than kilobytes: 5,000,000 bytes / 1024 = 4882.8, and
  // MemoryLimit reports 4882, rounded down.
  cache.SetMemoryLimit(5000000);
  EXPECT_EQ(cache.MemoryLimit(), 4882);
  EXPECT_EQ(cache.MemoryLimitBytes(), 5000000);
  // 1,048,575 is still read as kilobytes, so the switch to bytes lies above this value.
  cache.SetMemoryLimit(1048575);
  EXPECT_EQ(cache.MemoryLimitBytes(), 1048575LL * 1024);
}

TEST(WordCache, AllocationAccounting) {
  TkxCache cache;
  // Sizes are accounted in larger blocks: 20 bytes count as 32 and 40 as 48, so MemoryInUse is 80.
  std::uint8_t* a = cache.Allocate(20);
  std::uint8_t* b = cache.Allocate(40);
  EXPECT_EQ(cache.MemoryInUse(), 32 + 48);
  // A freed block goes to a free list: in-use memory drops to 48, the 32 bytes are held as
  // free-list bytes, and the peak stays at 80.
  cache.FreeRecord(a);
  EXPECT_EQ(cache.MemoryInUse(), 48);
  EXPECT_EQ(cache.FreeListBytes(), 32);
  EXPECT_EQ(cache.PeakMemory(), 80);
  std::uint8_t* c = cache.Allocate(17);  // the freed block of 32 again
  // A request that fits the freed block's size gets that same address back, and the free list
  // becomes empty again.
  EXPECT_EQ(c, a);
  EXPECT_EQ(cache.FreeListBytes(), 0);
  cache.FreeRecord(b);
  cache.FreeRecord(c);
  cache.SetAltMemMgr(false);  // returns the free lists
  EXPECT_EQ(cache.FreeListBytes(), 0);
  EXPECT_EQ(cache.MemoryInUse(), 0);
}

// A words table that records what is written back.
class TRecordingWordsLink : public TkxWordsLink {
 public:
  ~TRecordingWordsLink() override { BeginDestroy(); }
  // Reports every word as absent and remembers it, so each write-back goes to a new row and Post
  // can file its count under that word.
  bool Locate(const std::string& word, int) override {
    word_ = word;
    return false;
  }
  void Insert() override {}
  void Edit() override {}
  void SetWord(const std::string&) override {}
  void SetLike(const std::string&) override {}
  void SetSegment(int) override {}
  // The stored record keeps its count negated at kRecordCount; negating it again gives the number
  // of set records, for example 1 for a word with one bit.
  void WriteBitmap(const std::uint8_t* stored) override { count_ = -molvex::GetLEInt32(stored + kRecordCount); }
  // Post pairs the word from Locate with the count from WriteBitmap, so it relies on the order
  // Locate, WriteBitmap, Post.
  void Post() override { written[word_] = count_; }
  std::map<std::string, std::int32_t> written;

 private:
  std::string word_;
  std::int32_t count_ = 0;
};

class TTextLinkOf100 : public TkxTextLink {
 public:
  ~TTextLinkOf100() override { BeginDestroy(); }
  TField* FindTextField(const std::string&) override { return nullptr; }
  int CurrentIndexValue() override { return 0; }
  std::int32_t LowestIndex() override { return 0; }
  std::int32_t HighestIndex() override { return highest; }
  // Index span 0..99 by default: a bit set of 100 records.
  std::int32_t highest = 99;
};

class TCacheEngine : public TkxReadEngine {
 public:
  // The engine is given a bits object before any state is entered, because entering a state sizes
  // it.
  TCacheEngine() { SetBits(std::make_unique<TkxBits>()); }
  using TkxEngine::SetState;
};

struct CacheFixture : ::testing::Test {
  TRecordingWordsLink words;
  TTextLinkOf100 text;
  TkxCache cache;
  TCacheEngine engine;
  CacheFixture() {
    engine.SetWordsLink(&words);
    engine.SetTextLink(&text);
    // The links and the cache are wired in before a test enters a state.
    engine.SetCache(&cache);
  }
  TkxBits& Bits() { return static_cast<TkxBits&>(*engine.Bits()); }
  // Sets a record's bit in the word's bitmap, as a builder or updater does.
  bool SetBit(const std::string& word, std::int32_t bit, std::int32_t allowed = 2147483647) {
    // Get gives no record when the word is to be skipped: a stop word, or a word already set for
    // the record marked by `allowed`.
    const TkxCacheGet got = cache.Get(word, true, allowed);
    if (got.record == nullptr) return false;
    // ChangeBit builds the new plain record from the old stored form, whose length comes from
    // RecordLength, or from nothing when there is no old form, and sets the bit.
    Bits().ChangeBit(got.record, got.old, got.old ? static_cast<std::size_t>(RecordLength(got.old)) : 0, bit, true);
    if (got.old) cache.FreeRecord(got.old);
    // A negative stamp marks the entry dirty; taking the absolute value first keeps an
    // already-dirty stamp negative instead of flipping it back.
    SetRecordStamp(got.record, -std::abs(RecordStamp(got.record)));
    return true;
  }
};

TEST_F(CacheFixture, EnteringStatesSizesBitsAndBuckets) {
  engine.SetState({esMake, esBuild});
  EXPECT_EQ(Bits().Set().Max(), 99);
  // A plain record is a 12-byte header plus ceil(100 / 8) = 13 bytes of bits.
  EXPECT_EQ(cache.PlainSize(), 12 + 13);
  EXPECT_EQ(cache.Dictionary().BucketCount(), kMakeBuckets);
  // During a build the cache is notified of esBuild; turning the alternate memory manager off
  // withdraws that notification.
  EXPECT_TRUE(cache.NotificationStates().Contains(esBuild));
  cache.SetAltMemMgr(false);
  EXPECT_FALSE(cache.NotificationStates().Contains(esBuild));
  engine.SetState({});
  engine.SetState({esUpdate});
  EXPECT_EQ(cache.Dictionary().BucketCount(), kUpdateBuckets);
  // Each change of state passes through the empty state first; with segments of 32 the set covers
  // one segment, bits 0..31.
  engine.SetSegmentSize(32);
  engine.SetState({});
  engine.SetState({esUpdate});
  EXPECT_EQ(Bits().Set().Max(), 31);  // min(span, SegmentSize)
}

TEST_F(CacheFixture, GetDuringABuildSkipsAWordAlreadySetForTheRecord) {
  engine.SetState({esMake, esBuild});
  // The counter before the first Get marks the record: a second Get of the same word with the same
  // mark gives nothing, while a later mark lets it through.
  const std::int32_t recordStart = cache.Counter();
  EXPECT_TRUE(SetBit("WORD", 7, recordStart));
  EXPECT_FALSE(SetBit("WORD", 7, recordStart));  // the same record again
  // Both calls reached one entry: created once and read once.
  EXPECT_EQ(cache.Created(), 1);
  EXPECT_EQ(cache.Reads(), 1);
  const std::int32_t next = cache.Counter();
  EXPECT_TRUE(SetBit("WORD", 8, next));
  // The same word set for two records is still one dirty entry.
  EXPECT_EQ(cache.DirtyCount(), 1);
  // Without create an unknown word gives nothing.
  EXPECT_EQ(cache.Get("NOPE", false, next).record, nullptr);
  EXPECT_EQ(cache.EntryCount(), 1);
}

TEST_F(CacheFixture, AStoredEntryIsReplacedByAPlainOneAndStaysDirty) {
  engine.SetState({esUpdate});
  TgnBits old(99);
  old.SetBit(3, true);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(StoredRecordCapacity(old.ByteCount())));
  const std::int32_t length = EncodeBits(old, buffer.data());
  // The encoded form is copied into cache memory, so FreeRecord can later release it like any
  // cache block.
  std::uint8_t* stored = cache.Allocate(length);
  std::copy(buffer.begin(), buffer.begin() + length, stored);
  cache.Add("OLD", stored);
  SetRecordStamp(stored, -RecordStamp(stored));  // dirty
  // A stored entry comes back as `old`, together with a fresh plain record whose stamp is the
  // current counter, negated so the entry stays dirty.
  const TkxCacheGet got = cache.Get("OLD", true, 2147483647);
  ASSERT_NE(got.old, nullptr);
  EXPECT_EQ(got.old, stored);
  EXPECT_LT(RecordStamp(got.record), 0);
  EXPECT_EQ(RecordStamp(got.record), -cache.Counter());
  Bits().ChangeBit(got.record, got.old, static_cast<std::size_t>(RecordLength(got.old)), 4, true);
  cache.FreeRecord(got.old);
  // The plain count is 2: bit 3 from the stored form plus the new bit 4.
  EXPECT_EQ(molvex::GetLEInt32(got.record + kRecordCount), 2);
}

TEST_F(CacheFixture, StopWordsAreNeverWrittenNorDirty) {
  engine.SetState({esMake, esBuild});
  // A word added with a null record acts as a stop word: SetBit gets no record for it and it never
  // becomes dirty.
  cache.Add("THE", nullptr);
  EXPECT_THROW(cache.Add("THE", nullptr), EContainerError);  // the builder ignores duplicates
  EXPECT_FALSE(SetBit("THE", 3));
  EXPECT_TRUE(SetBit("CAT", 3));
  EXPECT_EQ(cache.DirtyCount(), 1);
  // Writes back only dirty entries, then empties the cache and returns all of its memory.
  engine.WriteBackAndDrop();
  EXPECT_EQ(words.written, (std::map<std::string, std::int32_t>{{"CAT", 1}}));
  EXPECT_EQ(cache.EntryCount(), 0);
  EXPECT_EQ(cache.MemoryInUse(), 0);
}

TEST_F(CacheFixture, TrimDuringABuildDropsNothingAndGrowsTheLimit) {
  // 1000 records take 125 bytes of bits, plus the 12-byte header gives 137.
  text.highest = 999;  // plain records of 137 bytes (144 in memory)
  engine.SetState({esMake, esBuild});
  cache.SetMemoryLimit(1000);
  // 10,000 words at 144 bytes each is 1,440,000 bytes, well above the 1000 KB (1,024,000-byte)
  // limit.
  for (int i = 0; i < 10000; ++i) SetBit("W" + std::to_string(i), i % 1000);
  const std::int64_t limitBefore = cache.MemoryLimitBytes();
  ASSERT_EQ(cache.MemoryInUse(), 10000LL * 144);
  // In a build Trim drops no entry and writes nothing; it compresses entries to the stored form
  // instead.
  cache.Trim(engine);
  EXPECT_EQ(cache.EntryCount(), 10000);
  EXPECT_EQ(cache.DirtyCount(), 10000);
  // Half the entries went to the stored form (32 bytes), freeing less than
  // the step: the limit grows.
  EXPECT_EQ(cache.MemoryInUse(), 5000LL * 144 + 5000LL * 32);
  EXPECT_EQ(cache.MemoryLimitBytes(), limitBefore + kBuildLimitStep);
  EXPECT_TRUE(words.written.empty());
}

TEST_F(CacheFixture, TrimOutsideABuildPurgesTheOldestWritingBackDirtyOnes) {
  engine.SetState({esUpdate});
  // With a 1 KB limit every Trim finds the cache over its limit.
  cache.SetMemoryLimit(1);  // 1 KB
  for (int i = 0; i < 100; ++i) SetBit("OLD" + std::to_string(i), i);
  // Clean entries, read later than the dirty ones.
  for (int i = 0; i < 100; ++i) {
    // Get with create but without ChangeBit leaves these entries clean.
    const TkxCacheGet got = cache.Get("CLEAN" + std::to_string(i), true, 2147483647);
    ASSERT_NE(got.record, nullptr);
  }
  for (int i = 0; i < 100; ++i) SetBit("NEW" + std::to_string(i), i);
  // The compress threshold moves half-way each time; the purge comes once
  // it lies past 75 % of the way: at the third Trim, with the threshold
  // 0.25 * 300 = 75.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cache.PurgeThreshold(), 0);
    cache.Trim(engine);
  }
  // The compress threshold moves half-way toward 300 on each Trim: 150, 225, then 262 (262.5
  // truncated).
  EXPECT_EQ(cache.CompressThreshold(), 262);
  EXPECT_EQ(cache.PurgeThreshold(), 75);
  // Every dropped dirty entry was written; the newer entries stay.
  for (int i = 0; i < 100; ++i) {
    const std::string w = "OLD" + std::to_string(i);
    const bool kept = cache.Dictionary().Find(w) != nullptr;
    // Each OLD word is either still cached or was written back, never both and never neither.
    EXPECT_NE(kept, words.written.count(w) > 0) << w;
    EXPECT_NE(cache.Dictionary().Find("NEW" + std::to_string(i)), nullptr);
  }
  EXPECT_EQ(words.written.size(), 75u);
  for (const auto& [w, count] : words.written) EXPECT_EQ(w.rfind("OLD", 0), 0u) << w;
  // Removed counts the entries dropped by the purges; Reset sets it back to 0.
  EXPECT_EQ(cache.Removed(), static_cast<std::int64_t>(300 - cache.EntryCount()));
  cache.Reset();
  EXPECT_EQ(cache.Removed(), 0);
}

// Rows of a words table, each a word, a segment and a stored bitmap.
class TRowsWordsLink : public TkxWordsLink {
 public:
  ~TRowsWordsLink() override { BeginDestroy(); }
  // TgnBits(max) covers bits 0..max, so 31 gives one 32-bit segment.
  void AddRow(const std::string& word, int segment, std::int32_t max, std::initializer_list<std::int32_t> set) {
    TgnBits bits(max);
    for (const std::int32_t b : set) bits.SetBit(b, true);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(StoredRecordCapacity(bits.ByteCount())));
    // The buffer is sized for the largest encoding, then cut to the length EncodeBits actually
    // wrote.
    record.resize(static_cast<std::size_t>(EncodeBits(bits, record.data())));
    rows.push_back({word, segment, record});
  }
  std::string CurrentWord() override { return rows.at(at).word; }
  int CurrentSegment() override { return rows.at(at).segment; }
  std::int32_t ReadBitmap(std::uint8_t* buffer, std::size_t size) override {
    const auto& r = rows.at(at).record;
    // A row too long for the caller's buffer raises kxeDecompressBufferTooSmall.
    if (r.size() > size) RaiseKestrix(kxeDecompressBufferTooSmall);
    std::copy(r.begin(), r.end(), buffer);
    return static_cast<std::int32_t>(r.size());
  }
  void Next() override { ++at; }
  bool Eof() override { return at >= rows.size(); }
  struct Row {
    std::string word;
    int segment;
    std::vector<std::uint8_t> record;
  };
  std::vector<Row> rows;
  std::size_t at = 0;
};

TEST(ReadEngine, LoadsAWordOverItsSegments) {
  TRowsWordsLink words;
  TTextLinkOf100 text;
  TCacheEngine engine;
  engine.SetWordsLink(&words);
  engine.SetTextLink(&text);
  // Segments of 32 split the 100 records into segments 0..3, starting at 0, 32, 64 and 96.
  engine.SetSegmentSize(32);
  engine.SetState({esSearch});
  auto& bits = static_cast<TkxBits&>(*engine.Bits());
  ASSERT_EQ(bits.Set().Max(), 99);
  words.AddRow("CAT", 0, 31, {1, 5});
  words.AddRow("CAT", 2, 31, {0, 31});
  words.AddRow("CAT", 3, 31, {3});
  words.AddRow("DOG", 0, 31, {2});
  engine.LoadWordBits();
  std::vector<std::int32_t> set;
  for (std::int32_t i = 0; i <= 99; ++i)
    if (bits.Set().Bit(i)) set.push_back(i);
  // Each segment's bits are offset by segment * 32: segment 2 maps 0 and 31 to 64 and 95, and
  // segment 3 maps 3 to 99.
  EXPECT_EQ(set, (std::vector<std::int32_t>{1, 5, 64, 95, 99}));
  EXPECT_EQ(bits.Set().Count(), 5);
  // Loading stops at the first row of another word and leaves the link on it.
  EXPECT_EQ(words.CurrentWord(), "DOG");
  // A segment that lies beyond the set is a damaged index.
  words.AddRow("EMU", 4, 31, {20});
  words.at = 4;
  try {
    engine.LoadWordBits();
    ADD_FAILURE() << "loaded";
  } catch (const EKestrix& e) {
    EXPECT_EQ(e.Code(), kxeDecompressBufferTooSmall);
  }
  // Not segmented: the one row.
  engine.SetState({});
  engine.SetSegmentSize(0);
  engine.SetState({esSearch});
  words.rows.clear();
  words.at = 0;
  // Without segments one row holds the whole set, bits 0..99.
  words.AddRow("ANT", 0, 99, {0, 50, 99});
  engine.LoadWordBits();
  EXPECT_EQ(bits.Set().Count(), 3);
  EXPECT_TRUE(bits.Set().Bit(50));
}

}  // namespace
}  // namespace lumora::fulltext
