/*
 * Computes where the recycle bin's preview panel sits. Bottom and Right each save the size that
 * belongs to the other placement before taking their own, so switching back and forth restores
 * both. ShowSetting and PreviewAlignOf convert the placement to and from the stored setting word.
 */
#include "app/core/listwindows/preview_placement.h"

namespace lumora::core {

// For non-negative values: 6 gives 3, 5 gives 2 (2.5 to even), 7 gives 4 (3.5 to even).
int HalfToEven(int value) {
  const int half = value / 2;
  if (value % 2 == 0) return half;
  // x.5: the even neighbour.
  return half % 2 == 0 ? half : half + 1;
}

void PreviewPlacement::Bottom(int listPanelHeight) {
  if (Align == TPreviewAlign::Right) RememberedWidth = GridWidth;
  PreviewHeight = RememberedHeight;
  // With nothing remembered and a list panel of 301, the height becomes HalfToEven(301) = 150.
  if (PreviewHeight == 0 || PreviewHeight >= listPanelHeight) PreviewHeight = HalfToEven(listPanelHeight);
  Align = TPreviewAlign::Bottom;
}

void PreviewPlacement::Right(int topPanelWidth, int tabsWidth, int splitterWidth) {
  if (Align == TPreviewAlign::Bottom) {
    RememberedHeight = PreviewHeight;
    GridWidth = RememberedWidth == 0 ? kRightGridWidthFirst : RememberedWidth;
  } else {
    GridWidth = RememberedWidth;
  }
  // A grid as wide as the whole area would leave the preview no room, so it falls back like an
  // unset width.
  if (GridWidth == 0 || GridWidth == topPanelWidth - tabsWidth - splitterWidth) GridWidth = kRightGridWidthFallback;
  Align = TPreviewAlign::Right;
}

std::string PreviewPlacement::ShowSetting() const {
  switch (Align) {
    case TPreviewAlign::Bottom: return "bottom";
    case TPreviewAlign::Right: return "right";
    case TPreviewAlign::Hidden: return "no";
  }
  // Reached only for a value outside the three enumerators.
  return "bottom";
}

std::optional<TPreviewAlign> PreviewAlignOf(const std::string& setting) {
  if (setting == "bottom") return TPreviewAlign::Bottom;
  if (setting == "right") return TPreviewAlign::Right;
  if (setting == "no") return TPreviewAlign::Hidden;
  return std::nullopt;
}

}  // namespace lumora::core
