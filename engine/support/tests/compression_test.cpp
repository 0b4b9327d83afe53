#include "engine/support/compression.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "engine/support/engine_error.h"

namespace molvex {
namespace compression_test {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// The engine code DecompressBuffer raises for input, 0 when it succeeds.
int DecompressError(const Bytes& input, std::size_t limit = 0) {
  try {
    DecompressBuffer(input.data(), input.size(), limit);
    return 0;
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.Detail(), "");
    return e.ErrorCode();
  }
}

TEST(Compression, RoundTripsAndIsAPlainZlibStream) {
  Bytes text;
  for (int i = 0; i < 2000; ++i) text.push_back(static_cast<std::uint8_t>("Lumora "[i % 7]));
  const Bytes inputs[] = {{}, {42}, RandomBytes(100000, 7), text};
  for (const Bytes& input : inputs) {
    SCOPED_TRACE(input.size());
    const Bytes packed = CompressBuffer(input.data(), input.size());
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ(packed[0], 0x78);  // deflate, 32 KiB window
    EXPECT_EQ(packed[1], 0xDA);  // level 9
    EXPECT_EQ(packed.capacity(), packed.size());

    EXPECT_EQ(DecompressBuffer(packed.data(), packed.size()), input);

    Bytes plain(input.size() + 1);
    uLongf plainLength = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &plainLength, packed.data(), packed.size()), Z_OK);
    plain.resize(plainLength);
    EXPECT_EQ(plain, input);
  }
}

TEST(Compression, ReadsStreamsOfOtherWriters) {
  // Written at level 6 by another program's zlib writer.
  const Bytes other = FromHex(
      "789cf329cdcd2f4a54c84e4d2d2856284a4d4b2d4acd4b4e2dd651c8cb2f492d5648cc4b5128492cce2ed653f01976"
      "2a4332521552f352f40070785e4b");
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += "Lumora keeps references, notes and tasks. ";
  expected += "The end.";
  const Bytes out = DecompressBuffer(other.data(), other.size());
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);

  // Written by hand: one stored block holding "Hello", then its Adler-32.
  const Bytes stored = {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 'H', 'e',
                        'l',  'l',  'o',  0x05, 0x8C, 0x01, 0xF5};
  const Bytes hello = DecompressBuffer(stored.data(), stored.size());
  EXPECT_EQ(std::string(hello.begin(), hello.end()), "Hello");
}

TEST(Compression, DamagedOrTruncatedStreamsRaise15002) {
  const Bytes input = RandomBytes(3000, 9);
  const Bytes good = CompressBuffer(input.data(), input.size());

  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_EQ(DecompressError(truncated), MOLVEX_UNCOMPRESS) << "cut at " << cut;
  }
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint8_t xorWith;
  };
  const Case cases[] = {
      {"header", 0, 0x01},
      {"checksum", good.size() - 1, 0x40},
      {"block type", 2, 0x06},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = good;
    damaged[c.offset] ^= c.xorWith;
    EXPECT_EQ(DecompressError(damaged), MOLVEX_UNCOMPRESS);
  }
  Bytes trailing = good;
  trailing.push_back(0);
  EXPECT_EQ(DecompressError(trailing), MOLVEX_UNCOMPRESS);
  // A stream that needs a preset dictionary cannot be read.
  EXPECT_EQ(DecompressError({0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}), MOLVEX_UNCOMPRESS);
}

TEST(Compression, TheCapHoldsAtItsLimitAndOnePastIt) {
  const Bytes input(5000, 'a');
  const Bytes packed = CompressBuffer(input.data(), input.size());
  EXPECT_EQ(DecompressBuffer(packed.data(), packed.size(), 5000).size(), 5000u);
  EXPECT_EQ(DecompressError(packed, 4999), MOLVEX_UNCOMPRESS);

  EXPECT_EQ(MaxDecompressedSize(), kDefaultMaxDecompressedSize);
  SetMaxDecompressedSize(4999);
  EXPECT_EQ(DecompressError(packed), MOLVEX_UNCOMPRESS);
  EXPECT_EQ(DecompressError(packed, 10000), MOLVEX_UNCOMPRESS);  // a limit never raises the cap
  SetMaxDecompressedSize(5000);
  EXPECT_EQ(DecompressError(packed), 0);
  SetMaxDecompressedSize(0);
  EXPECT_EQ(MaxDecompressedSize(), kDefaultMaxDecompressedSize);
}

// A small stream whose blocks each inflate to 1 MiB of zeros, repeated: it
// would inflate to 256 MiB.
Bytes ZeroBomb(int mebibytes) {
  const Bytes zeros(1 << 20, 0);
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  Bytes first(64 << 10);
  Bytes block(64 << 10);
  for (Bytes* out : {&first, &block}) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = out->data();
    z.avail_out = static_cast<uInt>(out->size());
    // A full flush ends each piece on a byte boundary with a fresh window,
    // so the second piece can stand for any further one.
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    out->erase(out->end() - z.avail_out, out->end());
  }
  deflateEnd(&z);
  Bytes bomb = first;
  for (int i = 1; i < mebibytes; ++i) bomb.insert(bomb.end(), block.begin(), block.end());
  return bomb;
}

TEST(Compression, ABombStopsAtTheCapWithoutInflatingItAll) {
  const Bytes bomb = ZeroBomb(256);
  ASSERT_LT(bomb.size(), 1u << 20);

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(DecompressError(bomb, 64 << 10), MOLVEX_UNCOMPRESS);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // Peak resident size in KiB: far below the 256 MiB the stream claims.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 << 10);
}

}  // namespace compression_test
}  // namespace molvex
