// The reply reader fed with mutated replies: first the message unpacking
// and value reading on their own, then whole conversations in which a
// socket serves the mutated bytes as everything the server says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/engine_error.h"
#include "platform/data/abort.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

using lumora::testing::Bytes;
using lumora::testing::CompressedMessage;
using lumora::testing::ConnectReply;
using lumora::testing::ErrorReply;
using lumora::testing::Int32Value;
using lumora::testing::Message;
using lumora::testing::TextValue;

// The size cap passed to Unpack and to the connection: 1 << 20, that is 1048576 bytes.
constexpr std::uint32_t kCap = 1 << 20;

// Reads values the way the request operations do: counted names, numbers
// of fixed sizes, short texts.
void ReadLikeTheOperations(TRemoteMessage& m) {
  // The count is read as a 4-byte value, but only its low two bytes are combined, low byte first.
  // For example, bytes 2 and 1 give n = 258.
  std::uint8_t count[4] = {};
  m.ReadParam(count, sizeof count);
  const std::uint32_t n = static_cast<std::uint32_t>(count[0]) | (count[1] << 8);
  char name[255];
  // The HasParam check ends the loop when the reply runs out, so a huge fuzzed count reads no more
  // values than are actually there.
  for (std::uint32_t i = 0; i < n && m.HasParam(); ++i) m.ReadParam(name, sizeof name);
  std::uint8_t number[8];
  while (m.HasParam()) m.ReadParam(number, sizeof number);
}

// The first byte picks the compressed path and the rest is the raw reply. A MOLVEX_UNCOMPRESS
// error is the expected refusal of malformed input; any other exception is rethrown and escapes
// the fuzz run.
void FuzzMessage(const std::uint8_t* data, std::size_t size) {
  // With no bytes there is no flag byte to read.
  if (size == 0) return;
  const bool compressed = (data[0] & 1) != 0;
  TRemoteMessage m;
  m.LoadRaw(data + 1, static_cast<std::uint32_t>(size - 1));
  try {
    m.Unpack(compressed, kCap);
    std::span<const std::uint8_t> bytes;
    // Up to six values are taken with the reader that does not throw. What remains then goes
    // through the throwing readers in ReadLikeTheOperations.
    for (int i = 0; i < 6 && m.TryReadParamBytes(bytes); ++i) {
    }
    ReadLikeTheOperations(m);
  } catch (const EMolvexEngineError& e) {
    if (e.ErrorCode() != MOLVEX_UNCOMPRESS) throw;
  }
}

// A socket that connects to nothing: it swallows what is sent and serves
// the fuzz input as the server's side of the conversation.
struct TScriptedBytes {
  // Shared by every socket the factory makes, so a socket made for a reconnect goes on from where
  // the one before stopped reading.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
};

class TMemorySocket : public lumora::net::TClientSocket {
 public:
  explicit TMemorySocket(TScriptedBytes& bytes) : bytes_(bytes) {}
  bool Open(std::string_view, std::string_view, std::int32_t) override { return true; }
  void Close() override {}
  // Always ready, so a read never waits on a timeout.
  lumora::net::TWaitResult WaitReadable(int) override { return lumora::net::TWaitResult::Ready; }
  // Claims every byte as sent, so a send never fails.
  std::ptrdiff_t Send(const void*, std::size_t length, int) override { return static_cast<std::ptrdiff_t>(length); }
  // Serves the next unread bytes. Once they are used up it returns 0, as a receive from a peer
  // that has closed would.
  std::ptrdiff_t Receive(void* data, std::size_t length) override {
    const std::size_t n = std::min(length, bytes_.size - bytes_.at);
    if (n > 0) std::memcpy(data, bytes_.data + bytes_.at, n);
    bytes_.at += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  TScriptedBytes& bytes_;
};

// Plays connect, login, session parameters and three table-name requests against the scripted
// bytes. Any engine error or abort simply ends the conversation, since that is what running out of
// bytes or meeting malformed ones should produce.
void FuzzConversation(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  TScriptedBytes bytes{data + 1, size - 1, 0};
  TRemoteConnection connection;
  // A set flag bit means compression on, so CompressionOff is its inverse.
  connection.CompressionOff = (data[0] & 1) == 0;
  connection.MaxMessageSize = kCap;
  connection.RemoteUser = "ann";
  connection.RemotePassword = "pw";
  connection.SetSocketFactory([&bytes] { return std::make_unique<TMemorySocket>(bytes); });
  try {
    connection.Connect();
    connection.Login();
    TSessionSettings settings;
    connection.SendSessionParams(settings);
    for (int i = 0; i < 3; ++i) {
      connection.CheckConnected();
      connection.SetRequestCode(REQUEST_GETTABLENAMES);
      connection.InitRequest();
      connection.AddRequestInt32(1);
      connection.FinishRequest();
      connection.Exchange();
      connection.CheckReplyStatus();
      const std::int32_t count = connection.ReadReplyInt32();
      // Bounded by HasReplyParam as well as by the count, so a fuzzed count cannot drive reads
      // past the reply.
      for (std::int32_t n = 0; n < count && connection.HasReplyParam(); ++n) connection.ReadReplyText();
    }
  } catch (const EMolvexEngineError&) {
  } catch (const lumora::EAbort&) {
  }
}

}  // namespace
}  // namespace molvex

namespace lumora::fuzz {
// The first byte's lowest bit: a compressed reply.
int RemoteReply(const std::uint8_t* data, std::size_t size) {
  // Always returns 0; a failure shows as an exception that escapes.
  molvex::FuzzMessage(data, size);
  return 0;
}
// The first byte's lowest bit: compression on.
int RemoteConversation(const std::uint8_t* data, std::size_t size) {
  molvex::FuzzConversation(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace {

// Prepends the flag byte that the fuzz entry points read first, so a seed is that flag followed by
// the messages joined end to end.
Bytes Flagged(std::uint8_t flag, const std::vector<Bytes>& parts) {
  Bytes out{flag};
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RemoteProtocolFuzz, ReplyMessages) {
  const std::vector<Bytes> seeds = {
      Flagged(0, {Message(0, {Int32Value(2), TextValue("refs"), TextValue("notes")})}),
      Flagged(1, {CompressedMessage(0, {Int32Value(1), TextValue(std::string(300, 'x'))})}),
      Flagged(0, {ErrorReply(11294, {"ann", "Main", "", "", "", "detail"})}),
  };
  EXPECT_GT(lumora::testing::RunCorpusFuzz("remote_reply", seeds, lumora::fuzz::RemoteReply), 0u);
}

TEST(RemoteProtocolFuzz, Conversations) {
  const Bytes names = Message(0, {Int32Value(2), TextValue("refs"), TextValue("notes")});
  // The first seed follows the conversation's order: a handshake reply with session id 7, two
  // empty replies, then a names reply, an error reply and another names reply.
  const std::vector<Bytes> seeds = {
      Flagged(0, {ConnectReply(7), Message(0), Message(0), names, ErrorReply(11294, {"", "Main"}), names}),
      Flagged(1, {ConnectReply(7, 0), CompressedMessage(0), CompressedMessage(0),
                  CompressedMessage(0, {Int32Value(1), TextValue("refs")})}),
  };
  lumora::testing::FuzzOptions options;
  options.iterations = 3000;
  EXPECT_GT(lumora::testing::RunCorpusFuzz("remote_conversation", seeds, lumora::fuzz::RemoteConversation, options), 0u);
}

}  // namespace
}  // namespace molvex
