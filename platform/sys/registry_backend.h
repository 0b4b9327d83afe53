#pragma once
// Where the registry store keeps its keys and values: the interface of its
// back ends (the ini files of registry_file_backend.h and the in-memory fake
// of registry_memory_backend.h) and the process-wide default back end.
//
// Keys are named by their hive and a path of components joined by "\",
// without a leading or trailing "\" ("" is the hive itself). Keys and value
// names compare without regard to case. The value name "" is the key's
// default value. A key exists once it was created or a value was written in
// it; a key holding other keys exists too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {

enum class RegistryRoot { kCurrentUser, kClassesRoot, kLocalMachine };

// "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE".
const char* RegistryRootName(RegistryRoot root);

enum class RegistryDataType { kString, kInteger, kBinary };

struct RegistryValue {
  RegistryDataType Type = RegistryDataType::kString;
  // The string (UTF-8), the integer's four bytes (little-endian) or the
  // binary bytes.
  std::string Data;

  static RegistryValue String(std::string_view text);
  static RegistryValue Integer(std::int32_t value);
  static RegistryValue Binary(std::string_view bytes);
  std::int32_t AsInteger() const;  // the first four bytes, little-endian
  bool operator==(const RegistryValue&) const = default;
};

class RegistryBackend {
 public:
  virtual ~RegistryBackend();

  // Whether the key may be opened for reading, or for writing too. A
  // refused key refuses every key below it.
  virtual bool MayOpen(RegistryRoot root, const std::string& key, bool forWriting) = 0;
  virtual bool KeyExists(RegistryRoot root, const std::string& key) = 0;
  // Makes the key and the keys above it; false when it cannot be written.
  virtual bool CreateKey(RegistryRoot root, const std::string& key) = 0;
  // Removes the key with its values and every key below it; false when it
  // does not exist or cannot be written.
  virtual bool DeleteKey(RegistryRoot root, const std::string& key) = 0;
  virtual std::optional<RegistryValue> ReadValue(RegistryRoot root, const std::string& key,
                                                 std::string_view name) = 0;
  // Writes the value, making the key when missing; false when it cannot be
  // written.
  virtual bool WriteValue(RegistryRoot root, const std::string& key, std::string_view name,
                          const RegistryValue& value) = 0;
  virtual bool DeleteValue(RegistryRoot root, const std::string& key, std::string_view name) = 0;
  // Names of the key's values and of its direct sub-keys, in the order they
  // were made.
  virtual std::vector<std::string> ValueNames(RegistryRoot root, const std::string& key) = 0;
  virtual std::vector<std::string> KeyNames(RegistryRoot root, const std::string& key) = 0;
};

// The key path of a text as callers write it: components split at "\"
// (a "/" belongs to a name, as in "application/x-lumora-tag"), empty ones
// dropped, so a leading or doubled "\" means nothing.
std::string NormalizeRegistryKey(std::string_view key);

// The back end that RegistryStore uses unless it is given one: the ini
// files of the current user (FileRegistryBackend at its default folder),
// made on first use.
RegistryBackend& DefaultRegistryBackend();
// Puts a back end in its place (tests); nullptr returns to the ini files.
// The previous one, or nullptr when it was the ini files. Not for use while
// other threads read the registry.
RegistryBackend* SetDefaultRegistryBackend(RegistryBackend* backend);

}  // namespace lumora::sys
