// The character rules of the engine over UTF-8: positions and counts in
// code points, forgiving bounds, case-insensitive replacement with "?".

#include "app/citation/text_helpers.h"

#include <gtest/gtest.h>

#include "engine/support/utf8_text.h"

namespace lumora::citation {
namespace {

// Every result of these functions must be well-formed UTF-8 when the input is.
bool WellFormed(const std::string& s) {
  // Utf8Decode moves i forward by itself, which is why the loop has no increment. It returns
  // kReplacementChar for an ill-formed sequence.
  for (std::size_t i = 0; i < s.size();) {
    if (molvex::Utf8Decode(s, i) == molvex::kReplacementChar) return false;
  }
  return true;
}

struct PosCase {
  const char* name;
  const char* sub;
  const char* s;
  int from;
  int pos;  // PosFrom(sub, s, from)
};

TEST(TextHelpers, PositionsCountCharactersFromOne) {
  // Positions count code points from 1, so the "x" in "ééx" is at 3 even though it is the fifth
  // byte. A start below 1 acts as 1, and a start past the end gives 0. An empty needle or an empty
  // text also gives 0.
  const PosCase cases[] = {
      {"ascii", "c", "abc", 1, 3},
      {"accented_last", "é", "café", 1, 4},
      {"after_multibyte", "x", "ééx", 1, 3},
      {"absent", "z", "abc", 1, 0},
      {"empty_sub", "", "abc", 1, 0},
      {"empty_text", "a", "", 1, 0},
      {"from_skips_first", "a", "aba", 2, 3},
      {"from_below_one", "a", "aba", -5, 1},
      {"from_past_end", "a", "aba", 9, 0},
      {"from_counts_characters", "é", "éaé", 2, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PosFrom(c.sub, c.s, c.from), c.pos) << c.name;
  }
  EXPECT_EQ(Pos("é", "café"), 4);
  EXPECT_EQ(LastPos("é", "éaéb"), 3);
  // LastPos gives the start of the last match, so "ab" in "abab" is at 3.
  EXPECT_EQ(LastPos("ab", "abab"), 3);
  EXPECT_EQ(LastPos("x", "abc"), 0);
  EXPECT_EQ(Length("naïve"), 5);
}

struct CutCase {
  const char* name;
  const char* s;
  int index;
  int count;
  const char* copy;
  const char* deleted;
};

TEST(TextHelpers, CopyAndDeleteNeverReadOutOfRange) {
  // A count past the end is cut back to the end, so a count of 2147483647 cannot overflow. A
  // negative or zero count gives an empty copy and no deletion. An index below 1 copies from the
  // first character but deletes nothing, and an index past the end gives an empty copy.
  const CutCase cases[] = {
      {"inner_multibyte", "naïve", 3, 2, "ïv", "nae"},
      {"index_zero_reads_from_one", "abc", 0, 2, "ab", "abc"},
      {"negative_index", "abc", -3, 1, "a", "abc"},
      {"count_past_end", "abc", 3, 10, "c", "ab"},
      {"index_past_end", "abc", 5, 1, "", "abc"},
      {"index_just_past_end", "abc", 4, 1, "", "abc"},
      {"negative_count", "abc", 1, -1, "", "abc"},
      {"zero_count", "abc", 2, 0, "", "abc"},
      {"huge_count", "ab", 2, 2147483647, "b", "a"},
      {"empty", "", 1, 1, "", ""},
      {"four_byte_chars", "a😀b😀", 2, 2, "😀b", "a😀"},
  };
  for (const auto& c : cases) {
    const std::string copy = Copy(c.s, c.index, c.count);
    const std::string deleted = Delete(c.s, c.index, c.count);
    EXPECT_EQ(copy, c.copy) << c.name;
    EXPECT_EQ(deleted, c.deleted) << c.name;
    EXPECT_TRUE(WellFormed(copy) && WellFormed(deleted)) << c.name;
  }
  // The text is inserted before the character at that position. Position 0 puts it in front, and a
  // position past the end appends it.
  EXPECT_EQ(Insert("X", "aéb", 3), "aéXb");
  EXPECT_EQ(Insert("X", "ab", 0), "Xab");
  EXPECT_EQ(Insert("X", "ab", 9), "abX");
}

struct ReplaceCase {
  const char* name;
  const char* s;
  const char* from;
  const char* to;
  const char* exact;
  const char* ignoringCase;
};

TEST(TextHelpers, ReplaceAllExactOrIgnoringCaseWithWildcard) {
  // Matches are replaced left to right without overlap, and the replacement text is not scanned
  // again. So "xxxx" with "xx" gives "yy", and "aaa" with "a"→"aa" gives "aaaaaa". Only the
  // case-ignoring form treats "?" as any one character, including a multi-byte one. The exact form
  // matches "?" literally, and an empty search text changes nothing.
  const ReplaceCase cases[] = {
      {"page_tie", "P. 5, p. 6", "p. ", "p.\\~", "P. 5, p.\\~6", "p.\\~5, p.\\~6"},
      {"wildcard", "Smyth and SMITH", "sm?th", "X", "Smyth and SMITH", "X and X"},
      {"wildcard_takes_multibyte", "Smöth", "sm?th", "X", "Smöth", "X"},
      {"literal_question_mark_in_text", "a?b", "?", "-", "a-b", "---"},
      {"empty_search_replaces_nothing", "abc", "", "X", "abc", "abc"},
      {"non_ascii_case", "ÅSTRÖM åström", "åström", "A", "ÅSTRÖM A", "A A"},
      {"no_rescan_of_replacement", "aaa", "a", "aa", "aaaaaa", "aaaaaa"},
      {"pattern_longer_than_text", "ab", "abc", "X", "ab", "ab"},
      {"adjacent", "xxxx", "xx", "y", "yy", "yy"},
  };
  for (const auto& c : cases) {
    const std::string exact = ReplaceAll(c.s, c.from, c.to);
    const std::string folded = ReplaceAllIgnoreCase(c.s, c.from, c.to);
    EXPECT_EQ(exact, c.exact) << c.name;
    EXPECT_EQ(folded, c.ignoringCase) << c.name;
    EXPECT_TRUE(WellFormed(exact) && WellFormed(folded)) << c.name;
  }
}

TEST(TextHelpers, CaseMappingAndReversalByCharacter) {
  // Case mapping covers non-ASCII letters as well as ASCII.
  EXPECT_EQ(UpperCase("Åström"), "ÅSTRÖM");
  EXPECT_EQ(LowerCase("ÅSTRÖM"), "åström");
  // Capitalise upper-cases the first character and lower-cases the rest of the text.
  EXPECT_EQ(Capitalise("éCOLE normale"), "École normale");
  EXPECT_EQ(Capitalise(""), "");
  // Reversal works by code point, so each multi-byte character stays intact.
  EXPECT_EQ(ReverseText("añb😀"), "😀bña");
  EXPECT_EQ(ReverseText(""), "");
  // Trim removes blanks, tabs, carriage returns and line feeds from both ends.
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_TRUE(SameText("Secondary TITLE", "secondary title"));
  EXPECT_TRUE(SameText("Jahr der Veröffentlichung", "JAHR DER VERÖFFENTLICHUNG"));
}

TEST(TextHelpers, IllFormedBytesCountAsOneCharacterAndAreNeverSplit) {
  const std::string s = "a\xC3" "b\xE2\x82";  // a, stray lead byte, b, truncated sequence
  // Each stray byte counts as one character, which brings the length to 5. Copy and the double
  // reversal therefore hand the bytes back unchanged.
  EXPECT_EQ(Length(s), 5);
  EXPECT_EQ(Pos("b", s), 3);
  EXPECT_EQ(Copy(s, 2, 2), "\xC3" "b");
  EXPECT_EQ(ReverseText(ReverseText(s)), s);
  // A match that would start inside a character is not a match.
  EXPECT_EQ(Pos("\xA9", "\xC3\xA9"), 0);
  // ReplaceAll follows the same rule as Pos, so a match that would start inside a character is
  // left alone.
  EXPECT_EQ(ReplaceAll("\xC3\xA9", "\xA9", "x"), "\xC3\xA9");
}

}  // namespace
}  // namespace lumora::citation
