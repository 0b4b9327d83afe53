// Mutated stored bitmaps through the decoder: each is loaded or refused
// with "Decompress buffer too small"; a loaded one encodes and loads back
// to the same bits; ASan sees no bad access.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulltext/bitmaps/bit_set.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/kx_error.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

namespace {
std::size_t loaded = 0;
}  // namespace

// Input: two bytes giving the set's size in bytes (little-endian), then a
// stored record as the words table holds it (from the count field on).
int KxBitmap(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::fulltext;
  if (size < 2) return 0;
  const std::int32_t bytes = data[0] | (data[1] << 8);
  std::vector<std::uint8_t> record(4, 0);
  record.insert(record.end(), data + 2, data + size);
  TgnBits bits(bytes * 8 - 1);
  try {
    DecodeBits(record.data(), record.size(), bits);
  } catch (const EKestrix& e) {
    EXPECT_EQ(e.Code(), kxeDecompressBufferTooSmall);
    return 0;
  }
  ++loaded;
  bits.Recount();
  std::vector<std::uint8_t> again(static_cast<std::size_t>(StoredRecordCapacity(bits.ByteCount())));
  const std::int32_t n = EncodeBits(bits, again.data());
  TgnBits back(bits.Max());
  DecodeBits(again.data(), static_cast<std::size_t>(n), back);
  EXPECT_EQ(back.Count(), bits.Count());
  if (bits.ByteCount() > 0) {
    EXPECT_EQ(std::memcmp(back.Data(), bits.Data(), static_cast<std::size_t>(bits.ByteCount())), 0);
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::fulltext {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Seed(std::int32_t bytes, const std::vector<std::int32_t>& set) {
  TgnBits bits(bytes * 8 - 1);
  for (const std::int32_t b : set) bits.SetBit(b, true);
  Bytes record(static_cast<std::size_t>(StoredRecordCapacity(bits.ByteCount())));
  const std::int32_t n = EncodeBits(bits, record.data());
  Bytes out{static_cast<std::uint8_t>(bytes & 0xFF), static_cast<std::uint8_t>(bytes >> 8)};
  out.insert(out.end(), record.begin() + 4, record.begin() + n);
  return out;
}

TEST(BitmapFuzz, DecoderSurvivesMutatedRecords) {
  std::vector<std::int32_t> dense, runs, far;
  for (std::int32_t i = 0; i < 600; ++i) dense.push_back(i * 3);
  for (std::int32_t i = 0; i < 4000; ++i)
    if ((i / 50) % 2 == 0) runs.push_back(i);
  for (std::int32_t i = 0; i < 6; ++i) far.push_back(i * 70000);
  const std::vector<Bytes> seeds = {
      Seed(64, {}),                      // empty, inline
      Seed(200, {10, 40, 900}),          // inline with the middle bit
      Seed(60000, far),                  // 32-bit list
      Seed(40, {0, 100, 200, 300}),      // gaps
      Seed(1000, dense),                 // raw bytes
      Seed(1000, runs),                  // run-length
  };
  lumora::fuzz::loaded = 0;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("kx_bitmap", seeds, lumora::fuzz::KxBitmap);
  EXPECT_GT(fed, seeds.size());
  EXPECT_GE(lumora::fuzz::loaded, seeds.size());
}

}  // namespace
}  // namespace lumora::fulltext
