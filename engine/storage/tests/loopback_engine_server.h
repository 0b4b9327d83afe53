#pragma once
// TLoopbackEngineServer: a database server for tests of remote sessions
// and cursors. It listens on 127.0.0.1 only, speaks the server side of the
// remote protocol, keeps one local engine session per client session
// (resumed by REQUEST_RECONNECT), and runs each request on that local
// engine: a remote cursor's requests run on a local TDataCursor of the
// server session, so a test can compare a remote cursor with a local one.
//
// Requests are served by handlers looked up by request code in one table.
// Each handler file registers its handlers with a static
// TLoopbackHandlers object, so a file of new handlers extends the server
// without touching the others:
//
//   void ServeFoo(TLoopbackCall& call) { ... }
//   const TLoopbackHandlers kFooHandlers({{molvex::REQUEST_FOO, &ServeFoo}});
//
// A handler reads the request's values in order (after the cursor id,
// which RequestCursor reads), runs the operation and adds the reply's
// values in order. An engine error it raises becomes an error reply: the
// code with the six context texts. Server callbacks (a cursor's password,
// filter or progress callbacks) travel to the client in the middle of a
// request through Callback; requests the client sends while it serves one
// are served in between.
//
// Every connection has a thread of its own; every wait is bounded by the
// server's stop, never by a real sleep. Test code only: nothing here
// ships.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/storage/remote_protocol.h"
#include "testing/loopback_listener.h"

namespace molvex {
class TDataCursor;
class TDataDirectory;
class TDataSession;
}  // namespace molvex

namespace lumora::testing {

class TLoopbackEngineServer;
struct TServerSession;

// An object a client session keeps on the server between requests (a
// statement of the layers above), freed with the session at the latest.
class TLoopbackObject {
 public:
  virtual ~TLoopbackObject() = default;
};

// One request being served.
class TLoopbackCall {
 public:
  TLoopbackCall(TLoopbackEngineServer& server, TServerSession& session, int connection,
                const molvex::TRemoteMessage& request);
  // Takes back the callbacks RequestCursor installed: they call this call.
  ~TLoopbackCall();
  TLoopbackCall(const TLoopbackCall&) = delete;
  TLoopbackCall& operator=(const TLoopbackCall&) = delete;

  std::uint16_t Code() const { return request_.Code(); }
  std::int64_t ServerVersion() const;

  // --- The request's values, in order (a missing or oversized value
  // raises 15002) ----------------------------------------------------------
  std::span<const std::uint8_t> Next();
  bool HasValue() const { return position_ + 4 <= request_.Size(); }
  bool Bool();
  std::uint8_t Byte();
  std::uint16_t Word();
  std::int32_t Int32();
  std::int64_t Int64();
  std::string Text();
  // A value copied into size bytes (zero-filled; longer raises 15002).
  std::vector<std::uint8_t> Bytes(std::size_t size);

  // --- The reply's values -----------------------------------------------
  void Add(const void* data, std::size_t length);
  void AddBool(bool value) { AddByte(value ? 1 : 0); }
  void AddByte(std::uint8_t value) { Add(&value, 1); }
  void AddWord(std::uint16_t value);
  void AddInt32(std::int32_t value);
  void AddInt64(std::int64_t value);
  void AddDouble(double value);
  void AddText(std::string_view text) { Add(text.data(), text.size()); }

  // --- The server session -------------------------------------------------
  molvex::TDataSession& Engine();
  molvex::TDataDirectory& Database(std::int32_t handle);
  std::int32_t AddDatabase(molvex::TDataDirectory* database);
  void RemoveDatabase(std::int32_t handle);
  // The cursor of an id (15002 for an unknown one), a new id for a cursor,
  // and the end of one.
  molvex::TDataCursor& Cursor(std::int32_t id);
  std::int32_t AddCursor(std::unique_ptr<molvex::TDataCursor> cursor);
  void FreeCursor(std::int32_t id);
  // A cursor the session does not own (a statement's result) under an id
  // of its own; ForgetCursor ends the id without freeing the cursor, and
  // the session forgets every lent cursor before it frees anything.
  std::int32_t LendCursor(molvex::TDataCursor* cursor);
  void ForgetCursor(std::int32_t id);
  // The session's objects: added, found (15002 for an unknown id), freed.
  std::int32_t AddObject(std::unique_ptr<TLoopbackObject> object);
  TLoopbackObject& Object(std::int32_t id);
  void FreeObject(std::int32_t id);
  // Reads the cursor id that starts the request, and installs the
  // cursor's callbacks so that they call back to the client.
  molvex::TDataCursor& RequestCursor();
  // Reads state (bookmark, Bof, Eof) and moves cursor there when it stands
  // elsewhere, as the client last saw it.
  void ReadState(molvex::TDataCursor& cursor);

  // --- Replies that the cursor handlers share -------------------------------
  void AddCursorState(molvex::TDataCursor& cursor);
  // The table state of an open (by the version and the table's counts),
  // the cursor state and the index number.
  // alwaysTableState: the table state goes whatever the counts (a
  // statement's result, which the client opens in a table object of its
  // own).
  void AddOpenReply(molvex::TDataCursor& cursor, bool alwaysTableState = false);

  // A server callback: sends the kind and values, and reads the answer's
  // values when answers is not 0 (serving any other request meanwhile).
  std::vector<std::vector<std::uint8_t>> Callback(std::int32_t kind,
                                                  std::initializer_list<std::vector<std::uint8_t>> values,
                                                  int answers);
  // The same for a statement's callbacks, whose code is 2 bytes.
  std::vector<std::vector<std::uint8_t>> StatementCallback(std::uint16_t code,
                                                           const std::vector<std::vector<std::uint8_t>>& values,
                                                           int answers);
  // The values added to the reply since position mark, taken out of it
  // again (to send them in a callback instead).
  std::vector<std::vector<std::uint8_t>> TakeReplyValues(std::uint32_t mark);

  // The reply built so far.
  molvex::TRemoteMessage& Reply() { return reply_; }
  TLoopbackEngineServer& Server() { return server_; }
  TServerSession& Session() { return session_; }
  // The request this thread serves now (the innermost one while a callback
  // is served); nullptr outside a request. Callbacks that outlive a request
  // (a callback filter's) reach the client through it.
  static TLoopbackCall* Current() { return current_; }

 private:
  std::vector<std::vector<std::uint8_t>> SendCallback(const std::vector<std::uint8_t>& kind,
                                                      const std::vector<std::vector<std::uint8_t>>& values,
                                                      int answers);

  static thread_local TLoopbackCall* current_;
  TLoopbackCall* outer_;
  TLoopbackEngineServer& server_;
  TServerSession& session_;
  int connection_;
  const molvex::TRemoteMessage& request_;
  std::uint32_t position_ = molvex::kMessageHeaderSize;
  molvex::TRemoteMessage reply_;
  std::vector<std::int32_t> installed_;
};

using TLoopbackHandler = void (*)(TLoopbackCall& call);

// Registers handlers at start-up; a later registration of a code replaces
// the earlier one.
class TLoopbackHandlers {
 public:
  TLoopbackHandlers(std::initializer_list<std::pair<std::uint16_t, TLoopbackHandler>> handlers);
};

class TLoopbackEngineServer {
 public:
  // A server of the given version (30300: the handshake reply carries none).
  explicit TLoopbackEngineServer(std::int64_t version = 31100);
  // Stops: closes the connections and joins their threads; the server
  // sessions go with it.
  ~TLoopbackEngineServer();
  TLoopbackEngineServer(const TLoopbackEngineServer&) = delete;
  TLoopbackEngineServer& operator=(const TLoopbackEngineServer&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  std::int64_t Version() const { return version_; }
  // Takes effect with the next handshake.
  void SetVersion(std::int64_t version) { version_ = version; }
  // REQUEST_OPENDATADIR of name opens directory ("" for "Memory").
  void AddDatabase(std::string_view name, std::string_view directory);
  std::string DatabaseDirectory(std::string_view name) const;
  // Runs on each new server session's engine (lock timing, passwords).
  void SetSessionSetup(void (*setup)(molvex::TDataSession&)) { setup_ = setup; }

  // Every request code served, in order, and the count of connections
  // accepted.
  std::vector<std::uint16_t> Requests() const;
  int Connections() const { return connections_; }
  // The whole messages (uncompressed) of every request of a code, in order.
  std::vector<std::vector<std::uint8_t>> RequestMessages(std::uint16_t code) const;

  // Internals shared with TLoopbackCall.
  void Serve(TServerSession& session, int connection, const molvex::TRemoteMessage& request);
  bool ReadMessage(int connection, molvex::TRemoteMessage& message, bool compressed);
  bool SendMessage(int connection, const molvex::TRemoteMessage& message);

 private:
  void AcceptLoop();
  void ServeConnection(int connection);
  TServerSession* Handshake(int connection, const molvex::TRemoteMessage& request);

  LoopbackListener listener_;
  std::atomic<std::int64_t> version_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  void (*setup_)(molvex::TDataSession&) = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> databases_;
  std::map<std::int32_t, std::unique_ptr<TServerSession>> sessions_;
  std::int32_t nextSession_ = 1;
  std::vector<std::uint16_t> requests_;
  std::vector<std::vector<std::uint8_t>> requestBytes_;
  std::vector<int> open_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace lumora::testing
