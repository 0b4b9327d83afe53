/*
 * Builds protocol messages byte by byte: a 4-byte total length, a 2-byte code and a 4-byte payload
 * length, all low byte first, followed by the values. It also runs a scripted server. The step
 * methods only append to a list; Start plays that list on a thread of its own, reading whole
 * requests, comparing them, writing replies and closing connections. The server thread alone uses
 * the connection descriptor, while received messages and noted problems are shared with the test
 * thread under the mutex. Finish joins the thread before returning the problems, so results are
 * only complete after it.
 */
#include "engine/storage/tests/remote_server_helpers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/support/os_wrappers.h"

namespace lumora::testing {

namespace {

// A test never sends or expects more than this in one message.
constexpr std::uint32_t kLargestScriptMessage = 64u << 20;

// Low byte first: 0x12345678 is written as 78 56 34 12.
void Put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The total counts the 10 header bytes, so a 4-byte payload gives a total of 14.
Bytes Frame(std::uint16_t code, const Bytes& payload) {
  Bytes out;
  Put32(out, static_cast<std::uint32_t>(payload.size() + 10));
  out.push_back(static_cast<std::uint8_t>(code));
  out.push_back(static_cast<std::uint8_t>(code >> 8));
  Put32(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> values) {
  Bytes payload;
  for (const Bytes& v : values) payload.insert(payload.end(), v.begin(), v.end());
  return payload;
}

// Reports the first index where the bytes differ. If one sequence is a prefix of the other, that
// index is the shorter one's length.
std::string Describe(const Bytes& expected, const Bytes& got) {
  std::size_t at = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
  char text[160];
  std::snprintf(text, sizeof text, "expected %zu bytes, got %zu; first difference at byte %zu", expected.size(),
                got.size(), at);
  return text;
}

// True when poll reports any event on the descriptor before the timeout. A timeout or a poll error
// gives false.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

class TProbeSocket : public lumora::net::TClientSocket {
 public:
  explicit TProbeSocket(TSocketProbe& probe) : probe_(probe) {}
  std::ptrdiff_t Send(const void* data, std::size_t length, int timeoutMs) override {
    // Sends are counted from 1 over all sockets. The send whose number equals FailSend fails with
    // EPIPE without sending anything; since the count starts at 1, a FailSend of 0 never matches.
    if (++probe_.Sends == probe_.FailSend) {
      lumora::net::SetSocketErrorNumber(EPIPE);
      return -1;
    }
    return TClientSocket::Send(data, length, timeoutMs);
  }
  std::ptrdiff_t Receive(void* data, std::size_t length) override {
    ++probe_.Receives;
    return TClientSocket::Receive(data, length);
  }

 private:
  TSocketProbe& probe_;
};

}  // namespace

molvex::TSocketFactory TSocketProbe::Factory() {
  // Each socket holds a reference to the probe, so the probe must outlive every socket the factory
  // made.
  return [this] { return std::make_unique<TProbeSocket>(*this); };
}

Bytes Value(const void* data, std::size_t length) {
  Bytes out;
  Put32(out, static_cast<std::uint32_t>(length));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + length);
  return out;
}

Bytes TextValue(std::string_view text) { return Value(text.data(), text.size()); }

Bytes ByteValue(std::uint8_t value) { return Value(&value, 1); }

Bytes WordValue(std::uint16_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  return Value(bytes, 2);
}

Bytes Int32Value(std::int32_t value) {
  Bytes bytes;
  Put32(bytes, static_cast<std::uint32_t>(value));
  // The value is the 4-byte length 4, followed by the number low byte first.
  return Value(bytes.data(), 4);
}

Bytes Int64Value(std::int64_t value) {
  Bytes bytes;
  // The low 32 bits come first, then the high 32 bits, giving 8 bytes low byte first.
  Put32(bytes, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
  Put32(bytes, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
  return Value(bytes.data(), 8);
}

Bytes Message(std::uint16_t code, std::initializer_list<Bytes> values) { return Frame(code, Join(values)); }

Bytes Message(std::uint16_t code, const std::vector<Bytes>& values) {
  Bytes payload;
  for (const Bytes& v : values) payload.insert(payload.end(), v.begin(), v.end());
  return Frame(code, payload);
}

Bytes CompressedMessage(std::uint16_t code, std::initializer_list<Bytes> values) {
  const Bytes payload = Join(values);
  // compressBound gives room for the worst case, and level 9 asks for the best compression. If
  // compression fails, empty bytes are returned instead of a message.
  uLongf size = compressBound(payload.size());
  Bytes packed(size);
  if (compress2(packed.data(), &size, payload.data(), payload.size(), 9) != Z_OK) return {};
  packed.resize(size);
  return Frame(code, packed);
}

Bytes InflatePayload(const Bytes& message) {
  if (message.size() < 10) return {};
  // Output room is fixed at 1 << 20 bytes. A payload that inflates past that, a message shorter
  // than the header, or data that is not a zlib stream all give empty bytes.
  Bytes out(1 << 20);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, message.data() + 10, message.size() - 10) != Z_OK) return {};
  out.resize(size);
  return out;
}

Bytes ErrorReply(std::uint16_t status, std::initializer_list<std::string_view> context) {
  Bytes payload;
  for (std::string_view text : context) {
    const Bytes v = TextValue(text);
    payload.insert(payload.end(), v.begin(), v.end());
  }
  // The status goes in the code field, and the texts follow as values in the order given, however
  // many there are.
  return Frame(status, payload);
}

std::string ExpectedIdentityText() {
  std::string text = molvex::ComputerNameText() + std::to_string(::getpid());
  // Cut to at most 255 bytes.
  if (text.size() > 255) text.resize(255);
  return text;
}

Bytes ConnectParamsRequest(bool compressionOff) {
  return Message(82, {Int64Value(33000), ByteValue(compressionOff ? 1 : 0), TextValue(ExpectedIdentityText()),
                      Int32Value(static_cast<std::int32_t>(::gettid()))});
}

Bytes ReconnectRequest(std::int32_t sessionId, bool compressionOff) {
  return Message(0, {Int64Value(33000), Int32Value(sessionId), ByteValue(compressionOff ? 1 : 0),
                     TextValue(ExpectedIdentityText()), Int32Value(static_cast<std::int32_t>(::gettid()))});
}

Bytes ConnectReply(std::int32_t sessionId, std::int64_t version) {
  // A version of 0 leaves the version value out, so the reply carries only the session id.
  if (version == 0) return Message(0, {Int32Value(sessionId)});
  return Message(0, {Int32Value(sessionId), Int64Value(version)});
}

TScriptedServer::TScriptedServer() = default;

// Finish joins the thread first, so the script never runs on against a destroyed server.
TScriptedServer::~TScriptedServer() { Finish(); }

TScriptedServer& TScriptedServer::Accept() {
  steps_.push_back({TStepKind::Accept, {}});
  return *this;
}

TScriptedServer& TScriptedServer::AcceptCursor(std::int32_t sessionId, std::int64_t version, std::int32_t handle,
                                               std::int32_t cursor) {
  return Accept()
      .Expect(ConnectParamsRequest())
      .Send(ConnectReply(sessionId, version))
      .Expect(Message(molvex::REQUEST_OPENDATADIR, {TextValue("Main")}))
      .Send(Message(0, {Int32Value(handle)}))
      .Expect(Message(molvex::REQUEST_CREATECURSOR, {Int32Value(handle)}))
      .Send(Message(0, {Int32Value(cursor)}));
}
TScriptedServer& TScriptedServer::Expect(Bytes request) {
  steps_.push_back({TStepKind::Expect, std::move(request)});
  return *this;
}
TScriptedServer& TScriptedServer::ExpectAny() {
  steps_.push_back({TStepKind::ExpectAny, {}});
  return *this;
}
TScriptedServer& TScriptedServer::DiscardUntilClosed() {
  steps_.push_back({TStepKind::Discard, {}});
  return *this;
}
TScriptedServer& TScriptedServer::Send(Bytes bytes) {
  steps_.push_back({TStepKind::Send, std::move(bytes)});
  return *this;
}
TScriptedServer& TScriptedServer::Drop() {
  steps_.push_back({TStepKind::Drop, {}});
  return *this;
}
TScriptedServer& TScriptedServer::Reset() {
  steps_.push_back({TStepKind::Reset, {}});
  return *this;
}
TScriptedServer& TScriptedServer::ExpectClosed() {
  steps_.push_back({TStepKind::ExpectClosed, {}});
  return *this;
}

// All steps must be added before Start, because the thread reads steps_ without the lock.
void TScriptedServer::Start() { thread_ = std::thread([this] { Run(); }); }

std::vector<std::string> TScriptedServer::Finish() {
  // Joins first, so the connection is closed only after the thread has stopped using it.
  if (thread_.joinable()) thread_.join();
  CloseConnection();
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

std::vector<Bytes> TScriptedServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void TScriptedServer::Note(std::string problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  problems_.push_back(std::move(problem));
}

void TScriptedServer::CloseConnection() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
}

void TScriptedServer::Run() {
  // Stops at the first step that fails; RunStep has already noted why.
  for (std::size_t i = 0; i < steps_.size() && RunStep(steps_[i], i); ++i) {
  }
  // Dropping the connection wakes a client that waits for a reply, and
  // with the listener gone a client that tries to reconnect is refused
  // instead of waiting in the backlog.
  CloseConnection();
  listener_.Close();
}

// Reads the 4-byte total first. A total below 10 or above kLargestScriptMessage is refused before
// any room is reserved. Only messages read whole are kept in received_.
bool TScriptedServer::ReadMessage(Bytes& message) {
  std::uint8_t head[4];
  if (connection_ < 0 || !ReadExactly(connection_, head, 4)) return false;
  const std::uint32_t total = Get32(head);
  if (total < 10 || total > kLargestScriptMessage) return false;
  message.assign(head, head + 4);
  message.resize(total);
  if (!ReadExactly(connection_, message.data() + 4, total - 4)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back(message);
  return true;
}

bool TScriptedServer::RunStep(const TStep& step, std::size_t index) {
  const std::string where = "step " + std::to_string(index) + ": ";
  switch (step.kind) {
    case TStepKind::Accept:
      CloseConnection();
      // Closes the previous connection before waiting for the next.
      connection_ = listener_.Accept();
      if (connection_ < 0) Note(where + "no connection came");
      return connection_ >= 0;
    case TStepKind::Expect:
    case TStepKind::ExpectAny: {
      Bytes message;
      if (!ReadMessage(message)) {
        Note(where + "no whole message came");
        return false;
      }
      if (step.kind == TStepKind::Expect && message != step.bytes) {
        Note(where + "request differs: " + Describe(step.bytes, message));
        return false;
      }
      return true;
    }
    case TStepKind::Discard: {
      std::uint8_t scratch[4096];
      // Waits for data in bounded rounds. A recv of 0 or a reset counts as the client's close,
      // EINTR retries, and a timeout or any other error fails the step.
      while (connection_ >= 0 && WaitReadable(connection_, kLoopbackWaitMs)) {
        const ssize_t n = ::recv(connection_, scratch, sizeof scratch, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0 && errno != EINTR) break;
      }
      Note(where + "the client did not close the connection");
      return false;
    }
    case TStepKind::Send:
      if (connection_ < 0 || !WriteAll(connection_, step.bytes.data(), step.bytes.size())) {
        Note(where + "sending failed");
        return false;
      }
      return true;
    case TStepKind::Drop:
      CloseConnection();
      return true;
    case TStepKind::Reset:
      // The descriptor is forgotten here, so CloseConnection will not close it a second time.
      if (connection_ >= 0) CloseWithReset(connection_);
      connection_ = -1;
      return true;
    case TStepKind::ExpectClosed: {
      std::uint8_t byte;
      if (connection_ >= 0 && WaitReadable(connection_, kLoopbackWaitMs) &&
          ::recv(connection_, &byte, 1, 0) == 0) {
        return true;
      }
      Note(where + "the client did not close the connection");
      return false;
    }
  }
  // Reached for no listed kind; every case above returns.
  return false;
}

}  // namespace lumora::testing
