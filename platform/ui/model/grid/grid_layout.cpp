/*
 * Saves a ColumnSet's layout, meaning column order, width, visibility, sort, grouping and grid
 * options, into one INI section tagged with a format name and version, and loads it back.
 * LoadLayout parses and checks every key against the default columns before changing anything, and
 * on the first bad value logs the reason and leaves the defaults in place. ViewFileName builds a
 * per-view INI path from a kind and a name that must pass ValidViewName.
 */
#include "platform/ui/model/grid/grid_layout.h"

#include <charconv>
#include <iostream>
#include <set>
#include <vector>

#include "platform/sys/ini_file.h"
#include "platform/ui/model/grid/column_set.h"

namespace lumora::ui {

namespace {

constexpr const char* kGridFormat = "LumoraGridLayout";
constexpr int kGridVersion = 1;

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  // Empty text gives no parts; otherwise empty parts are kept, e.g. "a,,b" gives a, empty, b, and
  // the last part runs to the end because npos minus start still reaches it.
  if (text.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::string JoinList(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& p : parts) {
    if (!text.empty()) text += ',';
    text += p;
  }
  return text;
}

bool ParseGridInt(const std::string& text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be an integer, so "12px" and empty text fail.
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseGridFlag(const std::string& text, bool& value) {
  if (text == "1") value = true;
  else if (text == "0") value = false;
  else return false;
  return true;
}

struct ColumnState {
  int index;
  int width;
  bool visible;
  SortState sort;
};

LayoutLoad Reject(ColumnSet& columns, const std::string& section, const std::string& why) {
  std::clog << "grid layout [" << section << "] not loaded: " << why << "; defaults used\n";
  columns.RestoreDefaults();
  return LayoutLoad::Rejected;
}

}  // namespace

void SaveLayout(const ColumnSet& columns, sys::IniFile& ini, const std::string& section) {
  // Erasing first drops keys of columns that are no longer in the set.
  ini.EraseSection(section);
  ini.WriteString(section, "Format", kGridFormat);
  ini.WriteInteger(section, "Version", kGridVersion);
  std::vector<std::string> names;
  for (const auto& c : columns.Columns()) names.push_back(c.name);
  ini.WriteString(section, "Columns", JoinList(names));
  for (const auto& c : columns.Columns()) {
    ini.WriteInteger(section, c.name + ".Width", c.width);
    ini.WriteString(section, c.name + ".Visible", c.visible ? "1" : "0");
    ini.WriteString(section, c.name + ".Sort", SortStateName(c.sort));
  }
  ini.WriteString(section, "GroupBy", JoinList(columns.groupBy));
  ini.WriteString(section, "GroupPanel", columns.options.showGroupPanel ? "1" : "0");
  ini.WriteString(section, "Footer", columns.options.showFooter ? "1" : "0");
  ini.WriteString(section, "Preview", columns.options.showPreview ? "1" : "0");
  ini.WriteString(section, "PreviewField", columns.options.previewField);
}

LayoutLoad LoadLayout(ColumnSet& columns, const sys::IniFile& ini, const std::string& section) {
  if (!ini.SectionExists(section)) return LayoutLoad::Missing;
  // A missing section leaves the columns untouched; a wrong format or version resets them to
  // defaults through Reject.
  if (ini.ReadString(section, "Format", "") != kGridFormat) return Reject(columns, section, "not a grid layout");
  // The version is compared as text, so "01" is refused.
  if (ini.ReadString(section, "Version", "") != std::to_string(kGridVersion))
    return Reject(columns, section, "unknown version");
  // Everything is read and checked against the defaults' columns first.
  columns.RestoreDefaults();
  // Columns not named in the list keep their default width, visibility and sort.
  std::vector<ColumnState> states;
  std::set<int> seen;
  for (const auto& name : SplitList(ini.ReadString(section, "Columns", ""))) {
    int index = columns.IndexOf(name);
    // A repeated name is refused like an unknown one.
    if (index < 0 || !seen.insert(index).second) return Reject(columns, section, "unknown column " + name);
    ColumnState s{index, 0, true, SortState::None};
    // A width must parse and lie in 1 to 10000.
    if (!ParseGridInt(ini.ReadString(section, name + ".Width", ""), s.width) || s.width < 1 || s.width > 10000)
      return Reject(columns, section, "bad width of " + name);
    if (!ParseGridFlag(ini.ReadString(section, name + ".Visible", ""), s.visible))
      return Reject(columns, section, "bad visibility of " + name);
    if (!ParseSortState(ini.ReadString(section, name + ".Sort", ""), s.sort))
      return Reject(columns, section, "bad sort of " + name);
    states.push_back(s);
  }
  std::vector<std::string> groupBy;
  for (const auto& name : SplitList(ini.ReadString(section, "GroupBy", ""))) {
    int index = columns.IndexOf(name);
    if (index < 0) return Reject(columns, section, "unknown group column " + name);
    // The stored group name is the column's own name, as IndexOf found it.
    groupBy.push_back(columns.At(index).name);
  }
  GridOptions options;
  if (!ParseGridFlag(ini.ReadString(section, "GroupPanel", ""), options.showGroupPanel) ||
      !ParseGridFlag(ini.ReadString(section, "Footer", ""), options.showFooter) ||
      !ParseGridFlag(ini.ReadString(section, "Preview", ""), options.showPreview))
    return Reject(columns, section, "bad option");
  options.previewField = ini.ReadString(section, "PreviewField", "");

  // Apply: named columns first in their order, the others after them.
  std::vector<std::string> order;
  for (const auto& s : states) {
    GridColumn& c = columns.At(s.index);
    c.width = s.width;
    c.visible = s.visible;
    c.sort = s.sort;
    order.push_back(c.name);
  }
  // Each named column is moved to its place in turn, e.g. defaults A, B, C with saved C, A: C to 0
  // gives C, A, B, then A to 1 keeps it; unnamed columns end up after the named ones.
  for (int place = 0; place < static_cast<int>(order.size()); ++place)
    columns.Move(columns.IndexOf(order[place]), place);
  columns.groupBy = std::move(groupBy);
  columns.options = std::move(options);
  return LayoutLoad::Loaded;
}

bool ValidViewName(std::string_view name) {
  // Refuses empty names, path separators and "..", so the name stays a single file-name part, and
  // below any control character.
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos ||
      name.find("..") != std::string_view::npos)
    return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

std::string ViewFileName(const std::string& programDir, const std::string& kind, const std::string& name) {
  if (!ValidViewName(kind) || !ValidViewName(name)) return {};
  std::string dir = programDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // E.g. programDir app, kind grid and name main give app/Global/view_grid_main.ini; an invalid
  // kind or name gives an empty string.
  return dir + "Global/view_" + kind + "_" + name + ".ini";
}

}  // namespace lumora::ui
