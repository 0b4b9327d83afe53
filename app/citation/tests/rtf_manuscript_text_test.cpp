// The texts of the RTF manuscript formatter: output lines of at most 400
// characters, the document font of the preview header, the bibliography
// block.

#include <gtest/gtest.h>

#include "app/citation/manuscript/rtf_manuscript_text.h"

namespace lumora::citation {
namespace {

// Joins the lines with no separator, so equality with the input shows that wrapping neither drops
// nor adds a character.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

TEST(RtfManuscriptText, ParagraphsAreCutAtTheLastBlankWithinTheLimit) {
  std::string p;
  while (p.size() < 1200) p += "word ";
  const std::vector<std::string> lines = WrapRtfParagraph(p);
  ASSERT_GE(lines.size(), 3u);
  // The last line is left out of the check because it holds the remainder and need not end in a
  // blank.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), kRtfLineLimit);
    EXPECT_EQ(lines[i].back(), ' ');
  }
  EXPECT_EQ(Joined(lines), p);
  // A paragraph under the limit comes back as one unchanged line.
  EXPECT_EQ(WrapRtfParagraph("short \\par"), (std::vector<std::string>{"short \\par"}));
}

TEST(RtfManuscriptText, AStretchWithoutBlanksIsCutBeforeABackslashNeverInsideAControlWord) {
  // The 396 x's have no blank, so the first line ends where the control word starting at index 396
  // would cross the limit. The next line ends before the backslash at index 402, where the \'e9
  // begins.
  std::string p(396, 'x');
  p += "\\fs24y\\'e9";
  p += std::string(900 - p.size(), 'z');
  const std::vector<std::string> lines = WrapRtfParagraph(p);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(396, 'x'));
  EXPECT_EQ(lines[1], "\\fs24y");
  EXPECT_EQ(lines[2].rfind("\\'e9zz", 0), 0u);
  EXPECT_EQ(Joined(lines), p);
  // No place to cut: the stretch stays whole.
  const std::string plain(900, 'q');
  // Nine hundred characters with neither blank nor backslash are over the limit, yet come back as
  // one line.
  EXPECT_EQ(WrapRtfParagraph(plain), (std::vector<std::string>{plain}));
}

TEST(RtfManuscriptText, DocumentFontOfThePreviewHeader) {
  // A \fcharset134 font asks for a switch, and its table entry is rewritten under font number
  // 9999, keeping the charset and the name.
  const DocumentFont cjk = ReadDocumentFont("{\\rtf1{\\fonttbl{\\f3\\fnil\\fcharset134 SimSun;}}");
  EXPECT_TRUE(cjk.NeedsSwitch());
  EXPECT_EQ(cjk.TableEntry(), "{\\f9999\\fcharset134 SimSun;}");
  const DocumentFont western = ReadDocumentFont("{\\f3\\fnil Arial;}");
  // Without \fcharset the charset reads as "0 ", with its trailing blank.
  EXPECT_EQ(western.charset, "0 ");
  EXPECT_EQ(western.name, "Arial");
  EXPECT_FALSE(western.NeedsSwitch());
  // A table with no \fnil entry reports no font found, and that result needs no switch.
  EXPECT_FALSE(ReadDocumentFont("{\\rtf1{\\f0 Times;}}").found);
  EXPECT_FALSE(ReadDocumentFont("{\\rtf1{\\f0 Times;}}").NeedsSwitch());
}

TEST(RtfManuscriptText, BibliographyBlock) {
  BibliographyBlockInput in;
  // A default input with no entries gives no lines at all.
  EXPECT_TRUE(BibliographyBlock(in).empty());
  in.entries = {"1. A", "2. B"};
  in.citMisc = "ls(1)ls sa(3)sa";
  // With supportUnformat the heading carries a hidden ref_start and the block closes with a hidden
  // ref_end line, and docFontSwitch is appended to the entry paragraph's formatting.
  in.docFontSwitch = kDocFontSwitch;
  in.supportUnformat = true;
  EXPECT_EQ(BibliographyBlock(in),
            (std::vector<std::string>{"\\par \\plain\\fs24", "\\par \\plain\\fs24\\b {\\v ref_start}References:",
                                      "\\par \\plain\\fs24",
                                      "\\pard\\fi-720\\li720\\sl360\\slmult0\\sa0\\plain\\fs24\\f9999 ", "\\par 1. A",
                                      "\\par 2. B", "{\\v ref_end}"}));
  // Without supportUnformat there is no ref_end line, so the block has six lines.
  in.supportUnformat = false;
  // A size of "10" gives \fs20, twice the size, while "12.5" gives \fs24, the same as "12".
  in.fontSize = "10";
  in.citMisc = "bt(Literature)bt fl(0.5)fl hg(0.25)hg ls(7)ls";
  in.docFontSwitch.clear();
  const std::vector<std::string> plain = BibliographyBlock(in);
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(plain[1], "\\par \\plain\\fs20\\b Literature");
  EXPECT_EQ(plain[3], "\\pard\\fi360\\li360\\sl7\\slmult0\\sa240\\plain\\fs20");
  in.fontSize = "12.5";
  EXPECT_EQ(BibliographyBlock(in)[0], "\\par \\plain\\fs24");
}

}  // namespace
}  // namespace lumora::citation
