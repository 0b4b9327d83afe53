#include "app/references/batch/batch_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/data/strings.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/string_list_file.h"

namespace lumora::references {

std::vector<std::string> LoadGlobalLines(const sys::InstallPaths& paths, std::string_view name) {
  const std::string path = paths.resolve(name, sys::InstallPaths::Read);
  std::error_code error;
  // The error_code overload keeps a failed check from throwing; a missing path, or one that cannot
  // be checked, yields no lines.
  if (!std::filesystem::exists(path, error)) return {};
  TStringList list;
  sys::LoadStringList(path, list);
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

void SaveGlobalLines(const sys::InstallPaths& paths, std::string_view name, const std::vector<std::string>& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  sys::SaveStringList(paths.resolve(name, sys::InstallPaths::Write), list);
}

void SaveCaseWords(const sys::InstallPaths& paths, const std::vector<std::string>& cells) {
  std::vector<std::string> words;
  // Empty cells are dropped, so blank grid rows do not become blank lines.
  std::copy_if(cells.begin(), cells.end(), std::back_inserter(words), [](const std::string& w) { return !w.empty(); });
  SaveGlobalLines(paths, kCaseWordFile, words);
}

std::vector<bool> TickedDuplicateFields(const sys::InstallPaths& paths, const std::vector<std::string>& displayNames) {
  std::vector<std::string> names = {"Authors", "Title", "Year"};
  std::error_code error;
  // The file is checked here because LoadGlobalLines returns nothing for a missing file, which
  // would tick no field instead of the three defaults.
  if (std::filesystem::exists(paths.resolve(kDupCheckFieldsFile, sys::InstallPaths::Read), error)) {
    names = LoadGlobalLines(paths, kDupCheckFieldsFile);
  }
  std::vector<bool> ticked;
  for (const std::string& display : displayNames) {
    ticked.push_back(std::find(names.begin(), names.end(), display) != names.end());
  }
  return ticked;
}

void SaveTickedDuplicateFields(const sys::InstallPaths& paths, const std::vector<std::string>& displayNames,
                               const std::vector<bool>& ticked) {
  std::vector<std::string> names;
  // Pairs beyond the shorter of the two lists are ignored.
  for (std::size_t i = 0; i < displayNames.size() && i < ticked.size(); ++i) {
    if (ticked[i]) names.push_back(displayNames[i]);
  }
  SaveGlobalLines(paths, kDupCheckFieldsFile, names);
}

}  // namespace lumora::references
