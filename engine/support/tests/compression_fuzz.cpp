// Mutated and truncated streams through DecompressBuffer: each one either
// inflates (within the limit given) or raises 15002; nothing else escapes,
// and ASan sees no bad access or leak.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/support/compression.h"
#include "engine/support/engine_error.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

namespace {
constexpr std::size_t kLimit = 1 << 20;
std::size_t inflated = 0;
}  // namespace

int Decompress(const std::uint8_t* data, std::size_t size) {
  try {
    const std::vector<std::uint8_t> out = molvex::DecompressBuffer(data, size, kLimit);
    EXPECT_LE(out.size(), kLimit);
    ++inflated;
  } catch (const molvex::EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), molvex::MOLVEX_UNCOMPRESS);
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace molvex {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Packed(const std::string& text) { return CompressBuffer(text.data(), text.size()); }

TEST(CompressionFuzz, DecompressBufferSurvivesMutatedStreams) {
  std::string words;
  for (int i = 0; i < 200; ++i) words += "record " + std::to_string(i * 7919 % 1000) + "; ";
  const std::vector<Bytes> seeds = {
      Packed(words),
      Packed(std::string(4000, '\0')),
      Packed(""),
      {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 'H', 'e', 'l', 'l', 'o', 0x05, 0x8C, 0x01, 0xF5},
  };
  lumora::fuzz::inflated = 0;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("decompress", seeds, lumora::fuzz::Decompress);
  EXPECT_GT(fed, seeds.size());
  EXPECT_GE(lumora::fuzz::inflated, seeds.size());
}

}  // namespace
}  // namespace molvex
