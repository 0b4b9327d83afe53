// Mutated index header images through the checks of open, verify and
// repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/index_header_check.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using lumora::testing::IndexCheckContext;
using lumora::testing::IndexTestFields;
using lumora::testing::SoundIndexHeader;

Bytes Image(const TIndexHeader& h) {
  Bytes out(kIndexHeaderSize);
  h.Store(out.data());
  return out;
}

std::size_t passed = 0;

// Mutated header images go through the check of the first open, verify and
// repair. The check either passes or raises 8961 or 12035; verify and repair
// never raise, and a repaired header holds only key lengths and field counts
// that pages and key buffers can take.
void CheckVerifyRepair(const std::uint8_t* data, std::size_t size) {
  static const auto fields = IndexTestFields();
  Bytes image(kIndexHeaderSize, 0);
  std::memcpy(image.data(), data, std::min(size, image.size()));
  TIndexHeader h;
  h.Load(image.data());

  TIndexHeader checked = h;
  try {
    CheckIndexHeader(IndexCheckContext(fields, THeaderCheckMode::Check), checked);
    ++passed;
    ASSERT_LE(checked.IndexCount(), kMaxSecondaryIndexes);
    for (int s = 0; s <= checked.IndexCount(); ++s) ASSERT_LE(checked.Slot(s).KeyLength(), kMaxIndexKeyLength);
  } catch (const EMolvexEngineError& e) {
    ASSERT_TRUE(e.ErrorCode() == MOLVEX_HEADERCORRUPT || e.ErrorCode() == MOLVEX_OLDVERSION) << e.ErrorCode();
  }

  TIndexHeader verified = h;
  int lines = 0;
  TIndexCheckContext verify = IndexCheckContext(fields, THeaderCheckMode::Verify);
  verify.Log = [&](std::string_view) { ++lines; };
  CheckIndexHeader(verify, verified);
  ASSERT_TRUE(verified == h);

  TIndexCheckContext repair = IndexCheckContext(fields, THeaderCheckMode::Repair);
  CheckIndexHeader(repair, h);
  ASSERT_EQ(h.Version(), kIndexFileVersion);
  ASSERT_LE(h.IndexCount(), kMaxSecondaryIndexes);
  for (int s = 0; s <= h.IndexCount(); ++s) {
    ASSERT_LE(h.Slot(s).KeyLength(), kMaxIndexKeyLength) << s;
    ASSERT_LE(h.Slot(s).FieldCount(), kMaxKeyFields) << s;
    ASSERT_LE(h.Slot(s).Compression(), kMaxKeyCompression) << s;
    ASSERT_TRUE(h.Slot(s).NameLengthValid()) << s;
  }
}

}  // namespace
}  // namespace molvex

namespace lumora::fuzz {
int IndexHeader(const std::uint8_t* data, std::size_t size) {
  molvex::CheckVerifyRepair(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace {

TEST(IndexHeaderFuzz, ChecksSurviveMutatedHeaders) {
  const auto fields = IndexTestFields();
  TIndexHeader sound = SoundIndexHeader(fields);
  TIndexHeader internal = sound;
  SetInternalPrimaryIndex(internal, true);
  TIndexHeader fresh;
  fresh.SetUpNew();
  const std::vector<Bytes> seeds = {Image(sound), Image(internal), Image(fresh)};
  passed = 0;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("index_header", seeds, lumora::fuzz::IndexHeader);
  EXPECT_GT(fed, seeds.size());
  EXPECT_GT(passed, 0u);
}

}  // namespace
}  // namespace molvex
