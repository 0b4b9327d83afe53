#pragma once
// The registry as the programs use it: open a key of a hive, read and write
// its values, list and delete keys. It stands in for the platform's
// registry object and keeps its rules, over a back end of our own
// (registry_backend.h): by default the ini files of the current user.
//
//  - OpenKey needs the right to write the key, as the platform's default
//    access does; OpenKeyReadOnly only the right to read it. The local
//    machine hive is read-only, so OpenKey fails there ("no rights").
//  - A key path that starts with "\" is taken from the hive; any other is
//    taken below the key that is open (from the hive when none is).
//  - ReadString gives "" for a missing value and ReadBinary no bytes;
//    ReadInteger and ReadBool raise ERegistryException for a missing value
//    or one of another type. Booleans are integers (0 false, else true).
//  - Writes need a key opened with OpenKey and raise ERegistryException
//    when there is none or the back end cannot store the value.
//
// One RegistryStore belongs to one thread at a time; the back ends may be
// shared between threads.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/registry_backend.h"

namespace lumora::sys {

class ERegistryException : public std::runtime_error {
 public:
  explicit ERegistryException(const std::string& message);
  ~ERegistryException() override;
};

class RegistryStore {
 public:
  explicit RegistryStore(RegistryRoot root = RegistryRoot::kCurrentUser);
  RegistryStore(RegistryBackend& backend, RegistryRoot root = RegistryRoot::kCurrentUser);

  RegistryRoot RootKey() const { return root_; }
  // Closes the open key and changes the hive.
  void SetRootKey(RegistryRoot root);

  // Opens the key for reading and writing, creating it when missing and
  // canCreate is set. False (the open key unchanged) when it is missing,
  // cannot be made, or may not be written.
  bool OpenKey(std::string_view key, bool canCreate);
  // Opens an existing key for reading only.
  bool OpenKeyReadOnly(std::string_view key);
  void CloseKey();
  bool HasCurrentKey() const { return open_; }
  // The open key's path below the hive, without a leading "\".
  const std::string& CurrentPath() const { return currentPath_; }

  bool KeyExists(std::string_view key);
  // Makes the key; false when it cannot.
  bool CreateKey(std::string_view key);
  // Removes the key and everything below it; false when it cannot.
  bool DeleteKey(std::string_view key);

  std::string ReadString(std::string_view name);
  void WriteString(std::string_view name, std::string_view value);
  std::int32_t ReadInteger(std::string_view name);
  void WriteInteger(std::string_view name, std::int32_t value);
  bool ReadBool(std::string_view name);
  void WriteBool(std::string_view name, bool value);
  std::string ReadBinary(std::string_view name);
  void WriteBinary(std::string_view name, std::string_view bytes);
  bool ValueExists(std::string_view name);
  bool DeleteValue(std::string_view name);
  // The open key's value names and sub-key names; empty with no open key.
  std::vector<std::string> GetValueNames();
  std::vector<std::string> GetKeyNames();

 private:
  std::string Resolve(std::string_view key) const;
  void Write(std::string_view name, const RegistryValue& value);

  RegistryBackend* backend_;
  RegistryRoot root_;
  bool open_ = false;
  bool writable_ = false;
  std::string currentPath_;
};

// The store's helpers with the callers' semantics, on the current user's
// hive; neither raises.
//
// Writes a string value, making the key when missing; false when the key
// cannot be opened or the value not stored.
bool WriteRegistryString(std::string_view key, std::string_view name, std::string_view value);
// Opens the key (making it when missing and canCreate is set) and sets
// value to the string value, "" when the value does not exist; when the key
// cannot be opened, value is left as it was. Whether the key opened.
bool ReadRegistryString(std::string_view key, std::string_view name, std::string& value,
                        bool canCreate = true);

}  // namespace lumora::sys
