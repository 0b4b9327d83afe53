// Remote record operations against the loopback server: reads, the reads
// ahead, record blocks, copies, append, modify, cancel, delete and the
// transactions around them give the same results on a local cursor and
// through the server, for servers of the versions whose forms differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_table.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/remote_cursor_bench.h"
#include "engine/support/engine_error.h"
#include "testing/raised_code.h"

namespace lumora::testing {
namespace data_cursor_remote_records_test {

using namespace molvex;

std::string TitleOf(TDataCursor& c, const std::vector<std::uint8_t>& record) {
  const TFieldDesc title = c.FieldDesc(2);
  if (record[title.FieldOffset()] == 0) return "<null>";
  const char* text = reinterpret_cast<const char*>(record.data() + title.FieldOffset() + 1);
  return std::string(text, strnlen(text, title.PhysicalSize()));
}

// Walks the table forward and backward; each entry is the status, the
// record's id and title.
std::vector<std::string> Walk(TDataCursor& c) {
  std::vector<std::string> seen;
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  c.SetToBegin();
  for (std::uint16_t status = 0; status == 0;) {
    status = c.GetNextRecord(record.data());
    seen.push_back(std::to_string(status) + " " + std::to_string(TDataCursor::GetRecordLink(record.data())) + " " +
                   TitleOf(c, record));
  }
  for (std::uint16_t status = 0; status == 0;) {
    status = c.GetPriorRecord(record.data());
    seen.push_back("<" + std::to_string(status) + " " + TitleOf(c, record));
  }
  return seen;
}

// One script of writes and reads; its trace is what the cursor reported.
std::vector<std::string> RunWrites(TDataCursor& c) {
  std::vector<std::string> trace;
  const auto note = [&](const std::string& step) {
    trace.push_back(step + ": rec " + std::to_string(c.GetCurrentRecordNumber()) + " of " +
                    std::to_string(c.GetRecordCount()) + (c.Bof ? " bof" : "") + (c.Eof ? " eof" : ""));
  };
  c.Open();
  c.BlockReadCount = 3;
  const TFieldDesc id = c.FieldDesc(1);
  const TFieldDesc title = c.FieldDesc(2);
  std::vector<std::uint8_t> record(c.RecordSize, 0);

  c.SetToBegin();
  trace.push_back("current at begin " + std::to_string(c.GetCurrentRecord(record.data(), false)));
  c.InitRecord(record.data());
  PutInteger(id, record.data(), 50);
  PutString(title, record.data(), "Added");
  c.AppendRecord(record.data(), true);
  note("append");
  trace.push_back("duplicate " + std::to_string(RaisedCode([&] { c.AppendRecord(record.data(), false); })));

  c.SetToRecordNumber(2);
  trace.push_back("current " + std::to_string(c.GetCurrentRecord(record.data(), false)) + " " + TitleOf(c, record));
  // A pessimistic edit: the locking read, then the modify that unlocks.
  trace.push_back("lock " + std::to_string(c.GetCurrentRecord(record.data(), true)));
  trace.push_back("held " + std::to_string(c.LockedRecord));
  PutString(title, record.data(), "Changed");
  c.ModifyRecord(record.data(), true, true);
  note("modify");
  trace.push_back("held " + std::to_string(c.LockedRecord));

  // A locking read given up with the cancel.
  c.GetCurrentRecord(record.data(), true);
  c.CancelRecord();
  trace.push_back("cancelled held " + std::to_string(c.LockedRecord));

  // A stale image refuses the lock.
  std::vector<std::uint8_t> stale = record;
  PutString(title, stale.data(), "Stale");
  trace.push_back("stale lock " + std::to_string(RaisedCode([&] { c.GetCurrentRecord(stale.data(), true); })));

  c.SetToRecordNumber(3);
  c.GetCurrentRecord(record.data(), false);
  c.DeleteRecord(record.data(), true);
  note("delete");

  c.SetToRecordNumber(4);
  std::vector<std::uint8_t> copy(c.RecordSize, 0);
  trace.push_back("clone " + std::to_string(c.CloneCurrentRecord(copy.data())) + " " + TitleOf(c, copy));
  PutInteger(id, copy.data(), 60);
  c.AppendRecord(copy.data(), false);
  note("clone appended");

  c.SetToBegin();
  std::vector<std::uint8_t> block(std::size_t(4) * c.RecordSize, 0);
  std::int32_t count = 4;
  trace.push_back("block " + std::to_string(c.ReadRecordBlock(count, block.data())) + " count " +
                  std::to_string(count));
  note("block");
  std::int32_t rest = 10;
  trace.push_back("block rest " + std::to_string(c.ReadRecordBlock(rest, nullptr)) +
                  " count " + std::to_string(rest));

  const std::vector<std::string> walk = Walk(c);
  trace.insert(trace.end(), walk.begin(), walk.end());
  c.Close(false);

  c.SetReadOnly(true);
  c.Open();
  c.SetToBegin();
  c.GetNextRecord(record.data());
  trace.push_back("read-only append " + std::to_string(RaisedCode([&] { c.AppendRecord(record.data(), false); })));
  trace.push_back("read-only delete " + std::to_string(RaisedCode([&] { c.DeleteRecord(record.data(), false); })));
  c.Close(false);
  return trace;
}

class RemoteRecordParity : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RemoteRecordParity, WritesAndReadsAgreeWithTheLocalCursor) {
  TRemoteCursorBench bench(GetParam());
  bench.Local.CreateTable("near", CursorTableParams(), 6);
  bench.Local.CreateTable("far", CursorTableParams(), 6);
  std::vector<std::string> local;
  {
    auto cursor = bench.Local.NewCursor("near");
    local = RunWrites(*cursor);
  }
  auto remote = bench.NewCursor("far");
  EXPECT_EQ(RunWrites(*remote), local);
}

// One script of transactions on a cursor's database: a rollback takes back
// an append, a modify and a delete; a commit keeps its append after the
// table is opened again.
std::vector<std::string> RunTransactions(TDataDirectory& database, TDataCursor& c) {
  std::vector<std::string> trace;
  c.Open();
  const TFieldDesc id = c.FieldDesc(1);
  const TFieldDesc title = c.FieldDesc(2);
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  const auto walk = [&](const std::string& step) {
    trace.push_back(step + ": " + std::to_string(c.GetRecordCount()) + " records");
    const std::vector<std::string> seen = Walk(c);
    trace.insert(trace.end(), seen.begin(), seen.end());
  };

  database.StartTransaction(false);
  trace.push_back("in transaction " + std::to_string(database.InTransaction()));
  c.InitRecord(record.data());
  PutInteger(id, record.data(), 70);
  PutString(title, record.data(), "Pending");
  c.AppendRecord(record.data(), false);
  c.SetToRecordNumber(2);
  c.GetCurrentRecord(record.data(), false);
  PutString(title, record.data(), "Changed");
  c.ModifyRecord(record.data(), false, false);
  c.SetToRecordNumber(3);
  c.GetCurrentRecord(record.data(), false);
  c.DeleteRecord(record.data(), false);
  walk("inside");
  database.Rollback(false);
  c.Refresh();
  walk("rolled back");

  database.StartTransaction(false);
  c.InitRecord(record.data());
  PutInteger(id, record.data(), 80);
  PutString(title, record.data(), "Kept");
  c.AppendRecord(record.data(), false);
  database.Commit(true, false, false);
  trace.push_back("after commit " + std::to_string(database.InTransaction()));
  c.Close(false);
  c.Open();
  walk("reopened");
  c.Close(false);
  return trace;
}

TEST_P(RemoteRecordParity, TransactionsAgreeWithTheLocalCursor) {
  TRemoteCursorBench bench(GetParam());
  bench.Local.CreateTable("near", CursorTableParams(), 5);
  bench.Local.CreateTable("far", CursorTableParams(), 5);
  std::vector<std::string> local;
  {
    auto cursor = bench.Local.NewCursor("near");
    local = RunTransactions(*bench.Local.Database, *cursor);
  }
  // The script's own outcome, so that both sides cannot agree on a wrong one.
  const auto has = [&](const std::string& line) { return std::find(local.begin(), local.end(), line) != local.end(); };
  EXPECT_TRUE(has("inside: 5 records"));
  EXPECT_TRUE(has("rolled back: 5 records"));
  EXPECT_TRUE(has("reopened: 6 records"));
  EXPECT_EQ(std::count_if(local.begin(), local.end(),
                          [](const std::string& l) { return l.find("Pending") != std::string::npos; }),
            2);  // read once each way, inside the transaction only
  auto remote = bench.NewCursor("far");
  EXPECT_EQ(RunTransactions(*bench.Database, *remote), local);
}

INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteRecordParity, ::testing::Values(30300, 30800, 31100));

int CountOf(const std::vector<std::uint16_t>& codes, std::uint16_t code) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

TEST(RemoteReadAhead, OneRequestServesBlockReadCountRecordsInOneDirection) {
  TRemoteCursorBench bench;
  bench.Local.CreateTable("bib", CursorTableParams(), 25);
  auto c = bench.OpenCursor("bib");
  c->BlockReadCount = 10;
  std::vector<std::uint8_t> record(c->RecordSize, 0);
  c->SetToBegin();
  for (int i = 1; i <= 20; ++i) {
    ASSERT_EQ(c->GetNextRecord(record.data()), 0);
    EXPECT_EQ(TDataCursor::GetRecordLink(record.data()), i);
  }
  EXPECT_EQ(CountOf(bench.Server.Requests(), REQUEST_GETNEXTRECORD), 2);

  // A read in the other direction asks again, and so does the next forward
  // read after it, although the saved block still held records.
  ASSERT_EQ(c->GetNextRecord(record.data()), 0);
  EXPECT_EQ(CountOf(bench.Server.Requests(), REQUEST_GETNEXTRECORD), 3);
  ASSERT_EQ(c->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(TDataCursor::GetRecordLink(record.data()), 20);
  EXPECT_EQ(CountOf(bench.Server.Requests(), REQUEST_GETPRIORRECORD), 1);
  ASSERT_EQ(c->GetNextRecord(record.data()), 0);
  EXPECT_EQ(TDataCursor::GetRecordLink(record.data()), 21);
  EXPECT_EQ(CountOf(bench.Server.Requests(), REQUEST_GETNEXTRECORD), 4);

  // The end arrives as a status inside the block, with a zeroed record.
  for (int i = 22; i <= 25; ++i) ASSERT_EQ(c->GetNextRecord(record.data()), 0);
  EXPECT_EQ(c->GetNextRecord(record.data()), MOLVEX_EOF);
  EXPECT_TRUE(c->Eof);
  EXPECT_EQ(std::count(record.begin(), record.end(), 0), static_cast<long>(record.size()));

  // A request that moves the cursor drops the rest of the block.
  c->SetToBegin();
  const int before = CountOf(bench.Server.Requests(), REQUEST_GETNEXTRECORD);
  ASSERT_EQ(c->GetNextRecord(record.data()), 0);
  EXPECT_EQ(TDataCursor::GetRecordLink(record.data()), 1);
  EXPECT_EQ(CountOf(bench.Server.Requests(), REQUEST_GETNEXTRECORD), before + 1);
}

}  // namespace data_cursor_remote_records_test
}  // namespace lumora::testing
