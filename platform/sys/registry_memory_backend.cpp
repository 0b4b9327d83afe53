/*
 * Keeps each hive's keys as a flat vector of full paths with their values, so a key exists when it
 * or any key below it is stored, and sub-keys are worked out from those paths. Every public method
 * takes mutex_ and then calls the *Locked helpers, which expect it held. Key and value operations
 * other than KeyExists and Put first ask MayOpenLocked.
 */
#include "platform/sys/registry_memory_backend.h"

#include "platform/data/utf8_text.h"

namespace lumora::sys {

namespace {

// True when key is top or lies below it: the first top.size() characters must match by
// SameNameText and be followed by a '\'. An empty top is the hive and holds everything. With top
// "A\B", "A\B\C" matches but "A\BC" does not.
bool SameOrBelow(const std::string& key, const std::string& top) {
  if (top.empty()) return true;
  if (key.size() < top.size() || !SameNameText(std::string_view(key).substr(0, top.size()), top)) return false;
  return key.size() == top.size() || key[top.size()] == '\\';
}

// Integers give "dword:" and the decimal number (30 gives "dword:30"). Binary gives lower-case hex
// pairs joined by commas (bytes 0x00 0x1e give "hex:00,1e"). Strings are logged as their text.
std::string Describe(const RegistryValue& value) {
  switch (value.Type) {
    case RegistryDataType::kInteger:
      return "dword:" + std::to_string(value.AsInteger());
    case RegistryDataType::kBinary: {
      static const char kHex[] = "0123456789abcdef";
      std::string out = "hex:";
      for (std::size_t i = 0; i < value.Data.size(); ++i) {
        const auto b = static_cast<unsigned char>(value.Data[i]);
        if (i > 0) out += ',';
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      return out;
    }
    case RegistryDataType::kString:
      break;
  }
  return value.Data;
}

std::size_t Hive(RegistryRoot root) { return static_cast<std::size_t>(root); }

}  // namespace

void MemoryRegistryBackend::Refuse(RegistryRoot root, std::string_view key, Refusal what) {
  std::lock_guard<std::mutex> guard(mutex_);
  refused_.push_back(Refused{root, NormalizeRegistryKey(key), what});
}

void MemoryRegistryBackend::AllowAll() {
  std::lock_guard<std::mutex> guard(mutex_);
  refused_.clear();
}

// Passes log false and skips MayOpenLocked, so seeded values ignore refusals and stay out of the
// write log; this is how the local machine hive gets values, since WriteValue refuses it.
void MemoryRegistryBackend::Put(RegistryRoot root, std::string_view key, std::string_view name,
                                const RegistryValue& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  StoreLocked(root, NormalizeRegistryKey(key), name, value, false);
}

std::vector<std::string> MemoryRegistryBackend::WriteLog() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return log_;
}

void MemoryRegistryBackend::ClearWriteLog() {
  std::lock_guard<std::mutex> guard(mutex_);
  log_.clear();
}

// A refusal covers its key and every key below it. kEverything blocks any opening, kWriting only
// opening for writing, and no matching refusal means allowed.
bool MemoryRegistryBackend::MayOpenLocked(RegistryRoot root, const std::string& key, bool forWriting) const {
  if (forWriting && root == RegistryRoot::kLocalMachine) return false;
  for (const Refused& r : refused_) {
    if (r.root != root || !SameOrBelow(key, r.key)) continue;
    if (r.what == Refusal::kEverything || forWriting) return false;
  }
  return true;
}

// The hive (empty path) always exists, and "A" exists when only "A\B" was stored.
bool MemoryRegistryBackend::ExistsLocked(RegistryRoot root, const std::string& key) const {
  if (key.empty()) return true;
  for (const Key& k : keys_[Hive(root)]) {
    if (SameOrBelow(k.path, key)) return true;
  }
  return false;
}

// Exact path only, no descendants. The pointer is valid until that hive's vector next grows or
// shrinks.
MemoryRegistryBackend::Key* MemoryRegistryBackend::FindLocked(RegistryRoot root, const std::string& key) {
  for (Key& k : keys_[Hive(root)]) {
    if (SameNameText(k.path, key)) return &k;
  }
  return nullptr;
}

MemoryRegistryBackend::Key& MemoryRegistryBackend::MakeLocked(RegistryRoot root, const std::string& key,
                                                              bool /*log*/) {
  if (Key* k = FindLocked(root, key)) return *k;
  keys_[Hive(root)].push_back(Key{key, {}});
  return keys_[Hive(root)].back();
}

void MemoryRegistryBackend::StoreLocked(RegistryRoot root, const std::string& key, std::string_view name,
                                        const RegistryValue& value, bool log) {
  // A value with a matching name is replaced in place, keeping its position; otherwise the value
  // is appended.
  Key& k = MakeLocked(root, key, log);
  bool replaced = false;
  for (auto& [n, v] : k.values) {
    if (SameNameText(n, name)) {
      v = value;
      replaced = true;
      break;
    }
  }
  if (!replaced) k.values.emplace_back(std::string(name), value);
  // Example: kClassesRoot, key ".lrf", empty name and string "Lumora.LRF" give
  // "HKEY_CLASSES_ROOT\.lrf\@=Lumora.LRF".
  if (log) {
    log_.push_back(std::string(RegistryRootName(root)) + "\\" + key + "\\" +
                   (name.empty() ? std::string("@") : std::string(name)) + "=" + Describe(value));
  }
}

bool MemoryRegistryBackend::MayOpen(RegistryRoot root, const std::string& key, bool forWriting) {
  std::lock_guard<std::mutex> guard(mutex_);
  return MayOpenLocked(root, key, forWriting);
}

bool MemoryRegistryBackend::KeyExists(RegistryRoot root, const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  return ExistsLocked(root, key);
}

bool MemoryRegistryBackend::CreateKey(RegistryRoot root, const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!MayOpenLocked(root, key, true)) return false;
  // The empty path is the hive, which needs no entry, yet it still had to pass the write check.
  if (!key.empty()) MakeLocked(root, key, true);
  return true;
}

bool MemoryRegistryBackend::DeleteKey(RegistryRoot root, const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Erasing every path equal to or below key also clears a key that existed only through its
  // descendants.
  if (key.empty() || !MayOpenLocked(root, key, true) || !ExistsLocked(root, key)) return false;
  auto& keys = keys_[Hive(root)];
  std::erase_if(keys, [&](const Key& k) { return SameOrBelow(k.path, key); });
  return true;
}

std::optional<RegistryValue> MemoryRegistryBackend::ReadValue(RegistryRoot root, const std::string& key,
                                                              std::string_view name) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!MayOpenLocked(root, key, false)) return std::nullopt;
  if (Key* k = FindLocked(root, key)) {
    for (const auto& [n, v] : k->values) {
      if (SameNameText(n, name)) return v;
    }
  }
  return std::nullopt;
}

bool MemoryRegistryBackend::WriteValue(RegistryRoot root, const std::string& key, std::string_view name,
                                       const RegistryValue& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!MayOpenLocked(root, key, true)) return false;
  StoreLocked(root, key, name, value, true);
  return true;
}

bool MemoryRegistryBackend::DeleteValue(RegistryRoot root, const std::string& key, std::string_view name) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!MayOpenLocked(root, key, true)) return false;
  Key* k = FindLocked(root, key);
  if (k == nullptr) return false;
  // False when the key has no entry of its own or no value name matched.
  return std::erase_if(k->values, [&](const auto& nv) { return SameNameText(nv.first, name); }) > 0;
}

std::vector<std::string> MemoryRegistryBackend::ValueNames(RegistryRoot root, const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> names;
  if (!MayOpenLocked(root, key, false)) return names;
  if (Key* k = FindLocked(root, key)) {
    for (const auto& nv : k->values) names.push_back(nv.first);
  }
  return names;
}

std::vector<std::string> MemoryRegistryBackend::KeyNames(RegistryRoot root, const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> names;
  if (!MayOpenLocked(root, key, false)) return names;
  for (const Key& k : keys_[Hive(root)]) {
    // The text after key and its '\' is cut at the next '\' to get the direct child. With key "A"
    // and stored "A\B\C" and "A\B", both yield "B", kept once. For the hive (empty key) the whole
    // path is used, since there is no separator to skip.
    if (SameNameText(k.path, key) || !SameOrBelow(k.path, key)) continue;
    const std::string rest = key.empty() ? k.path : k.path.substr(key.size() + 1);
    const std::string child = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (const auto& n : names) seen = seen || SameNameText(n, child);
    if (!seen) names.push_back(child);
  }
  return names;
}

}  // namespace lumora::sys
