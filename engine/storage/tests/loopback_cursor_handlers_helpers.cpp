// The loopback server's cursor handlers: create, free, open, close, clone,
// refresh, auto-increment suppression, the header of a closed table, the
// text-index parameters, navigation, bookmarks, table and record unlocks
// and flushes. Each runs the request on the server session's local cursor
// and answers in the order the client reads.

#include <cstring>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/support/char_set.h"
#include "engine/support/engine_error.h"

namespace lumora::testing {

using namespace molvex;

// --- Shared replies ---------------------------------------------------------------------

void TLoopbackCall::AddCursorState(TDataCursor& cursor) {
  // Sends the cursor state in a fixed order that the client reads back in the same order. The
  // cursor's own counters go first, then the table's values, then the bookmark, then Bof and Eof.
  // Without a table, each table value goes as zero, so the count of values stays the same.
  AddInt32(cursor.GetSequenceNumber());
  AddInt32(cursor.GetCurrentRecordNumber());
  AddInt32(cursor.GetRecordCount());
  TDataTable* table = cursor.Table;
  AddInt32(table != nullptr ? table->DataFile().GetRecordCount() : 0);
  AddInt32(table != nullptr ? table->DataFile().GetLastAutoIncValue() : 0);
  // The last update is shifted by kLastUpdateBias before it is sent. With no table it goes as 0.0
  // and is not shifted.
  AddDouble(table != nullptr ? table->DataFile().Header().LastUpdate() + kLastUpdateBias : 0.0);
  AddInt32(table != nullptr ? table->IndexFile().GetRecordCount() : 0);
  // The buffer is zero-filled to kKeyBufferSize so GetBookmark has room for any key. Only
  // GetBookmarkSize bytes are sent, and an inactive cursor sends an empty value.
  std::vector<std::uint8_t> bookmark(kKeyBufferSize, 0);
  cursor.GetBookmark(bookmark.data());
  Add(bookmark.data(), cursor.Active ? cursor.GetBookmarkSize() : 0);
  // Bof and Eof come after the bookmark, in the same order that ReadState reads them on the
  // client's next request.
  AddBool(cursor.Bof);
  AddBool(cursor.Eof);
}

void TLoopbackCall::AddOpenReply(TDataCursor& cursor, bool alwaysTableState) {
  TDataTable& table = *cursor.Table;
  // counts is true when the cursor's query result is its query source.
  const bool counts = cursor.QueryResult == cursor.QuerySource;
  bool state = true;
  // The version decides whether the table state goes. With cursor counts, it goes for a result
  // that differs from its source, or for the table's only cursor; a second cursor on the table
  // itself sends none. With open counts only, it goes on the table's first open. Below both
  // versions, or with alwaysTableState, it always goes.
  if (!alwaysTableState && ServerVersion() >= kServerVersionCursorCounts) {
    state = !counts || table.CursorCount() == 1;
  } else if (!alwaysTableState && ServerVersion() >= kServerVersionOpenCounts) {
    state = table.OpenCount() == 1;
  }
  if (state) {
    // The read-only flag goes only from kServerVersionReadOnlyFlag on. The read-only-file flag
    // always goes.
    if (ServerVersion() >= kServerVersionReadOnlyFlag) AddBool(table.ReadOnly());
    AddBool(table.ReadOnlyFile());
    const TDataFile& data = table.DataFile();
    Add(data.Header().Data(), kDataHeaderSize);
    std::uint8_t image[kFieldDescSize];
    // Field descriptors are numbered from 1 through GetFieldCount. Each is stored into a
    // kFieldDescSize image and sent as one value, so a table without fields sends none.
    for (std::uint16_t n = 1; n <= data.GetFieldCount(); ++n) {
      TFieldDesc desc;
      data.GetFieldDesc(n, desc);
      desc.Store(image);
      Add(image, kFieldDescSize);
    }
    std::vector<std::uint8_t> index(kIndexHeaderSize, 0);
    table.IndexFile().PrepareHeaderImage(index.data());
    Add(index.data(), index.size());
    std::vector<std::uint8_t> blob(kBlobHeaderSize, 0);
    // Without a blob file, kBlobHeaderSize zero bytes still go, so the client reads the same
    // layout either way.
    if (table.HasBlobFile()) std::memcpy(blob.data(), table.BlobFile().Header().Data(), kBlobHeaderSize);
    Add(blob.data(), blob.size());
  }
  // The cursor state and index number follow whether or not the table state was sent.
  AddCursorState(cursor);
  AddByte(cursor.IndexNumber);
}

namespace {

// --- Create, open, close, clone ------------------------------------------------------------

void ServeCreateCursor(TLoopbackCall& call) {
  TDataDirectory& database = call.Database(call.Int32());
  // The reply is the new cursor's id. Ids come from the session's counter, so a freed id is not
  // handed out again.
  call.AddInt32(call.AddCursor(std::make_unique<TDataCursor>(&database)));
}

// A lent id is only forgotten; its cursor is not deleted.
void ServeFreeCursor(TLoopbackCall& call) { call.FreeCursor(call.Int32()); }

void ServeOpenCursor(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  // The open's values follow the cursor id in this order: table name, exclusive, read-only,
  // in-memory.
  cursor.SetTableName(call.Text());
  cursor.SetExclusive(call.Bool());
  cursor.SetReadOnly(call.Bool());
  cursor.SetInMemory(call.Bool());
  cursor.Open();
  call.AddOpenReply(cursor);
}

void ServeCloseCursor(TLoopbackCall& call) { call.RequestCursor().Close(false); }

void ServeCloneCursor(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  // The original is first moved to where the client last saw it, so the clone starts from that
  // position.
  call.ReadState(cursor);
  std::unique_ptr<TDataCursor> clone = cursor.Clone();
  // The reference is taken before the move, because clone is empty once AddCursor owns the cursor.
  // The clone's id goes before its open reply.
  TDataCursor& made = *clone;
  call.AddInt32(call.AddCursor(std::move(clone)));
  call.AddOpenReply(made);
}

void ServeRefresh(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  cursor.Refresh();
  call.AddCursorState(cursor);
}

void ServeSuppressAutoInc(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  cursor.SetSuppressAutoInc(call.Bool());
}

void ServeDataHeader(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  // The table is only named, never opened. GetDataHeader fills the header that the reply carries.
  cursor.SetTableName(call.Text());
  cursor.SetInMemory(call.Bool());
  TDataHeader header;
  cursor.GetDataHeader(header);
  call.Add(header.Data(), kDataHeaderSize);
}

void ServeTextIndexParams(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  const TLanguageStringList& words = cursor.GetStopWords();
  // The word count goes first so the client knows how many texts follow. The space and include
  // sets follow as one text each, and one TCharSet is reused for both.
  call.AddInt32(static_cast<std::int32_t>(words.Count()));
  for (std::size_t i = 0; i < words.Count(); ++i) call.AddText(words.Strings(i));
  TCharSet set;
  cursor.GetSpaceChars(set);
  call.AddText(CharSetToString(set));
  cursor.GetIncludeChars(set);
  call.AddText(CharSetToString(set));
}

// --- Navigation --------------------------------------------------------------------------------

void ServeSetIndexName(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  cursor.SetIndexName(call.Text());
  // Here the index number goes before the cursor state, while AddOpenReply sends it after.
  call.AddByte(cursor.IndexNumber);
  call.AddCursorState(cursor);
}

void ServeSetToBegin(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  cursor.SetToBegin();
  call.AddCursorState(cursor);
}

void ServeSetToEnd(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  cursor.SetToEnd();
  call.AddCursorState(cursor);
}

void ServeSetToRecordNumber(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  // No ReadState is done here: SetToBegin, SetToEnd and SetToRecordNumber each set the position
  // outright.
  cursor.SetToRecordNumber(call.Int32());
  call.AddCursorState(cursor);
}

void ServeFind(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  // The key is zero-filled to kKeyBufferSize, and a longer key raises.
  const std::vector<std::uint8_t> key = call.Bytes(kKeyBufferSize);
  const std::int32_t fieldCount = call.Int32();
  const bool nearest = call.Bool();
  const std::uint8_t partialLength = call.Byte();
  const bool wanted = call.Bool();
  // The record buffer is passed only when wanted, otherwise nullptr. The reply is found, then the
  // state, then the record only when it was wanted.
  std::vector<std::uint8_t> record(cursor.RecordSize, 0);
  const bool found = cursor.Find(true, key.data(), wanted ? record.data() : nullptr, partialLength, nearest, fieldCount);
  call.AddBool(found);
  call.AddCursorState(cursor);
  if (wanted) call.Add(record.data(), record.size());
}

void ServeSetRange(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  // The range's values are read in the order start key, start count, end key, end count.
  const std::vector<std::uint8_t> start = call.Bytes(kKeyBufferSize);
  const std::int32_t startFieldCount = call.Int32();
  const std::vector<std::uint8_t> end = call.Bytes(kKeyBufferSize);
  const std::int32_t endFieldCount = call.Int32();
  cursor.SetRange(true, start.data(), endFieldCount, end.data(), startFieldCount);
  call.AddCursorState(cursor);
}

void ServeResetRange(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  cursor.ResetRange();
  call.AddCursorState(cursor);
}

// --- Bookmarks, locks, flushes ------------------------------------------------------------------

void ServeSetToBookmark(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  // No ReadState is done here: the bookmark itself sets the position.
  const std::vector<std::uint8_t> bookmark = call.Bytes(kKeyBufferSize);
  const bool nearest = call.Bool();
  call.Bool();  // inside-section: the server's own section ends with the request
  call.AddBool(cursor.SetToBookmark(bookmark.data(), nearest));
  call.AddCursorState(cursor);
}

void ServeSetToCursor(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  // The other cursor's id and state follow the first cursor's state. It comes through Cursor, not
  // RequestCursor, so it gets no callbacks installed.
  TDataCursor& other = call.Cursor(call.Int32());
  call.ReadState(other);
  // The comparison result goes as a 2-byte word.
  call.AddWord(cursor.SetToCursor(other));
  call.AddCursorState(cursor);
}

void ServeLockTable(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  cursor.LockTable();
  call.AddCursorState(cursor);
}

void ServeUnlockTable(TLoopbackCall& call) { call.RequestCursor().UnlockTable(); }

void ServeUnlockRecord(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  call.ReadState(cursor);
  cursor.UnlockRecord(call.Int32());
}

void ServeFlushBuffers(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  // The flags are read into locals in request order. Only the fifth is read inside the argument
  // list, so evaluation order cannot mix them up.
  const bool force = call.Bool();
  const bool trim = call.Bool();
  const bool data = call.Bool();
  const bool index = call.Bool();
  cursor.FlushBuffers(force, trim, data, index, call.Bool());
}

// These handlers are registered during static initialization; a later registration of the same
// code replaces the earlier one.
const TLoopbackHandlers kCursorHandlers({
    {REQUEST_CREATECURSOR, &ServeCreateCursor},
    {REQUEST_FREECURSOR, &ServeFreeCursor},
    {REQUEST_OPENCURSOR, &ServeOpenCursor},
    {REQUEST_CLOSECURSOR, &ServeCloseCursor},
    {REQUEST_CLONECURSOR, &ServeCloneCursor},
    {REQUEST_REFRESH, &ServeRefresh},
    {REQUEST_SUPPRESSAUTOINC, &ServeSuppressAutoInc},
    {REQUEST_GETDATAHEADER, &ServeDataHeader},
    {REQUEST_TEXTINDEXPARAMS, &ServeTextIndexParams},
    {REQUEST_SETINDEXNAME, &ServeSetIndexName},
    {REQUEST_SETTOBEGIN, &ServeSetToBegin},
    {REQUEST_SETTOEND, &ServeSetToEnd},
    {REQUEST_SETTORECNO, &ServeSetToRecordNumber},
    {REQUEST_FIND, &ServeFind},
    {REQUEST_SETRANGE, &ServeSetRange},
    {REQUEST_RESETRANGE, &ServeResetRange},
    {REQUEST_SETTOBOOKMARK, &ServeSetToBookmark},
    {REQUEST_SETTOCURSOR, &ServeSetToCursor},
    {REQUEST_WRITELOCKTABLE, &ServeLockTable},
    {REQUEST_WRITEUNLOCKTABLE, &ServeUnlockTable},
    {REQUEST_WRITEUNLOCKRECORD, &ServeUnlockRecord},
    {REQUEST_FLUSHBUFFERS, &ServeFlushBuffers},
});

}  // namespace

}  // namespace lumora::testing
