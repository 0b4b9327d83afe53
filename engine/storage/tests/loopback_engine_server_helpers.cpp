// The loopback server's core: connections, the handshake, the dispatch of
// requests to the registered handlers, error replies and server
// callbacks; and the handlers of the session and database requests.

#include "engine/storage/tests/loopback_engine_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/remote_cursor.h"
#include "engine/support/little_endian.h"
#include "engine/support/engine_error.h"

namespace lumora::testing {

using namespace molvex;

// The state of one client session on the server. Lent cursors are
// forgotten first, then the objects (which own them) go, then the cursors,
// all before the engine session they belong to.
struct TServerSession {
  // The Id is assigned under the server mutex during the handshake and is the key in the server's
  // session map.
  std::int32_t Id = 0;
  // Set from the client's connect flag. It decides whether messages after the handshake are packed
  // and unpacked.
  bool CompressionOff = true;
  std::unique_ptr<TDataSession> Engine;
  // These are raw pointers returned by OpenDirectory; clearing the map does not delete them.
  std::map<std::int32_t, TDataDirectory*> Databases;
  std::int32_t NextDatabase = 1;
  std::map<std::int32_t, std::unique_ptr<TDataCursor>> Cursors;
  std::int32_t NextCursor = 1;
  // The ids of Cursors entries whose pointer the session does not own.
  std::set<std::int32_t> Lent;
  std::map<std::int32_t, std::unique_ptr<TLoopbackObject>> Objects;
  std::int32_t NextObject = 1;

  ~TServerSession() {
    // Lent pointers are released first so that Cursors.clear() does not delete them. Objects go
    // before cursors because they own the lent cursors. The engine session is reset last, after
    // everything that belongs to it.
    for (std::int32_t id : Lent) {
      const auto found = Cursors.find(id);
      if (found != Cursors.end()) static_cast<void>(found->second.release());
    }
    Lent.clear();
    Objects.clear();
    Cursors.clear();
    Databases.clear();
    Engine.reset();
  }
};

namespace {

// A test never sends more than this in one message.
constexpr std::uint32_t kLargestMessage = 64u << 20;
// How often a waiting connection looks at the server's stop.
constexpr int kPollMs = 50;

// A function-local static map, so the static TLoopbackHandlers objects of other files can register
// into it whatever their initialization order.
std::map<std::uint16_t, TLoopbackHandler>& Registry() {
  static std::map<std::uint16_t, TLoopbackHandler> handlers;
  return handlers;
}

[[noreturn]] void RaiseDamagedRequest() { RaiseEngineError(MOLVEX_UNCOMPRESS, "loopback"); }

// Waits in kPollMs slices so a stop is noticed within one slice. Returns false on stop, on peer
// close (recv returning 0) and on errors other than EINTR and EAGAIN. A 4-byte read that arrives
// as 1 byte and then 3 takes two turns of the loop.
bool ReadFully(int fd, std::uint8_t* data, std::size_t length, const std::atomic<bool>& stopping) {
  std::size_t done = 0;
  while (done < length) {
    if (stopping) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t n = ::recv(fd, data + done, length - done, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Each value is a 4-byte little-endian length followed by its bytes; Next and TakeReplyValues
// parse that layout.
void PutValue(TRemoteMessage& message, const void* data, std::size_t length) {
  message.AddParam(data, static_cast<std::uint32_t>(length));
}

}  // namespace

// --- Handler registry -------------------------------------------------------------

TLoopbackHandlers::TLoopbackHandlers(std::initializer_list<std::pair<std::uint16_t, TLoopbackHandler>> handlers) {
  for (const auto& [code, handler] : handlers) Registry()[code] = handler;
}

// --- One call -----------------------------------------------------------------------

TLoopbackCall::TLoopbackCall(TLoopbackEngineServer& server, TServerSession& session, int connection,
                             const TRemoteMessage& request)
    : outer_(current_), server_(server), session_(session), connection_(connection), request_(request) {
  // The reply starts as OK. Serve rewrites the code and discards its values if the handler raises.
  reply_.SetCode(kReplyOk);
  reply_.Init();
  // outer_ keeps the enclosing call, so a request served during a callback restores it when it
  // ends.
  current_ = this;
}

thread_local TLoopbackCall* TLoopbackCall::current_ = nullptr;

TLoopbackCall::~TLoopbackCall() {
  // The installed callbacks capture this, so each one is cleared before the call goes away. Ids
  // whose cursor has been freed in the meantime are skipped.
  current_ = outer_;
  for (std::int32_t id : installed_) {
    const auto found = session_.Cursors.find(id);
    if (found == session_.Cursors.end() || !found->second) continue;
    TDataCursor& cursor = *found->second;
    cursor.PasswordCallback = nullptr;
    cursor.RepairProgressCallback = nullptr;
    cursor.RepairLogCallback = nullptr;
    cursor.IndexProgressCallback = nullptr;
    cursor.CopyProgressCallback = nullptr;
    cursor.OptimizeProgressCallback = nullptr;
    cursor.RestructureProgressCallback = nullptr;
    cursor.DataLossCallback = nullptr;
  }
}

std::int64_t TLoopbackCall::ServerVersion() const { return server_.Version(); }

std::span<const std::uint8_t> TLoopbackCall::Next() {
  const std::uint32_t size = request_.Size();
  // The first check makes the subtraction below unable to wrap. With a size of 30 at position 20,
  // a length of 6 fits and moves the position to 30, while a length of 7 raises.
  if (position_ + 4 > size) RaiseDamagedRequest();
  const std::uint8_t* p = request_.Data() + position_;
  const std::uint32_t length = GetLE32(p);
  if (length > size - position_ - 4) RaiseDamagedRequest();
  position_ += 4 + length;
  return {p + 4, length};
}

namespace {

// Assembles a little-endian number from at most size bytes. Shorter values are zero-extended, so
// {0x34, 0x12} gives 0x1234 and an empty value gives 0.
std::uint64_t Number(std::span<const std::uint8_t> bytes, std::size_t size) {
  if (bytes.size() > size) RaiseDamagedRequest();
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

bool TLoopbackCall::Bool() { return Number(Next(), 1) != 0; }
std::uint8_t TLoopbackCall::Byte() { return static_cast<std::uint8_t>(Number(Next(), 1)); }
std::uint16_t TLoopbackCall::Word() { return static_cast<std::uint16_t>(Number(Next(), 2)); }
// Truncated to 32 bits and then reinterpreted as signed, so FF FF FF FF reads as -1.
std::int32_t TLoopbackCall::Int32() { return static_cast<std::int32_t>(Number(Next(), 4)); }
std::int64_t TLoopbackCall::Int64() { return static_cast<std::int64_t>(Number(Next(), 8)); }

std::string TLoopbackCall::Text() {
  const std::span<const std::uint8_t> bytes = Next();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<std::uint8_t> TLoopbackCall::Bytes(std::size_t size) {
  const std::span<const std::uint8_t> bytes = Next();
  if (bytes.size() > size) RaiseDamagedRequest();
  // The value is zero-padded up to size bytes.
  std::vector<std::uint8_t> out(size, 0);
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

void TLoopbackCall::Add(const void* data, std::size_t length) { PutValue(reply_, data, length); }

void TLoopbackCall::AddWord(std::uint16_t value) {
  std::uint8_t bytes[2];
  PutLE16(bytes, value);
  Add(bytes, 2);
}

void TLoopbackCall::AddInt32(std::int32_t value) {
  std::uint8_t bytes[4];
  PutLE32(bytes, static_cast<std::uint32_t>(value));
  Add(bytes, 4);
}

void TLoopbackCall::AddInt64(std::int64_t value) {
  std::uint8_t bytes[8];
  PutLE64(bytes, static_cast<std::uint64_t>(value));
  Add(bytes, 8);
}

void TLoopbackCall::AddDouble(double value) {
  std::uint64_t bits = 0;
  // The double's IEEE bits go as an 8-byte little-endian value.
  std::memcpy(&bits, &value, sizeof bits);
  AddInt64(static_cast<std::int64_t>(bits));
}

TDataSession& TLoopbackCall::Engine() { return *session_.Engine; }

TDataDirectory& TLoopbackCall::Database(std::int32_t handle) {
  const auto found = session_.Databases.find(handle);
  // An unknown handle raises the damaged-request error before anything is touched.
  if (found == session_.Databases.end()) RaiseDamagedRequest();
  return *found->second;
}

std::int32_t TLoopbackCall::AddDatabase(TDataDirectory* database) {
  // Handles count up from 1 and are not reused within the session.
  const std::int32_t handle = session_.NextDatabase++;
  session_.Databases[handle] = database;
  return handle;
}

void TLoopbackCall::RemoveDatabase(std::int32_t handle) { session_.Databases.erase(handle); }

TDataCursor& TLoopbackCall::Cursor(std::int32_t id) {
  const auto found = session_.Cursors.find(id);
  if (found == session_.Cursors.end() || !found->second) RaiseDamagedRequest();
  return *found->second;
}

std::int32_t TLoopbackCall::AddCursor(std::unique_ptr<TDataCursor> cursor) {
  const std::int32_t id = session_.NextCursor++;
  session_.Cursors[id] = std::move(cursor);
  return id;
}

void TLoopbackCall::FreeCursor(std::int32_t id) {
  if (session_.Lent.count(id) != 0) {
    ForgetCursor(id);
    return;
  }
  // An unknown id erases nothing.
  session_.Cursors.erase(id);
}

std::int32_t TLoopbackCall::LendCursor(TDataCursor* cursor) {
  const std::int32_t id = session_.NextCursor++;
  // The map holds a pointer it does not own. The Lent entry makes ForgetCursor and the session
  // destructor release it instead of deleting it.
  session_.Cursors[id].reset(cursor);
  session_.Lent.insert(id);
  return id;
}

void TLoopbackCall::ForgetCursor(std::int32_t id) {
  // Ids that are not lent are left alone.
  if (session_.Lent.erase(id) == 0) return;
  const auto found = session_.Cursors.find(id);
  if (found == session_.Cursors.end()) return;
  // The pointer is released before erase so the cursor survives.
  static_cast<void>(found->second.release());
  session_.Cursors.erase(found);
}

std::int32_t TLoopbackCall::AddObject(std::unique_ptr<TLoopbackObject> object) {
  const std::int32_t id = session_.NextObject++;
  session_.Objects[id] = std::move(object);
  return id;
}

TLoopbackObject& TLoopbackCall::Object(std::int32_t id) {
  const auto found = session_.Objects.find(id);
  if (found == session_.Objects.end() || !found->second) RaiseDamagedRequest();
  return *found->second;
}

void TLoopbackCall::FreeObject(std::int32_t id) { session_.Objects.erase(id); }

TDataCursor& TLoopbackCall::RequestCursor() {
  // The id must be the request's first value. An unknown id raises before any callback is
  // installed.
  const std::int32_t id = Int32();
  TDataCursor& cursor = Cursor(id);
  // The id is recorded so the destructor can take the callbacks back.
  installed_.push_back(id);
  // The cursor's callbacks become server callbacks of this request.
  const auto toInt = [](int n) {
    std::vector<std::uint8_t> v(4);
    PutLE32(v.data(), static_cast<std::uint32_t>(n));
    return v;
  };
  const auto text = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  cursor.PasswordCallback = [this](TDataCursor*) {
    const auto answer = Callback(scPassword, {}, 1);
    // One answer is expected: true when its first byte is nonzero. An empty answer counts as
    // false.
    return !answer[0].empty() && answer[0][0] != 0;
  };
  cursor.RepairProgressCallback = [this, toInt, text](TDataCursor*, std::string_view step, int percent) {
    // Progress and log callbacks expect no answer, so the engine never waits on them, and they
    // always return true.
    Callback(scVerifyProgress, {text(step), toInt(percent)}, 0);
    return true;
  };
  cursor.RepairLogCallback = [this, text](TDataCursor*, std::string_view message) {
    Callback(scVerifyLog, {text(message)}, 0);
    return true;
  };
  // Builds a percent-progress callback bound to one callback kind.
  const auto progress = [this, toInt](std::int32_t kind) {
    return [this, toInt, kind](TDataCursor*, int percent) {
      Callback(kind, {toInt(percent)}, 0);
      return true;
    };
  };
  cursor.IndexProgressCallback = progress(scIndexProgress);
  cursor.CopyProgressCallback = progress(scCopyProgress);
  cursor.OptimizeProgressCallback = progress(scOptimizeProgress);
  cursor.RestructureProgressCallback = progress(scRestructureProgress);
  cursor.DataLossCallback = [this, toInt, text](TDataCursor*, int cause, bool& stopAsking, bool& goOn,
                                                std::string_view context) {
    // The current stopAsking and goOn go to the client as one-byte values. Both are overwritten
    // from the two answers, and a missing answer reads as false.
    const auto answer = Callback(scDataLoss,
                                 {toInt(cause), text(context), {static_cast<std::uint8_t>(stopAsking ? 1 : 0)},
                                  {static_cast<std::uint8_t>(goOn ? 1 : 0)}},
                                 2);
    stopAsking = !answer[0].empty() && answer[0][0] != 0;
    goOn = !answer[1].empty() && answer[1][0] != 0;
  };
  return cursor;
}

void TLoopbackCall::ReadState(TDataCursor& cursor) {
  // All three values are read even for an inactive cursor, so the next value of the request is
  // read from the right place.
  const std::vector<std::uint8_t> bookmark = Bytes(kKeyBufferSize);
  const bool bof = Bool();
  const bool eof = Bool();
  if (!cursor.Active) return;
  std::vector<std::uint8_t> now(kKeyBufferSize, 0);
  cursor.GetBookmark(now.data());
  if (now == bookmark && cursor.Bof == bof && cursor.Eof == eof) return;
  // When the client reported both Bof and Eof, the cursor is left where it is.
  if (bof && eof) return;
  // Moves to the nearest match of the bookmark, then sets Bof and Eof to what the client saw,
  // since the move alone may not set them.
  cursor.SetToBookmark(bookmark.data(), true);
  cursor.Bof = bof;
  cursor.Eof = eof;
}

std::vector<std::vector<std::uint8_t>> TLoopbackCall::Callback(
    std::int32_t kind, std::initializer_list<std::vector<std::uint8_t>> values, int answers) {
  std::vector<std::uint8_t> kindBytes(4);
  // The kind goes as 4 bytes, while StatementCallback sends 2; the size is what distinguishes the
  // two.
  PutLE32(kindBytes.data(), static_cast<std::uint32_t>(kind));
  return SendCallback(kindBytes, std::vector<std::vector<std::uint8_t>>(values), answers);
}

std::vector<std::vector<std::uint8_t>> TLoopbackCall::StatementCallback(
    std::uint16_t code, const std::vector<std::vector<std::uint8_t>>& values, int answers) {
  std::vector<std::uint8_t> codeBytes(2);
  PutLE16(codeBytes.data(), code);
  return SendCallback(codeBytes, values, answers);
}

std::vector<std::vector<std::uint8_t>> TLoopbackCall::TakeReplyValues(std::uint32_t mark) {
  std::vector<std::vector<std::uint8_t>> values;
  std::uint32_t at = mark;
  // Walks the length-prefixed values from mark and copies each out. It then rewinds Position to
  // mark so they are not sent. With mark 16 and values of 4 and 1 bytes, it stops at 29, returns
  // two values and resets Position to 16.
  while (at + 4 <= reply_.Position) {
    const std::uint8_t* p = reply_.Data() + at;
    const std::uint32_t length = GetLE32(p);
    values.emplace_back(p + 4, p + 4 + length);
    at += 4 + length;
  }
  reply_.Position = mark;
  return values;
}

std::vector<std::vector<std::uint8_t>> TLoopbackCall::SendCallback(
    const std::vector<std::uint8_t>& kind, const std::vector<std::vector<std::uint8_t>>& values, int answers) {
  TRemoteMessage message;
  message.SetCode(MOLVEX_REMOTECALLBACK);
  message.Init();
  PutValue(message, kind.data(), kind.size());
  for (const auto& v : values) PutValue(message, v.data(), v.size());
  message.Finish(!session_.CompressionOff);
  // A failed send raises, and Serve turns the error into an error reply.
  if (!server_.SendMessage(connection_, message)) RaiseEngineError(MOLVEX_REMOTECALLBACKERR, "loopback");
  std::vector<std::vector<std::uint8_t>> out;
  if (answers == 0) return out;
  // Whatever else the client asks while it serves the callback is served
  // in between (a password callback may add the password, say).
  TRemoteMessage answer;
  for (;;) {
    if (!server_.ReadMessage(connection_, answer, !session_.CompressionOff)) {
      RaiseEngineError(MOLVEX_REMOTECALLBACKERR, "loopback");
    }
    if (answer.Code() != REQUEST_CALLBACKRESPONSE) {
      // Any other request is served by a nested Serve on the same thread, whose own call becomes
      // Current until it ends.
      server_.Serve(session_, connection_, answer);
      continue;
    }
    // At most answers values are taken. The resize pads any missing ones with empty values and
    // drops any extras.
    for (int i = 0; i < answers && answer.HasParam(); ++i) {
      const auto bytes = answer.ReadParamBytes();
      out.emplace_back(bytes.begin(), bytes.end());
    }
    out.resize(static_cast<std::size_t>(answers));
    return out;
  }
}

// --- The server ------------------------------------------------------------------------

TLoopbackEngineServer::TLoopbackEngineServer(std::int64_t version) : version_(version) {
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TLoopbackEngineServer::~TLoopbackEngineServer() {
  // Order matters here. Joining the acceptor first means no thread is added while threads_ is
  // walked. Shutting the sockets down wakes the readers. The sessions are cleared only after every
  // connection thread has ended.
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  sessions_.clear();
}

void TLoopbackEngineServer::AddDatabase(std::string_view name, std::string_view directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  databases_[std::string(name)] = std::string(directory);
}

std::string TLoopbackEngineServer::DatabaseDirectory(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = databases_.find(std::string(name));
  return found == databases_.end() ? std::string() : found->second;
}

std::vector<std::uint16_t> TLoopbackEngineServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::vector<std::uint8_t>> TLoopbackEngineServer::RequestMessages(std::uint16_t code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    if (requests_[i] == code) out.push_back(requestBytes_[i]);
  }
  return out;
}

void TLoopbackEngineServer::AcceptLoop() {
  while (!stopping_) {
    // Waits at most kPollMs for a connection; a negative fd means none came, and the stop flag is
    // checked again.
    const int fd = listener_.Accept(kPollMs);
    if (fd < 0) continue;
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    open_.push_back(fd);
    threads_.emplace_back([this, fd] { ServeConnection(fd); });
  }
  listener_.Close();
}

bool TLoopbackEngineServer::ReadMessage(int connection, TRemoteMessage& message, bool compressed) {
  std::uint8_t head[4];
  if (!ReadFully(connection, head, 4, stopping_)) return false;
  // The first 4 bytes hold the whole message's length, including themselves. A value of 0x20 means
  // 28 more bytes follow. A total outside kMessageHeaderSize through 64 MiB ends the connection.
  const std::uint32_t total = GetLE32(head);
  if (total < kMessageHeaderSize || total > kLargestMessage) return false;
  std::vector<std::uint8_t> bytes(total);
  std::memcpy(bytes.data(), head, 4);
  if (!ReadFully(connection, bytes.data() + 4, total - 4, stopping_)) return false;
  message.LoadRaw(bytes.data(), total);
  const std::uint16_t code = ReadMessageHeader(bytes.data()).Code;
  // The handshakes always travel uncompressed.
  const bool packed = compressed && code != REQUEST_CONNECTPARAMS && code != REQUEST_RECONNECT;
  try {
    message.Unpack(packed, kLargestMessage);
  } catch (const EMolvexEngineError&) {
    return false;
  }
  // Reading starts at the first value after the header.
  message.Position = kMessageHeaderSize;
  std::lock_guard<std::mutex> lock(mutex_);
  // Every message read is recorded, handshakes and callback answers included.
  requests_.push_back(code);
  requestBytes_.emplace_back(message.Data(), message.Data() + message.Size());
  return true;
}

bool TLoopbackEngineServer::SendMessage(int connection, const TRemoteMessage& message) {
  return WriteAll(connection, message.Data(), message.Size());
}

TServerSession* TLoopbackEngineServer::Handshake(int connection, const TRemoteMessage& request) {
  TRemoteMessage reply;
  reply.SetCode(kReplyOk);
  reply.Init();
  TServerSession* session = nullptr;
  std::uint8_t bytes[8];
  TRemoteMessage copy;
  // The handshake is read from an uncompressed copy. Its first value, the client's engine version,
  // is skipped.
  copy.LoadRaw(request.Data(), request.Size());
  try {
    copy.Unpack(false, kLargestMessage);
    copy.ReadParamBytes();  // the client's engine version
    if (request.Code() == REQUEST_CONNECTPARAMS) {
      const std::span<const std::uint8_t> flag = copy.ReadParamBytes();
      // Compression is off only when the flag is exactly one nonzero byte; any other flag leaves
      // it on.
      const bool compressionOff = flag.size() == 1 && flag[0] != 0;
      auto created = std::make_unique<TServerSession>();
      created->CompressionOff = compressionOff;
      created->Engine = std::make_unique<TDataSession>();
      // Lock waits of the server's tables never sleep for real.
      created->Engine->SetSleepFunction([](std::uint32_t) {});
      created->Engine->SetShortLockTiming(3, 0);
      if (setup_ != nullptr) setup_(*created->Engine);
      std::lock_guard<std::mutex> lock(mutex_);
      created->Id = nextSession_++;
      session = created.get();
      sessions_[created->Id] = std::move(created);
      PutLE32(bytes, static_cast<std::uint32_t>(session->Id));
      reply.AddParam(bytes, 4);
      // The oldest server version's reply carries the session id only, without the version.
      if (version_ != kOldestServerVersion) {
        PutLE64(bytes, static_cast<std::uint64_t>(version_.load()));
        reply.AddParam(bytes, 8);
      }
    } else {
      const auto id = copy.ReadParamBytes();
      // An id that is not exactly 4 bytes becomes -1, which no session has. An unknown id still
      // gets a MOLVEX_REMOTEUNKNOWN reply, and nullptr is returned.
      const std::int32_t sessionId = id.size() == 4 ? static_cast<std::int32_t>(GetLE32(id.data())) : -1;
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = sessions_.find(sessionId);
      if (found == sessions_.end()) {
        reply.SetCode(MOLVEX_REMOTEUNKNOWN);
      } else {
        session = found->second.get();
      }
    }
  } catch (const EMolvexEngineError&) {
    return nullptr;
  }
  // Handshake replies always go uncompressed.
  reply.Finish(false);
  if (!SendMessage(connection, reply)) return nullptr;
  return session;
}

void TLoopbackEngineServer::ServeConnection(int connection) {
  TServerSession* session = nullptr;
  TRemoteMessage request;
  // Before a handshake there is no session, so messages are read uncompressed.
  while (ReadMessage(connection, request, session != nullptr && !session->CompressionOff)) {
    const std::uint16_t code = request.Code();
    if (code == REQUEST_CONNECTPARAMS || code == REQUEST_RECONNECT) {
      session = Handshake(connection, request);
      // A failed handshake or an unknown reconnect ends the connection.
      if (session == nullptr) break;
      continue;
    }
    // A request sent before any handshake ends the connection.
    if (session == nullptr) break;
    if (code == REQUEST_LOGOUT) {
      // No reply: the session ends with the connection.
      std::lock_guard<std::mutex> lock(mutex_);
      // Erasing the session destroys its cursors, objects and engine.
      sessions_.erase(session->Id);
      session = nullptr;
      break;
    }
    Serve(*session, connection, request);
  }
  ::shutdown(connection, SHUT_RDWR);
  std::lock_guard<std::mutex> lock(mutex_);
  // The fd is removed from open_ under the lock before it is closed, so the destructor never shuts
  // down an fd number that has been closed here.
  open_.erase(std::remove(open_.begin(), open_.end(), connection), open_.end());
  ::close(connection);
}

void TLoopbackEngineServer::Serve(TServerSession& session, int connection, const TRemoteMessage& request) {
  TLoopbackCall call(*this, session, connection, request);
  std::uint16_t status = kReplyOk;
  std::string context[6];
  try {
    // An unregistered code raises MOLVEX_REMOTEUNKNOWN. Any non-engine exception becomes
    // MOLVEX_OSUNKNOWN with six empty texts.
    const auto found = Registry().find(request.Code());
    if (found == Registry().end()) RaiseEngineError(MOLVEX_REMOTEUNKNOWN, "loopback");
    found->second(call);
  } catch (const EMolvexEngineError& e) {
    status = e.ErrorCode();
    context[0] = e.UserName();
    context[1] = e.DatabaseName();
    context[2] = e.TableName();
    context[3] = e.FieldName();
    context[4] = e.IndexName();
    context[5] = e.Detail();
  } catch (...) {
    status = MOLVEX_OSUNKNOWN;
  }
  TRemoteMessage& reply = call.Reply();
  if (status != kReplyOk) {
    // On an error, Init restarts the reply, so values the handler added before raising are dropped
    // in favour of the six context texts.
    reply.SetCode(status);
    reply.Init();
    for (const std::string& text : context) PutValue(reply, text.data(), text.size());
  }
  reply.Finish(!session.CompressionOff);
  SendMessage(connection, reply);
}

// --- Session and database requests ------------------------------------------------------------

namespace {

void ServeLogin(TLoopbackCall& call) {
  // The login's two texts are read and not used.
  call.Text();
  call.Text();
}

void ServeSessionParams(TLoopbackCall& call) {
  TDataSession& engine = call.Engine();
  engine.SetForceBufferFlush(call.Bool());
  engine.SetStrictChangeDetection(call.Bool());
  engine.SetLockRetryCount(call.Byte());
  engine.SetLockWaitTime(call.Word());
  if (call.ServerVersion() >= kServerVersionLockProtocol) {
    // The lock protocol byte comes only from kServerVersionLockProtocol on. The progress steps
    // follow it.
    engine.SetLockProtocol(static_cast<TLockProtocol>(call.Byte()));
  }
  engine.SetProgressSteps(call.Word());
}

void ServeAddPassword(TLoopbackCall& call) { call.Engine().AddPassword(call.Text()); }
void ServeRemovePassword(TLoopbackCall& call) { call.Engine().RemovePassword(call.Text()); }
void ServeRemoveAllPasswords(TLoopbackCall& call) { call.Engine().RemoveAllPasswords(); }

void ServeOpenDatabase(TLoopbackCall& call) {
  const std::string name = call.Text();
  const std::string directory = call.Server().DatabaseDirectory(name);
  // DatabaseDirectory returns an empty string for a name that was never added.
  TDataDirectory* database = call.Engine().OpenDirectory(name, directory, false);
  call.AddInt32(call.AddDatabase(database));
}

void ServeCloseDatabase(TLoopbackCall& call) {
  const std::int32_t handle = call.Int32();
  // If the handle is unknown, Database raises before the close, and the handle stays in the
  // session.
  call.Engine().CloseDirectory(&call.Database(handle), false);
  call.RemoveDatabase(handle);
}

void ServeTableNames(TLoopbackCall& call) {
  std::vector<std::string> names;
  call.Database(call.Int32()).GetTableNames(names);
  call.AddInt32(static_cast<std::int32_t>(names.size()));
  for (const std::string& name : names) call.AddText(name);
}

void ServeTableExists(TLoopbackCall& call) {
  TDataDirectory& database = call.Database(call.Int32());
  // The name is read into a local first, so the text is read before the bool whatever the argument
  // evaluation order.
  const std::string name = call.Text();
  call.AddBool(database.TableExists(name, call.Bool()));
}

void ServeStartTransaction(TLoopbackCall& call) { call.Database(call.Int32()).StartTransaction(false); }

void ServeCommit(TLoopbackCall& call) {
  TDataDirectory& database = call.Database(call.Int32());
  // The first flag is read into a local so the two Bool reads cannot be swapped by argument
  // evaluation order.
  const bool end = call.Bool();
  database.Commit(end, call.Bool(), false);
}

void ServeRollback(TLoopbackCall& call) { call.Database(call.Int32()).Rollback(false); }

const TLoopbackHandlers kSessionHandlers({
    {REQUEST_LOGIN, &ServeLogin},
    {REQUEST_SESSIONPARAMS, &ServeSessionParams},
    {REQUEST_ADDPASSWORD, &ServeAddPassword},
    {REQUEST_DELPASSWORD, &ServeRemovePassword},
    {REQUEST_DELALLPASSWORDS, &ServeRemoveAllPasswords},
    {REQUEST_OPENDATADIR, &ServeOpenDatabase},
    {REQUEST_CLOSEDATADIR, &ServeCloseDatabase},
    {REQUEST_GETTABLENAMES, &ServeTableNames},
    {REQUEST_TABLEEXISTS, &ServeTableExists},
    {REQUEST_STARTTXN, &ServeStartTransaction},
    {REQUEST_COMMITTXN, &ServeCommit},
    {REQUEST_ROLLBACKTXN, &ServeRollback},
});

}  // namespace

}  // namespace lumora::testing
