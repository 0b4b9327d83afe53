// The toolbar boxes over recording module windows: fast searches and their
// histories, the indexed search, marks and priorities, the word
// processor's boxes, styles, the composition's find and print, and the
// "Current View" boxes with their file spy.
#include "app/core/toolbars/toolbar_boxes.h"

#include <gtest/gtest.h>

#include "app/core/toolbars/toolbar_fakes.h"
#include "app/core/toolbars/view_boxes.h"
#include "platform/ui/model/grid/grid_layout.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::core {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

// The members are built in declaration order: the log exists before the recording windows, and
// both windows and dialogs exist before boxes, which holds references to them.
class ToolbarBoxesTest : public ::testing::Test {
 protected:
  TCallLog log;
  RecordingToolbarWindows windows{log};
  ui::ScriptedDialogs dialogs;
  ToolbarBoxes boxes{windows, dialogs};
};

// An empty combo text runs retrieveAll, leaves module 1's highlight empty and adds nothing to the
// history.
TEST_F(ToolbarBoxesTest, FastSearchRunsTheModuleAndCopiesTheHistory) {
  RecordingToolbarModule& refs = windows.Open("form_main");
  boxes.FastSearch("dxBarCombo_ref_fastSrch", "");
  EXPECT_EQ(log, TCallLog{"form_main.retrieveAll"});
  EXPECT_EQ(boxes.HighlightText(1), "");
  EXPECT_EQ(boxes.History("dxBarCombo_ref_fastSrch").Count(), 0);

  log.clear();
  boxes.FastSearch("dxBarButton_ref_fastSrch", "glacier");
  // A non-empty search runs first; afterwards the typed text is copied back into the module's own
  // box.
  EXPECT_EQ(log, (TCallLog{"form_main.runFastSrch glacier", "form_main.SetFastSearchBox glacier glacier"}));
  EXPECT_EQ(boxes.HighlightText(1), "glacier");
  EXPECT_EQ(refs.BoxText, "glacier");

  // Each module's box goes to its own window.
  windows.Open("form_deleted");
  log.clear();
  boxes.FastSearch("dxBarCombo_deleted_fastSrch", "old");
  EXPECT_EQ(log.front(), "form_deleted.runFastSrch old");
  // Highlight text is kept per module number: the deleted window is 17, while references (1) keeps
  // "glacier".
  EXPECT_EQ(boxes.HighlightText(17), "old");
  EXPECT_EQ(boxes.HighlightText(1), "glacier");
}

// Twenty-one searches into a history of twenty drop word1; the newest entry stands first.
TEST_F(ToolbarBoxesTest, HistoryKeepsTwentyAndMovesARepeatToTheTop) {
  RecordingToolbarModule& notes = windows.Open("form_note");
  for (int i = 1; i <= 21; ++i) boxes.FastSearch("dxBarCombo_note_fastSrch", "word" + std::to_string(i));
  const ui::HistoryList& history = boxes.History("dxBarCombo_note_fastSrch");
  ASSERT_EQ(history.Count(), 20);
  EXPECT_EQ(history.Items().front(), "word21");
  EXPECT_EQ(history.Items().back(), "word2") << "the oldest dropped";
  // A repeat that differs only in case counts as a match: the count stays 20 and the entry takes
  // the new spelling.
  boxes.FastSearch("dxBarCombo_note_fastSrch", "WORD5");
  EXPECT_EQ(history.Count(), 20);
  EXPECT_EQ(history.Items().front(), "WORD5") << "moved to the top as typed";
  EXPECT_EQ(history.IndexOf("word5"), 0);
  // After each search, the module's box list mirrors the history list.
  EXPECT_EQ(notes.BoxItems, history.Items());
  EXPECT_EQ(notes.BoxText, "WORD5");
}

// The indexed search goes to the notes window and keeps its own history under kIndexedSearchBox,
// but it sets no highlight and fills no box.
TEST_F(ToolbarBoxesTest, IndexedSearchNeitherHighlightsNorCopies) {
  RecordingToolbarModule& notes = windows.Open("form_note");
  boxes.IndexedSearch("moraine");
  EXPECT_EQ(log, TCallLog{"form_note.runIdxSrch moraine"});
  EXPECT_EQ(boxes.HighlightText(4), "");
  EXPECT_TRUE(notes.BoxItems.empty());
  EXPECT_EQ(boxes.History(kIndexedSearchBox).Items(), std::vector<std::string>{"moraine"});
}

// With no window open, every box call records nothing; only the output style is still stored.
TEST_F(ToolbarBoxesTest, AMissingWindowMakesEveryBoxDoNothing) {
  boxes.FastSearch("dxBarCombo_task_fastSrch", "x");
  boxes.FastSearch("dxBarCombo_task_fastSrch", "");
  boxes.IndexedSearch("x");
  boxes.MarkBoxClosed("dxBarImageCombo_task_mark", "Red");
  boxes.FontNameChange("Serif");
  boxes.ZoomChange("75%");
  boxes.FindChange("x");
  boxes.PrintClick();
  boxes.LibraryPageClick(9);
  boxes.StyleChange("APA");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(boxes.OutputStyle(), "APA");
}

// nullopt means the box closed without a choice; an empty string is a real choice and is passed
// on.
TEST_F(ToolbarBoxesTest, MarkAndPriorityBoxesActOnlyOnAChoice) {
  windows.Open("form_task");
  boxes.MarkBoxClosed("dxBarImageCombo_task_mark", std::nullopt);
  EXPECT_TRUE(log.empty());
  boxes.MarkBoxClosed("dxBarImageCombo_task_mark", "Red");
  boxes.MarkBoxClosed("dxBarImageCombo_task_priority", "High");
  boxes.MarkBoxClosed("dxBarImageCombo_task_mark", "");
  EXPECT_EQ(log, (TCallLog{"form_task.markExecute Red", "form_task.setPriorityExecute High", "form_task.markExecute "}));
  log.clear();
  // The refMark box targets form_main, which this test never opened.
  boxes.MarkBoxClosed("dxBarImageCombo_refMark", "Red");  // "form_main" does not exist
  EXPECT_TRUE(log.empty());
}

// While the writer is updating, font and colour changes are dropped, but zoom still acts.
TEST_F(ToolbarBoxesTest, WriterBoxesWaitForTheUpdateFlagAndRefuseABadSize) {
  windows.Open("form_writer");
  windows.writer.Updating = true;
  boxes.FontNameChange("Serif");
  boxes.FontSizeChange("12");
  boxes.TextColourChange(0xFF0000);
  boxes.BackgroundColourChange(0x00FF00);
  EXPECT_TRUE(log.empty());
  boxes.ZoomChange("Page Width");
  EXPECT_EQ(log, TCallLog{"form_writer.Action_ln_zoomExecute Page Width"});

  log.clear();
  windows.writer.Updating = false;
  // The size must parse as an integer; otherwise a message with this text is shown and no writer
  // call is made.
  dialogs.Expect(TPromptKind::kMessage, "'abc' is not a valid integer value", TScriptAnswer::Button(ui::mrOk));
  boxes.FontSizeChange("abc");
  EXPECT_EQ(dialogs.Pending(), 0u);
  EXPECT_TRUE(log.empty());
  boxes.FontNameChange("Serif");
  boxes.FontSizeChange("14");
  boxes.TextColourChange(0xFF0000);
  boxes.BackgroundColourChange(0x00FF00);
  // Colours are logged in decimal: 0xFF0000 is 16711680 and 0x00FF00 is 65280.
  EXPECT_EQ(log, (TCallLog{"form_writer.SetFontName Serif", "form_writer.SetFontSize 14",
                           "form_writer.SetTextColour 16711680", "form_writer.SetBackgroundColour 65280"}));
}

TEST_F(ToolbarBoxesTest, StyleReachesTheFormattedPreviewOnly) {
  windows.Open("form_main");
  std::string shown;
  // The callback receives every style change, whether or not the formatted preview is showing.
  boxes.OnOutputStyleText = [&](const std::string& style) { shown = style; };
  boxes.StyleChange("Chicago");
  EXPECT_EQ(shown, "Chicago");
  EXPECT_TRUE(log.empty()) << "the formatted sheet is not showing";
  windows.preview.Formatted = true;
  boxes.StyleChange("APA");
  EXPECT_EQ(log, TCallLog{"form_main.menu_view_formattedClick APA"});
  EXPECT_EQ(boxes.OutputStyle(), "APA");
}

// Printing with selection 1 prints the active pane; selection 3 sets draft scope 3, then generates
// and prints the draft.
TEST_F(ToolbarBoxesTest, FindAndPrintOfTheComposition) {
  windows.Open("form_comp");
  boxes.FindChange("thesis");
  windows.composition.Selected = 1;
  boxes.PrintClick();
  windows.composition.Selected = 3;
  boxes.PrintClick();
  EXPECT_EQ(log, (TCallLog{"form_comp.Action_findNextExecute thesis", "form_comp.PrintActivePane",
                           "form_comp.SetDraftScope 3", "form_comp.SpeedButton_compDraftGenClick",
                           "form_comp.SpeedButton_compDraftPrintClick"}));
}

// --- "Current View" ---------------------------------------------------------------------

class ViewBoxesTest : public ToolbarBoxesTest {
 protected:
  // The notes window starts on its table page with three grid columns. A view "Default" that
  // reorders and widens them is saved in the spy file store.
  void SetUp() override {
    notes_ = &windows.Open("form_note");
    notes_->ActivePage = "dxTabSheet_noteTable";
    for (const char* field : {"Title", "Note_type", "Created"}) {
      ui::GridColumn c;
      c.fieldName = field;
      notes_->Grids["dxDBTreeList_note"].Add(c);
    }
    // The view "Default": Created first, Title 300 pixels wide.
    ui::ColumnSet saved = notes_->Grids["dxDBTreeList_note"];
    // Title, Note_type, Created becomes Created, Title, Note_type, so At(1) below is Title.
    saved.Move(2, 0);
    saved.At(1).width = 300;
    sys::IniFile ini;
    ui::SaveLayout(saved, ini, "form_note_dxDBTreeList_note");
    files.Files["Global/view_noteTree_Default.ini"] = ini.Text();
  }
  std::vector<std::string> Order() const {
    std::vector<std::string> out;
    for (const ui::GridColumn& c : notes_->Grids["dxDBTreeList_note"].Columns()) out.push_back(c.fieldName);
    return out;
  }
  SpyGlobalFiles files;
  // Declared after files and the base members, so both windows and files exist when views is
  // built.
  ViewBoxes views{windows, files};
  RecordingToolbarModule* notes_ = nullptr;
};

// The noteTree box activates the tree page first, then loads the saved layout into the tree grid.
TEST_F(ViewBoxesTest, AViewMakesItsPageActiveAndAppliesTheSavedLayout) {
  EXPECT_EQ(views.Change("dxBarCombo_noteTree_gridView", "Default"), ViewChange::Loaded);
  EXPECT_EQ(log, (TCallLog{"form_note.ActivatePage dxTabSheet_noteTree", "form_note.LoadGridView dxDBTreeList_note"}));
  EXPECT_EQ(Order(), (std::vector<std::string>{"Created", "Title", "Note_type"}));
  EXPECT_EQ(notes_->Grids["dxDBTreeList_note"].At(1).width, 300);

  log.clear();
  EXPECT_EQ(views.Change("dxBarCombo_noteTree_gridView", "Default"), ViewChange::Loaded);
  EXPECT_EQ(log, TCallLog{"form_note.LoadGridView dxDBTreeList_note"}) << "the page is active already";
}

// Without a file, the result is NoFile and the grid keeps its order, but the page is still
// activated and the path is recorded as asked.
TEST_F(ViewBoxesTest, AViewWithoutAFileLeavesTheGridAsItWas) {
  EXPECT_EQ(views.Change("dxBarCombo_noteTree_gridView", "Wide"), ViewChange::NoFile);
  EXPECT_EQ(files.Asked, std::vector<std::string>{"Global/view_noteTree_Wide.ini"});
  EXPECT_EQ(Order(), (std::vector<std::string>{"Title", "Note_type", "Created"}));
  EXPECT_EQ(log, TCallLog{"form_note.ActivatePage dxTabSheet_noteTree"});
}

// Parent steps, path separators, an empty name and control characters are all refused before any
// file is asked for or any window is called.
TEST_F(ViewBoxesTest, ANameThatCouldLeaveGlobalIsRefusedBeforeAnyFile) {
  for (const char* name : {"../x", "..", "a/b", "a\\b", "", "a\x01z", "tab\there"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(views.Change("dxBarCombo_noteTree_gridView", name), ViewChange::Refused);
  }
  EXPECT_TRUE(files.Asked.empty());
  EXPECT_TRUE(log.empty());
  // The link box has no open window, and "dxBarCombo_nothing" is no view box at all.
  EXPECT_EQ(views.Change("dxBarCombo_link_gridView", "Default"), ViewChange::NoWindow);
  EXPECT_EQ(views.Change("dxBarCombo_nothing", "Default"), ViewChange::UnknownBox);
}

TEST_F(ViewBoxesTest, ViewNamesComeFromTheKindsListWithoutUnsafeLines) {
  // The kinds list is split on CRLF; blank lines and the line with parent steps are dropped.
  files.Files["Global/view_taskTable.txt"] = "Default\r\n\r\n../../etc/passwd\r\nBy date\r\n";
  EXPECT_EQ(views.ViewNames("dxBarCombo_task_gridView"), (std::vector<std::string>{"Default", "By date"}));
  // A missing list gives no names, but the path is still asked for.
  EXPECT_TRUE(views.ViewNames("dxBarCombo_catalog_gridView").empty());
  EXPECT_EQ(files.Asked.back(), "Global/view_catalog.txt");
}

}  // namespace
}  // namespace lumora::core
