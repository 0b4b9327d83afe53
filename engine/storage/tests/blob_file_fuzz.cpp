// Mutated BLOB files through open, load, free, save, verify and repair: every
// damaged header, link, length and id ends in an engine error or a sound
// result, never in a crash, a hang or a bad memory access.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/tests/blob_file_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace blob_file_fuzz {

using lumora::testing::PatternBytes;
using lumora::testing::TBlobFileBench;
using Bytes = std::vector<std::uint8_t>;

// Small blocks put many block headers into a small input.
constexpr std::uint32_t kBlockSize = 64;
// Values are only written while the file is this small, so that a damaged
// next block number never makes the fuzz write gigabytes.
constexpr std::uint32_t kMaxBlocksToWrite = 4096;
// The first blocks of "records" the run tries.
constexpr std::uint32_t kProbedBlocks = 12;

template <class F>
void Guarded(F&& action) {
  try {
    action();
  } catch (const EMolvexEngineError&) {
  }
}

// The id block n carries, or 0 when it cannot be read.
std::int32_t IdOf(TBlobFile& file, std::uint32_t n) {
  std::int32_t id = 0;
  Guarded([&] {
    THeldBlock block(file);
    if (file.ReadBlock(nullptr, n, block.Ref(), 1, false)) id = block->BlobId();
  });
  return id;
}

std::size_t opened = 0;
std::size_t rewritten = 0;

void RunImage(TBlobFileBench& bench, const std::uint8_t* data, std::size_t size) {
  try {
    bench.ReplaceImage(Bytes(data, data + size));
  } catch (const EMolvexEngineError&) {
    return;
  }
  ++opened;
  TBlobFile& file = *bench.File;
  Guarded([&] { file.CheckHeader(); });
  const std::uint32_t probe = std::min(file.LastBlockNumber(), kProbedBlocks);

  // Reading: loads and verify-only walks of every chain the probe reaches.
  for (std::uint32_t n = 1; n <= probe; ++n) {
    const std::int32_t id = IdOf(file, n);
    Guarded([&] {
      TBlobBuffer buffer(nullptr, &file);
      buffer.BlobId = id;
      buffer.FirstBlock = n;
      buffer.Load();
      ASSERT_LE(static_cast<std::int64_t>(buffer.Size()),
                static_cast<std::int64_t>(file.LastBlockNumber()) * file.DataPerBlock());
    });
    Guarded([&] {
      std::uint32_t first = n;
      file.VerifyRecordBlob(nullptr, true, false, static_cast<std::int32_t>(n), id, first);
      ASSERT_EQ(first, n);
    });
  }
  Guarded([&] { file.VerifyHeader(nullptr, true); });

  // Writing: repair the header first, so that the file's length bounds what
  // is written, then repair, rewrite and free chains.
  bool repaired = false;
  Guarded([&] {
    file.VerifyHeader(nullptr, false);
    repaired = true;
  });
  if (!repaired || file.LastBlockNumber() > kMaxBlocksToWrite) {
    file.DropBlocks();
    return;
  }
  ++rewritten;
  for (std::uint32_t n = 1; n <= std::min(file.LastBlockNumber(), kProbedBlocks); ++n) {
    const std::int32_t id = IdOf(file, n);
    std::uint32_t first = n;
    Guarded([&] { file.VerifyRecordBlob(nullptr, false, (n & 1) != 0, 1, id, first); });
    Guarded([&] {
      TBlobBuffer buffer(nullptr, &file);
      buffer.BlobId = id;
      buffer.FirstBlock = first;
      const Bytes value = PatternBytes(n * 37 % 300 + 1, static_cast<std::uint8_t>(n));
      buffer.SetSize(static_cast<std::int32_t>(value.size()));
      std::memcpy(buffer.GetBuffer(), value.data(), value.size());
      buffer.Save();
      if ((n % 3) == 0) buffer.FreeBlocks();
    });
    Guarded([&] {
      std::uint32_t again = n;
      file.FreeRecordBlob(nullptr, again, false, 1, IdOf(file, n));
    });
  }
  Guarded([&] {
    file.FlushBlocks();
    file.WriteHeader(false);
  });
  file.DropBlocks();
}

Bytes SeedImage(bool encrypted) {
  TBlobFileBench bench(true, kBlockSize, encrypted);
  bench.Create();
  const std::uint32_t a = bench.Save(1, PatternBytes(10, 1));
  bench.Save(2, PatternBytes(46, 2));
  const std::uint32_t c = bench.Save(3, PatternBytes(47, 3));
  const std::uint32_t d = bench.Save(4, PatternBytes(300, 4));
  bench.Save(3, PatternBytes(5, 5), c);  // frees one block
  bench.Save(4, PatternBytes(100, 6), d);  // frees four more
  std::uint32_t first = a;
  bench.File->FreeRecordBlob(nullptr, first, false, 1, 1);
  bench.Flush();
  return bench.Image();
}

// Every input as a plain and as an enciphered file. The two benches live
// as long as the process, for the libFuzzer target calls this entry again
// and again.
void RunBothImages(const std::uint8_t* data, std::size_t size) {
  auto created = [](bool encrypted) {
    auto* bench = new TBlobFileBench(true, kBlockSize, encrypted);
    bench->Create();
    return bench;
  };
  static TBlobFileBench* const benches[2] = {created(false), created(true)};
  for (TBlobFileBench* bench : benches) RunImage(*bench, data, size);
}

}  // namespace blob_file_fuzz
}  // namespace molvex

namespace lumora::fuzz {
int BlobFile(const std::uint8_t* data, std::size_t size) {
  molvex::blob_file_fuzz::RunBothImages(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace blob_file_fuzz {

TEST(BlobFileFuzz, MutatedFilesThroughOpenLoadFreeSaveAndVerify) {
  const std::vector<Bytes> seeds = {SeedImage(false), SeedImage(true)};
  ASSERT_GT(seeds[0].size(), kBlobHeaderSize + 10 * kBlockSize);
  opened = rewritten = 0;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("blob_file", seeds, lumora::fuzz::BlobFile);
  EXPECT_GT(fed, seeds.size());
  EXPECT_GT(opened, fed / 2);
  EXPECT_GT(rewritten, fed / 4);
}

}  // namespace blob_file_fuzz
}  // namespace molvex
