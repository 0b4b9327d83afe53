/*
 * Tests of the lumora::text helpers: which bytes trimming removes, compares without regard to
 * case, replacing without matching inside a multi-byte character, reversing by code point,
 * splitting and joining, and percent coding.
 */
#include "platform/data/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::text {
namespace {

TEST(Text, Trimming) {
  struct Case {
    std::string_view s;
    const char* trimmed;
    const char* left;
    const char* right;
    const char* spacesAndTabs;
  };
  // Default trimming drops every byte up to 0x20, control bytes included, but keeps multi-byte
  // characters. TrimmedOf drops only the bytes it is given.
  const Case cases[] = {
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {" \t a b \r\n", "a b", "a b \r\n", " \t a b", "a b \r\n"},
      {"\x01x\x1F", "x", "x\x1F", "\x01x", "\x01x\x1F"},
      {" é ", "é", "é ", " é", "é"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trimmed(c.s), std::string_view(c.trimmed)) << c.s;
    EXPECT_EQ(Trim(c.s), c.trimmed) << c.s;
    EXPECT_EQ(TrimmedLeft(c.s), std::string_view(c.left)) << c.s;
    EXPECT_EQ(TrimmedOf(c.s, " \t"), std::string_view(c.spacesAndTabs)) << c.s;
  }
  for (const Case& c : cases) EXPECT_EQ(TrimmedRight(c.s), std::string_view(c.right)) << c.s;
  // Embedded zero bytes count as control bytes, so they are trimmed as well.
  EXPECT_EQ(Trimmed(std::string_view("\0x\0", 3)), "x");
  EXPECT_EQ(TrimmedOf("--a-b--", "-"), "a-b");
}

TEST(Text, CaseInsensitiveCompares) {
  EXPECT_TRUE(SameText("Title", "tITLE"));
  EXPECT_TRUE(SameText("ÄRGER", "ärger"));
  EXPECT_TRUE(SameAsciiText("Title", "tITLE"));
  EXPECT_FALSE(SameAsciiText("ÄRGER", "ärger"));  // only ASCII letters fold
  EXPECT_FALSE(SameText("Title", "Titles"));
  EXPECT_TRUE(SameText("", ""));
  EXPECT_EQ(AsciiUpperCase("abc-é-xyz"), "ABC-é-XYZ");
  EXPECT_EQ(AsciiLowerCase("ABC-É-XYZ"), "abc-É-xyz");
}

TEST(Text, ReplaceAll) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  };
  // The last three cases check that a search for a continuation byte finds no match inside a
  // longer character. It does match where that byte stands alone, and multi-byte search texts
  // match whole characters.
  const Case cases[] = {
      {"a b c", " ", "_", "a_b_c"},
      {"aaa", "aa", "b", "ba"},           // left to right, not overlapping
      {"abc", "", "x", "abc"},            // an empty search replaces nothing
      {"", "a", "b", ""},
      {"abab", "ab", "", ""},
      {"x", "x", "xx", "xx"},             // the replacement is not searched again
      {"\xC3\xA9", "\xA9", "x", "\xC3\xA9"},  // never inside a character
      {"a\xA9", "\xA9", "x", "ax"},       // a stray byte is a character
      {"日本日本", "本", "!", "日!日!"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
}

TEST(Text, ReverseSplitAndJoin) {
  EXPECT_EQ(ReverseText("MÜLLER"), "RELLÜM");
  EXPECT_EQ(ReverseText("日本"), "本日");
  EXPECT_EQ(ReverseText("a\xC3"), "\xC3" "a");  // an ill-formed byte is one character
  EXPECT_EQ(ReverseText(""), "");
  const std::vector<std::string> pieces = {"a", "", "b c", ""};
  // A separator at the end, or two side by side, gives empty pieces, and Join rebuilds the exact
  // text. An empty text is one empty piece.
  EXPECT_EQ(Split("a;;b c;", ';'), pieces);
  EXPECT_EQ(Join(pieces, ";"), "a;;b c;");
  EXPECT_EQ(Split("", ';'), std::vector<std::string>{""});
}

TEST(Text, PercentCoding) {
  struct Case {
    const char* text;
    const char* percent;
    const char* form;
  };
  // Each case gives the input, the PercentDecoded result and the FormFieldDecoded result. Only the
  // form decoder maps "+" to a blank and "%%" to one "%". A "%" without two hex digits stays as it
  // is in both.
  const Case cases[] = {
      {"a%20b", "a b", "a b"},
      {"a+b", "a+b", "a b"},
      {"100%%", "100%%", "100%"},
      {"%e2%82%AC", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"%", "%", "%"},
      {"%4", "%4", "%4"},
      {"%4g", "%4g", "%4g"},
      {"x%41", "xA", "xA"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentDecoded(c.text), c.percent) << c.text;
    EXPECT_EQ(FormFieldDecoded(c.text), c.form) << c.text;
  }
  EXPECT_EQ(PercentEncoded("a b/ü~"), "a%20b%2F%C3%BC~");
  // The second argument lists bytes kept as they are, here the slash.
  EXPECT_EQ(PercentEncoded("a b/ü~", "/"), "a%20b/%C3%BC~");
  // Encoding and then decoding gives back any bytes, "%" and bytes that are not UTF-8 included.
  EXPECT_EQ(PercentDecoded(PercentEncoded("100% \x01\xFF")), "100% \x01\xFF");
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('G'), -1);
}

}  // namespace
}  // namespace lumora::text
