#pragma once
// rtf::Document: the small model of a rich-text document that the reader
// fills, the writer writes and PlainText reads. Text is UTF-8. Lengths and
// positions are in twips (1/1440 inch), font sizes in half-points, as in
// RTF itself.
//
// A document is a font table, a list table and a sequence of blocks, each a
// paragraph or a table. A paragraph holds inline items: text runs with
// their character format, tabs, breaks, bookmarks, fields, pictures and
// opaque groups kept byte for byte. Invariants the reader keeps and the
// writer relies on:
//   1. No two adjacent text runs of one paragraph (or field result) have
//      the same format; no text run is empty.
//   2. Text holds no control characters below U+0020 (a tab is an item).
//   3. A run's font is an index into fonts, or -1 when fonts is empty.
//   4. A paragraph's list is an index into lists, or -1.
// Colours are values, not indices: the writer builds its colour table from
// the colours in use.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumora::rtf {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct Font {
  std::string name;      // the family name, "Times New Roman"
  std::string family;    // the \f family word without "f": "roman", "swiss", "nil" ...
  int charset = 0;       // \fcharset
  bool operator==(const Font&) const = default;
};

enum class Underline { None, Single, Double, Dotted, Dashed, Words, Thick, Wave };
enum class VerticalAlign { Normal, Superscript, Subscript };

inline constexpr int kDefaultFontSize = 24;  // half-points: 12 pt

struct CharFormat {
  int font = -1;
  int size = kDefaultFontSize;
  bool bold = false;
  bool italic = false;
  Underline underline = Underline::None;
  bool strike = false;
  VerticalAlign vertical = VerticalAlign::Normal;
  bool caps = false;
  bool smallCaps = false;
  bool hidden = false;     // \v
  bool protect = false;    // \protect
  std::optional<Rgb> color;       // \cf; none: automatic
  std::optional<Rgb> background;  // \cb or \highlight
  bool operator==(const CharFormat&) const = default;
};

enum class Align { Left, Center, Right, Justify };
enum class TabKind { Left, Center, Right, Decimal, Bar };
enum class TabLeader { None, Dots, Hyphens, Underline, Thick, Equals };

struct TabStop {
  int position = 0;
  TabKind kind = TabKind::Left;
  TabLeader leader = TabLeader::None;
  bool operator==(const TabStop&) const = default;
};

struct ParaFormat {
  Align align = Align::Left;
  int leftIndent = 0;    // \li
  int rightIndent = 0;   // \ri
  int firstIndent = 0;   // \fi
  int spaceBefore = 0;   // \sb
  int spaceAfter = 0;    // \sa
  int lineSpacing = 0;   // \sl: 0 single; > 0 at least, < 0 exactly
  bool lineMultiple = false;  // \slmult1: lineSpacing in 240ths of a line
  std::vector<TabStop> tabs;
  int outlineLevel = -1;  // \outlinelevel 0-8; -1 body text
  std::optional<Rgb> shading;  // \cbpat
  bool pageBreakBefore = false;  // \pagebb
  bool keepTogether = false;     // \keep
  bool keepWithNext = false;     // \keepn
  int list = -1;       // index into Document::lists
  int listLevel = 0;   // \ilvl
  bool operator==(const ParaFormat&) const = default;
};

enum class ListKind { Bullet, Decimal, UpperRoman, LowerRoman, UpperLetter, LowerLetter, None };

struct ListLevel {
  ListKind kind = ListKind::Bullet;
  int start = 1;
  std::string text;  // the bullet character, or the text after the number (".")
  bool operator==(const ListLevel&) const = default;
};

struct List {
  std::vector<ListLevel> levels;  // level 0 first; at most 9
  bool operator==(const List&) const = default;
};

enum class PictureKind { Png, Jpeg };

struct Picture {
  PictureKind kind = PictureKind::Png;
  std::string data;      // the image file's bytes
  int width = 0;         // \picw, \pich: the picture's own size
  int height = 0;
  int goalWidth = 0;     // \picwgoal, \pichgoal: the size shown, in twips
  int goalHeight = 0;
  bool operator==(const Picture&) const = default;
};

struct Inline;

struct Field {
  std::string instruction;      // \fldinst text, "HYPERLINK \"https://example.org\""
  std::vector<Inline> result;   // \fldrslt; a paragraph end inside it is a line break
  bool operator==(const Field&) const;
};

enum class InlineKind { Text, Tab, LineBreak, PageBreak, BookmarkStart, BookmarkEnd, Field, Picture, Opaque };

struct Inline {
  InlineKind kind = InlineKind::Text;
  CharFormat format;    // Text
  std::string text;     // Text: the text; bookmarks: the name; Opaque: the group's RTF, braces included
  std::shared_ptr<Field> field;        // Field
  std::shared_ptr<Picture> picture;    // Picture
  std::vector<Inline> result;          // Opaque: the text an object or shape shows (\result, \shprslt)
  bool operator==(const Inline& other) const;
};

struct Paragraph {
  ParaFormat format;
  std::vector<Inline> items;
  bool operator==(const Paragraph&) const = default;
};

enum class BorderStyle { None, Single, Double, Dotted, Dashed, Thick };

struct Border {
  BorderStyle style = BorderStyle::None;
  int width = 0;   // \brdrw, twips
  std::optional<Rgb> color;
  bool operator==(const Border&) const = default;
};

enum class Merge { None, First, Continue };

struct Cell {
  int rightEdge = 0;  // \cellx
  Merge horizontalMerge = Merge::None;  // \clmgf, \clmrg
  Merge verticalMerge = Merge::None;    // \clvmgf, \clvmrg
  Border top, left, bottom, right;
  std::optional<Rgb> shading;  // \clcbpat
  std::vector<Paragraph> paragraphs;
  bool operator==(const Cell&) const = default;
};

struct Row {
  int leftEdge = 0;   // \trleft
  int gap = 0;        // \trgaph
  std::vector<Cell> cells;
  bool operator==(const Row&) const = default;
};

struct Table {
  std::vector<Row> rows;
  bool operator==(const Table&) const = default;
};

using Block = std::variant<Paragraph, Table>;

struct Warning {
  std::string message;
  std::uint64_t offset = 0;
};

struct Document {
  std::vector<Font> fonts;
  std::vector<List> lists;
  std::vector<Block> blocks;
  // What the reader tolerated (a missing closing brace, text after the
  // document). Not part of the document's content: == ignores it.
  std::vector<Warning> warnings;

  bool operator==(const Document& other) const {
    return fonts == other.fonts && lists == other.lists && blocks == other.blocks;
  }
};

// Hyperlink fields: HYPERLINK "address" \l "bookmark".
struct Hyperlink {
  std::string address;
  std::string bookmark;
};
// The address and bookmark of a HYPERLINK instruction; nullopt for any
// other field.
std::optional<Hyperlink> ParseHyperlink(const std::string& instruction);
// The field's type: the instruction's first word in upper case ("TOC",
// "XE", "HYPERLINK").
std::string FieldType(const std::string& instruction);

}  // namespace lumora::rtf
