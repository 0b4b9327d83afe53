// A remote session against the loopback server: activation over a LAN or
// the internet (compression off or on), the login through OnRemoteLogin,
// a remote database opened by its RemoteDatabase name, queries with
// parameters, passwords kept out of every trace and error text, the
// logout on deactivation, and a cancelled edit releasing the record's
// open BLOB values.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_table.h"
#include "engine/components/tests/components_helpers.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/support/engine_error.h"
#include "platform/data/fields/field.h"
#include "testing/temp_dir.h"

namespace molvex {
namespace {

using lumora::testing::TLoopbackEngineServer;

constexpr const char* kLoginPassword = "login-pw-7";
constexpr const char* kTablePassword = "table-pw-3";

// Runs statements on the server's directory through a local session of
// its own.
void RunLocal(const std::string& directory, const std::vector<std::string>& statements) {
  TDataSession session;
  session.SetSleepFunction([](std::uint32_t) {});
  TDataDirectory* database = session.OpenDirectory("", directory, false);
  for (const std::string& text : statements) {
    sql::TQueryStatement statement(database);
    statement.Prepare(text);
    statement.Run();
  }
}

class RemoteSessionBench {
 public:
  RemoteSessionBench(std::int64_t version, TRemoteType type) : Server(version) {
    const std::string directory = Dir.path().string() + "/";
    RunLocal(directory, {"CREATE TABLE refs (ID INTEGER, Title CHAR(40), Year INTEGER, Notes BLOB(1,1), "
                         "PRIMARY KEY (ID))",
                         "INSERT INTO refs (ID, Title, Year, Notes) VALUES (1, 'One', 1991, 'first')",
                         "INSERT INTO refs (ID, Title, Year, Notes) VALUES (2, 'Two', 1992, 'second')",
                         "INSERT INTO refs (ID, Title, Year, Notes) VALUES (3, 'Three', 1993, 'third')"});
    Server.AddDatabase("Main", directory);
    Session.SetSessionName("RemoteS");
    Session.SetSessionType(stRemote);
    Session.SetRemoteType(type);
    Session.SetRemotePort(static_cast<std::int32_t>(Server.port()));
    Session.SetRemoteTrace(true);
    Session.OnRemoteTrace = [this](lumora::TObject*, const std::string& text) { Texts.push_back(text); };
    Session.OnRemoteLogin = [this](lumora::TObject*, std::string& user, std::string& password, bool& go) {
      ++Logins;
      user = "reader";
      password = kLoginPassword;
      go = true;
    };
    Database = std::make_unique<TMolvexDatabase>(&Session);
    Database->SetDatabaseName("Data");
  }

  std::unique_ptr<TMolvexQuery> Query(const std::string& text) {
    auto query = std::make_unique<TMolvexQuery>();
    query->SetSessionName("RemoteS");
    query->SetDatabaseName("Data");
    query->SetSQLText(text);
    return query;
  }

  // The message of whatever run raises ("" when nothing), kept among the
  // texts that must not show a password.
  std::string ErrorOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const std::exception& e) {
      Texts.push_back(e.what());
      return e.what();
    }
    return "";
  }

  int Count(std::uint16_t code) const {
    const std::vector<std::uint16_t> requests = Server.Requests();
    return static_cast<int>(std::count(requests.begin(), requests.end(), code));
  }

  lumora::testing::TempDir Dir;
  TLoopbackEngineServer Server;
  TMolvexSession Session;
  std::unique_ptr<TMolvexDatabase> Database;
  std::vector<std::string> Texts;
  int Logins = 0;
};

struct RemoteSessionTest : testing::ComponentsTest, ::testing::WithParamInterface<TRemoteType> {};

TEST_P(RemoteSessionTest, ActivatesLogsInRunsQueriesAndLogsOut) {
  RemoteSessionBench bench(32800, GetParam());
  // Trailing backslashes and blanks go; the server gets the plain name.
  bench.Database->SetRemoteDatabase(" Main\\\\ ");
  EXPECT_EQ(bench.Database->RemoteDatabase(), "Main");
  bench.Session.SetActive(true);
  ASSERT_NE(bench.Session.EngineSession(), nullptr);
  EXPECT_TRUE(bench.Session.EngineSession()->Remote());
  EXPECT_EQ(bench.Session.EngineSession()->CompressionOff(), GetParam() == rtLAN);
  EXPECT_EQ(bench.Logins, 1);
  const auto logins = bench.Server.RequestMessages(REQUEST_LOGIN);
  ASSERT_EQ(logins.size(), 1u);
  const std::string login(logins[0].begin(), logins[0].end());
  EXPECT_NE(login.find("reader"), std::string::npos);
  EXPECT_NE(login.find(kLoginPassword), std::string::npos);
  EXPECT_EQ(bench.Count(REQUEST_SESSIONPARAMS), 1);

  auto query = bench.Query("SELECT ID, Title FROM refs WHERE Year > :y ORDER BY ID");
  query->ParamByName("y").SetAsInteger(1991);
  query->Open();
  std::vector<std::string> titles;
  for (query->First(); !query->Eof(); query->Next()) titles.push_back(query->FieldByName("Title")->AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Two", "Three"}));
  query->Close();
  query->ParamByName("y").SetAsInteger(1992);
  query->Open();
  EXPECT_EQ(query->FieldByName("ID")->AsInteger(), 3);
  query->Close();

  auto insert = bench.Query("INSERT INTO refs (ID, Title, Year) VALUES (:id, :title, 2001)");
  insert->ParamByName("id").SetAsInteger(4);
  insert->ParamByName("title").SetAsString("Four");
  insert->ExecSQL();
  EXPECT_EQ(insert->RowsAffected(), 1);

  // A table password in a statement, in the session's list and in a
  // failed statement's reply: none of it in a trace or a message.
  bench.Query("CREATE TABLE vault (ID INTEGER, PRIMARY KEY (ID) ENCRYPTED WITH '" + std::string(kTablePassword) +
              "')")
      ->ExecSQL();
  bench.Session.AddPassword(kTablePassword);
  auto vault = bench.Query("SELECT * FROM vault");
  vault->Open();
  EXPECT_TRUE(vault->Eof());
  vault->Close();
  EXPECT_NE(bench.ErrorOf([&] { bench.Query("SELECT * FROM missing_table")->Open(); }), "");
  EXPECT_NE(bench.ErrorOf([&] { bench.Query("SELECT FROM WHERE")->Open(); }), "");

  bench.Session.SetActive(false);
  EXPECT_EQ(bench.Session.EngineSession(), nullptr);
  // The logout has no reply: the server's thread may still be reading it.
  for (int i = 0; i < 500 && bench.Count(REQUEST_LOGOUT) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(bench.Count(REQUEST_LOGOUT), 1);
  ASSERT_FALSE(bench.Texts.empty());
  for (const std::string& text : bench.Texts) {
    EXPECT_EQ(text.find(kLoginPassword), std::string::npos) << text;
    EXPECT_EQ(text.find(kTablePassword), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(RemoteTypes, RemoteSessionTest, ::testing::Values(rtLAN, rtInternet),
                         [](const auto& info) { return info.param == rtLAN ? "LAN" : "Internet"; });

using RemoteCancelTest = testing::ComponentsTest;

TEST_F(RemoteCancelTest, ACancelledEditReleasesTheRecordsOpenBlobValuesUnchanged) {
  RemoteSessionBench bench(31100, rtLAN);
  bench.Database->SetRemoteDatabase("Main");
  bench.Session.SetActive(true);
  TMolvexTable table;
  table.SetSessionName("RemoteS");
  table.SetDatabaseName("Data");
  table.SetTableName("refs");
  table.Open();
  table.Edit();
  table.FieldByName("Notes")->SetAsString("changed, then cancelled");
  const int allBefore = bench.Count(REQUEST_FREEALLBLOBS);
  table.Cancel();
  // The record's own value goes back to the server; no request drops every
  // value of the cursor.
  EXPECT_EQ(bench.Count(REQUEST_FREEALLBLOBS), allBefore);
  EXPECT_GE(bench.Count(REQUEST_FREEBLOB), 1);
  EXPECT_EQ(table.FieldByName("Notes")->AsString(), "first");
  table.Close();
  bench.Session.SetActive(false);
}

}  // namespace
}  // namespace molvex
