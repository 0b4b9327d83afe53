/*
 * Stores and restores the layout text of InspectorRows in a registry key or an ini section. Both
 * loaders tell a missing store (rows untouched, Missing) from a text that LoadLayout refuses,
 * which ApplyInspectorLayout answers by resetting the rows to their designed shape (Rejected). The
 * registry keeps the text as one string value; the ini form splits it into numbered lines plus a
 * count.
 */
#include "platform/ui/model/inspector/inspector_layout.h"

#include <sstream>

#include "platform/sys/ini_file.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/model/inspector/inspector_rows.h"

namespace lumora::ui {

namespace {
InspectorLayoutLoad ApplyInspectorLayout(InspectorRows& rows, const std::string& text) {
  if (rows.LoadLayout(text)) return InspectorLayoutLoad::Loaded;
  rows.ResetToDesigned();
  return InspectorLayoutLoad::Rejected;
}
}  // namespace

void SaveInspectorLayout(const InspectorRows& rows, sys::RegistryStore& registry, const std::string& key) {
  // A key that cannot be opened or made raises instead of dropping the layout unsaved.
  if (!registry.OpenKey(key, true)) throw sys::ERegistryException("Cannot create the key " + key);
  registry.WriteString(kInspectorLayoutValue, rows.SaveLayout());
  registry.CloseKey();
}

InspectorLayoutLoad LoadInspectorLayout(InspectorRows& rows, sys::RegistryStore& registry, const std::string& key) {
  if (!registry.OpenKeyReadOnly(key)) return InspectorLayoutLoad::Missing;
  const bool there = registry.ValueExists(kInspectorLayoutValue);
  const std::string text = there ? registry.ReadString(kInspectorLayoutValue) : std::string();
  registry.CloseKey();
  return there ? ApplyInspectorLayout(rows, text) : InspectorLayoutLoad::Missing;
}

// An ini value holds one line, so the text goes line by line: "Lines" and
// "Line1" ... "LineN".
void SaveInspectorLayout(const InspectorRows& rows, sys::IniFile& ini, const std::string& section) {
  // Erasing first removes LineN values left over from a longer earlier layout.
  ini.EraseSection(section);
  std::istringstream in(rows.SaveLayout());
  int n = 0;
  for (std::string line; std::getline(in, line);) ini.WriteString(section, "Line" + std::to_string(++n), line);
  ini.WriteString(section, "Lines", std::to_string(n));
}

InspectorLayoutLoad LoadInspectorLayout(InspectorRows& rows, const sys::IniFile& ini, const std::string& section) {
  if (!ini.ValueExists(section, "Lines")) return InspectorLayoutLoad::Missing;
  const std::string count = ini.ReadString(section, "Lines", "");
  std::string text;
  // A count that is not one to five digits reads no lines, so the empty text fails LoadLayout's
  // header check and gives Rejected, not Missing; five digits keep stoi within int. Example:
  // "Lines=3" reads Line1 to Line3, each followed by "\n".
  if (!count.empty() && count.size() <= 5 && count.find_first_not_of("0123456789") == std::string::npos) {
    const int n = std::stoi(count);
    for (int i = 1; i <= n; ++i) text += ini.ReadString(section, "Line" + std::to_string(i), "") + "\n";
  }
  return ApplyInspectorLayout(rows, text);
}

}  // namespace lumora::ui
