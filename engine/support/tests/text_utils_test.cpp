/*
 * Checks the text helpers that count in UTF-8 characters rather than bytes: splitting off the
 * first part, padding and slicing, 1-based positions with 0 for not found, trimming one character,
 * counting and replacing, removing line breaks and undoubling quotes. Each test sets inputs where
 * byte and character counts differ or where the input is empty, and checks the exact result
 * strings.
 */
#include "engine/support/text_utils.h"

#include "platform/data/text.h"

#include <gtest/gtest.h>

namespace molvex {
namespace {

TEST(TextUtils, SplitFirst) {
  // SplitFirst removes the part and one separator, so the double space first leaves " THE" and
  // then gives an empty part; with no separator left, the whole rest becomes the part.
  std::string text = "AN  THE", part;
  SplitFirst(text, " ", part);
  EXPECT_EQ(part, "AN");
  EXPECT_EQ(text, " THE");
  SplitFirst(text, " ", part);
  EXPECT_EQ(part, "");
  EXPECT_EQ(text, "THE");
  SplitFirst(text, " ", part);
  EXPECT_EQ(part, "THE");
  EXPECT_EQ(text, "");
  text = "abc";
  SplitFirst(text, "", part);  // an empty separator never loops
  EXPECT_EQ(part, "abc");
  EXPECT_EQ(text, "");
}

TEST(TextUtils, CharacterCountsAreCodePoints) {
  const std::string kGruesse = "Gr\xC3\xBC\xC3\x9F" "e";  // Grüße: 5 characters, 7 bytes
  EXPECT_EQ(LeftPad("7", 3, "0"), "007");
  // kGruesse has 5 characters, so padding to 6 adds one star and padding to 5 adds none, though it
  // has 7 bytes.
  EXPECT_EQ(LeftPad(kGruesse, 6, "*"), "*" + kGruesse);
  EXPECT_EQ(LeftPad(kGruesse, 5, "*"), kGruesse);
  EXPECT_EQ(LeftPad("x", 3, "\xC3\xA9"), "\xC3\xA9\xC3\xA9x");
  // Three characters are four bytes here, because ü takes two.
  EXPECT_EQ(LeftStr(kGruesse, 3), "Gr\xC3\xBC");
  EXPECT_EQ(LeftStr(kGruesse, 99), kGruesse);
  EXPECT_EQ(RightChars(kGruesse, 2), "\xC3\x9F" "e");
  EXPECT_EQ(RightChars(kGruesse, 0), "");
  EXPECT_EQ(RightChars("abc", 5), "abc");
}

TEST(TextUtils, Positions) {
  struct Case {
    const char* sub;
    const char* text;
    std::size_t first, last;
  };
  // Positions start at 1 and 0 means not found; in the last case 'e' is the 2nd and 4th character
  // although it sits at bytes 3 and 6.
  const Case cases[] = {
      {"b", "abcabc", 2, 5},
      {"x", "abc", 0, 0},
      {"", "abc", 0, 0},
      {"abcd", "abc", 0, 0},
      {"e", "\xC3\xA9" "e\xC3\xA9" "e", 2, 4},  // positions count characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextPos(c.sub, c.text), c.first) << c.sub << " in " << c.text;
    EXPECT_EQ(LastPos(c.sub, c.text), c.last) << c.sub << " in " << c.text;
  }
}

TEST(TextUtils, TrimOneCharacter) {
  std::string s = "xxabxx";
  TrimLeadingChar(s, "x");
  EXPECT_EQ(s, "abxx");
  TrimTrailingChar(s, "x");
  EXPECT_EQ(s, "ab");
  s = "\xC3\xA9\xC3\xA9" "a\xC3\xA9";  // ééaé
  // TrimChar strips the character from both ends only, so "ééaé" becomes "a".
  TrimChar(s, "\xC3\xA9");
  EXPECT_EQ(s, "a");
  s = "xxxx";
  TrimChar(s, "x");
  EXPECT_EQ(s, "");
  s = "ab";
  TrimChar(s, "");
  EXPECT_EQ(s, "ab");
}

TEST(TextUtils, ReplaceAndCount) {
  struct Case {
    const char* sub;
    const char* repl;
    const char* text;
    std::size_t count;
    const char* result;
  };
  // Matches are taken left to right without overlap, and inserted text is not searched again.
  const Case cases[] = {
      {"aa", "b", "aaaaa", 2, "bba"},          // left to right, no overlap
      {"a", "aa", "aba", 2, "aabaa"},          // the replacement is not searched again
      {"x", "y", "abc", 0, "abc"},
      {"", "y", "abc", 0, "abc"},              // an empty search replaces nothing
      {"ab", "ab", "abab", 2, "abab"},         // equal texts: a plain copy
      {"\xC3\xA9", "e", "caf\xC3\xA9", 1, "cafe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountOccurrences(c.sub, c.text), c.count) << c.text;
    std::string replaced = lumora::text::ReplaceAll(c.text, c.sub, c.repl);
    EXPECT_EQ(replaced, c.result) << c.text;
    // ReplacedLength predicts the byte size of the result, e.g. "a" to "aa" in "aba": 3 bytes plus
    // 2 matches times 1 extra byte gives 5.
    EXPECT_EQ(ReplacedLength(c.sub, c.repl, c.text), replaced.size()) << c.text;
  }
}

TEST(TextUtils, LineBreaksAndQuotes) {
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
  EXPECT_EQ(UndoubleQuotes('\'', "it''s"), "it's");
  EXPECT_EQ(UndoubleQuotes('\'', "''''"), "''");
  // Pairs are taken from the end, so in three quotes the last two become one and the first stays.
  EXPECT_EQ(UndoubleQuotes('\'', "'''"), "''");  // pairs are taken from the end
  EXPECT_EQ(UndoubleQuotes('\'', "a\"\"b"), "a\"\"b");
  EXPECT_EQ(UndoubleQuotes('"', "a\"\"b''"), "a\"b''");
  // With 0 as the quote, both kinds are undoubled.
  EXPECT_EQ(UndoubleQuotes(0, "a\"\"b''"), "a\"b'");
  EXPECT_EQ(UndoubleQuotes(0, "'\""), "'\"");  // two different quotes are no pair
}

}  // namespace
}  // namespace molvex
