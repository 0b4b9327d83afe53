#pragma once
// The registry held in memory, for tests: it keeps keys and values as the
// file store does, can refuse keys (the "no rights" paths of the callers),
// and records every write in order.
//
// Like the file store, the local machine hive is read-only unless Put
// seeds it. Thread-safe.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/registry_backend.h"

namespace lumora::sys {

class MemoryRegistryBackend : public RegistryBackend {
 public:
  enum class Refusal { kEverything, kWriting };

  // Refuses the key and every key below it: to open at all, or to open for
  // writing (and so to create or change).
  void Refuse(RegistryRoot root, std::string_view key, Refusal what = Refusal::kEverything);
  // Lifts every refusal.
  void AllowAll();
  // Stores a value whatever the refusals (seeding a test's registry).
  void Put(RegistryRoot root, std::string_view key, std::string_view name, const RegistryValue& value);

  // Every value write that was stored, in order:
  // "<hive>\<key>\<name>=<value>", the default value's name written "@"
  // ("HKEY_CLASSES_ROOT\.lrf\@=Lumora.LRF"), integers as "dword:<decimal>"
  // and binary values as "hex:00,00,01,00". Put is not recorded.
  std::vector<std::string> WriteLog() const;
  void ClearWriteLog();

  bool MayOpen(RegistryRoot root, const std::string& key, bool forWriting) override;
  bool KeyExists(RegistryRoot root, const std::string& key) override;
  bool CreateKey(RegistryRoot root, const std::string& key) override;
  bool DeleteKey(RegistryRoot root, const std::string& key) override;
  std::optional<RegistryValue> ReadValue(RegistryRoot root, const std::string& key,
                                         std::string_view name) override;
  bool WriteValue(RegistryRoot root, const std::string& key, std::string_view name,
                  const RegistryValue& value) override;
  bool DeleteValue(RegistryRoot root, const std::string& key, std::string_view name) override;
  std::vector<std::string> ValueNames(RegistryRoot root, const std::string& key) override;
  std::vector<std::string> KeyNames(RegistryRoot root, const std::string& key) override;

 private:
  struct Key {
    std::string path;  // as first written
    std::vector<std::pair<std::string, RegistryValue>> values;  // in the order made
  };
  struct Refused {
    RegistryRoot root;
    std::string key;
    Refusal what;
  };

  bool MayOpenLocked(RegistryRoot root, const std::string& key, bool forWriting) const;
  bool ExistsLocked(RegistryRoot root, const std::string& key) const;
  Key& MakeLocked(RegistryRoot root, const std::string& key, bool log);
  Key* FindLocked(RegistryRoot root, const std::string& key);
  void StoreLocked(RegistryRoot root, const std::string& key, std::string_view name,
                   const RegistryValue& value, bool log);

  mutable std::mutex mutex_;
  std::vector<Key> keys_[3];       // per hive, in the order made; guarded by mutex_
  std::vector<Refused> refused_;   // guarded by mutex_
  std::vector<std::string> log_;   // guarded by mutex_
};

}  // namespace lumora::sys
