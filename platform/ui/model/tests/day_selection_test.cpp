/*
 * Tests DaySelection. Apply turns plain, shift and ctrl clicks into a click, a range from the last
 * clicked day, or a toggle. It refuses days after SetLatestDay and spans of more than 365 days,
 * and a refused step leaves the selection as it was. Marks come from a callback and are cached
 * until InvalidateMarks.
 */
#include "platform/ui/model/controls/day_selection.h"

#include <gtest/gtest.h>

namespace lumora::ui {
namespace {

TEST(DaySelection, ClicksShiftAndCtrl) {
  struct Step {
    int day;
    bool shift, ctrl;
    bool accepted;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> days;
  };
  const int today = 1000;
  // Ctrl takes 5 out of 3..7. Shift after a ctrl toggle anchors on the toggled day, so 3,9 becomes
  // 9..11. A case with an empty day list stands for the full 1..365 range and is checked only by
  // count.
  const Case cases[] = {
      {"click, shift-click 3 to 5", {{3, false, false, true}, {5, true, false, true}}, {3, 4, 5}},
      {"shift-click backwards", {{5, false, false, true}, {3, true, false, true}}, {3, 4, 5}},
      {"ctrl toggles a day out", {{3, false, false, true}, {7, true, false, true}, {5, false, true, true}},
       {3, 4, 6, 7}},
      {"ctrl adds a day", {{3, false, false, true}, {9, false, true, true}}, {3, 9}},
      {"shift after ctrl extends from the toggled day", {{3, false, false, true}, {9, false, true, true},
                                                         {11, true, false, true}}, {9, 10, 11}},
      {"a 365-day range", {{1, false, false, true}, {365, true, false, true}}, {}},
      {"a 366-day range is refused", {{1, false, false, true}, {366, true, false, false}}, {1}},
      {"a ctrl day 366 days off is refused", {{1, false, false, true}, {366, false, true, false}}, {1}},
      {"a day after today is refused", {{today - 1, false, false, true}, {today + 1, false, false, false},
                                        {today + 1, true, false, false}, {today, true, false, true}},
       {today - 1, today}},
      {"shift without a selection clicks", {{4, true, false, true}}, {4}},
  };
  for (const Case& c : cases) {
    DaySelection selection;
    selection.SetLatestDay(today);
    for (const Step& step : c.steps) {
      EXPECT_EQ(selection.Apply(step.day, step.shift, step.ctrl), step.accepted) << c.name << " day " << step.day;
    }
    if (c.days.empty()) {
      EXPECT_EQ(selection.count(), 365) << c.name;
      continue;
    }
    EXPECT_EQ(selection.days(), std::vector<DaySelection::TDay>(c.days.begin(), c.days.end())) << c.name;
    EXPECT_EQ(selection.first(), c.days.front()) << c.name;
    EXPECT_EQ(selection.last(), c.days.back()) << c.name;
    for (int day : c.days) EXPECT_TRUE(selection.isSelected(day)) << c.name;
  }
}

// Toggling the only selected day is accepted and empties the selection, after which first() reads
// 0.
TEST(DaySelection, ToggleOfTheLastDayLeavesNothing) {
  DaySelection selection;
  selection.Click(10);
  EXPECT_TRUE(selection.Toggle(10));
  EXPECT_TRUE(selection.IsEmpty());
  EXPECT_EQ(selection.first(), 0);
}

// IsMarked is false until a function is set. Answers are cached per day, so three calls ask only
// twice; after InvalidateMarks the day is asked again.
TEST(DaySelection, MarksAreAskedOnceUntilInvalidated) {
  DaySelection selection;
  EXPECT_FALSE(selection.IsMarked(5));
  int asked = 0;
  bool red = true;
  selection.SetMarkFunction([&](DaySelection::TDay day) {
    ++asked;
    return red && day % 2 == 1;
  });
  EXPECT_TRUE(selection.IsMarked(5));
  EXPECT_FALSE(selection.IsMarked(6));
  EXPECT_TRUE(selection.IsMarked(5));
  EXPECT_EQ(asked, 2);
  red = false;
  selection.InvalidateMarks();
  EXPECT_FALSE(selection.IsMarked(5));
  EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace lumora::ui
