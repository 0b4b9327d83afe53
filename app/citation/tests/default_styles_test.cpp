// The shipped styles (the seed rows of the global database) on a small set of
// references: entries, citations and whole manuscripts.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/citation/citations/single_record.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/html_manuscript.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/tests/fixture_stores_helpers.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DefaultStylesTest : public ::testing::Test {
 protected:
  DefaultStylesTest() : data_("default_styles.json") {}

  std::string Entry(const std::string& style, long long id) {
    auto engine = data_.MakeEngine(style);
    SingleRecord single(*engine);
    EXPECT_TRUE(single.prepare(style, id));
    return SingleRecord::PlainText(single.entry());
  }

  std::string Manuscript(const std::string& style, const std::string& body) {
    const std::string in = dir_.file("in.html");
    const std::string out = dir_.file("out.html");
    std::ofstream(in) << "<HTML><BODY>\n" << body << "\n</BODY></HTML>\n";
    auto engine = data_.MakeEngine(style);
    ScriptedObserver observer;
    HtmlManuscriptFormatter(*engine, observer).htmlToHtml(in, out);
    return ReadAll(out);
  }

  testing::FixtureStores data_;
  lumora::testing::TempDir dir_;
};

// One manuscript for every style: two works of one pair of authors and one
// year, two authors of one surname and year, a chapter cited twice in a row
// with pages, then again after another source.
const char* const kScript =
    "<P>A [Smith 1997 *1] B [Smith 1997 *2] C [Smith 2005 *3 / Smith 2005 *4] D [Lee 2001@12# *5] "
    "E [Lee 2001@13# *5] F [Garcia 1995 *6] G [Lee 2001@14# *5] H [Smith 1997 *2 / Smith 1997 *1 / Garcia 1995 *6]</P>";

TEST_F(DefaultStylesTest, EntriesOfEveryTypeInEveryStyle) {
  const struct {
    const char* style;
    long long id;
    const char* entry;
  } cases[] = {
      {"APA", 1, "Smith, J. P., & Doe, J. (1997). Growth of cells. Journal of Cell Biology, 12(3), 1356-1378."},
      {"APA", 5, "Lee, A.-M., Brown, C., & Green, D. (2001). Signals in tissue. In L. Wu & J. Müller (Eds.), "
                 "Handbook of tissue (p. 125). Springer."},
      {"APA", 6, "Garcia, A., & Novak, P. (Eds.). (1995). Cells in culture. Elsevier."},
      {"Vancouver", 1, "1. Smith JP, Doe J. Growth of cells. Journal of Cell Biology. 1997;12(3):1356-78."},
      {"Vancouver", 5, "1. Lee A-M, Brown C, Green D. Signals in tissue. In: Wu L, Müller J, editors. Handbook of "
                       "tissue. Berlin: Springer; 2001. p. 125."},
      {"Vancouver", 6, "1. Garcia A, Novak P, editors. Cells in culture. Amsterdam: Elsevier; 1995."},
      {"*Chicago Notes", 3, "Smith, John. The Cell Cycle. London: Academic Press, 2005."},
      {"*Chicago Notes", 6, "Garcia, Ana, and Petr Novak, eds. Cells in Culture. Amsterdam: Elsevier, 1995."},
      {"Harvard", 2, "Smith, J.P. and Doe, J. (1997) \"Death of cells,\" Journal of Cell Biology, 12(5), pp.\u00a099-101."},
      {"Harvard", 4, "Smith, K. (2005) Membranes and walls. New York: Wiley."},
  };
  for (const auto& c : cases) EXPECT_EQ(Entry(c.style, c.id), c.entry + std::string("\n")) << c.style << " " << c.id;
}

TEST_F(DefaultStylesTest, BibTeXRecords) {
  EXPECT_EQ(Entry("BibTeX for HTML", 1),
            "@article1,   author = Smith, John Paul and Doe, Jane,   title = Growth of cells,   journal = Journal "
            "of Cell Biology,   volume = 12,   number = 3,   pages = 1356--1378,   year = 1997, \n");
}

// The visible text of a formatted HTML manuscript: comments and the empty
// group marks dropped, line ends as blanks.
std::string Visible(std::string html) {
  for (std::size_t at; (at = html.find("<!--")) != std::string::npos;) html.erase(at, html.find("-->", at) + 3 - at);
  for (std::size_t at; (at = html.find("<!>")) != std::string::npos;) html.erase(at, 3);
  for (char& c : html) if (c == '\n') c = ' ';
  return html;
}

TEST_F(DefaultStylesTest, ManuscriptsInEveryStyle) {
  const struct {
    const char* style;
    std::vector<std::string> inOrder;  // each found after the one before
  } cases[] = {
      // the year letters follow the titles: "Death" a, "Growth" b; initials
      // tell the two Smiths of 2005 apart; et al. from three authors
      {"APA",
       {"A (Smith & Doe, 1997b)", "B (Smith & Doe, 1997a)", "C (J. Smith, 2005; K. Smith, 2005)",
        "D (Lee et al., 2001, p. 12)", "H (Garcia & Novak, 1995; Smith & Doe, 1997a,b)",
        "Smith, J. P., & Doe, J. (1997a). Death of cells.", "Smith, J. P., & Doe, J. (1997b). Growth of cells."}},
      {"Vancouver",
       {"A (1)", "C (3,4)", "G (5)", "H (1,2,6)", "1. Smith JP, Doe J. Growth of cells.", "1997;12(3):1356-78.",
        "6. Garcia A, Novak P, editors."}},
      // the same source in a row gives "Ibid.", after another source the
      // short form; repeated authors in the bibliography
      {"*Chicago Notes",
       {"A John Paul Smith and Jane Doe, \"Growth of Cells\", <i>Journal of Cell Biology</i> 12, no. 3 (1997).",
        "D Anna-Marie Lee, Carl Brown, and Dora Green, \"Signals in Tissue\", in <i>Handbook of Tissue</i>, ed. Li Wu "
        "and Jörg Müller (Berlin: Springer, 2001), 12.",
        "E Ibid., 13. F", "G Lee, Brown, and Green, \"Signals in Tissue\", 14. H",
        // the short form of an edited book: its names without "eds."
        "Garcia and Novak, <i>Cells in Culture</i>;",
        "Smith, John Paul, and Jane Doe. \"Death of Cells.\"", "———. \"Growth of Cells.\""}},
      {"Harvard",
       {"D (Lee, Brown and Green, 2001, p. 12)", "Smith, J.P. and Doe, J. (1997a) \"Death of cells,\""}},
      {"BibTeX for HTML",
       {"@incollection{5,<br>  author = {Lee, Anna-Marie and Brown, Carl and Green, Dora},",
        "  editor = {Wu, Li and Müller, Jörg},", "  pages = {125},",
        "@article{1,<br>  author = {Smith, John Paul and Doe, Jane},", "  pages = {1356--1378},<br>  year = {1997},<br>}"}},
  };
  for (const auto& c : cases) {
    const std::string text = Visible(Manuscript(c.style, kScript));
    std::size_t at = 0;
    for (const std::string& part : c.inOrder) {
      const std::size_t found = text.find(part, at);
      EXPECT_NE(found, std::string::npos) << c.style << ": \"" << part << "\" in " << text;
      if (found != std::string::npos) at = found + part.size();
    }
  }
}

// A group of the third, first and second cited references is one range.
TEST_F(DefaultStylesTest, VancouverGroupOfThreeConsecutiveNumbersIsARange) {
  const std::string text = Visible(Manuscript(
      "Vancouver", "<P>A [Smith 2005 *3] B [Smith 1997 *1] C [Smith 1997 *2] D [Smith 1997 *2 / Smith 2005 *3 / "
                   "Smith 1997 *1]</P>"));
  EXPECT_NE(text.find("A (1) B (2) C (3) D (1-3)"), std::string::npos) << text;
}

}  // namespace
}  // namespace lumora::citation
