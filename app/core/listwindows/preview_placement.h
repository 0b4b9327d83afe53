#pragma once
// PreviewPlacement: where the recycle bin's preview panel sits and how big
// the grid and the preview are, as plain arithmetic the window applies.
//
// | command | from   | result                                                      |
// |---------|--------|-------------------------------------------------------------|
// | Bottom  | right  | the grid remembers its width; the preview takes its         |
// |         |        | remembered height                                           |
// | Bottom  | other  | the preview takes its remembered height                      |
// |         | then   | a height of 0, or not below the list panel's height,        |
// |         |        | becomes half the list panel's height (a half to even)       |
// | Right   | bottom | the preview remembers its height; the grid takes its        |
// |         |        | remembered width, 280 when none is remembered               |
// | Right   | other  | the grid takes its remembered width                          |
// |         | then   | a width of 0, or the whole width (top panel less the tabs    |
// |         |        | pane and the splitter), becomes 250                         |
// | Hide    | any    | the preview and its splitter hidden, the grid fills          |
//
// Settings: "form_deleted preview show" holds "bottom", "right" or "no";
// any other value changes nothing. "form_deleted preview header" "yes" or
// "no" shows or hides the header panel.

#include <optional>
#include <string>

namespace lumora::core {

enum class TPreviewAlign { Bottom, Right, Hidden };

inline constexpr int kRightGridWidthFirst = 280;
inline constexpr int kRightGridWidthFallback = 250;

// Rounds value / 2 to the nearest integer, a half to the even one.
int HalfToEven(int value);

struct PreviewPlacement {
  TPreviewAlign Align = TPreviewAlign::Bottom;
  bool HeaderVisible = true;
  int PreviewHeight = 0;     // Panel_left_bot's height
  int RememberedHeight = 0;  // its tag
  int GridWidth = 0;         // the grid's width while right-aligned
  int RememberedWidth = 0;   // the grid's tag

  void Bottom(int listPanelHeight);
  void Right(int topPanelWidth, int tabsWidth, int splitterWidth);
  void Hide() { Align = TPreviewAlign::Hidden; }
  void ToggleHeader() { HeaderVisible = !HeaderVisible; }

  // The setting's word for the placement.
  std::string ShowSetting() const;
};

// The placement a stored "preview show" value asks for; nullopt for any
// other value.
std::optional<TPreviewAlign> PreviewAlignOf(const std::string& setting);

}  // namespace lumora::core
