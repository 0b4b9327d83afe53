/*
 * Exercises the composition window's data layer against the fixture's database: the per-tab folder
 * and text-search SQL, quick add, draft row selection, the workspace helpers and the find that
 * walks the outline. The one fixture is aliased as three suite names. EchoBuilder makes generated
 * SQL comparable as plain text. TextPane fakes the editor pane, so a find's moves across rows show
 * up in its loaded list and its per-pane search count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/notes/composition/draft_find.h"
#include "app/notes/composition/search_tabs.h"
#include "app/notes/composition/tests/composition_fixture.h"
#include "app/notes/composition/workspace_data.h"
#include "app/notes/note_messages.h"
#include "app/references/text_search_query.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::notes::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;
using CompSearchSql = CompositionTest;
using DraftSelection = CompositionTest;
using CompFind = CompositionTest;
using Lines = std::vector<std::string>;

// Builds a select on the given table with the phrase pasted into a Title equality and ignores the
// flag, so a test can compare TabTextSearchSql's result word for word.
struct EchoBuilder : references::ITextSearchQueryBuilder {
  std::string BuildTextSearchQuery(std::string_view phrase, const std::string& table, bool) override {
    return "select " + table + ".* from " + table + " where Title='" + std::string(phrase) + "'";
  }
};

TEST_F(CompSearchSql, FolderListsPerTabAndKindRunOnTheDatabase) {
  struct Case {
    SearchTab tab;
    TabFolder folder;
    int rows;
  };
  // Each folder is {id, search kind, stored SQL}: kind "" is a plain folder, "L" reads the folder
  // as a collection and "T" runs the stored SQL after it is rewritten for the tab.
  const std::vector<Case> cases = {
      {SearchTab::Notes, {2, "", ""}, 10},
      {SearchTab::References, {1, "", ""}, 3},
      {SearchTab::Categories, {5, "", ""}, 3},
      // A composition read as a collection lists its outline members.
      {SearchTab::Notes, {Guide().id, "L", ""}, 6},
      {SearchTab::References, {Guide().id, "L", ""}, 3},
      {SearchTab::Categories, {Guide().id, "L", ""}, 3},
      {SearchTab::Notes, {1, "T", "select Note_ID, Title from note where Title like 'Loose%'"}, 3},
      {SearchTab::References, {1, "T", "SELECT Ref_ID FROM bib WHERE Year_pub > 2004"}, 2},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> sql = TabFolderListSql(c.tab, c.folder);
    ASSERT_TRUE(sql);
    // Each SQL is run with Count against the fixture's database, and the SQL is printed when the
    // row count differs.
    EXPECT_EQ(Count(*sql), c.rows) << *sql;
  }
  // A search kind other than "", "L" or "T" gives no SQL at all.
  EXPECT_FALSE(TabFolderListSql(SearchTab::Notes, {1, "X", ""}));
  // A Notes smart query gets note.Note put in front of its columns, while a References one has its
  // column list replaced by bib.*.
  EXPECT_EQ(*TabFolderListSql(SearchTab::Notes, {1, "T", "select Note_ID from note"}),
            "select note.Note, Note_ID from note");
  EXPECT_EQ(*TabFolderListSql(SearchTab::References, {1, "T", "SELECT Ref_ID, Title FROM bib"}),
            "SELECT bib.* FROM bib");
  // The column list ends at the first "from", so a later "FROM" is left as written.
  EXPECT_EQ(WithAllReferenceColumns("select a from bib FROM x"), "select bib.* from bib FROM x");
}

TEST_F(CompSearchSql, TextSearchesCategoriesLinkedNotesAndHistory) {
  EchoBuilder builder;
  // An empty search on the Notes tab quietly gives nothing, but References and Categories throw a
  // NoteMessage instead.
  EXPECT_FALSE(TabTextSearchSql(SearchTab::Notes, "", builder));
  for (SearchTab tab : {SearchTab::References, SearchTab::Categories}) {
    try {
      TabTextSearchSql(tab, "", builder);
      ADD_FAILURE() << "an empty search ran";
    } catch (const NoteMessage& m) {
      EXPECT_STREQ(m.what(), "Please enter your search string on the left first.");
    }
  }
  EXPECT_EQ(*TabTextSearchSql(SearchTab::References, "x", builder), "select bib.* from bib where Title='x'");
  // The single quote in the category name must come out doubled inside the textSearch literal.
  EXPECT_EQ(NotesOfCategorySql("O'Brien").find("textSearch('O''Brien' IN Categories)") != std::string::npos, true);
  EXPECT_EQ(Count(LinkedNotesSql(RefId("Glaciers of the north"))), 1);

  Lines history;
  // Twenty-one entries go into a list capped at twenty: the newest stands first and "text 1", the
  // oldest, falls off, leaving "text 2" last.
  for (int i = 1; i <= 21; ++i) AddToSearchHistory(history, "text " + std::to_string(i));
  EXPECT_EQ(history.size(), 20u);
  EXPECT_EQ(history.front(), "text 21");
  EXPECT_EQ(history.back(), "text 2");
  // Adding a text already in the list moves it to the front instead of adding a copy, so the size
  // stays at twenty.
  AddToSearchHistory(history, "text 10");
  EXPECT_EQ(history.size(), 20u);
  EXPECT_EQ(history.front(), "text 10");
  EXPECT_EQ(std::count(history.begin(), history.end(), "text 10"), 1);
}

TEST_F(CompSearchSql, QuickAddWritesTheNoteAndItsOutlineRowsAfterTheCurrentRow) {
  QuickAddFolders folders{{Guide().id, "", ""}, "Field Guide", 2, "Notes"};
  // Empty text adds nothing and returns nullopt.
  EXPECT_FALSE(QuickAdd(*NoteRows, *LinkRows, Guide(), Outline(), Row("Intro"), folders, ""));
  const std::optional<int> added = QuickAdd(*NoteRows, *LinkRows, Guide(), Outline(), Row("Intro"), folders, "Quick one");
  ASSERT_TRUE(added);
  // With a plain current folder, the new note's Folder_ID is the guide's own id.
  EXPECT_EQ(One("select Folder_ID from note where Note_ID=" + std::to_string(*added)), std::to_string(Guide().id));
  const CompositionOutline outline = Outline();
  const std::vector<int> top = outline.children(std::nullopt);
  // The outline had three top-level rows, and the new one sits at index 1, just after the current
  // row Intro.
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(outline.row(top[1])->noteId, *added);
  // QuickAdd writes exactly one Note-to-Folder link for the new note.
  EXPECT_EQ(Count("select * from link_rec where Link_from='Note' and Link_to='Folder' and Link_from_ID=" +
                  std::to_string(*added)),
            1);
  folders.current.search = "L";
  // With the folder read as a collection and no current row, the note's Folder column gets "Notes"
  // from the folders record.
  const std::optional<int> second = QuickAdd(*NoteRows, *LinkRows, Guide(), Outline(), std::nullopt, folders, "Two");
  EXPECT_EQ(One("select Folder from note where Note_ID=" + std::to_string(*second)), "Notes");
}

TEST_F(DraftSelection, ModesPlaceRowsByTheirOwnExcludeFlagInOutlineOrder) {
  const CompositionOutline outline = Outline();
  // Maps link ids to row titles, so results compare as readable lists.
  const auto titles = [&](const std::vector<int>& rows) {
    Lines out;
    for (int id : rows) out.push_back(outline.row(id)->title);
    return out;
  };
  // Appendix is the only row carrying the exclude flag in the fixture, so it is the whole
  // AllUnExportable list.
  EXPECT_EQ(titles(DraftRows(outline, DraftMode::All, {})),
            (Lines{"Intro", "Background", "Scope", "Methods", "Appendix", "Results"}));
  EXPECT_EQ(titles(DraftRows(outline, DraftMode::AllExportable, {})),
            (Lines{"Intro", "Background", "Scope", "Methods", "Results"}));
  EXPECT_EQ(titles(DraftRows(outline, DraftMode::AllUnExportable, {})), (Lines{"Appendix"}));
  // Selected rows come back in outline order, not in the order they were passed.
  EXPECT_EQ(titles(DraftRows(outline, DraftMode::Selected, {Row("Results"), Row("Scope")})), (Lines{"Scope", "Results"}));
  EXPECT_EQ(DraftModeOf("All UnExportable"), DraftMode::AllUnExportable);
  // Mode names are matched exactly, so lower-case "all" is no mode.
  EXPECT_FALSE(DraftModeOf("all"));

  // An excluded parent does not take its child with it.
  Exec("update link_rec set Exclude_exp='T' where Link_ID=" + std::to_string(Row("Intro")));
  const CompositionOutline flagged = Outline();
  EXPECT_EQ(DraftNoteIds(flagged, DraftRows(flagged, DraftMode::AllExportable, {})).front(), NoteId("Background"));
  // Without the whole subtree only the children of the node are judged;
  // any other mode only walks.
  std::set<int> selection = {Row("Appendix")};
  // At the top level Intro is now flagged and skipped, Methods and Results are added, and Appendix
  // stays because the call adds to the set instead of replacing it.
  ProcessChildrenCheckSel(flagged, std::nullopt, false, "All Exportable", selection);
  EXPECT_EQ(selection, (std::set<int>{Row("Methods"), Row("Results"), Row("Appendix")}));
  // In the "Selected" mode nothing is added, so the set keeps its three rows.
  ProcessChildrenCheckSel(flagged, std::nullopt, true, "Selected", selection);
  EXPECT_EQ(selection.size(), 3u);
}

TEST(CompWorkspace, SettingsFolderEntriesAndPickLists) {
  MemorySettingsStore settings;
  settings.values["form_comp prevHeight"] = "300";
  std::vector<std::string> missing;
  const auto values = ReadCompositionSettings(settings, &missing);
  // The stored prevHeight beats its default of 280, while panelTabsWidth is missing and takes 226;
  // every key but the stored one is reported missing.
  EXPECT_EQ(values[1], (std::pair<std::string, std::string>{"form_comp prevHeight", "300"}));
  EXPECT_EQ(values[0].second, "226");
  EXPECT_EQ(missing.size(), CompositionSettingDefaults().size() - 1);
  // Only lower-case "yes" counts.
  EXPECT_FALSE(SettingYes("Yes"));

  const Lines entries = {FolderBoxEntry("Notes", 2), FolderBoxEntry("Drafts : old", 14)};
  EXPECT_EQ(entries[0], "Notes : 2");
  // The stored entry is found at index 1; an unknown one falls back to 0 and an empty list gives
  // -1.
  EXPECT_EQ(LastEntryIndex(entries, std::string("Drafts : old : 14")), 1);
  EXPECT_EQ(LastEntryIndex(entries, std::string("Gone : 99")), 0);
  EXPECT_EQ(LastEntryIndex({}, std::string("Gone : 99")), -1);
  EXPECT_EQ(FolderIdOfEntry("Notes : 2"), 2);
  // The ID is read after the first " : ", so "old : 14" is not a number and nothing comes back.
  EXPECT_EQ(FolderIdOfEntry("Drafts : old : 14"), std::nullopt);
  EXPECT_EQ(FolderIdOfEntry("Notes"), std::nullopt);

  // The CR of a CRLF line is dropped, the blank line skipped and each "=value" cut off before the
  // separator and "Edit..." are appended.
  EXPECT_EQ(PickListEntries("Idea=3\r\nDraft\n\nDone=x"), (Lines{"Idea", "Draft", "Done", kPickListSeparator, "Edit..."}));
  EXPECT_EQ(ChoosePickEntry(kPickListSeparator), PickChoice::Refuse);
  EXPECT_EQ(ChoosePickEntry("Edit..."), PickChoice::Edit);
  EXPECT_EQ(ChoosePickEntry("Idea"), PickChoice::Take);
}

// A pane over the notes' plain texts: a cursor, a search from it, and the
// rows loaded into it.
struct TextPane : FindPane {
  // Forward search moves the cursor just past the match; backward search takes a match ending at
  // or before the cursor and moves the cursor to its start. load puts the cursor at the start or
  // end of the row's text and records the link id.
  explicit TextPane(std::map<int, std::string> texts) : texts(std::move(texts)) {}
  bool search(const std::string& text, FindDirection direction) override {
    const std::string& t = texts[row];
    ++searches;
    if (direction == FindDirection::Forward) {
      const std::size_t at = t.find(text, cursor);
      if (at == std::string::npos) return false;
      cursor = at + text.size();
    } else {
      // At the start of the text there is nothing left to search backwards.
      if (cursor == 0) return false;
      const std::size_t at = t.rfind(text, cursor - 1);
      // rfind may return a match that starts before the cursor but runs past it; such a match is
      // rejected, so with "abab", cursor 3 and "ab", the call returns false.
      if (at == std::string::npos || at + text.size() > cursor) return false;
      cursor = at;
    }
    return true;
  }
  void load(int linkId, bool atEnd) override {
    row = linkId;
    cursor = atEnd ? texts[row].size() : 0;
    loaded.push_back(linkId);
  }
  std::map<int, std::string> texts;
  int row = 0;
  std::size_t cursor = 0;
  int searches = 0;
  std::vector<int> loaded;
};

// Gives the pane the note text of every outline row, loads the start row and then clears loaded,
// so a test sees only the rows the find itself loads.
TextPane PaneOn(CompositionTest& t, int row) {
  std::map<int, std::string> texts;
  for (const OutlineRow& r : t.Outline().queryRows()) texts[r.linkId] = t.One("select Note from note where Note_ID=" + std::to_string(r.noteId));
  TextPane pane(texts);
  pane.load(row, false);
  pane.loaded.clear();
  return pane;
}

// The text is found before the walk reaches the last row, so no question is asked; the text goes
// to the front of the history and becomes lastText.
TEST_F(CompFind, TextOnlyInTheLastNoteIsReachedFromTheFirstWithoutAQuestion) {
  notes::CompFind find(Dialogs);
  TextPane pane = PaneOn(*this, Row("Intro"));
  Lines history = {"old"};
  const FindResult r = find.find(FindDirection::Forward, Outline(), Row("Intro"), pane, "zircon", history);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.row, Row("Appendix"));
  EXPECT_TRUE(Dialogs.Prompts().empty());
  EXPECT_EQ(history, (Lines{"zircon", "old"}));
  EXPECT_EQ(find.lastText(), "zircon");
  // The walk goes in the outline query's order: top-level rows first.
  EXPECT_EQ(pane.loaded, (std::vector<int>{Row("Methods"), Row("Results"), Row("Background"), Row("Scope"), Row("Appendix")}));
}

// The first end question is answered Yes to wrap round and the second No, which stops the walk
// with history and lastText unchanged; Pending of 0 proves both questions were asked.
TEST_F(CompFind, NoAtTheEndStopsAndKeepsTheState) {
  notes::CompFind find(Dialogs);
  TextPane pane = PaneOn(*this, Row("Background"));
  Lines history;
  Dialogs.Expect(TPromptKind::kMessage, kFindEndQuestion, TScriptAnswer::Button(ui::mrYes));
  Dialogs.Expect(TPromptKind::kMessage, kFindEndQuestion, TScriptAnswer::Button(ui::mrNo));
  const FindResult r = find.find(FindDirection::Forward, Outline(), Row("Background"), pane, "nowhere", history);
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(history.empty());
  EXPECT_EQ(find.lastText(), "");
  EXPECT_EQ(Dialogs.Pending(), 0u);
}

// Intro is first in query order, so a backward find reaches the start at once; the Yes answer
// wraps it round to find "samples" in Results.
TEST_F(CompFind, PriorWrapsFromTheStartAndTheOtherDirectionSearchesOnce) {
  notes::CompFind find(Dialogs);
  TextPane pane = PaneOn(*this, Row("Intro"));
  Lines history;
  Dialogs.Expect(TPromptKind::kMessage, kFindStartQuestion, TScriptAnswer::Button(ui::mrYes));
  FindResult r = find.find(FindDirection::Backward, Outline(), Row("Intro"), pane, "samples", history);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.row, Row("Results"));
  EXPECT_EQ(find.lastDirection(), FindDirection::Backward);
  // The same text forward: one search in the pane, no walk.
  const int before = pane.searches;
  // Searching the same text in the other direction costs one search in the pane, and the direction
  // is remembered.
  r = find.find(FindDirection::Forward, Outline(), r.row, pane, "samples", history);
  EXPECT_EQ(pane.searches, before + 1);
  EXPECT_EQ(find.lastDirection(), FindDirection::Forward);
  // Pane 2 searches once and leaves the state alone.
  TextPane second = PaneOn(*this, Row("Scope"));
  // The second pane's search fails and does not replace the remembered text.
  EXPECT_FALSE(find.findInPane2(FindDirection::Forward, second, "zircon"));
  EXPECT_EQ(find.lastText(), "samples");
}

TEST_F(CompFind, AWalkOverAHandWrittenCycleEnds) {
  // Intro's parent becomes Scope, giving the hand-written cycle the test's name refers to; the
  // find still ends on the first No, and listing every draft row then gives three rows instead of
  // six.
  Exec("update link_rec set Link_parent=" + std::to_string(Row("Scope")) + " where Link_ID=" + std::to_string(Row("Intro")));
  notes::CompFind find(Dialogs);
  TextPane pane = PaneOn(*this, Row("Methods"));
  Lines history;
  Dialogs.Expect(TPromptKind::kMessage, kFindEndQuestion, TScriptAnswer::Button(ui::mrNo));
  EXPECT_TRUE(find.find(FindDirection::Forward, Outline(), Row("Methods"), pane, "nowhere", history).stopped);
  EXPECT_EQ(DraftRows(Outline(), DraftMode::All, {}).size(), 3u);
}

}  // namespace
}  // namespace lumora::notes::testing
