// Remote cursors against the loopback server: the same operations give the
// same results on a local cursor and through the server, for servers of
// the versions whose request and reply forms differ.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/remote_cursor_bench.h"
#include "engine/support/engine_error.h"
#include "testing/raised_code.h"

namespace lumora::testing {
namespace {

using namespace molvex;

// One line of position state (sequence number, current record number, record count, and the Bof
// and Eof flags), so every step is compared as text.
std::string Where(TDataCursor& c) {
  return "seq " + std::to_string(c.GetSequenceNumber()) + " rec " + std::to_string(c.GetCurrentRecordNumber()) +
         " of " + std::to_string(c.GetRecordCount()) + (c.Bof ? " bof" : "") + (c.Eof ? " eof" : "");
}

// One script of open, positioning, finds, ranges, bookmarks, clones and
// locks; its trace is what the cursor reported at each step.
std::vector<std::string> RunScript(TDataCursor& cursor) {
  std::vector<std::string> trace;
  const auto note = [&](const std::string& step) { trace.push_back(step + ": " + Where(cursor)); };
  cursor.Open();
  // The layout the cursor reports right after Open, before any positioning.
  trace.push_back("fields " + std::to_string(cursor.FieldCount) + " size " + std::to_string(cursor.RecordSize) +
                  " index " + std::to_string(cursor.IndexNumber) + " key " + std::to_string(cursor.KeySize));
  note("open");
  cursor.SetToEnd();
  note("end");
  cursor.SetToBegin();
  note("begin");
  trace.push_back("recno 3 " + std::to_string(cursor.SetToRecordNumber(3)));
  note("recno 3");

  // The cursor moves to the start before returning to the bookmark, so the trace shows that the
  // bookmark restored record 3.
  std::vector<std::uint8_t> bookmark(kKeyBufferSize, 0);
  cursor.GetBookmark(bookmark.data());
  cursor.SetToBegin();
  trace.push_back("bookmark " + std::to_string(cursor.SetToBookmark(bookmark.data(), false)));
  note("bookmark");

  cursor.SetIndexName("ByTitle");
  trace.push_back("index " + std::to_string(cursor.IndexNumber) + " key " + std::to_string(cursor.KeySize));
  note("by title");
  const TFieldDesc title = cursor.FieldDesc(2);
  std::vector<std::uint8_t> record(cursor.RecordSize, 0);
  PutString(title, record.data(), "Title 4");
  std::vector<std::uint8_t> found(cursor.RecordSize, 0);
  trace.push_back("find " + std::to_string(cursor.Find(false, record.data(), found.data(), 0, false, 1)) +
                  " record " + std::to_string(TDataCursor::GetRecordLink(found.data())));
  note("find");
  PutString(title, record.data(), "Title 45");
  // "Title 45" with a partial length of 7 compares only its first 7 characters, "Title 4".
  trace.push_back("find partial " + std::to_string(cursor.Find(false, record.data(), nullptr, 7, true, 0)));
  note("find partial");
  PutString(title, record.data(), "Zebra");
  // "Zebra" should match no title, so the result records the code for a failed find.
  trace.push_back("find missing " + std::to_string(cursor.Find(false, record.data(), nullptr, 0, true, 1)));
  note("find missing");

  std::vector<std::uint8_t> low(cursor.RecordSize, 0);
  std::vector<std::uint8_t> high(cursor.RecordSize, 0);
  PutString(title, low.data(), "Title 2");
  PutString(title, high.data(), "Title 4");
  // A range from "Title 2" to "Title 4" on ByTitle. SetToEnd then shows where the end lies inside
  // that range.
  cursor.SetRange(false, low.data(), 1, high.data(), 1);
  note("range");
  cursor.SetToEnd();
  note("range end");
  // The clone is taken while the range is set. Its position and index, then SetToCursor's result,
  // are recorded before it is released and the range is reset.
  auto clone = cursor.Clone();
  trace.push_back("clone: " + Where(*clone) + " index " + std::to_string(clone->IndexNumber));
  trace.push_back("clone to cursor " + std::to_string(clone->SetToCursor(cursor)));
  clone.reset();
  cursor.ResetRange();
  note("reset");

  cursor.LockTable();
  trace.push_back("locked " + std::to_string(cursor.Table->TableLocked()));
  cursor.UnlockTable();
  trace.push_back("unlocked " + std::to_string(cursor.Table->TableLocked()));
  cursor.FlushBuffers(false, false, false, false, false);
  cursor.Refresh();
  note("refresh");
  // RaisedCode captures the code raised for an unknown index name, so the error code itself is
  // compared.
  trace.push_back("bad index " + std::to_string(RaisedCode([&] { cursor.SetIndexName("NoSuchIndex"); })));
  cursor.Close(false);

  TDataHeader header;
  // The header is read after Close, so the closed cursor's header is part of the comparison.
  cursor.GetDataHeader(header);
  trace.push_back("closed header fields " + std::to_string(header.FieldCount()) + " next " +
                  std::to_string(header.NextRecordNumber()));
  return trace;
}

class RemoteCursorParity : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RemoteCursorParity, ScriptTracesAgreeWithTheLocalCursor) {
  TRemoteCursorBench bench(GetParam());
  // Both runs use this one table. The local cursor is destroyed before the remote one is created.
  bench.Local.CreateTable("bib", CursorTableParams(), 6, {5});
  std::vector<std::string> local;
  {
    auto cursor = bench.Local.NewCursor("bib");
    local = RunScript(*cursor);
  }
  auto remote = bench.NewCursor("bib");
  const std::vector<std::string> through = RunScript(*remote);
  EXPECT_EQ(through, local);
}

// Versions whose request and reply forms differ.
INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteCursorParity, ::testing::Values(30300, 30800, 31100));

}  // namespace
}  // namespace lumora::testing
