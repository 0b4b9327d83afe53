/*
 * Tests TCharSet's bit layout, the default space and identifier sets and their string forms, and
 * the identifier character classes across all 256 byte values.
 */
#include "engine/support/char_set.h"

#include <gtest/gtest.h>

namespace molvex {
namespace {

TEST(CharSet, BitLayoutIsLeastSignificantBitFirst) {
  TCharSet s;
  s.Include(0);
  s.Include(9);
  s.Include(255);
  // Byte c is stored in Bits[c / 8] at bit c % 8: 9 is bit 1 of Bits[1] (0x02), and 255 is bit 7
  // of Bits[31] (0x80).
  EXPECT_EQ(s.Bits[0], 0x01);
  EXPECT_EQ(s.Bits[1], 0x02);
  EXPECT_EQ(s.Bits[31], 0x80);
  s.Exclude(9);
  EXPECT_FALSE(s.Contains(9));
  EXPECT_TRUE(s.Contains(255));
}

TEST(CharSet, DefaultSetsAndTheirTexts) {
  std::string space = CharSetToString(DefaultSpaceChars);
  EXPECT_EQ(space.size(), 45u);
  // These are the last 13 of the 45 listed characters.
  EXPECT_EQ(space.substr(32), "*+,-./:;<=>\\`");
  EXPECT_FALSE(DefaultSpaceChars.Contains(0));
  EXPECT_FALSE(DefaultSpaceChars.Contains('!'));

  std::string include = CharSetToString(DefaultIncludeChars);
  // 190 members in all; byte 255 is not one of them.
  EXPECT_EQ(include.size(), 10u + 26 + 1 + 26 + 127);  // digits, A-Z, _, a-z, 128-254
  EXPECT_FALSE(DefaultIncludeChars.Contains(255));
  EXPECT_TRUE(DefaultIncludeChars.Contains('_'));

  // Round trips, also through bytes above 127; value 0 is never listed.
  for (const TCharSet& set : {DefaultSpaceChars, DefaultIncludeChars})
    EXPECT_EQ(StringToCharSet(CharSetToString(set)), set);
  TCharSet withZero = StringToCharSet(std::string("a\0b", 3));
  EXPECT_TRUE(withZero.Contains(0));
  // Byte 0 can be a member but is never written into the text, so a set holding it does not
  // survive a round trip through the string form.
  EXPECT_EQ(CharSetToString(withZero), "ab");
}

TEST(CharSet, CharacterClasses) {
  for (int c = 0; c < 256; ++c) {
    auto b = static_cast<std::uint8_t>(c);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                  (c >= 128 && c <= 254);
    EXPECT_EQ(IsIdentStartChar(b), letter) << c;
    EXPECT_EQ(IsIdentChar(b), letter || (c >= '0' && c <= '9')) << c;
  }
  EXPECT_TRUE(IsIdentExtraChar('!') && IsIdentExtraChar('$') && IsIdentExtraChar('@'));
  EXPECT_FALSE(IsIdentExtraChar('#'));
  EXPECT_FALSE(IsDefaultSpaceChar(0));  // not a match on the terminator
}

}  // namespace
}  // namespace molvex
