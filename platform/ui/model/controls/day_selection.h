#pragma once
// The selection of a range calendar: days as day numbers (platform/data's
// date_time.h), chosen with the mouse and keyboard as in a list.
//
// Rules:
//  1. A plain click selects one day, which becomes the anchor.
//  2. Shift extends: the selection becomes every day from the anchor to the
//     clicked day (days toggled before are forgotten).
//  3. Ctrl toggles one day in or out and makes it the anchor.
//  4. The first and last selected days lie at most kMaxSelectionDays apart
//     (counting both), and no day lies after the latest day when one is
//     set (the window sets today from its Clock). A change that would break
//     either is refused and the selection stays as it was.
//  5. first() and last() are the first and last selected days themselves;
//     whether a statement takes them inclusively is the window's choice.
//
// The marks (days painted in red) come from a function the window supplies
// (its query decides); answers are cached until InvalidateMarks, which the
// window calls when the source changes (another date field, new records).

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace lumora::ui {

inline constexpr int kMaxSelectionDays = 365;

class DaySelection {
 public:
  using TDay = std::int32_t;
  using TMarkFunction = std::function<bool(TDay day)>;

  // The latest day that may be selected; 0 (the default) for no limit.
  void SetLatestDay(TDay day) { latest_ = day; }
  TDay LatestDay() const { return latest_; }
  // At most this many days from the first to the last selected (at least 1).
  void SetMaxDays(int days) { maxDays_ = days < 1 ? 1 : days; }
  int MaxDays() const { return maxDays_; }

  // Rules 1 to 3; false when refused (rule 4).
  bool Click(TDay day);
  bool ExtendTo(TDay day);
  bool Toggle(TDay day);
  // A click with the modifiers held.
  bool Apply(TDay day, bool shift, bool ctrl);
  void Clear();

  bool IsEmpty() const { return days_.empty(); }
  // 0 when nothing is selected.
  TDay first() const { return days_.empty() ? 0 : *days_.begin(); }
  TDay last() const { return days_.empty() ? 0 : *days_.rbegin(); }
  std::vector<TDay> days() const { return {days_.begin(), days_.end()}; }
  int count() const { return static_cast<int>(days_.size()); }
  bool isSelected(TDay day) const { return days_.count(day) != 0; }
  TDay Anchor() const { return anchor_; }

  void SetMarkFunction(TMarkFunction marks);
  // Whether day is marked, asking the function once per day until
  // InvalidateMarks.
  bool IsMarked(TDay day);
  void InvalidateMarks() { markCache_.clear(); }

 private:
  bool Allowed(const std::set<TDay>& days) const;

  std::set<TDay> days_;
  TDay anchor_ = 0;
  TDay latest_ = 0;
  int maxDays_ = kMaxSelectionDays;
  TMarkFunction marks_;
  std::map<TDay, bool> markCache_;
};

}  // namespace lumora::ui
