#pragma once
// Where a drop over a tree lands and what the pointer shows meanwhile.
//
// Zones of a row, by the pointer's height in it: the upper third drops
// before the node (as its sibling), the middle third under it as its last
// child, the lower third after it. With ChildBecomesBefore set (the trees
// whose Ctrl-drag inserts before as a sibling) a Ctrl-drop on the middle
// goes before. Below the last row the drop goes after the last top-level
// node (no target node).
//
// Cursors: 1 insert (before), 2 add child (child), 3 add (after, or no
// target), 4 refused.
//
// While hovering: a node that stays under the pointer for kExpandDelayMs
// and is collapsed with children is expanded once; a pointer within
// kScrollMargin pixels of the top or bottom edge scrolls one step.

#include <cstdint>

namespace lumora::ui {

enum class DropZone { Before, Child, After };
enum class DragCursor { Insert = 1, AddChild = 2, Add = 3, Refused = 4 };

struct DropModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

const char* DropZoneName(DropZone zone);
DragCursor CursorOfZone(DropZone zone, bool hasTarget);

// y: the pointer's height inside the row, from its top; height: the row's.
DropZone DropZoneAt(int y, int height, bool ctrl, bool ctrlChildBecomesBefore);

class DragHover {
 public:
  static constexpr int kExpandDelayMs = 700;
  static constexpr int kScrollMargin = 16;

  // The pointer is over node (-1: none) at nowMs. Answers whether the view
  // should expand the node now (it is collapsed with children and has been
  // under the pointer long enough); each stay expands at most once.
  bool Over(int node, bool collapsedWithChildren, std::int64_t nowMs);
  // The drag left the view or ended.
  void Leave();
  // The highlighted node, -1 for none.
  int Node() const { return node_; }

  // -1 scrolls up, 1 down, 0 not at all, for a pointer at y in a view of
  // that height.
  static int ScrollStep(int y, int viewHeight);

 private:
  int node_ = -1;
  std::int64_t since_ = 0;
  bool expanded_ = false;
};

}  // namespace lumora::ui
