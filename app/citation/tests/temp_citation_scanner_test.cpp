// Finding temporary citations in paragraph texts, protecting stray symbols,
// and cleaning what was found.

#include "app/citation/temp_citations/temp_citation_scanner.h"

#include <gtest/gtest.h>

namespace lumora::citation {
namespace {

// citations holds what the callback received, in order. rest is the paragraph after the first pass
// has cut those citations out.
struct Found {
  std::vector<std::string> citations;
  std::string rest;
};

Found FirstPass(const std::string& paragraph, const CitationSymbols& symbols,
                ManuscriptKind kind = ManuscriptKind::Rtf) {
  const bool proceed = true;
  // The scanner reads the proceed variable while it scans, as StopsWhenTheRunMayNotProceed shows.
  // The variable must therefore live as long as the scanner.
  TempCitationScanner scanner(symbols, kind, proceed);
  Found found;
  found.rest = paragraph;
  scanner.FirstPass(found.rest, [&](const std::string& c, const std::string& p) {
    // The callback's second argument is always the paragraph as it was passed in, not the text
    // after earlier cuts.
    EXPECT_EQ(p, paragraph);
    found.citations.push_back(c);
  });
  return found;
}

// The second pass with every citation replaced by "<" + citation + ">".
std::string Bracketed(const std::string& paragraph, const CitationSymbols& symbols,
                      ManuscriptKind kind = ManuscriptKind::Rtf) {
  const bool proceed = true;
  TempCitationScanner scanner(symbols, kind, proceed);
  return scanner.SecondPass(paragraph, [](const std::string& c) { return "<" + c + ">"; });
}

const CitationSymbols kBrackets{"[", "]", "#"};

struct FindCase {
  const char* name;
  const char* paragraph;
  std::vector<std::string> citations;
  const char* second;  // the second pass with "<citation>" in place
};

TEST(TempCitationScanner, FindsCitationsAndKeepsStraySymbols) {
  // A bracketed text with no ID symbol is skipped, and so are stray end or ID symbols before a
  // citation. With "[x [Smith #1]" the later start symbol begins the citation. The second pass
  // writes the placeholder word cit_quote_begin back as "[" even though no citation is found
  // there.
  const FindCase cases[] = {
      {"remark_then_citation", "[see the review] and [Jones #3]", {"[Jones #3]"}, "[see the review] and <[Jones #3]>"},
      {"two", "[Smith 2000 #12] and [Jones #3]", {"[Smith 2000 #12]", "[Jones #3]"},
       "<[Smith 2000 #12]> and <[Jones #3]>"},
      {"stray_id_before", "C# # [Smith #1]", {"[Smith #1]"}, "C# # <[Smith #1]>"},
      {"stray_end_before", "a] b [Smith #1]", {"[Smith #1]"}, "a] b <[Smith #1]>"},
      {"second_start_before_id", "[x [Smith #1]", {"[Smith #1]"}, "[x <[Smith #1]>"},
      {"end_inside_remark", "[ [x] y #1]", {"[x] y #1]"}, "[ <[x] y #1]>"},
      {"no_symbols", "plain text", {}, "plain text"},
      {"no_end", "[Smith #1", {}, "[Smith #1"},
      {"typed_placeholder", "cit_quote_begin not a citation", {}, "[ not a citation"},
      {"empty", "", {}, ""},
  };
  for (const auto& c : cases) {
    const Found found = FirstPass(c.paragraph, kBrackets);
    EXPECT_EQ(found.citations, c.citations) << c.name;
    EXPECT_EQ(Bracketed(c.paragraph, kBrackets), c.second) << c.name;
  }
  // The first pass cuts the citations out.
  EXPECT_EQ(FirstPass("A [Smith #1] B [Jones #2] C", kBrackets).rest, "A  B  C");
}

TEST(TempCitationScanner, ReplacementsHoldingSymbolsStartNoCitation) {
  const bool proceed = true;
  TempCitationScanner scanner(kBrackets, ManuscriptKind::Rtf, proceed);
  int number = 0;
  // The replacements contain "[" and "]", but scanning resumes after each one, so "[1]" and "[2]"
  // start no citation.
  const std::string out = scanner.SecondPass("[Smith 2000 #12] and [Jones #3]", [&](const std::string&) {
    return "[" + std::to_string(++number) + "]";
  });
  EXPECT_EQ(out, "[1] and [2]");
  // A replacement that looks like a citation is not found again.
  EXPECT_EQ(scanner.SecondPass("[A #1]", [](const std::string&) { return "[B #2]"; }), "[B #2]");
}

TEST(TempCitationScanner, OverlappingSymbolsEnd) {
  // Start symbol equal to the ID symbol, and symbols found inside the
  // placeholder words: the scan ends and the text stays.
  EXPECT_TRUE(FirstPass("#a #1# b", {"#", "#", "#"}).citations.empty());
  // Here the start symbol equals the ID symbol.
  EXPECT_EQ(Bracketed("#a #1# b", {"#", "]", "#"}), "#a #1# b");
  // These letter symbols also occur inside the scanner's own placeholder words, and the text still
  // comes back unchanged.
  EXPECT_EQ(Bracketed("begin e [x] end", {"e", "n", "d"}), "begin e [x] end");
}

TEST(TempCitationScanner, StopsWhenTheRunMayNotProceed) {
  bool proceed = true;
  TempCitationScanner scanner(kBrackets, ManuscriptKind::Rtf, proceed);
  std::string text = "[A #1] [B #2]";
  int seen = 0;
  scanner.FirstPass(text, [&](const std::string&, const std::string&) {
    ++seen;
    proceed = false;
  });
  EXPECT_EQ(seen, 1);
  // The first citation is cut before the callback clears proceed. The scan then stops, so the
  // second citation stays in the text.
  EXPECT_EQ(text, " [B #2]");
}

TEST(TempCitationScanner, HtmlLinkProtectsOnlyWhileItStandsInTheTextNotYetScanned) {
  const bool proceed = true;
  TempCitationScanner scanner(kBrackets, ManuscriptKind::Html, proceed);
  // The replacement has the same form as the link text that the document itself holds below.
  const auto link = [](const std::string&) { return std::string("<a href=#ref_ID_1>1</a>"); };
  // The link an earlier citation wrote protects no later one.
  EXPECT_EQ(scanner.SecondPass("[A #1] and [B #2]", link), "<a href=#ref_ID_1>1</a> and <a href=#ref_ID_1>1</a>");
  // A link of the document itself protects, in both passes alike.
  EXPECT_EQ(scanner.SecondPass("[A #1] <a href=#ref_ID_9>x</a>", link), "[A #1] <a href=#ref_ID_9>x</a>");
  std::string text = "[A #1] <a href=#ref_ID_9>x</a>";
  int seen = 0;
  // The first pass meets the same document link and finds no citation, matching the second pass
  // above.
  scanner.FirstPass(text, [&seen](const std::string&, const std::string&) { ++seen; });
  EXPECT_EQ(seen, 0);
}

struct CleanCase {
  const char* name;
  const char* found;
  const char* first;
  const char* second;
};

TEST(TempCitationCleaning, RtfBracesControlWordsAndEscapes) {
  // In the first pass a group's braces go, but a control word inside the parentheses stays, as
  // "(\i cf.)" shows. The second pass removes it too. A control word is dropped along with one
  // following blank. Character escapes are decoded using code page 1252.
  const CleanCase cases[] = {
      {"group", "[{\\i Smith} 2000 #12]", "[Smith 2000 #12]", "[Smith 2000 #12]"},
      {"formatted_prefix", "[({\\i cf.}) Smith 2000 #12]", "[(\\i cf.) Smith 2000 #12]", "[(cf.) Smith 2000 #12]"},
      {"word_without_blank_at_end", "[Smith 2000 #12\\i0]", "[Smith 2000 #12]", "[Smith 2000 #12]"},
      {"word_before_next_word", "[Smith\\b\\i 2000 #12]", "[Smith2000 #12]", "[Smith2000 #12]"},
      {"hex_escape", "[M\\'fcller 2000 #12]", "[Müller 2000 #12]", "[Müller 2000 #12]"},
      {"unicode_escape", "[\\u197?str\\u246\\'f6m #12]", "[Åström #12]", "[Åström #12]"},
      {"unicode_pair", "[\\u-10179?\\u-8704?x #1]", "[😀x #1]", "[😀x #1]"},
      {"pair_wholly_before", "[(p. 3) \\i Smith #12]", "[(p. 3) Smith #12]", "[(p. 3) Smith #12]"},
      {"control_chars_survive", "[\x01 \\i A #1]", "[\x01 A #1]", "[\x01 A #1]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanRtfCitation(c.found, ScanPass::First, kBrackets, 1252).citation, c.first) << c.name;
    EXPECT_EQ(CleanRtfCitation(c.found, ScanPass::Second, kBrackets, 1252).citation, c.second) << c.name;
  }
  // An unbalanced brace is moved outside the citation. An opening brace goes into after and a
  // closing brace into before, so the RTF group count around the citation stays the same.
  const CleanedCitation open = CleanRtfCitation("[Smith {2000 #12]", ScanPass::Second, kBrackets, 1252);
  EXPECT_EQ(open.citation + open.after, "[Smith 2000 #12]{");
  const CleanedCitation close = CleanRtfCitation("[Smith} 2000 #12]", ScanPass::Second, kBrackets, 1252);
  EXPECT_EQ(close.before + close.citation, "}[Smith 2000 #12]");
  // The moved brace stays outside the replaced citation.
  EXPECT_EQ(Bracketed("x [Smith {2000 #12] y", kBrackets), "x <[Smith 2000 #12]>{ y");
  // Another code page.
  EXPECT_EQ(DecodeRtfCharacterEscapes("\\'c0\\'ff", 1251), "Ая");
  // The doubled backslash is an escaped backslash, so the "'fc" after it is not an escape and
  // stays as it is.
  EXPECT_EQ(DecodeRtfCharacterEscapes("a\\\\'fc", 1252), "a\\\\'fc");
}

TEST(TempCitationCleaning, HtmlOneTagPair) {
  // The span tag pair is removed around its text. The plain i pair and the lone "<x>" stay.
  EXPECT_EQ(CleanHtmlCitation("[<span class=x>Smith</span> 2000 #12]"), "[Smith 2000 #12]");
  EXPECT_EQ(CleanHtmlCitation("[<i>Smith</i> 2000 #12]"), "[<i>Smith</i> 2000 #12]");
  EXPECT_EQ(CleanHtmlCitation("[a=b <x> #1]"), "[a=b <x> #1]");
  EXPECT_EQ(FirstPass("See [<font face=x>Smith</font> #1].", kBrackets, ManuscriptKind::Html).citations,
            std::vector<std::string>{"[Smith #1]"});
}

}  // namespace
}  // namespace lumora::citation
