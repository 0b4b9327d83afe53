// The shared part of a manuscript run: set-up, the first pass with
// bibliography entries, the order and numbering of the bibliography, the
// missing-reference answers, Stop and the clean-up on every path.

#include <gtest/gtest.h>

#include "app/citation/bibliography_text.h"
#include "app/citation/citations/first_pass.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/manuscript_run.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/tests/fixture_stores_helpers.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {
namespace {

// Drops every brace so a formatted text compares by what it shows, e.g. "{[}{5}{]}" gives "[5]".
std::string Visible(const std::string& text) { return ReplaceAll(ReplaceAll(text, "{", ""), "}", ""); }

class ManuscriptRunTest : public ::testing::Test {
 protected:
  // Every test gets stores loaded from "citations.json"; the engine is made later, once per style.
  ManuscriptRunTest() : data_("citations.json") {}

  // Each call replaces engine_ and destroys the previous engine, so a reference from an earlier
  // call dangles once this is called again; the missing-reference test ends its first run before
  // calling it a second time.
  FormattingEngine& Engine(const std::string& style) {
    engine_ = data_.MakeEngine(style);
    return *engine_;
  }

  testing::FixtureStores data_;
  ScriptedObserver observer_;
  // Declared last, so it is destroyed before the observer and the stores it was made from.
  std::unique_ptr<FormattingEngine> engine_;
};

TEST_F(ManuscriptRunTest, NumberedRunCollectsEntriesNumbersThemFromTheStartAndCleansUp) {
  data_.settings.Put("bibliography start number", "5");
  FormattingEngine& e = Engine("Numbered");
  // A key left over from an earlier run, which the run's constructor must clear.
  e.natCitKeys.push_back("stale");
  {
    // The constructor clears the natural keys, sets the flags the first pass needs and reports the
    // start once.
    ManuscriptRun run(e, ManuscriptKind::Rtf, observer_);
    EXPECT_TRUE(e.natCitKeys.empty());
    EXPECT_TRUE(e.citNumberDeferred && e.formatAvailable && e.scanRunning && e.scanProceed);
    EXPECT_EQ(observer_.started, 1);
    // Smith #3 is met first and takes the start number 5, Jones #13 takes 6, and the repeated
    // Smith reuses 5: three citations but only two entries.
    run.FirstPassParagraph("See [Smith 2001 #3] and [Jones 1999 #13], again [Smith 2001 #3].");
    run.EndFirstPass();
    ASSERT_EQ(e.citOutList.size(), 3u);
    EXPECT_EQ(Visible(e.citOutList[0]), "5");
    EXPECT_EQ(Visible(e.citOutList[1]), "6");
    EXPECT_EQ(Visible(e.citOutList[2]), "5");
    const std::vector<std::string> bib = run.Bibliography();
    ASSERT_EQ(bib.size(), 2u);
    // rfind at position 0 can only match at the start, so this checks that the entry begins with
    // its number and author.
    EXPECT_EQ(Visible(bib[0]).rfind("5. J Smith", 0), 0u) << bib[0];
    EXPECT_EQ(Visible(bib[1]).rfind("6. A Jones", 0), 0u) << bib[1];
    EXPECT_GE(observer_.pumps, 3);
  }
  // Leaving the block destroyed the run; its clean-up reported the end once and emptied every list
  // checked below.
  EXPECT_EQ(observer_.ended, 1);
  for (const TextList* list : {&e.citRefIdList, &e.citOutList, &e.bibOutList, &e.citAuYearList, &e.citTextList,
                               &e.citRefList, &e.citPosList, &e.bibAuthorList, &e.bibAuthorPosList}) {
    EXPECT_TRUE(list->empty());
  }
  EXPECT_TRUE(e.natCitKeys.empty());
  EXPECT_FALSE(e.inBarGroup || e.citeThisPiece);
}

TEST_F(ManuscriptRunTest, SortedBibliographyLosesItsKeysAndCombinedPiecesShareOneEntry) {
  FormattingEngine& e = Engine("Author Date");
  ManuscriptRun run(e, ManuscriptKind::Rtf, observer_);
  // The bar joins Jones and Brown into one piece, so the paragraph gives two citations and two
  // entries, not three.
  run.FirstPassParagraph("[Smith 2001 #3] [Jones 1999 #13 | Brown 2003 #14]");
  run.EndFirstPass();
  ASSERT_EQ(e.citOutList.size(), 2u);
  // The combined piece shows only its first reference's text.
  EXPECT_EQ(Visible(e.citOutList[1]), "Jones 1999");
  const std::vector<std::string> bib = run.Bibliography();
  ASSERT_EQ(bib.size(), 2u);
  EXPECT_EQ(Visible(bib[0]).rfind("A Jones", 0), 0u) << bib[0];
  EXPECT_NE(bib[0].find("Brown"), std::string::npos) << bib[0];
  EXPECT_EQ(Visible(bib[1]).rfind("J Smith", 0), 0u) << bib[1];
  // No returned entry keeps a "sort_bf(" sort key.
  for (const std::string& entry : bib) EXPECT_EQ(entry.find("sort_bf("), std::string::npos);
}

TEST_F(ManuscriptRunTest, MissingReferenceYesShowsThePlaceholderNoStopsTheRun) {
  {
    FormattingEngine& e = Engine("Author Date");
    // The queued yes answers the one question the missing #99 raises.
    data_.prompter.QueueYesNo(true);
    ManuscriptRun run(e, ManuscriptKind::Rtf, observer_);
    run.FirstPassParagraph("[Nobody #99] [Jones 1999 #13]");
    ASSERT_EQ(e.citOutList.size(), 2u);
    EXPECT_EQ(e.citOutList[0], CitationFirstPass::kReferenceNotAvailable);
    EXPECT_EQ(data_.prompter.Questions().back(),
              "Reference [Nobody #99] does not exist. [Yes] to delete it and proceed, [no] to quit at here.");
    EXPECT_FALSE(run.Declined());
  }
  // The first engine is replaced only after its run was destroyed at the block's end.
  FormattingEngine& e = Engine("Author Date");
  data_.prompter.QueueYesNo(false);
  ManuscriptRun run(e, ManuscriptKind::Rtf, observer_);
  // Jones passes, the group holding #99 asks and is answered no, so only Jones's citation and
  // entry are kept and Brown is never reached.
  run.FirstPassParagraph("[Jones 1999 #13] [Nobody #99 / Smith 2001 #3] [Brown 2003 #14]");
  // After a decline a further paragraph adds nothing.
  run.FirstPassParagraph("[Smith 2001 #3]");
  EXPECT_TRUE(run.Declined());
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(e.citOutList.size(), 1u);
  EXPECT_EQ(e.bibOutList.size(), 1u);
  // The single queued answer was taken; the second paragraph raised no question of its own.
  EXPECT_TRUE(data_.prompter.Exhausted());
}

TEST_F(ManuscriptRunTest, StopRequestEndsTheFirstPassAfterThePiece) {
  FormattingEngine& e = Engine("Author Date");
  ManuscriptRun run(e, ManuscriptKind::Rtf, observer_);
  // The stop is requested before any paragraph; the first piece is still handled before the scan
  // ends.
  observer_.Stop();
  run.FirstPassParagraph("[Smith 2001 #3] [Jones 1999 #13]");
  run.FirstPassParagraph("[Brown 2003 #14]");
  EXPECT_FALSE(e.scanRunning);
  EXPECT_EQ(e.citOutList.size(), 1u);
}

TEST_F(ManuscriptRunTest, EndsAreCalledWhenTheFormatterThrows) {
  FormattingEngine& e = Engine("Author Date");
  try {
    ManuscriptRun run(e, ManuscriptKind::Rtf, observer_);
    run.FirstPassParagraph("[Smith 2001 #3]");
    // Throwing while the run is alive unwinds through its destructor, which must still report the
    // end and empty the lists.
    throw std::runtime_error("disk full");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(observer_.started, 1);
  EXPECT_EQ(observer_.ended, 1);
  EXPECT_TRUE(e.citOutList.empty() && e.bibOutList.empty() && e.citRefIdList.empty());
}

}  // namespace
}  // namespace lumora::citation
