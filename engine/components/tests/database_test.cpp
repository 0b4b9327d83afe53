/*
 * Tests how TMolvexDatabase and TMolvexSession handle databases. The tests cover temporary
 * databases shared by name, path normalisation in the setters, refusals while a database is open,
 * name uniqueness, borrowing of a shared engine handle, transaction state, the order in which
 * datasets are disconnected, and name listings. FakeDataSet appends its name to a shared log when
 * it is disconnected, so the tests can assert that order.
 */
#include "engine/components/molvex_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/dataset_binding.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/tests/components_helpers.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "platform/data/strings.h"

namespace molvex {
namespace {

using testing::ComponentsTest;
using testing::DatabaseErrorText;

using DatabaseTest = ComponentsTest;

// A dataset as the databases see it: it records its disconnection and
// unregisters itself.
class FakeDataSet : public TMolvexDataSetBinding {
 public:
  // log_ is a reference to the caller's vector, so that vector must outlive the fake.
  FakeDataSet(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void Connect(TMolvexDatabase& database) {
    database_ = &database;
    database.RegisterDataSet(this);
  }
  // The name is logged before the fake unregisters, so the log shows the order in which the
  // database calls Disconnect.
  void Disconnect() override {
    log_.push_back(name_);
    if (database_) database_->UnregisterDataSet(this);
    database_ = nullptr;
  }
  const std::string& GetSessionName() const override { return sessionName_; }
  void SetSessionName(const std::string& name) override { sessionName_ = name; }
  void AssignSessionName(const std::string& name) override { sessionName_ = name; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  TMolvexDatabase* database_ = nullptr;
  std::string sessionName_;
};

TEST_F(DatabaseTest, OpenDatabaseSharesOneTemporaryComponent) {
  TMolvexSession session;
  session.SetSessionName("Temp");
  session.SetKeepConnections(false);
  TMolvexDatabase* first = session.OpenDatabase("Memory");
  // "Memory" and "memory" give back the same component, so the name lookup ignores case here; each
  // open adds one to UseCount.
  TMolvexDatabase* second = session.OpenDatabase("memory");
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->UseCount(), 2);
  EXPECT_TRUE(first->Temporary());
  EXPECT_TRUE(first->Connected());
  EXPECT_EQ(first->Owner(), &session);
  EXPECT_EQ(first->EngineDatabase()->DirectoryName(), "");  // the in-memory store
  // The first close takes UseCount from 2 to 1, and the database stays findable. The second close
  // frees it because KeepConnections is off.
  session.CloseDatabase(first);
  EXPECT_EQ(session.FindDatabase("Memory"), first);
  session.CloseDatabase(first);
  EXPECT_EQ(session.FindDatabase("Memory"), nullptr);
  EXPECT_EQ(session.DatabaseCount(), 0);

  // With KeepConnections a temporary database stays open unused.
  session.SetKeepConnections(true);
  TMolvexDatabase* kept = session.OpenDatabase("Memory");
  session.CloseDatabase(kept);
  EXPECT_TRUE(kept->Connected());
  EXPECT_EQ(kept->UseCount(), 0);
  // Deactivation frees it.
  session.Close();
  EXPECT_EQ(session.DatabaseCount(), 0);
}

TEST_F(DatabaseTest, WritersKeepPathsAndCheckState) {
  lumora::testing::TempDir dir;
  TMolvexDatabase database;
  EXPECT_EQ(database.Session(), &DefaultSession());
  EXPECT_EQ(database.SessionName(), "Default");
  EXPECT_TRUE(database.KeepConnection());
  EXPECT_EQ(database.EngineVersion(), "3.30");
  // The input is " srv/refs" followed by two backslashes and a space. It comes back as "srv\refs":
  // the surrounding spaces and trailing backslashes are dropped, and the slash becomes a
  // backslash.
  database.SetRemoteDatabase(" srv/refs\\\\ ");
  EXPECT_EQ(database.RemoteDatabase(), "srv\\refs");
  // The local directory goes the other way, and its backslashes become slashes.
  database.SetDirectory("\\data\\db");
  EXPECT_EQ(database.Directory(), "/data/db");
  EXPECT_EQ(DatabaseErrorText([&] { database.Open(); }), "Database name is missing.");
  // A path is refused as a database name, and the message shows it already normalised.
  EXPECT_EQ(DatabaseErrorText([&] { database.SetDatabaseName("\\data\\db"); }),
            "Database name /data/db is not valid.");
  database.SetDatabaseName("Refs");
  database.SetDirectory(dir.path().string());
  database.Open();
  ASSERT_TRUE(database.Connected());
  // The refused change leaves the connection and the old directory as they were.
  EXPECT_EQ(DatabaseErrorText([&] { database.SetDirectory("/elsewhere"); }),
            "Cannot perform this operation on an open database.");
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(database.Directory(), dir.path().string());
  EXPECT_EQ(DatabaseErrorText([&] { database.SetDatabaseName("Other"); }),
            "Cannot perform this operation on an open database.");
  EXPECT_EQ(DatabaseErrorText([&] { database.SetSessionName("Default"); }),
            "Cannot perform this operation on an open database.");

  // Turning KeepConnection off while unused closes it.
  database.SetKeepConnection(false);
  EXPECT_FALSE(database.Connected());
}

TEST_F(DatabaseTest, NamesAreUniqueInASessionUnlessShared) {
  TMolvexDatabase first;
  first.SetDatabaseName("Refs");
  first.Open();
  TMolvexDatabase second;
  // "refs" clashes with the open "Refs" although the case differs.
  EXPECT_EQ(DatabaseErrorText([&] { second.SetDatabaseName("refs"); }), "Database name refs already exists.");
  // A name read from a form is checked when the database opens.
  second.BeginLoading();
  second.SetDatabaseName("Refs");
  second.EndLoading();
  EXPECT_EQ(DatabaseErrorText([&] { second.Open(); }), "Database name Refs already exists.");
  EXPECT_FALSE(second.Connected());
  // The failed open also leaves the name empty.
  EXPECT_EQ(second.DatabaseName(), "");

  // An unused temporary database of that name gives way.
  TMolvexDatabase* temporary = DefaultSession().OpenDatabase("Memory");
  DefaultSession().CloseDatabase(temporary);
  ASSERT_EQ(DefaultSession().FindDatabase("Memory"), temporary);
  TMolvexDatabase named;
  named.SetDatabaseName("Memory");
  // The new component takes the name over, and FindDatabase now returns it instead of the
  // temporary one.
  EXPECT_EQ(DefaultSession().FindDatabase("Memory"), &named);
}

TEST_F(DatabaseTest, SharedHandleIsBorrowedWithAReferenceOfItsOwn) {
  TMolvexDatabase lender;
  lender.SetHandleShared(true);
  lender.SetDatabaseName("Memory");
  lender.Open();
  TMolvexDatabase borrower;
  borrower.SetHandleShared(true);
  borrower.SetDatabaseName("Memory");
  // Both components share their handle under the same name, so the second one borrows the first
  // one's engine database.
  borrower.Open();
  ASSERT_TRUE(borrower.Borrowed());
  TDataDirectory* engine = borrower.EngineDatabase();
  EXPECT_EQ(engine, lender.EngineDatabase());
  // Each component holds its own reference, so closing the lender leaves the count at 1 and the
  // engine database alive.
  EXPECT_EQ(engine->RefCount(), 2u);
  lender.Close();
  // The borrowed engine database is still the session's and usable.
  EXPECT_EQ(engine->RefCount(), 1u);
  std::vector<std::string> names;
  borrower.EngineDatabase()->GetTableNames(names);
  borrower.Close();
  // After the borrower closes, the session holds no engine directories.
  EXPECT_TRUE(DefaultSession().EngineSession()->Directories().empty());
}

TEST_F(DatabaseTest, TransactionsNeedAnOpenDatabaseAndReportTheirState) {
  TMolvexDatabase database;
  database.SetDatabaseName("Memory");
  EXPECT_EQ(DatabaseErrorText([&] { database.StartTransaction(); }),
            "Cannot perform this operation on a closed database.");
  EXPECT_FALSE(database.InTransaction());
  database.Open();
  EXPECT_EQ(DatabaseErrorText([&] { database.Commit(true); }), "Database Memory has no active transaction.");
  EXPECT_EQ(DatabaseErrorText([&] { database.Rollback(); }), "Database Memory has no active transaction.");
  database.StartTransaction();
  EXPECT_TRUE(database.InTransaction());
  EXPECT_EQ(DatabaseErrorText([&] { database.StartTransaction(); }),
            "Database Memory already has an active transaction.");
  database.Commit(true);
  EXPECT_FALSE(database.InTransaction());
  database.StartTransaction();
  database.Rollback();
  EXPECT_FALSE(database.InTransaction());
}

TEST_F(DatabaseTest, CloseDisconnectsRegisteredDataSetsLastFirst) {
  std::vector<std::string> log;
  FakeDataSet a("a", log);
  FakeDataSet b("b", log);
  FakeDataSet c("c", log);
  TMolvexDatabase database;
  database.SetDatabaseName("Memory");
  database.Open();
  a.Connect(database);
  b.Connect(database);
  c.Connect(database);
  database.Close();
  // Datasets are disconnected in reverse order of registration, and each one unregisters as it
  // goes.
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(database.DataSetCount(), 0);
  // Deactivating the session closes its databases and their datasets.
  database.Open();
  a.Connect(database);
  DefaultSession().Close();
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(log.back(), "a");
}

TEST_F(DatabaseTest, SessionListsDatabaseAndTableNames) {
  lumora::testing::TCursorBench bench;
  bench.CreateTable("bib", lumora::testing::CursorTableParams(), 2);
  bench.CreateTable("note", lumora::testing::CursorTableParams(), 1);
  TMolvexSession session;
  session.SetSessionName("Lists");
  session.SetKeepConnections(false);
  TMolvexDatabase refs(&session);
  refs.SetDatabaseName("refs");
  TMolvexDatabase global(&session);
  global.SetDatabaseName("Global");
  TMolvexDatabase* path = session.OpenDatabase(bench.Dir.path().string());
  lumora::TStringList names;
  session.GetDatabaseNames(names);
  // Only the two named components are listed, as Global then refs rather than in creation order;
  // the database opened by path is left out.
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Get(0), "Global");
  EXPECT_EQ(names.Get(1), "refs");
  session.CloseDatabase(path);

  lumora::TStringList tables;
  // The stale entry does not appear in the result, so GetTableNames replaces the list's contents.
  tables.Add("stale");
  session.GetTableNames(bench.Dir.path().string(), tables);
  std::vector<std::string> got;
  for (int i = 0; i < tables.Count(); ++i) got.push_back(tables.Get(i));
  // The engine's order of table names is not asserted, so the names are sorted first.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"bib", "note"}));
  // The database was opened for the listing only.
  EXPECT_EQ(session.FindDatabase(bench.Dir.path().string()), nullptr);
}

}  // namespace
}  // namespace molvex
