#pragma once
// Where an inspector's row layout is kept: the layout text of
// InspectorRows (order, nesting, visibility, collapsed groups, caption
// width) as the value "Layout" of a registry key, or of an ini section.
//
// Loading: a key or value that is not there leaves the rows as they are
// (Missing); a text that cannot be read gives the designed rows (Rejected).
// Saving makes the key when it is missing.

#include <string>

namespace lumora::sys {
class IniFile;
class RegistryStore;
}  // namespace lumora::sys

namespace lumora::ui {

class InspectorRows;

// The keys of the two reference inspectors, below the current user's hive.
inline constexpr const char* kBibPrevInspectorKey = "\\Software\\Harnwick Software\\Lumora 8\\BibPrevInspector80";
inline constexpr const char* kBibEditInspectorKey = "\\Software\\Harnwick Software\\Lumora 8\\BibEditInspector80";
inline constexpr const char* kInspectorLayoutValue = "Layout";

enum class InspectorLayoutLoad { Loaded, Missing, Rejected };

void SaveInspectorLayout(const InspectorRows& rows, sys::RegistryStore& registry, const std::string& key);
InspectorLayoutLoad LoadInspectorLayout(InspectorRows& rows, sys::RegistryStore& registry, const std::string& key);
void SaveInspectorLayout(const InspectorRows& rows, sys::IniFile& ini, const std::string& section);
InspectorLayoutLoad LoadInspectorLayout(InspectorRows& rows, const sys::IniFile& ini, const std::string& section);

}  // namespace lumora::ui
