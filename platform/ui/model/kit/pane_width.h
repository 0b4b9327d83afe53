#pragma once
// PaneWidth: the width rule of the collapsible side panes (tabs panes,
// explorer panes). A pane is collapsed when it is narrower than the open
// minimum (28 pixels; one window uses 26); collapsing sets it to 27 pixels
// and remembers the width it had, opening gives it the remembered width
// back. The collapse button is down exactly when the pane is collapsed.
//
// | event                       | collapsed before      | open before              |
// |-----------------------------|-----------------------|--------------------------|
// | Open(stored), stored < min  | collapsed, width 27, remembered 226 (default)    |
// | Open(stored), otherwise     | open, width and remembered = stored              |
// | Toggle()                    | open at remembered    | remember width, collapse |
// | Resized(w)                  | the width is w; collapsed when w < min           |
//
// A window stores Width() at close, so a collapsed pane stores 27.

namespace lumora::ui {

struct PaneWidth {
  static constexpr int kCollapsed = 27;
  static constexpr int kOpenMinimum = 28;
  static constexpr int kDefault = 226;

  int openMinimum = kOpenMinimum;
  int width = kDefault;
  int remembered = kDefault;

  bool Collapsed() const { return width < openMinimum; }
  // The collapse button's state.
  bool ButtonDown() const { return Collapsed(); }

  // Takes the stored width as the window opens.
  void Open(int stored);
  void Toggle();
  // Collapses (no change when collapsed already).
  void Collapse();
  // Opens to the remembered width (no change when open already).
  void Expand();
  // The user dragged the splitter.
  void Resized(int newWidth) { width = newWidth; }
  int Width() const { return width; }
};

}  // namespace lumora::ui
