/*
 * Checks category_text's pure functions case by case: whole-name rewriting and removal, Cat_type
 * IDs, colour marks, and link lines with the search condition. No database or UI is involved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/categories/category_text.h"

namespace lumora::core {
namespace {

TEST(CategoryText, RewritingChangesWholeNamesOnly) {
  struct Case {
    const char* text;
    const char* oldName;
    const char* newName;
    std::optional<std::string> expected;
  };
  // The cases show that matching ignores case, the new name takes its "_" form, and a separator
  // without a blank never splits a name. Removing the only name gives an empty text, while an
  // empty input has nothing to match and gives nullopt.
  for (const Case& c : std::vector<Case>{
           {"biology", "biology", "Biology", "Biology"},
           {"Cell_biology; biology; Genetics", "biology", "Biology", "Cell_biology; Biology; Genetics"},
           {"BIOLOGY; Genetics", "biology", "Life science", "Life_science; Genetics"},
           {"biology;chemistry", "biology", "Biology", std::nullopt},
           {"Cell_biology", "biology", "Biology", std::nullopt},
           {"Cell_biology; Genetics", "Cell biology", "", "Genetics"},
           {"Genetics; Cell_biology", "Cell biology", "", "Genetics"},
           {"Cell_biology", "Cell biology", "", ""},
           {"", "biology", "x", std::nullopt},
       }) {
    EXPECT_EQ(RewriteCategoryName(c.text, c.oldName, c.newName), c.expected) << c.text << " / " << c.oldName;
  }
}

TEST(CategoryText, TypeIDs) {
  // The ID starts at 9 so that the false case below can show it is left as it was.
  std::optional<int> id = 9;
  EXPECT_TRUE(CategoryTypeID("Scope", id));
  EXPECT_EQ(id, 5);
  EXPECT_TRUE(CategoryTypeID("", id));
  EXPECT_EQ(id, std::nullopt);
  id = 9;
  // Matching of type names is case-sensitive, so "scope" is rejected.
  EXPECT_FALSE(CategoryTypeID("scope", id));
  EXPECT_EQ(id, 9);
}

TEST(CategoryText, ColourMarksAreUniqueSortedAndLowerCase) {
  const std::vector<std::string> names = {"Home Office", "Red", "Blue", "Crimson"};
  // "Red" and "Crimson" share the mark "R", so "Red; Blue; Crimson" gives "br", with the repeat
  // dropped and the marks sorted.
  const std::vector<std::string> marks = {"G", "R", "B", "R"};
  EXPECT_EQ(CategoryColourMarks("Work; Home_Office", names, marks), "g");
  EXPECT_EQ(CategoryColourMarks("Red; Blue; Crimson", names, marks), "br");
  EXPECT_EQ(CategoryColourMarks("Work", names, marks), "");
}

TEST(CategoryText, LinkLinesEscapeTheLabelAndEncodeTheTarget) {
  EXPECT_EQ(CategoryLinkLines("Home_Office; Work"),
            (std::vector<std::string>{"<font><a href=lumora://catname=Home_Office>Home Office</a></font>; ",
                                      "<font><a href=lumora://catname=Work>Work</a></font>"}));
  // "<" is HTML-escaped in the label and percent-encoded as "%3C" in the target.
  EXPECT_EQ(CategoryLinkLines("a<b"),
            (std::vector<std::string>{"<font><a href=lumora://catname=a%3Cb>a&lt;b</a></font>"}));
  EXPECT_TRUE(CategoryLinkLines("").empty());
  // The quote is doubled and the blank becomes "_".
  EXPECT_EQ(CategorySearchCondition("O'Brien studies"), "textSearch('O''Brien_studies' IN Categories)");
}

}  // namespace
}  // namespace lumora::core
