// Mutated paragraph texts through the finder (both passes, RTF and HTML),
// the splitter and modifier readers, the marker writers and the turning
// back: every step ends and nothing reads out of range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/citation/temp_citations/citation_markers.h"
#include "app/citation/temp_citations/temp_citation_pieces.h"
#include "app/citation/temp_citations/temp_citation_scanner.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

// The first byte picks a symbol set and the remaining bytes form the paragraph. Every found
// citation is split, and each piece goes through the page, affix, key and misc readers. Results
// are discarded except for the size checks, so the run shows that every call ends and stays in
// range. The function returns 0 on every path.
int TempCitationParagraph(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::citation;
  // The sets include multi-character symbols, a set whose three symbols are equal, and a set of
  // letters that occur in ordinary words. These make the scanner meet overlapping symbols.
  static const CitationSymbols kSets[] = {
      {"[", "]", "#"}, {"((", "))", "*"}, {"[[", "]]", "@"}, {"<<", ">>", "#"}, {"#", "#", "#"}, {"e", "n", "d"}};
  // An empty input has no selector byte, so the function returns before reading data[0].
  if (size == 0) return 0;
  // The selector is taken modulo the six sets. For example, byte 7 gives 7 % 6 = 1, which picks
  // "((", "))" and "*".
  const CitationSymbols& symbols = kSets[data[0] % std::size(kSets)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool proceed = true;

  for (ManuscriptKind kind : {ManuscriptKind::Rtf, ManuscriptKind::Html}) {
    const TempCitationScanner scanner(symbols, kind, proceed);
    std::string first = text;
    scanner.FirstPass(first, [&](const std::string& citation, const std::string&) {
      EXPECT_LE(citation.size(), text.size() + 1) << "a cleaned citation only loses text";
      for (const CitationPiece& piece : SplitTemporaryCitation(citation, symbols).pieces) {
        const CitedPages pages = TakeCitedPages(piece.text);
        TakeCitationAffixes(WithoutEntryAffixes(pages.piece), symbols.start);
        RefIdOfKey(piece.key);
        updateCitMisc("bp(()bp ap())ap", piece.text);
      }
    });
    // The first pass cuts each found citation out of `first`, so `first` can only shrink.
    EXPECT_LE(first.size(), text.size());
    // The second pass runs on the original text, not on `first`. Its callback writes real RTF or
    // HTML markers, so the matching unformat call below has markers to turn back.
    const std::string second = scanner.SecondPass(text, [&](const std::string& citation) {
      return kind == ManuscriptKind::Rtf ? WriteRtfMarkedCitation("{1}", "", citation, symbols)
                                         : WriteHtmlMarkedCitation("1", citation, symbols).text;
    });
    if (kind == ManuscriptKind::Rtf) {
      UnformatRtfParagraph(second, symbols, nullptr);
    } else {
      UnformatHtmlParagraph(second, symbols);
    }
  }
  // The raw mutated text is also unformatted. This covers marker-like text that the writers never
  // produced.
  UnformatRtfParagraph(text, symbols, nullptr);
  UnformatHtmlParagraph(text, symbols);
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::citation {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A seed is the selector byte followed by the text. For example, Of(3, ...) picks "<<", ">>" and
// "#".
Bytes Of(char symbolSet, const std::string& text) {
  Bytes out{static_cast<std::uint8_t>(symbolSet)};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

TEST(TempCitationFuzz, FinderAndTurningBackSurviveMutatedParagraphs) {
  const std::vector<Bytes> seeds = {
      Of(0, "See [{\\i Smith} 2000 @5-7# #12 / (cf.) Jones 1999 #13] and [A #1 | B #2]\\par "),
      Of(0, "x {\\v cit_bf}{(}{Smith, 2000}{)}{\\v cit_af ref_bf(Smith 2000 ref_num12)ref_af} y [M\\'fcller #3]"),
      Of(1, "((((Also:))(cf.) Doe \\u197?*7)) and ((Roe *8 | Poe *9))"),
      Of(3, "<!-- cit_bf -->(1)<!-- cit_af ref_bf(A ref_num1)ref_af --> <<<span class=x>A</span> #4>>"),
      Of(0, "] # [ [x] y #1] cit_quote_begin [Smith {2000 #12] [a} #2]"),
      Of(4, "#a #1# b"),
  };
  // RunCorpusFuzz returns how many inputs it fed. A count above the number of seeds shows that
  // mutated inputs ran as well.
  const std::size_t fed = lumora::testing::RunCorpusFuzz("temp_citation", seeds, lumora::fuzz::TempCitationParagraph);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace
}  // namespace lumora::citation
