#pragma once
// The composition workspace's data without the window: its settings with
// their defaults, the "last ..." rule of the four list boxes, the folder
// box entries "name : id", and the inspector's pick lists.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/notes/note_stores.h"

namespace lumora::notes {

inline constexpr const char* kPickListSeparator = "--------------------";
inline constexpr const char* kPickListEdit = "Edit...";

// The settings the window inserts when missing, with their defaults, in
// the order they are read. The "last ..." keys default to the first entry
// of their list, so they are not here.
const std::vector<std::pair<std::string, std::string>>& CompositionSettingDefaults();
// Every setting of the table as the window reads it: the stored value,
// else the default. Keys missing from the store are listed in missing.
std::vector<std::pair<std::string, std::string>> ReadCompositionSettings(SettingsStore& settings,
                                                                         std::vector<std::string>* missing = nullptr);
// A Boolean setting: only "yes" is yes.
bool SettingYes(const std::string& value);

// The entry a "last ..." box shows: the stored value's index when it is
// among the entries, else the first (0), or -1 for an empty list. The
// stored key keeps its value either way until the window closes.
int LastEntryIndex(const std::vector<std::string>& entries, const std::optional<std::string>& stored);

// A folder box entry and the ID read back from one (the text after the
// first " : "); nullopt when there is none or it is not a number.
std::string FolderBoxEntry(const std::string& name, int folderId);
std::optional<int> FolderIdOfEntry(const std::string& entry);

// A pick list: each line's name ("name=value" gives the name; blank lines
// skipped), then the separator and "Edit...".
std::vector<std::string> PickListEntries(std::string_view fileText);
enum class PickChoice { Take, Refuse, Edit };
// Closing the drop-down on an entry: the separator is refused, "Edit..."
// opens the editor and is refused too, anything else is taken.
PickChoice ChoosePickEntry(const std::string& entry);

}  // namespace lumora::notes
