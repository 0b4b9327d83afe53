/*
 * Keeps a calendar's selected days and an anchor day, changed by a click, a shift-click range or a
 * ctrl-click toggle. Each change builds a candidate set and keeps it only when its span fits
 * maxDays_ and it does not pass latest_, where 0 means no limit. Marks come from a function and
 * are cached per day.
 */
#include "platform/ui/model/controls/day_selection.h"

#include <utility>

namespace lumora::ui {

bool DaySelection::Allowed(const std::set<TDay>& days) const {
  if (days.empty()) return true;
  if (latest_ != 0 && *days.rbegin() > latest_) return false;
  // The span counts both ends, so days 3 and 7 give 5; it is computed in 64 bits.
  return static_cast<std::int64_t>(*days.rbegin()) - *days.begin() + 1 <= maxDays_;
}

bool DaySelection::Click(TDay day) {
  std::set<TDay> next{day};
  if (!Allowed(next)) return false;
  days_ = std::move(next);
  anchor_ = day;
  return true;
}

bool DaySelection::ExtendTo(TDay day) {
  // With nothing selected, this acts as a plain click, which also sets the anchor.
  if (days_.empty()) return Click(day);
  const TDay from = anchor_ < day ? anchor_ : day;
  const TDay to = anchor_ < day ? day : anchor_;
  // Checked before the set is built: a far click must not build a huge set.
  if (static_cast<std::int64_t>(to) - from + 1 > maxDays_) return false;
  if (latest_ != 0 && to > latest_) return false;
  std::set<TDay> next;
  // The anchor is left unchanged, so each later shift-click ranges from the same day.
  for (TDay d = from; d <= to; ++d) next.insert(next.end(), d);
  days_ = std::move(next);
  return true;
}

bool DaySelection::Toggle(TDay day) {
  std::set<TDay> next = days_;
  // erase returns 0 for an absent day, which is then added.
  if (!next.erase(day)) next.insert(day);
  if (!Allowed(next)) return false;
  days_ = std::move(next);
  anchor_ = day;
  return true;
}

bool DaySelection::Apply(TDay day, bool shift, bool ctrl) {
  if (shift) return ExtendTo(day);
  if (ctrl) return Toggle(day);
  return Click(day);
}

void DaySelection::Clear() {
  days_.clear();
  anchor_ = 0;
}

void DaySelection::SetMarkFunction(TMarkFunction marks) {
  marks_ = std::move(marks);
  // Cached results came from the old function, so they are dropped.
  markCache_.clear();
}

bool DaySelection::IsMarked(TDay day) {
  if (!marks_) return false;
  const auto found = markCache_.find(day);
  if (found != markCache_.end()) return found->second;
  const bool marked = marks_(day);
  markCache_.emplace(day, marked);
  return marked;
}

}  // namespace lumora::ui
