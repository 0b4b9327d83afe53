#pragma once
// The seam between a remote session and its database server.
//
// A remote session (TDataSession with Remote set) sends every session and
// database operation to a server. The client side of the remote protocol
// implements this interface over its connection (socket, message framing,
// compression, login, reconnection) and is handed to the session, which
// owns it from then on. Each call is one request with its reply checked;
// an error status of the reply is raised as that engine error.
//
// Until a link is installed a remote session has no connection: the
// operations that need one raise 11280 (cannot connect).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace molvex {

class TRemoteConnection;

class TRemoteSessionLink {
 public:
  virtual ~TRemoteSessionLink() = default;

  // Connection state, as the session reports it.
  virtual bool Connected() const = 0;
  virtual bool LoggedIn() const = 0;
  // The server's number for this session (0 before the handshake).
  virtual std::int32_t SessionId() const = 0;
  // The server's engine version (0 before the handshake).
  virtual std::int64_t ServerVersion() const = 0;
  // Closes the connection; never raises.
  virtual void Disconnect() noexcept = 0;

  // REQUEST_SESSIONPARAMS with the session's current settings.
  virtual void SendSessionParams() = 0;

  // REQUEST_ADDPASSWORD, REQUEST_DELPASSWORD, REQUEST_DELALLPASSWORDS.
  // Passwords go only to the server; the link never logs or keeps them.
  virtual void AddPassword(std::string_view password) = 0;
  virtual void RemovePassword(std::string_view password) = 0;
  virtual void RemoveAllPasswords() = 0;

  // Reconnects when the connection was lost, else nothing.
  virtual void CheckConnected() = 0;
  // REQUEST_OPENDATADIR: the server's handle of the database.
  virtual std::int32_t OpenDatabase(std::string_view name) = 0;
  // REQUEST_CLOSEDATADIR.
  virtual void CloseDatabase(std::int32_t handle) = 0;

  // The database requests (handle from OpenDatabase).
  virtual void GetTableNames(std::int32_t handle, std::vector<std::string>& names) = 0;
  virtual bool TableExists(std::int32_t handle, std::string_view name, bool inMemory) = 0;
  virtual void StartTransaction(std::int32_t handle) = 0;
  virtual void Commit(std::int32_t handle, bool end, bool forceFlush) = 0;
  virtual void Rollback(std::int32_t handle) = 0;

  // The connection that the session's cursors send their requests over;
  // nil for links without one (their cursors cannot reach a server).
  virtual TRemoteConnection* CursorConnection() { return nullptr; }
};

}  // namespace molvex
