/*
 * Serializes a Document into one RTF string. TRtfWriter::Run first walks every block to give each
 * distinct colour a number from 1, then writes the header, font table, colour table, list tables
 * when there are lists, and each paragraph or table in order, and closes the outer group. Colour
 * numbers come from colorIndex_, filled only by CollectColors, so every colour a later writer
 * looks up must be reached by that walk. Character runs are written as differences from base_, the
 * default format, inside a brace group. RtfWriter::Write uses a fresh writer per call.
 */
#include "platform/richtext/rtf_writer.h"

#include <cstdio>
#include <map>
#include <tuple>

#include "platform/richtext/rtf_escape.h"

namespace lumora::rtf {

namespace {

constexpr const char* kRtfLineEnd = "\r\n";

// Only these names are written as "\f" plus the family; other families write no family word.
bool KnownFamily(const std::string& family) {
  return family == "nil" || family == "roman" || family == "swiss" || family == "modern" || family == "script" ||
         family == "decor" || family == "tech" || family == "bidi";
}

// Kinds not matched by the switch fall back to 23, the Bullet number.
int LevelNfc(ListKind kind) {
  switch (kind) {
    case ListKind::Decimal: return 0;
    case ListKind::UpperRoman: return 1;
    case ListKind::LowerRoman: return 2;
    case ListKind::UpperLetter: return 3;
    case ListKind::LowerLetter: return 4;
    case ListKind::Bullet: return 23;
    case ListKind::None: return 255;
  }
  return 23;
}

const char* BorderWord(BorderStyle style) {
  switch (style) {
    case BorderStyle::None: return "\\brdrnone";
    case BorderStyle::Single: return "\\brdrs";
    case BorderStyle::Double: return "\\brdrdb";
    case BorderStyle::Dotted: return "\\brdrdot";
    case BorderStyle::Dashed: return "\\brdrdash";
    case BorderStyle::Thick: return "\\brdrth";
  }
  return "\\brdrs";
}

const char* UnderlineWord(Underline u) {
  switch (u) {
    case Underline::None: return "";
    case Underline::Single: return "\\ul";
    case Underline::Double: return "\\uldb";
    case Underline::Dotted: return "\\uld";
    case Underline::Dashed: return "\\uldash";
    case Underline::Words: return "\\ulw";
    case Underline::Thick: return "\\ulth";
    case Underline::Wave: return "\\ulwave";
  }
  return "";
}

// Characters of UTF-8 text (lead bytes).
std::size_t CharacterCount(const std::string& s) {
  std::size_t n = 0;
  for (const char c : s) {
    // Counts bytes that are not continuation bytes (10xxxxxx); "é" is two bytes but one character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The first n characters of UTF-8 text.
std::string FirstCharacters(const std::string& s, std::size_t n) {
  std::size_t bytes = 0;
  for (std::size_t chars = 0; bytes < s.size() && chars < n; ++chars) {
    // Steps over a lead byte and then its continuation bytes, so a character is never cut; n = 1
    // on "éa" returns two bytes.
    ++bytes;
    while (bytes < s.size() && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  return s.substr(0, bytes);
}

class TRtfWriter {
 public:
  explicit TRtfWriter(const Document& doc) : doc_(doc) {
    // Font 0 when the table has fonts, else -1, matching Normal's fallback.
    base_.font = doc.fonts.empty() ? -1 : 0;
  }

  std::string Run() {
    CollectColors();
    out_ += "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (std::size_t i = 0; i < doc_.fonts.size(); ++i) {
      const Font& f = doc_.fonts[i];
      out_ += "{\\f" + std::to_string(i);
      if (KnownFamily(f.family)) out_ += "\\f" + f.family;
      out_ += "\\fcharset" + std::to_string(f.charset) + " ";
      std::string name;
      for (const char c : f.name) {
        // Semicolons are dropped because ";" ends a font table entry.
        if (c != ';') name.push_back(c);
      }
      AppendEscaped(out_, name);
      out_ += ";}";
    }
    out_ += "}";
    out_ += kRtfLineEnd;
    // The ";" right after \colortbl is the empty entry 0, which is why colour numbers start at 1.
    out_ += "{\\colortbl;";
    for (const Rgb& c : colors_) {
      out_ += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" +
              std::to_string(c.blue) + ";";
    }
    out_ += "}";
    out_ += kRtfLineEnd;
    if (!doc_.lists.empty()) WriteLists();
    for (const Block& block : doc_.blocks) {
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        WriteParagraph(*p, false, "\\par");
      } else {
        WriteTable(std::get<Table>(block));
      }
    }
    out_ += "}";
    out_ += kRtfLineEnd;
    return std::move(out_);
  }

 private:
  // Colours.
  void Use(const std::optional<Rgb>& c) {
    // Only a new RGB is inserted, numbered size + 1; a repeated colour keeps its first number.
    if (c && colorIndex_.emplace(std::make_tuple(c->red, c->green, c->blue), static_cast<int>(colors_.size()) + 1).second) {
      colors_.push_back(*c);
    }
  }
  // map::at throws std::out_of_range for a colour CollectColors never saw.
  int ColorNumber(const Rgb& c) const { return colorIndex_.at(std::make_tuple(c.red, c.green, c.blue)); }

  void UseItems(const std::vector<Inline>& items) {
    for (const Inline& item : items) {
      if (item.kind == InlineKind::Text) {
        Use(item.format.color);
        Use(item.format.background);
      } else if (item.kind == InlineKind::Field) {
        // Field results may hold fields, so the walk recurses.
        UseItems(item.field->result);
      }
    }
  }
  void UseParagraph(const Paragraph& p) {
    Use(p.format.shading);
    UseItems(p.items);
  }
  void CollectColors() {
    for (const Block& block : doc_.blocks) {
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        UseParagraph(*p);
        continue;
      }
      for (const Row& row : std::get<Table>(block).rows) {
        for (const Cell& cell : row.cells) {
          for (const Border* b : {&cell.top, &cell.left, &cell.bottom, &cell.right}) Use(b->color);
          Use(cell.shading);
          for (const Paragraph& p : cell.paragraphs) UseParagraph(p);
        }
      }
    }
  }

  // Lists: \listid and \ls are the list's index plus one.
  void WriteLists() {
    out_ += "{\\*\\listtable";
    for (std::size_t i = 0; i < doc_.lists.size(); ++i) {
      out_ += "{\\list\\listtemplateid" + std::to_string(i + 1);
      const auto& levels = doc_.lists[i].levels;
      // At most nine levels per list are written.
      for (std::size_t l = 0; l < levels.size() && l < 9; ++l) {
        const ListLevel& level = levels[l];
        const int nfc = LevelNfc(level.kind);
        out_ += "{\\listlevel\\levelnfc" + std::to_string(nfc) + "\\levelnfcn" + std::to_string(nfc) +
                "\\leveljc0\\levelfollow0\\levelstartat" + std::to_string(level.start);
        const bool numbered = level.kind != ListKind::Bullet && level.kind != ListKind::None;
        // The text length goes in one hex byte, so a numbered level keeps 254 characters plus its
        // number placeholder, a bullet 255.
        const std::string text = FirstCharacters(level.text, numbered ? 254 : 255);
        // Counts characters, not bytes: numbered text "." gives 2, written "\'02", then the level
        // index as the placeholder.
        const std::size_t length = CharacterCount(text) + (numbered ? 1 : 0);
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned>(length));
        out_ += "{\\leveltext";
        out_ += hex;
        if (numbered) {
          std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned>(l));
          out_ += hex;
        }
        AppendEscaped(out_, text);
        // "\'01" in \levelnumbers points at position 1, the placeholder right after the length
        // byte.
        out_ += numbered ? ";}{\\levelnumbers\\'01;}" : ";}{\\levelnumbers;}";
        // 720 twips per level with a 360 hanging first line: level 0 gets \li720, level 2 \li2160.
        out_ += "\\fi-360\\li" + std::to_string(720 * (l + 1)) + "}";
      }
      out_ += "\\listid" + std::to_string(i + 1) + "}";
    }
    out_ += "}{\\*\\listoverridetable";
    for (std::size_t i = 0; i < doc_.lists.size(); ++i) {
      // \ls is the list index plus one, the same number WriteParagraph writes.
      out_ += "{\\listoverride\\listid" + std::to_string(i + 1) + "\\listoverridecount0\\ls" + std::to_string(i + 1) +
              "}";
    }
    out_ += "}";
    out_ += kRtfLineEnd;
  }

  void WriteParagraph(const Paragraph& p, bool inTable, const char* end) {
    const ParaFormat& f = p.format;
    // \pard resets paragraph formatting, so only this paragraph's properties apply.
    out_ += "\\pard";
    if (inTable) out_ += "\\intbl";
    if (f.align == Align::Center) out_ += "\\qc";
    if (f.align == Align::Right) out_ += "\\qr";
    if (f.align == Align::Justify) out_ += "\\qj";
    // Number writes a word only for nonzero values, so zero indents and spacings are omitted.
    Number("\\li", f.leftIndent);
    Number("\\ri", f.rightIndent);
    Number("\\fi", f.firstIndent);
    Number("\\sb", f.spaceBefore);
    Number("\\sa", f.spaceAfter);
    Number("\\sl", f.lineSpacing);
    if (f.lineMultiple) out_ += "\\slmult1";
    for (const TabStop& t : f.tabs) {
      if (t.kind == TabKind::Center) out_ += "\\tqc";
      if (t.kind == TabKind::Right) out_ += "\\tqr";
      if (t.kind == TabKind::Decimal) out_ += "\\tqdec";
      static const char* const kLeaders[] = {"", "\\tldot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
      // Indexed by the leader's enum value; entry 0 writes nothing.
      out_ += kLeaders[static_cast<int>(t.leader)];
      out_ += (t.kind == TabKind::Bar ? "\\tb" : "\\tx") + std::to_string(t.position);
    }
    if (f.outlineLevel >= 0) out_ += "\\outlinelevel" + std::to_string(f.outlineLevel);
    if (f.shading) out_ += "\\cbpat" + std::to_string(ColorNumber(*f.shading));
    if (f.pageBreakBefore) out_ += "\\pagebb";
    if (f.keepTogether) out_ += "\\keep";
    if (f.keepWithNext) out_ += "\\keepn";
    // A list index outside the list table writes no \ls.
    if (f.list >= 0 && static_cast<std::size_t>(f.list) < doc_.lists.size()) out_ += "\\ls" + std::to_string(f.list + 1);
    if (f.listLevel != 0) out_ += "\\ilvl" + std::to_string(f.listLevel);
    // \plain resets character formatting, so runs need only differ from base_.
    out_ += "\\plain ";
    WriteItems(p.items);
    out_ += end;
    out_ += kRtfLineEnd;
  }

  void Number(const char* word, int value) {
    if (value != 0) out_ += word + std::to_string(value);
  }

  void WriteItems(const std::vector<Inline>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Inline& item = items[i];
      switch (item.kind) {
        case InlineKind::Text: {
          // Adjacent runs of one format are one run.
          const CharFormat format = Normal(item.format);
          std::string text = item.text;
          while (i + 1 < items.size() && items[i + 1].kind == InlineKind::Text &&
                 Normal(items[i + 1].format) == format) {
            text += items[++i].text;
          }
          WriteRun(format, text);
          break;
        }
        case InlineKind::Tab: out_ += "\\tab "; break;
        case InlineKind::LineBreak: out_ += "\\line "; break;
        case InlineKind::PageBreak: out_ += "\\page "; break;
        case InlineKind::BookmarkStart:
        case InlineKind::BookmarkEnd:
          out_ += item.kind == InlineKind::BookmarkStart ? "{\\*\\bkmkstart " : "{\\*\\bkmkend ";
          AppendEscaped(out_, item.text);
          out_ += "}";
          break;
        case InlineKind::Field:
          out_ += "{\\field{\\*\\fldinst ";
          AppendEscaped(out_, item.field->instruction);
          out_ += "}{\\fldrslt ";
          WriteItems(item.field->result);
          out_ += "}}";
          break;
        case InlineKind::Picture:
          WritePicture(*item.picture);
          break;
        case InlineKind::Opaque:
          // Opaque items are written as given, without escaping.
          out_ += item.text;
          break;
      }
    }
  }

  // A font outside the table is the default font.
  CharFormat Normal(CharFormat c) const {
    // Replaces a negative or too-large font index with base_'s font.
    if (c.font < 0 || static_cast<std::size_t>(c.font) >= doc_.fonts.size()) c.font = base_.font;
    return c;
  }

  void WriteRun(const CharFormat& c, const std::string& text) {
    if (text.empty()) return;
    CharFormat plain = base_;
    // A run in the default format is written bare, with no brace group.
    if (c == plain) {
      AppendEscaped(out_, text);
      return;
    }
    out_ += "{";
    if (c.font != base_.font) {
      out_ += "\\f" + std::to_string(c.font);
    }
    // The size is written only when it differs from kDefaultFontSize.
    if (c.size != kDefaultFontSize) out_ += "\\fs" + std::to_string(c.size);
    if (c.bold) out_ += "\\b";
    if (c.italic) out_ += "\\i";
    out_ += UnderlineWord(c.underline);
    if (c.strike) out_ += "\\strike";
    if (c.vertical == VerticalAlign::Superscript) out_ += "\\super";
    if (c.vertical == VerticalAlign::Subscript) out_ += "\\sub";
    if (c.caps) out_ += "\\caps";
    if (c.smallCaps) out_ += "\\scaps";
    if (c.protect) out_ += "\\protect";
    if (c.color) out_ += "\\cf" + std::to_string(ColorNumber(*c.color));
    if (c.background) out_ += "\\highlight" + std::to_string(ColorNumber(*c.background));
    if (c.hidden) out_ += "\\v";
    // The space ends the last control word so the text does not join it.
    out_ += " ";
    AppendEscaped(out_, text);
    out_ += "}";
  }

  void WritePicture(const Picture& p) {
    out_ += p.kind == PictureKind::Png ? "{\\pict\\pngblip" : "{\\pict\\jpegblip";
    out_ += "\\picw" + std::to_string(p.width) + "\\pich" + std::to_string(p.height) + "\\picwgoal" +
            std::to_string(p.goalWidth) + "\\pichgoal" + std::to_string(p.goalHeight);
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < p.data.size(); ++i) {
      // Data is written as hex, with a line end before each 64 bytes (128 hex digits).
      if (i % 64 == 0) out_ += kRtfLineEnd;
      const auto b = static_cast<unsigned char>(p.data[i]);
      out_.push_back(kHex[b >> 4]);
      out_.push_back(kHex[b & 15]);
    }
    out_ += "}";
  }

  void WriteTable(const Table& table) {
    for (const Row& row : table.rows) {
      // Each row repeats its whole definition before its cells' contents.
      out_ += "\\trowd\\trgaph" + std::to_string(row.gap) + "\\trleft" + std::to_string(row.leftEdge);
      for (const Cell& cell : row.cells) {
        if (cell.verticalMerge == Merge::First) out_ += "\\clvmgf";
        if (cell.verticalMerge == Merge::Continue) out_ += "\\clvmrg";
        if (cell.horizontalMerge == Merge::First) out_ += "\\clmgf";
        if (cell.horizontalMerge == Merge::Continue) out_ += "\\clmrg";
        WriteBorder("\\clbrdrt", cell.top);
        WriteBorder("\\clbrdrl", cell.left);
        WriteBorder("\\clbrdrb", cell.bottom);
        WriteBorder("\\clbrdrr", cell.right);
        if (cell.shading) out_ += "\\clcbpat" + std::to_string(ColorNumber(*cell.shading));
        out_ += "\\cellx" + std::to_string(cell.rightEdge);
      }
      out_ += kRtfLineEnd;
      for (const Cell& cell : row.cells) {
        if (cell.paragraphs.empty()) {
          // An empty cell still gets one empty paragraph, so every cell ends with \cell.
          WriteParagraph(Paragraph{}, true, "\\cell");
          continue;
        }
        for (std::size_t i = 0; i < cell.paragraphs.size(); ++i) {
          // The last paragraph of a cell ends with \cell, earlier ones with \par.
          WriteParagraph(cell.paragraphs[i], true, i + 1 == cell.paragraphs.size() ? "\\cell" : "\\par");
        }
      }
      out_ += "\\row";
      out_ += kRtfLineEnd;
    }
  }

  void WriteBorder(const char* side, const Border& b) {
    // A default border writes nothing.
    if (b == Border{}) return;
    out_ += side;
    out_ += BorderWord(b.style);
    if (b.width != 0) out_ += "\\brdrw" + std::to_string(b.width);
    if (b.color) out_ += "\\brdrcf" + std::to_string(ColorNumber(*b.color));
  }

  // Held by reference, so the document must outlive the writer, as it does within Write.
  const Document& doc_;
  CharFormat base_;
  std::string out_;
  std::vector<Rgb> colors_;
  std::map<std::tuple<int, int, int>, int> colorIndex_;
};

}  // namespace

std::string RtfWriter::Write(const Document& doc) { return TRtfWriter(doc).Run(); }

}  // namespace lumora::rtf
