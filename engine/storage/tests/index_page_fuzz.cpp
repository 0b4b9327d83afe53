// Mutated page images through TPage::LoadFromBuffer: each one either decodes
// or raises 8965, never reads outside the image, and a page that decodes
// writes back an image that decodes to the same entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "engine/storage/index_page.h"
#include "engine/storage/tests/page_harness.h"
#include "engine/support/engine_error.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

using lumora::testing::Key;
using lumora::testing::TBytewiseCursor;
using lumora::testing::TMemoryPageStore;

// A page format paired with the descriptor slot the page is bound to.
struct TFuzzFormat {
  TPageFormat format;
  std::uint8_t slot;
};

TPageFormat Format(std::uint16_t length, bool unique, std::uint8_t compression, bool noCounts) {
  TPageFormat f;
  f.KeyLength = length;
  f.Unique = unique;
  f.Compression = compression;
  f.NoCounts = noCounts;
  return f;
}

// The first input byte picks one of these (bit 7: read as a free page).
const TFuzzFormat kFormats[] = {
    {Format(10, true, kcNone, false), 1},        {Format(12, false, kcLeadingBytes, false), 2},
    {Format(30, true, kcTrailingZeros, false), 3}, {Format(34, false, kcTrailingZeros, false), 4},
    {Format(20, true, kcBoth, true), 5},         {Format(68, false, kcBoth, false), 32},
    {Format(7, false, kcBoth, false), 6},        {Format(526, false, kcLeadingBytes, false), 7},
};
constexpr std::size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

// Raises std::logic_error naming the property that failed. It is not an EMolvexEngineError, so it
// is never taken for a decoding error.
void Require(bool condition, const char* what) {
  if (!condition) throw std::logic_error(what);
}

void LoadMutatedPage(const std::uint8_t* data, std::size_t size) {
  // The first byte is needed to pick the format, and an empty input has none.
  if (size == 0) return;
  // The low seven bits pick a format modulo the table size, and bit 7 asks for the image to be
  // read as a free page.
  const TFuzzFormat& f = kFormats[(data[0] & 0x7F) % kFormatCount];
  const bool asFree = (data[0] & 0x80) != 0;
  std::vector<std::uint8_t> image(kIndexPageSize, 0);
  // Input past one page is dropped, and a short input leaves the rest of the image zero.
  std::memcpy(image.data(), data + 1, std::min<std::size_t>(size - 1, kIndexPageSize));

  TPage page;
  page.Bind(7, f.slot, f.format);
  // Only LoadFromBuffer sits inside the try, so a raise from any other call ends the run.
  try {
    page.LoadFromBuffer(image.data(), asFree);
  } catch (const EMolvexEngineError& e) {
    Require(e.ErrorCode() == MOLVEX_INDEXCORRUPT, "a damaged image raises 8965");
    // A refused image must leave the page empty.
    Require(page.EntryCount() == 0, "nothing half-decoded is left");
    return;
  }

  // What decoded must write back, and read back the same.
  std::vector<std::uint8_t> again(kIndexPageSize);
  page.SaveToBuffer(again.data());
  TPage back;
  back.Bind(7, f.slot, f.format);
  // The saved image is read back as a normal page, even when the input was read as free.
  back.LoadFromBuffer(again.data(), false);
  Require(back.EntryCount() == page.EntryCount() && back.Kind() == page.Kind(),
          "header survives a round trip");
  // A raw data page has no entries to compare, only its data bytes.
  if (page.Kind() == pkRawData) {
    Require(std::memcmp(back.RawData(), page.RawData(), kPageDataSize) == 0, "raw data survives");
    return;
  }
  for (int i = 1; i <= page.EntryCount(); ++i)
    Require(std::memcmp(back.EntryKey(i), page.EntryKey(i), page.KeyLength()) == 0 &&
                back.GetReference(i) == page.GetReference(i) &&
                back.GetSubtreeCount(i) == page.GetSubtreeCount(i),
            "entries survive a round trip");

  // Searches over whatever decoded stay inside the page.
  if (page.EntryCount() == 0) return;
  TBytewiseCursor cursor;
  // The search key is the page's last key. The results are ignored, since only walking the decoded
  // entries without a fault matters.
  Key key(page.EntryKey(page.EntryCount()), page.EntryKey(page.EntryCount()) + page.KeyLength());
  int position = 0;
  std::uint32_t count = 0;
  page.FindKeyCounting(cursor, key.data(), true, position, count);
  page.ScanForKey(cursor, key.data(), false, position, count, key.data());
  // Counts a run of up to 64 record numbers backward from the last entry.
  page.CountRecordRun(64, false, page.EntryCount());
  (void)page.KeyCount();
}

// Real pages of every format: leaves and branches of a small tree, a raw
// data page and a free page.
std::vector<std::vector<std::uint8_t>> Seeds() {
  // For each format, 120 keys go into a tree through the harness so the store holds leaves and
  // branches. Only the first page of each kind becomes a seed.
  std::vector<std::vector<std::uint8_t>> seeds;
  for (std::size_t k = 0; k < kFormatCount; ++k) {
    TMemoryPageStore store(kFormats[k].format, kFormats[k].slot);
    TBytewiseCursor cursor;
    std::uint16_t L = kFormats[k].format.KeyLength;
    for (std::uint32_t v = 1; v <= 120; ++v) {
      Key key(L, 0);
      key[0] = 1;
      // Byte 1 cycles through five letters, so neighbouring keys share prefixes, while byte 2
      // keeps every key distinct.
      key[1] = std::uint8_t('a' + v % 5);
      key[2] = std::uint8_t(v);
      // In a non-unique format the last key byte repeats v as well.
      if (!kFormats[k].format.Unique) key[L - 1] = std::uint8_t(v);
      lumora::testing::TreeInsert(store, cursor, key, v);
    }
    std::set<std::uint8_t> kinds;
    for (auto& [n, page] : store.Pages) {
      if (!kinds.insert(page->Kind()).second) continue;
      std::vector<std::uint8_t> seed(1 + kIndexPageSize);
      // Seed byte 0 is the format index with bit 7 clear, so the seed is read as it was written.
      seed[0] = std::uint8_t(k);
      page->SaveToBuffer(seed.data() + 1);
      seeds.push_back(seed);
    }
  }
  TPage raw;
  // The raw page is bound under format 5, the 68-byte kcBoth format in slot 32, and seed byte 0
  // picks that same format.
  raw.Bind(1, 32, kFormats[5].format);
  raw.SetKind(pkRawData);
  for (std::uint32_t i = 0; i < kPageDataSize; i += 5) raw.RawData()[i] = std::uint8_t(i);
  std::vector<std::uint8_t> seed(1 + kIndexPageSize);
  seed[0] = 5;
  raw.SaveToBuffer(seed.data() + 1);
  seeds.push_back(seed);
  // The same raw image again, this time read as a free page under format 3.
  seed[0] = 0x80 | 3;  // read as free
  seeds.push_back(seed);
  return seeds;
}

}  // namespace
}  // namespace molvex

namespace lumora::fuzz {
int IndexPage(const std::uint8_t* data, std::size_t size) {
  molvex::LoadMutatedPage(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace {

TEST(IndexPageFuzz, MutatedImagesDecodeOrRaise8965) {
  std::size_t fed = lumora::testing::RunCorpusFuzz("index_page", Seeds(), lumora::fuzz::IndexPage);
  // The corpus run must feed more than 1000 inputs, well beyond the number of seeds.
  EXPECT_GT(fed, 1000u);
}

}  // namespace
}  // namespace molvex
