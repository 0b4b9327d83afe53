/*
 * Tests the note editor's rule functions on fixed inputs, NoteWalk's moves and enabled flags step
 * by step, and deleteNote through NoteBackendTest. The expected values fix each rule's contract:
 * titles are counted in characters, words are counted across RTF control words, and progress
 * rounds half to even. The delete test runs once for each Bool parameter, and BackendName gives
 * each run its name.
 */
#include "app/notes/editor_rules.h"

#include <gtest/gtest.h>

#include "app/notes/tests/note_backends.h"

namespace lumora::notes::testing {
namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(NoteSaveRules, TitleFromThePlainText) {
  // 29 'c', a comma at character 30, a blank and 88 'd' come to 119 characters, so the full stop
  // in the third case falls at character 120.
  const std::string comma29 = std::string(29, 'c') + ", " + std::string(88, 'd');
  const std::string e = "\xC3\xA9";  // one character, two bytes
  struct Case {
    const char* name;
    std::string text;
    std::string title;
  };
  // As the cases show, a full stop at character 99 or earlier ends the title just before it. A
  // stop at 120 falls back to the comma at 30. With neither, the first 100 characters are kept:
  // 150 two-byte é give 100 é, which is 200 bytes.
  const std::vector<Case> cases = {
      {"full stop at character 11", "Ten chars!. Rest, more", "Ten chars!"},
      {"150 characters without either", std::string(150, 'x'), std::string(100, 'x')},
      {"full stop at 120, comma at 30", comma29 + ". tail", std::string(29, 'c')},
      {"full stop at 99 counts", std::string(98, 'y') + ". z", std::string(98, 'y')},
      {"full stop at 100 is too late", std::string(99, 'y') + ". z", std::string(99, 'y') + "."},
      {"characters, not bytes", Repeat(e, 150), Repeat(e, 100)},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deriveTitle(c.text), c.title);
  }
}

TEST(NoteSaveRules, WordsTargetAndProgress) {
  EXPECT_EQ(wordCount("{\\rtf1\\ansi one two\\par three\\tab four}"), 4);
  EXPECT_EQ(wordCount("plain  text\r\nhere"), 3);
  EXPECT_EQ(wordCount(""), 0);
  EXPECT_EQ(progress(250, 500), 50);
  EXPECT_EQ(progress(1, 8), 12);  // 12.5 to the even neighbour
  EXPECT_EQ(progress(3, 8), 38);  // 37.5
  EXPECT_EQ(progress(250, 0), std::nullopt);
  EXPECT_EQ(progress(250, -5), std::nullopt);
  // targetReached holds at 500 words of 500, but not at 501, and not with a zero target even at
  // zero words.
  EXPECT_TRUE(targetReached(500, 500));
  EXPECT_FALSE(targetReached(501, 500));
  EXPECT_FALSE(targetReached(0, 0));

  struct Input {
    const char* text;
    std::optional<int> value;
  };
  // Only whole positive numbers parse, and blanks around them are allowed. A value too large for
  // int, such as 99999999999, gives nullopt rather than wrapping.
  for (const Input& i : std::vector<Input>{
           {"500", 500}, {" 20 ", 20}, {"0", std::nullopt}, {"-3", std::nullopt}, {"1.5", std::nullopt},
           {"abc", std::nullopt}, {"", std::nullopt}, {"99999999999", std::nullopt}}) {
    SCOPED_TRACE(i.text);
    EXPECT_EQ(parseTargetWords(i.text), i.value);
  }
  // The expected string fixes the label padding, the \v pairs and the blank before each CR LF, so
  // any change to wordCountText's layout fails here.
  EXPECT_EQ(wordCountText(12, 3, 1), "Word:  \v\v12 \r\nLines:   \v\v3 \r\nPages: \v\v1 \r\n");
}

TEST(NoteSaveRules, CategoriesFoldersAndNewNotes) {
  EXPECT_EQ(normaliseCategories("Cell biology; Genetics"), "Cell_biology; Genetics");
  // nullopt means there is nothing to save because the categories did not change. A change gives
  // the new text with blanks inside a category turned into underscores.
  EXPECT_EQ(categoriesToSave("A; B", "A; B"), std::nullopt);
  EXPECT_EQ(categoriesToSave("A", "A; Big cats"), "A; Big_cats");
  EXPECT_EQ(categoriesToSave("A", ""), "");

  EXPECT_EQ(folderChooserItem("Drafts", 7), "Drafts : 7");
  EXPECT_EQ(splitFolderChooserItem("Drafts : 7"), (std::pair<std::string, std::string>{"Drafts", "7"}));
  EXPECT_EQ(splitFolderChooserItem("Ratio : odds : 12"), (std::pair<std::string, std::string>{"Ratio : odds", "12"}));

  // With no current row, parent is -1 and Note_order is one past the count (4 gives 5). false
  // drops the given categories, while true in the next call keeps them, normalised.
  NewNote onEmptyList = saveAndNewFields(std::nullopt, 4, "Drafts : 7", false, "Old; Cats");
  EXPECT_EQ(onEmptyList.parent, -1);
  EXPECT_EQ(FieldText(onEmptyList.fields, "Note_order"), "5");
  EXPECT_EQ(FieldText(onEmptyList.fields, "Folder"), "Drafts");
  EXPECT_EQ(FieldText(onEmptyList.fields, "Folder_ID"), "7");
  EXPECT_EQ(FieldText(onEmptyList.fields, "Categories"), "");
  NewNote adopted = saveAndNewFields(3, 0, "Drafts : 7", true, "Big cats");
  EXPECT_EQ(adopted.parent, 3);
  EXPECT_EQ(FieldText(adopted.fields, "Categories"), "Big_cats");
  // A child keeps the categories exactly as passed, blank included, unlike saveAndNewFields.
  NewNote child = newChildFields(11, "Drafts : 7", "Big cats");
  EXPECT_EQ(FieldText(child.fields, "Parent"), "11");
  EXPECT_EQ(FieldText(child.fields, "Categories"), "Big cats");
}

TEST(NoteSaveRules, ListStatusNoteTypesAndFormatFiles) {
  const std::string sql = "select note.* from note where Folder_ID = :Folder_ID order by Parent_order";
  struct Case {
    const char* search;
    const char* status;
  };
  for (const Case& c : std::vector<Case>{{"", "Folder: Top/Drafts"},
                                         {"L", "Collection: Top/Drafts"},
                                         {"T", "Smart collection: Top/Drafts"}}) {
    NoteList list = openList(sql, {42, "Top/Drafts", c.search});
    EXPECT_EQ(list.sql, "select note.* from note where Folder_ID = 42 order by Parent_order");
    EXPECT_EQ(list.status, c.status);
  }
  // A statement without the :Folder_ID parameter is kept as it stands and reported as a search
  // result, even with an empty search mark.
  NoteList search = openList("select note.* from note where Note_ID=5", {42, "Top", ""});
  EXPECT_EQ(search.sql, "select note.* from note where Note_ID=5");
  EXPECT_EQ(search.status, "Search result set");

  // Lines split on CR LF or LF and the empty line is dropped. A name with no number gives image
  // -1, and a non-number such as "x" gives 0.
  std::vector<NoteType> types = readNoteTypes("Idea=3\r\nQuote\r\n\r\nOdd=x\nLast=12");
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[0].name, "Idea");
  EXPECT_EQ(types[0].imageIndex, 3);
  EXPECT_EQ(types[1].imageIndex, -1);
  EXPECT_EQ(types[2].imageIndex, 0);
  EXPECT_EQ(types[3].imageIndex, 12);

  std::optional<FormatFiles> files = formatDocumentFiles("/d/x.rtf");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->backup, "/d/x_backup.rtf");
  EXPECT_EQ(files->temporary, "/d/x.rtf_tmp");
  EXPECT_EQ(formatDocumentFiles(""), std::nullopt);
}

TEST(NoteWalkRules, CommandsAndTheirEnabledStates) {
  NoteWalk walk({10, 20, 30}, 20);
  EXPECT_EQ(walk.current(), 20);
  walk.Prior();
  EXPECT_EQ(walk.current(), 10);
  EXPECT_TRUE(walk.nextEnabled && walk.lastEnabled);
  walk.Prior();  // no earlier row: the flag is set, the commands stay on
  EXPECT_EQ(walk.current(), 10);
  EXPECT_TRUE(walk.bof());
  EXPECT_TRUE(walk.priorEnabled);
  walk.Prior();
  EXPECT_FALSE(walk.priorEnabled || walk.firstEnabled);
  walk.Last();
  EXPECT_EQ(walk.current(), 30);
  EXPECT_TRUE(walk.firstEnabled && walk.priorEnabled);
  EXPECT_FALSE(walk.nextEnabled || walk.lastEnabled);
  walk.First();
  EXPECT_EQ(walk.current(), 10);
  EXPECT_FALSE(walk.firstEnabled || walk.priorEnabled);
  walk.Next();
  EXPECT_EQ(walk.current(), 20);
  EXPECT_TRUE(walk.firstEnabled && walk.priorEnabled);

  // A one-note list (opened through a link): every command stays on it.
  NoteWalk one({5}, 5);
  for (auto step : {&NoteWalk::First, &NoteWalk::Prior, &NoteWalk::Next, &NoteWalk::Next, &NoteWalk::Last}) {
    (one.*step)();
    EXPECT_EQ(one.current(), 5);
  }
  // A list that no longer finds the note starts from its first row.
  EXPECT_EQ(NoteWalk({7, 8}, 99).current(), 7);
  EXPECT_EQ(NoteWalk({}, 1).current(), -1);
}

using NoteDelete = NoteBackendTest;

TEST_P(NoteDelete, GoesToTheRecycleStoreAndShowsTheNextRow) {
  const int a = AddNote("A");
  const int b = AddNote("B");
  AddLink("Note", b, "Reference", 3);
  // deleteNote returns the row now shown, which here is the next row, b.
  NoteWalk walk({a, b}, a);
  EXPECT_EQ(deleteNote(Notes(), walk), b);
  EXPECT_EQ(NoteField(a, "Deleted"), "T");
  // The last row stays, now deleted.
  EXPECT_EQ(deleteNote(Notes(), walk), b);
  EXPECT_EQ(NoteField(b, "Deleted"), "T");
  // The soft delete also marks the note's outgoing links as deleted.
  EXPECT_EQ(Links().linksFrom("Note", b).at(0).deleted, "T");
}

// Bool gives two runs, false and true, each named by BackendName.
INSTANTIATE_TEST_SUITE_P(, NoteDelete, ::testing::Bool(), BackendName);

}  // namespace
}  // namespace lumora::notes::testing
