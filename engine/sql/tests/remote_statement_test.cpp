// Statements on a remote database: the request bytes of create, prepare,
// parameters, execute and free for each server version against a scripted
// server; the same statements run locally and through the loopback server;
// server callbacks; repeats after a lost connection; reply values that do
// not fit.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/remote_session.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"

namespace molvex::sql {
namespace remote_statement_test {

using lumora::testing::Bytes;
using lumora::testing::ByteValue;
using lumora::testing::ConnectParamsRequest;
using lumora::testing::ConnectReply;
using lumora::testing::Int32Value;
using lumora::testing::Int64Value;
using lumora::testing::Message;
using lumora::testing::ReconnectRequest;
using lumora::testing::SqlBench;
using lumora::testing::SqlColumn;
using lumora::testing::SqlRows;
using lumora::testing::TextValue;
using lumora::testing::TLoopbackEngineServer;
using lumora::testing::TScriptedServer;
using lumora::testing::TSocketProbe;
using lumora::testing::Value;
using lumora::testing::WordValue;

// Ids the scripted server hands out: the session in the connect reply, the database handle for the
// open and the statement handle for the create. Every request that names the statement must carry
// `kStatement`.
constexpr std::int32_t kSession = 4;
constexpr std::int32_t kHandle = 3;
constexpr std::int32_t kStatement = 9;

// Sends a double as its raw 8-byte image, in the same layout as a 64-bit integer value, as the
// execute reply's elapsed time expects.
Bytes DoubleValue(double v) {
  std::int64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return Int64Value(bits);
}

// Builds a parameter descriptor named `p<number>` at the given offset in the parameter buffer.
TFieldDesc Param(std::uint16_t number, std::uint8_t type, std::uint8_t subType, std::uint8_t size,
                 std::uint16_t offset) {
  TFieldDesc desc;
  desc.SetFieldNumber(number);
  desc.SetFieldName("p" + std::to_string(number));
  desc.SetDataType(type);
  desc.SetSubType(subType);
  desc.SetPhysicalSize(size);
  desc.SetFieldOffset(offset);
  return desc;
}

// One integer parameter and one memo parameter: an integer slot (null
// byte, 4 bytes) at 0 and a BLOB slot (null byte, length, value-list
// index) at 5.
struct TTwoParameters {
  // The integer slot takes bytes 0 to 4 and the BLOB slot bytes 5 to 13, which is why the buffer
  // holds 14 bytes.
  std::vector<TFieldDesc> Descriptors = {Param(1, dtInteger, 0, 4, 0), Param(2, dtBlob, stMemo, 8, 5)};
  std::vector<std::uint8_t> Buffer = std::vector<std::uint8_t>(14, 0);
  std::vector<std::string> Blobs = {"memo text"};
  TTwoParameters() {
    // Byte 0 is set to 1 and the integer 5 is written at bytes 1 to 4.
    Buffer[0] = 1;
    PutLEInt32(Buffer.data() + 1, 5);
    // The BLOB slot's first byte is set to 1, the length 9 (the size of "memo text") goes at bytes
    // 6 to 9, and index 0 into `Blobs` goes at bytes 10 to 13.
    Buffer[5] = 1;
    PutLE32(Buffer.data() + 6, 9);
    PutLE32(Buffer.data() + 10, 0);
  }
  // The block as the client must send it.
  std::vector<Bytes> Block() const {
    // The count word comes first, then each descriptor image, then each slot at its physical size
    // plus one (5 and 9 bytes). The memo's bytes follow because its slot's first byte is nonzero.
    // This is the order ReadParameters in the loopback handlers reads.
    std::vector<Bytes> v = {WordValue(2)};
    std::uint8_t image[kFieldDescSize];
    for (const TFieldDesc& d : Descriptors) {
      d.Store(image);
      v.push_back(Value(image, kFieldDescSize));
    }
    v.push_back(Value(Buffer.data(), 5));
    v.push_back(Value(Buffer.data() + 5, 9));
    v.push_back(TextValue("memo text"));
    return v;
  }
};

// Takes `a` by value so calls can nest, as the execute expectations do.
std::vector<Bytes> Join(std::vector<Bytes> a, const std::vector<Bytes>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A remote session connected (without a login) to a scripted server whose
// handshake and database open the script starts with.
class ScriptedStatement {
 public:
  // Scripts the three exchanges that `Start` triggers: the connect, the database open from
  // `OpenDirectory`, and the statement create from the TQueryStatement constructor. A test adds
  // its own exchanges after these and only then calls `Start`.
  explicit ScriptedStatement(std::int64_t version) : version_(version) {
    server.Accept()
        .Expect(ConnectParamsRequest())
        .Send(ConnectReply(kSession, version))
        .Expect(Message(REQUEST_OPENDATADIR, {TextValue("Main")}))
        .Send(Message(0, {Int32Value(kHandle)}))
        .Expect(Message(REQUEST_CREATESTMT, {Int32Value(kHandle)}))
        .Send(Message(0, {Int32Value(kStatement)}));
  }

  void Start(TSocketProbe* probe = nullptr) {
    server.Start();
    session.SetRemote(true);
    session.SetRemotePort(server.port());
    session.SetRemoteTimeout(2);
    auto link = std::make_unique<TRemoteSession>(session);
    // The probe's factory replaces the connection's sockets, so a chosen send can be made to fail.
    if (probe != nullptr) link->Connection().SetSocketFactory(probe->Factory());
    link->Connect();
    session.SetRemoteLink(std::move(link));
    database = session.OpenDirectory("Main", "", false);
    statement = std::make_unique<TQueryStatement>(database);
  }

  TScriptedServer server;
  TDataSession session;
  TDataDirectory* database = nullptr;
  std::unique_ptr<TQueryStatement> statement;

 private:
  std::int64_t version_;
};

// The fields go in the order ServePrepare reads them: handle, text length, text, live flag and
// maximum rows. A maximum of -1 is the default.
Bytes PrepareRequest(std::string_view text, bool live = false, std::int32_t rows = -1) {
  return Message(REQUEST_PREPARESTMT, {Int32Value(kStatement), Int32Value(static_cast<std::int32_t>(text.size())),
                                       TextValue(text), ByteValue(live ? 1 : 0), Int32Value(rows)});
}

// kind, live A, live B; select star from 30600; the parameter count from
// 32800.
std::vector<Bytes> PrepareReply(std::int64_t version, std::uint8_t kind, std::int32_t parameters) {
  // Every flag is zero. For example, 30500 gives 3 values, 30600 gives 4, and 32800 gives 5 with
  // the count.
  std::vector<Bytes> v = {ByteValue(kind), ByteValue(0), ByteValue(0)};
  if (version >= 30600) v.push_back(ByteValue(0));
  if (version >= 32800) v.push_back(Int32Value(parameters));
  return v;
}

// A server callback message whose first value is the code word.
Bytes Callback(std::uint16_t code, std::vector<Bytes> values = {}) {
  values.insert(values.begin(), WordValue(code));
  return Message(MOLVEX_REMOTECALLBACK, values);
}

class RemoteStatementWire : public ::testing::TestWithParam<std::int64_t> {};

// Only the reply's fields are checked against the statement, so one script covers both the INSERT
// wire layout and the bookkeeping for every version.
TEST_P(RemoteStatementWire, CreatePrepareExecuteFreeTravelAsLaidOut) {
  const std::int64_t version = GetParam();
  const std::string text = "INSERT INTO refs (Id, Note) VALUES (?, ?)";
  const TTwoParameters params;
  ScriptedStatement bench(version);
  bench.server.Expect(PrepareRequest(text)).Send(Message(0, PrepareReply(version, skInsert, 2)));
  // Before 30900 the parameters go ahead in a request of their own, from
  // 30900 inside the execute; the last value says no progress is wanted.
  if (version < 30900) {
    bench.server.Expect(Message(REQUEST_SETSTMTPARAMS, Join({Int32Value(kStatement)}, params.Block())))
        .Send(Message(0));
    bench.server.Expect(Message(REQUEST_EXECUTESTMT, {Int32Value(kStatement), ByteValue(0)}));
  } else {
    bench.server.Expect(
        Message(REQUEST_EXECUTESTMT, Join(Join({Int32Value(kStatement)}, params.Block()), {ByteValue(0)})));
  }
  // The reply carries the elapsed time and the affected rows. The free is expected when
  // `bench.statement` is reset below.
  bench.server.Send(Message(0, {DoubleValue(0.25), Int32Value(1)}))
      .Expect(Message(REQUEST_FREESTMT, {Int32Value(kStatement)}))
      .Send(Message(0));
  bench.Start();

  TQueryStatement& statement = *bench.statement;
  EXPECT_EQ(statement.RemoteHandle, kStatement);
  statement.Prepare(text);
  EXPECT_EQ(statement.Kind, skInsert);
  // Servers before 32800 send no parameter count, and the statement then reports -1.
  EXPECT_EQ(statement.ParameterCount(), version >= 32800 ? 2 : -1);
  EXPECT_EQ(statement.Run(params.Descriptors, params.Buffer, params.Blobs), nullptr);
  EXPECT_DOUBLE_EQ(statement.Elapsed, 0.25);
  EXPECT_EQ(statement.AffectedRows, 1);
  bench.statement.reset();
  const std::vector<std::string> problems = bench.server.Finish();
  // gtest evaluates the streamed message only on failure, so `front()` is only reached when there
  // are problems.
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// Each threshold (30600, 30900 and 32800) has a version on each side of it.
INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteStatementWire, ::testing::Values(30500, 30600, 30900, 32800));

// --- Callbacks and repeats against scripted replies -------------------------------

TEST(RemoteStatementCallbacks, NotificationsReachTheHookAndUnknownCodesArePassedOver) {
  ScriptedStatement bench(30900);
  // The callbacks arrive before the prepare reply. Code 14 values reach the hook, while code 99
  // and its values are read past. `ExpectAny` takes the free sent on reset.
  bench.server.Expect(PrepareRequest("DELETE FROM refs"))
      .Send(Callback(14, {Int32Value(42)}))
      .Send(Callback(99, {Int32Value(7), TextValue("ignored")}))
      .Send(Callback(14, {Int32Value(-3)}))
      .Send(Message(0, PrepareReply(30900, skDelete, 0)))
      .ExpectAny()
      .Send(Message(0));
  bench.Start();
  std::vector<std::int32_t> seen;
  bench.statement->NotificationHook = [&](std::int32_t n) { seen.push_back(n); };
  bench.statement->Prepare("DELETE FROM refs");
  EXPECT_EQ(seen, (std::vector<std::int32_t>{42, -3}));
  EXPECT_EQ(bench.statement->Kind, skDelete);
  bench.statement.reset();
  EXPECT_TRUE(bench.server.Finish().empty());
}

TEST(RemoteStatementCallbacks, KindCallbackAfterATransactionStatementMirrorsTheTransaction) {
  // A script START TRANSACTION; DELETE ...: the server announces the
  // DELETE once the START TRANSACTION has run.
  ScriptedStatement bench(30600);
  const std::string text = "START TRANSACTION; DELETE FROM refs";
  // At 30600 the execute carries no parameter block, only the handle and the progress byte.
  // Callback 13 announces the script's next statement with its kind and flags before the first
  // execute's reply.
  bench.server.Expect(PrepareRequest(text))
      .Send(Message(0, PrepareReply(30600, skStartTransaction, 0)))
      .Expect(Message(REQUEST_EXECUTESTMT, {Int32Value(kStatement), ByteValue(0)}))
      .Send(Callback(13, {ByteValue(skDelete), ByteValue(0), ByteValue(0), ByteValue(0)}))
      .Send(Message(0, {DoubleValue(0), Int32Value(3)}))
      .Expect(Message(REQUEST_EXECUTESTMT, {Int32Value(kStatement), ByteValue(0)}))
      .Send(Message(0, {DoubleValue(0), Int32Value(0)}))
      .ExpectAny()
      .Send(Message(0));
  bench.Start();
  TQueryStatement& statement = *bench.statement;
  statement.Prepare(text);
  EXPECT_FALSE(bench.database->InTransaction());
  statement.Run();
  EXPECT_TRUE(bench.database->InTransaction());
  EXPECT_EQ(statement.Kind, skDelete);
  // The affected rows are the 3 of the execute reply, now reported under the DELETE's kind.
  EXPECT_EQ(statement.AffectedRows, 3);
  // The next run starts again from the script's first statement: already
  // in a transaction, the record stays as it is.
  statement.Run();
  EXPECT_TRUE(bench.database->InTransaction());
  EXPECT_EQ(statement.Kind, skStartTransaction);
  bench.statement.reset();
  EXPECT_TRUE(bench.server.Finish().empty());
}

TEST(RemoteStatementRepeats, AnExecuteThatReachedTheServerIsNotSentAgain) {
  ScriptedStatement bench(30900);
  bench.server.Expect(PrepareRequest("DELETE FROM refs"))
      .Send(Message(0, PrepareReply(30900, skDelete, 0)))
      .Expect(Message(REQUEST_EXECUTESTMT, {Int32Value(kStatement), WordValue(0), ByteValue(0)}))
      .Drop();
  bench.Start();
  bench.statement->Prepare("DELETE FROM refs");
  EXPECT_EQ(lumora::testing::SqlErrorCode([&] { bench.statement->Run(); }).substr(0, 5), "11276");
  EXPECT_TRUE(bench.server.Finish().empty());
  int executes = 0;
  // Counts the executes the server received. Exactly one means the failed execute was not repeated
  // on a new connection.
  for (const Bytes& m : bench.server.Received()) executes += m.size() >= 6 && m[4] == REQUEST_EXECUTESTMT;
  EXPECT_EQ(executes, 1);
  // The statement's free finds no connection; its failure stays unseen.
  bench.session.SetRemotePort(1);
  bench.statement.reset();
}

TEST(RemoteStatementRepeats, APrepareCutOffWhileSendingIsSentAgainAfterAReconnect) {
  ScriptedStatement bench(30900);
  // Sends: the handshake, the database open, the create; the fourth (the
  // prepare) fails.
  TSocketProbe probe;
  // The failed prepare is sent again after the reconnect, and the server sees it only once in
  // full. `DiscardUntilClosed` swallows whatever the cut-off connection still delivers.
  probe.FailSend = 4;
  bench.server.DiscardUntilClosed()
      .Accept()
      .Expect(ReconnectRequest(kSession))
      .Send(Message(0))
      .Expect(PrepareRequest("DELETE FROM refs"))
      .Send(Message(0, PrepareReply(30900, skDelete, 0)))
      .Expect(Message(REQUEST_FREESTMT, {Int32Value(kStatement)}))
      .Send(Message(0));
  bench.Start(&probe);
  bench.statement->Prepare("DELETE FROM refs");
  EXPECT_EQ(bench.statement->Kind, skDelete);
  bench.statement.reset();
  const std::vector<std::string> problems = bench.server.Finish();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// Reply values longer than where they go raise 15002.
TEST(RemoteStatementReplies, ValuesLongerThanTheirDestinationRaise15002) {
  struct TCase {
    const char* What;
    std::vector<Bytes> Replies;  // after the prepare request
  };
  // Each case breaks one prepare reply value: two bytes where one is read, a kind the client does
  // not know, a flag missing at 30600, a callback code sent as 32 bits, and a notification value
  // sent as 64 bits. All of them must raise 15002.
  const std::vector<TCase> cases = {
      {"kind", {Message(0, {Value("\x02\x00", 2), ByteValue(0), ByteValue(0), ByteValue(0)})}},
      {"live flag", {Message(0, {ByteValue(2), Value("\x00\x00", 2), ByteValue(0), ByteValue(0)})}},
      {"unknown kind", {Message(0, {ByteValue(40), ByteValue(0), ByteValue(0), ByteValue(0)})}},
      {"missing select star", {Message(0, {ByteValue(2), ByteValue(0), ByteValue(0)})}},
      {"callback code", {Message(MOLVEX_REMOTECALLBACK, {Int32Value(14), Int32Value(1)})}},
      {"notification", {Callback(14, {Int64Value(1)})}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ScriptedStatement bench(30600);
    bench.server.Expect(PrepareRequest("INSERT INTO refs (Id) VALUES (1)"));
    for (const Bytes& reply : c.Replies) bench.server.Send(reply);
    bench.Start();
    EXPECT_EQ(lumora::testing::SqlErrorCode([&] { bench.statement->Prepare("INSERT INTO refs (Id) VALUES (1)"); })
                  .substr(0, 5),
              "15002");
    // Only the error code is checked, so Finish's problems are ignored. Pointing the session at
    // port 1 keeps the reset's free from reaching a server.
    bench.server.Finish();
    bench.session.SetRemotePort(1);
    bench.statement.reset();
  }
  // The execute reply's elapsed time and rows.
  for (const Bytes& reply : {Message(0, {Value("123456789", 9), Int32Value(1)}),
                             Message(0, {DoubleValue(1), Int64Value(1)})}) {
    ScriptedStatement bench(30600);
    bench.server.Expect(PrepareRequest("DELETE FROM refs"))
        .Send(Message(0, PrepareReply(30600, skDelete, 0)))
        .ExpectAny()
        .Send(reply);
    bench.Start();
    bench.statement->Prepare("DELETE FROM refs");
    EXPECT_EQ(lumora::testing::SqlErrorCode([&] { bench.statement->Run(); }).substr(0, 5), "15002");
    bench.server.Finish();
    bench.session.SetRemotePort(1);
    bench.statement.reset();
  }
}

// --- Through the loopback server ------------------------------------------------------

// refs: Id (primary), Name, Year; 120 rows, so that progress reports come.
void MakeRefs(SqlBench& bench) {
  std::vector<lumora::testing::SqlRow> rows;
  for (int i = 1; i <= 120; ++i) {
    // Row i gets name `i % 17` and year `1900 + (i * 7) % 120`: Id 1 is name1, 1907, and Id 17 is
    // name0, 2019.
    rows.push_back({i, ("name" + std::to_string(i % 17)).c_str(), 1900 + (i * 7) % 120});
  }
  bench.CreateTable("refs", {{"Id", dtInteger}, {"Name", dtString, 20}, {"Year", dtInteger}}, rows, {1});
}

// A loopback server over a bench of its own and a client session logged in
// to it.
class RemoteBench {
 public:
  // The server serves its own tables as database Main. The client session connects, logs in, sends
  // its parameters and opens Main in that order. `Link` keeps a raw pointer after the session
  // takes ownership of the link.
  explicit RemoteBench(std::int64_t version) : Server(version) {
    MakeRefs(Tables);
    Server.AddDatabase("Main", Tables.Dir.path().string() + "/");
    Session.SetRemote(true);
    Session.SetRemotePort(Server.port());
    Session.SetRemoteTimeout(5);
    auto link = std::make_unique<TRemoteSession>(Session);
    Link = link.get();
    Session.SetRemoteLink(std::move(link));
    Link->Connect();
    Session.SetRemoteUser("reader");
    Session.SetRemotePassword("secret");
    Link->Login();
    Link->SendSessionParams();
    Database = Session.OpenDirectory("Main", "", false);
  }

  SqlBench Tables{false};
  TLoopbackEngineServer Server;
  TDataSession Session;
  TRemoteSession* Link = nullptr;
  TDataDirectory* Database = nullptr;
};

struct TSuiteStep {
  const char* Sql;
  std::vector<std::int32_t> Parameters;  // integers
  bool Live = false;
};

// What one step gives: the rows of a SELECT (or none), the affected rows.
struct TOutcome {
  SqlRows Rows;
  std::int32_t Affected = 0;
  std::uint8_t Kind = 0;
  // A result's columns: name and qualified name.
  std::vector<std::string> Columns;
};

// Each step uses a fresh statement. Its integer parameters are packed as consecutive 5-byte slots,
// each a 1 followed by the value, so two parameters sit at offsets 0 and 5 in a 10-byte buffer.
std::vector<TOutcome> RunSuite(TDataDirectory* database, const std::vector<TSuiteStep>& steps,
                               std::vector<std::string>* names = nullptr) {
  std::vector<TOutcome> out;
  for (const TSuiteStep& step : steps) {
    SCOPED_TRACE(step.Sql);
    TQueryStatement statement(database);
    statement.RequestLive = step.Live;
    statement.Prepare(step.Sql);
    std::vector<TFieldDesc> descs;
    std::vector<std::uint8_t> buffer;
    for (std::size_t i = 0; i < step.Parameters.size(); ++i) {
      descs.push_back(Param(static_cast<std::uint16_t>(i + 1), dtInteger, 0, 4,
                            static_cast<std::uint16_t>(buffer.size())));
      std::uint8_t slot[5] = {1};
      PutLEInt32(slot + 1, step.Parameters[i]);
      buffer.insert(buffer.end(), slot, slot + 5);
    }
    TOutcome outcome;
    TDataCursor* cursor = nullptr;
    try {
      cursor = statement.Run(descs, buffer);
    } catch (const std::exception& e) {
      ADD_FAILURE() << step.Sql << ": " << e.what();
      throw;
    }
    if (cursor != nullptr) {
      outcome.Rows = lumora::testing::SqlReadRows(*cursor);
      for (const TFieldDesc& desc : cursor->FieldDescs) {
        outcome.Columns.push_back(std::string(desc.FieldName()) + "=" + std::string(desc.QualifiedName()));
      }
    }
    outcome.Affected = statement.AffectedRows;
    outcome.Kind = statement.Kind;
    // Local statements record an empty name, so the names are only meaningful for the remote run.
    if (names != nullptr) names->push_back(statement.IsRemote() ? statement.RemoteResultName : "");
    out.push_back(outcome);
  }
  return out;
}

class RemoteStatementLoopback : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RemoteStatementLoopback, TheSuiteGivesTheSameRowsLocallyAndThroughTheServer) {
  const std::vector<TSuiteStep> suite = {
      {"SELECT Id, Name FROM refs WHERE Year > ? AND Id < ? ORDER BY Id", {2000, 60}},
      {"SELECT * FROM refs WHERE Id <= ?", {5}, true},
      {"SELECT Name, Id FROM refs WHERE Id BETWEEN ? AND ?", {10, 14}, true},
      {"SELECT DISTINCT Name FROM refs WHERE Id > ? ORDER BY Name", {100}},
      {"SELECT COUNT(*), MAX(Year) FROM refs WHERE Id > ?", {90}},
      {"INSERT INTO refs (Id, Name, Year) VALUES (?, 'added', ?)", {500, 1999}},
      {"UPDATE refs SET Year = ? WHERE Id > ?", {1850, 115}},
      {"DELETE FROM refs WHERE Id < ?", {4}},
      {"INSERT INTO refs (Id, Name, Year) VALUES (501, 'x', 1); SELECT Id, Year FROM refs WHERE Id > 499", {}},
      {"START TRANSACTION; DELETE FROM refs WHERE Id > 100; ROLLBACK; SELECT COUNT(*) FROM refs", {}},
      {"SELECT Id, Name, Year FROM refs WHERE Id > 110 OR Id = 501", {}},
  };
  // Both benches start from the same MakeRefs rows and run the steps in the same order, so each
  // step sees the earlier steps' changes on both sides.
  SqlBench local(false);
  MakeRefs(local);
  const std::vector<TOutcome> expected = RunSuite(local.Database, suite);
  RemoteBench remote(GetParam());
  std::vector<std::string> names;
  const std::vector<TOutcome> got = RunSuite(remote.Database, suite, &names);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(suite[i].Sql);
    EXPECT_EQ(got[i].Rows, expected[i].Rows);
    EXPECT_EQ(got[i].Affected, expected[i].Affected);
    EXPECT_EQ(got[i].Kind, expected[i].Kind);
  }
  // Live results: the table's own fields qualified on the client (select
  // star from 30600), or the server's descriptors.
  for (std::size_t i : {1, 2}) EXPECT_EQ(got[i].Columns, expected[i].Columns) << suite[i].Sql;
  ASSERT_FALSE(got[1].Columns.empty());
  EXPECT_TRUE(got[1].Columns.front().ends_with(".Id")) << got[1].Columns.front();
  // A live result is named by servers from 30600 on (its database), any
  // other result, and every result of older servers, "Remote_Query".
  EXPECT_EQ(names[0], "Remote_Query");
  EXPECT_EQ(names[1], GetParam() >= 30600 ? "Main" : "Remote_Query");
  EXPECT_EQ(names[3], "Remote_Query");
}

INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteStatementLoopback, ::testing::Values(30500, 30600, 30900, 32800));

TEST(RemoteStatementLoopbackCallbacks, PasswordAndProgressCallbacksAnswerInRequest75) {
  RemoteBench remote(32800);
  // A table only its password opens, made on the server's side.
  {
    // The table is made and filled through the server's own bench. Only the insert needs the
    // password, which is added to that bench's session.
    TQueryStatement create(remote.Tables.Database);
    create.Prepare("CREATE TABLE vault (Id INTEGER, PRIMARY KEY (Id) ENCRYPTED WITH 'hidden9')");
    create.Run();
    TQueryStatement fill(remote.Tables.Database);
    remote.Tables.Session.AddPassword("hidden9");
    fill.Prepare("INSERT INTO vault (Id) VALUES (7)");
    fill.Run();
  }
  TQueryStatement statement(remote.Database);
  int asked = 0;
  statement.PasswordHook = [&](TDataCursor*) {
    // The hook gives the password to the session, which sends it to the
    // server while the server waits for the answer.
    ++asked;
    remote.Session.AddPassword("hidden9");
    return true;
  };
  statement.Prepare("SELECT Id FROM vault");
  // The password callback comes during the prepare, once.
  EXPECT_EQ(asked, 1);
  TDataCursor* result = statement.Run();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(lumora::testing::SqlReadRows(*result), (SqlRows{{"7"}}));

  // Progress: the first report asks to stop; the result keeps what it has.
  TQueryStatement sorted(remote.Database);
  sorted.Prepare("SELECT Id, Name FROM refs ORDER BY Name");
  std::vector<int> percents;
  sorted.ProgressHook = [&](int percent, bool& abort) {
    percents.push_back(percent);
    abort = true;
  };
  TDataCursor* partial = sorted.Run();
  ASSERT_NE(partial, nullptr);
  // The first report stops the fill; the sort's end still reports 100.
  EXPECT_EQ(percents.size(), 2u);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_LT(lumora::testing::SqlReadRows(*partial).size(), 120u);
  const auto answers = remote.Server.RequestMessages(REQUEST_CALLBACKRESPONSE);
  // One answer for the password plus one per progress report. Each carries a 1, since the password
  // hook returns true and the progress hook always asks to stop.
  ASSERT_EQ(answers.size(), 1 + percents.size());
  // Each answer: the header and one 1-byte value.
  const Bytes yes = Message(REQUEST_CALLBACKRESPONSE, {ByteValue(1)});
  for (const Bytes& answer : answers) EXPECT_EQ(answer, yes);
}

TEST(RemoteStatementLoopbackCallbacks, AScriptsTransactionIsMirroredOnTheClient) {
  RemoteBench remote(30900);
  // The first script leaves a transaction open on the client's database. The second script's
  // COMMIT closes it.
  TQueryStatement begin(remote.Database);
  begin.Prepare("START TRANSACTION; UPDATE refs SET Year = 1 WHERE Id = 1");
  begin.Run();
  EXPECT_TRUE(remote.Database->InTransaction());
  TQueryStatement end(remote.Database);
  end.Prepare("UPDATE refs SET Year = 2 WHERE Id = 2; COMMIT");
  end.Run();
  EXPECT_FALSE(remote.Database->InTransaction());
  // The check reads through the server's own bench, showing that both updates were committed.
  TQueryStatement check(remote.Tables.Database);
  check.Prepare("SELECT Id, Year FROM refs WHERE Id < 3 ORDER BY Id");
  EXPECT_EQ(lumora::testing::SqlReadRows(*check.Run()), (SqlRows{{"1", "1"}, {"2", "2"}}));
}

}  // namespace remote_statement_test
}  // namespace molvex::sql
