/*
 * Flattens a Document into lines of plain text. PlainTextLines starts a line for each paragraph
 * and for each table row; a row's cells are joined by tabs and a cell's paragraphs by spaces.
 * Lines::Items appends inline content to the current last line. PlainText ends every line with
 * "\n", and RtfToLines reads RTF through RtfReader or splits other text at line ends.
 */
#include "platform/richtext/plain_text.h"

#include "platform/richtext/rtf_reader.h"

namespace lumora::rtf {

namespace {

class Lines {
 public:
  Lines(const PlainTextOptions& options, std::vector<std::string>& out) : options_(options), out_(out) {}

  void Paragraph(const rtf::Paragraph& p) {
    // An empty paragraph still yields an empty line.
    out_.emplace_back();
    Items(p.items);
  }

  void Row(const rtf::Row& row) {
    out_.emplace_back();
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      if (c > 0) out_.back().push_back('\t');
      const auto& paragraphs = row.cells[c].paragraphs;
      for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) out_.back().push_back(' ');
        Items(paragraphs[i].items);
      }
    }
  }

 private:
  void Items(const std::vector<Inline>& items) {
    for (const Inline& item : items) {
      switch (item.kind) {
        case InlineKind::Text:
          // Hidden text appears only when includeHidden is set.
          if (!item.format.hidden || options_.includeHidden) out_.back() += item.text;
          break;
        case InlineKind::Tab:
          out_.back().push_back('\t');
          break;
        case InlineKind::LineBreak:
        case InlineKind::PageBreak:
          // With lineBreaksAsLines a break starts a new line, and later text, even in the same
          // table row, lands there. Otherwise the break is a space.
          if (options_.lineBreaksAsLines) out_.emplace_back();
          else out_.back().push_back(' ');
          break;
        case InlineKind::Field:
          // The instruction comes first, then a space, then the result's text.
          if (options_.includeFieldInstructions) out_.back() += item.field->instruction + " ";
          Items(item.field->result);
          break;
        case InlineKind::Opaque:
          Items(item.result);
          break;
        // Bookmarks and pictures add nothing.
        default:
          break;
      }
    }
  }

  const PlainTextOptions& options_;
  std::vector<std::string>& out_;
};

}  // namespace

std::vector<std::string> PlainTextLines(const Document& doc, const PlainTextOptions& options) {
  std::vector<std::string> out;
  Lines lines(options, out);
  for (const Block& block : doc.blocks) {
    if (const auto* p = std::get_if<Paragraph>(&block)) {
      lines.Paragraph(*p);
    } else {
      for (const Row& row : std::get<Table>(block).rows) lines.Row(row);
    }
  }
  return out;
}

std::string PlainText(const Document& doc, const PlainTextOptions& options) {
  std::string text;
  // Every line, the last included, ends with "\n"; an empty document gives an empty string.
  for (const std::string& line : PlainTextLines(doc, options)) text += line + "\n";
  return text;
}

std::vector<std::string> RtfToLines(std::string_view bytes) {
  // Only text that LooksLikeRtf accepts is parsed; anything else is split as plain lines below.
  if (LooksLikeRtf(bytes)) return PlainTextLines(RtfReader().Read(bytes));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.emplace_back(bytes.substr(start, i - start));
      // CR LF counts as one break, and a lone CR or LF also ends a line, so "a\r\rb" gives "a",
      // "", "b".
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Text after the last break becomes a line only when it is not empty: "a\nb\n" gives two lines,
  // and empty input gives none.
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

}  // namespace lumora::rtf
