/*
 * Decides what choosing a pick-list item or typing a text does, and reads the integer id at the
 * end of "name : id" items. The lookups walk their vectors in order and return the first match.
 */
#include "platform/ui/model/inspector/pick_items.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace lumora::ui {

bool IsPickSeparator(const std::string& item) { return item == kPickSeparator; }

PickChoice ChoosePick(const std::vector<std::string>& items, int index) {
  // An index out of range and the separator both give the default PickChoice, whose action is
  // Refuse.
  if (index < 0 || index >= static_cast<int>(items.size())) return {};
  const std::string& item = items[static_cast<size_t>(index)];
  if (IsPickSeparator(item)) return {};
  if (item == kPickEditItem) return {PickAction::OpenEditor, {}};
  return {PickAction::Write, item};
}

PickChoice ChoosePickText(const std::string& text) {
  if (IsPickSeparator(text) || text == kPickEditItem) return {};
  return {PickAction::Write, text};
}

int PickItemId(const std::string& item) {
  // rfind takes the last " : ", so "A : B : 12" reads "12".
  size_t colon = item.rfind(" : ");
  if (colon == std::string::npos) return -1;
  std::string digits = item.substr(colon + 3);
  while (!digits.empty() && digits.back() == ' ') digits.pop_back();
  if (digits.empty()) return -1;
  // Only an optional leading '-' followed by digits is accepted: "-" alone, "+5" or "1 2" give -1.
  size_t start = digits[0] == '-' ? 1 : 0;
  if (start == digits.size()) return -1;
  for (size_t i = start; i < digits.size(); ++i)
    if (digits[i] < '0' || digits[i] > '9') return -1;
  errno = 0;
  long value = std::strtol(digits.c_str(), nullptr, 10);
  // strtol reports ERANGE when the value overflows long; the INT bounds catch values that fit a
  // long but not an int.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return -1;
  return static_cast<int>(value);
}

std::string PickItemForId(const std::vector<std::string>& items, int id) {
  for (const std::string& item : items)
    if (PickItemId(item) == id) return item;
  return {};
}

int ImageItemIndex(const std::vector<ImageItem>& items, const std::string& value) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].value == value) return static_cast<int>(i);
  return -1;
}

}  // namespace lumora::ui
