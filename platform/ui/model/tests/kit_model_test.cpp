// The form kit's logic: side-pane widths, history lists, type-ahead
// and the modifier keys held.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/ui/model/kit/history_list.h"
#include "platform/ui/model/kit/key_state.h"
#include "platform/ui/model/kit/pane_width.h"
#include "platform/ui/model/kit/type_ahead.h"
#include "testing/temp_dir.h"

namespace lumora::ui {
namespace {

// Stored widths up to 27 open collapsed at 27 and toggle to 226. Wider ones open as stored,
// collapse to 27 and come back to the same width, so the expanded width survives a collapse. The
// button's down state flips with every toggle.
TEST(PaneWidth, StoredWidthsOpenAndToggleAsTheListsExpect) {
  struct Row {
    int stored;
    int openWidth;
    bool openCollapsed;
    int toggledWidth;
    int backWidth;
  };
  const std::vector<Row> rows = {
      {0, 27, true, 226, 27},    {27, 27, true, 226, 27},     {28, 28, false, 27, 28},
      {226, 226, false, 27, 226}, {400, 400, false, 27, 400},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored);
    // A fresh pane for each row, so no width remembered by an earlier row carries over.
    PaneWidth pane;
    pane.Open(r.stored);
    EXPECT_EQ(pane.Width(), r.openWidth);
    EXPECT_EQ(pane.ButtonDown(), r.openCollapsed);
    pane.Toggle();
    EXPECT_EQ(pane.Width(), r.toggledWidth);
    EXPECT_EQ(pane.ButtonDown(), !r.openCollapsed);
    pane.Toggle();
    EXPECT_EQ(pane.Width(), r.backWidth);
    EXPECT_EQ(pane.ButtonDown(), r.openCollapsed);
  }
  // Dragged narrow, the pane counts as collapsed and opens to the default.
  PaneWidth pane;
  pane.Open(300);
  // 20 is below the collapse threshold the table shows, so dragging the pane to that width
  // collapses it.
  pane.Resized(20);
  EXPECT_TRUE(pane.ButtonDown());
  // Even with a narrow width remembered, Expand opens to the default rather than reopening narrow.
  pane.remembered = 20;
  pane.Expand();
  EXPECT_EQ(pane.Width(), PaneWidth::kDefault);
  // The references window's pane collapses below 26.
  PaneWidth narrow;
  // With openMinimum at 26, a stored 26 opens expanded, while the table shows that 27 collapses
  // under the default.
  narrow.openMinimum = 26;
  narrow.Open(26);
  EXPECT_FALSE(narrow.Collapsed());
}

TEST(HistoryList, NewestFirstCappedAndWithoutDuplicates) {
  HistoryList h(HistoryList::kShortCap);
  // Ten distinct entries fill the short cap, and the newest is first.
  for (int i = 1; i <= 10; ++i) h.Add("search " + std::to_string(i));
  EXPECT_EQ(h.Items().front(), "search 10");
  // Duplicates compare without case: the new spelling replaces the old entry and moves to the
  // front, so the count stays 10.
  EXPECT_TRUE(h.Add("SEARCH 3"));
  EXPECT_EQ(h.Count(), 10);
  EXPECT_EQ(h.Items().front(), "SEARCH 3");
  EXPECT_EQ(h.IndexOf("search 3"), 0);
  // An eleventh distinct entry pushes out the oldest.
  EXPECT_TRUE(h.Add("search 11"));
  EXPECT_EQ(h.Count(), 10);
  EXPECT_EQ(h.IndexOf("search 1"), -1);  // the oldest dropped
  EXPECT_FALSE(h.Add(""));

  // The second argument makes comparison case-sensitive, so both spellings stay.
  HistoryList exact(HistoryList::kLongCap, true);
  exact.Add("Smith");
  exact.Add("smith");
  EXPECT_EQ(exact.Count(), 2);
}

TEST(HistoryList, LoadAndSaveKeepTheFileLines) {
  lumora::testing::TempDir dir;
  std::string path = dir.file("fastSearch.txt");
  {
    // Binary mode keeps the CRLF endings byte for byte, so the round trip tests the list's own
    // line handling, and the empty third line must count as an entry.
    std::ofstream out(path, std::ios::binary);
    out << "Ünïcode\r\n57=Thesis----References\r\n\r\nlast\r\n";
  }
  HistoryList h;
  h.Load(path);
  ASSERT_EQ(h.Count(), 4);
  h.Save(path);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Ünïcode\r\n57=Thesis----References\r\n\r\nlast\r\n");
  // A missing file leaves the list empty.
  HistoryList missing;
  missing.Load(dir.file("none.txt"));
  EXPECT_EQ(missing.Count(), 0);
}

TEST(TypeAhead, APauseOfTheTimeoutStartsANewPrefix) {
  struct Row {
    std::int64_t timeout;
    std::int64_t pause;
    std::string expected;
  };
  // With either timeout, a pause just under it extends the prefix, and a pause equal to it starts
  // a new one.
  for (const Row& r : std::vector<Row>{{2000, 1900, "th"}, {2000, 2000, "h"}, {4000, 3900, "th"}, {4000, 4000, "h"}}) {
    SCOPED_TRACE(r.pause);
    sys::SteppingClock clock(45000.5);
    TypeAhead ahead(clock, r.timeout);
    EXPECT_EQ(ahead.Type("t"), "t");
    clock.Advance(r.pause);
    EXPECT_EQ(ahead.Type("h"), r.expected);
  }
  sys::SteppingClock clock(45000.5);
  TypeAhead ahead(clock);
  ahead.Type("ä");
  ahead.Type("b");
  // Backspace drops a whole character, so the two-byte ä goes in one step; on an empty prefix it
  // stays empty.
  EXPECT_EQ(ahead.Backspace(), "ä");
  EXPECT_EQ(ahead.Backspace(), "");
  EXPECT_EQ(ahead.Backspace(), "");
}

TEST(KeyState, AltAndCtrlAloneMeanNoOtherKeyOrModifier) {
  KeyStateTracker keys;
  keys.KeyDown(ModifierKey::Alt);
  EXPECT_TRUE(keys.AltAlone());
  keys.KeyUp(ModifierKey::Alt);
  EXPECT_FALSE(keys.AltAlone());
  EXPECT_FALSE(keys.Alt());

  keys.KeyDown(ModifierKey::Alt);
  // None stands for an ordinary key: Alt is still held but no longer alone.
  keys.KeyDown(ModifierKey::None);  // Alt+F
  EXPECT_FALSE(keys.AltAlone());
  EXPECT_TRUE(keys.Alt());
  keys.KeyUp(ModifierKey::Alt);

  keys.KeyDown(ModifierKey::Ctrl);
  EXPECT_TRUE(keys.CtrlAlone());
  keys.KeyDown(ModifierKey::Shift);
  EXPECT_FALSE(keys.CtrlAlone());
  keys.KeyUp(ModifierKey::Shift);
  EXPECT_FALSE(keys.CtrlAlone());  // not alone again until pressed anew
  // Clear releases Ctrl without any KeyUp.
  keys.Clear();
  EXPECT_FALSE(keys.Ctrl());

  FakeKeyState fake;
  fake.altAlone = true;
  // The fake is read through the IKeyState interface, as code under test would see it.
  const IKeyState& state = fake;
  EXPECT_TRUE(state.AltAlone());
  EXPECT_FALSE(state.CtrlAlone());
}

}  // namespace
}  // namespace lumora::ui
