/*
 * Tests FolderTree's history of opened folders and related behaviour. The history is stored as
 * "id=name----type" strings, newest first, and shown as tabs. The tests also cover the last folder
 * opened per module, type-ahead search over folder names, key modes, column sorting and the
 * focused folder's path. Pure text helpers are called directly; the rest runs through the
 * FolderTest fixture, whose Clock is advanced by hand so that type-ahead timeouts are exact. A
 * history file is cleaned of malformed entries when the frame is created, and a tab change opens
 * the folder its entry names.
 */
#include "app/core/folders/folder_tree.h"

#include <gtest/gtest.h>

#include "app/core/folders/tests/folders_fixture.h"

namespace lumora::core::testing {
namespace {

// Pushing eleven entries keeps ten, newest first, so F1 drops out. Pushing id 5 again moves it to
// the front under its new name and leaves a single entry for that id.
TEST(FolderTexts, HistoryEntriesAndTabs) {
  std::vector<std::string> history;
  for (int id = 1; id <= 11; ++id) PushFolderHistory(history, FolderHistoryEntry(id, "F" + std::to_string(id), "Notes"));
  ASSERT_EQ(history.size(), kMaxFolderHistory);
  EXPECT_EQ(history.front(), "11=F11----Notes");
  EXPECT_EQ(history.back(), "2=F2----Notes") << "the oldest went";
  PushFolderHistory(history, FolderHistoryEntry(5, "Renamed", "Notes"));
  EXPECT_EQ(history.front(), "5=Renamed----Notes");
  EXPECT_EQ(std::count_if(history.begin(), history.end(), [](const std::string& e) { return FolderHistoryID(e) == "5"; }), 1);

  struct Row {
    const char* Entry;
    const char* Text;
    int Image;
  };
  // The tab text is what lies between = and the first ----. The image comes from the type: 0 for
  // References, 5 for Container and Folder, 12 for Composition, 7 for Categories, and -1 for
  // Internet or an entry without a type.
  const Row rows[] = {{"57=Thesis----References", "Thesis", 0}, {"3=A----B----Notes", "A", -1},
                      {"4=Box----Container", "Box", 5},        {"6=Old----Folder", "Old", 5},
                      {"7=Draft----Composition", "Draft", 12}, {"8=Web----Internet", "Web", -1},
                      {"9=Topics----Categories", "Topics", 7}, {"10=NoType", "NoType", -1}};
  for (const Row& r : rows) {
    EXPECT_EQ(FolderHistoryTabText(r.Entry), r.Text) << r.Entry;
    EXPECT_EQ(FolderHistoryTabImage(r.Entry), r.Image) << r.Entry;
  }

  // Only entries whose id before = is a plain integer survive, and negatives pass. A letter, a
  // leading space, an 11-digit id, an empty line or a line without = is each dropped.
  std::vector<std::string> edited = {"12=A----References", "abc=B----Notes", "", "no separator", "-3=C----Notes",
                                     " 4=D----Notes", "12345678901=E----Notes"};
  DropMalformedHistoryEntries(edited);
  EXPECT_EQ(edited, (std::vector<std::string>{"12=A----References", "-3=C----Notes"}));
}

TEST(FolderTexts, TypeAheadFilterDoublesQuotes) {
  // The typed prefix is quoted with a trailing *, and each quote is doubled. For example, O'B
  // gives 'O''B*', and two quotes become four.
  EXPECT_EQ(TypeAheadFilter("th"), "Folder = 'th*'");
  EXPECT_EQ(TypeAheadFilter("O'B"), "Folder = 'O''B*'");
  EXPECT_EQ(TypeAheadFilter("''"), "Folder = '''''*'");
}

TEST_F(FolderTest, ClicksKeepTheHistoryAndTheLastFolderPerModule) {
  const int reading = Folder("Reading", -1, "References");
  const int shortlist = Folder("Shortlist", -1, "References", "L");
  const int smart = Folder("Recent", -1, "References", "T", "select bib.* from bib where Ref_ID > 0 ORDER BY Title");
  const int ideas = Folder("Ideas----draft", -1, "Notes");
  OpenTree();
  // The last-folder list holds a name line and an ID line for each of five modules, ten in all,
  // and each starts on its module's root.
  Pane->fillLastFldList();
  TStrings& last = Pane->LastFolderPerModule();
  ASSERT_EQ(last.Count(), 10);
  EXPECT_EQ(last.Values("lastRefFld"), "References");
  EXPECT_EQ(last.Values("lastRefFldID"), std::to_string(RootID("References")));
  EXPECT_EQ(last.Values("lastCatFld"), "Categories");

  // Clicking Reading again moves it back to the front instead of adding a second entry.
  Click(reading);
  Click(ideas);
  Click(reading);
  std::vector<std::string>& history = Pane->FolderHistory();
  EXPECT_EQ(history, (std::vector<std::string>{std::to_string(reading) + "=Reading----References",
                                               std::to_string(ideas) + "=Ideas----draft----Notes"}));
  EXPECT_EQ(last.Values("lastRefFldID"), std::to_string(reading));
  // The full name is stored, separators included.
  EXPECT_EQ(last.Values("lastNoteFld"), "Ideas----draft");
  Click(shortlist);
  Click(smart);
  // Opening a collection or a smart collection leaves the module's last folder as it was.
  EXPECT_EQ(last.Values("lastRefFld"), "Reading") << "collections never change it";
  // A container sets no module line, so the list keeps ten lines.
  Click(RootID("Places"));
  EXPECT_EQ(last.Count(), 10);

  // The history now holds Places, Recent, Shortlist, Reading and Ideas----draft, newest first,
  // which gives five tabs.
  Pane->loadFldTabs();
  ASSERT_EQ(FolderWindows.Tabs.size(), 5u);
  EXPECT_EQ(FolderWindows.Tabs[0].Text, "Places");
  EXPECT_EQ(FolderWindows.Tabs[0].Image, 5);
  EXPECT_EQ(FolderWindows.Tabs[4].Text, "Ideas") << "only the text before the first ----";
  EXPECT_EQ(FolderWindows.Tabs[4].Image, -1);

  // A tab opens its folder; the folder query's filter text stays.
  Module().Query_folder->SetFilter("Fld_type='References'");
  View.Visible.reset();
  Pane->TabControl_folderChange(4);
  EXPECT_EQ(CurrentName(), "Ideas----draft");
  EXPECT_TRUE(View.PanelVisible(FramePanel::Panel_note));
  EXPECT_EQ(Module().Query_folder->Filter(), "Fld_type='References'");
  Module().Query_folder->SetFilter("");
}

// The References root is renamed and the Categories root deleted. Both modules fall back to None
// and -1, even though New Categories has the type Categories. The lines left from another database
// are dropped, and the list is rebuilt in fixed module order.
TEST_F(FolderTest, LastFoldersOfADatabaseAloneAndWithoutPlainFolders) {
  Exec("update folder set Folder = 'Online Search' where Folder = 'References'");
  Folder("New Categories", -1, "Categories");
  Exec("update folder set Deleted = 'T' where Folder = 'Categories'");
  OpenTree();
  TStrings& last = Pane->LastFolderPerModule();
  // What another database left behind goes.
  last.Add("lastRefFld=Elsewhere");
  last.Add("stray=1");
  Pane->fillLastFldList();
  std::vector<std::string> lines;
  for (int i = 0; i < last.Count(); ++i) lines.push_back(last[i]);
  const std::string notes = std::to_string(RootID("Notes"));
  const std::string tasks = std::to_string(RootID("Tasks"));
  const std::string charts = std::to_string(RootID("Charts"));
  EXPECT_EQ(lines, (std::vector<std::string>{"lastRefFld=None", "lastRefFldID=-1", "lastNoteFld=Notes",
                                             "lastNoteFldID=" + notes, "lastTaskFld=Tasks", "lastTaskFldID=" + tasks,
                                             "lastChartFld=Charts", "lastChartFldID=" + charts, "lastCatFld=None",
                                             "lastCatFldID=-1"}));
}

TEST_F(FolderTest, AHandEditedHistoryFileLosesItsBadEntriesAndAGoneFolderOpensNothing) {
  // Of the four lines, only 99999 and the Notes root survive cleaning, and 99999 names no folder.
  WriteFile("Global/fldHistList.txt", "abc=Junk----Notes\r\n99999=Gone----References\r\n\r\n" +
                                          std::to_string(RootID("Notes")) + "=Notes----Notes\r\n");
  Frame->FormCreate();
  ASSERT_EQ(Pane->FolderHistory().size(), 2u);
  OpenTree();
  Focus(RootID("Tasks"));
  // Tab 0 is the gone folder, so the focus stays on Tasks and no panel opens.
  Pane->TabControl_folderChange(0);
  EXPECT_EQ(CurrentName(), "Tasks") << "the current folder stays";
  EXPECT_FALSE(View.Visible.has_value());
  Pane->TabControl_folderChange(1);
  EXPECT_TRUE(View.PanelVisible(FramePanel::Panel_note));
  // Index 7 is past both tabs, and the test only requires the call to return.
  Pane->TabControl_folderChange(7);
}

// A prefix keeps growing while keys come less than 2000 ms apart. After 1900 ms, "t" grows to "th"
// and reaches THesis; after 2000 ms, a new "h" starts over at Hobbies. Matching ignores case, the
// first key returns false, and no filter is left on the folder query.
TEST_F(FolderTest, TypeAheadWithASteppingClock) {
  Folder("Hobbies", -1, "References");
  Folder("THesis", -1, "References");
  Folder("O'Brien", -1, "References");
  Folder("Obituaries", -1, "References");
  // Gives each new folder a distinct Parent_order that follows its id.
  Exec("update folder set Parent_order = 1000 + Folder_ID where Parent_order = 0");
  OpenTree();
  FolderTree& p = *Pane;
  Focus(RootID("Notes"));

  EXPECT_FALSE(p.dxDBTreeList_folderKeyPress("t"));
  EXPECT_EQ(CurrentName(), "Tasks");
  Clock->Advance(1900);
  p.dxDBTreeList_folderKeyPress("h");
  EXPECT_EQ(p.folderSearchPrefix(), "th");
  EXPECT_EQ(CurrentName(), "THesis");
  Clock->Advance(2000);
  p.dxDBTreeList_folderKeyPress("h");
  EXPECT_EQ(p.folderSearchPrefix(), "h");
  EXPECT_EQ(CurrentName(), "Hobbies");
  EXPECT_FALSE(Module().Query_folder->Filtered());
  EXPECT_EQ(Module().Query_folder->Filter(), "");

  Clock->Advance(5000);
  // A quote in the prefix is matched literally, so the three keys reach O'Brien.
  for (const char* c : {"o", "'", "b"}) p.dxDBTreeList_folderKeyPress(c);
  EXPECT_EQ(CurrentName(), "O'Brien");
  // Backspace drops the last character. A second one leaves "o", and "b" then makes "ob", which
  // matches Obituaries rather than O'Brien.
  p.dxDBTreeList_folderKeyPress("\b");
  EXPECT_EQ(p.folderSearchPrefix(), "o'");
  p.dxDBTreeList_folderKeyPress("\b");
  p.dxDBTreeList_folderKeyPress("b");
  EXPECT_EQ(CurrentName(), "Obituaries");

  // Nothing while a name is edited in place.
  FolderWindows.Editing = true;
  Clock->Advance(5000);
  p.dxDBTreeList_folderKeyPress("h");
  EXPECT_EQ(CurrentName(), "Obituaries");
}

TEST_F(FolderTest, KeysFocusSortingAndThePath) {
  const int projects = Folder("Projects", -1, "Notes");
  const int thesis = Folder("Thesis", projects, "Notes");
  const int chapter = Folder("Chapter 1", thesis, "Notes");
  const int appendix = Folder("Appendix", projects, "Notes");
  Exec("update folder set Parent_order = 1000 + Folder_ID where Parent_order = 0");
  OpenTree();
  FolderTree& p = *Pane;

  Focus(chapter);
  // FolderPath joins the names from the top down with " > ".
  EXPECT_EQ(p.FolderPath(), "Projects > Thesis > Chapter 1");
  // The descendants in tree order, or the children alone.
  std::vector<std::string> ids;
  // Passing true collects all descendants depth first (Thesis, Chapter 1, Appendix); passing false
  // collects only the direct children.
  getChildrenID(Tree, Tree.NodeOfKey(projects), true, ids, "Folder_ID");
  EXPECT_EQ(ids, (std::vector<std::string>{std::to_string(thesis), std::to_string(chapter), std::to_string(appendix)}));
  ids.clear();
  getChildrenID(Tree, Tree.NodeOfKey(projects), false, ids, "Folder_ID");
  EXPECT_EQ(ids, (std::vector<std::string>{std::to_string(thesis), std::to_string(appendix)}));
  Focus(projects);
  EXPECT_EQ(p.FolderPath(), "Projects");
  p.dxDBTreeList_folderKeyDown(FolderTreeKey::Right);
  EXPECT_TRUE(Tree.IsExpanded(Tree.NodeOfKey(projects)));
  p.dxDBTreeList_folderKeyDown(FolderTreeKey::Left);
  EXPECT_FALSE(Tree.IsExpanded(Tree.NodeOfKey(projects)));
  // Ctrl alone held during a key down turns on move mode, not And mode.
  Keys.ctrl = Keys.ctrlAlone = true;
  p.dxDBTreeList_folderKeyDown(FolderTreeKey::Other);
  EXPECT_TRUE(p.folderMoveMode);
  EXPECT_FALSE(p.folderAndMode);

  // A header click sorts; an ascending column, or any while Ctrl alone is
  // held, goes back to stored order.
  ui::ColumnSet columns;
  ui::GridColumn project;
  project.name = "Project";
  project.fieldName = "Folder";
  columns.Add(project);
  p.SetColumns(&columns);
  // While Ctrl alone is held, a header click does not sort and returns false.
  EXPECT_FALSE(columns.HeaderClick(0, false));
  EXPECT_EQ(columns.SortedColumn(), -1);
  p.dxDBTreeList_folderKeyUp();
  EXPECT_FALSE(p.folderMoveMode);
  ASSERT_TRUE(columns.HeaderClick(0, false));
  // With the tree already sorted ascending on that column, a click returns to stored order and
  // clears the sort field.
  Tree.SetSortField("Folder", false);
  EXPECT_FALSE(columns.HeaderClick(0, false));
  EXPECT_EQ(columns.SortedColumn(), -1);
  EXPECT_EQ(Tree.SortField(), "");
  ASSERT_TRUE(columns.HeaderClick(0, false));
  // Removing the sort clears the sorted column and reattaches the tree once.
  p.Action_Fld_removeSortExecute();
  EXPECT_EQ(columns.SortedColumn(), -1);
  EXPECT_EQ(Calls("tree reattached"), 1);
  // Detaches the local column set before it goes out of scope.
  p.SetColumns(nullptr);

  // A click on the sibling position opened last keeps the focus in the
  // tree until the tree is left.
  FolderWindows.Focused = true;
  // A second click on Thesis, the folder opened last, sets keepFolderTreeFocus and makes no
  // further focus call. Exiting the tree clears the flag.
  Click(thesis);
  const int focusCalls = Calls("focus menu_go_notes");
  Click(thesis);
  EXPECT_TRUE(p.Opener().keepFolderTreeFocus);
  EXPECT_EQ(Calls("focus menu_go_notes"), focusCalls);
  p.dxDBTreeList_folderExit();
  EXPECT_FALSE(p.Opener().keepFolderTreeFocus);
}

}  // namespace
}  // namespace lumora::core::testing
