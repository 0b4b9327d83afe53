/*
 * Checks the UTF-8 helpers: case mapping that never changes byte length, ill-formed bytes passed
 * through unchanged, cut lengths that never split a sequence, encode and decode round trips, and
 * case-insensitive compares. In-place compares are checked against comparing upper- or lower-cased
 * copies. Inputs mix ASCII, two-byte and four-byte characters with stray bytes, so each helper is
 * shown to work on code points, not bytes.
 */
#include "engine/support/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace molvex {
namespace {

TEST(Utf8Text, UpperCaseKeepsLengths) {
  std::string s = "stra\xC3\x9F" "e \xC3\xBF";  // "straße ÿ"
  Utf8UpperCaseInPlace(s.data(), s.size());
  // ß has no one-character upper form and stays; ÿ and Ÿ are both two bytes, so that mapping is
  // applied.
  EXPECT_EQ(s, "STRA\xC3\x9F" "E \xC5\xB8");  // "STRAßE Ÿ"

  // Mappings whose result would have a different byte length are skipped, so both strings come
  // back unchanged.
  std::string dotless = "\xC4\xB1";  // ı: its upper form "I" is one byte
  Utf8UpperCaseInPlace(dotless.data(), dotless.size());
  EXPECT_EQ(dotless, "\xC4\xB1");
  std::string dotted = "\xC4\xB0";  // İ: its lower form "i" is one byte
  Utf8LowerCaseInPlace(dotted.data(), dotted.size());
  EXPECT_EQ(dotted, "\xC4\xB0");

  EXPECT_EQ(Utf8LowerCase("\xD0\x9F\xD0\xA0\xD0\x98"), "\xD0\xBF\xD1\x80\xD0\xB8");  // ПРИ -> при
}

TEST(Utf8Text, IllFormedBytesAreKeptAsTheyStand) {
  std::string s = "a\xFF\xC3z\xE2\x82";
  Utf8UpperCaseInPlace(s.data(), s.size());
  // Only the ASCII letters change; the stray 0xFF, the lone lead byte and the cut-short three-byte
  // sequence stay as they are.
  EXPECT_EQ(s, "A\xFF\xC3Z\xE2\x82");
  std::size_t pos = 1;
  // An ill-formed byte decodes as the replacement character and advances by exactly one byte.
  EXPECT_EQ(Utf8Decode(s, pos), kReplacementChar);
  EXPECT_EQ(pos, 2u);
  // Each of the six bytes counts as one code point, since no complete sequence appears.
  EXPECT_EQ(Utf8CodePointCount(s), 6u);
}

TEST(Utf8Text, CutsNeverSplitASequence) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max;
    std::size_t expected;
  };
  // The cut is the largest byte length up to max that ends on a sequence boundary, e.g. "aéb" with
  // max 2 gives 1 because é fills bytes 1 and 2.
  const Case cases[] = {
      {"ascii", "abcdef", 3, 3},
      {"fits", "ab", 5, 2},
      {"two-byte boundary", "a\xC3\xA9" "b", 2, 1},
      {"after two-byte", "a\xC3\xA9" "b", 3, 3},
      {"four-byte", "\xF0\x9F\x98\x80x", 3, 0},
      {"four-byte whole", "\xF0\x9F\x98\x80x", 4, 4},
      {"stray continuation run", "\x80\x80\x80\x80\x80\x80", 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8CutLength(c.text, c.max), c.expected);
  }
  std::string e300;
  for (int i = 0; i < 150; ++i) e300 += "\xC3\xA9";
  // 150 é make 300 bytes; the result is 254 bytes, 127 whole é, so no é is cut in half.
  EXPECT_EQ(ShortString(e300).size(), 254u);
}

TEST(Utf8Text, EncodeDecodeRoundTrip) {
  // The list runs from NUL to the highest code point, covering each encoded length from one to
  // four bytes.
  for (char32_t c : {U'\0', U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    std::string s;
    Utf8Append(s, c);
    EXPECT_EQ(s.size(), Utf8EncodedLength(c));
    std::size_t pos = 0;
    EXPECT_EQ(Utf8Decode(s, pos), c);
    EXPECT_EQ(pos, s.size());
  }
  std::string surrogate = "\xED\xA0\x80";
  std::size_t pos = 0;
  // A surrogate and an overlong form are both refused as the replacement character.
  EXPECT_EQ(Utf8Decode(surrogate, pos), kReplacementChar);
  std::string overlong = "\xC0\xAF";
  pos = 0;
  EXPECT_EQ(Utf8Decode(overlong, pos), kReplacementChar);
  // The code point at index 2 counts from 0, so it starts after 'a' and the two bytes of é, at
  // byte 3.
  EXPECT_EQ(Utf8OffsetOfCodePoint("a\xC3\xA9" "b", 2), 3u);
}

TEST(Utf8Text, NamesCompareWithoutCase) {
  EXPECT_TRUE(SameNameText("Refs.DAT", "refs.dat"));
  EXPECT_TRUE(SameNameText("M\xC3\xBCller", "M\xC3\x9CLLER"));
  EXPECT_FALSE(SameNameText("refs", "ref"));
  EXPECT_LT(CompareNameText("abc", "ABD"), 0);
  EXPECT_GT(CompareNameText("b", "A"), 0);
}

// The compares in place agree with comparing upper-cased (lower-cased)
// copies: ASCII runs, a first other byte at either side or at the end,
// ill-formed bytes, and the characters between "Z" and "a", which sort
// after the letters only once those are upper-cased.
TEST(Utf8Text, InPlaceCaseComparesAgreeWithCopies) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"", ""},           {"abc", "ABC"},        {"abc", "abd"},          {"a", "_"},
      {"Z", "["},         {"ab", "abc"},         {"abc", "AB"},           {"m\xC3\xBCller", "M\xC3\x9CLLER"},
      {"m\xC3\xBC", "mz"}, {"\xC3\xA9", "\xC3\x89"}, {"x\xC3\xA9" "a", "X\xC3\x89" "B"}, {"ab\xFF", "AB\xFE"},
      {"ab\x80", "ab"},   {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"}, {"soil", "SOIL "}, {"A\xC3\x9F", "a\xC3\x9F"}};
  // CompareUpperCased must return exactly -1, 0 or 1, so std::string::compare results are reduced
  // to their sign before the comparison.
  const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " / " + b);
    EXPECT_EQ(CompareUpperCased(a, b), sign(Utf8UpperCase(a).compare(Utf8UpperCase(b))));
    EXPECT_EQ(CompareUpperCased(b, a), sign(Utf8UpperCase(b).compare(Utf8UpperCase(a))));
    // SameLowerCased must agree with comparing lower-cased copies, including for ß and ill-formed
    // bytes.
    EXPECT_EQ(lumora::SameLowerCased(a, b), Utf8LowerCase(a) == Utf8LowerCase(b));
  }
}

}  // namespace
}  // namespace molvex
