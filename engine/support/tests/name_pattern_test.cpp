/*
 * Checks MatchNamePattern, which matches a whole name against a pattern in one of two modes, with
 * an optional one-character escape. Mode 0 treats '*' as its only wildcard and ignores case, also
 * for non-ASCII letters. Mode 1 uses '%' and '_' instead and leaves '*' literal. The second test
 * shows the matcher stays fast when many stars could each take any share of the name.
 */
#include "engine/support/name_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace molvex {
namespace {

TEST(NamePattern, Cases) {
  struct Case {
    const char* what;
    int mode;
    const char* escape;
    std::string name;
    std::string pattern;
    bool matches;
  };
  // A lone star may match nothing, but two stars in a row need at least one character; an escape
  // longer than one character is not used, so '_' stays a wildcard in the last case.
  const Case cases[] = {
      {"case ignored", 0, "", "c:\\db\\customer.dat", "C:\\DB\\*.DAT", true},
      {"other extension", 0, "", "c:\\db\\customer.idx", "C:\\DB\\*.DAT", false},
      {"star alone matches empty", 0, "", "", "*", true},
      {"two stars do not", 0, "", "", "**", false},
      {"two stars match text", 0, "", "abc", "**", true},
      {"question mark is literal", 0, "", "a?c", "a?c", true},
      {"question mark not a wildcard", 0, "", "abc", "a?c", false},
      {"percent literal in mode 0", 0, "", "abc", "a%", false},
      {"star for nothing", 0, "", "ab", "ab*", true},
      {"star in the middle", 0, "", "axxxb", "a*b", true},
      {"backtracking", 0, "", "abcbc", "*bc", true},
      {"whole value", 0, "", "abc ", "abc", false},
      {"empty pattern", 0, "", "a", "", false},
      {"empty both", 0, "", "", "", true},
      {"non-ASCII case", 0, "", "\xC3\xA4" "bcd", "\xC3\x84" "BC*", true},  // äbcd, ÄBC*
      {"underscore", 1, "", "abc", "a_c", true},
      {"underscore needs one", 1, "", "", "_", false},
      {"percent", 1, "", "abcbc", "%bc", true},
      {"percent missing tail", 1, "", "ab", "ab%c", false},
      {"star literal in mode 1", 1, "", "axc", "a*c", false},
      {"escaped percent", 1, "\\", "50%", "50\\%", true},
      {"escaped percent is literal", 1, "\\", "500", "50\\%", false},
      {"escaped underscore", 1, "!", "a_b", "a!_b", true},
      {"escape in mode 0", 0, "\\", "a*", "a\\*", true},
      {"escape in mode 0 literal", 0, "\\", "ab", "a\\*", false},
      {"long escape ignored", 1, "ab", "x", "_", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchNamePattern(c.name, c.pattern, c.mode, c.escape), c.matches) << c.what;
  }
}

TEST(NamePattern, ManyWildcardsDoNotBacktrackExponentially) {
  // A plain recursion tries every split of the name among the stars.
  const std::string name = std::string(250, 'a');
  std::string pattern;
  for (int i = 0; i < 60; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_FALSE(MatchNamePattern(name, pattern, npmFileName));
  // Adding the b to the name makes the same pattern match.
  EXPECT_TRUE(MatchNamePattern(name + "b", pattern, npmFileName));
}

}  // namespace
}  // namespace molvex
