#pragma once
// The program's own registry values: SaveToReg and ReadFromReg on the
// current user's hive of the registry store, and the names of the values
// the application core keeps there. Neither function raises.

#include <string>
#include <string_view>

namespace lumora::sys {
class RegistryBackend;
}

namespace lumora::core {

// The program's key below the current user's hive.
inline constexpr const char* kProgramRegistryKey = "\\SOFTWARE\\Harnwick Software\\Lumora 8";
// The path of the database opened last.
inline constexpr const char* kDbReOpenValue = "dbReOpen";

// Opens key (made when missing) and writes the string value; false when the
// key cannot be opened or the value not stored. backend nullptr: the
// process's registry.
bool SaveToReg(std::string_view key, std::string_view name, std::string_view value,
               sys::RegistryBackend* backend = nullptr);
// Opens key the same way and sets value to the string value ("" when the
// value does not exist); when the key cannot be opened, value stays as it
// was.
void ReadFromReg(std::string_view key, std::string_view name, std::string& value,
                 sys::RegistryBackend* backend = nullptr);

}  // namespace lumora::core
