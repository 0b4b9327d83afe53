/*
 * Tests a TRemoteSession wired into a TDataSession against a TScriptedServer. Each test first
 * scripts the exact requests the server expects and the replies it sends, then calls server.Start
 * and drives the session. The client calls must come in the same order as the script.
 * server.Finish returns the steps that did not match, so an empty result means the whole exchange
 * went as scripted. SetUp attaches the link, Activation scripts the handshake, and Activate
 * performs that handshake in the matching order.
 */
#include "engine/storage/remote_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/engine_error.h"
#include "platform/data/abort.h"

namespace molvex {
namespace remote_session_test {

using lumora::testing::ByteValue;
using lumora::testing::Bytes;
using lumora::testing::ConnectParamsRequest;
using lumora::testing::ConnectReply;
using lumora::testing::ErrorReply;
using lumora::testing::Int32Value;
using lumora::testing::Message;
using lumora::testing::ReconnectRequest;
using lumora::testing::TextValue;
using lumora::testing::TScriptedServer;
using lumora::testing::WordValue;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Session id that the scripted server hands out in ConnectReply and expects back in
// ReconnectRequest; the tests check that session.SessionId() reports it.
constexpr std::int32_t kSession = 11;
// Handle the server returns for an opened directory; every later directory request carries it as
// its first value.
constexpr std::int32_t kHandle = 9;

// Builds the expected REQUEST_SESSIONPARAMS message; only the lock wait time varies between tests
// (100 in the handshake, 250 after SetLockWaitTime(250)).
Bytes SessionParams(std::uint16_t lockWaitTime) {
  return Message(REQUEST_SESSIONPARAMS, {ByteValue(0), ByteValue(0), ByteValue(15), WordValue(lockWaitTime), WordValue(20)});
}

// A remote session as the session component activates it, against the
// scripted server.
class RemoteSessionTest : public ::testing::Test {
 protected:
  // The session owns the link through the unique_ptr it is given; link keeps a non-owning pointer,
  // so it is valid only while session lives.
  void SetUp() override {
    session.SetRemote(true);
    session.SetRemotePort(server.port());
    session.SetRemoteTimeout(2);
    auto owned = std::make_unique<TRemoteSession>(session);
    link = owned.get();
    session.SetRemoteLink(std::move(owned));
  }

  // Handshake with a server that sends no version, a login and the
  // session parameters.
  TScriptedServer& Activation(std::string_view user, std::string_view password) {
    // Returns the server so each test can chain further steps after the handshake.
    return server.Accept()
        .Expect(ConnectParamsRequest())
        .Send(ConnectReply(kSession, 0))
        .Expect(Message(REQUEST_LOGIN, {TextValue(user), TextValue(password)}))
        .Send(Message(0))
        .Expect(SessionParams(100))
        .Send(Message(0));
  }

  // Connect, Login and SendSessionParams must run in this order, because the script expects the
  // connect, login and session-parameter messages in exactly that sequence.
  void Activate() {
    link->Connect();
    link->Login();
    link->SendSessionParams();
  }

  // Declared before session, so session is destroyed first and the server is still there when the
  // link closes.
  TScriptedServer server;
  TDataSession session;
  TRemoteSession* link = nullptr;
};

// Covers every scripted request in turn: lock wait time, open, table names, table existence, a
// committed and a rolled-back transaction, the password calls, close and logout. ExpectClosed
// makes Logout's dropped connection part of the script.
TEST_F(RemoteSessionTest, SessionAndDatabaseRequests) {
  Activation("ann", "pw")
      .Expect(SessionParams(250))
      .Send(Message(0))
      .Expect(Message(REQUEST_OPENDATADIR, {TextValue("Library")}))
      .Send(Message(0, {Int32Value(kHandle)}))
      .Expect(Message(REQUEST_GETTABLENAMES, {Int32Value(kHandle)}))
      .Send(Message(0, {Int32Value(2), TextValue("bib"), TextValue("notes")}))
      .Expect(Message(REQUEST_TABLEEXISTS, {Int32Value(kHandle), TextValue("bib"), ByteValue(1)}))
      .Send(Message(0, {ByteValue(1)}))
      .Expect(Message(REQUEST_STARTTXN, {Int32Value(kHandle)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_COMMITTXN, {Int32Value(kHandle), ByteValue(1), ByteValue(0)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_STARTTXN, {Int32Value(kHandle)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_ROLLBACKTXN, {Int32Value(kHandle)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_ADDPASSWORD, {TextValue("table-pw")}))
      .Send(Message(0))
      .Expect(Message(REQUEST_DELPASSWORD, {TextValue("table-pw")}))
      .Send(Message(0))
      .Expect(Message(REQUEST_DELALLPASSWORDS))
      .Send(Message(0))
      .Expect(Message(REQUEST_CLOSEDATADIR, {Int32Value(kHandle)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_LOGOUT))
      .ExpectClosed();
  server.Start();
  session.SetRemoteUser("ann");
  session.SetRemotePassword("pw");
  Activate();
  EXPECT_TRUE(session.Connected());
  EXPECT_TRUE(session.LoggedIn());
  EXPECT_EQ(session.SessionId(), kSession);
  EXPECT_EQ(session.ServerVersion(), 30300);

  session.SetLockWaitTime(250);          // sent at once
  session.SetLockProtocol(lpOptimistic);  // a 30300 server takes none: nothing sent
  TDataDirectory* database = session.OpenDirectory("Library", "", false);
  EXPECT_EQ(database->RemoteHandle(), kHandle);
  // Prefilled with "stale" to show that GetTableNames replaces the vector's contents instead of
  // appending to it.
  std::vector<std::string> names{"stale"};
  database->GetTableNames(names);
  EXPECT_THAT(names, ElementsAre("bib", "notes"));
  EXPECT_TRUE(database->TableExists("bib", true));
  database->StartTransaction(false);
  database->Commit(true, false, false);
  database->StartTransaction(false);
  database->Rollback(false);
  session.AddPassword("table-pw");
  session.RemovePassword("table-pw");
  session.RemoveAllPasswords();
  // After RemoveAllPasswords no passwords remain locally, matching the single
  // REQUEST_DELALLPASSWORDS the server saw.
  EXPECT_EQ(session.PasswordCount(), 0u);
  session.CloseDirectory(database, false);
  link->Logout();
  EXPECT_FALSE(session.Connected());
  EXPECT_FALSE(session.LoggedIn());
  EXPECT_THAT(server.Finish(), IsEmpty());
}

// No credentials are set on the session, so Login has to ask the callback. The answer must reach
// the server and also be kept in the session.
TEST_F(RemoteSessionTest, TheLoginCallbacksAnswerBecomesTheSessions) {
  Activation("bob", "pw2");
  server.Start();
  int asked = 0;
  link->SetLoginCallback([&](std::string& user, std::string& password) {
    ++asked;
    user = "bob";
    password = "pw2";
    return true;
  });
  Activate();
  // Cleared here because the callback captures the local asked by reference.
  link->SetLoginCallback({});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(session.RemoteUser(), "bob");
  EXPECT_EQ(session.RemotePassword(), "pw2");
  // After login the password is held by the session, not in the link's connection parameters.
  EXPECT_TRUE(link->Connection().RemotePassword.empty());
  EXPECT_THAT(server.Finish(), IsEmpty());
}

// The server rejects the login with MOLVEX_REMOTEINVLOGIN and then expects the connection to be
// closed. Login raises lumora::EAbort and clears both credentials.
TEST_F(RemoteSessionTest, ARejectedLoginEmptiesTheSessionsCredentials) {
  server.Accept()
      .Expect(ConnectParamsRequest())
      .Send(ConnectReply(kSession))
      .Expect(Message(REQUEST_LOGIN, {TextValue("ann"), TextValue("wrong")}))
      .Send(Message(MOLVEX_REMOTEINVLOGIN))
      .ExpectClosed();
  server.Start();
  session.SetRemoteUser("ann");
  session.SetRemotePassword("wrong");
  link->Connect();
  EXPECT_THROW(link->Login(), lumora::EAbort);
  EXPECT_EQ(session.RemoteUser(), "");
  EXPECT_EQ(session.RemotePassword(), "");
  EXPECT_FALSE(session.Connected());
  EXPECT_THAT(server.Finish(), IsEmpty());
}

// The ErrorReply's second string becomes the error's DatabaseName, and the server name is the
// loopback address the session connected to. Reset drops the connection, so the next request must
// first reconnect under kSession.
TEST_F(RemoteSessionTest, ServerErrorsAndLostConnections) {
  Activation("ann", "pw")
      .Expect(Message(REQUEST_OPENDATADIR, {TextValue("Nowhere")}))
      .Send(ErrorReply(MOLVEX_REMOTENODB, {"", "Nowhere", "", "", "", ""}))
      .Expect(Message(REQUEST_OPENDATADIR, {TextValue("Library")}))
      .Send(Message(0, {Int32Value(kHandle)}))
      .Reset()
      .Accept()
      .Expect(ReconnectRequest(kSession))
      .Send(Message(0))
      .Expect(Message(REQUEST_GETTABLENAMES, {Int32Value(kHandle)}))
      .Send(Message(0, {Int32Value(3), TextValue("bib")}))
      .Expect(Message(REQUEST_CLOSEDATADIR, {Int32Value(kHandle)}))
      .Send(ErrorReply(MOLVEX_REMOTEINVREQUEST, {}));
  server.Start();
  session.SetRemoteUser("ann");
  session.SetRemotePassword("pw");
  Activate();

  try {
    session.OpenDirectory("Nowhere", "", false);
    ADD_FAILURE() << "opened";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_REMOTENODB);
    EXPECT_EQ(e.ServerName(), "127.0.0.1");
    EXPECT_EQ(e.DatabaseName(), "Nowhere");
  }
  // A failed open leaves no directory behind in the session.
  EXPECT_TRUE(session.Directories().empty());

  // The server drops the connection after the open; the next request
  // resumes the session under its id. A count of names that the reply
  // does not hold is refused.
  TDataDirectory* database = session.OpenDirectory("Library", "", false);
  std::vector<std::string> names{"stale"};
  try {
    database->GetTableNames(names);
    ADD_FAILURE() << "read";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_UNCOMPRESS);
  }
  // Even when the reply is refused, the stale contents are already gone.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(session.SessionId(), kSession);
  session.CloseDirectory(database, false);  // the server's error is ignored
  EXPECT_TRUE(session.Directories().empty());
  EXPECT_THAT(server.Finish(), IsEmpty());
}

// When a table's local start fails after the server started its
// transaction, the server is told to roll back, and the local failure is
// the one raised, even when that rollback fails too. The next start is a
// clean one.
TEST_F(RemoteSessionTest, AFailedLocalStartRollsTheServerBack) {
  // Three starts are scripted. The first attempt's rollback succeeds and the second attempt's
  // rollback is answered with an error. The third start is the clean one, undone by the final
  // Rollback.
  Activation("ann", "pw")
      .Expect(Message(REQUEST_OPENDATADIR, {TextValue("Library")}))
      .Send(Message(0, {Int32Value(kHandle)}))
      .Expect(Message(REQUEST_STARTTXN, {Int32Value(kHandle)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_ROLLBACKTXN, {Int32Value(kHandle)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_STARTTXN, {Int32Value(kHandle)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_ROLLBACKTXN, {Int32Value(kHandle)}))
      .Send(ErrorReply(MOLVEX_REMOTEINVREQUEST, {}))
      .Expect(Message(REQUEST_STARTTXN, {Int32Value(kHandle)}))
      .Send(Message(0))
      .Expect(Message(REQUEST_ROLLBACKTXN, {Int32Value(kHandle)}))
      .Send(Message(0));
  server.Start();
  session.SetRemoteUser("ann");
  session.SetRemotePassword("pw");
  Activate();
  TDataDirectory* database = session.OpenDirectory("Library", "", false);
  // Zero-initialised so that each slot holds null until OpenTable fills it through its out
  // parameter; 0 is the success result.
  TDataTable* tables[2] = {};
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(database->OpenTable(i == 0 ? "bib" : "notes", true, false, false, false, false, tables[i]), 0);
  TDataTable* bib = tables[0];
  TDataTable* notes = tables[1];

  // The second table fails after the first has started.
  database->SetTableStartHook([&](TDataTable& table) {
    if (&table == notes) RaiseEngineError(MOLVEX_LOCKTIMEOUT, "", "", "", "notes");
  });
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      database->StartTransaction(false);
      ADD_FAILURE() << "started";
    } catch (const EMolvexEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), MOLVEX_LOCKTIMEOUT);
    }
    // After each failed attempt nothing stays in a transaction and bib's header lock is released,
    // including when the server's rollback failed.
    EXPECT_FALSE(database->InTransaction() || bib->InTransaction() || notes->InTransaction());
    EXPECT_FALSE(bib->HeaderLocked());
  }

  // With the hook removed, the start reaches all tables, and Rollback consumes the last scripted
  // REQUEST_ROLLBACKTXN.
  database->SetTableStartHook(nullptr);
  database->StartTransaction(false);
  EXPECT_TRUE(database->InTransaction() && bib->InTransaction() && notes->InTransaction());
  database->Rollback(false);
  EXPECT_THAT(server.Finish(), IsEmpty());
}

}  // namespace remote_session_test
}  // namespace molvex
