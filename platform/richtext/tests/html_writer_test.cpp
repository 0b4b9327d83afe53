// The HTML writer and the document composition helpers: documents read
// from RTF written as HTML (formats, lists, tables, links, escaping), and
// documents joined with their fonts and lists renumbered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/richtext/document_compose.h"
#include "platform/richtext/html_writer.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace lumora::rtf {
namespace {

// Font 0 is Arial, font 1 is Courier New and colour 1 is 255/0/0, so cases can use \f1 and \cf1;
// the title carries "<" and ">" so that its escaping can be checked in the page head.
std::string Html(const std::string& rtfBody) {
  const Document doc = RtfReader().Read(
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
      "{\\colortbl;\\red255\\green0\\blue0;}" +
      rtfBody + "}");
  // The braced argument's text comes back escaped as the page's TITLE, as the prefix check below
  // shows.
  return HtmlWriter().Write(doc, {"A <title>"});
}

TEST(HtmlWriter, RunsParagraphsAndEscaping) {
  struct Case {
    const char* rtf;
    const char* html;
  };
  // Each case only asserts that the fragment occurs somewhere in the page. Sizes and indents are
  // converted to points: \fs36 is half-points, so 36 / 2 = 18pt; \li720 and \fi-360 are twips, so
  // 720 / 20 = 36pt and -360 / 20 = -18pt. Hidden text is left out of the paragraph entirely.
  for (const Case& c : std::vector<Case>{
           {"\\pard a {\\b bold} {\\i it} {\\ul u}\\par", "<P CLASS=\"rt\">a <B>bold</B> <I>it</I> <U>u</U></P>"},
           {"\\pard {\\fs36\\cf1 big}\\par", "<SPAN STYLE=\"font-size:18pt;color:#ff0000;\">big</SPAN>"},
           {"\\pard {\\f1 code}\\par", "<SPAN STYLE=\"font-family:&#39;Courier New&#39;;\">code</SPAN>"},
           {"\\pard\\qc\\li720\\fi-360 c\\par", "<P CLASS=\"rt\" STYLE=\"text-align:center;margin-left:36pt;text-indent:-18pt;\">c</P>"},
           {"\\pard a<b> & \"q\" 'x'\\par", "a&lt;b&gt; &amp; &quot;q&quot; &#39;x&#39;"},
           {"\\pard one\\line two\\tab three\\par", "one<BR>two&emsp;three"},
           {"\\pard shown{\\v hidden}\\par", "<P CLASS=\"rt\">shown</P>"},
           {"\\pard {\\super 2}{\\sub i}\\par", "<SUP>2</SUP><SUB>i</SUB>"},
           {"\\pard {\\*\\bkmkstart here}x{\\*\\bkmkend here}\\par", "<A NAME=\"here\"></A>x"},
       }) {
    const std::string html = Html(c.rtf);
    EXPECT_NE(html.find(c.html), std::string::npos) << c.rtf << "\n" << html;
  }
  // rfind(..., 0) == 0 is a prefix test: the head lines end with CR LF, and BODY's font-family
  // comes from font 0.
  const std::string page = Html("\\pard x\\par");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n<HTML>\r\n<HEAD><META CHARSET=\"UTF-8\"><TITLE>A &lt;title&gt;</TITLE>"
                       "</HEAD>\r\n<BODY STYLE=\"font-family:&#39;Arial&#39;\">\r\n",
                       0),
            0u);
  EXPECT_NE(page.find("</BODY>\r\n</HTML>\r\n"), std::string::npos);
}

// In these cases only the https and mailto addresses become anchors; the javascript: and data:
// ones keep their result text but get no <A HREF>.
TEST(HtmlWriter, LinksOnlyForSafeAddresses) {
  struct Case {
    const char* address;
    bool linked;
  };
  for (const Case& c : {Case{"https://example.org/a?b=1&c=2", true}, Case{"mailto:a@b.org", true},
                        Case{"javascript:alert(1)", false}, Case{"data:text/html,x", false}}) {
    const std::string html = Html(std::string("\\pard {\\field{\\*\\fldinst HYPERLINK \"") + c.address +
                                  "\"}{\\fldrslt text}}\\par");
    EXPECT_EQ(html.find("<A HREF=") != std::string::npos, c.linked) << c.address << "\n" << html;
    EXPECT_NE(html.find("text"), std::string::npos);
  }
  // An "&" inside the address is written as &amp; in the HREF attribute.
  EXPECT_NE(Html("\\pard {\\field{\\*\\fldinst HYPERLINK \"https://x.org/?a=1&b=2\"}{\\fldrslt t}}\\par")
                .find("<A HREF=\"https://x.org/?a=1&amp;b=2\">t</A>"),
            std::string::npos);
}

TEST(HtmlWriter, ListsAndTables) {
  Document doc;
  // List 0 has two levels and its second level starts at 3, which is why the nested list below has
  // START="3"; list 1 has one level.
  doc.lists.push_back({{{ListKind::Bullet, 1, "\xE2\x80\xA2"}, {ListKind::LowerRoman, 3, "."}}});
  doc.lists.push_back({{{ListKind::UpperLetter, 1, "."}}});
  // A list of -1 means no list, so "plain" comes out as a <P>.
  auto para = [](const char* text, int list, int level) {
    Paragraph p = TextParagraph(text, {});
    p.format.list = list;
    p.format.listLevel = level;
    return p;
  };
  // Expected nesting: b at level 1 opens an <OL> inside the open <UL>, which closes before c
  // returns to level 0; moving to list 1 closes the <UL> and opens a new <OL>; the list -1
  // paragraph closes it.
  doc.blocks = {para("a", 0, 0), para("b", 0, 1), para("c", 0, 0), para("d", 1, 0), para("plain", -1, 0)};
  Table t;
  Row r1, r2;
  Cell wide;
  // A First cell followed by a Continue cell becomes one TD with COLSPAN="2", and the continued
  // cell is not written as a TD of its own.
  wide.horizontalMerge = Merge::First;
  wide.paragraphs = {TextParagraph("wide", {})};
  Cell rest;
  rest.horizontalMerge = Merge::Continue;
  r1.cells = {wide, rest};
  Cell x, y;
  x.paragraphs = {TextParagraph("x", {})};
  y.paragraphs = {TextParagraph("y", {})};
  r2.cells = {x, y};
  t.rows = {r1, r2};
  doc.blocks.emplace_back(t);
  const std::string html = HtmlWriter().Write(doc);
  const std::string expected =
      "<UL>\r\n<LI CLASS=\"rt\">a</LI>\r\n<OL TYPE=\"i\" START=\"3\">\r\n<LI CLASS=\"rt\">b</LI>\r\n</OL>\r\n"
      "<LI CLASS=\"rt\">c</LI>\r\n</UL>\r\n<OL TYPE=\"A\">\r\n<LI CLASS=\"rt\">d</LI>\r\n</OL>\r\n"
      "<P CLASS=\"rt\">plain</P>\r\n<TABLE BORDER=\"1\" CELLSPACING=\"0\">\r\n<TR>\r\n<TD COLSPAN=\"2\">\r\n"
      "<P CLASS=\"rt\">wide</P>\r\n</TD>\r\n</TR>\r\n<TR>\r\n<TD>\r\n<P CLASS=\"rt\">x</P>\r\n</TD>\r\n<TD>\r\n"
      "<P CLASS=\"rt\">y</P>\r\n</TD>\r\n</TR>\r\n</TABLE>\r\n";
  EXPECT_NE(html.find(expected), std::string::npos) << html;
}

// The receiving document has Arial as font 0. The appended one has Times as font 0 and Arial as
// font 1, so Arial is matched by name, Times is added as font 1, and the appended list becomes
// list 0.
TEST(DocumentCompose, AppendRenumbersFontsAndLists) {
  Document into = RtfReader().Read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard a\\par}");
  const Document from = RtfReader().Read(
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
      "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid7}}"
      "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\pard\\ls1 {\\f1 in arial} times\\par}");
  AppendDocument(into, from);
  ASSERT_EQ(into.fonts.size(), 2u);
  EXPECT_EQ(into.fonts[1].name, "Times");
  ASSERT_EQ(into.lists.size(), 1u);
  const auto& p = std::get<Paragraph>(into.blocks[1]);
  EXPECT_EQ(p.format.list, 0);
  EXPECT_EQ(p.items[0].format.font, 0);  // Arial is font 0 of the receiving document
  // The "times" run used font 0 of the appended document, which is now font 1 of the receiving
  // one.
  EXPECT_EQ(p.items[1].format.font, 1);
  // The appended content also survives a write and a read, keeping both paragraphs' text.
  EXPECT_EQ(PlainText(RtfReader().Read(RtfWriter().Write(into))), "a\nin arial times\n");

  Paragraph typed;
  // "\r\n" makes one line break, "\t" makes a tab and \x01 is dropped, giving five items. The
  // second call's " four" joins the last text run because its format is the same.
  AppendText(typed, "one\r\ntwo\tthree\x01", {});
  AppendText(typed, " four", {});
  ASSERT_EQ(typed.items.size(), 5u);
  EXPECT_EQ(typed.items[1].kind, InlineKind::LineBreak);
  EXPECT_EQ(typed.items[3].kind, InlineKind::Tab);
  EXPECT_EQ(typed.items[4].text, "three four");
  // The font lookup ignores case. A name not in the table gets 2, one past the last existing
  // index.
  EXPECT_EQ(FontIndexOf(into, "TIMES"), 1);
  EXPECT_EQ(FontIndexOf(into, "Georgia"), 2);
}

TEST(DocumentCompose, IndexEntriesEscapeTheTermAndTheColon) {
  EXPECT_EQ(IndexEntryItem("Art: Modern", "bkmkNoteID6").text, "{\\xe \\v Art\\: Modern{\\rxe bkmkNoteID6}}");
  EXPECT_EQ(IndexEntryItem("", "b").text, "{\\xe \\v {\\rxe b}}");
  EXPECT_EQ(IndexEntryItem("{x}\\ %%% $$$ ^^^ \xC3\xA9", "b").text,
            "{\\xe \\v \\{x\\}\\\\ %%% $$$ ^^^ \\u233?{\\rxe b}}");
  // What the writer writes reads back as text, not as groups.
  Document doc;
  Paragraph p = TextParagraph("after", {});
  // The term's "}{\b" would close the entry and open a bold group if it were left unescaped; the
  // plain text staying "after" shows the entry is neither visible nor a group break.
  p.items.insert(p.items.begin(), IndexEntryItem("a}{\\b b", "x"));
  doc.blocks.emplace_back(p);
  EXPECT_EQ(PlainText(RtfReader().Read(RtfWriter().Write(doc))), "after\n");
}

}  // namespace
}  // namespace lumora::rtf
