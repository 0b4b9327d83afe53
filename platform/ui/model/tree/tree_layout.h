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

inline constexpr const char* kFolderTreeLayoutKey = "\\Software\\Harnwick Software\\Lumora 8\\FolderTree";
// Where the folder tree's layout was kept before the program's key was
// "Lumora 8".
inline constexpr const char* kFormerFolderTreeLayoutKey = "\\Software\\Harnwick Software\\Lumora 7\\FolderTree";

// Throws sys::ERegistryException when the key cannot be made.
void SaveTreeLayout(const ColumnSet& columns, sys::RegistryStore& registry, const std::string& key);
LayoutLoad LoadTreeLayout(ColumnSet& columns, sys::RegistryStore& registry, const std::string& key);
// Moves a layout kept under former to key, once: when key is missing and
// former exists, former's string values are copied to key and former is
// removed. Whether it moved. Never raises.
bool MoveTreeLayout(sys::RegistryStore& registry, const std::string& former, const std::string& key);

}  // namespace lumora::ui
