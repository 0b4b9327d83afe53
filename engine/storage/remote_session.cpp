/*
 * Carries session and database requests to the server over one owned connection. The session's
 * settings are copied into the connection by TakeSettings at each connect or reconnect, and the
 * credentials flow back after login. Every request goes through BeginRequest, then its values,
 * then Complete, then its reply values. Password requests wipe the request buffer whether they
 * succeed or fail.
 */
#include "engine/storage/remote_session.h"

#include <climits>
#include <utility>

#include "engine/storage/data_session.h"
#include "engine/support/engine_error.h"

namespace molvex {

TRemoteSession::TRemoteSession(TDataSession& session) : session_(session) {}

TRemoteSession::~TRemoteSession() = default;

void TRemoteSession::TakeSettings() {
  TRemoteConnection& c = connection_;
  c.RemoteHost = session_.RemoteHost();
  c.RemoteAddress = session_.RemoteAddress();
  c.RemoteService = session_.RemoteService();
  // A port beyond the 32-bit signed range cannot be a TCP port either; -1
  // makes the connect fail as any other bad port does.
  const std::uint32_t port = session_.RemotePort();
  c.RemotePort = port > static_cast<std::uint32_t>(INT_MAX) ? -1 : static_cast<std::int32_t>(port);
  c.RemoteUser = session_.RemoteUser();
  c.RemoteTrace = session_.RemoteTrace();
  c.RemoteTimeout = session_.RemoteTimeout();
  c.CompressionOff = session_.CompressionOff();
}

void TRemoteSession::Disconnect() noexcept { connection_.Disconnect(); }

void TRemoteSession::Connect() {
  // Returning early also skips TakeSettings, so changed settings wait for the next reconnect.
  if (connection_.Connected) return;
  TakeSettings();
  connection_.Connect();
}

void TRemoteSession::Login() {
  TakeSettings();
  connection_.RemotePassword = std::string(session_.RemotePassword());
  // What the login leaves in the credentials (filled in by the callback,
  // or emptied by rejections) becomes the session's; the connection keeps
  // no password afterwards.
  struct TWriteBack {
    TRemoteSession& link;
    // Running in a destructor makes the write-back and the wipe happen even when Login throws, as
    // after a rejection or an abort.
    ~TWriteBack() {
      TRemoteConnection& c = link.connection_;
      link.session_.SetRemoteUser(c.RemoteUser);
      link.session_.SetRemotePassword(c.RemotePassword);
      WipeText(c.RemotePassword);
    }
  } writeBack{*this};
  connection_.Login();
}

void TRemoteSession::Logout() { connection_.Logout(); }

void TRemoteSession::CheckConnected() {
  if (connection_.Connected) return;
  TakeSettings();
  connection_.CheckConnected();
}

void TRemoteSession::BeginRequest(std::uint16_t code) {
  // Reconnects before the request buffer is started, so a lost connection is restored first.
  CheckConnected();
  connection_.SetRequestCode(code);
  connection_.InitRequest();
}

void TRemoteSession::Complete() {
  connection_.FinishRequest();
  connection_.Exchange();
  // The server's error is raised here, before any reply value is read.
  connection_.CheckReplyStatus();
}

void TRemoteSession::SendSessionParams() {
  CheckConnected();
  connection_.SendSessionParams(session_.Settings());
}

void TRemoteSession::SendPasswordRequest(std::uint16_t code, std::string_view password) {
  BeginRequest(code);
  try {
    connection_.AddRequestText(password);
    connection_.FinishRequest();
    connection_.Exchange();
  } catch (...) {
    // Wipes the password from the request buffer before rethrowing, so a failed send leaves no
    // copy of it.
    connection_.Request().Wipe();
    throw;
  }
  // CheckReplyStatus comes after the wipe, so a server rejection is raised only once the password
  // is gone.
  connection_.Request().Wipe();
  connection_.CheckReplyStatus();
}

void TRemoteSession::AddPassword(std::string_view password) { SendPasswordRequest(REQUEST_ADDPASSWORD, password); }

void TRemoteSession::RemovePassword(std::string_view password) {
  SendPasswordRequest(REQUEST_DELPASSWORD, password);
}

void TRemoteSession::RemoveAllPasswords() {
  BeginRequest(REQUEST_DELALLPASSWORDS);
  Complete();
}

std::int32_t TRemoteSession::OpenDatabase(std::string_view name) {
  BeginRequest(REQUEST_OPENDATADIR);
  connection_.AddRequestText(name);
  Complete();
  // The handle is the reply's only value; CloseDatabase and the other database requests take it.
  return connection_.ReadReplyInt32();
}

void TRemoteSession::CloseDatabase(std::int32_t handle) {
  BeginRequest(REQUEST_CLOSEDATADIR);
  connection_.AddRequestInt32(handle);
  Complete();
}

void TRemoteSession::GetTableNames(std::int32_t handle, std::vector<std::string>& names) {
  // Cleared first, so a failing request leaves names empty instead of holding old names.
  names.clear();
  BeginRequest(REQUEST_GETTABLENAMES);
  connection_.AddRequestInt32(handle);
  Complete();
  // The count comes from the server: each name it promises must be in the
  // reply, so a false count fails on the first missing value instead of
  // reserving room for it.
  const std::int32_t count = connection_.ReadReplyInt32();
  // A negative count raises the same damaged-reply error that the readers raise for a missing or
  // oversized value.
  if (count < 0) RaiseEngineError(MOLVEX_UNCOMPRESS, connection_.GetServerName());
  std::vector<std::string> read;
  for (std::int32_t i = 0; i < count; ++i) read.push_back(connection_.ReadReplyText());
  // Moved in only after every name was read, so a failure partway leaves names empty.
  names = std::move(read);
}

bool TRemoteSession::TableExists(std::int32_t handle, std::string_view name, bool inMemory) {
  BeginRequest(REQUEST_TABLEEXISTS);
  connection_.AddRequestInt32(handle);
  connection_.AddRequestText(name);
  connection_.AddRequestBool(inMemory);
  Complete();
  return connection_.ReadReplyBool();
}

void TRemoteSession::StartTransaction(std::int32_t handle) {
  BeginRequest(REQUEST_STARTTXN);
  connection_.AddRequestInt32(handle);
  Complete();
}

void TRemoteSession::Commit(std::int32_t handle, bool end, bool forceFlush) {
  BeginRequest(REQUEST_COMMITTXN);
  connection_.AddRequestInt32(handle);
  connection_.AddRequestBool(end);
  connection_.AddRequestBool(forceFlush);
  Complete();
}

void TRemoteSession::Rollback(std::int32_t handle) {
  BeginRequest(REQUEST_ROLLBACKTXN);
  connection_.AddRequestInt32(handle);
  Complete();
}

}  // namespace molvex
