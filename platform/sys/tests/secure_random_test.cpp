// Random bytes for secrets: hex form, spread, and bounded draws.
#include "platform/sys/secure_random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lumora::sys {
namespace {

// Draws 1000 texts from 16 bytes each. Two hex digits per byte gives 32 lowercase characters. The
// set must end with 1000 members, so no text may repeat. Zero bytes give the empty text.
TEST(SecureRandom, HexTextsAreDistinctAndWellFormed) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = SecureRandomHex(16);
    ASSERT_EQ(text.size(), 32u);
    ASSERT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(SecureRandomHex(0), "");
}

TEST(SecureRandom, BoundedDrawsStayBelowTheBoundAndReachEveryValue) {
  std::set<std::uint32_t> values;
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t v = SecureRandomBelow(10);
    ASSERT_LT(v, 10u);
    values.insert(v);
  }
  EXPECT_EQ(values.size(), 10u);
  // A bound of 1 leaves only 0, and a bound of 0 is expected to return 0 as well.
  EXPECT_EQ(SecureRandomBelow(1), 0u);
  EXPECT_EQ(SecureRandomBelow(0), 0u);
}

}  // namespace
}  // namespace lumora::sys
