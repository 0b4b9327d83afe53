// Remote index definition against the loopback server: adding and deleting
// indexes through the server gives the same indexes, orders, errors and
// progress as a local cursor, and the requests carry the values of the
// request table.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_header.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/remote_cursor_bench.h"
#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "testing/raised_code.h"

namespace lumora::testing {
namespace data_cursor_remote_index_test {

using namespace molvex;

TIndexDesc IndexOver(std::string_view name, std::initializer_list<std::uint16_t> fields, bool unique,
                     bool descending = false) {
  TIndexDesc d;
  d.SetName(name);
  int i = 0;
  for (std::uint16_t f : fields) d.SetFieldNumber(i++, f);
  d.SetUnique(unique);
  d.SetDescending(descending);
  return d;
}

// The engine code an operation raises, 0 when it succeeds.
std::string Ids(TDataCursor& c) {
  std::string ids;
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  c.SetToBegin();
  while (c.GetNextRecord(record.data()) == 0)
    ids += std::to_string(GetLEInt32(record.data() + c.FieldDesc(1).FieldOffset() + 1)) + " ";
  return ids;
}

// What a cursor shows of its indexes after each step.
// unwanted: the progress reports of an add that wants none (a server sends
// none; a local cursor reports whenever its callback is set).
std::vector<std::string> RunIndexes(TDataCursor& c, std::size_t& unwanted) {
  std::vector<std::string> trace;
  const auto note = [&](std::string_view step, std::uint16_t code = 0) {
    trace.push_back(std::string(step) + ": code " + std::to_string(code) + " index " + std::to_string(c.IndexNumber) +
                    " '" + c.IndexName + "' key " + std::to_string(c.KeySize) + " physical " +
                    std::to_string(c.IsPhysicalOrder()) + " count " + std::to_string(c.GetIndexCount()) +
                    " records " + std::to_string(c.GetRecordCount()) + " bof " + std::to_string(c.Bof) +
                    " ids " + Ids(c));
  };
  std::vector<int> progress;
  c.SetExclusive(true);
  c.Open();
  c.IndexProgressCallback = [&progress](TDataCursor*, int percent) {
    progress.push_back(percent);
    return true;
  };
  c.SetIndexName("ByTitle");
  note("open");
  c.AddSecondaryIndex(IndexOver("ByYearDown", {3}, false, true), true);
  note("add secondary");
  trace.push_back("progress reports " + std::to_string(progress.size()) + " last " +
                  std::to_string(progress.empty() ? -1 : progress.back()));
  progress.clear();
  c.AddSecondaryIndex(IndexOver("Quiet", {2, 3}, true), false);
  unwanted = progress.size();
  trace.push_back("exists " + std::to_string(c.IndexExists("byyeardown")) + std::to_string(c.IndexExists("Quiet")));
  c.SetIndexName("ByYearDown");
  note("by year down");
  // Refused by the server: the client's view stays as it was.
  note("duplicate name", RaisedCode([&] { c.AddSecondaryIndex(IndexOver("ByYearDown", {2}, false), false); }));
  // The current index moves down one slot when an earlier one goes.
  c.DeleteIndex("ByTitle", true);
  note("delete earlier");
  note("deleted name", RaisedCode([&] { c.SetIndexName("ByTitle"); }));
  note("unknown name", RaisedCode([&] { c.DeleteIndex("Nope", true); }));
  // Deleting the current index returns to the primary.
  c.DeleteIndex("Quiet", false);
  c.SetIndexName("ByYearDown");
  c.DeleteIndex(" byyeardown ", true);
  note("delete current");
  c.DeleteIndex("", false);
  note("delete primary");
  c.AddPrimaryIndex(IndexOver("", {1}, true, true), true);
  note("add primary");
  note("second primary", RaisedCode([&] { c.AddPrimaryIndex(IndexOver("", {3}, true), false); }));
  c.Close(false);
  return trace;
}

class RemoteIndexParity : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RemoteIndexParity, AddAndDeleteAgreeWithTheLocalCursor) {
  TRemoteCursorBench bench(GetParam());
  bench.Local.CreateTable("near", CursorTableParams(), 6, {4});
  bench.Local.CreateTable("far", CursorTableParams(), 6, {4});
  std::vector<std::string> local;
  std::size_t localUnwanted = 0;
  {
    auto cursor = bench.Local.NewCursor("near");
    local = RunIndexes(*cursor, localUnwanted);
  }
  auto remote = bench.NewCursor("far");
  std::size_t remoteUnwanted = 0;
  const std::vector<std::string> through = RunIndexes(*remote, remoteUnwanted);
  EXPECT_EQ(through, local);
  // Deleting the current primary leaves physical order over every record,
  // not a cursor that shows none.
  const auto primaryGone = std::find_if(local.begin(), local.end(),
                                         [](const std::string& line) { return line.starts_with("delete primary:"); });
  ASSERT_NE(primaryGone, local.end());
  EXPECT_NE(primaryGone->find("ids 1 2 3 5 6 "), std::string::npos) << *primaryGone;
  EXPECT_GT(localUnwanted, 0u);
  EXPECT_EQ(remoteUnwanted, 0u);
  // The indexes were built on the server: a local cursor on the table the
  // server changed sees them.
  auto mine = bench.Local.OpenCursor("near");
  auto theirs = bench.Local.OpenCursor("far");
  EXPECT_EQ(theirs->GetIndexCount(), mine->GetIndexCount());
  EXPECT_FALSE(theirs->IsPhysicalOrder());
  EXPECT_EQ(Ids(*theirs), "6 5 3 2 1 ");
}

INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteIndexParity, ::testing::Values(30300, 31100));

TEST(RemoteIndexParity, ClientSideChecksSendNothing) {
  TRemoteCursorBench bench;
  bench.Local.CreateTable("bib", CursorTableParams(), 2);
  auto shared = bench.OpenCursor("bib");
  EXPECT_EQ(RaisedCode([&] { shared->AddSecondaryIndex(IndexOver("ByYear", {3}, false), false); }),
            MOLVEX_NEEDEXCLACCESS);
  EXPECT_EQ(RaisedCode([&] { shared->DeleteIndex("ByTitle", false); }), MOLVEX_NEEDEXCLACCESS);
  shared->Close(false);
  auto c = bench.OpenCursor("bib", true);
  // No key bytes at all in a secondary index.
  EXPECT_EQ(RaisedCode([&] { c->AddSecondaryIndex(IndexOver("Empty", {}, false), false); }), MOLVEX_INVALIDKEY);
  const std::vector<std::uint16_t> codes = bench.Server.Requests();
  for (std::uint16_t code : {REQUEST_ADDSECONDARYINDEX, REQUEST_DELETEINDEX})
    EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 0) << code;
}

TEST(RemoteIndexParity, TemporaryIndexOnASharedCursorServesItsOrder) {
  TRemoteCursorBench bench;
  bench.Local.CreateTable("bib", CursorTableParams(), 4);
  auto c = bench.OpenCursor("bib");
  TIndexDesc descriptor = IndexOver("Newest", {3}, false, true);
  descriptor.SetTemporary(true);
  c->AddSecondaryIndex(descriptor, false);
  c->SetIndexName("Newest");
  EXPECT_TRUE(c->KeyTemporary);
  EXPECT_EQ(Ids(*c), "4 3 2 1 ");
  // The server's table keeps no trace of it.
  c->Close(false);
  auto local = bench.Local.OpenCursor("bib");
  EXPECT_FALSE(local->IndexExists("Newest"));
}

// --- Request bytes, laid out from the request table ----------------------------------

TEST(RemoteIndexRequestBytes, AddAndDeleteCarryStateDescriptorAndFlags) {
  TRemoteCursorBench bench;
  bench.Local.CreateTable("bib", CursorTableParams(), 3);
  auto c = bench.OpenCursor("bib", true);
  const auto state = [&](std::vector<Bytes>& values) {
    values.push_back(Value(c->RemoteBookmark.data(), c->GetBookmarkSize()));
    values.push_back(ByteValue(c->Bof ? 1 : 0));
    values.push_back(ByteValue(c->Eof ? 1 : 0));
  };
  const TIndexDesc descriptor = IndexOver("ByYear", {3}, false);
  std::vector<Bytes> add = {Int32Value(c->RemoteCursorId)};
  state(add);
  add.push_back(Value(descriptor.Data(), kIndexDescSize));
  add.push_back(ByteValue(1));
  c->AddSecondaryIndex(descriptor, true);

  std::vector<Bytes> drop = {Int32Value(c->RemoteCursorId)};
  state(drop);
  drop.push_back(TextValue("ByYear"));
  drop.push_back(ByteValue(0));
  c->DeleteIndex("ByYear", false);

  const auto added = bench.Server.RequestMessages(REQUEST_ADDSECONDARYINDEX);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0], Message(REQUEST_ADDSECONDARYINDEX, add));
  const auto deleted = bench.Server.RequestMessages(REQUEST_DELETEINDEX);
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0], Message(REQUEST_DELETEINDEX, drop));
}

}  // namespace data_cursor_remote_index_test
}  // namespace lumora::testing
