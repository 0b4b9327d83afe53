// The writer: one row per feature that must survive reader -> writer ->
// reader unchanged, the canonical form byte for byte, and the golden files
// of the shared fixtures (testing/rtf/) that the citation engine's and the
// Qt bridge's tests reuse. LUMORA_RTF_UPDATE_GOLDEN=1 rewrites the golden
// files from the current writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_dump.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace lumora::rtf {
namespace {

// The colour table's first ";" is entry 0, the automatic colour, so "\cf1" is 255,0,0 and the dump
// shows it as #FF0000, while "\clcbpat2" dumps as #FFFF00. Font 2 carries its own charset, and its
// hex escapes decode by that charset, as the "fonts and sizes" row checks.
std::string Doc(const std::string& body) {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
         "{\\f2\\fswiss\\fcharset204 Arial Cyr;}}"
         "{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red0\\green0\\blue255;}\r\n" +
         body + "}";
}

// The listoverride entries map listid5 to \ls1 and listid6 to \ls2. The second list has two levels
// that start at 4 and 1, and the expected list line reads them back as "decimal/4" and
// "lower-roman/1".
const char* kLists =
    "{\\*\\listtable{\\list{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u8226 ?;}}\\listid5}"
    "{\\list{\\listlevel\\levelnfc0\\levelstartat4{\\leveltext\\'02\\'00.;}}"
    "{\\listlevel\\levelnfc2\\levelstartat1{\\leveltext\\'02\\'01);}}\\listid6}}"
    "{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}{\\listoverride\\listid6\\ls2}}";

// feature labels the row in failure messages. rtf is the full input document.
struct RoundTripCase {
  const char* feature;
  std::string rtf;
  std::string inModel;  // a line the model dump holds, so the feature was read
};

// Each row is read, dumped and checked for its marker line. It is then written, read again, and
// compared both by dump and by ==: the dump gives a readable diff, and == also catches anything
// the dump leaves out.
TEST(RtfWriter, FeaturesSurviveAFullRoundTrip) {
  const std::vector<RoundTripCase> cases = {
      {"bold, italic, underline, strike", Doc("{\\b b}{\\i i}{\\ul u}{\\uldb d}{\\ulwave w}{\\strike s}"),
       "text [f0 ul=wave] \"w\""},
      {"superscript and subscript", Doc("x{\\super 2}H{\\sub 2}O"), "text [f0 sub] \"2\""},
      {"colours and highlight", Doc("\\pard\\cbpat3{\\cf1 red}{\\highlight2 hl}{\\cb1\\cf3 both}\\par"),
       "text [f0 color=#0000FF bg=#FF0000] \"both\""},
      {"fonts and sizes", Doc("{\\f1\\fs36 big}{\\f2\\fs16 \\'c0}"), "text [f2 fs16] \"\xD0\x90\""},
      {"caps, small caps, protected", Doc("{\\caps c}{\\scaps s}{\\protect p}"), "text [f0 protect] \"p\""},
      {"alignment and indents", Doc("\\pard\\qc\\li720\\ri360\\fi-360 c\\par\\pard\\qr r\\par\\pard\\qj j\\par"),
       "paragraph center li=720 ri=360 fi=-360"},
      {"line spacing", Doc("\\pard\\sl360\\slmult1\\sb100\\sa200 m\\par\\pard\\sl-240 e\\par"),
       "paragraph sl=-240"},
      {"tabs", Doc("\\pard\\tqr\\tldot\\tx5000\\tqc\\tx3000\\tqdec\\tlhyph\\tx7000\\tb8000 a\\tab b\\par"),
       "paragraph tab=5000/2/1 tab=3000/1/0 tab=7000/3/2 tab=8000/4/0"},
      {"bullet and numbered lists",
       Doc(std::string(kLists) + "\\pard\\ls1 a\\par\\pard\\ls2 b\\par\\pard\\ls2\\ilvl1 c\\par"),
       "list 1: decimal/4/\".\" lower-roman/1/\")\""},
      {"the older list form", Doc("{\\*\\pn\\pnlvlbody\\pnucltr\\pnstart2{\\pntxta )}}a\\par"),
       "list 0: upper-letter/2/\")\""},
      {"outline levels, keeps and breaks",
       Doc("\\pard\\outlinelevel1\\keep\\keepn\\pagebb h\\par x\\line y\\page z"), "paragraph outline=1 pagebb keep keepn"},
      {"a merged table with borders",
       Doc("\\trowd\\trgaph108\\trleft-108\\clvmgf\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrdb\\brdrw20"
           "\\clcbpat2\\cellx2000\\clmgf\\clbrdrl\\brdrdot\\cellx4000\\clmrg\\clbrdrr\\brdrth\\cellx6000\r\n"
           "\\pard\\intbl a\\par\\qc b\\cell\\pard\\intbl c\\cell\\cell\\row\r\n"
           "\\trowd\\clvmrg\\cellx2000\\clbrdrt\\brdrdash\\cellx6000\\pard\\intbl\\cell d\\cell\\row\\pard after\\par"),
       "    cell right=2000 vmerge=first top=single/10/#FF0000 bottom=double/20 shading=#FFFF00"},
      {"hidden text", Doc("before{\\v cit_af ref_bf(Smith 2001 ref_num12)ref_af}after"),
       "text [f0 hidden] \"cit_af ref_bf(Smith 2001 ref_num12)ref_af\""},
      {"a hyperlink field",
       Doc("{\\field{\\*\\fldinst HYPERLINK \"https://example.org/?a=1&b=\\{2\\}\" \\\\l \"top\"}"
           "{\\fldrslt {\\ul\\cf3 link}}}"),
       "field \"HYPERLINK \\\"https://example.org/?a=1&b={2}\\\" \\\\l \\\"top\\\"\" link=\"https://example.org/?a=1&b={2}\" "
       "bookmark=\"top\""},
      {"TOC, XE, RXE and INDEX fields",
       Doc("{\\field{\\*\\fldinst TOC \\\\o \"1-5\" \\\\h \\\\z \\\\u}{\\fldrslt }}\\par"
           "{\\field{\\*\\fldinst XE \"a\\\\:b\" \\\\r bkmkNoteID12}{\\fldrslt }}"
           "{\\field{\\*\\fldinst RXE x}{\\fldrslt }}{\\field{\\*\\fldinst INDEX \\\\c \"2\" \\\\z \"1033\"}{\\fldrslt }}"),
       "field \"INDEX \\\\c \\\"2\\\" \\\\z \\\"1033\\\"\""},
      {"bookmarks", Doc("{\\*\\bkmkstart NoteIDStart=12}note{\\*\\bkmkend NoteIDEnd=12}"),
       "bookmark-end \"NoteIDEnd=12\""},
      {"a PNG picture",
       Doc("{\\pict\\pngblip\\picw10\\pich20\\picwgoal150\\pichgoal300 89504e470d0a1a0a00ff}"
           "{\\pict\\jpegblip\\bin4 \xFF\xD8\xFF\xE0}"),
       "picture png 10x20 goal 150x300, 10 bytes"},
      {"non-ASCII text",
       Doc("caf\\'e9 \\u8212? \\u-10179?\\u-8704? {\\f2 \\'cf\\'f0\\'e8} \\u20013?\\u25991? \\{\\}\\\\"),
       "text [f0] \" \xE4\xB8\xAD\xE6\x96\x87 {}\\\\\""},
      {"an object, kept byte for byte", Doc("{\\object\\objemb{\\*\\objdata 0102}{\\result {\\i shown}}}"),
       "    text [f0 i] \"shown\""},
  };
  for (const RoundTripCase& c : cases) {
    const Document first = RtfReader().Read(c.rtf);
    const std::string dump = DumpDocument(first);
    EXPECT_NE(dump.find(c.inModel), std::string::npos) << c.feature << "\n" << dump;
    const std::string written = RtfWriter().Write(first);
    const Document second = RtfReader().Read(written);
    EXPECT_EQ(DumpDocument(second), dump) << c.feature << "\n" << written;
    EXPECT_TRUE(first == second) << c.feature;
    // Warnings are checked only on the second read: the writer's output must read cleanly, while
    // the hand-written inputs are not held to that.
    EXPECT_TRUE(second.warnings.empty()) << c.feature;
    // Writing the re-read model must give the same bytes again, so the canonical form is a fixed
    // point.
    EXPECT_EQ(RtfWriter().Write(second), written) << c.feature << ": the canonical form is not stable";
    for (const char ch : written) {
      ASSERT_LT(static_cast<unsigned char>(ch), 0x80u) << c.feature << ": a raw byte above 0x7F\n" << written;
    }
  }
}

// Adjacent runs with equal format merge, which is how the three citation pieces come out as one
// run. Hidden and hidden-bold text each get their own group. Braces and the backslash are escaped.
// The header gains "\ansicpg1252" and an empty colour table even though the model sets neither.
TEST(RtfWriter, CanonicalForm) {
  Document doc;
  doc.fonts.push_back({"Arial", "swiss", 0});
  Paragraph p;
  // Every item uses font 0, so the runs differ only in hidden and bold.
  auto text = [](const std::string& s, bool hidden = false, bool bold = false) {
    Inline item;
    item.format.font = 0;
    item.format.hidden = hidden;
    item.format.bold = bold;
    item.text = s;
    return item;
  };
  // A temporary citation typed in pieces comes out as one run.
  p.items = {text("See "), text("[Smith, "), text("2001 #12]"), text("cit_bf", true), text("x", true, true),
             text("{}\\\xC3\xA9\xE2\x80\x94")};
  Inline field;
  field.kind = InlineKind::Field;
  field.field = std::make_shared<Field>();
  field.field->instruction = "HYPERLINK \"a\"";
  field.field->result = {text("here", false, true)};
  p.items.push_back(field);
  Inline mark;
  mark.kind = InlineKind::BookmarkStart;
  mark.text = "NoteIDStart=12";
  p.items.push_back(mark);
  doc.blocks.emplace_back(p);
  // An empty paragraph is still written as "\pard\plain \par". The blank after "\plain" ends the
  // word.
  doc.blocks.emplace_back(Paragraph{});
  EXPECT_EQ(RtfWriter().Write(doc),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
            "{\\colortbl;}\r\n"
            "\\pard\\plain See [Smith, 2001 #12]{\\v cit_bf}{\\b\\v x}\\{\\}\\\\\\u233?\\u8212?"
            "{\\field{\\*\\fldinst HYPERLINK \"a\"}{\\fldrslt {\\b here}}}{\\*\\bkmkstart NoteIDStart=12}\\par\r\n"
            "\\pard\\plain \\par\r\n"
            "}\r\n");
}

// The shared fixtures: each <name>.rtf has its canonical form in
// <name>.canonical.rtf and its plain text in <name>.txt.
std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the "\r\n" bytes exactly as stored. A file that cannot be opened reads as an
  // empty string, so a missing golden file fails the comparison instead of throwing.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Update mode writes the golden files before comparing them, so that run passes and leaves files
// to inspect. The fixture directory comes from LUMORA_RTF_FIXTURES. Requiring at least three
// fixtures makes an empty or wrong directory fail instead of passing with nothing checked.
TEST(RtfWriter, GoldenFilesOfTheFixtures) {
  const bool update = std::getenv("LUMORA_RTF_UPDATE_GOLDEN") != nullptr;
  int fixtures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LUMORA_RTF_FIXTURES)) {
    const std::string name = entry.path().filename().string();
    // "a.canonical.rtf" also has the extension ".rtf", so it is skipped here and the outputs are
    // never read as inputs.
    if (entry.path().extension() != ".rtf" || name.find(".canonical.") != std::string::npos) continue;
    ++fixtures;
    // "dir/a.rtf" becomes "dir/a", from which "dir/a.canonical.rtf" and "dir/a.txt" are built.
    const std::filesystem::path stem = entry.path().parent_path() / entry.path().stem();
    const Document doc = RtfReader().Read(ReadFile(entry.path()));
    const std::string canonical = RtfWriter().Write(doc);
    const std::string text = PlainText(doc);
    const std::filesystem::path canonicalPath = stem.string() + ".canonical.rtf";
    const std::filesystem::path textPath = stem.string() + ".txt";
    if (update) {
      // Each temporary stream closes at the end of its statement, so the file is flushed before
      // ReadFile reads it back.
      std::ofstream(canonicalPath, std::ios::binary) << canonical;
      std::ofstream(textPath, std::ios::binary) << text;
    }
    EXPECT_EQ(canonical, ReadFile(canonicalPath)) << name;
    EXPECT_EQ(text, ReadFile(textPath)) << name;
    // The canonical form reads back to the same model.
    EXPECT_TRUE(RtfReader().Read(canonical) == doc) << name;
  }
  EXPECT_GE(fixtures, 3);
}

}  // namespace
}  // namespace lumora::rtf
