#pragma once
// Where the bars are: the bar manager's own layout, and the per-module
// toolbar choice of "Global\toolbars.ini".
//
// The layout is our own versioned form, the same name=value pairs in a
// registry key (the main frame's "MenuBars80", the record editors'
// "RefMenuBars80", "NoteMenuBars80" ...) or in an ini section:
// | name     | value                                                          |
// |----------|----------------------------------------------------------------|
// | Format   | "LumoraBarLayout" (anything else: not ours)                    |
// | Version  | 1                                                              |
// | Bars     | the number of bars, 1 to kMaxBars                              |
// | Bar<n>   | n from 1: fields joined by "|", each with "%", "|", ",", tab,  |
// |          | CR, LF and a space at its start or end written as "%" and two  |
// |          | hex digits:                                                    |
// |          | name, caption, dock ("top", "bottom", "left", "right",         |
// |          | "floating"), row, index, user-made (1/0), hidden (1/0),        |
// |          | visible (1/0), the bar's item names joined by ","              |
//
// Loading reads every pair before it changes anything. A layout that is
// not there leaves the bars as they are; one that is not ours, of another
// version or damaged (bad numbers, an unknown dock, a designed bar or an
// item the model does not have, a name twice) gives the designed bars and
// is logged, never shown. Designed bars the layout does not name keep
// their designed place; user-made bars come back as the user left them.
//
// toolbars.ini keeps the plain form that users and the shipped file use:
// sections s + " Hidden" and s + " Visible" whose keys are bar names and
// whose values are "true" or "false".

#include <string>
#include <string_view>

namespace lumora::sys {
class IniFile;
class RegistryStore;
}  // namespace lumora::sys

namespace lumora::ui {

class BarModel;

enum class BarLayoutLoad { Loaded, Missing, Rejected };

inline constexpr int kMaxBars = 256;
// Rows and places run from 0 to this; a floating bar keeps its screen
// place in them (row y, index x).
inline constexpr int kMaxBarPlace = 32767;

void SaveBarLayout(const BarModel& model, sys::RegistryStore& registry, const std::string& key);
BarLayoutLoad LoadBarLayout(BarModel& model, sys::RegistryStore& registry, const std::string& key);
void SaveBarLayout(const BarModel& model, sys::IniFile& ini, const std::string& section);
BarLayoutLoad LoadBarLayout(BarModel& model, const sys::IniFile& ini, const std::string& section);

// True exactly when the upper-case text is "TRUE".
bool StrToBool(std::string_view text);
// "true" or "false".
const char* BoolToStr(bool value);

enum class BarFlag { Hidden, Visible };
// Applies a section of toolbars.ini: its pairs from the last to the first
// (so that of two pairs with one key the first in the file wins), each
// whose key names a bar setting that bar's flag by StrToBool. Answers how
// many pairs named a bar.
int ApplyBarFlags(BarModel& model, const sys::IniFile& ini, const std::string& section, BarFlag flag);

}  // namespace lumora::ui
