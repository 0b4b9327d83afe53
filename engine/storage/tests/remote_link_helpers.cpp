/*
 * A fake remote link that turns each call into one line of text in Requests and answers from its
 * own public fields. Every request except Disconnect goes through Record, so an armed FailRequest
 * can make any named call raise a lost connection once.
 */
#include "engine/storage/tests/remote_link_helpers.h"

#include "engine/support/engine_error.h"

namespace molvex {

// The name is the text before the first space, or the whole request if it has none, so
// "OpenDatabase x" matches a FailRequest of "OpenDatabase". The request is stored before the
// check, so a call that fails still shows in Requests. Clearing FailRequest before raising makes
// the failure happen only once.
void TRecordingLink::Record(std::string request) {
  std::string name = request.substr(0, request.find(' '));
  Requests.push_back(std::move(request));
  if (!FailRequest.empty() && name == FailRequest) {
    FailRequest.clear();
    RaiseEngineError(MOLVEX_REMOTECOMMLOST, "server");
  }
}

// Skips Record, so FailRequest can never make it throw, which its noexcept needs. It is still
// logged in Requests.
void TRecordingLink::Disconnect() noexcept {
  Requests.push_back("Disconnect");
  IsConnected = false;
  IsLoggedIn = false;
  if (DisconnectSeen != nullptr) *DisconnectSeen = true;
}

void TRecordingLink::SendSessionParams() { Record("SessionParams"); }

// The password itself is never recorded: only that one was sent.
void TRecordingLink::AddPassword(std::string_view) { Record("AddPassword"); }
void TRecordingLink::RemovePassword(std::string_view) { Record("RemovePassword"); }
void TRecordingLink::RemoveAllPasswords() { Record("RemoveAllPasswords"); }

void TRecordingLink::CheckConnected() { Record("CheckConnected"); }

std::int32_t TRecordingLink::OpenDatabase(std::string_view name) {
  Record("OpenDatabase " + std::string(name));
  // Handles are given out in sequence, starting at NextHandle: 7, then 8, and so on.
  return NextHandle++;
}

void TRecordingLink::CloseDatabase(std::int32_t handle) { Record("CloseDatabase " + std::to_string(handle)); }

void TRecordingLink::GetTableNames(std::int32_t handle, std::vector<std::string>& names) {
  Record("GetTableNames " + std::to_string(handle));
  names = TableNames;
}

bool TRecordingLink::TableExists(std::int32_t handle, std::string_view name, bool inMemory) {
  // std::to_string of a bool gives "1" or "0", so name "t" on handle 7 in memory is recorded as
  // "TableExists 7 t 1".
  Record("TableExists " + std::to_string(handle) + " " + std::string(name) + " " + std::to_string(inMemory));
  return Exists;
}

void TRecordingLink::StartTransaction(std::int32_t handle) {
  Record("StartTransaction " + std::to_string(handle));
}

void TRecordingLink::Commit(std::int32_t handle, bool end, bool forceFlush) {
  Record("Commit " + std::to_string(handle) + " " + std::to_string(end) + " " + std::to_string(forceFlush));
}

void TRecordingLink::Rollback(std::int32_t handle) { Record("Rollback " + std::to_string(handle)); }

}  // namespace molvex
