// Joining fields into bibliography entries, the sort key mark and the
// bibliography layout in an RTF header.

#include <gtest/gtest.h>

#include "app/citation/bibliography_text.h"
#include "app/citation/fixture.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "app/citation/tests/scripted_prompter_helpers.h"
#include "app/citation/text_helpers.h"

namespace lumora::citation {
namespace {

// The RTF row; its HTML twin is the same text with every brace a "<!>".
std::string Html(std::string_view rtf) {
  return ReplaceAll(ReplaceAll(rtf, "{", "<!>"), "}", "<!>");
}

TEST(AccumBib, SeamRulesInBothForms) {
  const struct {
    const char* left;
    const char* right;
    const char* joined;
  } cases[] = {
      // a comma then a period: one period
      {"{Smith}{, }", "{. }{Title}", "{Smith}{}{. }{Title}"},
      {"{Smith}{,}", "{. }{Title}", "{Smith}{}{. }{Title}"},
      // a period (an abbreviation) then a comma: both stay
      {"{Smith J.}", "{, }{Title}", "{Smith J.}{, }{Title}"},
      // equal marks once
      {"{Smith.}", "{. }{Title}", "{Smith.}{ }{Title}"},
      {"{Smith,}", "{,}{Title}", "{Smith,}{}{Title}"},
      // an empty pair of parentheses disappears, with the blank before it
      {"{Smith}{(}", "{)}{Title}", "{Smith}{}{Title}"},
      {"{Smith}{ (}", "{)}{Title}", "{Smith}{}{Title}"},
      // empty groups at either side vanish first
      {"{Smith}{(}{}{}", "{}{)}{Title}", "{Smith}{}{Title}"},
      {"{Smith}{}", "{}{Title}", "{Smith}{Title}"},
      // an open parenthesis and a field beginning with a mark and a blank
      {"{Smith}{(}", "{, 1999}", "{Smith}{(}{1999}"},
      // blank groups inside parentheses
      {"{Smith}{(}", "{ }{1999}", "{Smith}{(}{1999}"},
      {"{Smith}{ }", "{)}{x}", "{Smith}{}{)}{x}"},
      {"{,}", "{.}", "{}{.}"},
      // a blank-ended L with a period in R: both stay
      {"{Smith}{ }", "{. }{Title}", "{Smith}{ }{. }{Title}"},
      {"", "{Title}", "{Title}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accumBibRTF(c.left, c.right), c.joined) << c.left << " + " << c.right;
  }
  for (const auto& c : cases) {
    const std::string joined = accumBibHTML(Html(c.left), Html(c.right));
    // Step 4's blanks have their own rule in HTML.
    if (std::string_view(c.right) == "{ }{1999}") {
      EXPECT_EQ(joined, "<!>Smith<!><!>(<!><!><!><!>1999<!>");
      continue;
    }
    EXPECT_EQ(joined, Html(c.joined)) << c.left << " + " << c.right;
  }
}

TEST(AccumBib, SortKeyMarks) {
  EXPECT_EQ(StripSortKey("sort_bf(Smith 1999 A)sort_af{Smith}"), "{Smith}");
  EXPECT_EQ(StripSortKey("{Smith}"), "{Smith}");
  EXPECT_EQ(SortKeyOf("sort_bf(Smith 1999 A)sort_af{Smith}"), "Smith 1999 A");
  EXPECT_EQ(SortKeyOf("{Smith}"), "");
}

class Layout : public ::testing::Test {
 protected:
  Layout() : engine_({&styles_, &refs_, &journals_, &settings_, &labels_}, prompter_, {}) {}

  // The header with the layout of a style whose Cit_misc is citMisc.
  std::vector<std::string> HeaderFor(const std::string& citMisc) {
    FormatRow row;
    row.Field(FormatField::Journal_abbr) = "Layout";
    row.Field(FormatField::Ref_type) = "Generic";
    row.Field(FormatField::Cit_misc) = citMisc;
    styles_.Put(row);
    EXPECT_TRUE(styles_.FindRow("Layout", "Generic"));
    std::vector<std::string> lines = {
        "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil\\fcharset2 Symbol;}"
        "{\\f2\\fswiss\\fprq2 System;}{\\f3\\fnil Times New Roman;}}",
        "{\\colortbl\\red0\\green0\\blue0;}", "\\deflang1033\\pard\\plain\\f3\\fs20"};
    engine_.getLayoutParams(lines);
    return lines;
  }

  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  LabelMap labels_;
  testing::ScriptedPrompter prompter_;
  FormattingEngine engine_;
};

TEST_F(Layout, IndentsAndSpacingAfterPard) {
  const struct {
    const char* citMisc;
    const char* line;
  } cases[] = {
      {"", "\\deflang1033\\pard\\fi-720\\li720\\sl120\\sa120\\plain\\f3\\fs20"},
      {"ls(3)ls", "\\deflang1033\\pard\\fi-720\\li720\\sl3\\sa120\\plain\\f3\\fs20"},
      {"fl(0.25)fl hg(0.5)hg", "\\deflang1033\\pard\\fi-360\\li720\\sl120\\sa120\\plain\\f3\\fs20"},
      {"fl(1)fl hg(0)hg ls(1)ls sa(2)sa", "\\deflang1033\\pard\\fi1440\\li0\\sl240\\sa360\\plain\\f3\\fs20"},
      // to the nearest twip
      {"hg(0.3333)hg", "\\deflang1033\\pard\\fi-480\\li480\\sl120\\sa120\\plain\\f3\\fs20"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = HeaderFor(c.citMisc);
    EXPECT_EQ(lines[2], c.line) << c.citMisc;
    EXPECT_EQ(lines[1], "{\\colortbl\\red0\\green0\\blue0;}");
  }
  EXPECT_TRUE(engine_.scanErrorList.empty());
}

TEST_F(Layout, IndentThatIsNoNumberTakesItsDefault) {
  const std::vector<std::string> lines = HeaderFor("fl(abc)fl");
  EXPECT_EQ(lines[2], "\\deflang1033\\pard\\fi-720\\li720\\sl120\\sa120\\plain\\f3\\fs20");
  ASSERT_EQ(engine_.scanErrorList.size(), 1u);
  EXPECT_EQ(engine_.scanErrorList[0], FormattingEngine::BadIndentError("Layout", "fl"));
}

TEST_F(Layout, HeaderWithoutPardIsUnchanged) {
  std::vector<std::string> lines = {"{\\rtf1\\ansi", "\\pard", "\\plain\\pard \\f3"};
  const std::vector<std::string> before = lines;
  engine_.getLayoutParams(lines);
  EXPECT_EQ(lines, before);
  std::vector<std::string> twice = {"\\pard\\plain", "\\pard\\plain"};
  engine_.getLayoutParams(twice);
  EXPECT_EQ(twice[0], "\\pard\\fi-720\\li720\\sl120\\sa120\\plain");
  EXPECT_EQ(twice[1], "\\pard\\plain");
}

}  // namespace
}  // namespace lumora::citation
