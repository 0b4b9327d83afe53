/*
 * Tests TRemoteCursorLink against a scripted server. The tests check which request codes keep the
 * last request and how callback messages arriving during Exchange are dispatched to
 * TRemoteCursorCallbacks. They also cover the answers sent back, both with callbacks set and
 * unset. Finally, they check that a failing callback drops the connection, while a lost connection
 * leads to a reconnect and a resend of the request. The fixture's cursor is only a marker address,
 * which the tests compare for identity.
 */
#include "engine/storage/remote_cursor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/engine_error.h"

namespace molvex {
namespace remote_cursor_test {

using lumora::testing::ByteValue;
using lumora::testing::Bytes;
using lumora::testing::ConnectParamsRequest;
using lumora::testing::ConnectReply;
using lumora::testing::Int32Value;
using lumora::testing::Message;
using lumora::testing::ReconnectRequest;
using lumora::testing::TextValue;
using lumora::testing::TScriptedServer;
using lumora::testing::Value;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// This session id comes back in the connect reply and must appear again in the reconnect request.
constexpr std::int32_t kSession = 3;

// A callback message carries its kind as the first int32, followed by that kind's values.
Bytes Callback(std::int32_t kind, std::initializer_list<Bytes> values = {}) {
  std::vector<Bytes> all = {Int32Value(kind)};
  all.insert(all.end(), values);
  return Message(MOLVEX_REMOTECALLBACK, all);
}

// One byte per flag, which is how the link answers the callbacks that expect a reply.
Bytes Answer(std::initializer_list<std::uint8_t> flags) {
  std::vector<Bytes> values;
  for (std::uint8_t f : flags) values.push_back(ByteValue(f));
  return Message(REQUEST_CALLBACKRESPONSE, values);
}

class RemoteCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection.RemotePort = server.port();
    connection.RemoteTimeout = 2;
    // With a record size of 8, an 8-byte filter record is accepted, while 7 or 9 bytes fail in the
    // failing-callback test.
    link.RecordSize = 8;
  }

  // Returns the script so each test can chain its own exchange after the connect handshake.
  TScriptedServer& Handshake() {
    return server.Accept().Expect(ConnectParamsRequest()).Send(ConnectReply(kSession));
  }

  // Builds a request of the code plus one int32 1, matching the Message(code, {Int32Value(1)})
  // that the scripts expect.
  void Request(std::uint16_t code) {
    connection.SetRequestCode(code);
    connection.InitRequest();
    connection.AddRequestInt32(1);
    connection.FinishRequest();
  }

  TScriptedServer server;
  TRemoteConnection connection;
  int marker = 0;
  // The address is never a real cursor; the callbacks only check that they receive it.
  TDataCursor* const cursor = reinterpret_cast<TDataCursor*>(&marker);
  TRemoteCursorLink link{connection, cursor};
  std::vector<std::string> calls;
};

TEST(RemoteCursor, RequestsThatKeepTheLastRequestHeader) {
  // These codes, 25 in all, must not keep the last request, and every other code up to
  // kLastRequestCode must keep it.
  std::set<int> passed = {17, 31, 32, 38, 39, 75, 83, 84, 85, 120};
  for (int code = 41; code <= 45; ++code) passed.insert(code);
  for (int code = 61; code <= 70; ++code) passed.insert(code);
  for (int code = 0; code <= kLastRequestCode; ++code) {
    EXPECT_EQ(KeepsLastRequest(static_cast<std::uint16_t>(code)), passed.count(code) == 0) << code;
  }
}

// Only the password, filter and data-loss callbacks expect an answer, and the rest are one-way.
// Kind 12 leaves no entry in calls. The final code-0 message ends Exchange with 0 and leaves 99
// for the caller to read.
TEST_F(RemoteCursorTest, EveryCallbackKindIsServed) {
  const Bytes record = {1, 2, 3, 4, 5, 6, 7, 8};
  Handshake()
      .Expect(Message(REQUEST_REPAIRTABLE, {Int32Value(1)}))
      .Send(Callback(scPassword))
      .Expect(Answer({1}))
      .Send(Callback(scFilter, {Value(record.data(), record.size()), Int32Value(5)}))
      .Expect(Answer({1}))
      .Send(Callback(scVerifyProgress, {TextValue("Verifying"), Int32Value(40)}))
      .Send(Callback(scVerifyLog, {TextValue("page 3 mended")}))
      .Send(Callback(scIndexProgress, {Int32Value(10)}))
      .Send(Callback(scCopyProgress, {Int32Value(20)}))
      .Send(Callback(scOptimizeProgress, {Int32Value(30)}))
      .Send(Callback(scRestructureProgress, {Int32Value(50)}))
      .Send(Callback(scDataLoss, {Int32Value(4), TextValue("Title"), ByteValue(0), ByteValue(1)}))
      .Expect(Answer({1, 0}))
      .Send(Callback(scUpgradeProgress, {TextValue("Upgrading"), Int32Value(60)}))
      .Send(Callback(scUpgradeLog, {TextValue("upgraded")}))
      .Send(Callback(12, {Int32Value(1)}))
      .Send(Callback(scProgress15, {Int32Value(70)}))
      .Send(Callback(scProgress16, {Int32Value(80)}))
      .Send(Message(0, {Int32Value(99)}));
  server.Start();

  TRemoteCursorCallbacks& k = link.Callbacks;
  auto seen = [&](TDataCursor* c) { EXPECT_EQ(c, cursor); };
  k.Password = [&](TDataCursor* c) {
    seen(c);
    calls.push_back("password");
    return true;
  };
  k.Filter = [&](TDataCursor* c, const std::uint8_t* r, std::uint32_t n) {
    seen(c);
    // r[7] is the record's last byte (8) and n the trailing int32 (5), so this records "filter 8
    // 5".
    calls.push_back("filter " + std::to_string(r[7]) + " " + std::to_string(n));
    return true;
  };
  auto step = [&](const char* name) {
    return [this, name](TDataCursor*, std::string_view text, int percent) {
      calls.push_back(std::string(name) + " " + std::string(text) + " " + std::to_string(percent));
      return true;
    };
  };
  auto log = [&](const char* name) {
    return [this, name](TDataCursor*, std::string_view text) {
      calls.push_back(std::string(name) + " " + std::string(text));
      return true;
    };
  };
  auto percent = [&](const char* name) {
    return [this, name](TDataCursor*, int value) {
      calls.push_back(std::string(name) + " " + std::to_string(value));
      return true;
    };
  };
  k.VerifyProgress = step("verify");
  k.VerifyLog = log("log");
  k.IndexProgress = percent("index");
  k.CopyProgress = percent("copy");
  k.OptimizeProgress = percent("optimize");
  k.RestructureProgress = percent("restructure");
  // The incoming bytes 0 and 1 arrive as stopAsking false and goOn true, giving "01". Setting them
  // to true and false produces the expected answer {1, 0}.
  k.DataLoss = [&](TDataCursor*, int cause, bool& stopAsking, bool& goOn, std::string_view context) {
    calls.push_back("loss " + std::to_string(cause) + " " + std::string(context) + " " +
                    std::to_string(stopAsking) + std::to_string(goOn));
    stopAsking = true;
    goOn = false;
  };
  k.UpgradeProgress = step("upgrade");
  k.UpgradeLog = log("upgrade log");
  k.Progress15 = percent("p15");
  k.Progress16 = percent("p16");

  connection.Connect();
  Request(REQUEST_REPAIRTABLE);
  EXPECT_EQ(link.Exchange(), 0);
  EXPECT_EQ(connection.ReadReplyInt32(), 99);
  EXPECT_THAT(server.Finish(), IsEmpty());
  EXPECT_THAT(calls, ElementsAre("password", "filter 8 5", "verify Verifying 40", "log page 3 mended", "index 10",
                                 "copy 20", "optimize 30", "restructure 50", "loss 4 Title 01", "upgrade Upgrading 60",
                                 "upgrade log upgraded", "p15 70", "p16 80"));
}

// With no callbacks set, password and filter answer 0, and the 7-byte filter record is not
// checked. Data loss echoes the flags it received ({1, 1}), and progress sends nothing.
TEST_F(RemoteCursorTest, UnsetCallbacksAnswerAsDefaults) {
  Handshake()
      .Expect(Message(REQUEST_GETNEXTRECORD, {Int32Value(1)}))
      .Send(Callback(scPassword))
      .Expect(Answer({0}))
      .Send(Callback(scFilter, {Value("1234567", 7), Int32Value(5)}))  // not read: no filter
      .Expect(Answer({0}))
      .Send(Callback(scDataLoss, {Int32Value(4), TextValue("Title"), ByteValue(1), ByteValue(1)}))
      .Expect(Answer({1, 1}))
      .Send(Callback(scCopyProgress, {Int32Value(20)}))
      .Send(Message(0));
  server.Start();
  connection.Connect();
  Request(REQUEST_GETNEXTRECORD);
  EXPECT_EQ(link.Exchange(), 0);
  EXPECT_THAT(server.Finish(), IsEmpty());
}

// A throwing filter lets its std::runtime_error through, with code staying 0. A wrong-sized or
// missing record raises MOLVEX_UNCOMPRESS instead. In each row the connection ends closed, and
// ExpectClosed shows that no request is sent again.
TEST_F(RemoteCursorTest, AFailingCallbackDropsTheConnectionWithoutARetry) {
  struct Row {
    const char* name;
    Bytes callback;
    bool throws;  // the filter raises; otherwise its record has the wrong size
  };
  const Row rows[] = {
      {"filter raises", Callback(scFilter, {Value("12345678", 8), Int32Value(5)}), true},
      {"record too short", Callback(scFilter, {Value("1234567", 7), Int32Value(5)}), false},
      {"record too long", Callback(scFilter, {Value("123456789", 9), Int32Value(5)}), false},
      {"values missing", Callback(scFilter), false},
  };
  for (const Row& row : rows) {
    // Each row gets its own server, connection and link, so one row's dropped connection cannot
    // affect the next.
    TScriptedServer script;
    script.Accept().Expect(ConnectParamsRequest()).Send(ConnectReply(kSession));
    // The request here carries no int32, so the script accepts any request rather than a fixed
    // message.
    script.ExpectAny().Send(row.callback).ExpectClosed();
    script.Start();
    TRemoteConnection c;
    c.RemotePort = script.port();
    TRemoteCursorLink l(c, cursor);
    l.RecordSize = 8;
    l.Callbacks.Filter = [&](TDataCursor*, const std::uint8_t*, std::uint32_t) -> bool {
      if (row.throws) throw std::runtime_error("filter");
      return true;
    };
    c.Connect();
    c.SetRequestCode(REQUEST_GETNEXTRECORD);
    c.InitRequest();
    c.FinishRequest();
    std::uint16_t code = 0;
    bool other = false;
    try {
      l.Exchange();
    } catch (const EMolvexEngineError& e) {
      code = e.ErrorCode();
    } catch (const std::runtime_error&) {
      other = true;
    }
    EXPECT_EQ(other, row.throws) << row.name;
    EXPECT_EQ(code, row.throws ? 0 : MOLVEX_UNCOMPRESS) << row.name;
    EXPECT_FALSE(c.Connected) << row.name;
    EXPECT_THAT(script.Finish(), IsEmpty()) << row.name;
  }
}

TEST_F(RemoteCursorTest, ALostConnectionAmidCallbacksSendsTheRequestAgain) {
  const Bytes request = Message(REQUEST_GETCURRECORD, {Int32Value(1)});
  // Reset drops the socket after the password answer. The link must then reconnect with the same
  // session id and resend the identical request before the reply carrying 7 arrives.
  Handshake()
      .Expect(request)
      .Send(Callback(scPassword))
      .Expect(Answer({0}))
      .Reset()
      .Accept()
      .Expect(ReconnectRequest(kSession))
      .Send(Message(0))
      .Expect(request)
      .Send(Message(0, {Int32Value(7)}))
      .Expect(Message(REQUEST_FLUSHBUFFERS, {Int32Value(1)}))
      .Send(Message(0));
  server.Start();
  connection.Connect();
  Request(REQUEST_GETCURRECORD);
  EXPECT_EQ(link.Exchange(), 0);
  EXPECT_EQ(connection.ReadReplyInt32(), 7);
  EXPECT_EQ(link.LastRequestCode(), REQUEST_GETCURRECORD);
  // LastRequest holds the first ten bytes of the sent request message.
  EXPECT_EQ(Bytes(link.LastRequest().begin(), link.LastRequest().end()), Bytes(request.begin(), request.begin() + 10));

  // A flush leaves the last request as it was.
  Request(REQUEST_FLUSHBUFFERS);
  EXPECT_EQ(link.Exchange(), 0);
  EXPECT_EQ(link.LastRequestCode(), REQUEST_GETCURRECORD);
  EXPECT_THAT(server.Finish(), IsEmpty());
}

}  // namespace remote_cursor_test
}  // namespace molvex
