// The HTML manuscript formatter on whole files: links between citations and
// entries, the closing lines, the separator after entries, lines of at most
// 98 characters, and the committed manuscript against its golden outputs.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/html_manuscript.h"
#include "app/citation/manuscript/html_manuscript_text.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/stores.h"
#include "app/citation/tests/fixture_stores_helpers.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

const std::string kManuscripts = std::string(LUMORA_CITATION_FIXTURES) + "/manuscripts";

// Binary mode keeps CR bytes; a file that cannot be opened reads as empty text, which the golden
// test checks for.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline drops each newline, so a final newline adds no empty last line, while CR bytes stay.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Resolves the natural citation "Young" to 7.
class YoungResolver : public NatCitResolver {
 public:
  // Only the key Young gives a reference ID; any other key gives 0.
  long long natCitGetRefID(const std::string& key, const std::string&, const std::string&) override {
    return key == "Young" ? 7 : 0;
  }
};

class HtmlManuscriptTest : public ::testing::Test {
 protected:
  // The fixture file sits in the manuscripts folder of the fixtures.
  HtmlManuscriptTest() : data_("manuscripts/manuscripts.json") {}

  // Each run builds a fresh engine over stores rebuilt from the fixture rows, so settings and
  // links_ changed between runs take effect. engine_ outlives the run so that a test can read its
  // scan errors.
  RunStatus Run(const std::string& style, const std::string& in, const std::string& out) {
    EngineStores stores = data_.Stores();
    stores.natCit = &resolver_;
    data_.ResetStyles();
    engine_ = std::make_unique<FormattingEngine>(stores, data_.prompter,
                                                 EngineOptions::FromSettings(data_.settings, EngineProgram::Desktop));
    engine_->createStringLists();
    engine_->styleName = style;
    engine_->citHyperlink = links_;
    ScriptedObserver observer;
    return HtmlManuscriptFormatter(*engine_, observer).htmlToHtml(in, out);
  }

  std::string Format(const std::string& style, const std::string& text) {
    // Each call overwrites the same input and output files.
    std::ofstream(in_, std::ios::binary) << text;
    const RunStatus status = Run(style, in_, out_);
    EXPECT_TRUE(status.Completed()) << OutcomeName(status.outcome) << " " << status.message;
    return ReadAll(out_);
  }

  testing::FixtureStores data_;
  YoungResolver resolver_;
  lumora::testing::TempDir dir_;
  std::string in_ = dir_.file("in.html");
  std::string out_ = dir_.file("out.html");
  bool links_ = true;
  std::unique_ptr<FormattingEngine> engine_;
};

// Adams gets number 1. The group resolves Young to ID 7 through the resolver and links once, to
// that first piece, over its numbers 2, 3. Each raw citation is kept in the comment after it.
TEST_F(HtmlManuscriptTest, CitationsLinkToTheirEntriesAndGroupsToTheirFirstPiece) {
  const std::string out = Format("Numbered", "<html><body>\n<p>One [Adams #3], a group [Young #Young / Brown #4].\n</body></html>\n");
  EXPECT_NE(out.find("<!-- cit_bf -->[<a HREF=\"#ref_ID_3\">1</a>]<!-- cit_af ref_bf(Adams ref_num3)ref_af -->"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<a HREF=\"#ref_ID_7\">2, 3</a>"), std::string::npos) << out;
  EXPECT_NE(out.find("<a name=\"ref_ID_3\">"), std::string::npos);
  EXPECT_NE(out.find("<a name=\"ref_ID_7\">"), std::string::npos);

  // Without links, only the number stands between the comments.
  links_ = false;
  const std::string plain = Format("Numbered", "<html><body>\n<p>One [Adams #3].\n</body></html>\n");
  EXPECT_NE(plain.find("<!-- cit_bf -->[1]<!-- cit_af ref_bf(Adams ref_num3)ref_af -->"), std::string::npos) << plain;
}

// The text on the closing line is kept after the last paragraph and before the bibliography. The
// lower-case closing tags are dropped, and the file ends with ref_end, </BODY> and </HTML>.
TEST_F(HtmlManuscriptTest, TheClosingLineKeepsItsTextAndAnUnclosedParagraphThenTheBibliographyCloses) {
  const std::string out = Format("Author Date",
                                 "<html><body>\n<p>First [Adams 1999 #3].\nNot closed [Brown 2003 #4]\nbefore the tag</html>\n");
  const std::vector<std::string> lines = SplitLines(out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 2], "</BODY>");
  EXPECT_EQ(lines.back(), "</HTML>");
  EXPECT_EQ(lines[lines.size() - 3], "<!-- ref_end -->");
  const std::size_t closed = out.find("before the tag");
  ASSERT_NE(closed, std::string::npos) << out;
  EXPECT_LT(out.find("Brown 2003"), closed);
  EXPECT_LT(closed, out.find("<!-- ref_start -->"));
  EXPECT_EQ(out.find("</html>"), std::string::npos);

  // Upper-case opening tags with lower-case closing ones give the same upper-case ending.
  const std::string oneLine = Format("Author Date", "<HTML><BODY>\n<P>Text [Adams 1999 #3].\n</body></html>\n");
  const std::vector<std::string> tail = SplitLines(oneLine);
  EXPECT_EQ(tail.back(), "</HTML>");
  EXPECT_EQ(tail[tail.size() - 2], "</BODY>");
  EXPECT_EQ(oneLine.find("</body>"), std::string::npos) << oneLine;

  // No closing tag at all: the last paragraph stays, the bibliography ends
  // the document.
  const std::string open = Format("Author Date", "<P>Text [Adams 1999 #3].\nThe very end.\n");
  EXPECT_NE(open.find("The very end."), std::string::npos) << open;
  EXPECT_EQ(SplitLines(open).back(), "<!-- ref_end -->");
}

TEST_F(HtmlManuscriptTest, EntrySeparatorFollowsTheSetting) {
  const struct {
    const char* value;  // nullptr: no setting
    const char* line;
  } cases[] = {{nullptr, ""}, {"new line", "<br clear=\"right\">"}, {"new paragraph", "<p>"}};
  for (const auto& c : cases) {
    if (c.value != nullptr) {
      data_.settings.Put(kHtmlEntrySeparatorKey, c.value);
    } else {
      // The key is removed rather than set empty, so the first case reads the default.
      data_.settings.Remove(kHtmlEntrySeparatorKey);
    }
    const std::vector<std::string> lines =
        SplitLines(Format("Author Date", "<P>[Adams 1999 #3] [Brown 2003 #4]\n</HTML>\n"));
    const auto entry = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.rfind("<a name=\"ref_ID_3\">", 0) == 0; });
    ASSERT_NE(entry, lines.end());
    // The entry line is followed by the separator, then the next entry, then the separator again.
    EXPECT_EQ(*(entry + 1), c.line);
    EXPECT_EQ(*(entry + 3), c.line);
  }
}

TEST_F(HtmlManuscriptTest, LinesOfAtMost98CharactersCutAtBlanks) {
  EXPECT_EQ(WrapHtmlParagraph("short text   "), (std::vector<std::string>{"short text"}));
  std::string words;
  while (words.size() < 300) words += "word ";
  const std::vector<std::string> lines = WrapHtmlParagraph(words);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), kHtmlLineLimit);
    EXPECT_NE(line.back(), ' ');
    joined += line + " ";
  }
  // Joining the lines with one blank restores the input, since the input ends in a blank, so
  // nothing was dropped or moved.
  EXPECT_EQ(joined, words);
  const std::string stretch(150, 'x');
  // A word longer than the limit is not cut; it stands alone on its line.
  EXPECT_EQ(WrapHtmlParagraph("a " + stretch + " b"), (std::vector<std::string>{"a", stretch, "b"}));
}

TEST_F(HtmlManuscriptTest, ARawCitationThatWouldCloseItsCommentIsReported) {
  // The raw citation is written into the comment unchanged even though it holds -->, and one scan
  // error quotes it in brackets.
  const std::string out = Format("Author Date", "<P>See [Adams --> 1999 #3].\n</HTML>\n");
  EXPECT_NE(out.find("<!-- cit_af ref_bf(Adams --> 1999 ref_num3)ref_af -->"), std::string::npos) << out;
  ASSERT_EQ(engine_->scanErrorList.size(), 1u);
  EXPECT_NE(engine_->scanErrorList[0].find("[Adams --> 1999 #3]"), std::string::npos) << engine_->scanErrorList[0];
}

// Formatting an output again gives the same text, not the same lines: the
// text the closing line held joins the paragraph before it.
TEST_F(HtmlManuscriptTest, TheCommittedManuscriptGivesItsGoldenOutputs) {
  // Each style is checked against its golden file; its output is then formatted again and compared
  // only by whitespace-split words.
  for (const auto& [style, golden] : {std::pair<const char*, const char*>{"Author Date", "article.author_date.html"},
                                      {"Numbered Sorted", "article.numbered_sorted.html"}}) {
    SCOPED_TRACE(golden);
    const std::string expected = ReadAll(kManuscripts + "/golden/" + golden);
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(Run(style, kManuscripts + "/article.html", out_).Completed());
    EXPECT_EQ(ReadAll(out_), expected);
    const std::string again = dir_.file("again.html");
    ASSERT_TRUE(Run(style, out_, again).Completed());
    // Splitting on any whitespace makes the comparison ignore where lines break.
    const auto words = [](const std::string& text) {
      std::istringstream in(text);
      std::string all;
      for (std::string word; in >> word;) all += word + " ";
      return all;
    };
    EXPECT_EQ(words(ReadAll(again)), words(expected));
  }
}

}  // namespace
}  // namespace lumora::citation
