/*
 * Renders a Document as an HTML page built in one string. Run writes the head and body frame, and
 * Blocks and Paragraph_ walk the content. A stack of open list elements, together with the list
 * they belong to, decides when <UL> and <OL> tags open and close between paragraphs. Items turns
 * inline items into markup: Run adds format tags and a span, Field_ adds links and Picture_ adds
 * data images. Tables save and restore the list state around each cell.
 */
#include "platform/richtext/html_writer.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>
#include "platform/sys/html_escape.h"

namespace lumora::rtf {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Twips to points with %g: 360 gives "18pt", 30 gives "1.5pt".
std::string Points(int twips) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%gpt", twips / 20.0);
  return buf;
}

// Two lower-case hex digits per channel: (255, 0, 16) gives "#ff0010".
std::string Hex(const Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.red, c.green, c.blue);
  return buf;
}

// Standard Base64 with '=' padding: three bytes become four digits, and a final one or two bytes
// become two or three digits padded to four. "ab" (n = 0x616200) gives "YWI=".
std::string Base64(std::string_view bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Addresses a page may link to; anything else (javascript:, data: ...) is
// shown as text only.
bool LinkableAddress(const std::string& address) {
  // A "#" address points into the same page.
  if (!address.empty() && address[0] == '#') return true;
  std::string lower;
  for (char c : address.substr(0, 8)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* scheme : {"http://", "https://", "mailto:", "ftp://", "file://"})
    if (lower.rfind(scheme, 0) == 0) return true;
  return false;
}

// A font name as a CSS string: only letters, digits, blanks, "-", "_" and
// "." are kept, so a name cannot end the string or the declaration.
std::string CssName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes at or above 0x80 are kept, so UTF-8 names survive; quotes, semicolons and angle
    // brackets are dropped.
    if (u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-' || c == '_' || c == '.')
      out += c;
  }
  return out;
}

class THtmlWriter {
 public:
  explicit THtmlWriter(const Document& doc) : doc_(doc) {}

  // Everything is appended to out_, which is moved out at the end.
  std::string Run(const HtmlWriteOptions& options) {
    out_ += "<!DOCTYPE html>";
    out_ += kLineEnd;
    out_ += "<HTML>";
    out_ += kLineEnd;
    out_ += "<HEAD><META CHARSET=\"UTF-8\"><TITLE>" + sys::EscapeHtml(options.title) + "</TITLE></HEAD>";
    out_ += kLineEnd;
    // Font 0 is the document's default font: the body's, not every run's.
    if (!doc_.fonts.empty() && !CssName(doc_.fonts[0].name).empty())
      out_ += "<BODY STYLE=\"font-family:&#39;" + CssName(doc_.fonts[0].name) + "&#39;\">";
    else
      out_ += "<BODY>";
    out_ += kLineEnd;
    Blocks(doc_.blocks);
    out_ += "</BODY>";
    out_ += kLineEnd;
    out_ += "</HTML>";
    out_ += kLineEnd;
    return std::move(out_);
  }

 private:
  // Paragraphs and tables; list paragraphs in their list elements.
  void Blocks(const std::vector<Block>& blocks) {
    // A table closes every open list first, so a list never spans a table.
    for (const Block& block : blocks) {
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        Paragraph_(*p);
      } else {
        CloseLists(-1);
        Table_(std::get<Table>(block));
      }
    }
    CloseLists(-1);
  }

  // Used for cell contents: any list opened by the cell's paragraphs is closed before the cell
  // ends.
  void Paragraphs(const std::vector<Paragraph>& paragraphs) {
    for (const Paragraph& p : paragraphs) Paragraph_(p);
    CloseLists(-1);
  }

  // Returns null when the paragraph has no list or its list index is past the table. A negative
  // level reads as 0 and a level past the last reads as the last, so listLevel 5 in a three-level
  // list uses level 2.
  const ListLevel* LevelOf(const ParaFormat& f) const {
    if (f.list < 0 || static_cast<std::size_t>(f.list) >= doc_.lists.size()) return nullptr;
    const List& list = doc_.lists[static_cast<std::size_t>(f.list)];
    if (list.levels.empty()) return nullptr;
    const std::size_t level = f.listLevel < 0 ? 0 : static_cast<std::size_t>(f.listLevel);
    return &list.levels[level < list.levels.size() ? level : list.levels.size() - 1];
  }

  // Closes list elements down to depth (the number left open).
  void CloseLists(int depth) {
    // A negative depth closes everything: CloseLists(-1) empties the stack, while CloseLists(2)
    // leaves two open.
    while (static_cast<int>(open_.size()) > (depth < 0 ? 0 : depth)) {
      out_ += open_.back().ordered ? "</OL>" : "</UL>";
      out_ += kLineEnd;
      open_.pop_back();
    }
  }

  void OpenList(const ListLevel& level) {
    // Bullet and None are unordered, None without markers. Every other kind is an <OL> whose TYPE
    // defaults to "1" and whose START appears only when it is not 1.
    const bool ordered = level.kind != ListKind::Bullet && level.kind != ListKind::None;
    if (!ordered) {
      out_ += level.kind == ListKind::None ? "<UL STYLE=\"list-style-type:none\">" : "<UL>";
    } else {
      const char* type = "1";
      switch (level.kind) {
        case ListKind::UpperLetter: type = "A"; break;
        case ListKind::LowerLetter: type = "a"; break;
        case ListKind::UpperRoman: type = "I"; break;
        case ListKind::LowerRoman: type = "i"; break;
        default: break;
      }
      out_ += std::string("<OL TYPE=\"") + type + "\"";
      if (level.start != 1) out_ += " START=\"" + std::to_string(level.start) + "\"";
      out_ += ">";
    }
    out_ += kLineEnd;
    // The stack records the tag kind so CloseLists writes the matching end tag.
    open_.push_back({ordered});
  }

  void Paragraph_(const Paragraph& p) {
    const ListLevel* level = LevelOf(p.format);
    // A paragraph outside a list closes every open list and resets the current list to none.
    if (!level) {
      CloseLists(-1);
      listOf_ = -1;
      out_ += "<P CLASS=\"rt\"" + Style(p.format) + ">";
      Items(p.items);
      out_ += "</P>";
      out_ += kLineEnd;
      return;
    }
    // The number of nested list elements this paragraph needs: level 0 needs 1, level 2 needs 3.
    const int depth = (p.format.listLevel < 0 ? 0 : p.format.listLevel) + 1;
    // Moving to another list closes all of the previous one. Deeper elements are then closed and
    // missing ones opened, all with this paragraph's level format. Going from level 0 to 2 opens
    // two more; coming back to 0 closes them.
    if (listOf_ != p.format.list) CloseLists(-1);
    listOf_ = p.format.list;
    CloseLists(depth);
    while (static_cast<int>(open_.size()) < depth) OpenList(*level);
    out_ += "<LI CLASS=\"rt\"" + Style(p.format) + ">";
    Items(p.items);
    out_ += "</LI>";
    out_ += kLineEnd;
  }

  std::string Style(const ParaFormat& f) const {
    std::string s;
    switch (f.align) {
      case Align::Left: break;
      case Align::Center: s += "text-align:center;"; break;
      case Align::Right: s += "text-align:right;"; break;
      case Align::Justify: s += "text-align:justify;"; break;
    }
    // Zero indents and spacings write nothing, and neither does left alignment.
    if (f.leftIndent) s += "margin-left:" + Points(f.leftIndent) + ";";
    if (f.rightIndent) s += "margin-right:" + Points(f.rightIndent) + ";";
    if (f.firstIndent) s += "text-indent:" + Points(f.firstIndent) + ";";
    if (f.spaceBefore) s += "margin-top:" + Points(f.spaceBefore) + ";";
    if (f.spaceAfter) s += "margin-bottom:" + Points(f.spaceAfter) + ";";
    // A multiple is in 240ths of a line, so 360 gives line-height:1.5. Otherwise a nonzero value
    // is twips with its sign dropped, so -240 gives 12pt.
    if (f.lineSpacing > 0 && f.lineMultiple) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "line-height:%g;", f.lineSpacing / 240.0);
      s += buf;
    } else if (f.lineSpacing != 0) {
      s += "line-height:" + Points(f.lineSpacing < 0 ? -f.lineSpacing : f.lineSpacing) + ";";
    }
    if (f.shading) s += "background-color:" + Hex(*f.shading) + ";";
    if (f.pageBreakBefore) s += "page-break-before:always;";
    // An empty style gives no attribute at all.
    return s.empty() ? std::string() : " STYLE=\"" + s + "\"";
  }

  void Items(const std::vector<Inline>& items) {
    for (const Inline& item : items) {
      switch (item.kind) {
        case InlineKind::Text:
          Run(item);
          break;
        case InlineKind::Tab:
          // A tab has no stops in HTML, so each is one fixed em space.
          out_ += "&emsp;";
          break;
        case InlineKind::LineBreak:
        // A page break has no page here, so it becomes a plain line break.
        case InlineKind::PageBreak:
          out_ += "<BR>";
          break;
        case InlineKind::BookmarkStart:
          out_ += "<A NAME=\"" + sys::EscapeHtml(item.text) + "\"></A>";
          break;
        case InlineKind::BookmarkEnd:
          // A bookmark end writes nothing; the start's anchor alone is the target.
          break;
        case InlineKind::Field:
          Field_(*item.field);
          break;
        case InlineKind::Picture:
          Picture_(*item.picture);
          break;
        case InlineKind::Opaque:
          // Opaque groups show their result items; their raw text is never written.
          Items(item.result);
          break;
      }
    }
  }

  void Field_(const Field& field) {
    const std::optional<Hyperlink> link = ParseHyperlink(field.instruction);
    if (link) {
      // A bookmark follows "#", so an empty address with bookmark "x" gives "#x", which is
      // linkable.
      const std::string address = link->bookmark.empty() ? link->address : link->address + "#" + link->bookmark;
      if (LinkableAddress(address)) {
        out_ += "<A HREF=\"" + sys::EscapeHtml(address) + "\">";
        Items(field.result);
        out_ += "</A>";
        return;
      }
    }
    // Fields that are not hyperlinks, and refused addresses, write only their result.
    Items(field.result);
  }

  void Picture_(const Picture& picture) {
    // Any kind other than Png is labelled jpeg.
    out_ += std::string("<IMG SRC=\"data:image/") + (picture.kind == PictureKind::Png ? "png" : "jpeg") + ";base64," +
            Base64(picture.data) + "\"";
    // Goal sizes are twips and are written only when both are positive; otherwise no size style is
    // written.
    if (picture.goalWidth > 0 && picture.goalHeight > 0)
      out_ += " STYLE=\"width:" + Points(picture.goalWidth) + ";height:" + Points(picture.goalHeight) + "\"";
    out_ += " ALT=\"\">";
  }

  void Run(const Inline& item) {
    const CharFormat& f = item.format;
    // A hidden run is left out with its text.
    if (f.hidden) return;
    std::string style;
    // Font 0 is inherited from the body. A font-family is written only for a font from 1 up that
    // exists and keeps a name through CssName.
    if (f.font > 0 && static_cast<std::size_t>(f.font) < doc_.fonts.size() && !CssName(doc_.fonts[f.font].name).empty())
      style += "font-family:'" + CssName(doc_.fonts[f.font].name) + "';";
    if (f.size != kDefaultFontSize) {
      char buf[32];
      // Sizes are half-points: 24 gives font-size:12pt.
      std::snprintf(buf, sizeof buf, "font-size:%gpt;", f.size / 2.0);
      style += buf;
    }
    if (f.color) style += "color:" + Hex(*f.color) + ";";
    if (f.background) style += "background-color:" + Hex(*f.background) + ";";
    if (f.caps) style += "text-transform:uppercase;";
    if (f.smallCaps) style += "font-variant:small-caps;";
    std::string open, close;
    // Each tag opens inside the earlier ones and its end tag goes in front of theirs. Bold and
    // italic give <B><I>text</I></B>, all inside the SPAN, whose end tag stays last.
    auto wrap = [&](bool on, const char* tag) {
      if (!on) return;
      open += std::string("<") + tag + ">";
      close = std::string("</") + tag + ">" + close;
    };
    if (!style.empty()) {
      open += "<SPAN STYLE=\"" + sys::EscapeHtml(style) + "\">";
      close = "</SPAN>";
    }
    wrap(f.bold, "B");
    wrap(f.italic, "I");
    wrap(f.underline != Underline::None, "U");
    wrap(f.strike, "S");
    wrap(f.vertical == VerticalAlign::Superscript, "SUP");
    wrap(f.vertical == VerticalAlign::Subscript, "SUB");
    out_ += open + sys::EscapeHtml(item.text) + close;
  }

  void Table_(const Table& table) {
    out_ += "<TABLE BORDER=\"1\" CELLSPACING=\"0\">";
    out_ += kLineEnd;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const Row& row = table.rows[r];
      out_ += "<TR>";
      out_ += kLineEnd;
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const Cell& cell = row.cells[c];
        // A continuation cell is covered by a cell to its left or above, so it writes no TD.
        if (cell.horizontalMerge == Merge::Continue || cell.verticalMerge == Merge::Continue) continue;
        int colspan = 1;
        while (c + colspan < row.cells.size() && row.cells[c + colspan].horizontalMerge == Merge::Continue) ++colspan;
        int rowspan = 1;
        // rowspan counts the Continue cells at the same column index in the rows below. It stops
        // at a row too short to have that column.
        if (cell.verticalMerge == Merge::First) {
          while (r + rowspan < table.rows.size() && c < table.rows[r + rowspan].cells.size() &&
                 table.rows[r + rowspan].cells[c].verticalMerge == Merge::Continue)
            ++rowspan;
        }
        out_ += "<TD";
        if (colspan > 1) out_ += " COLSPAN=\"" + std::to_string(colspan) + "\"";
        if (rowspan > 1) out_ += " ROWSPAN=\"" + std::to_string(rowspan) + "\"";
        if (cell.shading) out_ += " STYLE=\"background-color:" + Hex(*cell.shading) + "\"";
        out_ += ">";
        out_ += kLineEnd;
        // The cell's paragraphs run with an empty list stack, so their lists open and close inside
        // the TD. The outer stack and list number are restored afterwards.
        const int savedList = listOf_;
        std::vector<Open> saved;
        saved.swap(open_);
        Paragraphs(cell.paragraphs);
        open_.swap(saved);
        listOf_ = savedList;
        out_ += "</TD>";
        out_ += kLineEnd;
      }
      out_ += "</TR>";
      out_ += kLineEnd;
    }
    out_ += "</TABLE>";
    out_ += kLineEnd;
  }

  // One entry per open list element, innermost last.
  struct Open {
    bool ordered;
  };

  const Document& doc_;
  std::string out_;
  std::vector<Open> open_;
  // The list index the open elements belong to; -1 when none.
  int listOf_ = -1;
};

}  // namespace


std::string HtmlWriter::Write(const Document& doc, const HtmlWriteOptions& options) {
  // Each call uses a fresh writer, because Run moves its result out.
  return THtmlWriter(doc).Run(options);
}

}  // namespace lumora::rtf
