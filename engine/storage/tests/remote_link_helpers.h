#pragma once
// TRecordingLink: a remote session link that records each request by name
// and answers from its fields, for tests of remote sessions and databases.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/remote_session_link.h"

namespace molvex {

class TRecordingLink final : public TRemoteSessionLink {
 public:
  // The requests in order: "SessionParams", "AddPassword", "OpenDatabase x",
  // "CloseDatabase 7", "StartTransaction 7", "Commit 7 1 0", ...
  std::vector<std::string> Requests;
  bool IsConnected = true;
  bool IsLoggedIn = true;
  std::int64_t Version = 31100;
  std::int32_t NextHandle = 7;
  std::vector<std::string> TableNames;
  bool Exists = false;
  // The next request of this name raises 11276 (connection lost).
  std::string FailRequest;
  // Set to true by Disconnect (outlives the link).
  bool* DisconnectSeen = nullptr;

  bool Connected() const override { return IsConnected; }
  bool LoggedIn() const override { return IsLoggedIn; }
  std::int32_t SessionId() const override { return 42; }
  std::int64_t ServerVersion() const override { return Version; }
  void Disconnect() noexcept override;
  void SendSessionParams() override;
  void AddPassword(std::string_view password) override;
  void RemovePassword(std::string_view password) override;
  void RemoveAllPasswords() override;
  void CheckConnected() override;
  std::int32_t OpenDatabase(std::string_view name) override;
  void CloseDatabase(std::int32_t handle) override;
  void GetTableNames(std::int32_t handle, std::vector<std::string>& names) override;
  bool TableExists(std::int32_t handle, std::string_view name, bool inMemory) override;
  void StartTransaction(std::int32_t handle) override;
  void Commit(std::int32_t handle, bool end, bool forceFlush) override;
  void Rollback(std::int32_t handle) override;

 private:
  void Record(std::string request);
};

}  // namespace molvex
