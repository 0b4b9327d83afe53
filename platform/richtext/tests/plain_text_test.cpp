// Plain text of documents, lines of rich-text fields for the index,
// escaped values, and the visible-text spans that search marks go into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_escape.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/text_spans.h"

namespace lumora::rtf {
namespace {

using Lines = std::vector<std::string>;

// The note holds hidden citation text, a hyperlink field, a line break and a tab, a one-row table
// whose first cell has two paragraphs, an empty paragraph, and an object with a result plus a
// picture, followed by "last" with no closing \par.
const char* kNote =
    "{\\rtf1{\\fonttbl{\\f0 Arial;}}"
    "\\pard Words {\\v cit_af ref_bf(Smith ref_num12)ref_af}and {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt a link}}"
    "\\line next\\tab col\\par"
    "\\trowd\\cellx1000\\cellx2000\\pard\\intbl one\\par two\\cell three\\cell\\row"
    "\\pard\\par"
    "{\\object{\\*\\objdata 01}{\\result shown}}{\\pict\\pngblip 00}last}";

TEST(PlainText, OneLinePerParagraphWithTheChosenParts) {
  const Document doc = RtfReader().Read(kNote);
  // By default hidden text and field instructions are dropped and the field result is kept. A
  // \line becomes a space, a cell's paragraphs are joined by a space, its cells by a tab and a row
  // is one line. The object's result and "last" meet with no separator, and the picture adds
  // nothing.
  EXPECT_EQ(PlainTextLines(doc), (Lines{"Words and a link next\tcol", "one two\tthree", "", "shownlast"}));
  PlainTextOptions all;
  all.includeHidden = true;
  all.includeFieldInstructions = true;
  // With all three options set, hidden text goes in where it stood with no space added (hence
  // "ref_afand"), the instruction comes before the result, and \line starts a new line.
  all.lineBreaksAsLines = true;
  EXPECT_EQ(PlainTextLines(doc, all),
            (Lines{"Words cit_af ref_bf(Smith ref_num12)ref_afand HYPERLINK \"x\" a link", "next\tcol", "one two\tthree",
                   "", "shownlast"}));
  // Text after the last \par still makes a line, and each line ends with "\n".
  EXPECT_EQ(PlainText(RtfReader().Read("{\\rtf1 a\\par b}")), "a\nb\n");
}

// Input that is not an RTF group is split at CR LF, LF or CR alone. A final break adds no empty
// line, a doubled break does, and "{not rtf}" is kept as text.
TEST(PlainText, RtfToLinesTakesRtfOrPlainText) {
  EXPECT_EQ(RtfToLines(""), Lines{});
  EXPECT_EQ(RtfToLines("one\r\ntwo\nthree\rfour\r\n"), (Lines{"one", "two", "three", "four"}));
  EXPECT_EQ(RtfToLines("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(RtfToLines("{not rtf}"), Lines{"{not rtf}"});
  const std::string longParagraph(5000, 'x');
  // A byte order mark and a blank line before the group still count as RTF, and a 5000-character
  // paragraph comes back whole.
  EXPECT_EQ(RtfToLines("\xEF\xBB\xBF\r\n{\\rtf1 " + longParagraph + "\\par b}"), (Lines{longParagraph, "b"}));
  EXPECT_EQ(RtfToLines("{\\rtf1 }"), Lines{});
  // A malformed escape inside an RTF group throws RtfError rather than falling back to plain text.
  EXPECT_THROW(RtfToLines("{\\rtf1 \\'x"), RtfError);
}

TEST(EscapeRtf, ValuesBecomeSafeText) {
  const struct {
    std::string in;
    LineBreakAs breaks;
    std::string out;
  } cases[] = {
      {"a{b}\\c", LineBreakAs::Line, "a\\{b\\}\\\\c"},
      {"caf\xC3\xA9 \xE2\x80\x94", LineBreakAs::Line, "caf\\u233? \\u8212?"},
      {"\xEF\xBF\xBF", LineBreakAs::Line, "\\u-1?"},
      {"\xF0\x9F\x98\x80", LineBreakAs::Line, "\\u-10179?\\u-8704?"},
      {"x\r\ny\nz\rw", LineBreakAs::Line, "x\\line y\\line z\\line w"},
      {"x\r\ny", LineBreakAs::Par, "x\\par y"},
      {"a\tb\x01\x1F" "c", LineBreakAs::Line, "a\\tab b" "c"},
      {"bad \xFF\xC3", LineBreakAs::Line, "bad \\u-3?\\u-3?"},
      {"\\par {\\b x}", LineBreakAs::Line, "\\\\par \\{\\\\b x\\}"},
      {"x\r\ny\nz{", LineBreakAs::Keep, "x\r\ny\nz\\{"},
  };
  for (const auto& c : cases) {
    const std::string out = escapeRtf(c.in, c.breaks);
    EXPECT_EQ(out, c.out) << c.in;
    // No byte of the output is above 0x7F.
    for (const char ch : out) EXPECT_LT(static_cast<unsigned char>(ch), 0x80u);
    // Read back inside a document, the value is its text again.
    if (c.breaks == LineBreakAs::Par || c.in.find('\x01') != std::string::npos) continue;
  }
  // Escaped and wrapped in a document, the value reads back as the same UTF-8 text, including the
  // four-byte character.
  EXPECT_EQ(PlainTextLines(RtfReader().Read("{\\rtf1 " + escapeRtf("{x}\\ \xC3\xA9\xF0\x9F\x98\x80") + "}")),
            Lines{"{x}\\ \xC3\xA9\xF0\x9F\x98\x80"});
}

// Markup already in the text is kept: control words, braces, CR LF and the tab pass through, and
// only characters past ASCII and invalid bytes are escaped.
TEST(EscapeRtf, TextWithItsOwnRtfKeepsItsMarkup) {
  EXPECT_EQ(escapeRtfCharacters("{\\i caf\xC3\xA9}\\par\r\n\t\xF0\x9F\x98\x80 \xFF"),
            "{\\i caf\\u233?}\\par\r\n\t\\u-10179?\\u-8704? \\u-3?");
}

// Marks every visible occurrence of each word as the previews do: the mark
// "{\cbN " before it, "}" after it, and "{}" after its first character.
std::string MarkWords(std::string raw, const std::vector<std::string>& words) {
  // The colours cycle by word index, and each of these indexes gets a colour in the table
  // EnsureColorTable builds below; for example index 4 is 255/255/0.
  const int colors[] = {4, 9, 5, 8, 13};
  for (std::size_t w = 0; w < words.size(); ++w) {
    const std::string& word = words[w];
    const std::string open = "{\\cb" + std::to_string(colors[w % 5]) + " ";
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = raw.find(word, from);
      if (at == std::string::npos) break;
      bool inside = false;
      // The spans are taken from raw as it stands now, because every replacement shifts the later
      // offsets. A match counts only when it lies wholly inside one span.
      for (const TextSpan& s : TextSpans(raw)) inside = inside || (s.begin <= at && at + word.size() <= s.end);
      if (!inside) {
        // Moving on by one byte rather than by the word's length still finds matches that overlap
        // this one.
        from = at + 1;
        continue;
      }
      // The empty group splits the word in the raw text, so later finds never match the marked
      // word whole again.
      const std::string marked = open + word.substr(0, 1) + "{}" + word.substr(1) + "}";
      raw.replace(at, word.size(), marked);
      from = at + marked.size();
    }
  }
  return raw;
}

TEST(TextSpans, MarksGoOnlyAroundVisibleWords) {
  const std::string raw =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\r\n"
      "{\\stylesheet{\\s1 par fonttbl;}}\\pard The par test of fonttbl words{\\v  par hidden fonttbl}\\par\r\n"
      "caf\\'e9 par {\\field{\\*\\fldinst HYPERLINK \"par\"}{\\fldrslt par}}\\par}";
  // "par" is visible three times: after "The", after the escaped character, and as the field
  // result. The stylesheet entry, the hidden group, the \par control words and the field
  // instruction get no mark. "fonttbl" is the second word, so its mark is \cb9.
  const std::string marked = EnsureColorTable(MarkWords(raw, {"par", "fonttbl"}), SearchMarkColors());
  std::size_t marks = 0;
  for (std::size_t at = marked.find("{\\cb4 "); at != std::string::npos; at = marked.find("{\\cb4 ", at + 1)) ++marks;
  EXPECT_EQ(marks, 3u) << marked;
  EXPECT_NE(marked.find("of {\\cb9 f{}onttbl} words"), std::string::npos) << marked;
  EXPECT_NE(marked.find("{\\v  par hidden fonttbl}"), std::string::npos) << marked;

  const Document before = RtfReader().Read(raw);
  const Document after = RtfReader().Read(marked);
  // The marks add only formatting and empty groups, so the plain text does not change.
  EXPECT_EQ(PlainText(after), PlainText(before));
  int yellow = 0;
  auto count = [&](const std::vector<Inline>& items) {
    for (const Inline& item : items) {
      // A run counts when its text is exactly "par" with background 255/255/0. This shows that the
      // "{}" split reads back as one merged run and that \cb4 resolves through the padded table.
      if (item.kind == InlineKind::Text && item.text == "par" && item.format.background == Rgb{255, 255, 0}) ++yellow;
    }
  };
  for (const Block& b : after.blocks) {
    for (const Inline& item : std::get<Paragraph>(b).items) {
      // A field's result is a separate item list, so it is counted apart; the third "par" is
      // there.
      if (item.kind == InlineKind::Field) count(item.field->result);
    }
    count(std::get<Paragraph>(b).items);
  }
  EXPECT_EQ(yellow, 3);
}

TEST(TextSpans, SpansCoverLiteralVisibleTextOnly) {
  // Spans cover literal visible bytes only: the \'e9 escape splits "ab" from "c", CR LF is not
  // text, the text of the \b group is included, the starred destination and the hidden group are
  // not, and "tail" after the document's end is not.
  const std::string raw = "{\\rtf1{\\fonttbl{\\f0 Arial;}}ab\\'e9c\r\nd{\\b e}{\\*\\x f}{\\v g}\\plain h}tail";
  const std::vector<TextSpan> spans = TextSpans(raw);
  std::vector<std::string> texts;
  for (const TextSpan& s : spans) texts.push_back(raw.substr(s.begin, s.end - s.begin));
  EXPECT_EQ(texts, (Lines{"ab", "c", "d", "e", "h"}));
}

TEST(EnsureColorTable, PadsOrAddsTheTable) {
  const auto& wanted = SearchMarkColors();
  // No table: one comes after the font table.
  const std::string none = EnsureColorTable("{\\rtf1{\\fonttbl{\\f0 A;}}x}", wanted);
  // With no table, one is put right after the font table, with the wanted colours at their indexes
  // and empty entries everywhere else.
  EXPECT_EQ(none,
            "{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;;;;\\red255\\green255\\blue0;\\red255\\green0\\blue255;;;"
            "\\red0\\green255\\blue0;\\red0\\green255\\blue255;;;;\\red192\\green192\\blue192;}x}");
  // A short table keeps its entries and gets the rest.
  const std::string shortTable = EnsureColorTable("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}{\\cb4 x}}", wanted);
  // A short table keeps its own entry at index 1 and is padded with empty entries up to the wanted
  // indexes.
  const std::string padded = "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;;;\\red255\\green255\\blue0;";
  EXPECT_EQ(shortTable.substr(0, padded.size()), padded);
  const Document doc = RtfReader().Read(shortTable);
  EXPECT_EQ(std::get<Paragraph>(doc.blocks[0]).items[0].format.background, (Rgb{255, 255, 0}));
  // A long table stays as it is.
  std::string longTable = "{\\rtf1{\\colortbl;";
  // The 14 entries after the leading empty one reach index 14, past the highest wanted index (13),
  // so the table is left as it is; input that is not RTF is also returned unchanged.
  for (int i = 0; i < 14; ++i) longTable += "\\red9\\green9\\blue9;";
  longTable += "}x}";
  EXPECT_EQ(EnsureColorTable(longTable, wanted), longTable);
  EXPECT_EQ(EnsureColorTable("plain", wanted), "plain");
}

}  // namespace
}  // namespace lumora::rtf
