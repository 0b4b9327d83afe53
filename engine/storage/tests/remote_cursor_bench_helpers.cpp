/*
 * Builds a client session logged in to the loopback server and hands out cursors on its database.
 * The constructor registers Local's directory as "Main" and points the session at the server's
 * port. It installs a remote link, connects, sets credentials and logs in before sending session
 * parameters and opening "Main". NewCursor and OpenCursor build their cursors on that Database.
 */
#include "engine/storage/tests/remote_cursor_bench.h"

#include "engine/storage/remote_session.h"

namespace lumora::testing {

using namespace molvex;

TRemoteCursorBench::TRemoteCursorBench(std::int64_t version, void (*serverSetup)(TDataSession&)) : Server(version) {
  Server.AddDatabase("Main", Local.Dir.path().string() + "/");
  if (serverSetup != nullptr) Server.SetSessionSetup(serverSetup);
  Session.SetRemote(true);
  Session.SetRemotePort(Server.port());
  Session.SetRemoteTimeout(5);
  auto link = std::make_unique<TRemoteSession>(Session);
  // The session takes ownership of the link, so Link keeps only a raw pointer for the Connect and
  // Login calls.
  Link = link.get();
  Session.SetRemoteLink(std::move(link));
  Link->Connect();
  Session.SetRemoteUser("reader");
  Session.SetRemotePassword("secret");
  Link->Login();
  Link->SendSessionParams();
  Database = Session.OpenDirectory("Main", "", false);
}

TRemoteCursorBench::~TRemoteCursorBench() = default;

std::unique_ptr<TDataCursor> TRemoteCursorBench::NewCursor(std::string_view name) {
  auto cursor = std::make_unique<TDataCursor>(Database);
  cursor->SetTableName(name);
  return cursor;
}

std::unique_ptr<TDataCursor> TRemoteCursorBench::OpenCursor(std::string_view name, bool exclusive) {
  auto cursor = NewCursor(name);
  cursor->SetExclusive(exclusive);
  cursor->Open();
  return cursor;
}

}  // namespace lumora::testing
