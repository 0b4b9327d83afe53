// Drop zones by thirds of a row, the cursors they show, and the hover
// rules for expanding and scrolling while dragging.
#include <gtest/gtest.h>

#include "platform/ui/model/tree/tree_drop.h"

namespace lumora::ui {
namespace {

// With height 18, each third is 6 pixels: y 0–5 is Before, 6–11 Child and 12–17 After. The middle
// turns to Before only when Ctrl is held and ctrlSwitches is set, and the bottom third ignores
// Ctrl. Heights of 1 and 0 still yield a zone.
TEST(TreeDropTest, ZonesAreThirdsOfTheRowAndCtrlMakesTheMiddleBefore) {
  struct Case {
    int y, height;
    bool ctrl, ctrlSwitches;
    DropZone zone;
  } cases[] = {
      {0, 18, false, false, DropZone::Before}, {5, 18, false, false, DropZone::Before},
      {6, 18, false, false, DropZone::Child},  {11, 18, false, false, DropZone::Child},
      {12, 18, false, false, DropZone::After}, {17, 18, false, false, DropZone::After},
      {9, 18, true, true, DropZone::Before},   {9, 18, true, false, DropZone::Child},
      {9, 18, false, true, DropZone::Child},   {16, 18, true, true, DropZone::After},
      {0, 1, false, false, DropZone::Before},  {3, 0, false, false, DropZone::Child},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DropZoneAt(c.y, c.height, c.ctrl, c.ctrlSwitches), c.zone) << c.y << "/" << c.height << " ctrl " << c.ctrl;
  // With the second argument false, a Child zone shows Add instead of AddChild.
  EXPECT_EQ(CursorOfZone(DropZone::Before, true), DragCursor::Insert);
  EXPECT_EQ(CursorOfZone(DropZone::Child, true), DragCursor::AddChild);
  EXPECT_EQ(CursorOfZone(DropZone::After, true), DragCursor::Add);
  EXPECT_EQ(CursorOfZone(DropZone::Child, false), DragCursor::Add);
  // The numeric cursor values are pinned, so reordering DragCursor fails here.
  EXPECT_EQ(static_cast<int>(DragCursor::Insert), 1);
  EXPECT_EQ(static_cast<int>(DragCursor::AddChild), 2);
  EXPECT_EQ(static_cast<int>(DragCursor::Add), 3);
}

TEST(TreeDropTest, HoverExpandsACollapsedParentOnceAfterTheDelay) {
  DragHover hover;
  EXPECT_FALSE(hover.Over(4, true, 1000));
  EXPECT_EQ(hover.Node(), 4);
  // One millisecond short of the delay nothing expands; at exactly the delay it does.
  EXPECT_FALSE(hover.Over(4, true, 1000 + DragHover::kExpandDelayMs - 1));
  EXPECT_TRUE(hover.Over(4, true, 1000 + DragHover::kExpandDelayMs));
  EXPECT_FALSE(hover.Over(4, true, 5000));  // once per stay
  // Moving to another node starts the delay again.
  EXPECT_FALSE(hover.Over(5, true, 5000));
  // With a false flag nothing expands however long the stay, and -1, no node, never expands
  // either.
  EXPECT_FALSE(hover.Over(5, false, 9000));  // a leaf or an open node never
  EXPECT_FALSE(hover.Over(-1, true, 9000));
  EXPECT_FALSE(hover.Over(-1, true, 20000));
  hover.Leave();
  EXPECT_EQ(hover.Node(), -1);

  // A point within kScrollMargin of the top scrolls up by one and a point near the bottom scrolls
  // down by one; the band between gives 0.
  EXPECT_EQ(DragHover::ScrollStep(0, 300), -1);
  EXPECT_EQ(DragHover::ScrollStep(DragHover::kScrollMargin, 300), 0);
  EXPECT_EQ(DragHover::ScrollStep(300 - DragHover::kScrollMargin - 1, 300), 0);
  EXPECT_EQ(DragHover::ScrollStep(299, 300), 1);
}

}  // namespace
}  // namespace lumora::ui
