#pragma once
// A scripted database server for tests of the remote protocol's client. It
// listens on 127.0.0.1 only and plays a script in a thread of its own:
// accept a connection, expect request bytes, send reply bytes, drop the
// connection. Every wait is bounded, and a step that goes wrong is noted
// and ends the script with the connection closed, so the client under test
// sees a lost connection instead of waiting for ever.
//
// Messages for the script are built here from the byte layout, apart from
// the client's own code, so that a test compares the client against the
// format rather than against itself.
//
// Test code only: nothing here ships.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/storage/remote_connection.h"
#include "testing/loopback_listener.h"

namespace lumora::testing {

using Bytes = std::vector<std::uint8_t>;

// One value: its 4-byte length and its bytes.
Bytes Value(const void* data, std::size_t length);
Bytes TextValue(std::string_view text);
Bytes ByteValue(std::uint8_t value);
Bytes WordValue(std::uint16_t value);
Bytes Int32Value(std::int32_t value);
Bytes Int64Value(std::int64_t value);
// A whole message: header (total, code, payload length) and the values.
Bytes Message(std::uint16_t code, std::initializer_list<Bytes> values = {});
Bytes Message(std::uint16_t code, const std::vector<Bytes>& values);
// The same with the payload as one zlib stream.
Bytes CompressedMessage(std::uint16_t code, std::initializer_list<Bytes> values = {});
// A message's payload inflated (for checking compressed requests).
Bytes InflatePayload(const Bytes& message);
// An error reply: the status and six context texts.
Bytes ErrorReply(std::uint16_t status, std::initializer_list<std::string_view> context);

// What the client sends in its handshakes, computed from the process as
// the protocol describes it.
std::string ExpectedIdentityText();
Bytes ConnectParamsRequest(bool compressionOff = true);
Bytes ReconnectRequest(std::int32_t sessionId, bool compressionOff = true);
// A handshake reply with the session id and, when version is not 0, the
// server's version.
Bytes ConnectReply(std::int32_t sessionId, std::int64_t version = 30400);

// Real sockets that count the client's reads and sends, and can make one
// send fail as a broken connection would. The counts run over every socket
// the factory made.
struct TSocketProbe {
  int Receives = 0;
  int Sends = 0;
  int FailSend = 0;  // the number of the send that fails (from 1); 0: none
  molvex::TSocketFactory Factory();
};

class TScriptedServer {
 public:
  TScriptedServer();
  // Ends the script (closing the connection) and joins the thread.
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  std::uint16_t port() const { return listener_.port(); }

  // --- Script steps, added before Start ------------------------------------
  // Waits for the next connection (closing the one before).
  TScriptedServer& Accept();
  // Accepts a client and answers its handshake (session id, and the
  // version unless 0), its open of database "Main" (handle) and its
  // creation of one cursor there (cursor id).
  TScriptedServer& AcceptCursor(std::int32_t sessionId, std::int64_t version, std::int32_t handle,
                                std::int32_t cursor);
  // Reads one message and compares it with the expected bytes.
  TScriptedServer& Expect(Bytes request);
  // Reads one message of any content (kept in Received).
  TScriptedServer& ExpectAny();
  // Reads and throws away whatever comes until the client closes the
  // connection (a request cut off in the middle).
  TScriptedServer& DiscardUntilClosed();
  // Sends bytes as they are.
  TScriptedServer& Send(Bytes bytes);
  // Closes the connection in order, or with a reset.
  TScriptedServer& Drop();
  TScriptedServer& Reset();
  // Waits until the client closes the connection.
  TScriptedServer& ExpectClosed();

  void Start();
  // Waits for the end of the script: the problems it found, empty when the
  // client did what the script expected.
  std::vector<std::string> Finish();
  // Every message the script read, in order.
  std::vector<Bytes> Received() const;

 private:
  enum class TStepKind { Accept, Expect, ExpectAny, Discard, Send, Drop, Reset, ExpectClosed };
  struct TStep {
    TStepKind kind;
    Bytes bytes;
  };
  void Run();
  bool RunStep(const TStep& step, std::size_t index);
  bool ReadMessage(Bytes& message);
  void Note(std::string problem);
  void CloseConnection();

  LoopbackListener listener_;
  std::vector<TStep> steps_;
  std::thread thread_;
  int connection_ = -1;
  mutable std::mutex mutex_;
  std::vector<std::string> problems_;
  std::vector<Bytes> received_;
};

}  // namespace lumora::testing
