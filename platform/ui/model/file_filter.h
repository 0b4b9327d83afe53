#pragma once
// Dialog filter strings as the windows write them,
// "Text File (*.txt)|*.txt|All (*.*)|*.*": pairs of a description and
// patterns joined by ";". The toolkit's form is one entry per filter,
// "Text File (*.txt)", with "*.*" written "*" (every file, with or without
// an extension). An entry without a pattern is dropped; a string with a
// description and no pattern part is a programming error, raised as
// EDialogFilterError rather than cut short in silence.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::ui {

class EDialogFilterError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct TDialogFilter {
  std::string Description;
  std::vector<std::string> Patterns;  // "*.txt", "*" for every file
};

std::vector<TDialogFilter> ParseDialogFilter(std::string_view filter);
// "Description (p1 p2)" per filter for the toolkit: the description as
// written, and the patterns in brackets when the description does not
// already end with them. "*.*" becomes "*" in both.
std::vector<std::string> ToolkitFilters(const std::vector<TDialogFilter>& filters);

// The 1-based index of a filter, clamped to the list (1 for an empty one).
int ClampFilterIndex(int index, std::size_t count);

// name with ".ext" added when its last component has no extension and ext
// is not empty. An extension is a "." after the first character.
std::string ApplyDefaultExtension(std::string_view name, std::string_view ext);

}  // namespace lumora::ui
