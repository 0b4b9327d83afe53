#include <gtest/gtest.h>

#include "app/importexport/import_state.h"

namespace lumora::importexport {
namespace {

TEST(Patterns, PositionsAndLengthsInCharacters) {
  ImportState state;
  struct Case {
    const char* pattern;
    const char* text;
    int pos;
    int length;
  } cases[] = {
      {"RE([0-9]+)RE", "Vol. 123 no", 6, 3},
      {"RE([0-9]+)RE", "Å 77", 3, 2},          // characters, not bytes
      {"ab", "xxAB ab", 6, 2},                  // plain and exact case
      {"ab", "XXAB", 0, 2},
      {"<[note]>TI", "  TI  - x", 3, 2},        // annotations never match
      {"[<x>]AU", "AU  - y", 1, 2},
      {"", "text", 0, 0},
      {"x RE(a)RE", "a", 0, 0},                 // "RE(" not at the start
      {"RE(([)RE", "[", 0, 0},                  // does not compile
      {"RE(^[A-Z]{2}  - )RE", "TY  - JOUR", 1, 6},
      {"RE(a.b)RE", "a\nb", 1, 3},              // "." takes line breaks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state.posRE(c.pattern, c.text), c.pos) << c.pattern;
    if (c.pos > 0) EXPECT_EQ(state.lengthRE(c.pattern), c.length) << c.pattern;
  }
  EXPECT_EQ(checkRemoveInstTxt("<[a]>T[<b>]I"), "TI");
  EXPECT_EQ(checkRemoveInstTxt("]>TI<["), "]>TI<[");
  EXPECT_EQ(state.lengthRE("^[number]^ p."), 13);  // a plain pattern counts as written
}

TEST(Patterns, ExpressionIsCompiledOnlyWhenItChanges) {
  ImportState state;
  state.posRE("RE(a+)RE", "caab");
  state.posRE("RE(a+)RE", "xa");
  state.lengthRE("RE(a+)RE");
  EXPECT_EQ(state.Regex().Compilations(), 1u);
  EXPECT_EQ(state.LastInput(), "xa");
  state.posRE("RE(b)RE", "b");
  EXPECT_EQ(state.Regex().Compilations(), 2u);
  // A filter's tag expressions taken in turn line after line stay compiled;
  // past the limit the one used longest ago is compiled again.
  for (int line = 0; line < 3; ++line) {
    EXPECT_EQ(state.posRE("RE(a+)RE", "xa"), 2);
    EXPECT_EQ(state.posRE("RE(b)RE", "ab"), 2);
    EXPECT_EQ(state.posRE("RE(()RE", "("), 0);  // does not compile, kept all the same
  }
  EXPECT_EQ(state.Regex().Compilations(), 3u);
  for (std::size_t i = 0; i < kRegexCacheSize; ++i) state.posRE("RE(x" + std::to_string(i) + ")RE", "x");
  const std::size_t before = state.Regex().Compilations();
  EXPECT_EQ(state.posRE("RE(a+)RE", "a"), 1);
  EXPECT_EQ(state.Regex().Compilations(), before + 1);
}

TEST(Patterns, CatastrophicPatternReachesTheLimit) {
  ImportState state;
  state.StartRun({});
  const std::string text = std::string(30000, 'a') + "b";
  EXPECT_EQ(state.posRE("RE((a+)+$)RE", text), 0);
  EXPECT_EQ(state.Regex().Find("(a+)+$", text).status, RegexMatcher::Status::kLimit);
  EXPECT_EQ(state.posRE("RE((a+)+$)RE", text), 0);
  ASSERT_EQ(state.Log().lines.size(), 1u);  // one warning per pattern and run
  EXPECT_NE(state.Log().lines[0].find("RE((a+)+$)RE"), std::string::npos);
}

}  // namespace
}  // namespace lumora::importexport
