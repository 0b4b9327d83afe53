#pragma once
// The search histories of the references module: one rule for every box.

#include <string>

namespace lumora {
class TStrings;
}

namespace lumora::references {

// The search box keeps 10 entries; the Fast Search tab, which shares the
// fast history file with it, keeps 20.
inline constexpr int kSearchBoxHistoryLimit = 10;
inline constexpr int kFastTabHistoryLimit = 20;

// text moves to the top of history when it is there already (found
// without regard to case), else it is inserted at the top; when the list
// then holds more than limit entries, the entry just past the limit is
// deleted. Only that one goes: a list loaded from a file that a box with a
// higher limit wrote keeps its older entries for that box.
void PromoteHistory(TStrings& history, const std::string& text, int limit);

}  // namespace lumora::references
