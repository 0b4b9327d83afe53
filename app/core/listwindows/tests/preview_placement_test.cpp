/*
 * Tests PreviewPlacement, which moves the preview between the bottom, the right and hidden. Each
 * move remembers the size of the side being left and picks a size for the new side, from memory or
 * from a fallback.
 */
#include <gtest/gtest.h>

#include "app/core/listwindows/preview_placement.h"

namespace lumora::core {
namespace {

// Bottom uses the remembered height unless it is 0 or at least the list panel's height; then it
// takes HalfToEven of the panel (301 gives 150). Leaving Right remembers GridWidth.
TEST(PreviewPlacement, BottomTakesTheRememberedHeightOrHalfTheListPanel) {
  struct Case {
    const char* name;
    TPreviewAlign from;
    int remembered;
    int listPanel;
    int height;
  };
  const Case cases[] = {
      {"remembered", TPreviewAlign::Right, 120, 400, 120},
      {"nothing remembered", TPreviewAlign::Hidden, 0, 301, 150},
      {"half to even, up", TPreviewAlign::Hidden, 0, 303, 152},
      {"as high as the panel", TPreviewAlign::Right, 303, 303, 152},
      {"higher than the panel", TPreviewAlign::Bottom, 500, 300, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewPlacement p;
    p.Align = c.from;
    p.RememberedHeight = c.remembered;
    p.GridWidth = 333;
    p.Bottom(c.listPanel);
    EXPECT_EQ(p.Align, TPreviewAlign::Bottom);
    EXPECT_EQ(p.PreviewHeight, c.height);
    EXPECT_EQ(p.RememberedWidth, c.from == TPreviewAlign::Right ? 333 : 0);
  }
}

TEST(PreviewPlacement, RightTakesTheRememberedWidth) {
  struct Case {
    const char* name;
    TPreviewAlign from;
    int remembered;
    int width;
  };
  // Top panel 800, tabs 226, splitter 4: a full-width grid is 570.
  const Case cases[] = {
      {"from bottom, nothing remembered", TPreviewAlign::Bottom, 0, 280},
      {"from bottom, remembered", TPreviewAlign::Bottom, 310, 310},
      {"full width", TPreviewAlign::Bottom, 570, 250},
      {"from hidden, nothing remembered", TPreviewAlign::Hidden, 0, 250},
      {"from hidden, remembered", TPreviewAlign::Hidden, 400, 400},
  };
  // The fallback width is 280 when coming from the bottom with nothing remembered. It is 250 when
  // coming from hidden, or when the remembered width fills the full 570.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewPlacement p;
    p.Align = c.from;
    p.PreviewHeight = 140;
    p.RememberedWidth = c.remembered;
    p.Right(800, 226, 4);
    EXPECT_EQ(p.Align, TPreviewAlign::Right);
    EXPECT_EQ(p.GridWidth, c.width);
    // Leaving Bottom remembers its PreviewHeight (140); the other moves leave the height at 0.
    EXPECT_EQ(p.RememberedHeight, c.from == TPreviewAlign::Bottom ? 140 : 0);
  }
}

TEST(PreviewPlacement, SettingWordsRoundTrip) {
  for (const TPreviewAlign a : {TPreviewAlign::Bottom, TPreviewAlign::Right, TPreviewAlign::Hidden}) {
    PreviewPlacement p;
    p.Align = a;
    EXPECT_EQ(PreviewAlignOf(p.ShowSetting()), a);
  }
  EXPECT_EQ(PreviewAlignOf("left"), std::nullopt);
  // Rounds half to even: 301 gives 150.5 and becomes 150, 303 gives 151.5 and becomes 152.
  EXPECT_EQ(HalfToEven(301), 150);
  EXPECT_EQ(HalfToEven(303), 152);
  EXPECT_EQ(HalfToEven(300), 150);
}

}  // namespace
}  // namespace lumora::core
