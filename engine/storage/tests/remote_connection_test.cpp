/*
 * Runs TRemoteConnection against a scripted loopback server that expects exact request bytes and
 * sends canned replies, while a socket probe counts receives and can break a chosen send. Each
 * test scripts the server, starts it, drives the client and then checks that Finish() reports no
 * unmet step. The tests cover the handshake and version-dependent session parameters, trace texts,
 * and connect and login failures with their engine error codes. They also cover reconnection after
 * a failed send or a lost reply, chunked and compressed messages, replies with false lengths,
 * error contexts and logout.
 */
#include "engine/storage/remote_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/engine_error.h"
#include "platform/data/abort.h"

namespace molvex {
namespace remote_connection_test {

using lumora::testing::ByteValue;
using lumora::testing::Bytes;
using lumora::testing::CompressedMessage;
using lumora::testing::ConnectParamsRequest;
using lumora::testing::ConnectReply;
using lumora::testing::ErrorReply;
using lumora::testing::InflatePayload;
using lumora::testing::Int32Value;
using lumora::testing::Message;
using lumora::testing::ReconnectRequest;
using lumora::testing::TextValue;
using lumora::testing::TScriptedServer;
using lumora::testing::TSocketProbe;
using lumora::testing::Value;
using lumora::testing::WordValue;
using ::testing::IsEmpty;

// Session id handed out by every scripted connect reply; the tests check that it survives
// reconnects.
constexpr std::int32_t kSession = 7;

class RemoteConnectionTest : public ::testing::Test {
 protected:
  // Points the fixture's connection at the scripted server, turns tracing on and collects every
  // trace line into traces. Sockets are made through the probe so that receives can be counted and
  // sends broken.
  void SetUp() override {
    connection.RemotePort = server.port();
    connection.RemoteTimeout = 2;
    connection.RemoteTrace = true;
    connection.SetTraceCallback([this](std::string_view text) { traces.emplace_back(text); });
    connection.SetSocketFactory(probe.Factory());
  }

  // The script's opening: a connection and the handshake.
  TScriptedServer& Handshake(std::int64_t version = 30400, bool compressionOff = true) {
    // Returns the script so that a test can chain its own steps after the handshake; version is
    // what the connect reply reports.
    return server.Accept().Expect(ConnectParamsRequest(compressionOff)).Send(ConnectReply(kSession, version));
  }

  // A request with no value or one value, given as the script writes it
  // (with its length).
  void Request(std::uint16_t code, const Bytes& value = {}) {
    connection.SetRequestCode(code);
    connection.InitRequest();
    // The first four bytes are the length that the script's form of the value carries, so only the
    // bytes after them go in as the parameter.
    if (!value.empty()) connection.AddRequestParam(value.data() + 4, static_cast<std::uint32_t>(value.size() - 4));
    connection.FinishRequest();
  }

  // Searches for text inside any trace line, not just for a whole line.
  bool TracesMention(std::string_view text) const {
    for (const std::string& t : traces) {
      if (t.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Tests that loop over rows build their own script and connection, so this fixture's server and
  // connection serve only the single-script tests.
  TScriptedServer server;
  TSocketProbe probe;
  TRemoteConnection connection;
  std::vector<std::string> traces;
};

// The text with every run of digits replaced by "N".
std::string Digitless(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
      out += 'N';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Returns the engine error that f throws. If f throws none, the test is marked failed and
// RaiseEngineException(0) is called, since there is no error to return.
EMolvexEngineError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const EMolvexEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no engine error";
  RaiseEngineException(0);
}

// The session parameter message depends on the server's version. A connect reply without a version
// counts as 30300, and the lock protocol byte is left out. From 30400 on, the byte 1 for
// lpOptimistic sits between the lock wait time 250 and the last word.
TEST_F(RemoteConnectionTest, HandshakeAndSessionParametersFollowTheServerVersion) {
  TSessionSettings settings;
  settings.ForceBufferFlush = true;
  settings.LockWaitTime = 250;
  settings.LockProtocol = lpOptimistic;
  const Bytes withoutProtocol =
      Message(3, {ByteValue(1), ByteValue(0), ByteValue(15), WordValue(250), WordValue(20)});
  const Bytes withProtocol =
      Message(3, {ByteValue(1), ByteValue(0), ByteValue(15), WordValue(250), ByteValue(1), WordValue(20)});
  const struct {
    std::int64_t sent;  // 0: the server sends no version
    std::int64_t version;
    Bytes params;
  } rows[] = {{0, 30300, withoutProtocol}, {30400, 30400, withProtocol}, {31100, 31100, withProtocol}};
  for (const auto& row : rows) {
    TScriptedServer script;
    script.Accept().Expect(ConnectParamsRequest()).Send(ConnectReply(kSession, row.sent));
    script.Expect(row.params).Send(Message(0));
    script.Start();
    TRemoteConnection c;
    c.RemotePort = script.port();
    c.Connect();
    EXPECT_TRUE(c.Connected);
    EXPECT_FALSE(c.Handshaking);
    EXPECT_EQ(c.SessionId, kSession);
    EXPECT_EQ(c.ServerVersion, row.version);
    // Finish() coming back empty proves that the parameter message matched the row's bytes
    // exactly.
    c.SendSessionParams(settings);
    EXPECT_THAT(script.Finish(), IsEmpty()) << row.sent;
  }
}

// Expects five traces: the connect, the handshake's request and reply, and the GETTABLENAMES
// request and error reply. The sizes are checked separately because Digitless hides them: the
// handshake reply is 30 bytes, the request 18 and the error reply 38.
TEST_F(RemoteConnectionTest, TraceTexts) {
  Handshake().Expect(Message(4, {Int32Value(3)})).Send(ErrorReply(11294, {"", "Main", "", "", "", ""}));
  server.Start();
  connection.Connect();
  Request(REQUEST_GETTABLENAMES, Int32Value(3));
  connection.Exchange();
  EXPECT_THAT(server.Finish(), IsEmpty());

  ASSERT_EQ(traces.size(), 5u);
  // Everything after the last " in " is the elapsed time, which varies, so only the port and host
  // part is compared exactly.
  EXPECT_EQ(traces[0], "Connection to port " + std::to_string(server.port()) + " at host 127.0.0.1 completed in " +
                           traces[0].substr(traces[0].rfind(" in ") + 4));
  const char* const expected[] = {
      "Connection to port N at host N.N.N.N completed in N msecs",
      "Send request - Code: REQUEST_CONNECTPARAMS Size: N Total Time: N msecs",
      "Receive reply - Code: MOLVEX_NONE Size: N Total Time: N msecs",
      "Send request - Code: REQUEST_GETTABLENAMES Size: N Total Time: N msecs",
      "Receive reply - Code: MOLVEX_REMOTENODB Size: N Total Time: N msecs",
  };
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Digitless(traces[i]), expected[i]);
  EXPECT_NE(traces[2].find(" Size: 30 "), std::string::npos);
  EXPECT_NE(traces[3].find(" Size: 18 "), std::string::npos);
  EXPECT_NE(traces[4].find(" Size: 38 "), std::string::npos);

  // Without RemoteTrace nothing is traced; a trace callback that throws
  // does not disturb the connection.
  connection.SetTraceCallback([](std::string_view) { throw std::runtime_error("trace"); });
  connection.Trace("text");
}

// A listener opened and destroyed in the inner scope leaves a loopback port where nothing listens,
// so the connect is refused with ECONNREFUSED.
TEST_F(RemoteConnectionTest, ConnectFailuresRaise11280WithTheServerName) {
  std::uint16_t closedPort;
  {
    lumora::testing::LoopbackListener gone;
    closedPort = gone.port();
  }
  connection.RemotePort = closedPort;
  EMolvexEngineError refused = Raised([&] { connection.Connect(); });
  EXPECT_EQ(refused.ErrorCode(), MOLVEX_REMOTECONNECT);
  EXPECT_EQ(refused.ServerName(), "127.0.0.1");
  EXPECT_EQ(refused.SocketErrorCode(), ECONNREFUSED);
  EXPECT_THAT(refused.what(),
              ::testing::EndsWith("A connection to the database server at '127.0.0.1' cannot be established"));
  EXPECT_FALSE(connection.Connected);
  EXPECT_EQ(connection.SessionId, 0);

  // The host name wins over the address, and a service over the port.
  connection.RemoteHost = "127.0.0.1";
  connection.RemoteAddress = "";
  // The unknown service makes the connect fail even though RemotePort names the live server, and
  // the error names the host.
  connection.RemoteService = "no-such-service-here";
  connection.RemotePort = server.port();
  EMolvexEngineError unknown = Raised([&] { connection.Connect(); });
  EXPECT_EQ(unknown.ErrorCode(), MOLVEX_REMOTECONNECT);
  EXPECT_EQ(unknown.ServerName(), "127.0.0.1");

  // A server that refuses the handshake: its code, and no connection.
  connection.RemoteService.clear();
  // The server answers the handshake with MOLVEX_REMOTEMAXCONNECT in place of a connect reply and
  // then expects the client to close.
  server.Accept().Expect(ConnectParamsRequest()).Send(Message(MOLVEX_REMOTEMAXCONNECT)).ExpectClosed();
  server.Start();
  EXPECT_EQ(Raised([&] { connection.Connect(); }).ErrorCode(), MOLVEX_REMOTEMAXCONNECT);
  EXPECT_FALSE(connection.Connected);
  EXPECT_THAT(server.Finish(), IsEmpty());
}

// The first attempt uses RemoteUser and RemotePassword, and each rejection then asks the login
// callback for new credentials. After the third rejection Login raises MOLVEX_REMOTEINVLOGIN,
// disconnects and empties RemotePassword. No password may show up in traces, in the error's text
// or context slots, or in the request buffer.
TEST_F(RemoteConnectionTest, ThreeRejectedLoginsRaise11287WithoutShowingThePassword) {
  const char* const kPasswords[] = {"first-Secret", "second-Secret", "third-Secret"};
  Handshake()
      .Expect(Message(1, {TextValue("ann"), TextValue(kPasswords[0])}))
      .Send(Message(MOLVEX_REMOTEINVLOGIN))
      .Expect(Message(1, {TextValue("bob"), TextValue(kPasswords[1])}))
      .Send(Message(MOLVEX_REMOTEINVLOGIN))
      .Expect(Message(1, {TextValue("cy"), TextValue(kPasswords[2])}))
      .Send(Message(MOLVEX_REMOTEINVLOGIN))
      .ExpectClosed();
  server.Start();
  connection.RemoteUser = "ann";
  connection.RemotePassword = kPasswords[0];
  std::vector<std::string> asked;
  // The callback is asked twice: asked.size() is 1 and then 2, giving bob with kPasswords[1] and
  // cy with kPasswords[2].
  connection.SetLoginCallback([&](std::string& user, std::string& password) {
    asked.push_back(user + "|" + password);
    user = asked.size() == 1 ? "bob" : "cy";
    password = kPasswords[asked.size()];
    return true;
  });
  connection.Connect();
  EMolvexEngineError e = Raised([&] { connection.Login(); });
  EXPECT_THAT(server.Finish(), IsEmpty());

  EXPECT_EQ(e.ErrorCode(), MOLVEX_REMOTEINVLOGIN);
  EXPECT_EQ(e.ServerName(), "127.0.0.1");
  EXPECT_THAT(asked, ::testing::ElementsAre("|", "|"));  // emptied before each question
  EXPECT_FALSE(connection.Connected);
  EXPECT_FALSE(connection.LoggedIn);
  EXPECT_TRUE(connection.RemotePassword.empty());
  for (const char* password : kPasswords) {
    EXPECT_FALSE(TracesMention(password)) << password;
    EXPECT_EQ(std::string(e.what()).find(password), std::string::npos);
    for (int slot = 0; slot < ecSlotCount; ++slot) EXPECT_EQ(e.Context(slot).find(password), std::string::npos);
  }
  // The request buffer no longer holds the last password.
  const std::string sentBytes(reinterpret_cast<const char*>(connection.Request().Data()),
                              connection.Request().Capacity());
  EXPECT_EQ(sentBytes.find(kPasswords[2]), std::string::npos);
}

// status 0xFFFF means the script expects no login message, and raised 0xFFFF means Login threw
// lumora::EAbort. A rejection without a callback and missing credentials both abort silently.
// Every failing row expects the client to close and leaves LoggedIn and Connected false.
TEST_F(RemoteConnectionTest, LoginOutcomes) {
  struct Row {
    const char* name;
    const char* user;  // the credentials set before the login
    std::uint16_t status;  // the server's answer; 0xFFFF: no login is sent
    std::uint16_t raised;  // 0: none; 0xFFFF: the silent abort
  };
  const Row rows[] = {
      {"accepted", "ann", 0, 0},
      {"rejected without a callback", "ann", MOLVEX_REMOTEINVLOGIN, 0xFFFF},
      {"no credentials and no callback", "", 0xFFFF, 0xFFFF},
      {"server refuses logins", "ann", MOLVEX_REMOTENOLOGIN, MOLVEX_REMOTENOLOGIN},
  };
  for (const Row& row : rows) {
    TScriptedServer script;
    script.Accept().Expect(ConnectParamsRequest()).Send(ConnectReply(kSession));
    if (row.status != 0xFFFF) script.Expect(Message(1, {TextValue(row.user), TextValue("pw")})).Send(Message(row.status));
    if (row.raised != 0) script.ExpectClosed();
    script.Start();
    TRemoteConnection c;
    c.RemotePort = script.port();
    // The row with an empty user leaves both credentials unset.
    if (*row.user != '\0') {
      c.RemoteUser = row.user;
      c.RemotePassword = "pw";
    }
    c.Connect();
    std::uint16_t raised = 0;
    std::string user;
    try {
      c.Login();
    } catch (const lumora::EAbort&) {
      raised = 0xFFFF;
    } catch (const EMolvexEngineError& e) {
      raised = e.ErrorCode();
      user = e.UserName();
    }
    EXPECT_EQ(raised, row.raised) << row.name;
    EXPECT_EQ(c.LoggedIn, row.raised == 0) << row.name;
    EXPECT_EQ(c.Connected, row.raised == 0) << row.name;
    if (row.raised == MOLVEX_REMOTENOLOGIN) {
      EXPECT_EQ(user, "ann");
    }
    EXPECT_THAT(script.Finish(), IsEmpty()) << row.name;
  }
}

TEST_F(RemoteConnectionTest, AFailedSendReconnectsAndSendsTheSameBytesAgain) {
  // 150000 bytes makes the request larger than one 64 KiB send, so it goes out in pieces.
  const std::string record(150000, 'r');
  const Bytes request = Message(REQUEST_APPENDRECORD, {Int32Value(5), TextValue(record)});
  // Send 1 is the handshake, 2 the first 64 KiB of the request; 3 breaks.
  probe.FailSend = 3;
  // After the break the server drops what it has, accepts a new connection and expects a reconnect
  // for kSession. It then expects the whole request again from its first byte and replies with 42.
  Handshake()
      .DiscardUntilClosed()
      .Accept()
      .Expect(ReconnectRequest(kSession))
      .Send(Message(0))
      .Expect(request)
      .Send(Message(0, {Int32Value(42)}));
  server.Start();
  connection.Connect();
  // Set directly because the script has no login; the test checks that it survives the reconnect.
  connection.LoggedIn = true;
  connection.SetRequestCode(REQUEST_APPENDRECORD);
  connection.InitRequest();
  connection.AddRequestInt32(5);
  connection.AddRequestText(record);
  connection.FinishRequest();
  connection.Exchange();
  connection.CheckReplyStatus();
  EXPECT_EQ(connection.ReadReplyInt32(), 42);
  EXPECT_THAT(server.Finish(), IsEmpty());
  EXPECT_EQ(connection.SessionId, kSession);
  EXPECT_TRUE(connection.LoggedIn);
  EXPECT_TRUE(TracesMention("Re-connection to port "));
}

TEST_F(RemoteConnectionTest, ALostReplyLeavesTheSessionToBeResumedByTheNextRequest) {
  // The server reads STARTTXN and resets the connection without replying. The next connection
  // resumes the session for ROLLBACKTXN, and a third one is refused with MOLVEX_REMOTEINVREQUEST.
  Handshake()
      .Expect(Message(REQUEST_STARTTXN, {Int32Value(1)}))
      .Reset()
      .Accept()
      .Expect(ReconnectRequest(kSession))
      .Send(Message(0))
      .Expect(Message(REQUEST_ROLLBACKTXN, {Int32Value(1)}))
      .Send(Message(0))
      .Accept()
      .Expect(ReconnectRequest(kSession))
      .Send(Message(MOLVEX_REMOTEINVREQUEST));
  server.Start();
  connection.Connect();
  connection.LoggedIn = true;

  Request(REQUEST_STARTTXN, Int32Value(1));
  connection.SendRequest();
  EMolvexEngineError lost = Raised([&] { connection.ReceiveReply(); });
  EXPECT_EQ(lost.ErrorCode(), MOLVEX_REMOTECOMMLOST);
  EXPECT_THAT(lost.what(), ::testing::EndsWith("The connection to the database server at '127.0.0.1' has been lost"));
  EXPECT_FALSE(connection.Connected);
  // A lost reply drops only the socket: SessionId and LoggedIn stay, so CheckConnected can resume
  // the session.
  EXPECT_EQ(connection.SessionId, kSession);
  EXPECT_TRUE(connection.LoggedIn);

  connection.CheckConnected();
  EXPECT_TRUE(connection.Connected);
  Request(REQUEST_ROLLBACKTXN, Int32Value(1));
  connection.Exchange();
  connection.CheckReplyStatus();

  // A server that will not resume the session: its code, no connection,
  // and the interrupted request still in place.
  connection.Disconnect();
  Request(REQUEST_COMMITTXN, Int32Value(1));
  EXPECT_EQ(Raised([&] { connection.Reconnect(); }).ErrorCode(), MOLVEX_REMOTEINVREQUEST);
  EXPECT_FALSE(connection.Connected);
  EXPECT_EQ(connection.GetRequestCode(), REQUEST_COMMITTXN);
  EXPECT_EQ(Bytes(connection.Request().Data(), connection.Request().Data() + connection.Request().Size()),
            Message(REQUEST_COMMITTXN, {Int32Value(1)}));
  EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST_F(RemoteConnectionTest, ALargeReplyArrivesInChunks) {
  // 199986 bytes of text, plus the 4-byte length of the value and the 10-byte message header, make
  // a 200000-byte reply.
  const std::string data(199986, 'd');
  Handshake().ExpectAny().Send(Message(0, {TextValue(data)}));
  server.Start();
  connection.Connect();
  const int before = probe.Receives;
  Request(REQUEST_GETBLOB);
  connection.Exchange();
  EXPECT_EQ(connection.Reply().Size(), 200000u);
  // The length, then at least four reads of at most 64 KiB.
  EXPECT_GE(probe.Receives - before, 5);
  EXPECT_EQ(connection.ReadReplyText(200000), data);
  EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST_F(RemoteConnectionTest, CompressedRequestsAndReplies) {
  // Compression is asked for in the handshake, so the 3000-byte name must go out in fewer than 100
  // bytes.
  connection.CompressionOff = false;
  const std::string name(3000, 'n');
  Handshake(30400, false).ExpectAny().Send(CompressedMessage(0, {ByteValue(1), TextValue(name)}));
  server.Start();
  connection.Connect();
  Request(REQUEST_TABLEEXISTS, TextValue(name));
  connection.Exchange();
  EXPECT_THAT(server.Finish(), IsEmpty());

  // Index 1 is the second message the server got; index 0 is the handshake.
  const Bytes sent = server.Received().at(1);
  EXPECT_LT(sent.size(), 100u);
  EXPECT_EQ(InflatePayload(sent), TextValue(name));
  // The 10-byte header, the 5-byte bool value and the 3004-byte text value, each value carrying
  // its 4-byte length.
  EXPECT_EQ(connection.Reply().Size(), 10u + 5u + 3004u);
  EXPECT_TRUE(connection.ReadReplyBool());
  EXPECT_EQ(connection.ReadReplyText(3000), name);
}

TEST_F(RemoteConnectionTest, RepliesThatLieAboutLengthsAreRefused) {
  Bytes huge = Message(0);
  // The first four bytes are the message's total length: huge sets one far above the cap, and tiny
  // sets 5, below the header.
  huge[0] = 0xF0, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0xFF;
  Bytes tiny = Message(0);
  tiny[0] = 5;
  // A 2 MiB text that inflates past the connection's 1 MiB MaxMessageSize.
  const Bytes inflatesPastCap = CompressedMessage(0, {TextValue(std::string(2 << 20, 'z'))});
  struct Row {
    const char* name;
    Bytes reply;
    bool compressed;
    std::uint16_t error;
  };
  const Row rows[] = {
      {"total length above the cap", huge, false, MOLVEX_REMOTECOMMLOST},
      {"total length below the header", tiny, false, MOLVEX_REMOTECOMMLOST},
      {"decompressed size above the cap", inflatesPastCap, true, MOLVEX_UNCOMPRESS},
  };
  for (const Row& row : rows) {
    TScriptedServer script;
    script.Accept().Expect(ConnectParamsRequest(!row.compressed)).Send(ConnectReply(kSession));
    script.ExpectAny().Send(row.reply);
    script.Start();
    TRemoteConnection c;
    c.RemotePort = script.port();
    c.CompressionOff = !row.compressed;
    c.MaxMessageSize = 1 << 20;
    c.Connect();
    c.SetRequestCode(REQUEST_GETBLOB);
    c.InitRequest();
    c.FinishRequest();
    c.SendRequest();
    EMolvexEngineError e = Raised([&] { c.ReceiveReply(); });
    EXPECT_EQ(e.ErrorCode(), row.error) << row.name;
    EXPECT_EQ(e.ServerName(), "127.0.0.1") << row.name;
    EXPECT_FALSE(c.Connected) << row.name;
    // The reply buffer must not grow past the cap before a false length is caught.
    EXPECT_LE(c.Reply().Capacity(), std::size_t{1} << 20) << row.name;
    EXPECT_THAT(script.Finish(), IsEmpty()) << row.name;
  }
}

TEST_F(RemoteConnectionTest, ErrorRepliesCarryTheServerNameAndSixContextTexts) {
  // The script queues a full error reply, a reply with only a code, and a good reply holding "ok"
  // and 9.
  Handshake()
      .ExpectAny()
      .Send(ErrorReply(MOLVEX_REMOTENOTAUTH, {"ann", "Main", "refs", "Title", "ByTitle", "detail"}))
      .ExpectAny()
      .Send(Message(MOLVEX_REMOTENODB))
      .ExpectAny()
      .Send(Message(0, {TextValue("ok"), Int32Value(9)}));
  server.Start();
  connection.Connect();

  Request(REQUEST_OPENDATADIR, TextValue("Main"));
  connection.Exchange();
  EMolvexEngineError full = Raised([&] { connection.CheckReplyStatus(); });
  EXPECT_EQ(full.ErrorCode(), MOLVEX_REMOTENOTAUTH);
  EXPECT_THAT(full.what(), ::testing::EndsWith("The user 'ann' is not authorized to perform this operation with the "
                                               "database 'Main' on the database server at '127.0.0.1'"));
  const char* const context[] = {"127.0.0.1", "ann", "Main", "refs", "Title", "ByTitle", "detail"};
  // Slot 0 holds the server name and the other slots hold the reply's six texts in order.
  for (int slot = 0; slot < ecSlotCount; ++slot) EXPECT_EQ(full.Context(slot), context[slot]);

  // A short error reply still reports the server's code.
  Request(REQUEST_OPENDATADIR, TextValue("Main"));
  connection.Exchange();
  EMolvexEngineError bare = Raised([&] { connection.CheckReplyStatus(); });
  EXPECT_EQ(bare.ErrorCode(), MOLVEX_REMOTENODB);
  EXPECT_EQ(bare.ServerName(), "127.0.0.1");

  // Reading a value that does not fit its reader.
  Request(REQUEST_OPENDATADIR, TextValue("Main"));
  connection.Exchange();
  connection.CheckReplyStatus();
  // A reader that refuses a value leaves the read position where it was, since the next reader
  // still gets "ok".
  EXPECT_EQ(Raised([&] { connection.ReadReplyText(1); }).ErrorCode(), MOLVEX_UNCOMPRESS);
  EXPECT_EQ(connection.ReadReplyText(), "ok");
  EXPECT_EQ(Raised([&] { connection.ReadReplyWord(); }).ErrorCode(), MOLVEX_UNCOMPRESS);
  // ReadReplyInt64 accepts the four-byte value 9; nothing is left after it, so ReadReplyInt32
  // raises.
  EXPECT_EQ(connection.ReadReplyInt64(), 9);
  EXPECT_EQ(Raised([&] { connection.ReadReplyInt32(); }).ErrorCode(), MOLVEX_UNCOMPRESS);
  EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST_F(RemoteConnectionTest, LogoutSendsItsRequestAndDisconnects) {
  // The script sends no reply to REQUEST_LOGOUT and only expects the socket to close.
  Handshake().Expect(Message(REQUEST_LOGOUT)).ExpectClosed();
  server.Start();
  connection.Connect();
  connection.LoggedIn = true;
  connection.Logout();
  EXPECT_FALSE(connection.LoggedIn);
  EXPECT_FALSE(connection.Connected);
  EXPECT_THAT(server.Finish(), IsEmpty());
  connection.Logout();  // not connected: nothing
}

}  // namespace remote_connection_test
}  // namespace molvex
