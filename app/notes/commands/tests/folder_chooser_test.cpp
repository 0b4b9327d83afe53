// The folder chooser's "&OK" actions on both backends: a smart collection
// after the chosen folder, moving items, the linked note and the
// composition note; and the folder lists by module.

#include <gtest/gtest.h>

#include "app/notes/commands/folder_chooser.h"
#include "app/notes/commands/tests/commands_fixture.h"
#include "app/notes/note_messages.h"

namespace lumora::notes::testing {
namespace {

struct FolderChooserActions : CommandsTest {
  // A missing folder fails the test without stopping it, and a default row is returned instead.
  FolderRow Chosen(int id) {
    std::optional<FolderRow> row = Folders().folder(id);
    EXPECT_TRUE(row.has_value());
    return row.value_or(FolderRow{});
  }
  template <typename Action>
  std::string Refusal(Action action) {
    try {
      action();
    } catch (const NoteMessage& e) {
      return e.what();
    }
    return "<none>";
  }
};

TEST_P(FolderChooserActions, ASmartCollectionFollowsTheChosenFolder) {
  const int drafts = Folder("Drafts", "Notes", 4);
  // Placed after Drafts (order 4), the collection gets order 5, parent -1 and the Notes type; the
  // "\r\n" comes back as one space.
  const int id = AddSmartCollection(Folders(), "Add a Smart Collection (Notes)", Chosen(drafts),
                                    "select * from note\r\nwhere Priority='High'", "");
  const FolderRow made = Chosen(id);
  EXPECT_EQ(made.order, 5);
  EXPECT_EQ(made.parent, -1);
  EXPECT_EQ(made.search, "T");
  EXPECT_EQ(made.type, "Notes");
  EXPECT_EQ(made.typeId, 1);
  EXPECT_EQ(made.sql, "select * from note where Priority='High'");
  EXPECT_EQ(made.name, "");
  EXPECT_FALSE(made.lastPost.empty());

  // With no chosen folder, the collection goes to the top level with order 1.
  const int top = AddSmartCollection(Folders(), "Add a Smart Collection (Categories)", std::nullopt, "select 1", "Cats");
  EXPECT_EQ(Chosen(top).parent, -1);
  EXPECT_EQ(Chosen(top).order, 1);
  EXPECT_EQ(Chosen(top).typeId, 7);
}

TEST_P(FolderChooserActions, ContainersAreRefusedAndNothingMoves) {
  const int places = Folder("Places", "Container");
  const int note = NoteRecord("Stays");
  // A container target is refused with its name in the message.
  EXPECT_EQ(Refusal([&] { MoveItems(Folders(), "note", {note}, Chosen(places)); }),
            "Please select a Folder instead of Container (Places).");
  EXPECT_EQ(Refusal([&] {
              CreateLinkedNote(Notes(), Links(), Chosen(places), LinkedNoteInput{{"Title"}, 1, "ref"});
            }),
            "Please select a Folder instead of Container (Places).");
  // The note keeps its empty folder, which the database gives as an empty Folder_ID and the memory
  // store as 0.
  EXPECT_EQ(NoteFolder(note), Real() ? "|" : "0|");
}

TEST_P(FolderChooserActions, MoveItemsMovesWhatExistsAndCountsTheRest) {
  const int target = Folder("Archive", "Notes");
  const int a = NoteRecord("A"), b = NoteRecord("B");
  std::vector<int> steps;
  // ID 9999 is counted as missing rather than moved, yet the progress callback still gets one
  // 1-based step per input ID.
  MoveResult r = MoveItems(Folders(), "note", {a, 9999, b}, Chosen(target), [&](int i) { steps.push_back(i); });
  EXPECT_EQ(r.moved, 2);
  EXPECT_EQ(r.missing, std::vector<int>{9999});
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(NoteFolder(a), std::to_string(target) + "|Archive");
  EXPECT_EQ(NoteFolder(b), std::to_string(target) + "|Archive");
  // Up to 2 items the maximum stays 1; for 5 items it is 4.
  EXPECT_EQ(MoveProgressMax(0), 1);
  EXPECT_EQ(MoveProgressMax(1), 1);
  EXPECT_EQ(MoveProgressMax(2), 1);
  EXPECT_EQ(MoveProgressMax(5), 4);
}

TEST_P(FolderChooserActions, ALinkedNoteCarriesThePageInItsLinksAndCitation) {
  const int folder = Folder("Reading notes", "Notes");
  const int ref = Ref("Glaciers");
  LinkedNoteInput input;
  input.note = NewNoteInput{"On glaciers", "Quotation", 3, "Ice; Cold_places"};
  input.refId = ref;
  input.refText = "Hale, A. 1999  (Book) Glaciers";
  input.page = "12";
  input.description = "the ridge";
  input.relationship = "Cited";
  input.reverseRelationship = "Cites";
  LinkedNote made = CreateLinkedNote(Notes(), Links(), Chosen(folder), input);
  // Page "12" becomes "@12 ", which is put before the description of the link in both directions.
  EXPECT_EQ(made.pageText, "@12 ");
  EXPECT_EQ(NoteField(made.noteId, "Title"), "On glaciers");
  EXPECT_EQ(NoteField(made.noteId, "Note_type"), "Quotation");
  EXPECT_EQ(NoteField(made.noteId, "Note_type_ID"), "3");
  EXPECT_EQ(NoteField(made.noteId, "Folder"), "Reading notes");
  // at(0) throws if the note has no outgoing row, which fails the test.
  const LinkRow toRef = RowsFrom("Note", made.noteId).at(0);
  EXPECT_EQ(toRef.toId, ref);
  EXPECT_EQ(toRef.relationship, "Cited");
  EXPECT_EQ(toRef.description, "@12 the ridge");
  const LinkRow toNote = RowsFrom("Reference", ref).at(0);
  EXPECT_EQ(toNote.toId, made.noteId);
  EXPECT_EQ(toNote.toRec, "On glaciers");
  EXPECT_EQ(toNote.relationship, "Cites");
  EXPECT_EQ(toNote.description, "@12 the ridge");

  // Without a page, pageText is empty and the description is stored as given.
  input.page.clear();
  input.note.title = "Second";
  LinkedNote plain = CreateLinkedNote(Notes(), Links(), Chosen(folder), input);
  EXPECT_EQ(plain.pageText, "");
  EXPECT_EQ(RowsFrom("Note", plain.noteId).at(0).description, "the ridge");

  input.note.title.clear();
  // An empty title is refused, and the reference still has exactly two rows, so the refusal added
  // no link.
  EXPECT_EQ(Refusal([&] { CreateLinkedNote(Notes(), Links(), Chosen(folder), input); }), kEnterNoteTitle);
  EXPECT_EQ(RowsFrom("Reference", ref).size(), 2u);
}

TEST_P(FolderChooserActions, ACompositionNoteGoesAfterOrBelowTheCurrentItem) {
  const int folder = Folder("Chapters", "Notes");
  const int thesis = Folder("Thesis", "Composition", 2);
  // With first field 0 the note goes after the current item: parent 40 and order 3 + 1 = 4. With
  // first field 1 it goes below, under 41, as order 1.
  const OutlinePosition after{0, 40, 3, 41};
  const int next = CreateCompositionNote(Notes(), Links(), Chosen(folder), Chosen(thesis), after,
                                         NewNoteInput{"Methods", "General", 0, ""});
  const int child = CreateCompositionNote(Notes(), Links(), Chosen(folder), Chosen(thesis), OutlinePosition{1, 40, 3, 41},
                                          NewNoteInput{"Sampling", "General", 0, ""});
  std::vector<LinkRow> outline = RowsFrom("Folder", thesis);
  ASSERT_EQ(outline.size(), 2u);
  EXPECT_EQ(outline[0].toId, next);
  EXPECT_EQ(outline[0].relationship, "Outline");
  EXPECT_EQ(outline[0].parent, 40);
  EXPECT_EQ(outline[0].order, std::optional<int>(4));
  EXPECT_EQ(outline[1].toId, child);
  EXPECT_EQ(outline[1].parent, 41);
  EXPECT_EQ(outline[1].order, std::optional<int>(1));
  // The note's back link to the composition folder carries the folder's name and parent -1.
  const LinkRow back = RowsFrom("Note", next).at(0);
  EXPECT_EQ(back.to, "Folder");
  EXPECT_EQ(back.toId, thesis);
  EXPECT_EQ(back.toRec, "Thesis");
  EXPECT_EQ(back.relationship, "Outline");
  EXPECT_EQ(back.parent, -1);
}

TEST_P(FolderChooserActions, TheLabelClickMovesTheCurrentNote) {
  const int folder = Folder("Inbox", "Notes");
  const int note = NoteRecord("Loose");
  MoveCurrentNote(Notes(), note, Chosen(folder));
  EXPECT_EQ(NoteField(note, "Folder_ID"), std::to_string(folder));
  EXPECT_EQ(NoteField(note, "Folder"), "Inbox");
  // Only the new-note caption remembers the chosen folder; the move caption gives nullopt.
  EXPECT_EQ(LastNewNoteFolder("Select a folder for the new note:", Chosen(folder)), std::optional<int>(folder));
  EXPECT_EQ(LastNewNoteFolder("Move the selected items to folder:", Chosen(folder)), std::nullopt);
}

// Each test runs twice, once per backend chosen by the bool, and BackendName names each run.
INSTANTIATE_TEST_SUITE_P(, FolderChooserActions, ::testing::Bool(), BackendName);

TEST(FolderChooserSql, ListsTheModulesFoldersAndContainers) {
  // The module's chooser drops smart collections through Fld_search='', while the smart-collection
  // caption keeps them.
  EXPECT_EQ(FolderChooserSql("task"),
            "select * from folder where (Fld_type='Tasks' and Fld_search='' and Deleted<>'T') or "
            "(Fld_type='Container' and Deleted<>'T') order by Parent_order");
  EXPECT_EQ(FolderChooserSqlForCaption("note", "Add a Smart Collection (Notes)"),
            "select * from folder where (Fld_type='Notes' and Deleted<>'T') or (Fld_type='Container' and "
            "Deleted<>'T') order by Parent_order");
  EXPECT_EQ(FolderChooserSqlForCaption("note", "Move Items"), FolderChooserSql("note"));
  // The plural module name "notes" is not accepted and throws.
  EXPECT_THROW(FolderChooserSql("notes"), std::exception);
}

}  // namespace
}  // namespace lumora::notes::testing
