// The wildcard matcher and the small text routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fulltext/text_utils.h"
#include "fulltext/wild_matcher.h"

namespace lumora::fulltext {
namespace {

TEST(WildMatcher, MatchesWholeTextsAgainstTheMask) {
  struct Case {
    const char* mask;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"A*B", "AB", true},      {"A*B", "AXB", true},    {"A*B", "AXXB", true},
      {"A*B", "ABX", false},    {"?B", "AB", true},      {"?B", "ÉB", true},
      {"?B", "B", false},       {"*", "", true},         {"*", "ANYTHING", true},
      {"a*b", "axb", true},     {"A*B", "axxb", true},   {"*AB", "XXAB", true},
      {"*AB", "AB", true},      {"*AB", "XA", false},    {"A*?", "A", false},
      {"A*?", "AB", true},      {"*?", "", false},       {"MÜ*ER", "müller", true},
      {"?", "ß", true},         {"??", "ß", false},      {"", "", true},
      {"", "A", false},         {"A*B*C", "AXBYBZC", true}, {"A*B*C", "AXBYBZ", false},
  };
  for (const Case& c : cases) {
    TWildMatcher m(c.mask);
    EXPECT_EQ(m.Match(c.text), c.match) << c.mask << " / " << c.text;
  }
}

TEST(WildMatcher, NormalisesTheMask) {
  // Normalising uppercases the mask and collapses each run of "*" into one, so "a**b***?" becomes
  // "A*B*?".
  TWildMatcher m("a**b***?");
  EXPECT_EQ(m.NormalizedMask(), "A*B*?");
  EXPECT_TRUE(m.Match("AXXBQ"));
  // The fourth argument keeps case: the mask stays lower case and "AXB" no longer matches.
  TWildMatcher exact("a*b", '?', '*', true);
  EXPECT_EQ(exact.NormalizedMask(), "a*b");
  EXPECT_TRUE(exact.Match("axb"));
  EXPECT_FALSE(exact.Match("AXB"));
  // Other wildcard characters: "%" for any run, "_" for one.
  TWildMatcher sql("A%_", '_', '%');
  // "%" takes "B" and "_" takes "C"; "A" alone fails because "_" needs one character.
  EXPECT_TRUE(sql.Match("ABC"));
  EXPECT_FALSE(sql.Match("A"));
}

TEST(WildMatcher, RefusesLongMasksAndEqualWildcards) {
  // A mask of exactly kMaxMaskBytes is accepted; one byte more throws "Mask Length too long".
  const std::string at(kMaxMaskBytes, 'A');
  TWildMatcher m;
  EXPECT_NO_THROW(m.SetMask(at));
  EXPECT_TRUE(m.Match(at));
  try {
    m.SetMask(at + "A");
    FAIL() << "no error";
  } catch (const EWildCard& e) {
    EXPECT_STREQ(e.what(), "Mask Length too long");
  }
  EXPECT_EQ(m.Mask(), at);  // the refused mask changed nothing
  try {
    // "?" is already the default one-character wildcard, so it cannot also be the any-run
    // wildcard.
    m.SetAnyChar('?');
    FAIL() << "no error";
  } catch (const EWildCard& e) {
    EXPECT_STREQ(e.what(), "AnyChar = OneChar");
  }
  EXPECT_THROW(m.SetOneChar('*'), EWildCard);
  // The constructor refuses equal wildcards just as the setters do.
  EXPECT_THROW(TWildMatcher("A", '*', '*'), EWildCard);
}

TEST(WildMatcher, LooksAtTheFirst255BytesOfAText) {
  TWildMatcher m("*X");
  // The X sits inside the first kMaxMatchTextBytes bytes and matches; one more leading byte pushes
  // it past that limit, so the text seen ends in "A" and the match fails.
  EXPECT_TRUE(m.Match(std::string(kMaxMatchTextBytes - 1, 'A') + "X"));
  EXPECT_FALSE(m.Match(std::string(kMaxMatchTextBytes, 'A') + "X"));
}

TEST(TextUtils, ReverseRoundUpAndFileNames) {
  // ReverseText reverses characters, not bytes, so "Ü" and the CJK characters stay intact.
  EXPECT_EQ(ReverseText("ABC"), "CBA");
  EXPECT_EQ(ReverseText("MÜLLER"), "RELLÜM");
  EXPECT_EQ(ReverseText("日本"), "本日");
  EXPECT_EQ(ReverseText(""), "");
  // RoundUp16 rounds up to a multiple of 16 (100 gives 112, seven times 16) and clamps negative
  // values to 0.
  EXPECT_EQ(RoundUp16(0), 0);
  EXPECT_EQ(RoundUp16(1), 16);
  EXPECT_EQ(RoundUp16(16), 16);
  EXPECT_EQ(RoundUp16(100), 112);
  EXPECT_EQ(RoundUp16(-3), 0);
  // FileNameBase drops the directory for either separator and everything from the first dot, so
  // "refs.v2.lsl" gives "refs".
  EXPECT_EQ(FileNameBase("C:\\data\\refs.v2.lsl"), "refs");
  EXPECT_EQ(FileNameBase("/home/u/notes.dat"), "notes");
  EXPECT_EQ(FileNameBase("plain"), "plain");
}

TEST(TextUtils, SortRecordsOrdersFixedSizeRecords) {
  struct Rec {
    std::int32_t rank;
    std::int32_t id;
  };
  std::mt19937 rng(7);
  // Sizes cover empty and single-record input as well as a large run. Ranks drawn from 50 values
  // give many ties, so the id tie-break is exercised.
  for (const std::size_t n : {0u, 1u, 2u, 9u, 100u, 5000u}) {
    std::vector<Rec> recs(n);
    for (std::size_t i = 0; i < n; ++i) recs[i] = {static_cast<std::int32_t>(rng() % 50), static_cast<std::int32_t>(i)};
    // SortRecords takes the base pointer, record count, record size and a comparator returning
    // negative, zero or positive.
    SortRecords(recs.data(), recs.size(), sizeof(Rec), [](const void* a, const void* b) {
      const auto* x = static_cast<const Rec*>(a);
      const auto* y = static_cast<const Rec*>(b);
      if (x->rank != y->rank) return x->rank > y->rank ? -1 : 1;  // highest rank first, then by id
      return x->id < y->id ? -1 : (x->id > y->id ? 1 : 0);
    });
    // Every adjacent pair must be in non-increasing rank, and records of equal rank must be in
    // rising id.
    for (std::size_t i = 1; i < n; ++i) {
      ASSERT_GE(recs[i - 1].rank, recs[i].rank);
      if (recs[i - 1].rank == recs[i].rank) {
        ASSERT_LT(recs[i - 1].id, recs[i].id);
      }
    }
  }
}

}  // namespace
}  // namespace lumora::fulltext
