/*
 * Tests the composition's Suggested Reading, Chapters and Glossary lists against the fixture
 * database. Each test drives a CompositionLists or the free chapter functions, answers any prompts
 * through the scripted dialogs, and checks the link_rec, bib and category rows that result.
 * Forward rows go from the Folder to the record and reverse rows come back, and several tests
 * count both to show which side a step writes or removes.
 */
#include <gtest/gtest.h>

#include "app/notes/composition/composition_lists.h"
#include "app/notes/composition/tests/composition_fixture.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::notes::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;
using SuggestedReading = CompositionTest;
using Chapters = CompositionTest;
using Glossary = CompositionTest;
using Lines = std::vector<std::string>;

CompositionLists ListsOf(CompositionTest& t) {
  // This is the same counting picker as the fixture's Ops(): it picks 0, 1, 2 ... modulo the
  // number of free tags, starting fresh for every ListsOf call.
  int next = 0;
  return CompositionLists(t.Guide(), *t.LinkRows, *t.Runner, *t.Reader, t.Dialogs,
                          [next](int n) mutable { return next++ % n; });
}

// Selects every link_rec row in one direction between two records. Count on it gives how many
// links exist. Replacing the '*' at index 7, just after "select ", with Link_ID turns it into a
// lookup of the row's ID.
std::string Rows(const std::string& from, int fromId, const std::string& to, int toId) {
  return "select * from link_rec where Link_from='" + from + "' and Link_from_ID=" + std::to_string(fromId) +
         " and Link_to='" + to + "' and Link_to_ID=" + std::to_string(toId);
}

TEST_F(SuggestedReading, CitationTextLabelAndLookup) {
  struct Case {
    const char* description;
    const char* citation;
  };
  // The citation is the text between the first two "***" markers. It is empty when there is no
  // second marker, or when nothing lies between them, as in "******".
  for (const Case& c : std::vector<Case>{{"at ***[Brown, 2005 #1]*** here", "[Brown, 2005 #1]"},
                                         {"***a***b***", "a"},
                                         {"no pair *** here", ""},
                                         {"", ""},
                                         {"******", ""}})
    EXPECT_EQ(CitationText(c.description), c.citation) << c.description;
  // The label is the first author up to the ';', then the year, two spaces, the kind in
  // parentheses and the title.
  EXPECT_EQ(SuggestedReadingLabel({0, "Book", "Brown, Amy; Cole, Ed", "2005", "Rivers", "", ""}),
            "Brown, Amy 2005  (Book) Rivers");
  EXPECT_EQ(Count(CompLinkLookupSql(Guide().id, NoteId("Intro"))), 1);
}

TEST_F(SuggestedReading, AReferenceDroppedTwiceWithYesHasTwoRowsAndOneReverseRow) {
  const int rivers = RefId("Rivers and their deltas");
  const int glaciers = RefId("Glaciers of the north");
  // Both references are already listed. Yes for Rivers adds a second row, and No for Glaciers
  // leaves its single row, so one row is written.
  Dialogs.Expect(TPromptKind::kMessage, "Rivers", TScriptAnswer::Button(ui::mrYes));
  Dialogs.Expect(TPromptKind::kMessage, "Glaciers", TScriptAnswer::Button(ui::mrNo));
  CompositionLists lists = ListsOf(*this);
  const std::vector<int> written =
      lists.dropSuggestedReading({{rivers, "Brown, Amy 2005  (Book) Rivers and their deltas"}, {glaciers, "Glaciers"}});
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(Dialogs.Prompts()[0].Text,
            "The reference \"Brown, Amy 2005  (Book) Rivers and their deltas\" has alerady been added to the suggested "
            "readings list. Are you sure you want to add it again?");
  // There are two forward rows but still one reverse row, so a repeat adds only the forward link.
  EXPECT_EQ(Count(Rows("Folder", Guide().id, "Reference", rivers)), 2);
  EXPECT_EQ(Count(Rows("Reference", rivers, "Folder", Guide().id)), 1);
  EXPECT_EQ(Count(Rows("Folder", Guide().id, "Reference", glaciers)), 1);
  const int id = written[0];
  // A dropped reference starts with no chapter and at the top level, with Link_parent -1.
  EXPECT_EQ(One("select Description from link_rec where Link_ID=" + std::to_string(id)), "");
  EXPECT_EQ(One("select Link_parent from link_rec where Link_ID=" + std::to_string(id)), "-1");
}

TEST_F(SuggestedReading, ARepeatedDropStillSucceedsWhenEveryTagBelowAThousandIsTaken) {
  const int rivers = RefId("Rivers and their deltas");
  // Tags 0 through 999 are filled, so the search for a free number below a thousand has nothing to
  // pick from.
  for (int tag = 0; tag < 1000; ++tag)
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_to_tag, Link_relationship, "
         "Link_parent, Deleted) values ('Folder', " + std::to_string(Guide().id) + ", 'Reference', " +
         std::to_string(rivers) + ", " + std::to_string(tag) + ", 'Suggested Reading', -1, '')");
  Dialogs.Expect(TPromptKind::kMessage, "", TScriptAnswer::Button(ui::mrYes));
  CompositionLists lists = ListsOf(*this);
  const std::vector<int> written = lists.dropSuggestedReading({{rivers, "Rivers"}});
  ASSERT_EQ(written.size(), 1u);
  // With every tag below 1000 taken, the repeat gets the next number, 1000.
  EXPECT_EQ(One("select Link_to_tag from link_rec where Link_ID=" + std::to_string(written[0])), "1000");
}

TEST_F(SuggestedReading, RemoveAndDeleteTakeTheSelectedRowsOnly) {
  const int rivers = RefId("Rivers and their deltas");
  const int methods = RefId("Field methods");
  const int riversRow = std::stoi(One(Rows("Folder", Guide().id, "Reference", rivers).replace(7, 1, "Link_ID")));
  const int methodsRow = std::stoi(One(Rows("Folder", Guide().id, "Reference", methods).replace(7, 1, "Link_ID")));
  CompositionLists lists = ListsOf(*this);
  // Removing drops both of Field Guide's rows for the reference but leaves the bib record live.
  lists.removeSuggestedReading({{methodsRow, methods}});
  EXPECT_EQ(Count(Rows("Folder", Guide().id, "Reference", methods)), 0);
  EXPECT_EQ(Count(Rows("Reference", methods, "Folder", Guide().id)), 0);
  // Old Draft's rows of the same reference stay.
  EXPECT_EQ(Count(Rows("Reference", methods, "Folder", OldDraft().id)), 1);
  EXPECT_EQ(One("select Deleted from bib where Ref_ID=" + std::to_string(methods)), "");

  DataModuleRecordRecycler recycler(Module(), *Recycle);
  // An empty selection recycles nothing.
  lists.deleteSuggestedReading({}, recycler);
  EXPECT_EQ(Count("select * from bib where Deleted='T'"), 0);
  // Deleting recycles the reference itself, setting Deleted to "T", and also removes the list row.
  lists.deleteSuggestedReading({{riversRow, rivers}}, recycler);
  EXPECT_EQ(One("select Deleted from bib where Ref_ID=" + std::to_string(rivers)), "T");
  EXPECT_EQ(Count(Rows("Folder", Guide().id, "Reference", rivers)), 0);
}

TEST_F(SuggestedReading, AssignChapterAndTheAddExistingPresets) {
  const int methods = RefId("Field methods");
  const int row = std::stoi(One(Rows("Folder", Guide().id, "Reference", methods).replace(7, 1, "Link_ID")));
  // The apostrophe is stored as typed.
  ListsOf(*this).assignChapter({row}, "Author's Intro");
  EXPECT_EQ(One("select Description from link_rec where Link_ID=" + std::to_string(row)), "Author's Intro");

  // With kAllChapters the third argument becomes the preset's description; with a named chapter,
  // the chapter is used instead.
  const PickerPreset all = SuggestedReadingAddExistingPreset(Guide(), kAllChapters, "Methods");
  EXPECT_EQ(all.description, "Methods");
  EXPECT_EQ(SuggestedReadingAddExistingPreset(Guide(), "Intro", "Methods").description, "Intro");
  EXPECT_EQ(all.caption, "Folder_ID=" + std::to_string(Guide().id) + " - Field Guide");
  EXPECT_EQ(all.kind, "Reference");
  // The counts match the fixture's existing links for each list: three references, two glossary
  // terms, six outline rows and one index link. The glossary preset carries no description.
  EXPECT_EQ(Count(all.linksSql), 3);
  EXPECT_EQ(Count(GlossaryAddExistingPreset(Guide()).linksSql), 2);
  EXPECT_EQ(Count(OutlineAddExistingPreset(Guide()).linksSql), 6);
  EXPECT_EQ(Count(IndexAddExistingPreset(NoteId("Intro"), "Intro").linksSql), 1);
  EXPECT_FALSE(GlossaryAddExistingPreset(Guide()).description);
}

TEST_F(Chapters, TheBoxAtCreationNeedsMoreThanOneDistinctDescription) {
  // Old Draft has only one distinct chapter, "Old chapter", so its box stays empty even though the
  // stored list holds it. Field Guide's box starts with a blank entry.
  const ChapterBox box = ChaptersAtCreation(*Reader, Guide().id);
  EXPECT_EQ(box.entries, (Lines{" ", "Intro", "Methods"}));
  EXPECT_TRUE(ChaptersAtCreation(*Reader, OldDraft().id).entries.empty());
  EXPECT_EQ(StoredChapters(*Reader, OldDraft().id), (Lines{"Old chapter"}));
}

TEST_F(Chapters, RenameKeepsApostrophesAndAnUnchangedAnswerDoesNothing) {
  ChapterBox box = ChaptersAtCreation(*Reader, Guide().id);
  box.select("Intro");
  // The first answer repeats the current name and changes nothing. The second renames every row
  // carrying the chapter; SQL sees the quote doubled.
  Dialogs.Expect(TPromptKind::kInput, "Chapter name: ", TScriptAnswer::Value("Intro"));
  Dialogs.Expect(TPromptKind::kInput, "Chapter name: ", TScriptAnswer::Value("Author's Intro"));
  EXPECT_FALSE(RenameChapter(Dialogs, *Runner, Guide().id, box));
  EXPECT_TRUE(RenameChapter(Dialogs, *Runner, Guide().id, box));
  EXPECT_EQ(box.text(), "Author's Intro");
  EXPECT_EQ(StoredChapters(*Reader, Guide().id), (Lines{"Author's Intro", "Methods"}));
  EXPECT_EQ(Count("select * from link_rec where Description='Author''s Intro'"), 2);
}

TEST_F(Chapters, DeleteTakesTheForwardRowsOnlyAfterYes) {
  ChapterBox box = ChaptersAtCreation(*Reader, Guide().id);
  box.select("Intro");
  // No leaves both Intro rows in place. Yes clears them, removes the entry from the box and
  // selects index 0, while the reference's reverse row stays.
  Dialogs.Expect(TPromptKind::kMessage, kDeleteChapterQuestion, TScriptAnswer::Button(ui::mrNo));
  Dialogs.Expect(TPromptKind::kMessage, kDeleteChapterQuestion, TScriptAnswer::Button(ui::mrYes));
  EXPECT_FALSE(DeleteChapter(Dialogs, *Runner, Guide().id, box));
  EXPECT_EQ(Count("select * from link_rec where Description='Intro'"), 2);
  EXPECT_TRUE(DeleteChapter(Dialogs, *Runner, Guide().id, box));
  EXPECT_EQ(Count("select * from link_rec where Description='Intro'"), 0);
  EXPECT_EQ(Count(Rows("Reference", RefId("Rivers and their deltas"), "Folder", Guide().id)), 1);
  EXPECT_EQ(box.entries, (Lines{" ", "Methods"}));
  EXPECT_EQ(box.selected, 0);
}

TEST_F(Chapters, NewChapterAndChaptersFromTheOutline) {
  ChapterBox box;
  // An empty name adds nothing. The first real name also adds the "---All---" entry ahead of it.
  EXPECT_FALSE(NewChapter(box, ""));
  EXPECT_TRUE(box.entries.empty());
  EXPECT_TRUE(NewChapter(box, "Zeta"));
  EXPECT_EQ(box.entries, (Lines{"---All---", "Zeta"}));
  EXPECT_EQ(box.text(), "Zeta");
  // The two outline titles, Intro and Methods, are added in sorted place, and the selection stays
  // on Zeta.
  EXPECT_EQ(ChaptersFromOutline(*Reader, Guide().id, box), 2);
  EXPECT_EQ(box.entries, (Lines{"---All---", "Intro", "Methods", "Zeta"}));
  EXPECT_EQ(box.text(), "Zeta");
  // Titles already in the box are not added again.
  EXPECT_EQ(ChaptersFromOutline(*Reader, Guide().id, box), 0);
}

TEST_F(Glossary, ATermAlreadyThereWritesNothingAndAsksNothing) {
  // Delta is already a glossary term, so nothing is written. Art is linked only through "See
  // also", so a Glossary row is added beside that row.
  const int delta = CategoryId("Delta");
  const int art = CategoryId("Art");
  const int before = Count("select * from link_rec");
  CompositionLists lists = ListsOf(*this);
  EXPECT_TRUE(lists.dropGlossary({{delta, "Delta"}}).empty());
  EXPECT_EQ(Count("select * from link_rec"), before);
  // Art is linked by the composition's own "See also" row already.
  EXPECT_EQ(lists.dropGlossary({{art, "Art"}}).size(), 1u);
  EXPECT_EQ(Count(Rows("Folder", Guide().id, "Category", art)), 2);
  EXPECT_EQ(Count(Rows("Category", art, "Folder", Guide().id)), 1);
  EXPECT_EQ(One("select Link_relationship from link_rec where Link_from='Folder' and Link_to='Category' and "
                "Link_relationship='Glossary' and Link_to_ID=" + std::to_string(art)),
            "Glossary");
  // Glossary drops never prompt, even for a term that is already present.
  EXPECT_TRUE(Dialogs.Prompts().empty());
}

TEST_F(Glossary, RemoveDeleteAndMark) {
  const int delta = CategoryId("Delta");
  const int glacier = CategoryId("Glacier");
  const auto rowOf = [&](int category) {
    return std::stoi(One("select Link_ID from link_rec where Link_from='Folder' and Link_to='Category' and "
                         "Link_relationship='Glossary' and Link_to_ID=" + std::to_string(category)));
  };
  CompositionLists lists = ListsOf(*this);
  // Removing takes the reverse row but leaves the category live; deleting recycles the category.
  lists.removeGlossary({{rowOf(delta), delta}});
  EXPECT_EQ(Count(Rows("Category", delta, "Folder", Guide().id)), 0);
  EXPECT_EQ(One("select Deleted from category where Category_ID=" + std::to_string(delta)), "");
  DataModuleRecordRecycler recycler(Module(), *Recycle);
  lists.deleteGlossary({{rowOf(glacier), glacier}}, recycler);
  EXPECT_EQ(One("select Deleted from category where Category_ID=" + std::to_string(glacier)), "T");
  // CatMarkSql only returns the statement, and the test runs it itself.
  Exec(CatMarkSql("B", delta));
  EXPECT_EQ(One("select Cat_mark from category where Category_ID=" + std::to_string(delta)), "B");
}

}  // namespace
}  // namespace lumora::notes::testing
