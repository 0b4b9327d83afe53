// The unformatters on the formatter's golden outputs and small documents:
// citations and bibliography restored, what has no markers kept, display
// texts rebuilt, the lines the formatter placed its bibliography before.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/manuscript_unformat.h"
#include "app/citation/manuscript/rtf_manuscript.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/tests/fixture_stores_helpers.h"
#include "platform/richtext/rtf_writer.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

// Manuscripts and their golden outputs under the build-defined fixture folder.
const std::string kManuscripts = std::string(LUMORA_CITATION_FIXTURES) + "/manuscripts";

// Reads the whole file in binary so line ends stay as bytes; a file that cannot be opened reads as
// empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts overlapping matches, since each search restarts one past the last hit: "aaa" holds "aa"
// twice.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text with line ends and blanks of any length as one blank.
std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string all;
  // Each word is followed by one blank, so "a\n  b" becomes "a b " with a trailing blank.
  for (std::string word; in >> word;) all += word + " ";
  return all;
}

class UnformatTest : public ::testing::Test {
 protected:
  // Each test starts with an Author Date engine made from the manuscripts' stores.
  UnformatTest() : data_("manuscripts/manuscripts.json") { engine_ = data_.MakeEngine("Author Date"); }

  // Unformats RTF from in into out_; with no observer a local quiet one is used, living until the
  // call returns.
  RunStatus Rtf(const std::string& in, RunObserver* observer = nullptr) {
    ScriptedObserver quiet;
    return ManuscriptUnformatter(*engine_, observer != nullptr ? *observer : quiet).unformatRtfToRtf(in, out_);
  }
  RunStatus Html(const std::string& in) {
    ScriptedObserver quiet;
    return ManuscriptUnformatter(*engine_, quiet).unformatHtmlToHtml(in, out_);
  }
  // The stream temporary is closed at the end of the statement, so the file is complete before its
  // path is returned.
  std::string Input(const std::string& text) {
    std::ofstream(in_, std::ios::binary) << text;
    return in_;
  }

  testing::FixtureStores data_;
  std::unique_ptr<FormattingEngine> engine_;
  lumora::testing::TempDir dir_;
  // dir_ is declared before these paths, so it is constructed before they are made from it.
  std::string in_ = dir_.file("in.txt");
  std::string out_ = dir_.file("out.txt");
};

// Each golden output of the formatter must give back every temporary citation in its original text
// and lose the markers and the bibliography.
TEST_F(UnformatTest, TheFormattersOutputsGiveBackEveryTemporaryCitationAndNoBibliography) {
  const std::vector<std::string> citations = {
      "[Smith 2001 #1]", "[Adams 1999 #3 / Brown 2003 #4]", "[Smith 2001 #2]", "[(see )Smith 2001( for more) #1]",
      "[Young 1990 #7]", "[sic]"};
  for (const std::string golden : {"article.author_date.rtf", "article.numbered.rtf", "article.numbered_sorted.rtf"}) {
    SCOPED_TRACE(golden);
    ASSERT_TRUE(Rtf(kManuscripts + "/golden/" + golden).Completed());
    // Comparing by words lets a citation that the formatter wrapped across lines still match.
    const std::string out = Words(ReadAll(out_));
    for (const std::string& citation : citations) EXPECT_NE(out.find(citation), std::string::npos) << citation;
    // The barred piece keeps its escaped character in RTF escape form.
    EXPECT_NE(out.find("[Clark 2005 #6 | M\\u252?ller 2010 #5]"), std::string::npos) << out;
    for (const char* gone : {"cit_bf", "cit_af", "ref_start", "References:", "Membranes"}) {
      EXPECT_EQ(out.find(gone), std::string::npos) << gone;
    }
    // The line the bibliography stood before stays, once.
    EXPECT_EQ(Count(out, "\\par } {\\*\\themedata"), 1u) << out;
    // A picture's data run must survive the unformatting unchanged.
    EXPECT_NE(out.find("\\pichgoal60 0100090000030e"), std::string::npos);
  }
  for (const std::string golden : {"article.author_date.html", "article.numbered_sorted.html"}) {
    SCOPED_TRACE(golden);
    ASSERT_TRUE(Html(kManuscripts + "/golden/" + golden).Completed());
    const std::string out = Words(ReadAll(out_));
    for (const std::string& citation : citations) EXPECT_NE(out.find(citation), std::string::npos) << citation;
    // The same piece in HTML keeps the character as an entity.
    EXPECT_NE(out.find("[Clark 2005 #6 | M&uuml;ller 2010 #5]"), std::string::npos) << out;
    for (const char* gone : {"cit_bf", "ref_start", "References:", "Membranes", "#ref_ID_"}) {
      EXPECT_EQ(out.find(gone), std::string::npos) << gone;
    }
    // The formatter's "<P>" before its bibliography stays.
    EXPECT_NE(out.find("closes. <P> </BODY> </HTML>"), std::string::npos) << out;
  }
}

// Formatted with markers turned off, then unformatted: with nothing to find, the text stays as it
// was.
TEST_F(UnformatTest, WithoutMarkersNothingChangesAndDisplayTextsCanBeRebuilt) {
  engine_->supportUnformat = false;
  ScriptedObserver quiet;
  const std::string plain = dir_.file("plain.rtf");
  ASSERT_TRUE(RtfManuscriptFormatter(*engine_, quiet).rtfToRtf(kManuscripts + "/letter.rtf", plain).Completed());
  ASSERT_TRUE(Rtf(plain).Completed());
  // Blanks and line ends are ignored because the formatter rewraps lines; only they may differ.
  const auto bare = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
    return text;
  };
  EXPECT_EQ(bare(ReadAll(out_)), bare(ReadAll(plain)));
  // The bibliography, having no markers, is kept.
  EXPECT_NE(ReadAll(out_).find("References:"), std::string::npos);

  // With this setting the letter's golden output gives back its citations in the brace-wrapped
  // forms checked below.
  data_.settings.Put("format double byte", "yes");
  ASSERT_TRUE(Rtf(kManuscripts + "/golden/letter.author_date.rtf").Completed());
  const std::string out = ReadAll(out_);
  EXPECT_NE(out.find("{[Smith, John 2001 #2 / Smith 2001 #1]}"), std::string::npos) << out;
  EXPECT_NE(out.find("{[Adams, Ann 1999 #3]}"), std::string::npos) << out;
}

TEST_F(UnformatTest, ParagraphEndsAndTheLastTextSurvive) {
  // A header group closed by "\par }" and a body paragraph with an inner "\par"; the header's mark
  // must appear once, neither doubled nor lost.
  ASSERT_TRUE(Rtf(Input("{\\rtf1\n{\\header\n\\par }\n\\pard Text before\\par after\n}\n")).Completed());
  const std::string rtf = ReadAll(out_);
  EXPECT_EQ(Count(rtf, "\\par }"), 1u) << rtf;
  EXPECT_NE(Words(rtf).find("Text before\\par after"), std::string::npos) << rtf;
  // An HTML file with no closing tags: its last paragraph, holding a citation, must still be
  // written.
  ASSERT_TRUE(Html(Input("<html><body>\n<p>One\ntwo [Adams 1999 #3]\n")).Completed());
  EXPECT_NE(Words(ReadAll(out_)).find("<p>One two [Adams 1999 #3]"), std::string::npos) << ReadAll(out_);
}

// A note as the note editor keeps it: paragraphs written by the RTF core's
// writer, formatted citations with their hidden runs.
TEST_F(UnformatTest, NoteDocumentsOfTheRtfWriterAreRestored) {
  // Builds one inline run, visible or hidden.
  const auto run = [](const std::string& text, bool hidden) {
    rtf::Inline item;
    item.text = text;
    item.format.hidden = hidden;
    return item;
  };
  rtf::Document doc;
  doc.fonts.push_back({"Times New Roman", "roman", 0});
  rtf::Paragraph first;
  first.items = {run("See ", false), run("cit_bf", true), run("(Smith, 2000)", false),
                 run("cit_af ref_bf(Smith 2000 ref_num12)ref_af", true), run(" and ", false), run("cit_bf", true),
                 run("[1, 2]", false), run("cit_af ref_bf(Jones ref_num13 / Brown #14)ref_af", true), run(".", false)};
  rtf::Paragraph title;
  title.items = {run("ref_start", true), run("References:", false)};
  rtf::Paragraph entry;
  entry.items = {run("J Smith 2000. Cells", false), run("ref_end", true)};
  rtf::Paragraph last;
  last.items = {run("Last ", false), run("cit_bf", true), run("(Brown)", false),
                run("cit_af ref_bf(Brown ref_num14)ref_af", true)};
  // A paragraph with two formatted citations, a bibliography title and entry between the ref_start
  // and ref_end markers, and a last paragraph ending in a citation.
  doc.blocks = {first, title, entry, last};
  const std::string note = dir_.file("note.rtf");
  std::ofstream(note, std::ios::binary) << rtf::RtfWriter().Write(doc);
  ScriptedObserver quiet;
  for (const bool panel : {false, true}) {
    SCOPED_TRACE(panel);
    ASSERT_TRUE(ManuscriptUnformatter(*engine_, quiet).WPunformatRtfToRtf(note, out_, panel).Completed());
    const std::string out = ReadAll(out_);
    // Each citation is rebuilt from its hidden reference text: "Smith 2000 ref_num12" becomes
    // "[Smith 2000 #12]" and "Jones ref_num13 / Brown #14" becomes "[Jones #13 / Brown #14]".
    EXPECT_NE(out.find("See {[Smith 2000 #12]} and {[Jones #13 / Brown #14]}."), std::string::npos) << out;
    EXPECT_NE(out.find("Last {[Brown #14]}"), std::string::npos) << out;
    EXPECT_EQ(out.find("cit_bf"), std::string::npos);
    // The bibliography entry is dropped together with its title.
    EXPECT_EQ(out.find("Cells"), std::string::npos) << out;
    // Only the panel form of the output contains this closing sequence.
    EXPECT_EQ(out.find("\n}}\r\n") != std::string::npos, panel) << out;
  }
}

// A line that holds "par" without being the paragraph mark does not start
// a paragraph: a citation that runs across it is restored whole.
TEST_F(UnformatTest, OnlyTheParControlWordEndsANoteParagraph) {
  ScriptedObserver quiet;
  // Each middle line holds "par" inside a word, inside a longer control word, or as "\pard", none
  // of which is the paragraph mark.
  for (const std::string middle : {"we compare 2000)", "\\pardeftab720 2000)", "\\pard 2000)"}) {
    SCOPED_TRACE(middle);
    // A paragraph begins at its line with "\par" and runs to the next one.
    const std::string note = Input("{\\rtf1\n\\pard\n\\par See {\\v cit_bf}(Smith,\n" + middle +
                                   "{\\v cit_af ref_bf(Smith 2000 ref_num12)ref_af} here.\n\\par }\n}\n");
    ASSERT_TRUE(ManuscriptUnformatter(*engine_, quiet).WPunformatRtfToRtf(note, out_, false).Completed());
    const std::string out = ReadAll(out_);
    EXPECT_NE(out.find("{[Smith 2000 #12]}"), std::string::npos) << out;
    EXPECT_EQ(out.find("cit_bf"), std::string::npos) << out;
  }
}

TEST_F(UnformatTest, StopLeavesWhatWasWritten) {
  // The run is stopped partway; it still reports start and end once, and the output keeps what was
  // already written, the font table, but not the body text.
  ScriptedObserver stop(1, 3);
  EXPECT_EQ(Rtf(kManuscripts + "/golden/article.author_date.rtf", &stop).outcome, RunOutcome::Stopped);
  EXPECT_EQ(stop.started, 1);
  EXPECT_EQ(stop.ended, 1);
  EXPECT_NE(ReadAll(out_).find("\\fonttbl"), std::string::npos);
  EXPECT_EQ(ReadAll(out_).find("Cells divide"), std::string::npos);
}

}  // namespace
}  // namespace lumora::citation
