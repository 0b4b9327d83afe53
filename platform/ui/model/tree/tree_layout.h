#pragma once
// A tree list's column layout in a key of the registry store: the grid's
// layout pairs (grid/grid_layout.h has the keys) as string values of the
// key. The folder tree's key is kFolderTreeLayoutKey. Saving replaces the
// key, so columns gone since leave nothing behind. A key that is missing
// leaves the columns as they are; one that is not ours or is damaged, or a
// value of another type, puts the defaults back (logged, never shown).

#include <string>

namespace lumora::sys {
class RegistryStore;
}

namespace lumora::ui {

class ColumnSet;
enum class LayoutLoad;

inline constexpr const char* kFolderTreeLayoutKey = "\\Software\\Harnwick Software\\Lumora 7\\FolderTree";

// Throws sys::ERegistryException when the key cannot be made.
void SaveTreeLayout(const ColumnSet& columns, sys::RegistryStore& registry, const std::string& key);
LayoutLoad LoadTreeLayout(ColumnSet& columns, sys::RegistryStore& registry, const std::string& key);

}  // namespace lumora::ui
