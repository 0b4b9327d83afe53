#pragma once
// The Draft tab's document without the editor: the notes of the outline
// placed one after another, and the edits made in that document written
// back into the notes.
//
// A generated draft holds, for each placed row in outline order:
//   [title paragraph, in bold]
//   {bookmark "NoteIDStart=<id>"} the note's rich text {bookmark "NoteIDEnd=<id>"}
//   [an empty paragraph]
// The start bookmark opens the note's first paragraph and the end bookmark
// closes its last (a note that begins or ends with a table gets a paragraph
// of its own for them). Bold is the one attribute that sets a title apart;
// the title is not part of the note's text, so editing it changes nothing.
//
// Saving reads, for each Note_ID of the draft list, the content from its
// first "NoteIDStart=" bookmark to the first "NoteIDEnd=" bookmark after it
// (the first pair of a note placed twice) and posts it as the note's rich
// text through the note store (its handlers stamp, index and relink). A
// note whose start or end is missing, or whose end comes first, is skipped
// and reported: it never receives text from outside its own markers.
// Markers are looked for in the document's own paragraphs (not inside
// table cells).

#include <string>
#include <vector>

#include "app/notes/composition/composition_outline.h"
#include "app/notes/composition/draft_find.h"
#include "platform/richtext/rtf_document.h"

namespace lumora::notes {

inline constexpr const char* kDraftStartPrefix = "NoteIDStart=";
inline constexpr const char* kDraftEndPrefix = "NoteIDEnd=";

struct DraftDocument {
  rtf::Document document;
  // The draft list: the Note_IDs placed, in draft order.
  std::vector<int> noteIds;
  // Outline rows placed (a row whose note no longer exists is not placed).
  int nodes = 0;
};

// Generates the draft of the rows the mode selects (userSelection for
// "Selected"). A note's rich text that cannot be read is placed as its
// plain text.
DraftDocument GenerateDraft(const CompositionOutline& outline, DraftMode mode, const std::vector<int>& userSelection,
                            NoteStore& notes);

// "Nodes: n  |  Pages: p  |  Words: w".
std::string DraftStatusLine(int nodes, int pages, int words);
// The words of the draft's text.
int DraftWordCount(const rtf::Document& draft);

// The content between a note's markers as a document of its own (the
// draft's fonts and lists); nullopt when the markers are missing or out of
// order.
std::optional<rtf::Document> DraftNoteContent(const rtf::Document& draft, int noteId);

struct DraftSaveResult {
  std::vector<int> saved;
  std::vector<int> skipped;  // markers missing or out of order
};
// Writes every listed note's content back (each note once, in list order).
DraftSaveResult SaveDraft(const rtf::Document& draft, const std::vector<int>& noteIds, NoteStore& notes);

}  // namespace lumora::notes
