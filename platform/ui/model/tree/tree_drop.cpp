/*
 * Pure helpers for tree drag and drop: they map the pointer's height in a row to a drop zone, a
 * zone to a cursor, and track hover state for a delayed auto-expand and edge scrolling.
 */
#include "platform/ui/model/tree/tree_drop.h"

namespace lumora::ui {

const char* DropZoneName(DropZone zone) {
  switch (zone) {
    case DropZone::Before: return "before";
    case DropZone::Child: return "child";
    case DropZone::After: return "after";
  }
  // Reached only for a value outside the three enumerators.
  return "after";
}

DragCursor CursorOfZone(DropZone zone, bool hasTarget) {
  // With no target node the drop appends, so it shows Add whatever the zone.
  if (!hasTarget) return DragCursor::Add;
  switch (zone) {
    case DropZone::Before: return DragCursor::Insert;
    case DropZone::Child: return DragCursor::AddChild;
    case DropZone::After: return DragCursor::Add;
  }
  return DragCursor::Add;
}

DropZone DropZoneAt(int y, int height, bool ctrl, bool ctrlChildBecomesBefore) {
  // A row of no height cannot be split into thirds, so the drop goes under the node.
  if (height <= 0) return DropZone::Child;
  // Thirds without rounding: 3y < h is the upper third, 3y >= 2h the lower.
  if (3 * y < height) return DropZone::Before;
  // For height 30: y 0..9 gives Before (3y < 30), y 20..29 gives After (3y >= 60), and y 10..19
  // gives Child.
  if (3 * y >= 2 * height) return DropZone::After;
  return ctrl && ctrlChildBecomesBefore ? DropZone::Before : DropZone::Child;
}

// Entering node at 1000 ms starts the timer and returns false; Over at 1699 returns false, at 1700
// returns true, and later calls return false until another node is entered.
bool DragHover::Over(int node, bool collapsedWithChildren, std::int64_t nowMs) {
  if (node != node_) {
    node_ = node;
    since_ = nowMs;
    expanded_ = false;
    return false;
  }
  if (node < 0 || expanded_ || !collapsedWithChildren) return false;
  if (nowMs - since_ < kExpandDelayMs) return false;
  expanded_ = true;
  return true;
}

void DragHover::Leave() {
  node_ = -1;
  since_ = 0;
  expanded_ = false;
}

// For viewHeight 300: y below 16 scrolls up, y from 284 on scrolls down, anything else does not
// scroll.
int DragHover::ScrollStep(int y, int viewHeight) {
  if (y < kScrollMargin) return -1;
  if (y >= viewHeight - kScrollMargin) return 1;
  return 0;
}

}  // namespace lumora::ui
