// The reader: what each part of a document becomes in the model (compared
// through the model dump), and malformed documents refused or read with a
// warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/richtext/rtf_dump.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_reader.h"

namespace lumora::rtf {
namespace {

using namespace std::string_literals;

// The document is compared through its dump, so any RtfError that Read throws fails the test
// instead of returning a model.
std::string Model(std::string_view rtf) { return DumpDocument(RtfReader().Read(rtf)); }

struct ReadCase {
  const char* name;
  std::string rtf;
  std::string model;
};

TEST(RtfReader, WhatEachPartBecomes) {
  // \deff1 makes Times the default, and the dump lists it as font 0, so the reader renumbers the
  // fonts: Arial Cyr becomes font 1 and a \f0 run shows as f1. Its \'e9 is decoded through charset
  // 204, not the ANSI code page.
  const std::string head =
      "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial Cyr;}{\\f1\\froman Times New Roman;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n";
  // In "{\b bold}{\b  text}" the first blank after \b only ends the control word and the second is
  // text, so the two runs merge into "bold text".
  const std::vector<ReadCase> cases = {
      {"fonts, the default first, and runs merged",
       head + "\\pard Hello {\\b bold}{\\b  text} {\\f0 \\'e9}\\par}",
       "font 0: \"Times New Roman\" roman charset 0\n"
       "font 1: \"Arial Cyr\" swiss charset 204\n"
       "paragraph\n"
       "  text [f0] \"Hello \"\n"
       "  text [f0 b] \"bold text\"\n"
       "  text [f0] \" \"\n"
       "  text [f1] \"\xD0\xB9\"\n"},
      {"character formats and colours",
       head + "\\plain\\fs20\\i\\ul\\strike\\super\\caps\\scaps\\v\\protect\\cf1\\highlight2 a\\plain\\uldb\\sub\\cb1 b"
              "\\ul0\\nosupersub\\cb0 c\\par}",
       "font 0: \"Times New Roman\" roman charset 0\n"
       "font 1: \"Arial Cyr\" swiss charset 204\n"
       "paragraph\n"
       "  text [f0 fs20 i ul=single strike super caps scaps hidden protect color=#FF0000 bg=#0000FF] \"a\"\n"
       "  text [f0 ul=double sub bg=#FF0000] \"b\"\n"
       "  text [f0] \"c\"\n"},
      {"paragraph formats; the last paragraph needs no \\par",
       "{\\rtf1\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240\\sl360\\slmult1\\tqr\\tldot\\tx5000\\tb6000"
       "\\outlinelevel2\\cbpat0\\pagebb\\keep\\keepn a\\par\\pard\\qj b\\par\\qr c}",
       "paragraph center li=720 ri=360 fi=-360 sb=120 sa=240 sl=360* tab=5000/2/1 tab=6000/4/0 outline=2 pagebb "
       "keep keepn\n"
       "  text \"a\"\n"
       "paragraph justify\n"
       "  text \"b\"\n"
       "paragraph right\n"
       "  text \"c\"\n"},
      {"empty paragraphs are kept, the trailing one after the last \\par is not",
       "{\\rtf1 a\\par\\par}", "paragraph\n  text \"a\"\nparagraph\n"},
      {"tabs, breaks and special characters",
       "{\\rtf1 a\\tab b\tc\\line d\\page\\emdash\\~\\-\\_\\lquote\\rdblquote\\bullet}",
       "paragraph\n  text \"a\"\n  tab\n  text \"b\"\n  tab\n  text \"c\"\n  line-break\n  text \"d\"\n  page-break\n"
       "  text \"\xE2\x80\x94\xC2\xA0\xE2\x80\x91\xE2\x80\x98\xE2\x80\x9D\xE2\x80\xA2\"\n"},
      {"fields, hyperlinks and bookmarks",
       "{\\rtf1 {\\*\\bkmkstart NoteIDStart=12}see {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a b\" "
       "\\\\l \"part 2\"}{\\fldrslt {\\ul here}}}{\\*\\bkmkend NoteIDStart=12}"
       "{\\field{\\*\\fldinst { TOC \\\\o \"1-5\" }}{\\fldrslt a\\par b}}}",
       "paragraph\n  bookmark-start \"NoteIDStart=12\"\n  text \"see \"\n"
       "  field \"HYPERLINK \\\"https://example.org/a b\\\" \\\\l \\\"part 2\\\"\" link=\"https://example.org/a b\" "
       "bookmark=\"part 2\"\n"
       "    text [ul=single] \"here\"\n"
       "  bookmark-end \"NoteIDStart=12\"\n"
       "  field \" TOC \\\\o \\\"1-5\\\" \"\n    text \"a\"\n    line-break\n    text \"b\"\n"},
      {"skipped groups",
       "{\\rtf1{\\stylesheet{\\s1 Heading;}}{\\info{\\title T}}{\\*\\themedata 0102}{\\*\\datastore 01}"
       "{\\*\\unknown x}{\\header h}{\\pntext 1.}{\\listtext 2.}{\\footnote f}{\\xe x}visible}",
       "paragraph\n  text \"visible\"\n"},
      {"unknown groups that are not starred are read",
       "{\\rtf1 {\\newthing a}b}", "paragraph\n  text \"ab\"\n"},
      {"png and jpeg pictures; other kinds opaque",
       "{\\rtf1 {\\*\\shppict{\\pict\\pngblip\\picw2\\pich3\\picwgoal30\\pichgoal45 89504e47\r\n0d0a}}"
       "{\\nonshppict{\\pict\\wmetafile8 0102}}{\\pict\\jpegblip\\bin3 \xFF\xD8\xFF}{\\pict\\emfblip 0102}}",
       "paragraph\n  picture png 2x3 goal 30x45, 6 bytes\n  picture jpeg 0x0 goal 0x0, 3 bytes\n"
       "  opaque, 20 bytes\n"},
      {"objects are opaque with their result",
       "{\\rtf1 {\\object\\objemb{\\*\\objclass Equation}{\\*\\objdata 0102}{\\result {\\b x=1}}}}",
       "paragraph\n  opaque, 73 bytes\n    text [b] \"x=1\"\n"},
      {"a table with merges, borders and shading",
       "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\trowd\\trgaph108\\trleft-108\\clbrdrt\\brdrs\\brdrw10\\brdrcf1"
       "\\clbrdrb\\brdrdb\\clmgf\\clvmgf\\clcbpat1\\cellx2000\\clmrg\\cellx4000\\clbrdrl\\brdrdot\\cellx6000"
       "\\pard\\intbl a\\par b\\cell\\cell c\\cell\\row"
       "\\trowd\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl\\cell d\\cell\\row\\pard after\\par}",
       "table\n"
       "  row left=-108 gap=108\n"
       "    cell right=2000 hmerge=first vmerge=first top=single/10/#FF0000 bottom=double/0 shading=#FF0000\n"
       "      paragraph\n        text \"a\"\n      paragraph\n        text \"b\"\n"
       "    cell right=4000 hmerge=next\n      paragraph\n"
       "    cell right=6000 left=dotted/0\n      paragraph\n        text \"c\"\n"
       "  row left=0 gap=0\n"
       "    cell right=2000 vmerge=next\n      paragraph\n"
       "    cell right=4000\n      paragraph\n        text \"d\"\n"
       "paragraph\n  text \"after\"\n"},
      {"list table and overrides",
       "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1"
       "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}{\\listname ;}\\listid7}"
       "{\\list{\\listlevel\\levelnfc0\\levelstartat3{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
       "{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01);}}\\listid9}}"
       "{\\*\\listoverridetable{\\listoverride\\listid9\\listoverridecount0\\ls1}"
       "{\\listoverride\\listid7\\listoverridecount0\\ls2}}"
       "\\pard\\ls2 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls5 c\\par}",
       "list 0: bullet/1/\"\xE2\x80\xA2\"\n"
       "list 1: decimal/3/\".\" lower-letter/1/\")\"\n"
       "paragraph list=0.0\n  text \"a\"\n"
       "paragraph list=1.1\n  text \"b\"\n"
       "paragraph\n  text \"c\"\n"},
      {"the older paragraph numbering makes lists",
       "{\\rtf1{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb \\'b7}}{\\pntext \\'b7\\tab}a\\par"
       "\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}b\\par"
       "\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}c\\par}",
       "list 0: bullet/1/\"\xC2\xB7\"\n"
       "list 1: decimal/1/\".\"\n"
       "paragraph list=0.0\n  text \"a\"\n"
       "paragraph list=1.0\n  text \"b\"\n"
       "paragraph list=1.0\n  text \"c\"\n"},
  };
  // Each case's name is printed when its dump differs.
  for (const ReadCase& c : cases) {
    EXPECT_EQ(Model(c.rtf), c.model) << c.name;
  }
}

// Each font's charset decodes its own runs: the same \'e9 gives different text in the default font
// and in f1, while f2's two-byte pairs each make one character, its font name included. \plain
// goes back to font 0 and the ANSI code page.
TEST(RtfReader, FontCharsetDecodesItsText) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}"
      "{\\f2\\fcharset128 \\'82\\'6c\\'82\\'72 Mincho;}}\\'e9{\\f1 \\'e9}\\f2 \\'82\\'a0\\plain\\'e9}";
  const Document doc = RtfReader().Read(rtf);
  ASSERT_EQ(doc.fonts.size(), 3u);
  EXPECT_EQ(doc.fonts[2].name, "\xEF\xBC\xAD\xEF\xBC\xB3 Mincho");
  std::string text;
  for (const Inline& item : std::get<Paragraph>(doc.blocks.at(0)).items) text += item.text + "|";
  EXPECT_EQ(text, "\xC3\xA9|\xD0\xB9|\xE3\x81\x82|\xC3\xA9|");
}

// Inputs the fuzz test found, where a destination word stood where it may
// not: each part must read once, so that writing and reading again gives
// the same document.
TEST(RtfReader, DestinationsCountOnlyWhereTheyMayStand) {
  // A destination word counts only where it may open a group: \pict in the middle of a field
  // result leaves its data as text, and \object after "ab" is ignored while its result reads as
  // text. The escaped tab stays inside the opaque picture's bytes, and a wrong level-text length
  // still gives the bullet.
  const std::vector<ReadCase> cases = {
      {"a picture word inside a field result",
       "{\\rtf1 {\\field{\\*\\fldinst X}{\\fldrslt \\pict\\pngblip 00}}}",
       "paragraph\n  field \"X\"\n    text \"00\"\n"},
      {"an object word after the group's text", "{\\rtf1 {ab\\object{\\result r}}}",
       "paragraph\n  text \"abr\"\n"},
      {"a tab symbol inside picture data", "{\\rtf1 {\\pict\\wmetafile8\\\t01}x}",
       "paragraph\n  opaque, 22 bytes\n  text \"x\"\n"},
      {"a level text whose length is not one byte",
       "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'e9\\u8226?;}}\\listid1}}}",
       "list 0: bullet/1/\"\xE2\x80\xA2\"\n"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(Model(c.rtf), c.model) << c.name;
  }
}

struct MalformedCase {
  const char* name;
  std::string rtf;
  // The byte offset where the reader refused the input.
  std::uint64_t offset;
};

TEST(RtfReader, MalformedDocumentsAreRefusedWithTheirOffset) {
  // Offsets point at the fault: "{\rtf1 " is 7 bytes, so in "{\rtf1 {\pict\pngblip\bin20 abc}}"
  // the \bin20 word starts at 7 + 1 + 5 + 8 = 21, and in "{\rtf1 ab\'4" the escape starts at 9.
  // The outer group counts toward the depth, so the refused brace is the kMaxGroupDepth-th of the
  // run, at 7 + kMaxGroupDepth - 1. Plain text is refused at its first non-blank byte.
  const std::vector<MalformedCase> cases = {
      {"closing brace before any group", "}{\\rtf1 a}", 0},
      {"nesting one past the limit", "{\\rtf1 " + std::string(kMaxGroupDepth, '{') + "x", 7 + kMaxGroupDepth - 1},
      {"bin past the end", "{\\rtf1 {\\pict\\pngblip\\bin20 abc}}", 21},
      {"truncated hex escape", "{\\rtf1 ab\\'4", 9},
      {"parameter out of range", "{\\rtf1 \\fs99999999999 a}", 7},
      {"no rtf group", "  plain text", 2},
      {"empty input", "", 0},
      {"group that is not rtf", "{\\pard x}", 0},
  };
  for (const MalformedCase& c : cases) {
    try {
      RtfReader().Read(c.rtf);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const RtfError& e) {
      EXPECT_EQ(e.Offset(), c.offset) << c.name << ": " << e.what();
    }
  }
}

TEST(RtfReader, TolerableFaultsAreWarnings) {
  // Nesting at the limit is accepted.
  const std::string deep = "{\\rtf1 " + std::string(kMaxGroupDepth - 1, '{') + "x" +
                           std::string(kMaxGroupDepth - 1, '}') + "}";
  EXPECT_EQ(Model(deep), "paragraph\n  text \"x\"\n");

  // Cut short: the document ends where the input does, its open groups
  // closed (an object keeps the braces it lacked).
  const Document cut = RtfReader().Read("{\\rtf1 {\\b a\\par {\\object{\\result b");
  ASSERT_EQ(cut.warnings.size(), 1u);
  EXPECT_EQ(cut.warnings[0].message, "the document ends before 4 closing braces");
  EXPECT_EQ(cut.warnings[0].offset, 35u);
  EXPECT_EQ(DumpDocument(cut),
            "paragraph\n  text [b] \"a\"\nparagraph\n  opaque, 20 bytes\n    text \"b\"\n"
            "warning at byte 35: the document ends before 4 closing braces\n");
  const auto& opaque = std::get<Paragraph>(cut.blocks[1]).items[0];
  // The opaque text gets its two missing braces: "{\object{\result b}}" is 20 bytes, matching the
  // dump.
  EXPECT_EQ(opaque.text, "{\\object{\\result b}}");

  // The program's own exports end with one brace too many; whatever
  // follows the document is not read, blanks are not even a warning.
  const Document exported = RtfReader().Read("{\\rtf1 a\\par }}\r\n");
  ASSERT_EQ(exported.warnings.size(), 1u);
  EXPECT_EQ(exported.warnings[0].offset, 14u);
  // Blanks and a NUL byte after the document give no warning at all.
  EXPECT_EQ(RtfReader().Read("{\\rtf1 a}\r\n\0"s).warnings.size(), 0u);
  // What follows the end is not tokenized, so neither the bad \'zz nor the open brace is an error;
  // only one warning is given, at offset 9 where "junk" begins.
  const Document trailing = RtfReader().Read("{\\rtf1 a}junk\\'zz{");
  ASSERT_EQ(trailing.warnings.size(), 1u);
  EXPECT_EQ(trailing.warnings[0].message, "text after the end of the document is not read");
  EXPECT_EQ(trailing.warnings[0].offset, 9u);
}

}  // namespace
}  // namespace lumora::rtf
