/*
 * Encodes values as bytes, normalizes key paths, chooses the process-wide back end and builds
 * RegistryStore on it. A store remembers one open key as a normalized path, plus whether it may be
 * written. Key methods resolve their argument against that path and check rights before they
 * delegate. Value methods act only on the open key and either return empty results or raise
 * ERegistryException; the two helpers turn those exceptions into return values.
 */
#include "platform/sys/registry_store.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/sys/registry_file_backend.h"

namespace lumora::sys {

// ---- values, key paths and the default back end ----

const char* RegistryRootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kCurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::kClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegistryRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE";
  }
  return "";
}

RegistryValue RegistryValue::String(std::string_view text) {
  return RegistryValue{RegistryDataType::kString, std::string(text)};
}

// Stores the 32-bit pattern low byte first: 30 gives 1e 00 00 00, and -1 gives ff ff ff ff.
RegistryValue RegistryValue::Integer(std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return RegistryValue{RegistryDataType::kInteger, std::move(data)};
}

RegistryValue RegistryValue::Binary(std::string_view bytes) {
  return RegistryValue{RegistryDataType::kBinary, std::string(bytes)};
}

// Reads at most four bytes and ignores the rest. Shorter data leaves the high bytes zero, so a
// lone byte 1e reads as 30.
std::int32_t RegistryValue::AsInteger() const {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4 && i < Data.size(); ++i) {
    u |= static_cast<std::uint32_t>(static_cast<unsigned char>(Data[i])) << (8 * i);
  }
  return static_cast<std::int32_t>(u);
}

RegistryBackend::~RegistryBackend() = default;

// Keeps only the non-empty segments between backslashes, so leading, trailing and doubled
// separators vanish: "\A\\B\" becomes "A\B", and "\" becomes the hive's empty path. start passes
// key.size() after the last segment, which ends the loop.
std::string NormalizeRegistryKey(std::string_view key) {
  std::string out;
  std::size_t start = 0;
  while (start <= key.size()) {
    std::size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(key.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

namespace {

// When not null, DefaultRegistryBackend returns this back end instead of the file store.
std::atomic<RegistryBackend*> gOverride{nullptr};

}  // namespace

// call_once builds a single file store, on the first call made without an override, even when
// several threads call at once.
RegistryBackend& DefaultRegistryBackend() {
  if (RegistryBackend* backend = gOverride.load()) return *backend;
  static std::once_flag once;
  static std::unique_ptr<FileRegistryBackend> files;
  std::call_once(once, [] { files = std::make_unique<FileRegistryBackend>(FileRegistryBackend::DefaultFolder()); });
  return *files;
}

// Returns the previous override so a test can put it back; nullptr goes back to the file store.
// Ownership stays with the caller.
RegistryBackend* SetDefaultRegistryBackend(RegistryBackend* backend) { return gOverride.exchange(backend); }

// ---- the store ----

ERegistryException::ERegistryException(const std::string& message) : std::runtime_error(message) {}
ERegistryException::~ERegistryException() = default;

// The back end is looked up here once, so an override set later leaves this store alone.
RegistryStore::RegistryStore(RegistryRoot root) : RegistryStore(DefaultRegistryBackend(), root) {}

RegistryStore::RegistryStore(RegistryBackend& backend, RegistryRoot root)
    : backend_(&backend), root_(root) {}

void RegistryStore::SetRootKey(RegistryRoot root) {
  CloseKey();
  root_ = root;
}

// With "Software\Harnwick Software" open, "Lumora 8" becomes "Software\Harnwick Software\Lumora
// 8", and "\Classes" becomes "Classes". An empty key resolves to the open key.
std::string RegistryStore::Resolve(std::string_view key) const {
  const bool absolute = !key.empty() && key.front() == '\\';
  if (absolute || !open_) return NormalizeRegistryKey(key);
  return NormalizeRegistryKey(currentPath_ + "\\" + std::string(key));
}

bool RegistryStore::OpenKey(std::string_view key, bool canCreate) {
  const std::string path = Resolve(key);
  // The write right is checked before existence, so a key refused for writing fails even when
  // present. The open state changes only once every check passes.
  if (!backend_->MayOpen(root_, path, true)) return false;
  if (!backend_->KeyExists(root_, path) && (!canCreate || !backend_->CreateKey(root_, path))) {
    return false;
  }
  open_ = true;
  writable_ = true;
  currentPath_ = path;
  return true;
}

bool RegistryStore::OpenKeyReadOnly(std::string_view key) {
  const std::string path = Resolve(key);
  // writable_ stays false, so Write raises and DeleteValue fails on a key opened here.
  if (!backend_->MayOpen(root_, path, false) || !backend_->KeyExists(root_, path)) return false;
  open_ = true;
  writable_ = false;
  currentPath_ = path;
  return true;
}

void RegistryStore::CloseKey() {
  open_ = false;
  writable_ = false;
  currentPath_.clear();
}

bool RegistryStore::KeyExists(std::string_view key) {
  const std::string path = Resolve(key);
  return backend_->MayOpen(root_, path, false) && backend_->KeyExists(root_, path);
}

bool RegistryStore::CreateKey(std::string_view key) {
  const std::string path = Resolve(key);
  return backend_->MayOpen(root_, path, true) && backend_->CreateKey(root_, path);
}

bool RegistryStore::DeleteKey(std::string_view key) {
  const std::string path = Resolve(key);
  // The hive itself is never deleted.
  if (path.empty() || !backend_->MayOpen(root_, path, true)) return false;
  return backend_->DeleteKey(root_, path);
}

std::string RegistryStore::ReadString(std::string_view name) {
  if (!open_) return {};
  const auto value = backend_->ReadValue(root_, currentPath_, name);
  if (!value) return {};
  if (value->Type != RegistryDataType::kString) {
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  }
  return value->Data;
}

std::int32_t RegistryStore::ReadInteger(std::string_view name) {
  // Unlike ReadString, having no open key also raises, because there is no empty integer to
  // return.
  const auto value = open_ ? backend_->ReadValue(root_, currentPath_, name) : std::nullopt;
  if (!value || value->Type != RegistryDataType::kInteger) {
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  }
  return value->AsInteger();
}

bool RegistryStore::ReadBool(std::string_view name) { return ReadInteger(name) != 0; }

std::string RegistryStore::ReadBinary(std::string_view name) {
  if (!open_) return {};
  // The raw bytes of whatever type is stored come back: an integer yields its four bytes.
  const auto value = backend_->ReadValue(root_, currentPath_, name);
  return value ? value->Data : std::string();
}

void RegistryStore::Write(std::string_view name, const RegistryValue& value) {
  // One exception covers no open key, a read-only key and a value the back end refused.
  if (!open_ || !writable_ || !backend_->WriteValue(root_, currentPath_, name, value)) {
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
  }
}

void RegistryStore::WriteString(std::string_view name, std::string_view value) {
  Write(name, RegistryValue::String(value));
}

void RegistryStore::WriteInteger(std::string_view name, std::int32_t value) {
  Write(name, RegistryValue::Integer(value));
}

void RegistryStore::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void RegistryStore::WriteBinary(std::string_view name, std::string_view bytes) {
  Write(name, RegistryValue::Binary(bytes));
}

bool RegistryStore::ValueExists(std::string_view name) {
  return open_ && backend_->ReadValue(root_, currentPath_, name).has_value();
}

bool RegistryStore::DeleteValue(std::string_view name) {
  return open_ && writable_ && backend_->DeleteValue(root_, currentPath_, name);
}

std::vector<std::string> RegistryStore::GetValueNames() {
  return open_ ? backend_->ValueNames(root_, currentPath_) : std::vector<std::string>();
}

std::vector<std::string> RegistryStore::GetKeyNames() {
  return open_ ? backend_->KeyNames(root_, currentPath_) : std::vector<std::string>();
}

// ---- helpers ----

bool WriteRegistryString(std::string_view key, std::string_view name, std::string_view value) {
  try {
    RegistryStore store;
    if (!store.OpenKey(key, true)) return false;
    store.WriteString(name, value);
    return true;
  } catch (const ERegistryException&) {
    return false;
  }
}

bool ReadRegistryString(std::string_view key, std::string_view name, std::string& value,
                        bool canCreate) {
  RegistryStore store;
  // OpenKey asks for the write right even though only a read follows; on refusal, value is left as
  // it was.
  if (!store.OpenKey(key, canCreate)) return false;
  // A value of another type clears value, and the call still returns true because the key opened.
  try {
    value = store.ReadString(name);
  } catch (const ERegistryException&) {
    value.clear();  // a value of another type reads as no string
  }
  return true;
}

}  // namespace lumora::sys
