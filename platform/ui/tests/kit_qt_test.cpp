// The form kit's containers and combos offscreen: page controls that
// refuse a change, collapsible panes in a splitter, splitter sizes, image
// tabs, history, image, size, colour and zoom boxes, and the key state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "platform/ui/kit/collapsible_pane.h"
#include "platform/ui/kit/colour_combo.h"
#include "platform/ui/kit/font_size_combo.h"
#include "platform/ui/kit/history_combo.h"
#include "platform/ui/kit/image_combo.h"
#include "platform/ui/kit/image_tab_bar.h"
#include "platform/ui/kit/key_state_filter.h"
#include "platform/ui/kit/page_control.h"
#include "platform/ui/kit/side_bar.h"
#include "platform/ui/kit/splitter_memory.h"
#include "platform/ui/kit/zoom_combo.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui {
namespace {

// The Help page is hidden before showing, so PageVisible reports false and SetActivePage refuses
// it; SetPageCaption changes only the named tab's text.
TEST(PageControl, PagesByNameHiddenTabsCaptionsAndRefusedChanges) {
  PageControl pages;
  pages.setObjectName("dxPageControl_tabs");
  pages.AddPage(new QLabel("a"), "dxTabSheet_search", "Search ");
  pages.AddPage(new QLabel("b"), "dxTabSheet_categories", "Categories");
  pages.AddPage(new QLabel("c"), "dxTabSheet_webHelp", " Help ");
  pages.SetPageVisible("dxTabSheet_webHelp", false);
  pages.resize(400, 300);
  pages.show();
  QApplication::processEvents();
  EXPECT_FALSE(pages.PageVisible("dxTabSheet_webHelp"));
  EXPECT_FALSE(pages.SetActivePage("dxTabSheet_webHelp"));
  pages.SetPageCaption("dxTabSheet_categories", "Links (3)");
  EXPECT_EQ(pages.PageCaption("dxTabSheet_categories"), "Links (3)");

  std::vector<std::pair<int, int>> asked;
  bool allow = false;
  // The hook gets the current and the requested page index; returning false keeps the current
  // page.
  pages.OnPageChanging = [&](int from, int to) {
    asked.emplace_back(from, to);
    return allow;
  };
  QTabBar* tabs = pages.tabBar();
  // With allow false, this click is asked as (0, 1) and refused; the next click is asked the same
  // and passes.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  EXPECT_EQ(pages.ActivePageName(), "dxTabSheet_search");
  allow = true;
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  EXPECT_EQ(pages.ActivePageName(), "dxTabSheet_categories");
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}}));
  // Ctrl+Tab skips the hidden page; code is not asked.
  QTest::keyClick(&pages, Qt::Key_Tab, Qt::ControlModifier);
  // From Categories, Ctrl+Tab passes over the hidden Help page and wraps to Search; the count
  // rising to 3 shows the hook is asked for this keyboard change, while SetActivePage from code
  // adds no entry.
  EXPECT_EQ(pages.ActivePageName(), "dxTabSheet_search");
  EXPECT_EQ(asked.size(), 3u);
  pages.SetActivePage("dxTabSheet_categories");
  EXPECT_EQ(asked.size(), 3u);

  // A tab height of 1 hides the tab row; 20 brings it back.
  pages.SetTabHeight(1);
  EXPECT_FALSE(tabs->isVisible());
  pages.SetTabHeight(20);
  EXPECT_TRUE(tabs->isVisible());
}

TEST(SideBar, GroupsByName) {
  SideBar bar;
  bar.AddGroup(new QLabel("folders"), "group_folders", "Folders");
  bar.AddGroup(new QLabel("shortcuts"), "group_shortcuts", "Shortcuts");
  EXPECT_TRUE(bar.SetActiveGroup("group_shortcuts"));
  EXPECT_EQ(bar.ActiveGroupName(), "group_shortcuts");
  EXPECT_FALSE(bar.SetActiveGroup("nothing"));
}

// The pane places itself at splitter index 1. Open(20) leaves its slot at 27 with the button
// checked. A click widens it to 226 and unchecks the button, and Toggle returns it to 27. Width
// then reports 27 while Remembered keeps 226, and the three changes give three CollapsedChanged
// signals.
TEST(CollapsiblePane, DrivesItsSplitterAndButton) {
  QSplitter splitter;
  splitter.addWidget(new QLabel("list"));
  auto* pane = new CollapsiblePane(&splitter, 1);
  splitter.resize(800, 300);
  splitter.show();
  QApplication::processEvents();
  QSignalSpy changed(pane, &CollapsiblePane::CollapsedChanged);
  pane->Open(20);
  QApplication::processEvents();
  EXPECT_EQ(splitter.sizes()[1], 27);
  EXPECT_TRUE(pane->ToggleButton()->isChecked());
  pane->ToggleButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(splitter.sizes()[1], 226);
  EXPECT_FALSE(pane->ToggleButton()->isChecked());
  pane->Toggle();
  EXPECT_EQ(splitter.sizes()[1], 27);
  EXPECT_EQ(pane->Width(), 27);  // what the window stores at close
  EXPECT_EQ(pane->Remembered(), 226);
  EXPECT_EQ(changed.count(), 3);

  // The text lists the sizes separated by commas, with the pane's 27 last.
  QString sizes = SplitterSizesText(splitter);
  EXPECT_TRUE(sizes.endsWith(",27"));
  QSplitter other;
  other.addWidget(new QLabel("a"));
  other.addWidget(new QLabel("b"));
  other.resize(800, 300);
  other.show();
  other.setSizes({300, 500});
  QString saved = SplitterSizesText(other);
  other.setSizes({500, 300});
  // Sizes saved at 300,500 are put back over 500,300 and give the same text.
  EXPECT_TRUE(RestoreSplitterSizes(other, saved));
  EXPECT_EQ(SplitterSizesText(other), saved);
  // Each of these is refused and leaves the sizes untouched: one value for two widgets, a
  // non-number, three values, a negative size and empty text.
  for (const char* bad : {"300", "300,x", "1,2,3", "-5,10", ""}) EXPECT_FALSE(RestoreSplitterSizes(other, bad)) << bad;
  EXPECT_EQ(SplitterSizesText(other), saved);
}

// Image index 0 gets the red icon, while 9 lies past the one-image list, so that tab has none. A
// middle click on tab 1 reports index 1.
TEST(ImageTabBar, TabsCarryKeysAndReportMiddleClicks) {
  ImageTabBar tabs;
  QPixmap red(16, 16);
  red.fill(Qt::red);
  tabs.SetImages({QIcon(red)});
  tabs.AddTab("57", "Thesis", 0);
  tabs.AddTab("12", "Reading", 9);
  tabs.resize(300, 30);
  tabs.show();
  QApplication::processEvents();
  EXPECT_EQ(tabs.Key(0), "57");
  EXPECT_EQ(tabs.IndexOfKey("12"), 1);
  EXPECT_FALSE(tabs.tabIcon(0).isNull());
  EXPECT_TRUE(tabs.tabIcon(1).isNull());
  QSignalSpy middle(&tabs, &ImageTabBar::MiddleClicked);
  QTest::mouseClick(&tabs, Qt::MiddleButton, {}, tabs.tabRect(1).center());
  ASSERT_EQ(middle.count(), 1);
  EXPECT_EQ(middle.at(0).at(0).toInt(), 1);
  tabs.Clear();
  EXPECT_EQ(tabs.count(), 0);
}

// SMITH matches smith when case is ignored, so three Remember calls leave two entries, with SMITH
// first in its new spelling and current.
TEST(Combos, HistoryImageSizeColourAndZoom) {
  HistoryCombo history(HistoryList::kLongCap);
  history.setEditText("smith");
  history.Remember();
  history.setEditText("jones");
  history.Remember();
  history.setEditText("SMITH");
  history.Remember();
  ASSERT_EQ(history.count(), 2);
  EXPECT_EQ(history.itemText(0), "SMITH");
  EXPECT_EQ(history.currentText(), "SMITH");

  // SetValue selects by each item's value string: G picks Green with image 1, and an unknown X
  // returns false.
  ImageCombo marks;
  marks.SetImages({QIcon(), QIcon()});
  marks.AddImageItem("Red", 0, "R");
  marks.AddImageItem("Green", 1, "G");
  marks.AddImageItem("", -1, "");
  EXPECT_TRUE(marks.SetValue("G"));
  EXPECT_EQ(marks.ImageIndex(), 1);
  EXPECT_FALSE(marks.SetValue("X"));

  // The list spans 8 to 72, but typed text is read on its own: 6 and 13 pass though unlisted,
  // while 5 and empty text read as 0.
  FontSizeCombo size;
  EXPECT_EQ(size.itemText(0), "8");
  EXPECT_EQ(size.itemText(size.count() - 1), "72");
  for (auto [text, value] : std::vector<std::pair<QString, int>>{{"6", 6}, {"5", 0}, {"13", 13}, {"72", 72}, {"", 0}}) {
    size.setEditText(text);
    EXPECT_EQ(size.Size(), value) << text.toStdString();
  }

  // The combo starts at 100%. Page Width reads as kPageWidth and a bare 130 as 130, while 9% and
  // non-numbers read as 0.
  ZoomCombo zoom;
  EXPECT_EQ(zoom.currentText(), "100%");
  EXPECT_EQ(zoom.Zoom(), 100);
  for (auto [text, value] :
       std::vector<std::pair<QString, int>>{{"Page Width", ZoomCombo::kPageWidth}, {"130", 130}, {"9%", 0}, {"x", 0}}) {
    zoom.setEditText(text);
    EXPECT_EQ(zoom.Zoom(), value) << text.toStdString();
  }

  // Custom..., the last item, runs a colour prompt: the scripted 0x123456 becomes the colour with
  // one ColourChosen, and a cancelled prompt changes nothing and emits nothing.
  ColourCombo colours(testing::Dialogs());
  colours.SetColour(0xFF0000);
  EXPECT_EQ(colours.currentText(), "Red");
  TScriptAnswer custom;
  custom.Colour = 0x123456;
  testing::Dialogs().Expect(TPromptKind::kColour, "", custom);
  QSignalSpy chosen(&colours, &ColourCombo::ColourChosen);
  emit colours.activated(colours.count() - 1);  // "Custom..."
  EXPECT_EQ(colours.Colour(), 0x123456u);
  ASSERT_EQ(chosen.count(), 1);
  testing::Dialogs().Expect(TPromptKind::kColour, "", TScriptAnswer::Cancel());
  emit colours.activated(colours.count() - 1);
  EXPECT_EQ(colours.Colour(), 0x123456u);
  EXPECT_EQ(chosen.count(), 1);
}

// Built with no widget, the filter still sees key events sent to the line edit. Alt by itself is
// AltAlone until released, and an F pressed meanwhile clears it; Ctrl acts the same way.
TEST(KeyStateFilter, AltAloneFromRealKeyEvents) {
  KeyStateFilter keys;
  QLineEdit edit;
  edit.show();
  QTest::keyPress(&edit, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_TRUE(keys.AltAlone());
  QTest::keyRelease(&edit, Qt::Key_Alt);
  EXPECT_FALSE(keys.Alt());
  QTest::keyPress(&edit, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyClick(&edit, Qt::Key_F, Qt::AltModifier);
  EXPECT_FALSE(keys.AltAlone());
  QTest::keyRelease(&edit, Qt::Key_Alt);
  QTest::keyPress(&edit, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(keys.CtrlAlone());
  QTest::keyRelease(&edit, Qt::Key_Control);
  EXPECT_FALSE(keys.Ctrl());
}

}  // namespace
}  // namespace lumora::ui
