/*
 * Merges documents and builds paragraph content. AppendDocument first maps each font and list of
 * the source to an index in the target, keeping the maps in Renumber. It then copies every block
 * and rewrites its font and list numbers through those maps, copying fields first so the source
 * keeps its own. AppendText splits typed text into runs, line breaks and tabs, while the bookmark
 * and index-entry helpers insert special inline items.
 */
#include "platform/richtext/document_compose.h"

#include <vector>

#include "platform/richtext/rtf_escape.h"

namespace lumora::rtf {

namespace {

// Only ASCII A-Z is folded; other bytes, UTF-8 ones included, must match exactly.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The font and list numbers of one appended document in the receiving one.
struct Renumber {
  // Index i holds the receiving document's number for font i (list i) of the appended document.
  std::vector<int> fonts;
  std::vector<int> lists;

  // A number outside the map, -1 included, becomes -1.
  int font(int f) const { return f >= 0 && static_cast<std::size_t>(f) < fonts.size() ? fonts[f] : -1; }
  int list(int l) const { return l >= 0 && static_cast<std::size_t>(l) < lists.size() ? lists[l] : -1; }

  // Only Text runs carry a font, and a run whose font is negative takes defaultFont. Field results
  // and opaque groups are walked recursively.
  void items(std::vector<Inline>& list, int defaultFont) const {
    for (Inline& item : list) {
      if (item.kind == InlineKind::Text) item.format.font = item.format.font < 0 ? defaultFont : font(item.format.font);
      if (item.kind == InlineKind::Field && item.field) {
        // Fields are shared between copies of a document; renumber a copy.
        item.field = std::make_shared<Field>(*item.field);
        items(item.field->result, defaultFont);
      }
      if (item.kind == InlineKind::Opaque) items(item.result, defaultFont);
    }
  }
  void paragraph(Paragraph& p, int defaultFont) const {
    // A paragraph outside any list keeps -1, since list(-1) is -1.
    p.format.list = list(p.format.list);
    items(p.items, defaultFont);
  }
};

}  // namespace

// The search is linear. A missing name is appended with family "nil" and its new index returned,
// so "Arial" and then "ARIAL" add only one font.
int FontIndexOf(Document& doc, std::string_view name) {
  if (name.empty()) return doc.fonts.empty() ? -1 : 0;
  for (std::size_t i = 0; i < doc.fonts.size(); ++i)
    if (SameNameIgnoringCase(doc.fonts[i].name, name)) return static_cast<int>(i);
  Font f;
  f.name = std::string(name);
  f.family = "nil";
  doc.fonts.push_back(std::move(f));
  return static_cast<int>(doc.fonts.size() - 1);
}

void AppendDocument(Document& into, const Document& from) {
  Renumber r;
  for (const Font& f : from.fonts) {
    int found = -1;
    for (std::size_t i = 0; i < into.fonts.size() && found < 0; ++i)
      if (into.fonts[i] == f) found = static_cast<int>(i);
    if (found < 0) {
      into.fonts.push_back(f);
      found = static_cast<int>(into.fonts.size() - 1);
    }
    r.fonts.push_back(found);
  }
  // Lists are never merged; each is appended and numbered after those already present.
  for (const List& l : from.lists) {
    into.lists.push_back(l);
    r.lists.push_back(static_cast<int>(into.lists.size() - 1));
  }
  // A run without a font in a document with fonts takes the receiving
  // document's font 0, as it would have read.
  const int defaultFont = into.fonts.empty() ? -1 : 0;
  // Each block is taken by value, so from stays untouched; the copy is renumbered and then moved
  // in.
  for (Block block : from.blocks) {
    if (auto* p = std::get_if<Paragraph>(&block)) {
      r.paragraph(*p, defaultFont);
    } else {
      for (Row& row : std::get<Table>(block).rows)
        for (Cell& cell : row.cells)
          for (Paragraph& cp : cell.paragraphs) r.paragraph(cp, defaultFont);
    }
    into.blocks.push_back(std::move(block));
  }
}

void AppendText(std::vector<Inline>& items, std::string_view text, const CharFormat& format) {
  // A run extends the last item when that item is Text in the same format, so no two adjacent runs
  // ever share a format.
  auto addRun = [&](std::string_view run) {
    if (run.empty()) return;
    if (!items.empty() && items.back().kind == InlineKind::Text && items.back().format == format) {
      items.back().text.append(run);
      return;
    }
    Inline item;
    item.kind = InlineKind::Text;
    item.format = format;
    item.text = std::string(run);
    items.push_back(std::move(item));
  };
  auto addItem = [&](InlineKind kind) {
    Inline item;
    item.kind = kind;
    items.push_back(std::move(item));
  };
  std::string run;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Every byte from 0x20 up except 0x7F belongs to the run, UTF-8 lead and trail bytes included.
    if (c >= 0x20 && c != 0x7F) {
      run += static_cast<char>(c);
      continue;
    }
    // A control character closes the run. A dropped one still splits it, but addRun merges the
    // halves again, so "a", 0x01, "b" yields the single run "ab".
    addRun(run);
    run.clear();
    if (c == '\r') {
      // CR LF counts as one break: "a\r\nb" gives Text a, LineBreak, Text b.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      addItem(InlineKind::LineBreak);
    } else if (c == '\n') {
      addItem(InlineKind::LineBreak);
    } else if (c == '\t') {
      addItem(InlineKind::Tab);
    }
  }
  addRun(run);
}

void AppendText(Paragraph& paragraph, std::string_view text, const CharFormat& format) {
  AppendText(paragraph.items, text, format);
}

Paragraph TextParagraph(std::string_view text, const CharFormat& format, const ParaFormat& paraFormat) {
  Paragraph p;
  p.format = paraFormat;
  AppendText(p, text, format);
  return p;
}

void SurroundWithBookmarks(Document& doc, std::string_view startName, std::string_view endName,
                           std::vector<Inline> before, const ParaFormat& para) {
  Inline start;
  start.kind = InlineKind::BookmarkStart;
  start.text = std::string(startName);
  before.push_back(std::move(start));
  // After these two checks the document both starts and ends with a paragraph. An empty document
  // gets one paragraph, which carries both the start and the end.
  if (doc.blocks.empty() || !std::holds_alternative<Paragraph>(doc.blocks.front()))
    doc.blocks.insert(doc.blocks.begin(), Paragraph{para, {}});
  auto& first = std::get<Paragraph>(doc.blocks.front()).items;
  // The before items and the bookmark start go ahead of everything already in that paragraph, in
  // their given order.
  first.insert(first.begin(), before.begin(), before.end());
  if (!std::holds_alternative<Paragraph>(doc.blocks.back())) doc.blocks.emplace_back(Paragraph{para, {}});
  Inline end;
  end.kind = InlineKind::BookmarkEnd;
  end.text = std::string(endName);
  std::get<Paragraph>(doc.blocks.back()).items.push_back(std::move(end));
}

Inline IndexEntryItem(std::string_view term, std::string_view bookmark) {
  std::string group = "{\\xe \\v ";
  std::size_t from = 0;
  // The term is escaped piece by piece between colons, with "\:" for each colon: "Art:Modern"
  // escapes "Art" and "Modern" with "\:" between. A trailing colon leaves an empty last piece.
  for (;;) {
    const std::size_t colon = term.find(':', from);
    AppendEscaped(group, term.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) break;
    group += "\\:";
    from = colon + 1;
  }
  group += "{\\rxe ";
  AppendEscaped(group, bookmark);
  group += "}}";
  Inline item;
  // The whole group is kept in text, and the item's result stays empty.
  item.kind = InlineKind::Opaque;
  item.text = std::move(group);
  return item;
}

}  // namespace lumora::rtf
