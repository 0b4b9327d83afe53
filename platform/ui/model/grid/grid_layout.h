#pragma once
// A grid's layout in one ini section, in our own versioned format. A view
// saved by the user is such a section in "Global\view_<kind>_<name>.ini".
//
// Keys of the section (columns are named by their column name):
// | key                   | value                                           |
// |-----------------------|-------------------------------------------------|
// | Format                | "LumoraGridLayout" (anything else: not ours)    |
// | Version               | 1                                               |
// | Columns               | the column names in display order, ","-joined  |
// | <column>.Width        | width in pixels (1 to 10000)                    |
// | <column>.Visible      | 1 or 0                                          |
// | <column>.Sort         | "none", "up" or "down"                          |
// | GroupBy               | grouping column names, outermost first          |
// | GroupPanel            | 1 or 0                                          |
// | Footer                | 1 or 0                                          |
// | Preview               | 1 or 0                                          |
// | PreviewField          | the preview line's field name                   |
//
// Loading reads the whole section before changing anything. A section that
// is missing leaves the grid as it is; one that is not ours, of another
// version or damaged (unknown or repeated columns, bad numbers or states)
// puts the columns' defaults back and is logged to the diagnostic stream,
// never shown to the user. Columns the layout does not name keep their
// place after the named ones.

#include <string>
#include <string_view>

namespace lumora::sys {
class IniFile;
}

namespace lumora::ui {

class ColumnSet;

enum class LayoutLoad { Loaded, Missing, Rejected };

void SaveLayout(const ColumnSet& columns, sys::IniFile& ini, const std::string& section);
LayoutLoad LoadLayout(ColumnSet& columns, const sys::IniFile& ini, const std::string& section);

// Whether a view name (or kind) may become part of a file name: not empty,
// and no "/", "\", ".." or control character, so that a typed name can
// never reach a file outside Global/.
bool ValidViewName(std::string_view name);

// "Global/view_" + kind + "_" + name + ".ini" under the program folder (an
// empty programDir: the installation-relative name); "" when kind or name
// is not a valid view name.
std::string ViewFileName(const std::string& programDir, const std::string& kind, const std::string& name);

}  // namespace lumora::ui
