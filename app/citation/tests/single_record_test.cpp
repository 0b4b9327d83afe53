// The single-record façade: sub-style lookup without questions, numbering
// options, the entry and preview documents, citations after a run, and the
// list form.

#include <gtest/gtest.h>

#include "app/citation/citations/single_record.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/tests/fixture_stores_helpers.h"

namespace lumora::citation {
namespace {

TEST(SingleRecord, SubStyleLookupNeverAsks) {
  testing::FixtureStores data("sub_styles.json");
  auto engine = data.MakeEngine("Author Date");
  SingleRecord single(*engine);
  // A Book in a style with Artwork, Journal Article and Generic rows.
  ASSERT_TRUE(single.prepare("Author Date", 12));
  EXPECT_EQ(engine->CurrentRow().Ref_type(), "Generic");
  EXPECT_TRUE(data.prompter.Questions().empty());
  EXPECT_TRUE(engine->scanErrorList.empty());
  EXPECT_FALSE(single.entry().empty());

  // A type with neither its row nor Generic: the first row and one error.
  data.refs.Put({50, {{"Ref_type", "Thesis"}, {"Authors", "Doe, Jane"}, {"Year_pub", "2001"}}});
  ASSERT_TRUE(single.prepare("Numbered", 50));
  EXPECT_EQ(engine->CurrentRow().Ref_type(), "Book");
  EXPECT_EQ(engine->scanErrorList, TextList{FormattingEngine::NoTypeOrGenericError("Numbered", "Thesis")});
  // Its Bib_sort is no appearance order: the citation is the sort key.
  EXPECT_EQ(single.citation("[Doe 2001 #50]"), "50");
  EXPECT_TRUE(data.prompter.Questions().empty());

  EXPECT_FALSE(single.prepare("Author Date", 999));
}

TEST(SingleRecord, NumberingOptions) {
  testing::FixtureStores data("citations.json");
  auto engine = data.MakeEngine("Numbered");
  SingleRecord single(*engine);
  const auto number = [&](SingleNumbering numbering) {
    SingleRecordOptions options;
    options.numbering = numbering;
    EXPECT_TRUE(single.prepare("Numbered", 21, options));
    return single.entry();
  };
  engine->currentCitNumber = 9;
  EXPECT_EQ(number(SingleNumbering::Unchanged).substr(0, 3), "{9}");
  EXPECT_EQ(number(SingleNumbering::Ordinary).substr(0, 3), "{1}");
  EXPECT_EQ(number(SingleNumbering::Footnote).find("{-1}"), std::string::npos);
  EXPECT_FALSE(engine->citNumberDeferred);
  EXPECT_EQ(single.previewCitation(), "{[}{-1}{]}");
}

TEST(SingleRecord, CitationAfterARunThatEndedInABarGroup) {
  testing::FixtureStores data("citations.json");
  auto engine = data.MakeEngine("Author Date");
  engine->inBarGroup = true;
  engine->citeThisPiece = false;
  SingleRecord single(*engine);
  ASSERT_TRUE(single.prepare("Author Date", 12));
  engine->inBarGroup = true;  // left again between the calls
  EXPECT_EQ(single.citation("[Smith 2000 @3 #12]"), "{}{Smith}{}{ }{2000}{}{, }{3}{}");
  EXPECT_EQ(SingleRecord::PlainText(single.citation("[Smith 2000 @3 #12]")), "Smith 2000, 3\n");

  // A run's last piece left alreadyCited: a note style's short names
  // (cr "yes") must not reach a single record.
  engine->alreadyCited = true;
  ASSERT_TRUE(single.prepare("*Notes", 12));
  EXPECT_EQ(SingleRecord::PlainText(single.entry()), "J Smith. Cells\n");
}

TEST(SingleRecord, PreviewDocuments) {
  testing::FixtureStores data("citations.json");
  auto engine = data.MakeEngine("Author Date");
  SingleRecord single(*engine);
  ASSERT_TRUE(single.prepare("Author Date", 12));
  const std::vector<std::string> document = single.entryDocument();
  const std::vector<std::string>& header = SingleRecord::kDefaultPreviewHeader();
  ASSERT_EQ(document.size(), header.size() + 3);
  EXPECT_EQ(document[0], header[0]);
  EXPECT_EQ(document[1], header[1]);
  EXPECT_EQ(document[2], "\\deflang1033\\pard\\fi-720\\li720\\sl120\\sa120\\plain\\f3\\fs20");
  EXPECT_EQ(document[3], single.entry());
  EXPECT_EQ(document[4], "\\par");
  EXPECT_EQ(document[5], "\\par }}");
  std::string rtf;
  for (const std::string& line : document) rtf += line + "\n";
  EXPECT_EQ(SingleRecord::PlainText(rtf), "J Smith 2000. Cells\n\n");

  // A header of the caller's own.
  SingleRecord own(*engine, {"{\\rtf1\\ansi", "\\pard\\plain"});
  ASSERT_TRUE(own.prepare("Author Date", 12));
  const std::vector<std::string> citation = own.previewCitationDocument();
  EXPECT_EQ(citation, (std::vector<std::string>{"{\\rtf1\\ansi", "\\pard\\plain", "{(}{}{Smith}{}{ }{2000}{}{)}",
                                                "\\par }}"}));
}

TEST(SingleRecord, ListFormInTheOrderGiven) {
  testing::FixtureStores data("citations.json");
  auto engine = data.MakeEngine("Numbered");
  SingleRecord single(*engine);
  std::vector<std::string> lines;
  EXPECT_TRUE(single.formatList("Numbered", {3, 1, 2}, lines));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "{1}{. }{J Smith}{ }{2001}{. }{Third}{}");
  EXPECT_EQ(lines[1], "\\par ");
  EXPECT_EQ(lines[4], "{3}{. }{J Smith}{ }{1995}{. }{Second}{}");
  // A sorted bibliography's keys are stripped; a missing reference is left out.
  data.Row("Author Date").Field(FormatField::Bib_sort) = "ao";
  data.ResetStyles();
  SingleRecordOptions sorted;
  sorted.bibDirectAdd = false;
  EXPECT_FALSE(single.formatList("Author Date", {2, 999, 1}, lines, sorted));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "{J Smith}{ }{1995}{. }{Second}{}");
  EXPECT_EQ(lines[2].find("sort_bf"), std::string::npos);
}

}  // namespace
}  // namespace lumora::citation
