/*
 * Turns a window's "description|patterns" filter string into filter records, and those into the
 * toolkit's one-line entries. Also holds two small rules of file dialogs: clamping the chosen
 * filter index and adding a default extension.
 */
#include "platform/ui/model/file_filter.h"

#include "platform/data/text.h"

namespace lumora::ui {

namespace {

std::string TrimFilterText(std::string_view text) {
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const std::size_t e = text.find_last_not_of(" \t");
  return std::string(text.substr(b, e - b + 1));
}

std::string ToolkitPattern(const std::string& pattern) { return pattern == "*.*" ? "*" : pattern; }


}  // namespace

std::vector<TDialogFilter> ParseDialogFilter(std::string_view filter) {
  std::vector<std::string> parts;
  if (!filter.empty()) {
    std::size_t at = 0;
    for (;;) {
      const std::size_t bar = filter.find('|', at);
      // Every '|' yields a part, empty ones included, so "Text|*.txt|" has three parts and is
      // refused as odd.
      parts.emplace_back(filter.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
      if (bar == std::string_view::npos) break;
      at = bar + 1;
    }
  }
  if (parts.size() % 2 != 0)
    throw EDialogFilterError("Dialog filter \"" + std::string(filter) + "\" has a description without patterns");
  std::vector<TDialogFilter> filters;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    TDialogFilter f;
    f.Description = TrimFilterText(parts[i]);
    std::string_view rest = parts[i + 1];
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string pattern = TrimFilterText(rest.substr(0, semi));
      // Blank patterns between ';' are dropped: "*.txt; ;*.log" gives "*.txt" and "*.log".
      if (!pattern.empty()) f.Patterns.push_back(ToolkitPattern(pattern));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    // A description whose patterns are all blank is dropped without error.
    if (!f.Patterns.empty()) filters.push_back(std::move(f));
  }
  return filters;
}

std::vector<std::string> ToolkitFilters(const std::vector<TDialogFilter>& filters) {
  std::vector<std::string> out;
  for (const TDialogFilter& f : filters) {
    std::string patterns;
    for (const std::string& p : f.Patterns) patterns += (patterns.empty() ? "" : " ") + p;
    std::string description = f.Description;
    description = text::ReplaceAll(description, "*.*", "*");
    const std::string bracketed = "(" + patterns + ")";
    // "All (*.*)" with the pattern "*" reads "All (*)" after the replace, ends with "(*)" and is
    // kept; "Text" with "*.txt" becomes "Text (*.txt)".
    const bool hasPatterns = description.size() >= bracketed.size() &&
                             description.compare(description.size() - bracketed.size(), bracketed.size(), bracketed) == 0;
    if (description.empty()) out.push_back(bracketed);
    else out.push_back(hasPatterns ? description : description + " " + bracketed);
  }
  return out;
}

int ClampFilterIndex(int index, std::size_t count) {
  // Index 0 or an empty list gives 1; index 5 of 3 filters gives 3.
  if (count == 0 || index < 1) return 1;
  return index > static_cast<int>(count) ? static_cast<int>(count) : index;
}

std::string ApplyDefaultExtension(std::string_view name, std::string_view ext) {
  std::string out(name);
  while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  if (ext.empty() || out.empty()) return out;
  const std::size_t slash = out.find_last_of("/\\");
  const std::string_view leaf = std::string_view(out).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = leaf.rfind('.');
  // A dot at position 0 is not an extension, so ".profile" with "txt" becomes ".profile.txt"; a
  // dot in a folder, as in "v2.0/readme", does not count.
  if (dot == std::string_view::npos || dot == 0) out += "." + std::string(ext);
  return out;
}

}  // namespace lumora::ui
