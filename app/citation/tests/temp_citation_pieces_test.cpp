// Splitting temporary citations into pieces and reading their modifiers and
// keys, as the manuscripts that users wrote mean them.

#include "app/citation/temp_citations/temp_citation_pieces.h"

#include <gtest/gtest.h>

#include "app/citation/temp_citations/temp_citation_syntax.h"

namespace lumora::citation {
namespace {

const CitationSymbols kBrackets{"[", "]", "#"};

// Each case gives the expected kind and then each piece's text and key, in order.
struct SplitCase {
  const char* name;
  const char* citation;
  CitationKind kind;
  std::vector<std::pair<std::string, std::string>> pieces;  // text, key
};

TEST(TempCitationSplit, PiecesAndKeysAsCut) {
  // Each piece but the last keeps its trailing separator and loses the start symbol. The last
  // piece is wrapped in the start and end symbols again, so "[A #1 | B #2 | C #3]" cuts into "A #1
  // | ", "B #2 | " and "[C #3]". The key is the trimmed text after the ID symbol and can keep a
  // suffix. A "/" anywhere, even inside a URL, makes the citation Multiple.
  const SplitCase cases[] = {
      {"single", "[Smith 2000 #12]", CitationKind::Single, {{"[Smith 2000 #12]", "12"}}},
      {"multiple",
       "[Smith 2000 #12 / Jones 1999 #13]",
       CitationKind::Multiple,
       {{"Smith 2000 #12 / ", "12"}, {"[Jones 1999 #13]", "13"}}},
      {"combined", "[A #1 | B #2 | C #3]", CitationKind::Combined, {{"A #1 | ", "1"}, {"B #2 | ", "2"}, {"[C #3]", "3"}}},
      {"separator_without_blanks",
       "[Smith 2000 #12/Jones 1999 #13]",
       CitationKind::Multiple,
       {{"Smith 2000 #12/J", "1"}, {"[ones 1999 #13]", "13"}}},
      {"slash_anywhere_is_multiple", "[see http://x.org #4]", CitationKind::Multiple,
       {{"see http://", ""}, {"[x.org #4]", "4"}}},
      {"key_trimmed", "[Smith #  12  ]", CitationKind::Single, {{"[Smith #  12  ]", "12"}}},
      {"natural_key_with_suffix", "[Smith 2000 #12 (p. 3)]", CitationKind::Single,
       {{"[Smith 2000 #12 (p. 3)]", "12 (p. 3)"}}},
      {"multibyte_display", "[Müller 2000 #7 | Åström #8]", CitationKind::Combined,
       {{"Müller 2000 #7 | ", "7"}, {"[Åström #8]", "8"}}},
  };
  for (const auto& c : cases) {
    const SplitCitation split = SplitTemporaryCitation(c.citation, kBrackets);
    EXPECT_EQ(split.kind, c.kind) << c.name;
    ASSERT_EQ(split.pieces.size(), c.pieces.size()) << c.name;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(split.pieces[i].text, c.pieces[i].first) << c.name << " piece " << i;
      EXPECT_EQ(split.pieces[i].key, c.pieces[i].second) << c.name << " piece " << i;
    }
  }
  // The citation from each piece on, for the natural-citation look-up.
  const SplitCitation two = SplitTemporaryCitation("[A #x / B #y]", kBrackets);
  // fromHere is the citation from that piece to the end. The first piece's value is the whole
  // citation, and a later piece's value is wrapped in the symbols again.
  EXPECT_EQ(two.pieces[0].fromHere, "[A #x / B #y]");
  EXPECT_EQ(two.pieces[1].fromHere, "[B #y]");
  // Other symbols.
  const SplitCitation other = SplitTemporaryCitation("((Smith *12 / Doe *3))", {"((", "))", "*"});
  ASSERT_EQ(other.pieces.size(), 2u);
  EXPECT_EQ(other.pieces[0].text, "Smith *12 / ");
  EXPECT_EQ(other.pieces[1].text, "((Doe *3))");
  EXPECT_EQ(other.pieces[1].key, "3");
}

TEST(TempCitationSplit, KeysReadAsRefIdOrNatural) {
  // Keys are decimal. Leading zeros and a leading "+" are accepted. The largest accepted value is
  // 2147483647, and one more gives nullopt. Embedded blanks, letters, an empty key and a lone "-"
  // also give nullopt.
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {"12", 12},          {"0012", 12},       {"0", 0},           {"-5", -5},
      {"+7", 7},           {"-1", std::nullopt}, {"12a", std::nullopt}, {"", std::nullopt},
      {"1 2", std::nullopt}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
      {"123456789012345678901234567890", std::nullopt}, {"00000000000000000000042", 42}, {"-", std::nullopt},
  };
  for (const auto& [key, id] : cases) EXPECT_EQ(RefIdOfKey(key), id) << key;
}

TEST(TempCitationModifiers, PagesAffixesAndOmissions) {
  // Pages with "*" as ID symbol.
  const CitedPages pages = TakeCitedPages("[Smith 2000 @5-7 # *12]");
  EXPECT_EQ(pages.pages, "5-7");
  EXPECT_EQ(pages.piece, "[Smith 2000 @# *12]");
  EXPECT_EQ(SplitTemporaryCitation("[Smith 2000 @5-7# *12]", {"[", "]", "*"}).pieces[0].key, "12");
  // With "#" as ID symbol the "#" ending the pages is the ID symbol.
  EXPECT_EQ(SplitTemporaryCitation("[Smith 2000 @5-7# #12]", kBrackets).pieces[0].key, "#12");
  // A "#" before the "@" gives no pages and keeps the piece.
  EXPECT_EQ(TakeCitedPages("[Smith #12 @5]").pages, "");
  EXPECT_EQ(TakeCitedPages("[Smith #12 @5]").piece, "[Smith #12 @5]");
  // With no "@" there are no pages.
  EXPECT_EQ(TakeCitedPages("[Smith #12]").pages, "");

  struct AffixCase {
    const char* piece;
    const char* prefix;
    const char* suffix;
  };
  // A parenthesised text right after the start symbol is the prefix. One right before the ID
  // symbol is the suffix. Double-parenthesised entry affixes are removed first by
  // WithoutEntryAffixes, so "((Also:))" is never read as a prefix. Unbalanced parentheses give
  // neither affix.
  const AffixCase affixes[] = {
      {"[(cf.) Smith 2000 #12]", "cf.", ""},
      {"[Smith 2000 (p. 3) #12]", "", "p. 3"},
      {"[(see) Smith (p. 3) #12]", "see", "p. 3"},
      {"[((Also:))Smith 2000 #12]", "", ""},
      {"[((Also:))(cf.) Smith #12 ((ibid.))]", "cf.", ""},
      {"(cf.) Smith #12 / ", "cf.", ""},  // a piece without the start symbol
      {"[Smith 2000 )) #12]", "", ""},
      {"[Smith ((Also: #12]", "", ""},
      {"[Smith) (x #12]", "", ""},
  };
  for (const auto& c : affixes) {
    const CitationAffixes a = TakeCitationAffixes(WithoutEntryAffixes(c.piece), "[");
    EXPECT_EQ(a.prefix, c.prefix) << c.piece;
    EXPECT_EQ(a.suffix, c.suffix) << c.piece;
  }
  // Each "((...))" pair is removed and the blanks around it stay, which leaves two blanks here.
  // When "))" comes before "((", nothing is removed.
  EXPECT_EQ(WithoutEntryAffixes("[((Also:))Smith ((x)) #12]"), "[Smith  #12]");
  EXPECT_EQ(WithoutEntryAffixes("[Smith )) ((x)) #12]"), "[Smith )) ((x)) #12]");
  // rest keeps the blanks where the two affixes stood.
  EXPECT_EQ(TakeCitationAffixes("[(cf.) Smith (p. 3) #12]", "[").rest, "[ Smith  #12]");

  // "^na" marks the authors as omitted, and "^ny" marks the year as omitted.
  EXPECT_TRUE(OmitsAuthors("[^na Smith 2000 #12]"));
  EXPECT_FALSE(OmitsAuthors("[Smith 2000 #12]"));
  EXPECT_TRUE(OmitsYear("[Smith ^ny #12]"));

  // When the piece holds "^np", the values inside bp and ap are emptied and cs is kept. Without
  // "^np", or with no bp or ap code present, the codes come back unchanged.
  EXPECT_EQ(updateCitMisc("bp(()bp ap())ap cs(; )cs", "[^np Smith #12]"), "bp()bp ap()ap cs(; )cs");
  EXPECT_EQ(updateCitMisc("bp(()bp ap())ap cs(; )cs", "[Smith #12]"), "bp(()bp ap())ap cs(; )cs");
  EXPECT_EQ(updateCitMisc("cs(; )cs", "[^np Smith #12]"), "cs(; )cs");
}

}  // namespace
}  // namespace lumora::citation
