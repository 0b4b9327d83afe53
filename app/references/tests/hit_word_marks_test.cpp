// Search words marked in HTML and rich-text previews.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/references/hit_word_marks.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "testing/mutation_fuzz.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

// Builds the expected mark: a FONT and a span both carry the background colour, and an empty '</>'
// tag after the first character splits the word.
std::string Html(const std::string& colour, const std::string& first, const std::string& rest) {
  return "<FONT BGCOLOR=\"#" + colour + "\"><span style=\"background-color: #" + colour + "\">" + first + "</>" +
         rest + "</span></FONT>";
}

// Each search word pads the output with one space at each end, so ten words give ten. Only whole
// words are matched, without regard to case. The search for a word stops at its first occurrence
// that is not whole, so 'art' after 'start' stays plain. One-character words are never marked, and
// quotes are stripped from the search words. A multibyte first character is split off whole.
TEST(MarkHiWordsTest, Marks) {
  struct {
    const char* Name;
    std::string Text;
    std::string Phrase;
    std::string Result;
  } const cases[] = {
      {"one word, every whole occurrence", "memory, Memory.", "memory",
       " " + Html("FFFF00", "m", "emory") + ", " + Html("FFFF00", "M", "emory") + ". "},
      {"inside a longer word", "start", "art", " start "},
      {"a failed occurrence ends the word", "start art", "art", " start art "},
      {"whole word before a longer one", "art start", "art", " " + Html("FFFF00", "a", "rt") + " start "},
      {"one-character word", "a b", "a", " a b "},
      {"quotes leave the word", "big cat", "\"cat\"", " big " + Html("FFFF00", "c", "at") + " "},
      {"not found", "dog", "cat", " dog "},
      {"words after the tenth", "kk", "a b c d e f g h i j kk", std::string(10, ' ') + "kk" + std::string(10, ' ')},
      {"multibyte first character", "été", "ÉTÉ", " " + Html("FFFF00", "é", "té") + " "},
  };
  for (const auto& c : cases) EXPECT_EQ(markHiWords(c.Text, c.Phrase), c.Result) << c.Name;
}

// Word n takes colours[(n - 1) % 5], so w1 and w6 share the first colour. w11 is past the ten-word
// limit, so it stays plain.
TEST(MarkHiWordsTest, TenWordsInFiveColours) {
  const std::string phrase = "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11";
  const std::string marked = markHiWords(phrase, phrase);
  const char* colours[] = {"FFFF00", "00FFFF", "FF00FF", "00FF00", "C0C0C0"};
  for (int n = 1; n <= 10; ++n) {
    const std::string rest = std::to_string(n);
    EXPECT_NE(marked.find(Html(colours[(n - 1) % 5], "w", rest)), std::string::npos) << n;
  }
  EXPECT_EQ(marked.find("w</>11"), std::string::npos);
  EXPECT_NE(marked.find(" w11 "), std::string::npos);
}

// A small document: a font table, a colour table, and the body.
const std::string kDocument =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Parlament;}}"
    "{\\colortbl;\\red0\\green0\\blue0;}{\\info{\\title par}}"
    "\\pard\\plain par value\\par next cb{\\*\\bkmkstart par} Par\\'e9par}";

// Reduces an RTF document to its visible plain text, so a comparison shows that marks added no
// text.
std::string PlainOf(const std::string& rtf) { return rtf::PlainText(rtf::RtfReader().Read(rtf)); }

// The font table, colour table and info title keep their 'par', and the \par control word and the
// bookmark destination are not touched. Each hit becomes {\cbN first{}rest}, where the empty group
// splits the word as the HTML mark does. A hex escape counts as a word boundary, so both halves of
// Par\'e9par are marked.
TEST(RtfMarkHiWordsTest, MarksBodyTextOnly) {
  const std::string marked = rtfMarkHiWords(kDocument, "par");
  EXPECT_EQ(marked,
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Parlament;}}"
            "{\\colortbl;\\red0\\green0\\blue0;}{\\info{\\title par}}"
            "\\pard\\plain {\\cb4 p{}ar} value\\par next cb{\\*\\bkmkstart par} {\\cb4 P{}ar}\\'e9{\\cb4 p{}ar}}");
  EXPECT_EQ(PlainOf(marked), PlainOf(kDocument));

  // "cb" is in every mark; it is marked where the body holds it, and the
  // marking ends.
  const std::string cb = rtfMarkHiWords(kDocument, "par cb");
  // 'cb' occurs inside every \cb mark added for 'par'. Only the body's own 'cb' is marked, so
  // added marks are not searched again.
  EXPECT_NE(cb.find("next {\\cb9 c{}b}{\\*"), std::string::npos);
  EXPECT_EQ(PlainOf(cb), PlainOf(kDocument));

  // Five colours for ten words, each by its colour-table index.
  const std::string words = rtfMarkHiWords("{\\rtf1 aa bb cc dd ee ff gg hh ii jj kk}", "aa bb cc dd ee ff gg hh ii jj kk");
  EXPECT_EQ(words,
            "{\\rtf1 {\\cb4 a{}a} {\\cb9 b{}b} {\\cb5 c{}c} {\\cb8 d{}d} {\\cb13 e{}e} {\\cb4 f{}f} {\\cb9 g{}g} "
            "{\\cb5 h{}h} {\\cb8 i{}i} {\\cb13 j{}j} kk}");
}

// Text without an {\rtf header, a malformed hex escape, a word split across groups, or a
// one-character search word all come back unchanged.
TEST(RtfMarkHiWordsTest, LeavesOtherInputAlone) {
  EXPECT_EQ(rtfMarkHiWords("par par", "par"), "par par");
  EXPECT_EQ(rtfMarkHiWords("{\\rtf1 par\\'zz}", "par"), "{\\rtf1 par\\'zz}");
  EXPECT_EQ(rtfMarkHiWords("{\\rtf1 me{\\b mo}ry}", "memory"), "{\\rtf1 me{\\b mo}ry}");
  EXPECT_EQ(rtfMarkHiWords(kDocument, "p"), kDocument);
}

// Marks never change what a document reads as, whatever the document.
TEST(RtfMarkHiWordsTest, MutatedDocumentsReadTheSame) {
  // The seed holds a field, Unicode and hex escapes, a picture, hidden text and a word split by a
  // group. Each mutation of it is marked and read again.
  const std::string seed =
      "{\\rtf1\\ansi\\uc1{\\fonttbl{\\f0 Par;}}{\\colortbl;\\red1\\green2\\blue3;}"
      "{\\field{\\*\\fldinst HYPERLINK \"par\"}{\\fldrslt par link}}\\u233 par \\'e9par{\\b pa}r "
      "{\\pict\\pngblip 7061}\\par cb{\\v hidden par}\\tab par}";
  lumora::testing::FuzzOptions options;
  options.iterations = 1500;
  lumora::testing::RunMutationFuzz({std::vector<std::uint8_t>(seed.begin(), seed.end())},
                                   [](const std::uint8_t* data, std::size_t size) {
                                     const std::string input(reinterpret_cast<const char*>(data), size);
                                     std::string before;
                                     // Input the reader rejects still goes through the marker, so
                                     // the marker must return on it. Only readable input is
                                     // compared.
                                     try {
                                       // The same plain-text options are used for the reading
                                       // before and after marking, so any difference comes from
                                       // the marks alone.
                                       before = rtf::PlainText(rtf::RtfReader().Read(input), {true, true, false});
                                     } catch (const std::exception&) {
                                       rtfMarkHiWords(input, "par cb ar");
                                       return;
                                     }
                                     const std::string marked = rtfMarkHiWords(input, "par cb ar");
                                     EXPECT_EQ(rtf::PlainText(rtf::RtfReader().Read(marked), {true, true, false}), before)
                                         << input;
                                   },
                                   options);
}

// Where pandoc is installed it reads the marked document to the same text.
TEST(RtfMarkHiWordsTest, PandocReadsTheSameText) {
  // The test is skipped unless running pandoc --version succeeds.
  if (std::system("pandoc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "pandoc is not installed";
  lumora::testing::TempDir dir;
  // Writes the RTF to a temporary file, converts it to plain text with pandoc and returns that
  // text. A failed conversion is recorded as a failure.
  const auto plain = [&](const std::string& rtf, const std::string& name) {
    std::ofstream(dir.file(name + ".rtf")) << rtf;
    const std::string command = "pandoc -f rtf -t plain " + dir.file(name + ".rtf") + " -o " + dir.file(name + ".txt");
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir.file(name + ".txt"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(plain(rtfMarkHiWords(kDocument, "par cb value"), "marked"), plain(kDocument, "plain"));
}

}  // namespace
}  // namespace lumora::references
