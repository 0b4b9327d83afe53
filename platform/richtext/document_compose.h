#pragma once
// Building one rtf::Document out of others: what the composition's compile
// and draft do when they put notes, sections and formatted entries one after
// another. A document appended to another brings its fonts and lists along;
// its runs and paragraphs are renumbered to the fonts and lists of the
// document they land in, so the invariants of rtf_document.h hold for the
// result (fonts and lists are indices of the receiving document).
//
// Also the text helpers that keep invariant 2 (no control characters in a
// run): typed text goes in through AppendText, which turns line feeds into
// line breaks and tabs into tab items and merges a run into the one before
// it when the format is the same (invariant 1).

#include <string>
#include <string_view>

#include "platform/richtext/rtf_document.h"

namespace lumora::rtf {

// The index of the font with that name (compared without regard to ASCII
// case), added to the font table when missing. An empty name gives -1 when
// the table is empty, else font 0.
int FontIndexOf(Document& doc, std::string_view name);

// Appends every block of from to into, fonts and lists renumbered.
void AppendDocument(Document& into, const Document& from);

// The paragraph's items with text added in format: CR LF, CR and LF become
// line breaks, a tab a tab item, other control characters are left out.
void AppendText(Paragraph& paragraph, std::string_view text, const CharFormat& format);
void AppendText(std::vector<Inline>& items, std::string_view text, const CharFormat& format);

// A paragraph holding the text in format.
Paragraph TextParagraph(std::string_view text, const CharFormat& format, const ParaFormat& paraFormat = {});

// Calls fn for every paragraph of the document, those in table cells too.
template <typename Fn>
void ForEachParagraph(Document& doc, Fn&& fn) {
  for (Block& block : doc.blocks) {
    if (auto* p = std::get_if<Paragraph>(&block)) {
      fn(*p);
    } else {
      for (Row& row : std::get<Table>(block).rows)
        for (Cell& cell : row.cells)
          for (Paragraph& cp : cell.paragraphs) fn(cp);
    }
  }
}

// Calls fn for every text run of the items, those in field results too.
template <typename Fn>
void ForEachRun(std::vector<Inline>& items, Fn&& fn) {
  for (Inline& item : items) {
    if (item.kind == InlineKind::Text) fn(item);
    if (item.kind == InlineKind::Field && item.field) ForEachRun(item.field->result, fn);
  }
}

// Puts a bookmark start named startName (after the items of before) ahead
// of the document's first item and a bookmark end named endName after its
// last. A document that is empty, or starts or ends with a table, gets a
// paragraph in format para for them.
void SurroundWithBookmarks(Document& doc, std::string_view startName, std::string_view endName,
                           std::vector<Inline> before = {}, const ParaFormat& para = {});

// An index entry of a word processor: {\xe \v TERM{\rxe BOOKMARK}} written
// as an opaque group of the writer. The term is escaped as text; a ":"
// (the sub-entry separator of index entries) is written as "\:", so "Art:
// Modern" files under "Art" as "Modern". The bookmark names the page range.
Inline IndexEntryItem(std::string_view term, std::string_view bookmark);

}  // namespace lumora::rtf
