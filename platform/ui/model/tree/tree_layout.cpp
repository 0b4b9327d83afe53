#include "platform/ui/model/tree/tree_layout.h"

#include <utility>
#include <vector>

#include "platform/sys/ini_file.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/grid/grid_layout.h"

namespace lumora::ui {

namespace {

// The grid's layout is written into a section of an ini held in memory and
// moved between it and the key pair by pair.
constexpr const char* kSection = "Layout";

}  // namespace

void SaveTreeLayout(const ColumnSet& columns, sys::RegistryStore& registry, const std::string& key) {
  sys::IniFile ini;
  SaveLayout(columns, ini, kSection);
  registry.DeleteKey(key);
  if (!registry.OpenKey(key, true)) throw sys::ERegistryException("Cannot create the key " + key);
  for (const auto& name : ini.ReadSection(kSection)) registry.WriteString(name, ini.ReadString(kSection, name, {}));
  registry.CloseKey();
}

LayoutLoad LoadTreeLayout(ColumnSet& columns, sys::RegistryStore& registry, const std::string& key) {
  sys::IniFile ini;
  if (registry.OpenKeyReadOnly(key)) {
    for (const auto& name : registry.GetValueNames()) {
      std::string value;
      try {
        value = registry.ReadString(name);
      } catch (const sys::ERegistryException&) {
        value = "\x01";  // a value of another type: the layout is damaged
      }
      ini.WriteString(kSection, name, value);
    }
    registry.CloseKey();
  }
  return LoadLayout(columns, ini, kSection);
}

bool MoveTreeLayout(sys::RegistryStore& registry, const std::string& former, const std::string& key) {
  try {
    if (registry.KeyExists(key) || !registry.OpenKeyReadOnly(former)) return false;
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& name : registry.GetValueNames()) {
      try {
        values.emplace_back(name, registry.ReadString(name));
      } catch (const sys::ERegistryException&) {
        // A value of another type: left behind, the layout's default holds.
      }
    }
    registry.CloseKey();
    if (!registry.OpenKey(key, true)) return false;
    for (const auto& [name, value] : values) registry.WriteString(name, value);
    registry.CloseKey();
    registry.DeleteKey(former);
    return true;
  } catch (const sys::ERegistryException&) {
    registry.CloseKey();
    return false;
  }
}

}  // namespace lumora::ui
