/*
 * Builds the Draft tab's document and writes its edits back into the notes. GenerateDraft lays out
 * each placed note as a bold title paragraph, then the note's rich text inside a start/end
 * bookmark pair named from the note's id, then an empty paragraph. It also returns the list of
 * placed ids that SaveDraft is given. SaveDraft calls DraftNoteContent for each id, which finds
 * the pair of bookmarks with the same names in top-level paragraphs only. It then copies what lies
 * between them into a document of its own.
 */
#include "app/notes/compile/draft_document.h"

#include <set>

#include "app/notes/compile/compile_job.h"
#include "app/notes/editor_rules.h"
#include "platform/richtext/document_compose.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_error.h"
#include "platform/richtext/rtf_writer.h"

namespace lumora::notes {

namespace {

// rfind(prefix, 0) == 0 is a prefix test. Either prefix on either bookmark kind counts, so a
// start-kind bookmark named "NoteIDEnd=…" still matches.
bool IsDraftMarker(const rtf::Inline& item) {
  return (item.kind == rtf::InlineKind::BookmarkStart || item.kind == rtf::InlineKind::BookmarkEnd) &&
         (item.text.rfind(kDraftStartPrefix, 0) == 0 || item.text.rfind(kDraftEndPrefix, 0) == 0);
}

// A marker's position: an index into draft.blocks and an index into that paragraph's items.
struct Place {
  std::size_t block = 0;
  std::size_t item = 0;
};

}  // namespace

DraftDocument GenerateDraft(const CompositionOutline& outline, DraftMode mode, const std::vector<int>& userSelection,
                            NoteStore& notes) {
  DraftDocument draft;
  // Rows with no outline entry or no stored note are skipped entirely, so they add nothing to
  // noteIds or nodes.
  for (int linkId : DraftRows(outline, mode, userSelection)) {
    const OutlineRow* row = outline.row(linkId);
    if (!row) continue;
    const std::optional<FieldTexts> note = notes.note(row->noteId);
    if (!note) continue;
    draft.noteIds.push_back(row->noteId);
    ++draft.nodes;
    rtf::CharFormat title;
    title.bold = true;
    // The title sits outside the bookmarks, so DraftNoteContent never returns it and edits to it
    // are not saved.
    draft.document.blocks.emplace_back(rtf::TextParagraph(FieldText(*note, "Title"), title));
    const std::string& stored = FieldText(*note, "Note");
    rtf::Document text;
    try {
      text = RichTextDocument(stored);
    } catch (const rtf::RtfError&) {
      // Unreadable rich text is shown as it is stored, never dropped.
      text = rtf::Document{};
      text.blocks.emplace_back(rtf::TextParagraph(stored, {}));
    }
    // An empty stored Note gives no blocks, even if parsing or the fallback above produced a
    // paragraph.
    if (stored.empty()) text.blocks.clear();
    const std::string id = std::to_string(row->noteId);
    // For note 42 the names are "NoteIDStart=42" and "NoteIDEnd=42", the same names
    // DraftNoteContent builds.
    rtf::SurroundWithBookmarks(text, kDraftStartPrefix + id, kDraftEndPrefix + id);
    rtf::AppendDocument(draft.document, text);
    // Separates this note's end marker from the next note's bold title.
    draft.document.blocks.emplace_back(rtf::Paragraph{});
  }
  return draft;
}

std::string DraftStatusLine(int nodes, int pages, int words) {
  return "Nodes: " + std::to_string(nodes) + "  |  Pages: " + std::to_string(pages) +
         "  |  Words: " + std::to_string(words);
}

int DraftWordCount(const rtf::Document& draft) { return wordCount(rtf::PlainText(draft)); }

std::optional<rtf::Document> DraftNoteContent(const rtf::Document& draft, int noteId) {
  const std::string startName = kDraftStartPrefix + std::to_string(noteId);
  const std::string endName = kDraftEndPrefix + std::to_string(noteId);
  std::optional<Place> start, end;
  // The first start marker, then the first end marker after it; any other
  // draft marker between them means the pair is broken.
  for (std::size_t b = 0; b < draft.blocks.size() && !end; ++b) {
    const auto* p = std::get_if<rtf::Paragraph>(&draft.blocks[b]);
    if (!p) continue;
    for (std::size_t i = 0; i < p->items.size(); ++i) {
      const rtf::Inline& item = p->items[i];
      // Until the start is found every item is passed over, other draft markers included, so an
      // end marker seen before the start does not count.
      if (!start) {
        if (item.kind == rtf::InlineKind::BookmarkStart && item.text == startName) start = Place{b, i};
        continue;
      }
      if (item.kind == rtf::InlineKind::BookmarkEnd && item.text == endName) {
        end = Place{b, i};
        break;
      }
      // This also rejects a second start marker of the same note, or another note's marker, lying
      // inside the pair.
      if (IsDraftMarker(item)) return std::nullopt;
    }
  }
  // Covers no start at all, and a start with no matching end after it.
  if (!start || !end) return std::nullopt;

  rtf::Document out;
  // Copied so that font and list indices in the copied formats and items still resolve.
  out.fonts = draft.fonts;
  out.lists = draft.lists;
  // Copies items [from, to) of paragraph b under that paragraph's own format. b is always a block
  // where a marker was found, so it holds a Paragraph.
  auto part = [&](std::size_t b, std::size_t from, std::size_t to) {
    const auto& p = std::get<rtf::Paragraph>(draft.blocks[b]);
    rtf::Paragraph piece;
    piece.format = p.format;
    piece.items.assign(p.items.begin() + static_cast<std::ptrdiff_t>(from),
                       p.items.begin() + static_cast<std::ptrdiff_t>(to));
    return piece;
  };
  if (start->block == end->block) {
    // Both markers in one paragraph: start at 0 and end at 4 keep items 1 to 3. Adjacent markers
    // still give one empty paragraph.
    out.blocks.emplace_back(part(start->block, start->item + 1, end->item));
    return out;
  }
  const auto& first = std::get<rtf::Paragraph>(draft.blocks[start->block]);
  // If the start marker is its paragraph's last item, no leading piece is added.
  if (start->item + 1 < first.items.size()) out.blocks.emplace_back(part(start->block, start->item + 1, first.items.size()));
  // Blocks lying wholly between the markers, tables included, are copied whole.
  for (std::size_t b = start->block + 1; b < end->block; ++b) out.blocks.push_back(draft.blocks[b]);
  // If the end marker is its paragraph's first item, no trailing piece is added.
  if (end->item > 0) out.blocks.emplace_back(part(end->block, 0, end->item));
  return out;
}

DraftSaveResult SaveDraft(const rtf::Document& draft, const std::vector<int>& noteIds, NoteStore& notes) {
  DraftSaveResult result;
  std::set<int> done;
  for (int id : noteIds) {
    // A repeated id is handled once, from the first marker pair found.
    if (!done.insert(id).second) continue;
    const std::optional<rtf::Document> content = DraftNoteContent(draft, id);
    if (!content) {
      result.skipped.push_back(id);
      continue;
    }
    // Only the "Note" field is written, as RTF serialized from the extracted content.
    notes.update(id, {{"Note", rtf::RtfWriter().Write(*content)}});
    result.saved.push_back(id);
  }
  return result;
}

}  // namespace lumora::notes
