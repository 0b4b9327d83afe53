#pragma once
// TRemoteSession: the connection of a remote TDataSession to its database
// server, as the session's TRemoteSessionLink. It owns the TRemoteConnection
// and carries the session and database requests over it.
//
// Activation (the session component's sequence): make the session remote,
// set its remote settings, install a TRemoteSession with SetRemoteLink, then
// Connect, SetLoginCallback, Login, SetLoginCallback({}) and
// SendSessionParams. Deactivation: Logout. Connect and every reconnect
// take the server's address, port or service, timeout, trace flag and
// compression choice from the session at that moment.
//
// The login name and password are the session's: the login reads them from
// there, and writes back what the login callback filled in (both emptied
// after a rejection). The connection's own copy of the password is wiped
// once the login is over; a reconnect resumes the session without it.
//
// Each request runs: CheckConnected, the request's code and values,
// Exchange (one reconnect and repeat), CheckReplyStatus (the server's error
// with its context), then the reply's values in order:
//
// | request                  | values sent                              | values read back          |
// |--------------------------|------------------------------------------|---------------------------|
// | REQUEST_SESSIONPARAMS    | see TRemoteConnection::SendSessionParams | none                      |
// | REQUEST_ADDPASSWORD,     | the password's characters                | none                      |
// | REQUEST_DELPASSWORD      |                                          |                           |
// | REQUEST_DELALLPASSWORDS  | none                                     | none                      |
// | REQUEST_OPENDATADIR      | the database name's characters           | database handle (4)       |
// | REQUEST_CLOSEDATADIR     | database handle (4)                      | none                      |
// | REQUEST_GETTABLENAMES    | database handle (4)                      | count (4), count names    |
// | REQUEST_TABLEEXISTS      | database handle (4), name, in-memory (1) | exists (1)                |
// | REQUEST_STARTTXN,        | database handle (4)                      | none                      |
// | REQUEST_ROLLBACKTXN      |                                          |                           |
// | REQUEST_COMMITTXN        | database handle (4), end (1),            | none                      |
// |                          | force-flush (1)                          |                           |

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_session_link.h"

namespace molvex {

class TDataSession;

class TRemoteSession final : public TRemoteSessionLink {
 public:
  explicit TRemoteSession(TDataSession& session);
  ~TRemoteSession() override;

  // --- TRemoteSessionLink ---------------------------------------------------
  bool Connected() const override { return connection_.Connected; }
  bool LoggedIn() const override { return connection_.LoggedIn; }
  std::int32_t SessionId() const override { return connection_.SessionId; }
  std::int64_t ServerVersion() const override { return connection_.ServerVersion; }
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
  TRemoteConnection* CursorConnection() override { return &connection_; }

  // --- Connection -----------------------------------------------------------
  // Opens the connection and runs the handshake (11280 when the server
  // cannot be reached). Nothing when connected.
  void Connect();
  // Logs in with the session's user name and password (see
  // TRemoteConnection::Login: 11287 at the third rejection, a silent
  // lumora::EAbort when the login is not tried).
  void Login();
  // Logs out and disconnects. Nothing when not connected.
  void Logout();
  void SetLoginCallback(TLoginCallback callback) { connection_.SetLoginCallback(std::move(callback)); }
  void SetTraceCallback(TTraceCallback callback) { connection_.SetTraceCallback(std::move(callback)); }

  // The connection, for the cursors' requests (TRemoteCursorLink) and for
  // tests (socket factory, message cap).
  TRemoteConnection& Connection() { return connection_; }

 private:
  // Copies the session's remote settings into the connection.
  void TakeSettings();
  // CheckConnected, code and InitRequest.
  void BeginRequest(std::uint16_t code);
  // FinishRequest, Exchange and CheckReplyStatus.
  void Complete();
  // A request whose one value is a password: its bytes are wiped after.
  void SendPasswordRequest(std::uint16_t code, std::string_view password);

  TDataSession& session_;
  TRemoteConnection connection_;
};

}  // namespace molvex
