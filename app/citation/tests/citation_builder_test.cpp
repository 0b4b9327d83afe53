// The citation builder through whole temporary citations: author-date
// citations and their records, " / " and " | " groups, numbered styles,
// the sort keys of a group's pieces, notes, and later name forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/citation/citations/citation_text.h"
#include "app/citation/citations/first_pass.h"
#include "app/citation/fixture.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/text_helpers.h"
#include "app/citation/tests/fixture_stores_helpers.h"

namespace lumora::citation {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Each test edits style rows through Misc and CitItems first, then calls Run or Engine, which
// builds a fresh engine and first pass from data_. Row edits stay in data_ for later runs within
// the same test, but no engine state carries over.
class Citations : public ::testing::Test {
 protected:
  Citations() : data_("citations.json") {}

  FormatRow& Row(const std::string& style) { return data_.Row(style); }
  // A style's row changed before the engine is made.
  void Misc(const std::string& style, const std::string& citMisc) {
    // This edits only Cit_misc; the change shows up in the next engine that Engine makes.
    Row(style).Field(FormatField::Cit_misc) = citMisc;
  }
  void CitItems(const std::string& style, const Items& items) {
    // One list of (field, codes) pairs fills both fields, so the order of the items and their
    // codes stay in step.
    Row(style).Field(FormatField::Cit_sequence) = SequenceOfItems(items);
    Row(style).Field(FormatField::Cit_detail) = DetailOfItems(items);
  }

  // This replaces engine_ and pass_, so a reference returned by an earlier Run or Engine is no
  // longer valid afterwards. kind_ is read here, so it must be set first.
  FormattingEngine& Engine(const std::string& style) {
    engine_ = data_.MakeEngine(style);
    pass_ = std::make_unique<CitationFirstPass>(*engine_, kind_);
    pass_->Start();
    return *engine_;
  }
  // The first pass over paragraphs in style; the engine afterwards.
  FormattingEngine& Run(const std::string& style, const std::vector<std::string>& paragraphs) {
    Engine(style);
    for (const std::string& p : paragraphs) pass_->Paragraph(p);
    return *engine_;
  }
  FormattingEngine& Run(const std::string& style, const std::string& paragraph) {
    return Run(style, std::vector<std::string>{paragraph});
  }
  // What a reader sees of a citation text.
  static std::string Visible(const std::string& text) {
    // Removes group marks and braces. For example, "{}{Smith}{}{ }{2000}{}" becomes "Smith 2000".
    return ReplaceAll(ReplaceAll(ReplaceAll(text, std::string(kHtmlGroupMark), ""), "{", ""), "}", "");
  }

  testing::FixtureStores data_;
  // These references are bound to members of data_, which is declared first and so already built
  // when they are initialised.
  testing::ScriptedPrompter& prompter_ = data_.prompter;
  MemoryStyleStore& styles_ = data_.styles;
  MemoryReferenceStore& refs_ = data_.refs;
  ManuscriptKind kind_ = ManuscriptKind::Rtf;
  std::unique_ptr<FormattingEngine> engine_;
  std::unique_ptr<CitationFirstPass> pass_;
};

TEST_F(Citations, AuthorDateCitationWithPagesAndItsRecord) {
  // The " @12-15" pages become their own ", " group after the year and are also kept in citPages.
  FormattingEngine& e = Run("Author Date", "As shown [Smith 2000 @12-15 #12] before.");
  ASSERT_EQ(e.citOutList.size(), 1u);
  EXPECT_EQ(e.citOutList[0], "{}{Smith}{}{ }{2000}{}{, }{12-15}{}");
  EXPECT_EQ(Visible(e.citOutList[0]), "Smith 2000, 12-15");
  EXPECT_EQ(e.citPages, "12-15");
  // The record key keeps the authors' groups but writes the year plainly after a blank.
  EXPECT_EQ(e.citAuYearList, TextList{"{}{Smith}{} 2000"});
  EXPECT_EQ(e.citTextList, TextList{e.citOutList[0]});
  EXPECT_EQ(e.citRefList, TextList{"12"});
  // The position "0" points at the first entry of citOutList.
  EXPECT_EQ(e.citPosList, TextList{"0"});
  EXPECT_EQ(e.citRefIdList, TextList{"12"});
}

TEST_F(Citations, ModifiersOfOnePiece) {
  struct Case {
    const char* name;
    std::string citation;
    std::string text;
  };
  // "(...)" before the names is a prefix and after the year a suffix. "^na" drops the authors
  // together with the year's " " before-text, "^ny" drops the year, "((...))" affixes are left out
  // of the text, and a lone "((" or "))" is dropped too.
  const Case cases[] = {
      {"prefix and suffix", "[(see) Smith 2000 (p. 3) #12]", "see{}{Smith}{}{ }{2000}{}p. 3"},
      {"suffix alone", "[Smith 2000 (p. 3) #12]", "{}{Smith}{}{ }{2000}{}p. 3"},
      {"no authors: the year's before-text goes", "[Smith 2000 ^na #12]", "{2000}{}"},
      {"no year", "[Smith 2000 ^ny #12]", "{}{Smith}{}"},
      {"entry affixes are no citation text", "[((Reprint:)) Smith 2000 #12]", "{}{Smith}{}{ }{2000}{}"},
      {"a (( without )) ends", "[Smith 2000 ((see #12]", "{}{Smith}{}{ }{2000}{}"},
      {"a )) without (( ends", "[Smith 2000 )) #12]", "{}{Smith}{}{ }{2000}{}"},
      {"pages before the blank", "[Smith 2000 @5 #12]", "{}{Smith}{}{ }{2000}{}{, }{5}{}"},
      {"a prefix keeps its RTF", "[(\\i see\\i0 ) Smith 2000 #12]", "\\i see\\i0 {}{Smith}{}{ }{2000}{}"},
      {"characters past ASCII in RTF", "[(vgl. \xC3\xA9) Smith 2000 #12]", "vgl. \\u233?{}{Smith}{}{ }{2000}{}"},
  };
  for (const Case& c : cases) {
    FormattingEngine& e = Run("Author Date", c.citation);
    ASSERT_EQ(e.citOutList.size(), 1u) << c.name;
    EXPECT_EQ(e.citOutList[0], c.text) << c.name;
  }
}

TEST_F(Citations, SlashGroupsJoinTheirPiecesByTheAuthorsRules) {
  struct Case {
    const char* name;
    std::string authorCodes;
    std::string citation;
    std::string text;
  };
  const std::string group = "[Smith 1990 #1 / Smith 1995 #2 / Smith 2001 #3]";
  // With ao(yes) later pieces keep only their year, joined by ", ". With ao(no) every piece is
  // whole and joined by "; ". A prefixed piece is printed whole after "; ". With sw and st the
  // group uses its own " & ".
  const Case cases[] = {
      {"names once", "nf(11)nf ao(yes)ao", group, "{}{Smith}{}{ }{1990}{}, {1995}{}, {2001}{}"},
      {"every piece", "nf(11)nf ao(no)ao", group,
       "{}{Smith}{}{ }{1990}{}; {}{Smith}{}{ }{1995}{}; {}{Smith}{}{ }{2001}{}"},
      {"a prefixed piece in full", "nf(11)nf ao(yes)ao nc(yes)nc",
       "[Smith 1990 #1 / (see) Smith 1995 #2 / Smith 2001 #3]",
       "{}{Smith}{}{ }{1990}{}; see{}{Smith}{}{ }{1995}{}, {2001}{}"},
      {"own separator", "nf(11)nf ao(yes)ao sw(yes)sw st( & )st", group, "{}{Smith}{}{ }{1990}{} & {1995}{} & {2001}{}"},
  };
  for (const Case& c : cases) {
    CitItems("Author Date", {{"Authors", c.authorCodes}, {"Year", "bp( )bp"}});
    FormattingEngine& e = Run("Author Date", "Text " + c.citation + ".");
    ASSERT_EQ(e.citOutList.size(), 1u) << c.name;
    EXPECT_EQ(e.citOutList[0], c.text) << c.name;
    // Each piece gets its own reference id, but all three share position 0 because they make up
    // one citation.
    EXPECT_EQ(e.citRefList, (TextList{"1", "2", "3"})) << c.name;
    EXPECT_EQ(e.citPosList, (TextList{"0", "0", "0"})) << c.name;
    // The sort lists are empty again once the group is written.
    EXPECT_TRUE(e.multCitSortList.empty() && e.multCitRefList.empty() && e.multCitNumbers.empty()) << c.name;
  }
}

TEST_F(Citations, SlashGroupsSortTheirPieces) {
  CitItems("Author Date", {{"Authors", "nf(11)nf ao(no)ao"}, {"Year", "bp( )bp"}});
  // With sc(1) the pieces sort by their keys, so 1990 comes before 2001 whatever order they were
  // written in.
  Misc("Author Date", "cs(; )cs sc(1)sc");
  FormattingEngine& e = Run("Author Date", "[Smith 2001 #3 / Smith 1990 #1]");
  EXPECT_EQ(Visible(e.citOutList.at(0)), "Smith 1990; Smith 2001");

  // Don't Sort still orders by the pieces' own text.
  Misc("Author Date", "cs(; )cs sc(4)sc");
  EXPECT_EQ(Visible(Run("Author Date", "[Smith 2001 #3 / Smith 1990 #1]").citOutList.at(0)), "Smith 1990; Smith 2001");

  // Appearance order holds however long the group is.
  Misc("Author Date", "cs(; )cs sc(0)sc");
  std::string citation = "[";
  std::string expected;
  // The references cycle 3, 2, 1. For example, i = 0 gives ref 3, so the expected text starts
  // "Smith 2001".
  for (int i = 0; i < 120; ++i) {
    const int ref = 3 - i % 3;
    citation += std::string(i ? " / " : "") + "Smith #" + std::to_string(ref);
    expected += std::string(i ? "; " : "") + "Smith " + (ref == 1 ? "1990" : ref == 2 ? "1995" : "2001");
  }
  FormattingEngine& long_ = Run("Author Date", citation + "]");
  ASSERT_EQ(long_.citOutList.size(), 1u);
  EXPECT_EQ(Visible(long_.citOutList[0]), expected);
  // After 120 pieces the sort counter is back at its start value, so the next group starts from
  // the same place.
  EXPECT_EQ(long_.multCitSortCounter, FormattingEngine::kMultCitSortStart);
}

TEST_F(Citations, BarGroupCitesItsFirstPieceOnly) {
  FormattingEngine& e = Run("Author Date", "[Smith 1990 #1 | Jones 1999 #13]");
  EXPECT_EQ(e.citOutList, TextList{"{}{Smith}{}{ }{1990}{}"});
  EXPECT_EQ(e.citRefList, TextList{"1"});
  EXPECT_EQ(e.citRefIdList, TextList{"1"});
}

TEST_F(Citations, NumberedCitations) {
  // Numbers follow first appearance (A=1 … D=4). The group D, B, C (4, 2, 3) becomes the range
  // "2-4", and "(cf.)" is put directly before the number.
  FormattingEngine& e = Run("Numbered", "[A #21] [B #22] [C #23] [D #24] [D #24 / B #22 / C #23] [(cf.) B #22]");
  EXPECT_EQ(e.citOutList, (TextList{"1", "2", "3", "4", "2-4", "cf.2"}));
  // Numbered citations fill none of the author-date record lists.
  EXPECT_TRUE(e.citAuYearList.empty() && e.citTextList.empty() && e.citRefList.empty() && e.citPosList.empty());

  // A sorted bibliography: one citation sort key per reference.
  Row("Numbered").Field(FormatField::Bib_sort) = "ao";
  // Four citations give three texts, one for each reference 21, 22 and 23, and each text ends with
  // its id.
  FormattingEngine& sorted = Run("Numbered", "[A #21] [B #22] [A #21] [B #22 / A #21 / C #23]");
  ASSERT_EQ(sorted.citOutList.size(), 3u);
  EXPECT_TRUE(sorted.citOutList[0].ends_with("21") && sorted.citOutList[1].ends_with("22") &&
              sorted.citOutList[2].ends_with("23"));
  EXPECT_TRUE(sorted.citRefList.empty());

  // Numbers and marks in HTML.
  kind_ = ManuscriptKind::Html;
  Row("Numbered").Field(FormatField::Bib_sort) = "ca";
  FormattingEngine& html = Engine("Numbered");
  html.htmlCitMarks = true;
  pass_->Paragraph("[A #21]");
  EXPECT_EQ(html.citOutList, TextList{"1"});
  EXPECT_FALSE(html.htmlCitMarks);
}

TEST_F(Citations, SortKeysOfGroupPieces) {
  FormattingEngine& e = Engine("Author Date");
  // The Authors codes are rewritten and the styles are reset so the change is seen. The row and
  // the reference are then located before addMultInTextSortTxt runs, and each key must sit between
  // the two marks ahead of the piece.
  const auto key = [&](long long id, const std::string& authorCodes, const std::string& citMisc) {
    CitItems("Author Date", {{"Authors", authorCodes}, {"Year", ""}});
    data_.ResetStyles();
    EXPECT_TRUE(styles_.FindRow("Author Date", "Generic"));
    EXPECT_TRUE(refs_.Locate(id));
    const std::string text = e.addMultInTextSortTxt("piece", citMisc);
    EXPECT_TRUE(text.starts_with(kMultSortOpen) && text.ends_with(std::string(kMultSortClose) + "piece")) << text;
    return text;
  };
  // By names and title: "Smith, J" (format 6) before "Smithson" and "Smith J" (format 10).
  const std::string comma = key(44, "nf(6)nf", "sc(2)sc");
  // Under nf(6) reference 44's names appear as "Smith 9, JT" in the key, and that key sorts before
  // reference 43 under nf(11) and before reference 44 under nf(10).
  EXPECT_NE(comma.find("Smith 9, JT"), std::string::npos) << comma;
  EXPECT_LT(comma, key(43, "nf(11)nf", "sc(2)sc"));
  EXPECT_LT(comma, key(44, "nf(10)nf", "sc(2)sc"));
  // By year and names.
  const std::string young = key(40, "nf(11)nf", "sc(3)sc");
  EXPECT_LT(young, key(41, "nf(11)nf", "sc(3)sc"));
  // With sc(1) the key includes names, year and title ("Young1990Youth"), and stripping it leaves
  // the piece.
  EXPECT_EQ(StripMultSortKey(key(40, "nf(11)nf", "sc(1)sc")), "piece");
  EXPECT_NE(key(40, "nf(11)nf", "sc(1)sc").find("Young1990Youth"), std::string::npos);
  // By another field: its first 50 characters.
  EXPECT_EQ(key(42, "nf(11)nf", "sc(5)sc co(Call_number)co"),
            WithMultSortKey("QA76.9 D3 2002 and then a long tail of shelf marks", "piece"));
  // An anonymous work by its title (short title with us).
  EXPECT_EQ(key(42, "nf(11)nf", "sc(2)sc aw(1)aw us(yes)us"), WithMultSortKey("AnonAnonymous work", "piece"));
  EXPECT_EQ(key(42, "nf(11)nf", "sc(3)sc aw(2)aw it(Anon.)it"), WithMultSortKey("2002Anon.", "piece"));
  // Don't Sort and unknown values: no key.
  EXPECT_EQ(key(40, "nf(11)nf", "sc(4)sc"), WithMultSortKey("", "piece"));
  EXPECT_EQ(key(40, "nf(11)nf", ""), WithMultSortKey("", "piece"));
  // Appearance order: fixed width, increasing.
  const std::string first = key(40, "nf(11)nf", "sc(0)sc");
  const std::string second = key(40, "nf(11)nf", "sc(0)sc");
  EXPECT_LT(first, second);
}

TEST_F(Citations, RepeatedCitationsInNotes) {
  // A repeat right after the same reference gives "ibid", and with pages "ibid{, }{5}{}.". After
  // Jones the same reference drops to the surname alone, and a repeat after that is ibid again.
  FormattingEngine& e = Run("*Notes", "[Smith 2000 #12] [Smith 2000 #12] [Smith 2000 @5 #12] [Jones 1999 #13] "
                                      "[Smith 2000 #12] [Smith 2000 @7 #12]");
  ASSERT_EQ(e.citOutList.size(), 6u);
  EXPECT_EQ(Visible(e.citOutList[0]), "Smith J, Journal of Cells, 2000");
  EXPECT_EQ(e.citOutList[1], "ibid");
  EXPECT_EQ(e.citOutList[2], "ibid{, }{5}{}.");
  EXPECT_EQ(Visible(e.citOutList[3]), "Jones A, Tissue Review, 1999");
  // After another reference the short form: the surname.
  EXPECT_EQ(e.citOutList[4], "{}{Smith}{}");
  EXPECT_EQ(e.citOutList[5], "ibid{, }{7}{}.");

  // The short form with pages, and with a title.
  Misc("*Notes", "cr(yes)cr rr(2)rr");
  // Under rr(2) a repeat that has pages uses the short form with the pages in place of ibid.
  FormattingEngine& plain = Run("*Notes", "[Smith 2000 #12] [Smith 2000 @5 #12]");
  EXPECT_EQ(plain.citOutList.at(1), "{}{Smith}{}{, }{5}{}.");
  Misc("*Notes", "cr(yes)cr ts(yes)ts rr(2)rr");
  CitItems("*Notes", {{"Authors", "nf(10)nf"}, {"Title", "bp(, )bp ap(,)ap"}});
  FormattingEngine& titled = Run("*Notes", "[Smith 2000 #12] [Smith 2000 #12]");
  EXPECT_EQ(titled.citOutList.at(1), "{}{Smith}{}{, }{Cells}{.}");

  // Omitted repeated data.
  Misc("*Notes", "cr(no)cr rr(1)rr");
  // Under rr(1) the repeated citation becomes a single blank.
  EXPECT_EQ(Run("*Notes", "[Smith 2000 #12] [Smith 2000 #12]").citOutList.at(1), " ");
}

TEST_F(Citations, SameSourceInNotes) {
  Misc("*Notes", "cr(no)cr sr(0)sr st(idem)st");
  // Smith is shown in full because it was not cited before. The second Brown has its journal
  // replaced by the st() text.
  FormattingEngine& e = Run("*Notes", "[Brown 2003 #14] [Smith 2000 #12] [Brown 2003 #14]");
  ASSERT_EQ(e.citOutList.size(), 3u);
  EXPECT_EQ(Visible(e.citOutList[1]), "Smith J, Journal of Cells, 2000");  // not cited before
  EXPECT_EQ(Visible(e.citOutList[2]), "Brown C, idem, 2003");
  // References without a journal are no same source.
  CitItems("*Notes", {{"Authors", "nf(10)nf"}, {"Year", "bp(, )bp"}});
  // These references have no journal, so the third citation is printed in full again.
  FormattingEngine& books = Run("*Notes", "[Green #15] [White #16] [Green #15]");
  EXPECT_EQ(Visible(books.citOutList.at(2)), "Green D, 1980");
}

TEST_F(Citations, LaterNameFormIsRecordedOnce) {
  // The first citation uses the full names. Each later one carries an "auSec" mark, while the pair
  // of full and later forms is recorded once.
  FormattingEngine& e = Run("Later Names", "[Smith 2005 #30] [Smith 2005 #30] [Smith 2005 #30]");
  ASSERT_EQ(e.citOutList.size(), 3u);
  EXPECT_EQ(Visible(e.citOutList[0]), "Smith, Jones, and Brown 2005");
  EXPECT_EQ(e.auSecPairList, TextList{"{}{Smith, Jones, and Brown}{}={}{Smith et al.}{}"});
  EXPECT_EQ(e.citOutList[0].find("auSec"), std::string::npos);
  EXPECT_NE(e.citOutList[1].find("auSec"), std::string::npos);
  EXPECT_NE(e.citOutList[2].find("auSec"), std::string::npos);
  EXPECT_FALSE(e.subsequentNames);
  // A later form equal to the first records nothing.
  EXPECT_TRUE(Run("Later Names", "[Smith 1990 #1] [Smith 1990 #1]").auSecPairList.empty());
}

TEST_F(Citations, HtmlCitationsShowTheSameText) {
  kind_ = ManuscriptKind::Html;
  // The HTML output must read the same as the RTF output once marks and braces are removed. A
  // citation without authors starts directly with the group mark and the year.
  FormattingEngine& e = Run("Author Date", "<p>[Smith 2000 @12-15 #12] [(see) Smith 2000 (p. 3) #12] [Smith 2000 ^na #12]</p>");
  ASSERT_EQ(e.citOutList.size(), 3u);
  EXPECT_EQ(Visible(e.citOutList[0]), "Smith 2000, 12-15");
  EXPECT_EQ(Visible(e.citOutList[1]), "seeSmith 2000p. 3");
  EXPECT_EQ(Visible(e.citOutList[2]), "2000");
  EXPECT_TRUE(e.citOutList[2].starts_with(std::string(kHtmlGroupMark) + "2000")) << e.citOutList[2];
  EXPECT_TRUE(e.htmlCitMarks);
  // The record's key is built in RTF.
  EXPECT_EQ(e.citAuYearList.at(0), "{}{Smith}{} 2000");

  CitItems("Author Date", {{"Authors", "nf(11)nf ao(yes)ao"}, {"Year", "bp( )bp"}});
  FormattingEngine& group = Run("Author Date", "<p>[Smith 1990 #1 / Smith 1995 #2 / Smith 2001 #3]</p>");
  ASSERT_EQ(group.citOutList.size(), 1u);
  EXPECT_EQ(Visible(group.citOutList[0]), "Smith 1990, 1995, 2001");
}

TEST_F(Citations, MissingReferences) {
  // A yes answer lets the scan go on. The question quotes the group from the missing piece
  // onwards, and the whole group becomes kReferenceNotAvailable.
  prompter_.QueueYesNo(true);
  FormattingEngine& e = Run("Author Date", "[Smith 1990 #1 / Nobody #99 / Smith 2001 #3] [Smith 2000 #12]");
  ASSERT_EQ(prompter_.Questions().size(), 1u);
  EXPECT_EQ(prompter_.Questions()[0],
            CitationFirstPass::MissingReferenceQuestion("[Nobody #99 / Smith 2001 #3]"));
  EXPECT_EQ(e.citOutList.size(), 2u);
  EXPECT_EQ(e.citOutList[0], CitationFirstPass::kReferenceNotAvailable);
  EXPECT_EQ(Visible(e.citOutList[1]), "Smith 2000");

  // A no answer stops the scan before any citation is written, including the later valid one.
  prompter_.QueueYesNo(false);
  FormattingEngine& stopped = Run("Author Date", "[Nobody #99] [Smith 2000 #12]");
  EXPECT_TRUE(stopped.citOutList.empty());
  EXPECT_FALSE(stopped.scanProceed);
}

TEST(CitationText, EndsAndGroups) {
  // Only the last match is replaced. With the fourth argument true the match is case-sensitive, so
  // "A" is skipped and the "a" after it is taken. An empty search text leaves the input as it is,
  // and multi-byte characters before the match are kept whole.
  EXPECT_EQ(replaceFromEnd("Smith, J, Jones, K", ",", 6, false, "."), "Smith, J, Jones. K");
  EXPECT_EQ(replaceFromEnd("a,b", ",", 6, false, "."), "a.b");
  EXPECT_EQ(replaceFromEnd("ABab", "a", 2, true, "x"), "ABxb");
  EXPECT_EQ(replaceFromEnd("a,b", "", 6, false, "."), "a,b");
  EXPECT_EQ(replaceFromEnd("\xC3\xA9,\xC3\xA9,", ",", 2, false, "."), "\xC3\xA9,\xC3\xA9.");
  // Blanks and blank groups are trimmed from both ends, while empty groups between the names stay.
  EXPECT_EQ(trimRtfHtml("  {}{Smith}{}{ } "), "{}{Smith}{}");
  EXPECT_EQ(trimRtfHtml("\t{ }"), "");

  struct Case {
    TextKind kind;
    std::string in;
    std::string out;
  };
  const std::string m(kHtmlGroupMark);
  // Separator groups at either end are removed. In HTML these are plain separators or separators
  // between group marks, while blanks inside the text are kept.
  const Case cases[] = {
      {TextKind::Rtf, "{, }{2000}{}{; }", "{2000}{}"},
      {TextKind::Rtf, "{,}{2000}{. }", "{2000}"},
      {TextKind::Rtf, "{ }x{ }", "x"},
      {TextKind::Rtf, "{, } ", " "},
      {TextKind::Html, ", 2000, ", "2000"},
      {TextKind::Html, ";2000 ", "2000"},
      {TextKind::Html, m + ", " + m + m + "2000" + m + m + ". " + m, m + "2000" + m},
      {TextKind::Html, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSeparatorGroups(c.in, c.kind), c.out) << c.in;

  // The prefix is the text before the first group and the suffix is the text after the last one.
  // Text without groups has neither.
  EXPECT_EQ(PiecePrefix("see{}{Smith}{}p. 3", TextKind::Rtf), "see");
  EXPECT_EQ(PieceSuffix("see{}{Smith}{}p. 3", TextKind::Rtf), "p. 3");
  EXPECT_EQ(PiecePrefix("no groups", TextKind::Rtf), "");
  EXPECT_EQ(PieceSuffix("no groups", TextKind::Html), "");
  EXPECT_EQ(WithoutFirstGroup("{ }{1995}{}", TextKind::Rtf), "{1995}{}");
  // An unclosed first group leaves the text unchanged.
  EXPECT_EQ(WithoutFirstGroup("{ unclosed", TextKind::Rtf), "{ unclosed");
  EXPECT_EQ(WithoutFirstGroup(m + " " + m + m + "1995" + m + m + m, TextKind::Html), m + "1995" + m + m + m);
  // Keys keep numeric order even where the number gains a digit.
  EXPECT_LT(AppearanceKey(99), AppearanceKey(100));
  EXPECT_EQ(StripMultSortKey("no key"), "no key");
}

}  // namespace
}  // namespace lumora::citation
