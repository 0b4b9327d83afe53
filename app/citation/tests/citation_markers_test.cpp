// Hidden markers: writing a formatted citation with its raw citation, and
// turning formatted citations back.

#include "app/citation/temp_citations/citation_markers.h"

#include <gtest/gtest.h>

#include "app/citation/formatting_engine.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "app/citation/temp_citations/temp_citation_clean.h"
#include "app/citation/tests/scripted_prompter_helpers.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"

namespace lumora::citation {
namespace {

// Opening symbol, closing symbol and the symbol put before a record number, so that "[Smith 2000
// #12]" names record 12.
const CitationSymbols kBrackets{"[", "]", "#"};

TEST(CitationMarkers, TurningBackTheWrittenForms) {
  // The visible groups show "Smith, 2000", but the result is built from the hidden group after
  // "cit_af". Its "ref_bf(" … ")ref_af" holds the raw citation, with "ref_num12" turned back into
  // "#12" and the whole citation wrapped in one RTF group.
  EXPECT_EQ(UnformatRtfParagraph("{\\v cit_bf}{(}{Smith, 2000}{)}{\\v cit_af ref_bf(Smith 2000 ref_num12)ref_af}",
                                 kBrackets, nullptr),
            "{[Smith 2000 #12]}");
  // In HTML the markers are comments rather than hidden "\v" groups, and the turned-back citation
  // gets no surrounding braces.
  EXPECT_EQ(UnformatHtmlParagraph("<!-- cit_bf -->(Smith, 2000)<!-- cit_af ref_bf(Smith 2000 ref_num12)ref_af -->",
                                  kBrackets),
            "[Smith 2000 #12]");
  // Text around the citations is kept; the "\v" goes whatever the symbol.
  EXPECT_EQ(UnformatRtfParagraph("A {\\v cit_bf}{1}{\\v cit_af ref_bf(X ref_num1)ref_af} B", {"((", "))", "*"}, nullptr),
            "A {((X *1))} B");
}

// Each citation is written as a marked citation and turned back, in RTF and in HTML, and must come
// out unchanged. The cases cover several references joined by "/" or "|", page and prefix codes,
// non-ASCII letters and multi-character or blank symbols.
TEST(CitationMarkers, WrittenAndTurnedBackGiveTheCitation) {
  struct Case {
    const char* citation;
    CitationSymbols symbols;
  };
  const Case cases[] = {
      {"[Smith 2000 #12]", kBrackets},
      {"[Smith 2000 #12 / Jones 1999 #13]", kBrackets},
      {"[A #1 | B #2 | C #3]", kBrackets},
      {"[(cf.) Smith @5-7# ((Also:)) ^na #12 (p. 3)]", kBrackets},
      {"[Gödel é 1931 #4]", kBrackets},
      {"[Smith natural words]", {"[", "]", " "}},
      {"((Smith 2000 *12))", {"((", "))", "*"}},
      {"[[Doe 😀 #7]]", {"[[", "]]", "#"}},
      {"<<Doe @3# @9>>", {"<<", ">>", "@"}},
  };
  for (const auto& c : cases) {
    // RTF: the hidden raw citation is ASCII; the next run's cleaning decodes it.
    const std::string rtf = "x " + WriteRtfMarkedCitation("{(}{Smith}{)}", "", c.citation, c.symbols) + " y";
    // The RTF writer must leave neither of these two bytes in its output, so non-ASCII citation
    // text has to appear there as escapes.
    EXPECT_EQ(rtf.find_first_of("\x80\xff"), std::string::npos) << c.citation;
    const std::string back = UnformatRtfParagraph(rtf, c.symbols, nullptr);
    // The text around the marker survives, and the citation sits in one group. For "x {[A #1]} y"
    // the first three and last three characters are "x {" and "} y".
    ASSERT_EQ(back.substr(0, 3), "x {") << c.citation;
    ASSERT_EQ(back.substr(back.size() - 3), "} y") << c.citation;
    // Strips "x {" and "} y": start at 3 and drop 6 characters in all.
    const std::string inner = back.substr(3, back.size() - 6);
    // Non-ASCII characters come back as RTF escapes, so they are decoded with code page 1252
    // before comparing with the UTF-8 citation.
    EXPECT_EQ(DecodeRtfCharacterEscapes(inner, 1252), c.citation) << back;

    const HtmlMarkedCitation html = WriteHtmlMarkedCitation("(Smith)", c.citation, c.symbols);
    EXPECT_TRUE(html.safe);
    // HTML carries the citation as it was written, so no decoding is needed to compare it.
    EXPECT_EQ(UnformatHtmlParagraph("x " + html.text + " y", c.symbols), std::string("x ") + c.citation + " y");
  }
}

// Only kMaxUnformatPerParagraph markers in a paragraph are turned back; any after that stay
// exactly as written.
TEST(CitationMarkers, AtMostFiveHundredPerParagraph) {
  const std::string one = WriteRtfMarkedCitation("{1}", "", "[A #1]", kBrackets);
  std::string paragraph;
  for (int i = 0; i < kMaxUnformatPerParagraph + 1; ++i) paragraph += one;
  const std::string back = UnformatRtfParagraph(paragraph, kBrackets, nullptr);
  std::string expected;
  for (int i = 0; i < kMaxUnformatPerParagraph; ++i) expected += "{[A #1]}";
  // With one marker over the limit, the first ones become "{[A #1]}" each and the last stays in
  // its written form.
  EXPECT_EQ(back, expected + one);

  std::string exactly;
  for (int i = 0; i < kMaxUnformatPerParagraph; ++i) exactly += one;
  // At exactly the limit nothing is left over.
  EXPECT_EQ(UnformatRtfParagraph(exactly, kBrackets, nullptr), expected);
}

TEST(CitationMarkers, IncompleteMarkerLeavesTheParagraph) {
  // Broken in turn: no ")ref_af" to close the raw citation, no "ref_num" key, and no "cit_af"
  // group at all.
  const std::string rtf[] = {
      "{\\v cit_bf}{1}{\\v cit_af ref_bf(A ref_num1}",
      "{\\v cit_bf}{1}{\\v cit_af ref_bf(A 1)ref_af}",
      "{\\v cit_bf}{1}",
  };
  for (const std::string& text : rtf) EXPECT_EQ(UnformatRtfParagraph(text, kBrackets, nullptr), text) << text;
  // Turning back ends at the first incomplete one.
  const std::string good = WriteRtfMarkedCitation("{1}", "", "[A #1]", kBrackets);
  // The broken marker stops the scan, so the good marker after it is not turned back either.
  EXPECT_EQ(UnformatRtfParagraph(rtf[0] + good, kBrackets, nullptr), rtf[0] + good);
  // An unclosed "cit_af" comment, and a "cit_af" comment with no "cit_bf" comment before it.
  const std::string html[] = {"<!-- cit_bf -->(1)<!-- cit_af ref_bf(A ref_num1)ref_af", "cit_bf <!-- cit_af ref_bf(A ref_num1)ref_af -->"};
  for (const std::string& text : html) EXPECT_EQ(UnformatHtmlParagraph(text, kBrackets), text) << text;
}

TEST(CitationMarkers, HtmlWriterReportsACitationThatClosesItsComment) {
  // "-->" and "--!>" inside the citation would end the HTML comment early, so the writer reports
  // it; a lone "->" does not end a comment.
  EXPECT_FALSE(WriteHtmlMarkedCitation("(x)", "[a --> b #1]", kBrackets).safe);
  EXPECT_FALSE(WriteHtmlMarkedCitation("(x)", "[a --!> b #1]", kBrackets).safe);
  EXPECT_TRUE(WriteHtmlMarkedCitation("(x)", "[a -> b #1]", kBrackets).safe);
  // The error text quotes the offending citation.
  EXPECT_NE(UnsafeHtmlCitationError("[a --> b #1]").find("[a --> b #1]"), std::string::npos);
}

TEST(CitationMarkers, DoubleByteRebuildsTheDisplayTextFromTheReference) {
  MemoryStyleStore styles;
  // Two references. Record 13 is made current first so the test can check that unformatting record
  // 12 leaves 13 current afterwards.
  MemoryReferenceStore refs({{12, {{"Authors", "Smith, J.; Doe, K."}, {"Year_pub", "2000"}}},
                             {13, {{"Authors", "Jones, A."}, {"Year_pub", "1999"}}}});
  MemorySettingsStore settings;
  MemoryJournalNameStore journals;
  LabelMap labels;
  testing::ScriptedPrompter prompter;
  FormattingEngine engine({&styles, &refs, &journals, &settings, &labels}, prompter, {});
  engine.symbols = kBrackets;
  engine.formatDoubleByte = true;
  // The document font switch is placed inside the turned-back citation, before the rebuilt display
  // text.
  engine.docFontSwitch = "\\f9999 ";
  ASSERT_TRUE(refs.Locate(13));

  const std::string marked = WriteRtfMarkedCitation("{1}", "\\f9999 ", "[Old text #12]", kBrackets);
  // With double byte on, the display text is rebuilt from record 12: the first author "Smith, J."
  // and the year 2000 replace "Old text".
  EXPECT_EQ(engine.unformatParTxtRtf(marked), "{[\\f9999 Smith, J. 2000 #12]}");
  // A key naming no reference loses its display text.
  EXPECT_EQ(engine.unformatParTxtRtf(WriteRtfMarkedCitation("{1}", "", "[Old #99]", kBrackets)), "{[#99]}");
  EXPECT_EQ(refs.CurrentRefId(), 13);
  // With double byte off, the hidden raw citation comes back unchanged, in RTF and in HTML.
  engine.formatDoubleByte = false;
  EXPECT_EQ(engine.unformatParTxtRtf(marked), "{[Old text #12]}");
  EXPECT_EQ(engine.unformatParTxtHtml(WriteHtmlMarkedCitation("1", "[Old #12]", kBrackets).text), "[Old #12]");
}

// A reader of the whole RTF document sees the formatted citations in place and none of the hidden
// marker text.
TEST(CitationMarkers, PlainTextShowsOnlyTheFormattedCitations) {
  const std::string paragraph = "See " + WriteRtfMarkedCitation("{(}{Smith, 2000}{)}", "", "[Smith 2000 #12]", kBrackets) +
                                " and " + WriteRtfMarkedCitation("{[}{1}{]}", "", "[Gödel #4]", kBrackets) + ".";
  const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\pard " + paragraph + "\\par}";
  const std::string text = rtf::PlainText(rtf::RtfReader().Read(rtf));
  EXPECT_NE(text.find("See (Smith, 2000) and [1]."), std::string::npos) << text;
  EXPECT_EQ(text.find("cit_af"), std::string::npos);
  EXPECT_EQ(text.find("ref_bf("), std::string::npos);
}

}  // namespace
}  // namespace lumora::citation
