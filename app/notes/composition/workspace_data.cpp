/*
 * Provides the composition window's data rules without the window: reading its settings over a
 * fixed table of defaults, choosing which entry a list box shows, building and parsing "name : id"
 * folder entries, and turning a pick-list file into drop-down entries. The functions share no
 * state apart from the defaults table, which is built once and fixes the order of the settings
 * read.
 */
#include "app/notes/composition/workspace_data.h"

#include <algorithm>
#include <charconv>

namespace lumora::notes {

const std::vector<std::pair<std::string, std::string>>& CompositionSettingDefaults() {
  // The function-local static is built on first call; ReadCompositionSettings returns values in
  // this order, so values[0] is always panelTabsWidth.
  static const std::vector<std::pair<std::string, std::string>> defaults = {
      {"form_comp panelTabsWidth", "226"}, {"form_comp prevHeight", "280"},
      {"form_comp wp1RulerShow", "no"},    {"form_comp wp2RulerShow", "no"},
      {"form_comp draftRulerShow", "no"},  {"form_comp wp1ToolbarShow", "no"},
      {"form_comp wp2ToolbarShow", "no"},  {"form_comp draftToolbarShow", "no"},
      {"form_comp wpTwoPanes", "no"},      {"form_comp wpTopBottom", "no"},
      {"form_comp wp2Height", "279"},      {"form_comp wp2Width", "242"},
      {"form_comp quick add", "no"},
  };
  return defaults;
}

std::vector<std::pair<std::string, std::string>> ReadCompositionSettings(SettingsStore& settings,
                                                                         std::vector<std::string>* missing) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& [key, fallback] : CompositionSettingDefaults()) {
    const std::optional<std::string> stored = settings.read(key);
    // missing may be null; a missing key still gets its default in the result either way.
    if (!stored && missing) missing->push_back(key);
    values.emplace_back(key, stored.value_or(fallback));
  }
  return values;
}

// An exact comparison, so "Yes" or "YES" read as no.
bool SettingYes(const std::string& value) { return value == "yes"; }

int LastEntryIndex(const std::vector<std::string>& entries, const std::optional<std::string>& stored) {
  if (entries.empty()) return -1;
  if (stored) {
    // When an entry appears twice, the index of the first one wins.
    const auto it = std::find(entries.begin(), entries.end(), *stored);
    if (it != entries.end()) return static_cast<int>(it - entries.begin());
  }
  return 0;
}

std::string FolderBoxEntry(const std::string& name, int folderId) { return name + " : " + std::to_string(folderId); }

std::optional<int> FolderIdOfEntry(const std::string& entry) {
  // The first " : " is used, so a name holding " : " leaves a non-numeric tail and the entry gives
  // no ID.
  const std::size_t at = entry.find(" : ");
  if (at == std::string::npos) return std::nullopt;
  const std::string id = entry.substr(at + 3);
  int value = 0;
  const auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
  // from_chars fails on an empty, signed-with-plus or out-of-range text, and the ptr check rejects
  // trailing text such as "14x".
  if (id.empty() || ec != std::errc() || ptr != id.data() + id.size()) return std::nullopt;
  return value;
}

std::vector<std::string> PickListEntries(std::string_view fileText) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < fileText.size()) {
    std::size_t end = fileText.find('\n', start);
    // The last line may lack a newline; it then runs to the end of the text.
    if (end == std::string_view::npos) end = fileText.size();
    std::string line(fileText.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The name is the text before the first '='; a line without one is kept whole, while a line
    // starting with '=' gives an empty entry.
    if (!line.empty()) entries.push_back(line.substr(0, line.find('=')));
    start = end + 1;
  }
  // Added even when the file is empty, so the list always ends with these two entries.
  entries.emplace_back(kPickListSeparator);
  entries.emplace_back(kPickListEdit);
  return entries;
}

PickChoice ChoosePickEntry(const std::string& entry) {
  if (entry == kPickListSeparator) return PickChoice::Refuse;
  if (entry == kPickListEdit) return PickChoice::Edit;
  return PickChoice::Take;
}

}  // namespace lumora::notes
