/*
 * Tests the buffer helpers: SizeBuffer's growth in granularity steps, zero fill, freeing and
 * out-of-memory error; CompareBuffers' handling of nil and descending order; and the small
 * counter, min/max, compare and zeroing routines.
 */
#include "engine/support/buffer_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/support/engine_error.h"

namespace molvex {
namespace buffer_utils_test {

bool AllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST(SizeBuffer, GrowsInStepsNeverShrinksAndFreesAtZero) {
  TByteBuffer buffer;
  // A request for 1 byte rounds up to one whole 256-byte step, filled with zeros.
  SizeBuffer(1, 256, buffer);
  ASSERT_EQ(buffer.Capacity(), 256u);
  EXPECT_TRUE(AllZero(buffer.Data(), 256));

  std::memset(buffer.Data(), 0xAB, 256);
  const std::uint8_t* before = buffer.Data();
  // A smaller size keeps both the capacity and the block's address.
  SizeBuffer(100, 256, buffer);
  EXPECT_EQ(buffer.Capacity(), 256u);
  EXPECT_EQ(buffer.Data(), before);

  // 257 bytes need a second step, giving 512: the first 256 bytes are carried over and the new
  // half is zeroed.
  SizeBuffer(257, 256, buffer);
  ASSERT_EQ(buffer.Capacity(), 512u);
  EXPECT_EQ(buffer.Data()[255], 0xAB);  // old bytes kept
  EXPECT_TRUE(AllZero(buffer.Data() + 256, 256));

  SizeBuffer(0, 256, buffer);
  EXPECT_TRUE(buffer.IsNil());
  EXPECT_EQ(buffer.Capacity(), 0u);

  // Granularity 0 is treated as 1, so 3 bytes give a capacity of exactly 3; a negative size frees
  // the buffer just as 0 does.
  SizeBuffer(3, 0, buffer);  // granularity 0 counts as 1
  EXPECT_EQ(buffer.Capacity(), 3u);
  SizeBuffer(-5, 256, buffer);
  EXPECT_TRUE(buffer.IsNil());
}

TEST(SizeBuffer, ImpossibleSizeRaisesOutOfMemoryAndKeepsTheBuffer) {
  TByteBuffer buffer;
  SizeBuffer(10, 16, buffer);
  try {
    // No block of this size can be allocated; the call raises MOLVEX_OSENOMEM and leaves the
    // 16-byte buffer as it was.
    SizeBuffer(std::numeric_limits<std::int64_t>::max(), 256, buffer);
    FAIL() << "no error";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_OSENOMEM);
  }
  EXPECT_EQ(buffer.Capacity(), 16u);
}

TEST(CompareBuffers, OrderNilAndDescending) {
  const std::uint8_t a[] = {1, 2, 0x80};
  const std::uint8_t b[] = {1, 2, 0x7F};
  struct Case {
    const char* name;
    const void* a;
    const void* b;
    std::uint16_t length;
    bool descending;
    int expected;
  };
  // A nil first buffer wins before length or direction is considered, so nil against nil still
  // gives 1; 0x80 against 0x7F shows that bytes compare unsigned.
  const Case cases[] = {
      {"nil first is greater", nullptr, b, 3, false, 1},
      {"nil first ignores descending", nullptr, nullptr, 0, true, 1},
      {"nil second is smaller", a, nullptr, 3, false, -1},
      {"length 0 is equal", a, b, 0, false, 0},
      {"equal prefix", a, b, 2, false, 0},
      {"bytes compare unsigned", a, b, 3, false, 1},
      {"descending reverses", a, b, 3, true, -1},
      {"smaller first", b, a, 3, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareBuffers(c.a, c.b, c.length, c.descending), c.expected);
  }
}

TEST(Numbers, CountersNegationAndMinMax) {
  // The id counter wraps from the largest int32 back to 1, and 0 also steps to 1; negating the
  // int32 minimum gives it back unchanged.
  EXPECT_EQ(NextIdValue(2147483647), 1);
  EXPECT_EQ(NextIdValue(0), 1);
  EXPECT_EQ(NextIdValue(41), 42);
  EXPECT_EQ(NegateInteger(-7), 7);
  EXPECT_EQ(NegateInteger(std::numeric_limits<std::int32_t>::min()),
            std::numeric_limits<std::int32_t>::min());

  EXPECT_EQ(MaxSmallInt(-1, -2), -1);
  EXPECT_EQ(MinWord(65535, 1), 1);
  EXPECT_EQ(MaxInt64(std::numeric_limits<std::int64_t>::min(), -1), -1);
  EXPECT_EQ(MinFloat(1.5L, -0.5L), -0.5L);
  EXPECT_EQ(MaxByte(200, 7), 200);

  EXPECT_EQ(CompareRecordNumbers(3, 5), -1);
  EXPECT_EQ(ComparePageNumbers(4294967295LL, 1), 1);
  EXPECT_EQ(CompareBlockNumbers(9, 9), 0);
  EXPECT_EQ(CompareIntegers(std::numeric_limits<std::int32_t>::min(), 1), -1);

  std::uint8_t bytes[300];
  std::memset(bytes, 0xFF, sizeof bytes);
  // Only the first 255 bytes are zeroed; byte 255 keeps its 0xFF.
  ZeroBytes(bytes, 255);
  EXPECT_TRUE(AllZero(bytes, 255));
  EXPECT_EQ(bytes[255], 0xFF);
}

}  // namespace buffer_utils_test
}  // namespace molvex
