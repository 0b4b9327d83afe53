#pragma once
// The files of Global\ the batch tools keep: the find and replace
// histories, the case-word list of Global Edit and the ticked fields of the
// duplicate finder. One entry a line; a missing file reads as empty.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::references {

inline constexpr std::string_view kLastFindFile = "Global\\lastFind.txt";
inline constexpr std::string_view kLastReplaceFile = "Global\\lastReplace.txt";
inline constexpr std::string_view kCaseWordFile = "Global\\caseWord.txt";
inline constexpr std::string_view kDupCheckFieldsFile = "Global\\dupCheckFields.txt";

std::vector<std::string> LoadGlobalLines(const sys::InstallPaths& paths, std::string_view name);
void SaveGlobalLines(const sys::InstallPaths& paths, std::string_view name, const std::vector<std::string>& lines);

// The case-word grid's column saved: its non-empty cells in row order.
void SaveCaseWords(const sys::InstallPaths& paths, const std::vector<std::string>& cells);

// The ticked state of each display name: the names listed in
// dupCheckFields.txt, or "Authors", "Title" and "Year" when it is missing.
std::vector<bool> TickedDuplicateFields(const sys::InstallPaths& paths, const std::vector<std::string>& displayNames);
// The ticked display names saved in list order.
void SaveTickedDuplicateFields(const sys::InstallPaths& paths, const std::vector<std::string>& displayNames,
                               const std::vector<bool>& ticked);

}  // namespace lumora::references
