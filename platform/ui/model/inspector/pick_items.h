#pragma once
// Pick lists and pick edits without widgets.
//
// A pick list shows its items in order; a line of twenty "-" is drawn as a
// separator and cannot be chosen, and an "Edit..." item asks for the list
// editor instead of becoming a value. ChoosePick says what a choice does.
//
// A pick edit's items read "name : id"; PickItemId gives the id as an
// integer, -1 for a text that is not such an item (an unknown typed text).

#include <string>
#include <vector>

namespace lumora::ui {

inline constexpr const char* kPickSeparator = "--------------------";
inline constexpr const char* kPickEditItem = "Edit...";

enum class PickAction { Write, Refuse, OpenEditor };

struct PickChoice {
  PickAction action = PickAction::Refuse;
  std::string value;  // the text to write when action is Write
};

bool IsPickSeparator(const std::string& item);
// The choice of items[index]; an index out of range is refused.
PickChoice ChoosePick(const std::vector<std::string>& items, int index);
// The choice of a typed text: the separator and "Edit..." are refused
// (typing "Edit..." never opens the editor), anything else is written.
PickChoice ChoosePickText(const std::string& text);

// "Thesis : 57" -> 57; -1 when the text has no " : <integer>" ending.
int PickItemId(const std::string& item);

// An item of an image combo (marks, priorities): the stored value, the
// caption shown and the index of its image (-1: none).
struct ImageItem {
  std::string value;
  std::string caption;
  int image = -1;
};
// The index of the item storing value, or -1.
int ImageItemIndex(const std::vector<ImageItem>& items, const std::string& value);
// The item among items whose id is id, or "" when none.
std::string PickItemForId(const std::vector<std::string>& items, int id);

}  // namespace lumora::ui
