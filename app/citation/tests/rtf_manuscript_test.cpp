// The RTF manuscript formatter on whole files: paragraphs and lines, the
// old bibliography, the new one and where it goes, the document font,
// numbering and letters, the outcomes of a run, and the committed
// manuscripts against their golden outputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/citation/citations/first_pass.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/manuscript/manuscript_lines.h"
#include "app/citation/manuscript/rtf_manuscript.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/citation/memory_stores.h"
#include "app/citation/tests/fixture_stores_helpers.h"
#include "app/citation/text_helpers.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

// Manuscripts and their golden outputs under the build-defined fixture folder.
const std::string kManuscripts = std::string(LUMORA_CITATION_FIXTURES) + "/manuscripts";

// Whole file in binary; a file that cannot be opened reads as empty, which the stop test relies
// on.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Ends every line, the last one too, with "\n".
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// getline drops each "\n" and a final "\n" adds no empty line; a "\r" would stay at the line's
// end.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Overlapping matches count, as each search restarts one past the last hit.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A header line, a body of the given lines, the closing lines.
std::string Manuscript(const std::vector<std::string>& body) {
  // A one-font header and an opening plain paragraph; after the body, "\par }" ends the last
  // paragraph and "}" ends the document.
  std::vector<std::string> lines = {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}}", "\\pard\\plain\\fs24 "};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("\\par }");
  lines.push_back("}");
  return Lines(lines);
}

class RtfManuscriptTest : public ::testing::Test {
 protected:
  // Stores shared by all runs of a test; each run makes its own engine from them.
  RtfManuscriptTest() : data_("manuscripts/manuscripts.json") {}

  // Formats text in style; the output's text.
  std::string Format(const std::string& style, const std::string& text, RunStatus* status = nullptr,
                     RunObserver* observer = nullptr) {
    WriteAll(in_, text);
    const RunStatus got = Run(style, in_, out_, observer);
    // With a status pointer the caller judges the outcome; without one, any run that did not
    // complete fails the test, naming its outcome and message.
    if (status != nullptr) {
      *status = got;
    } else {
      EXPECT_TRUE(got.Completed()) << OutcomeName(got.outcome) << " " << got.message;
    }
    return ReadAll(out_);
  }

  RunStatus Run(const std::string& style, const std::string& in, const std::string& out,
                RunObserver* observer = nullptr) {
    // A fresh engine each run so nothing carries over between two formattings; it is kept
    // afterwards so a test can inspect it.
    engine_ = data_.MakeEngine(style);
    engine_->supportUnformat = marks_;
    ScriptedObserver quiet;
    RtfManuscriptFormatter formatter(*engine_, observer != nullptr ? *observer : quiet, config_);
    return formatter.rtfToRtf(in, out);
  }

  testing::FixtureStores data_;
  lumora::testing::TempDir dir_;
  std::string in_ = dir_.file("in.rtf");
  std::string out_ = dir_.file("out.rtf");
  // Copied to the engine's supportUnformat at each run.
  bool marks_ = true;
  RtfRunConfig config_;
  std::unique_ptr<FormattingEngine> engine_;
};

TEST_F(RtfManuscriptTest, CopiesAManuscriptRewrappingParagraphsAndDroppingTheOldBibliography) {
  // Grows to at least 1200 characters of blank-separated words, more than one output line can
  // hold.
  std::string longParagraph = "\\par";
  while (longParagraph.size() < 1200) longParagraph += " many words";
  // A stretch without blanks with a control word and an escape near 400.
  std::string stretch = "\\par " + std::string(390, 'x') + "\\fs24y\\'e9" + std::string(300, 'z') + "}{";
  // "\par " (5) + 390 x + "\fs24y" (6) + "\'e9" (4) + 300 z + "}{" (2) is 707 characters, so 198
  // more z make it 905.
  stretch += std::string(905 - stretch.size(), 'z');
  const std::string text = Manuscript({
      "Ends with a paragraph mark\\par",
      "and a soft break\\softline",
      "that go on.",
      longParagraph,
      stretch,
      "\\par \\plain\\fs24",
      "\\par \\plain\\fs24\\b {\\v ref_start}References:",
      "\\par \\plain\\fs24",
      "\\pard\\fi-720\\li720\\sl240\\slmult0\\sa240\\plain\\fs24",
      "\\par Old entry.",
      "{\\v ref_end}",
      "\\par After.",
  });
  // The old bibliography between its ref_start and ref_end markers must be gone.
  const std::string out = Format("Author Date", text);
  EXPECT_EQ(out.find("ref_start"), std::string::npos) << out;
  EXPECT_EQ(out.find("Old entry"), std::string::npos);
  EXPECT_EQ(out.find("References:"), std::string::npos);
  // A line ending in "\par" keeps its break with a blank added, while the soft-break line is
  // joined to the next one with a blank.
  EXPECT_NE(out.find("\\pard\\plain\\fs24 Ends with a paragraph mark\\par \nand a soft break\\softline that go on.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\\par After."), std::string::npos);
  std::string joined;
  for (const std::string& line : SplitLines(out)) {
    // No output line is longer than 400 characters.
    EXPECT_LE(line.size(), 400u) << line;
    joined += line;
  }
  // Every cut falls at a blank or before a backslash: joined back, the
  // text is the input's.
  EXPECT_NE(joined.find(longParagraph), std::string::npos);
  EXPECT_NE(joined.find(stretch), std::string::npos);
  const std::vector<std::string> lines = SplitLines(out);
  // With no blank in the stretch, this line holds exactly the 390 x and "\fs24y", and the next
  // line starts at the backslash of the escape.
  const auto cut = std::find(lines.begin(), lines.end(), std::string(390, 'x') + "\\fs24y");
  ASSERT_NE(cut, lines.end()) << out;
  EXPECT_EQ((cut + 1)->rfind("\\'e9zz", 0), 0u);
}

// A formatted output fed back in gives the same text: the citation is not formatted twice and the
// old bibliography is replaced, not added to.
TEST_F(RtfManuscriptTest, AnEarlierFormattedCitationIsFormattedAgainOnceAndItsOldBibliographyReplaced) {
  const std::string first = Format("Author Date", Manuscript({"See [Adams 1999 #3]."}));
  const std::string again = Format("Author Date", first);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Count(again, "{\\v cit_bf}"), 1u);
  EXPECT_EQ(Count(again, "ref_start"), 1u);
  // The formatted citation: hidden cit_bf, the visible text in groups, then hidden cit_af carrying
  // "Adams 1999 ref_num3" from "[Adams 1999 #3]".
  EXPECT_NE(again.find("See {\\v cit_bf}{(}{\\i {}{Adams}{}{ }{1999}{}}{)}{\\v cit_af ref_bf(Adams 1999 ref_num3)ref_af}."),
            std::string::npos)
      << again;
}

TEST_F(RtfManuscriptTest, ControlWordsEndedByALineEndStayApartWhenLinesJoin) {
  // "\b" ends its line before "old", and "\fs20" before "20"; joined without a blank they would
  // read as "\bold" and "\fs2020".
  const std::string out = Format("Author Date", Manuscript({"\\par Bold \\b", "old text \\b0\\fs20", "20 pt\\par"}));
  EXPECT_NE(out.find("\\par Bold \\b old text \\b0\\fs20 20 pt\\par "), std::string::npos) << out;
}

TEST_F(RtfManuscriptTest, DocumentFontStartNumberAndLayoutOfTheBibliography) {
  const std::string header = dir_.file("preview_rtf_header.txt");
  // Its font has charset 134, which the expected table below takes in as \f9999 ahead of the
  // document's own fonts.
  WriteAll(header, "{\\rtf1\\ansi{\\fonttbl{\\f3\\fnil\\fcharset134 SimSun;}}}");
  config_.headerPath = header;
  data_.settings.Put("bibliography start number", "5");
  FormatRow& row = data_.Row("Numbered");
  // Extra codes for the Numbered style's citation options; the title "Literature" and the layout
  // line checked below follow from them.
  row.Field(FormatField::Cit_misc) += " ls(1)ls sa(3)sa bt(Literature)bt";
  const std::string out = Format("Numbered", Manuscript({"One [Adams 1999 #3], two [Brown 2003 #4], [Adams 1999 #3]."}));
  EXPECT_NE(out.find("{\\fonttbl{\\f9999\\fcharset134 SimSun;}{\\f0\\froman Times;}}"), std::string::npos) << out;
  // Each of the three citations switches to the header font right after its hidden start.
  EXPECT_EQ(Count(out, "{\\v cit_bf}\\f9999 {"), 3u) << out;
  // Adams, cited first, takes the start number 5 and Brown 6; the third citation repeats 5.
  EXPECT_NE(out.find("{[}{5}{]}"), std::string::npos) << out;
  EXPECT_NE(out.find("{[}{6}{]}"), std::string::npos);
  EXPECT_NE(out.find("\\par \\plain\\fs24\\b {\\v ref_start}Literature\n"), std::string::npos);
  EXPECT_NE(out.find("\\sl360\\slmult0\\sa0\\plain\\fs24\\f9999 \n"), std::string::npos) << out;
  const std::vector<std::string> lines = SplitLines(out);
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    // A bibliography line: it starts with "\par ", names Adams and holds no citation marker.
    return l.rfind("\\par ", 0) == 0 && l.find("Adams") != std::string::npos && l.find("cit_bf") == std::string::npos;
  });
  ASSERT_NE(first, lines.end()) << out;
  EXPECT_EQ(first->rfind("\\par {5}{. }{A Adams}", 0), 0u) << *first;

  // A Western header font: no switch, no table entry.
  WriteAll(header, "{\\rtf1{\\fonttbl{\\f3\\fnil Arial;}}}");
  const std::string western = Format("Numbered", Manuscript({"One [Adams 1999 #3]."}));
  EXPECT_EQ(western.find("f9999"), std::string::npos) << western;
}

TEST_F(RtfManuscriptTest, SameAuthorAndYearTakeLettersInEntryOrder) {
  const std::string out =
      Format("Author Date", Manuscript({"[Smith 2001 #2] and [Smith 2001 #1]; later [Smith 2001 #1]."}));
  // Letters in entry order, Alpha (1) before Beta (2), not in citation order.
  EXPECT_EQ(Count(out, "{2001}{}b}"), 1u) << out;
  // Both citations of #1 carry "a" and the single one of #2 carries "b", and the "b" comes first
  // in the text.
  EXPECT_EQ(Count(out, "{2001}{}a}"), 2u) << out;
  EXPECT_LT(out.find("{2001}{}b}"), out.find("{2001}{}a}"));
  const std::size_t alpha = out.find("{2001a}{. }{Alpha}");
  const std::size_t beta = out.find("{2001b}{. }{Beta}");
  ASSERT_NE(alpha, std::string::npos) << out;
  EXPECT_LT(alpha, beta);
}

TEST_F(RtfManuscriptTest, NumbersOfASortedBibliographyFollowItsOrderAndAMissingReferenceMovesNone) {
  // Sorted: Adams (3) 1st, Brown (4) 2nd, Clark (6) 3rd.
  const std::string out = Format("Numbered Sorted", Manuscript({"A group [Clark #6 / Adams #3 / Brown #4], one [Brown #4]."}));
  // The group's numbers 3, 1 and 2 join into the range "1-3".
  EXPECT_NE(out.find("{[}{1-3}{]}"), std::string::npos) << out;
  // The lone Brown keeps its number 2.
  EXPECT_NE(out.find("{[}{2}{]}"), std::string::npos) << out;

  // The yes keeps the run going with a placeholder in place of #99.
  data_.prompter.QueueYesNo(true);
  const std::string missing =
      Format("Numbered Sorted", Manuscript({"A group [Clark #6 / Adams #3 / Brown #4], gone [Nobody #99], one [Brown #4]."}));
  EXPECT_NE(missing.find("{[}{1-3}{]}"), std::string::npos) << missing;
  EXPECT_NE(missing.find("{[}{(reference not available)}{]}"), std::string::npos) << missing;
  EXPECT_NE(missing.find("{[}{2}{]}"), std::string::npos) << missing;
  EXPECT_EQ(Count(missing, "\\par {1}{. }{A Adams}"), 1u) << missing;
  // No fourth entry: the missing reference takes no number and moves none.
  EXPECT_EQ(Count(missing, "\\par {4}{. }"), 0u) << missing;
}

TEST_F(RtfManuscriptTest, NoToAMissingReferenceLeavesEveryCitationTurnedBack) {
  const std::string formatted = Format("Author Date", Manuscript({"Earlier [Clark 2005 #6]."}));
  data_.prompter.QueueYesNo(false);
  RunStatus status;
  // Three new citations, one of them missing, go in front of the already formatted Clark citation.
  const std::string text = ReplaceAll(formatted, "Earlier", "[Adams 1999 #3], [Nobody #99], [Brown 2003 #4]");
  const std::string out = Format("Author Date", text, &status);
  EXPECT_EQ(status.outcome, RunOutcome::Declined);
  // Declined, the output gives back every citation in temporary form, the new ones and the
  // formatted Clark alike.
  EXPECT_NE(out.find("[Adams 1999 #3], [Nobody #99], [Brown 2003 #4] [Clark 2005 #6]."), std::string::npos) << out;
  EXPECT_EQ(out.find("cit_bf"), std::string::npos) << out;
  // The bibliography holds what the first pass met before the answer.
  EXPECT_NE(out.find("A Adams"), std::string::npos);
  EXPECT_EQ(out.find("C Clark"), std::string::npos);
  // The bibliography still appears once.
  EXPECT_EQ(Count(out, "ref_start"), 1u);
}

TEST_F(RtfManuscriptTest, StopInEitherPassAndOneFileForInputAndOutput) {
  const std::string text = Manuscript({"One [Adams 1999 #3].", "\\par Two [Brown 2003 #4].", "\\par Three."});
  // The input's line count, for comparing with a partly written output.
  const long long lines = static_cast<long long>(SplitLines(text).size());
  {
    ScriptedObserver stopFirst(1, 2);
    RunStatus status;
    // Stopped in the first pass, the output reads as empty, and the observer still sees start and
    // end once.
    EXPECT_EQ(Format("Author Date", text, &status, &stopFirst), "");
    EXPECT_EQ(status.outcome, RunOutcome::Stopped);
    EXPECT_EQ(stopFirst.started, 1);
    EXPECT_EQ(stopFirst.ended, 1);
  }
  {
    ScriptedObserver stopSecond(2, 4);
    RunStatus status;
    const std::string out = Format("Author Date", text, &status, &stopSecond);
    EXPECT_EQ(status.outcome, RunOutcome::Stopped);
    EXPECT_NE(out.find("{\\i {}{Adams}{}{ }{1999}{}}"), std::string::npos) << out;
    EXPECT_EQ(out.find("Brown"), std::string::npos) << out;
    // Stopped in the second pass, the output has the first formatted citation but fewer lines than
    // the input.
    EXPECT_LT(static_cast<long long>(SplitLines(out).size()), lines);
  }
  WriteAll(in_, text);
  // Another spelling of the input path through "sub/.."; the folder is created before the runs use
  // it.
  const std::string alias = dir_.file("sub/../in.rtf");
  std::filesystem::create_directory(dir_.file("sub"));
  for (const std::string& out : {in_, alias}) {
    const RunStatus status = Run("Author Date", in_, out);
    EXPECT_EQ(status.outcome, RunOutcome::Failed);
    EXPECT_NE(status.message.find("is the input file"), std::string::npos) << status.message;
    // The refused run leaves the input unchanged.
    EXPECT_EQ(ReadAll(in_), text);
  }
  // A hard link is a second name for the same file and is refused too.
  std::filesystem::create_hard_link(in_, dir_.file("link.rtf"));
  EXPECT_EQ(Run("Author Date", in_, dir_.file("link.rtf")).outcome, RunOutcome::Failed);
  EXPECT_EQ(ReadAll(in_), text);
}

TEST_F(RtfManuscriptTest, AMissingHeaderOrInputFailsBeforeTheOutputIsCreated) {
  WriteAll(in_, Manuscript({"One [Adams 1999 #3]."}));
  config_.headerPath = dir_.file("no_header.txt");
  RunStatus status = Run("Author Date", in_, out_);
  EXPECT_EQ(status.outcome, RunOutcome::Failed);
  EXPECT_NE(status.message.find("no_header.txt"), std::string::npos) << status.message;
  // Failing on the header happens before the output file exists.
  EXPECT_FALSE(std::filesystem::exists(out_));
  config_.headerPath.clear();
  status = Run("Author Date", dir_.file("absent.rtf"), out_);
  EXPECT_EQ(status.outcome, RunOutcome::Failed);
  EXPECT_FALSE(std::filesystem::exists(out_));
  // The failed run left no natural keys in its engine.
  EXPECT_TRUE(engine_->natCitKeys.empty());
}

TEST_F(RtfManuscriptTest, WithoutMarkersOnlyTheFormattedTextsStand) {
  marks_ = false;
  const std::string out = Format("Author Date", Manuscript({"See [(see )Smith 2001( p. 3) #1]."}));
  // Without markers the prefix "(see )" and the suffix "( p. 3)" sit inside the italic group, and
  // no hidden text remains.
  EXPECT_NE(out.find("See {(}{\\i see {}{Smith}{}{ }{2001}{} p. 3}{)}."), std::string::npos) << out;
  EXPECT_EQ(out.find("\\v"), std::string::npos);
  // The title is written bold and plain, with no hidden ref_start before it.
  EXPECT_NE(out.find("\\b References:"), std::string::npos);
}

TEST_F(RtfManuscriptTest, TheWebServerMarksCitationsAndReadsItsHeaderOneFolderUp) {
  std::filesystem::create_directories(dir_.file("global"));
  std::filesystem::create_directories(dir_.file("bin"));
  // The header sits in "global" beside "bin", one folder up from the program folder passed to the
  // config.
  WriteAll(dir_.file("global/preview_rtf_header.txt"), "{\\rtf1{\\fonttbl{\\f3\\fnil\\fcharset134 SimSun;}}}");
  config_ = RtfRunConfig::WebServer(dir_.file("bin"));
  // Markers are off in the engine, yet the web server config still writes them.
  marks_ = false;
  const std::string out = Format("Author Date", Manuscript({"See [Adams 1999 #3]."}));
  EXPECT_NE(out.find("{\\v cit_bf}\\f9999 {(}"), std::string::npos) << out;
  EXPECT_NE(out.find("{\\v ref_start}"), std::string::npos);
}

// Resolves natural citations by their key, counting the look-ups.
class KeyResolver : public NatCitResolver {
 public:
  long long natCitGetRefID(const std::string& key, const std::string&, const std::string&) override {
    ++calls;
    // Only the key "Adams cells" resolves, to reference 3; every other key gives 0.
    return key == "Adams cells" ? 3 : 0;
  }
  int calls = 0;
};

TEST_F(RtfManuscriptTest, NaturalCitationsAreResolvedOnceInTheFirstPassAndAnUnresolvedOneIsMissing) {
  KeyResolver resolver;
  EngineStores stores = data_.Stores();
  stores.natCit = &resolver;
  // Built by hand to pass the resolver with the stores; createStringLists runs before the engine
  // is used.
  FormattingEngine engine(stores, data_.prompter, EngineOptions::FromSettings(data_.settings, EngineProgram::Desktop));
  engine.createStringLists();
  engine.styleName = "Numbered";
  engine.supportUnformat = true;
  // The yes answers the one question the unresolved key raises.
  data_.prompter.QueueYesNo(true);
  WriteAll(in_, Manuscript({"One [Adams #Adams cells], two [Who #no such words], again [Adams #Adams cells]."}));
  ScriptedObserver observer;
  ASSERT_TRUE(RtfManuscriptFormatter(engine, observer).rtfToRtf(in_, out_).Completed());
  const std::string out = ReadAll(out_);
  // Two different keys, two look-ups; the repeated Adams key is not asked again.
  EXPECT_EQ(resolver.calls, 2);
  EXPECT_EQ(Count(out, "{[}{1}{]}"), 2u) << out;
  EXPECT_EQ(Count(out, "{[}{(reference not available)}{]}"), 1u) << out;
  EXPECT_EQ(data_.prompter.Questions().size(), 1u);
}

TEST_F(RtfManuscriptTest, ABibliographyGoesBeforeTheDocumentsClosingBraceNotAfterIt) {
  // The document's closing "}" is followed by three empty lines.
  const std::string out = Format("Author Date", "{\\rtf1\\ansi\n\\pard Text [Adams 1999 #3].\\par\n}\n\n\n");
  const std::vector<std::string> lines = SplitLines(out);
  ASSERT_GE(lines.size(), 3u);
  const auto brace = std::find(lines.begin(), lines.end(), "}");
  ASSERT_NE(brace, lines.end()) << out;
  EXPECT_EQ(*(brace - 1), "{\\v ref_end}") << out;
  EXPECT_EQ(*(brace - 2), "\\par {A Adams}{ }{1999}{. }{Cells}{}") << out;
  // The empty lines after the closing brace stay empty, with nothing put after it.
  for (auto it = brace + 1; it != lines.end(); ++it) EXPECT_EQ(*it, "");
}

// A citation on the document's last line is formatted as on any other: the
// end of the document ends its paragraph, and the bibliography goes in
// front of the closing braces.
TEST_F(RtfManuscriptTest, ACitationOnTheLastLineIsFormatted) {
  // A header of the kind an office suite writes, with font, colour and style tables and page
  // settings before the body.
  const std::string libreOfficeHead =
      "{\\rtf1\\ansi\\deff4\\adeflang1025\n"
      "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f4\\froman\\fprq2\\fcharset0 Liberation Serif;}}\n"
      "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\n"
      "{\\stylesheet{\\s0\\snext0\\widctlpar\\hyphpar0\\cf0\\kerning1\\loch\\f4\\fs24\\lang2057 Normal;}}\n"
      "{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2}\\deftab709\n"
      "\\viewscale100\n"
      "\\formshade\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\\sbknone\\pgndec\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"the only line", "{\\rtf1\\ansi Text [Adams 1999 #3].\\par}"},
      {"the only line, braces apart", "{\\rtf1\\ansi Text [Adams 1999 #3].\\par }\n\n"},
      {"the last line before the closing brace", "{\\rtf1\\ansi\n\\pard Text [Adams 1999 #3].}\n"},
      {"the last line before \\par}", "{\\rtf1\\ansi\n\\pard\\plain\\fs24 Start.\\par\nText [Adams 1999 #3].\\par}\n"},
      {"split over two runs of text", "{\\rtf1\\ansi\n\\pard Text {\\i [Adams} {1999 #3]}.\\par}\n"},
      {"a one-line body as LibreOffice writes it",
       libreOfficeHead + "{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain \\s0\\widctlpar\\hyphpar0\\cf0\\loch\\f4\\fs24"
                         "{\\rtlch \\ltrch\\loch Text [Adams 1999 #3].}\\par }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Format("Author Date", c.text);
    // Exactly one formatted citation in every case, also where the citation is split over two text
    // groups.
    EXPECT_EQ(Count(out, "{\\v cit_bf}{(}{\\i {}{Adams}{}{ }{1999}{}}{)}{\\v cit_af ref_bf(Adams 1999 ref_num3)ref_af}"),
              1u)
        << out;
    const std::vector<std::string> lines = SplitLines(out);
    // The last line that is not empty, searched from the end.
    const auto brace = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return !l.empty(); });
    ASSERT_NE(brace, lines.rend()) << out;
    EXPECT_EQ(*brace, "}") << out;
    EXPECT_EQ(*(brace + 1), "{\\v ref_end}") << out;
    EXPECT_EQ(*(brace + 2), "\\par {A Adams}{ }{1999}{. }{Cells}{}") << out;
    // The output formats to itself.
    EXPECT_EQ(Format("Author Date", out), out);
  }
  // Where the last line is cut: before its closing braces, never at a
  // brace that is text, never on a line that stands alone already.
  const struct {
    const char* line;
    std::size_t at;
  } cuts[] = {
      {"Text.\\par}", 9},          {"Text.\\par }} ", 10},  {"A brace \\}", std::string::npos},
      {"Slash \\\\}", 8},           {"\\par }", std::string::npos}, {"  }", std::string::npos},
      {"{\\pict 0102}", std::string::npos}, {"No brace", std::string::npos},
  };
  // "Text.\par}" has its brace at index 9 and "Text.\par }} " its first brace at 10; in "Slash
  // \\}" the backslash is escaped, so the brace at 8 is real, while "\}" is text and "{\pict
  // 0102}" closes its own group.
  for (const auto& c : cuts) EXPECT_EQ(ClosingBracesStart(c.line), c.at) << c.line;
}

// The committed manuscripts, each in the styles that have a golden output.
TEST_F(RtfManuscriptTest, CommittedManuscriptsGiveTheirGoldenOutputsAndFormattingThemAgainChangesNothing) {
  const struct {
    const char* manuscript;
    const char* style;
    const char* golden;
  } cases[] = {
      {"article.rtf", "Author Date", "article.author_date.rtf"},
      {"article.rtf", "Numbered", "article.numbered.rtf"},
      {"article.rtf", "Numbered Sorted", "article.numbered_sorted.rtf"},
      {"letter.rtf", "Author Date", "letter.author_date.rtf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string golden = ReadAll(kManuscripts + "/golden/" + c.golden);
    ASSERT_FALSE(golden.empty());
    // The first run must match the golden byte for byte, and running on its own output must give
    // the golden again.
    ASSERT_TRUE(Run(c.style, kManuscripts + "/" + c.manuscript, out_).Completed());
    EXPECT_EQ(ReadAll(out_), golden);
    const std::string again = dir_.file("again.rtf");
    ASSERT_TRUE(Run(c.style, out_, again).Completed());
    EXPECT_EQ(ReadAll(again), golden);
  }
}

}  // namespace
}  // namespace lumora::citation
