#pragma once
// TRemoteCursorBench: a client session logged in to a loopback server whose
// database "Main" is the directory of a local cursor bench, so that the
// same table can be read through a local cursor and through a remote one.

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/loopback_engine_server.h"

namespace molvex {
class TRemoteSession;
}

namespace lumora::testing {

class TRemoteCursorBench {
 public:
  // serverSetup runs on the server session's engine (see
  // TLoopbackEngineServer::SetSessionSetup).
  explicit TRemoteCursorBench(std::int64_t version = 31100, void (*serverSetup)(molvex::TDataSession&) = nullptr);
  ~TRemoteCursorBench();

  // Closed and open cursors of the remote session on a table of Local.
  std::unique_ptr<molvex::TDataCursor> NewCursor(std::string_view name);
  std::unique_ptr<molvex::TDataCursor> OpenCursor(std::string_view name, bool exclusive = false);

  // The tables live here (create them through Local).
  TCursorBench Local;
  TLoopbackEngineServer Server;
  molvex::TDataSession Session;
  molvex::TRemoteSession* Link = nullptr;
  molvex::TDataDirectory* Database = nullptr;
};

}  // namespace lumora::testing
