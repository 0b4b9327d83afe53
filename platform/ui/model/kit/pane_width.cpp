#include "platform/ui/model/kit/pane_width.h"

namespace lumora::ui {

void PaneWidth::Open(int stored) {
  if (stored < openMinimum) {
    width = kCollapsed;
    remembered = kDefault;
  } else {
    width = remembered = stored;
  }
}

void PaneWidth::Collapse() {
  if (Collapsed()) return;
  remembered = width;
  width = kCollapsed;
}

void PaneWidth::Expand() {
  if (!Collapsed()) return;
  // A remembered width that would itself be collapsed gives the default.
  width = remembered < openMinimum ? kDefault : remembered;
}

void PaneWidth::Toggle() {
  if (Collapsed()) Expand();
  else Collapse();
}

}  // namespace lumora::ui
