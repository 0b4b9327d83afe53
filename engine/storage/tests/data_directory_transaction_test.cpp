// Transactions of a database over the shared tables of its registry.

#include <gtest/gtest.h>

#include <string>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::CreateSampleTable;
using lumora::testing::FileBytes;
using lumora::testing::TempDir;

// A session whose lock loops give up at once and never sleep.
void MakeImpatient(TDataSession& session) {
  session.SetSleepFunction([](std::uint32_t) {});
  session.SetShortLockTiming(2, 0);
  session.SetLockRetryCount(0);
}

// What a cursor's write does: under the write lock, record 1 changed and
// flushed (during a transaction the flush only marks the headers).
void ChangeFirstRecord(TDataTable& table) {
  table.BeginWrite();
  TRecord* record = table.DataFile().GetRecord(nullptr, 1, rdForward, false, false);
  record->GetBuffer()[kRecordHeaderSize + 1] ^= 1;
  record->Modified = true;
  table.DataFile().ReleaseRecord(record);
  table.FlushTable(false, false, false, false, false);
  table.EndWrite();
}

struct Transactions : ::testing::Test {
  TempDir dir;
  TDataSession session;
  TDataDirectory* database = nullptr;

  void SetUp() override {
    MakeImpatient(session);
    for (const char* name : {"A", "B"}) CreateSampleTable(Dir(), name, false, 3);
    database = session.OpenDirectory("Library", dir.path().string(), false);
  }
  std::string Dir() const { return dir.path().string() + "/"; }
  std::string Bytes(const char* table) const { return FileBytes(Dir() + table + ".DAT"); }

  static TDataTable* Open(TDataDirectory& in, const char* name) {
    TDataTable* table = nullptr;
    EXPECT_EQ(in.OpenTable(name, true, false, false, false, false, table), 0) << name;
    return table;
  }
};

TEST_F(Transactions, RollbackLeavesTheFilesAndCommitWritesThem) {
  TDataTable* a = Open(*database, "A");
  TDataTable* b = Open(*database, "B");
  const std::string before[] = {Bytes("A"), Bytes("B")};

  database->StartTransaction(false);
  EXPECT_TRUE(database->InTransaction() && a->InTransaction() && b->InTransaction());
  ChangeFirstRecord(*a);
  ChangeFirstRecord(*b);
  EXPECT_EQ(Bytes("A"), before[0]);
  EXPECT_EQ(Bytes("B"), before[1]);
  database->Rollback(false);
  EXPECT_FALSE(database->InTransaction() || a->InTransaction() || b->InTransaction());
  EXPECT_EQ(Bytes("A"), before[0]);
  EXPECT_EQ(Bytes("B"), before[1]);
  EXPECT_EQ(database->Tables().size(), 2u);  // the cursors still hold them

  database->StartTransaction(false);
  ChangeFirstRecord(*a);
  ChangeFirstRecord(*b);
  database->Commit(true, false, false);
  EXPECT_FALSE(database->InTransaction() || a->InTransaction() || b->InTransaction());
  EXPECT_NE(Bytes("A"), before[0]);
  EXPECT_NE(Bytes("B"), before[1]);
}

TEST_F(Transactions, ATableClosedInsideKeepsItsChangesUntilTheCommit) {
  database->StartTransaction(false);
  TDataTable* a = Open(*database, "A");
  EXPECT_TRUE(a->InTransaction());  // joined at its open
  const std::string before = Bytes("A");
  ChangeFirstRecord(*a);
  ASSERT_EQ(database->ReleaseTable(a, false, true), 0);
  ASSERT_EQ(database->FindTable("A", false), a);
  EXPECT_EQ(a->OpenCount(), 0);
  EXPECT_EQ(Bytes("A"), before);
  // Opened again inside the transaction: the same object with its changes.
  EXPECT_EQ(Open(*database, "A"), a);
  ASSERT_EQ(database->ReleaseTable(a, false, true), 0);

  database->Commit(true, false, false);
  EXPECT_NE(Bytes("A"), before);
  EXPECT_TRUE(database->Tables().empty());
}

TEST_F(Transactions, AFailedStartRollsBackTheTablesStartedBeforeIt) {
  // Another session of this process is in a transaction on B and holds its
  // header lock.
  TDataSession other;
  MakeImpatient(other);
  TDataDirectory* theirs = other.OpenDirectory("Library", dir.path().string(), false);
  Open(*theirs, "B");
  theirs->StartTransaction(false);

  TDataTable* a = Open(*database, "A");
  Open(*database, "B");
  EXPECT_EQ(RaisedCode([&] { database->StartTransaction(false); }), MOLVEX_LOCKTIMEOUT);
  EXPECT_FALSE(database->InTransaction());
  EXPECT_FALSE(a->InTransaction() || a->HeaderLocked());
  // A's header lock was given back: the other session's transaction can
  // take A in.
  EXPECT_TRUE(Open(*theirs, "A")->HeaderLocked());
  theirs->Rollback(false);
}

TEST_F(Transactions, ACommitThatFailsStillEndsTheTransactionOnEveryTable) {
  // Another session reads B: the commit cannot take B's writer range.
  TDataSession other;
  MakeImpatient(other);
  TDataDirectory* theirs = other.OpenDirectory("Library", dir.path().string(), false);
  ASSERT_FALSE(Open(*theirs, "B")->BeginCursorRead());

  TDataTable* a = Open(*database, "A");
  TDataTable* b = Open(*database, "B");
  const std::string before = Bytes("A");
  database->StartTransaction(false);
  ChangeFirstRecord(*a);
  EXPECT_EQ(RaisedCode([&] { database->Commit(true, false, false); }), MOLVEX_LOCKTIMEOUT);
  EXPECT_FALSE(database->InTransaction());
  EXPECT_FALSE(a->InTransaction() || a->HeaderLocked() || a->WriteLocked());
  EXPECT_FALSE(b->InTransaction() || b->HeaderLocked() || b->WriteLocked());
  // A's change of the failed transaction is gone: a later flush outside any
  // transaction does not write it.
  a->FlushTable(false, false, false, false, false);
  EXPECT_EQ(Bytes("A"), before);
}

TEST_F(Transactions, RollbackWithoutATransactionOnlyLetsIdleTablesGo) {
  TDataTable* a = Open(*database, "A");
  TDataTable* b = Open(*database, "B");
  const std::string before[] = {Bytes("A"), Bytes("B")};
  b->Close(false);  // B's last user went without releasing it
  database->Rollback(false);
  EXPECT_EQ(database->Tables().size(), 1u);
  EXPECT_EQ(database->FindTable("A", false), a);
  EXPECT_EQ(database->FindTable("B", false), nullptr);
  EXPECT_EQ(Bytes("A"), before[0]);
  EXPECT_EQ(Bytes("B"), before[1]);
}

TEST_F(Transactions, CommitWithoutEndKeepsTheTransaction) {
  TDataTable* a = Open(*database, "A");
  database->StartTransaction(false);
  const std::string before = Bytes("A");
  ChangeFirstRecord(*a);
  database->Commit(false, false, false);
  EXPECT_NE(Bytes("A"), before);
  EXPECT_TRUE(database->InTransaction() && a->InTransaction() && a->HeaderLocked());
  database->Rollback(false);
  EXPECT_FALSE(database->InTransaction() || a->InTransaction());
}

TEST_F(Transactions, ClosingTheDatabaseRollsBack) {
  TDataTable* a = Open(*database, "A");
  const std::string before = Bytes("A");
  database->StartTransaction(false);
  ChangeFirstRecord(*a);
  session.CloseDirectory(database, false);
  EXPECT_TRUE(session.Directories().empty());
  EXPECT_EQ(Bytes("A"), before);
}

}  // namespace
}  // namespace molvex
