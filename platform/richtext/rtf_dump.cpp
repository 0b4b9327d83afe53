/*
 * Renders a Document as indented text lines: fonts, then lists, then blocks, then the reader's
 * warnings. Helpers turn each format into only its non-default properties, so a default run prints
 * as bare text. DumpItems recurses into field and object results with two more blanks of indent,
 * so nesting shows as indentation. Everything is appended to one output string. Warnings are
 * printed although Document's == ignores them, so two documents that compare equal can still dump
 * differently.
 */
#include "platform/richtext/rtf_dump.h"

#include <cstdio>

namespace lumora::rtf {

namespace {

// Every caller checks that the colour is set first, so the dereference always has a value.
// Example: red 255, green 128, blue 0 gives #FF8000.
std::string HexOrNone(const std::optional<Rgb>& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c->red, c->green, c->blue);
  return buf;
}

// Backslashes and double quotes get a backslash, so a"b prints as "a\"b" and the string's end
// stays unambiguous.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// The "?" after the switch is for a value outside the enum; the same holds in the two helpers
// below.
const char* UnderlineName(Underline u) {
  switch (u) {
    case Underline::None: return "none";
    case Underline::Single: return "single";
    case Underline::Double: return "double";
    case Underline::Dotted: return "dotted";
    case Underline::Dashed: return "dashed";
    case Underline::Words: return "words";
    case Underline::Thick: return "thick";
    case Underline::Wave: return "wave";
  }
  return "?";
}

const char* ListKindName(ListKind k) {
  switch (k) {
    case ListKind::Bullet: return "bullet";
    case ListKind::Decimal: return "decimal";
    case ListKind::UpperRoman: return "upper-roman";
    case ListKind::LowerRoman: return "lower-roman";
    case ListKind::UpperLetter: return "upper-letter";
    case ListKind::LowerLetter: return "lower-letter";
    case ListKind::None: return "none";
  }
  return "?";
}

const char* BorderName(BorderStyle b) {
  switch (b) {
    case BorderStyle::None: return "none";
    case BorderStyle::Single: return "single";
    case BorderStyle::Double: return "double";
    case BorderStyle::Dotted: return "dotted";
    case BorderStyle::Dashed: return "dashed";
    case BorderStyle::Thick: return "thick";
  }
  return "?";
}

// Joins parts with single blanks and starts without one, so the caller can wrap the result in
// brackets. Example: bold italic 14 pt in font 2 gives "f2 fs28 b i".
std::string CharText(const CharFormat& c) {
  std::string s;
  auto add = [&](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
  if (c.font >= 0) add("f" + std::to_string(c.font));
  if (c.size != kDefaultFontSize) add("fs" + std::to_string(c.size));
  if (c.bold) add("b");
  if (c.italic) add("i");
  if (c.underline != Underline::None) add(std::string("ul=") + UnderlineName(c.underline));
  if (c.strike) add("strike");
  if (c.vertical == VerticalAlign::Superscript) add("super");
  if (c.vertical == VerticalAlign::Subscript) add("sub");
  if (c.caps) add("caps");
  if (c.smallCaps) add("scaps");
  if (c.hidden) add("hidden");
  if (c.protect) add("protect");
  if (c.color) add("color=" + HexOrNone(c.color));
  if (c.background) add("bg=" + HexOrNone(c.background));
  return s;
}

// Each part starts with a blank, because the result is appended directly after the word paragraph.
std::string ParaText(const ParaFormat& f) {
  std::string s;
  auto add = [&](const std::string& part) { s += " " + part; };
  if (f.align == Align::Center) add("center");
  if (f.align == Align::Right) add("right");
  if (f.align == Align::Justify) add("justify");
  if (f.leftIndent) add("li=" + std::to_string(f.leftIndent));
  if (f.rightIndent) add("ri=" + std::to_string(f.rightIndent));
  if (f.firstIndent) add("fi=" + std::to_string(f.firstIndent));
  if (f.spaceBefore) add("sb=" + std::to_string(f.spaceBefore));
  if (f.spaceAfter) add("sa=" + std::to_string(f.spaceAfter));
  if (f.lineSpacing) add("sl=" + std::to_string(f.lineSpacing) + (f.lineMultiple ? "*" : ""));
  for (const TabStop& t : f.tabs) {
    // The kind and leader print as their enum numbers. Example: a right tab at 720 with dot leader
    // prints tab=720/2/1.
    add("tab=" + std::to_string(t.position) + "/" + std::to_string(static_cast<int>(t.kind)) + "/" +
        std::to_string(static_cast<int>(t.leader)));
  }
  if (f.outlineLevel >= 0) add("outline=" + std::to_string(f.outlineLevel));
  if (f.shading) add("shading=" + HexOrNone(f.shading));
  if (f.pageBreakBefore) add("pagebb");
  if (f.keepTogether) add("keep");
  if (f.keepWithNext) add("keepn");
  if (f.list >= 0) add("list=" + std::to_string(f.list) + "." + std::to_string(f.listLevel));
  return s;
}

// Prints one line per item at the given indent. A field's result and an object's shown text follow
// on lines indented two more blanks.
void DumpItems(std::string& out, const std::vector<Inline>& items, const std::string& indent) {
  for (const Inline& item : items) {
    out += indent;
    switch (item.kind) {
      case InlineKind::Text: {
        const std::string format = CharText(item.format);
        out += "text " + (format.empty() ? "" : "[" + format + "] ") + Quoted(item.text) + "\n";
        break;
      }
      case InlineKind::Tab: out += "tab\n"; break;
      case InlineKind::LineBreak: out += "line-break\n"; break;
      case InlineKind::PageBreak: out += "page-break\n"; break;
      case InlineKind::BookmarkStart: out += "bookmark-start " + Quoted(item.text) + "\n"; break;
      case InlineKind::BookmarkEnd: out += "bookmark-end " + Quoted(item.text) + "\n"; break;
      case InlineKind::Field: {
        out += "field " + Quoted(item.field->instruction);
        // A HYPERLINK field also shows its parsed address, and its bookmark when there is one.
        if (const auto link = ParseHyperlink(item.field->instruction)) {
          out += " link=" + Quoted(link->address);
          if (!link->bookmark.empty()) out += " bookmark=" + Quoted(link->bookmark);
        }
        out += "\n";
        DumpItems(out, item.field->result, indent + "  ");
        break;
      }
      case InlineKind::Picture: {
        const Picture& p = *item.picture;
        out += std::string("picture ") + (p.kind == PictureKind::Png ? "png" : "jpeg") + " " +
               std::to_string(p.width) + "x" + std::to_string(p.height) + " goal " + std::to_string(p.goalWidth) +
               "x" + std::to_string(p.goalHeight) + ", " + std::to_string(p.data.size()) + " bytes\n";
        break;
      }
      case InlineKind::Opaque:
        // Only the size of the kept RTF is shown, not its bytes.
        out += "opaque, " + std::to_string(item.text.size()) + " bytes\n";
        DumpItems(out, item.result, indent + "  ");
        break;
    }
  }
}

void DumpParagraph(std::string& out, const Paragraph& p, const std::string& indent) {
  out += indent + "paragraph" + ParaText(p.format) + "\n";
  DumpItems(out, p.items, indent + "  ");
}

// A border with no style, no width and no colour prints nothing. Otherwise it prints
// side=style/width, plus /#RRGGBB when a colour is set, e.g. " top=single/15".
std::string BorderText(const char* side, const Border& b) {
  if (b.style == BorderStyle::None && b.width == 0 && !b.color) return "";
  std::string s = std::string(" ") + side + "=" + BorderName(b.style) + "/" + std::to_string(b.width);
  if (b.color) s += "/" + HexOrNone(b.color);
  return s;
}

}  // namespace

std::string DumpDocument(const Document& doc) {
  std::string out;
  for (std::size_t i = 0; i < doc.fonts.size(); ++i) {
    const Font& f = doc.fonts[i];
    out += "font " + std::to_string(i) + ": " + Quoted(f.name) + " " + f.family + " charset " +
           std::to_string(f.charset) + "\n";
  }
  for (std::size_t i = 0; i < doc.lists.size(); ++i) {
    out += "list " + std::to_string(i) + ":";
    for (const ListLevel& l : doc.lists[i].levels) {
      out += std::string(" ") + ListKindName(l.kind) + "/" + std::to_string(l.start) + "/" + Quoted(l.text);
    }
    out += "\n";
  }
  for (const Block& block : doc.blocks) {
    // A block is a paragraph or a table; get_if picks the paragraph, and everything else is read
    // as a Table.
    if (const auto* p = std::get_if<Paragraph>(&block)) {
      DumpParagraph(out, *p, "");
      continue;
    }
    out += "table\n";
    for (const Row& row : std::get<Table>(block).rows) {
      out += "  row left=" + std::to_string(row.leftEdge) + " gap=" + std::to_string(row.gap) + "\n";
      for (const Cell& cell : row.cells) {
        out += "    cell right=" + std::to_string(cell.rightEdge);
        // Merge::Continue prints as "next".
        if (cell.horizontalMerge != Merge::None) out += cell.horizontalMerge == Merge::First ? " hmerge=first" : " hmerge=next";
        if (cell.verticalMerge != Merge::None) out += cell.verticalMerge == Merge::First ? " vmerge=first" : " vmerge=next";
        out += BorderText("top", cell.top) + BorderText("left", cell.left) + BorderText("bottom", cell.bottom) +
               BorderText("right", cell.right);
        if (cell.shading) out += " shading=" + HexOrNone(cell.shading);
        out += "\n";
        // Cell paragraphs are indented six blanks, and their items eight.
        for (const Paragraph& p : cell.paragraphs) DumpParagraph(out, p, "      ");
      }
    }
  }
  for (const Warning& w : doc.warnings) out += "warning at byte " + std::to_string(w.offset) + ": " + w.message + "\n";
  return out;
}

}  // namespace lumora::rtf
