// Remote BLOBs, filters and table operations against the loopback server:
// the same results as a local cursor, the server callbacks that carry a
// callback filter's questions and a repair's progress, and request bytes
// laid out by hand from the request tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/filter.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/remote_cursor_bench.h"
#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/char_set.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_tree.h"
#include "engine/support/language_string_list.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {
namespace data_cursor_remote_tables_test {

using namespace molvex;

constexpr std::uint16_t kNotes = 4;

// Returns the BLOB of the record as "code:text", where code is GetBlob's result, or "open N" when
// OpenBlob fails. The text is cut to the byte count GetBlob reports, so a short read shows in the
// result. Each successful open is paired with a FreeBlob before returning.
std::string Memo(TDataCursor& c, std::uint8_t* record) {
  std::int32_t size = 0;
  const std::uint16_t open = c.OpenBlob(kNotes, record, TDataCursor::bmRead, false, false, size);
  if (open != 0) return "open " + std::to_string(open);
  // Sized from the length OpenBlob reports. For "alpha beta gamma" that is 16 zero characters,
  // which the read then fills.
  std::string text(static_cast<std::size_t>(size), '\0');
  std::int32_t read = 0;
  const std::uint16_t get = c.GetBlob(kNotes, record, 0, text.data(), size, read, false);
  c.FreeBlob(kNotes, record, false, false);
  return std::to_string(get) + ":" + text.substr(0, static_cast<std::size_t>(read));
}

// Positions on the record of id n and reads it.
void ReadId(TDataCursor& c, std::int32_t n, std::vector<std::uint8_t>& record) {
  // Scans from the start each time. If no record has id n, the loop just ends, and nothing reports
  // the miss to the caller.
  c.SetToBegin();
  while (c.GetNextRecord(record.data()) == 0) {
    // Buffers with a zero record link are skipped. The id is read as a little-endian int32 one
    // byte past field 1's offset, the same layout Ids uses.
    if (TDataCursor::GetRecordLink(record.data()) != 0 && GetLEInt32(record.data() + c.FieldDesc(1).FieldOffset() + 1) == n) {
      return;
    }
  }
}

// Runs one fixed BLOB sequence on any cursor and returns a trace of result codes, sizes and stored
// text, so that a local run and a remote run can be compared line for line. The records it adds
// use ids 70 and 71.
std::vector<std::string> RunBlobs(TDataCursor& c) {
  std::vector<std::string> trace;
  c.Open();
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  c.InitRecord(record.data());
  PutInteger(c.FieldDesc(1), record.data(), 70);
  PutString(c.FieldDesc(2), record.data(), "With notes");
  // Starts at -1 so the trace shows whether OpenBlob on a new, unsaved record writes a size.
  std::int32_t size = -1;
  trace.push_back("open new " + std::to_string(c.OpenBlob(kNotes, record.data(), TDataCursor::bmReadWrite, false,
                                                          false, size)) + " size " + std::to_string(size));
  const std::string text = "alpha beta gamma";
  trace.push_back("put " + std::to_string(c.PutBlob(kNotes, record.data(), 0, text.data(),
                                                    static_cast<std::int32_t>(text.size()), false)));
  // Asked after the put but before the append, so the trace shows the length of the unsaved value:
  // 16 if the whole of "alpha beta gamma" was written.
  c.GetBlobSize(kNotes, record.data(), size, false);
  trace.push_back("size " + std::to_string(size));
  // The record is appended while the BLOB handle is still open. The FreeBlob after the append then
  // releases that handle.
  c.AppendRecord(record.data(), true);
  trace.push_back("free " + std::to_string(c.FreeBlob(kNotes, record.data(), false, false)));
  // A second free on the same field. The trace keeps the code returned for a handle that is
  // already released.
  trace.push_back("bad handle " + std::to_string(c.FreeBlob(kNotes, record.data(), false, false)));

  ReadId(c, 70, record);
  trace.push_back("stored " + Memo(c, record.data()));

  // A modify that shortens the value.
  c.GetCurrentRecord(record.data(), true);
  // The value is truncated to 5 bytes, so "alpha beta gamma" becomes "alpha" once ModifyRecord
  // stores it. The handle is freed only after the modify.
  c.OpenBlob(kNotes, record.data(), TDataCursor::bmReadWrite, false, false, size);
  c.TruncateBlob(kNotes, record.data(), 5, false);
  c.ModifyRecord(record.data(), true, true);
  c.FreeBlob(kNotes, record.data(), false, false);
  ReadId(c, 70, record);
  trace.push_back("modified " + Memo(c, record.data()));
  // Asks for 10 bytes from offset 2 of the 5-byte value, where only 3 bytes remain. The trace
  // records the code and the count GetBlob gives when a read runs past the end.
  std::vector<char> past(10, 0);
  std::int32_t read = 0;
  c.OpenBlob(kNotes, record.data(), TDataCursor::bmRead, false, false, size);
  trace.push_back("read past end " + std::to_string(c.GetBlob(kNotes, record.data(), 2, past.data(), 10, read, false)) +
                  " read " + std::to_string(read));
  c.FreeBlob(kNotes, record.data(), false, false);

  // A copy of the record with its value, appended under a new id.
  std::vector<std::uint8_t> copy(c.RecordSize, 0);
  // The clone's id is overwritten with 71 before appending. FreeAllBlobs then releases any BLOB
  // handles that the clone and the append left open.
  trace.push_back("clone " + std::to_string(c.CloneCurrentRecord(copy.data())));
  PutInteger(c.FieldDesc(1), copy.data(), 71);
  c.AppendRecord(copy.data(), false);
  c.FreeAllBlobs(true);
  ReadId(c, 71, record);
  trace.push_back("copy " + Memo(c, record.data()));

  // Deletes the copy that ReadId just positioned on. The record count afterwards is part of the
  // compared trace.
  c.DeleteRecord(record.data(), true);
  trace.push_back("count after delete " + std::to_string(c.GetRecordCount()));
  c.Close(false);
  return trace;
}

// The parameter is the server version that the bench emulates.
class RemoteBlobParity : public ::testing::TestWithParam<std::int64_t> {};

// The local and remote runs use two separately created tables, so the local run's appends and
// delete do not change what the remote run starts from.
TEST_P(RemoteBlobParity, BlobValuesAgreeWithTheLocalCursor) {
  TRemoteCursorBench bench(GetParam());
  bench.Local.CreateTable("near", CursorTableParams(true), 3);
  bench.Local.CreateTable("far", CursorTableParams(true), 3);
  std::vector<std::string> local;
  {
    auto cursor = bench.Local.NewCursor("near");
    local = RunBlobs(*cursor);
  }
  auto remote = bench.NewCursor("far");
  EXPECT_EQ(RunBlobs(*remote), local);
  // From 31100 reads and writes stay on the client.
  const std::vector<std::uint16_t> codes = bench.Server.Requests();
  // Whether any PUTBLOB request reached the server shows the per-access mode. Below
  // kServerVersionBlobBuffers each write goes to the server; at or above it none does.
  const bool perAccess = std::count(codes.begin(), codes.end(), REQUEST_PUTBLOB) > 0;
  EXPECT_EQ(perAccess, GetParam() < kServerVersionBlobBuffers);
}

// One version on each side of the BLOB-buffering threshold.
INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteBlobParity, ::testing::Values(30300, 31100));

// The ids of the records a cursor shows, in order.
std::vector<std::int32_t> Ids(TDataCursor& c) {
  std::vector<std::int32_t> ids;
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  // Restarts from the beginning, so the result does not depend on where the cursor was. Whatever
  // filters and index are active decide which records appear and in what order.
  c.SetToBegin();
  while (c.GetNextRecord(record.data()) == 0) ids.push_back(GetLEInt32(record.data() + c.FieldDesc(1).FieldOffset() + 1));
  return ids;
}

// The visible ids after each filter stage of RunFilters, plus the record numbers the callback
// filter was asked about, in the order they were asked.
struct TFilterRun {
  std::vector<std::int32_t> expression;
  std::vector<std::int32_t> callback;
  std::vector<std::int32_t> both;
  std::vector<std::int32_t> dropped;
  std::vector<std::uint32_t> asked;
};

// The stages run in a fixed order. The expression filter is added, activated, read and
// deactivated. The callback filter is then activated on its own. After that, ActivateFilter and
// DropFilter are called with nullptr, and the ids are read after each call.
TFilterRun RunFilters(TDataCursor& c) {
  TFilterRun run;
  c.Open();
  // The filter is given as expression text. The remote run must keep ids 4 to 8 of the 8-record
  // table.
  TFilter* years = c.AddFilter({}, std::string_view("Year > 1993"), nullptr, true, false, false, false, false, false);
  c.ActivateFilter(years);
  run.expression = Ids(c);
  c.DeactivateFilter(years);
  TFilter* odd = c.AddFilter(
      [&run](TDataCursor* cursor, const std::uint8_t* record, std::uint32_t number) {
        run.asked.push_back(number);
        return GetLEInt32(record + cursor->FieldDesc(1).FieldOffset() + 1) % 2 == 1;
      },
      std::nullopt, nullptr, false, false, false, false, false, false);
  c.ActivateFilter(odd);
  run.callback = Ids(c);
  c.ActivateFilter(nullptr);
  run.both = Ids(c);
  c.DropFilter(nullptr);
  run.dropped = Ids(c);
  c.Close(false);
  return run;
}

class RemoteFilters : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RemoteFilters, ExpressionAndCallbackFiltersAgreeWithTheLocalCursor) {
  TRemoteCursorBench bench(GetParam());
  bench.Local.CreateTable("bib", CursorTableParams(), 8, {2});
  TFilterRun local;
  {
    auto cursor = bench.Local.NewCursor("bib");
    local = RunFilters(*cursor);
  }
  auto remote = bench.NewCursor("bib");
  const TFilterRun through = RunFilters(*remote);
  // The fixed lists pin the remote results themselves, so a fault shared by both cursors still
  // fails. The combined and dropped stages have no fixed list and are only compared with the local
  // run.
  EXPECT_EQ(through.expression, (std::vector<std::int32_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(through.expression, local.expression);
  EXPECT_EQ(through.callback, (std::vector<std::int32_t>{1, 3, 5, 7}));
  EXPECT_EQ(through.callback, local.callback);
  EXPECT_EQ(through.both, local.both);
  EXPECT_EQ(through.dropped, local.dropped);
  // The server asked about the active records through callback kind 1,
  // with their numbers.
  EXPECT_FALSE(through.asked.empty());
  // No question may concern record number 2.
  for (std::uint32_t n : through.asked) EXPECT_NE(n, 2u);
}

// 30300 sends expression trees in the linked form.
INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteFilters, ::testing::Values(30300, 31100));

TEST(RemoteTables, RepairProgressAndLogArriveThroughServerCallbacks) {
  struct TLines {
    std::vector<std::string> progress;
    std::vector<std::string> log;
    bool result = false;
  };
  // Runs the same repair against either cursor. Exclusive access and both callbacks are set before
  // RepairTable, and each callback returns true on every call.
  const auto repair = [](TDataCursor& c) {
    TLines lines;
    c.SetExclusive(true);
    // Each progress report becomes "step percent"; for example, a step at 50 percent is stored as
    // "<step> 50".
    c.SetRepairProgressCallback([&lines](TDataCursor*, std::string_view step, int percent) {
      lines.progress.push_back(std::string(step) + " " + std::to_string(percent));
      return true;
    });
    c.SetRepairLogCallback([&lines](TDataCursor*, std::string_view message) {
      // The start and end lines carry the time of day, which may move on
      // a second between the two runs.
      std::string line(message);
      const std::size_t at = line.rfind(" at ");
      // The 19 characters after the last " at " are masked only when exactly 19 remain: " at " is
      // 4 characters, so the line must end 23 characters after it. Lines with other endings are
      // kept unchanged.
      if (at != std::string::npos && line.size() - at == 4 + 19) line.replace(at + 4, 19, "<time>");
      lines.log.push_back(line);
      return true;
    });
    lines.result = c.RepairTable(true, false, false, true, true);
    return lines;
  };
  // Uses the bench's default server version.
  TRemoteCursorBench bench;
  bench.Local.CreateTable("bib", CursorTableParams(), 12);
  TLines local;
  {
    auto cursor = bench.Local.NewCursor("bib");
    local = repair(*cursor);
  }
  auto remote = bench.NewCursor("bib");
  const TLines through = repair(*remote);
  EXPECT_FALSE(through.progress.empty());
  EXPECT_EQ(through.progress, local.progress);
  ASSERT_FALSE(local.log.empty());
  // Confirms that masking took place on the local log, so the equality below cannot pass on time
  // lines that were never masked.
  EXPECT_NE(local.log.front().find("<time>"), std::string::npos);
  EXPECT_EQ(through.log, local.log);
  EXPECT_EQ(through.result, local.result);
}

TEST(RemoteTables, EmptyRenameAndDeleteGoThroughTheServer) {
  TRemoteCursorBench bench;
  bench.Local.CreateTable("bib", CursorTableParams(), 5);
  bench.Local.CreateTable("spare", CursorTableParams(), 4);
  auto c = bench.OpenCursor("bib", true);
  // Empties the 5-record table through the server. The same remote cursor must then report a count
  // of 0.
  c->EmptyTable();
  EXPECT_EQ(c->GetRecordCount(), 0);
  c->Close(false);
  auto spare = bench.NewCursor("spare");
  // After the rename, the new name must open with the 4 records. After DeleteTable, neither the
  // old name nor the new one may open.
  spare->RenameTable("renamed");
  auto renamed = bench.OpenCursor("renamed");
  EXPECT_EQ(renamed->GetRecordCount(), 4);
  renamed->Close(false);
  renamed->DeleteTable();
  // Returns the error code that Open raises, or 0 when Open succeeds. A table that still opens
  // therefore fails the checks below with 0.
  const auto openCode = [&](std::string_view name) {
    auto cursor = bench.NewCursor(name);
    try {
      cursor->Open();
    } catch (const EMolvexEngineError& e) {
      return e.ErrorCode();
    }
    return std::uint16_t{0};
  };
  EXPECT_EQ(openCode("renamed"), MOLVEX_OSENOENT);
  EXPECT_EQ(openCode("spare"), MOLVEX_OSENOENT);
}

TEST(RemoteTables, CopyThroughTheServerOpensLocallyLikeALocalCopy) {
  // Runs the whole scenario twice, once without and once with index copying, each time on a fresh
  // bench.
  for (bool copyIndexes : {false, true}) {
    TRemoteCursorBench bench;
    bench.Local.CreateTable("bib", CursorTableParams(true), 7, {3});
    const auto copy = [copyIndexes](TDataCursor& c, std::string_view target) {
      std::vector<int> progress;
      c.Open();
      // Collects each percentage the copy reports. The remote run's list must equal the local
      // run's list and must not be empty.
      c.CopyProgressCallback = [&progress](TDataCursor*, int percent) {
        progress.push_back(percent);
        return true;
      };
      c.CopyTable("", target, true, copyIndexes);
      c.Close(false);
      return progress;
    };
    std::vector<int> local;
    {
      auto cursor = bench.Local.NewCursor("bib");
      local = copy(*cursor, "nearcopy");
    }
    auto remote = bench.NewCursor("bib");
    EXPECT_EQ(copy(*remote, "farcopy"), local) << copyIndexes;
    EXPECT_FALSE(local.empty());

    // All three tables are opened through the local side, so the copy made through the server is
    // judged by what a local cursor reads from it.
    auto original = bench.Local.OpenCursor("bib");
    auto mine = bench.Local.OpenCursor("nearcopy");
    auto theirs = bench.Local.OpenCursor("farcopy");
    EXPECT_EQ(Ids(*theirs), Ids(*original)) << copyIndexes;
    EXPECT_EQ(theirs->GetIndexCount(), mine->GetIndexCount()) << copyIndexes;
    // A copy made without indexes opens in physical order; a copy made with them does not.
    EXPECT_EQ(theirs->IsPhysicalOrder(), !copyIndexes);
    if (copyIndexes) {
      // Only when indexes were copied does the copy have ByTitle to order by, so the order under
      // that index is compared only then.
      original->SetIndexName("ByTitle");
      theirs->SetIndexName("ByTitle");
      EXPECT_EQ(Ids(*theirs), Ids(*original));
    }
    // The BLOBs came along.
    std::vector<std::uint8_t> record(theirs->RecordSize, 0);
    theirs->SetToBegin();
    // The BLOB of the first record each cursor returns is compared, read through Memo on each
    // side.
    ASSERT_EQ(theirs->GetNextRecord(record.data()), 0);
    std::vector<std::uint8_t> first(original->RecordSize, 0);
    original->SetToBegin();
    ASSERT_EQ(original->GetNextRecord(first.data()), 0);
    EXPECT_EQ(Memo(*theirs, record.data()), Memo(*original, first.data()));
  }
}

TEST(RemoteTables, TextIndexParametersComeFromTheServerFrom30400) {
  // 30300 must take the else branch and 30400 the first one, on either side of
  // kServerVersionLockProtocol.
  for (std::int64_t version : {30300, 30400}) {
    TRemoteCursorBench bench(version);
    bench.Local.CreateTable("bib", CursorTableParams(true), 2);
    TLanguageStringList words;
    // The list is sorted, so "der" comes before "und" when it is read back.
    words.SetSorted(true);
    words.Add("und");
    words.Add("der");
    {
      auto owner = bench.Local.NewCursor("bib");
      // An exclusive local cursor writes the parameters and is closed before either reading cursor
      // opens.
      owner->SetExclusive(true);
      owner->Open();
      owner->SetTextIndexParams(&words, StringToCharSet(" ;"), StringToCharSet("abc#"));
      owner->Close(false);
    }
    auto local = bench.Local.OpenCursor("bib");
    auto remote = bench.OpenCursor("bib");
    // The number of TEXTINDEXPARAMS requests the server saw decides which branch below must pass.
    remote->LoadTextIndexParams();
    std::vector<std::string> expected, got;
    for (std::size_t i = 0; i < local->GetStopWords().Count(); ++i) expected.push_back(local->GetStopWords().Strings(i));
    for (std::size_t i = 0; i < remote->GetStopWords().Count(); ++i) got.push_back(remote->GetStopWords().Strings(i));
    TCharSet space, include;
    remote->GetSpaceChars(space);
    remote->GetIncludeChars(include);
    const std::vector<std::uint16_t> codes = bench.Server.Requests();
    const auto asked = std::count(codes.begin(), codes.end(), REQUEST_TEXTINDEXPARAMS);
    if (version >= kServerVersionLockProtocol) {
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(got, (std::vector<std::string>{"der", "und"}));
      EXPECT_EQ(got, expected);
      EXPECT_EQ(CharSetToString(space), " ;");
      // The set is read back in character order, so "abc#" returns as "#abc".
      EXPECT_EQ(CharSetToString(include), "#abc");
    } else {
      // Older servers keep no parameters: the defaults, without a request.
      EXPECT_EQ(asked, 0);
      EXPECT_EQ(got.size(), 22u);
      EXPECT_EQ(CharSetToString(space), CharSetToString(DefaultSpaceChars));
    }
  }
}

TEST(RemoteTables, SetIndexNumber255GivesPhysicalOrderLikeALocalCursor) {
  TRemoteCursorBench bench;
  TTableCreateParams params = CursorTableParams();
  // A default TIndexDesc as the primary index leaves this table without a primary index of its
  // own, unlike keyed below.
  params.PrimaryIndex = TIndexDesc{};
  bench.Local.CreateTable("bib", params, 5, {2});
  const auto run = [](TDataCursor& c) {
    std::vector<std::string> trace;
    c.SetIndexName("ByTitle");
    // Switches from ByTitle to physical order. The trace records the order flag, the count and the
    // bookmark size in that state, then the ids, then the index name after SetIndexNumber(1).
    c.SetIndexNumber(kNoIndex);
    trace.push_back(std::to_string(c.IsPhysicalOrder()) + " " + std::to_string(c.GetRecordCount()) + " " +
                    std::to_string(c.GetBookmarkSize()));
    for (std::int32_t id : Ids(c)) trace.push_back(std::to_string(id));
    c.SetIndexNumber(1);
    trace.push_back(c.IndexName);
    return trace;
  };
  auto local = bench.Local.OpenCursor("bib");
  auto remote = bench.OpenCursor("bib");
  EXPECT_EQ(run(*remote), run(*local));

  // Over a primary index of its own no request selects physical order.
  bench.Local.CreateTable("keyed", CursorTableParams(), 2);
  auto keyed = bench.OpenCursor("keyed");
  try {
    // Must raise MOLVEX_INVALIDINDEXNAME, and the cursor must stay on kPrimarySlot afterwards.
    keyed->SetIndexNumber(kNoIndex);
    ADD_FAILURE() << "no error";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_INVALIDINDEXNAME);
  }
  EXPECT_EQ(keyed->IndexNumber, kPrimarySlot);
}

TEST(RemoteRequestBytes, TextIndexParametersGoAsCountWordsAndBothSets) {
  TRemoteCursorBench bench;
  bench.Local.CreateTable("bib", CursorTableParams(true), 1);
  auto c = bench.OpenCursor("bib");
  TLanguageStringList words;
  words.Add("the");
  words.Add("a");
  // Sent behind a request whose server reads only the id.
  c->BeginRemoteRequest(REQUEST_TEXTINDEXPARAMS);
  c->SendTextIndexParams(&words, StringToCharSet(";, "), StringToCharSet("x"));
  c->CompleteRemoteRequest();
  c->BeginRemoteRequest(REQUEST_TEXTINDEXPARAMS);
  c->SendTextIndexParams(nullptr, TCharSet{}, TCharSet{});
  c->CompleteRemoteRequest();
  const auto sent = bench.Server.RequestMessages(REQUEST_TEXTINDEXPARAMS);
  ASSERT_EQ(sent.size(), 2u);
  // Layout: cursor id, word count, each word, then the space set and the include set as text. Sets
  // go out in character order, so ";, " is sent as " ,;".
  EXPECT_EQ(sent[0], Message(REQUEST_TEXTINDEXPARAMS, {Int32Value(c->RemoteCursorId), Int32Value(2), TextValue("the"),
                                                       TextValue("a"), TextValue(" ,;"), TextValue("x")}));
  // With no word list the count is -1 and no words follow. Empty sets are sent as empty text.
  EXPECT_EQ(sent[1], Message(REQUEST_TEXTINDEXPARAMS,
                             {Int32Value(c->RemoteCursorId), Int32Value(-1), TextValue(""), TextValue("")}));
}

// --- Request bytes, laid out from the request tables -------------------------------

Bytes StateValues(TDataCursor& c, std::vector<Bytes>& values) {
  // Adds the client's current state in request-table order: the remote bookmark at the cursor's
  // bookmark size, then Bof and Eof as one byte each.
  values.push_back(Value(c.RemoteBookmark.data(), c.GetBookmarkSize()));
  values.push_back(ByteValue(c.Bof ? 1 : 0));
  values.push_back(ByteValue(c.Eof ? 1 : 0));
  return {};
}

TEST(RemoteRequestBytes, AppendRecordCarriesStateRecordRepositionAndTheChangedBlobCount) {
  // The two forms differ only in the trailing int32 that the newer one appends.
  for (std::int64_t version : {30800, 31100}) {
    TRemoteCursorBench bench(version);
    bench.Local.CreateTable("bib", CursorTableParams(), 2);
    auto c = bench.OpenCursor("bib");
    c->SetToEnd();
    std::vector<std::uint8_t> record(c->RecordSize, 0);
    PutInteger(c->FieldDesc(1), record.data(), 9);
    // The expected values are built before AppendRecord runs, so they capture the state the
    // request carries: cursor id, state, the whole record, and then a byte of 1.
    std::vector<Bytes> values = {Int32Value(c->RemoteCursorId)};
    StateValues(*c, values);
    values.push_back(Value(record.data(), record.size()));
    values.push_back(ByteValue(1));
    // From 31100 a changed-BLOB count follows. It is 0 here because no BLOB was touched.
    if (version >= 31100) values.push_back(Int32Value(0));
    c->AppendRecord(record.data(), true);
    const auto sent = bench.Server.RequestMessages(REQUEST_APPENDRECORD);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Message(REQUEST_APPENDRECORD, values)) << version;
  }
}

TEST(RemoteRequestBytes, ExpressionFilterTreeFormFollowsTheServerVersion) {
  for (std::int64_t version : {30300, 30800}) {
    TRemoteCursorBench bench(version);
    bench.Local.CreateTable("bib", CursorTableParams(), 2);
    auto c = bench.OpenCursor("bib");
    TFilter* filter =
        c->AddFilter({}, std::string_view("UPPER(Title) = 'TITLE 1'"), nullptr, true, true, false, true, false, false);
    const auto sent = bench.Server.RequestMessages(REQUEST_ADDEXPRFILTER);
    ASSERT_EQ(sent.size(), 1u);
    // The same tree written by the client's own expression, in the form
    // for the version.
    auto local = bench.Local.OpenCursor("bib");
    TFilter* mirror =
        local->AddFilter({}, std::string_view("UPPER(Title) = 'TITLE 1'"), nullptr, true, true, false, true, false, false);
    std::vector<std::uint8_t> tree;
    std::int32_t length = 0;
    // From 30400 the tree is written in the plain form. Below that, a copy has its function
    // arguments linked and is written in the linked form; the guard owns the copy, so the mirror's
    // own tree is left as it was.
    if (version >= 30400) {
      length = WriteExpressionTree(mirror->Expression, tree);
    } else {
      TExpTreeGuard copy(CopyExpressionTree(mirror->Expression));
      LinkFunctionArguments(copy.get());
      length = WriteLinkedExpressionTree(copy.get(), tree);
    }
    // The request holds the cursor id, the length returned by the writer, the tree bytes, and then
    // three bytes of 1.
    const Bytes expected = Message(REQUEST_ADDEXPRFILTER,
                                   {Int32Value(c->RemoteCursorId), Int32Value(length), Value(tree.data(), tree.size()),
                                    ByteValue(1), ByteValue(1), ByteValue(1)});
    EXPECT_EQ(sent[0], expected) << version;
    // Both forms are read back by the server.
    ASSERT_NE(filter, nullptr);
    // A positive handle shows that the server accepted the filter in either form.
    EXPECT_GT(filter->RemoteHandle, 0);
  }
}

}  // namespace data_cursor_remote_tables_test
}  // namespace lumora::testing
