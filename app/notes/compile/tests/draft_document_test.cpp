// The draft document: generated from the outline with a pair of markers
// per note, and written back into the notes between their markers only.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/notes/compile/draft_document.h"
#include "app/notes/compile/tests/compile_fixture.h"
#include "platform/richtext/document_compose.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"

namespace lumora::notes::testing {
namespace {

// The suite takes the name of the type it tests.
using DraftDocument = CompileTest;

std::string NoteText(NoteStore& notes, int id) {
  // Reads the note's Note field as RTF and returns its plain text, where each paragraph ends in
  // "\n".
  return rtf::PlainText(rtf::RtfReader().Read(FieldText(*notes.note(id), "Note")));
}

// Replaces the first text run that holds from by one holding to.
bool EditText(rtf::Document& doc, const std::string& from, const std::string& to) {
  // The done flag lets only the first matching run change; later runs are still visited but
  // skipped. A false return lets callers catch fixture text that no longer matches.
  bool done = false;
  rtf::ForEachParagraph(doc, [&](rtf::Paragraph& p) {
    rtf::ForEachRun(p.items, [&](rtf::Inline& run) {
      const std::size_t at = run.text.find(from);
      if (done || at == std::string::npos) return;
      run.text.replace(at, from.size(), to);
      done = true;
    });
  });
  return done;
}

// Removes the bookmark of that name.
void DropMarker(rtf::Document& doc, const std::string& name) {
  // Removes both the start and the end inline of that name, in every paragraph.
  rtf::ForEachParagraph(doc, [&](rtf::Paragraph& p) {
    std::erase_if(p.items, [&](const rtf::Inline& i) {
      return (i.kind == rtf::InlineKind::BookmarkStart || i.kind == rtf::InlineKind::BookmarkEnd) && i.text == name;
    });
  });
}

TEST_F(DraftDocument, GeneratesTitlesMarkersAndNotesInOutlineOrder) {
  const notes::DraftDocument all = GenerateDraft(Outline(), DraftMode::All, {}, *NoteRows);
  EXPECT_EQ(all.noteIds, (std::vector<int>{NoteId("Intro"), NoteId("Background"), NoteId("Scope"), NoteId("Methods"),
                                           NoteId("Appendix"), NoteId("Results")}));
  EXPECT_EQ(all.nodes, 6);
  // The first block is the note's title alone, in bold. The next block opens with the note's start
  // marker.
  const auto& title = std::get<rtf::Paragraph>(all.document.blocks[0]);
  ASSERT_EQ(title.items.size(), 1u);
  EXPECT_EQ(title.items[0].text, "Intro");
  EXPECT_TRUE(title.items[0].format.bold);
  const auto& first = std::get<rtf::Paragraph>(all.document.blocks[1]);
  EXPECT_EQ(first.items[0].kind, rtf::InlineKind::BookmarkStart);
  EXPECT_EQ(first.items[0].text, "NoteIDStart=" + std::to_string(NoteId("Intro")));
  const std::string text = rtf::PlainText(all.document);
  // A note's text follows its title line, and a blank line comes before the next title.
  EXPECT_NE(text.find("Intro\nThe rivers of the plain.\nFirst bank\nSecond bank\n\nBackground\n"), std::string::npos)
      << text;
  // Scope starts with a table: its markers are in paragraphs of their own
  // and the table is whole between them.
  const auto scope = DraftNoteContent(all.document, NoteId("Scope"));
  ASSERT_TRUE(scope);
  EXPECT_TRUE(std::holds_alternative<rtf::Table>(scope->blocks.front()));

  // AllExportable gives 5 nodes, and AllUnExportable gives only Appendix.
  EXPECT_EQ(GenerateDraft(Outline(), DraftMode::AllExportable, {}, *NoteRows).nodes, 5);
  EXPECT_EQ(GenerateDraft(Outline(), DraftMode::AllUnExportable, {}, *NoteRows).noteIds,
            std::vector<int>{NoteId("Appendix")});
  // Selected mode with no rows gives an empty document, zero nodes and zero words.
  const notes::DraftDocument none = GenerateDraft(Outline(), DraftMode::Selected, {}, *NoteRows);
  EXPECT_TRUE(none.document.blocks.empty());
  // The page count is supplied by the caller; the word count is taken from the document.
  EXPECT_EQ(DraftStatusLine(none.nodes, 1, DraftWordCount(none.document)), "Nodes: 0  |  Pages: 1  |  Words: 0");
  EXPECT_EQ(DraftStatusLine(6, 2, 40), "Nodes: 6  |  Pages: 2  |  Words: 40");
  EXPECT_GT(DraftWordCount(all.document), 20);
}

TEST_F(DraftDocument, SaveChangesOnlyTheNoteBetweenItsMarkers) {
  notes::DraftDocument draft = GenerateDraft(Outline(), DraftMode::All, {}, *NoteRows);
  std::map<int, std::string> before;
  for (int id : draft.noteIds) before[id] = FieldText(*NoteRows->note(id), "Note");
  ASSERT_TRUE(EditText(draft.document, "the delta grows", "the delta shrinks"));
  // The title line lies outside the note's markers, so this edit must not reach the Title field.
  ASSERT_TRUE(EditText(draft.document, "Results", "Renamed title"));  // a title line: not saved
  const DraftSaveResult saved = SaveDraft(draft.document, draft.noteIds, *NoteRows);
  // Every note with an intact marker pair is saved, including notes that were not edited.
  EXPECT_EQ(saved.saved.size(), 6u);
  EXPECT_TRUE(saved.skipped.empty());
  EXPECT_EQ(NoteText(*NoteRows, NoteId("Background")), "As shown in [Brown, 2005 #1] the delta shrinks.\n");
  EXPECT_EQ(FieldText(*NoteRows->note(NoteId("Results")), "Title"), "Results");
  EXPECT_EQ(NoteText(*NoteRows, NoteId("Intro")), "The rivers of the plain.\nFirst bank\nSecond bank\n");
  // The table's cells come back as tab-separated text, ahead of the following paragraph.
  EXPECT_EQ(NoteText(*NoteRows, NoteId("Scope")), "Depth\tWidth\nWhat the guide covers.\n");
  // The bold run and the list come back.
  const rtf::Document intro = rtf::RtfReader().Read(FieldText(*NoteRows->note(NoteId("Intro")), "Note"));
  const auto& firstPara = std::get<rtf::Paragraph>(intro.blocks[0]);
  EXPECT_TRUE(std::any_of(firstPara.items.begin(), firstPara.items.end(),
                          [](const rtf::Inline& i) { return i.format.bold && i.text == "rivers"; }));
  EXPECT_GE(std::get<rtf::Paragraph>(intro.blocks[1]).format.list, 0);
  // Notes outside the draft are untouched.
  EXPECT_EQ(NoteText(*NoteRows, NoteId("Loose note A")), "Unplaced text A.\n");
}

TEST_F(DraftDocument, ANoteWithABrokenMarkerIsSkippedNeverFilledFromOutside) {
  notes::DraftDocument draft = GenerateDraft(Outline(), DraftMode::All, {}, *NoteRows);
  const int background = NoteId("Background"), scope = NoteId("Scope");
  const std::string scopeBefore = FieldText(*NoteRows->note(scope), "Note");
  // Background keeps its start marker and Scope keeps its end marker. The text between those two
  // must not be taken as either note.
  DropMarker(draft.document, "NoteIDEnd=" + std::to_string(background));
  DropMarker(draft.document, "NoteIDStart=" + std::to_string(scope));
  EditText(draft.document, "the delta grows", "lost edit");
  const DraftSaveResult saved = SaveDraft(draft.document, draft.noteIds, *NoteRows);
  // Skipped notes are listed in the order of the ids passed in.
  EXPECT_EQ(saved.skipped, (std::vector<int>{background, scope}));
  EXPECT_EQ(saved.saved.size(), 4u);
  // The edit inside Background is dropped rather than saved without its end marker.
  EXPECT_EQ(NoteText(*NoteRows, background), "As shown in [Brown, 2005 #1] the delta grows.\n");
  EXPECT_EQ(FieldText(*NoteRows->note(scope), "Note"), scopeBefore);
}

TEST_F(DraftDocument, ANotePlacedTwiceIsReadFromItsFirstPair) {
  const int intro = NoteId("Intro");
  notes::DraftDocument draft = GenerateDraft(Outline(), DraftMode::Selected, {Row("Intro")}, *NoteRows);
  // Appending the draft to itself places Intro's marker pair twice.
  rtf::Document twice = draft.document;
  rtf::AppendDocument(twice, draft.document);
  // EditText changes only the first copy.
  ASSERT_TRUE(EditText(twice, "of the plain", "of the first copy"));
  // The duplicate id is saved once, from the first pair.
  EXPECT_EQ(SaveDraft(twice, {intro, intro}, *NoteRows).saved, std::vector<int>{intro});
  EXPECT_EQ(NoteText(*NoteRows, intro), "The rivers of the first copy.\nFirst bank\nSecond bank\n");
}

}  // namespace
}  // namespace lumora::notes::testing
