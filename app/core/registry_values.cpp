/*
 * Keeps single string values under keys of the current user's registry hive. Each call opens its
 * key, creating it when missing, does one read or write and closes it again, and any registry
 * exception ends the call quietly.
 */
#include "app/core/registry_values.h"

#include "platform/sys/registry_store.h"

namespace lumora::core {

namespace {

// With no backend the store uses the process's own registry; otherwise it works on *backend, which
// must outlive the returned store.
sys::RegistryStore StoreFor(sys::RegistryBackend* backend) {
  return backend != nullptr ? sys::RegistryStore(*backend, sys::RegistryRoot::kCurrentUser)
                            : sys::RegistryStore(sys::RegistryRoot::kCurrentUser);
}

}  // namespace

bool SaveToReg(std::string_view key, std::string_view name, std::string_view value,
               sys::RegistryBackend* backend) {
  sys::RegistryStore store = StoreFor(backend);
  try {
    if (!store.OpenKey(key, true)) return false;
    store.WriteString(name, value);
    store.CloseKey();
    return true;
  } catch (const sys::ERegistryException&) {
    return false;
  }
}

void ReadFromReg(std::string_view key, std::string_view name, std::string& value,
                 sys::RegistryBackend* backend) {
  sys::RegistryStore store = StoreFor(backend);
  try {
    if (!store.OpenKey(key, true)) return;
    value = store.ReadString(name);
    store.CloseKey();
  } catch (const sys::ERegistryException&) {
  }
}

}  // namespace lumora::core
