// "Define Font Style": reading a font value, the click rules, building it.

#include <gtest/gtest.h>

#include "app/styles/font_style.h"

namespace lumora::styles {
namespace {

TEST(FontStyle, ReadAndBuild) {
  struct Case {
    const char *in, *out;
    bool plain;
  } cases[] = {
      {"\\b \\i ", "\\b \\i ", false},
      {"", "", true},
      {"\\sub \\ul \\caps ", "\\ul \\caps \\sub ", true},  // built in the fixed order
      {"\\fs20 \\b ", "\\b ", false},                      // unknown words ignored
      {"\\i", "\\i ", false},                              // a last word without its blank
      {"\\bold \\ii ", "", true},                          // whole words only
      {"b i", "", true},
  };
  for (const Case& c : cases) {
    const FontStyle f = FontStyle::Read(c.in);
    EXPECT_EQ(f.plain, c.plain) << c.in;
    EXPECT_EQ(f.Build(), c.out) << c.in;
  }
}

TEST(FontStyle, ClickRules) {
  FontStyle f = FontStyle::Read("\\b \\i ");
  f.Set(FontBox::Bold, false);
  f.Set(FontBox::Italic, false);
  EXPECT_TRUE(f.plain);  // none of the three: plain again
  EXPECT_EQ(f.Build(), "");
  f.Set(FontBox::Italic, true);
  EXPECT_FALSE(f.plain);
  f.Set(FontBox::Plain, true);
  EXPECT_FALSE(f.italic);
  f.Set(FontBox::Plain, false);
  EXPECT_TRUE(f.plain);

  f = FontStyle::Read("\\caps \\super ");
  f.Set(FontBox::SmallCaps, true);
  f.Set(FontBox::Subscript, true);
  f.Set(FontBox::Underline, true);
  EXPECT_EQ(f.Build(), "\\ul \\scaps \\sub ");
}

}  // namespace
}  // namespace lumora::styles
