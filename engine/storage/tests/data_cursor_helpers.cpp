/*
 * Builds cursor test tables without going through cursor record writes. CursorTableParams lays out
 * a small schema, and TCursorBench creates a table exclusively. FillRecords then writes each
 * record straight into the data file's record cache and inserts its keys itself. Every filled
 * record gets a "Sys Deleted" key. Only records not listed as deleted also get keys in the other
 * indexes, and each of those adds one to the cursor's active-record count. AppendRecords repeats
 * the filling through a separate session inside a write section. The bench's session sleeps as a
 * no-op, so lock retries never pause.
 */
#include "engine/storage/tests/data_cursor_helpers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {

using namespace molvex;

// Without blobs the field list is cut to its first three before LayOutFields runs, so offsets and
// record size are computed for the shorter list only.
TTableCreateParams CursorTableParams(bool withBlobs) {
  TTableCreateParams params;
  params.Fields = IndexTestFields();
  if (!withBlobs) params.Fields.resize(3);
  LayOutFields(params.Fields);
  // Primary index over field 1, unique; ByTitle over field 2, not unique. The text index spans
  // fields 2 and 4, and field 4 exists only when blobs are kept.
  params.PrimaryIndex = MakeIndexDesc(params.Fields, "", {1}, true);
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByTitle", {2}, false));
  if (withBlobs) {
    params.TextIndex = MakeIndexDesc(params.Fields, kSysTextName, {2, 4}, false, kSysTextCompression);
    params.TextIndex.SetKeyLength(kSysTextKeyLength);
  }
  return params;
}

// Database is initialised from Session and Dir, which the header declares before it, so both exist
// when OpenDirectory runs.
TCursorBench::TCursorBench(bool inMemory)
    : InMemory(inMemory),
      Database(inMemory ? Session.OpenDirectory(kMemoryDatabaseName, "", false)
                        : Session.OpenDirectory("", Dir.path().string() + "/", false)) {
  // A no-op sleep lets lock retries run through without pausing the test.
  Session.SetSleepFunction([](std::uint32_t) {});
}

TCursorBench::~TCursorBench() = default;

void PutString(const TFieldDesc& field, std::uint8_t* record, std::string_view text) {
  // Field layout: one null byte at FieldOffset, then the value.
  std::uint8_t* at = record + field.FieldOffset();
  at[0] = 1;
  // Longer text is cut to the field: a 25-character title in a 20-byte field keeps its first 20
  // bytes. The memset pads shorter text with zeros.
  const std::size_t n = std::min<std::size_t>(text.size(), field.PhysicalSize());
  std::memset(at + 1, 0, field.PhysicalSize());
  std::memcpy(at + 1, text.data(), n);
}

void PutInteger(const TFieldDesc& field, std::uint8_t* record, std::int32_t value) {
  record[field.FieldOffset()] = 1;
  // The value is stored little-endian right after the null byte.
  PutLEInt32(record + field.FieldOffset() + 1, value);
}

void PutSmallInt(const TFieldDesc& field, std::uint8_t* record, std::int16_t value) {
  record[field.FieldOffset()] = 1;
  PutLEInt16(record + field.FieldOffset() + 1, value);
}

namespace {

// Writes records through the cursor's record cache and inserts their keys
// into every index of the table.
void FillRecords(TDataCursor& cursor, int records, const TRecordFiller& fill, const std::vector<int>& deleted) {
  TDataFile& data = cursor.Table->DataFile();
  // The key loop below switches through every slot, so the caller's index is saved here and
  // restored at the end.
  const std::uint8_t previous = cursor.IndexNumber;
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  std::vector<std::uint8_t> fields(cursor.Table->DataFile().GetRecordSize(), 0);
  // Starts from the count already stored, so appending adds to it instead of replacing it.
  std::int32_t active = cursor.GetActiveRecordCount();
  for (int i = 1; i <= records; ++i) {
    // The number comes from the data file header, so new records continue from the last one
    // present.
    const std::int32_t n = data.Header().NextRecordNumber();
    TRecord* record = data.GetRecord(&cursor, n, rdForward, false, false);
    record->InitRecord(true);
    std::uint8_t* bytes = record->GetBuffer();
    fill(bytes, n);
    // A record counts as deleted when its number appears in the list; a number listed twice
    // changes nothing.
    const bool gone = std::find(deleted.begin(), deleted.end(), n) != deleted.end();
    if (gone) {
      // The fields stay for the key; the free chain takes the header.
      std::memcpy(fields.data(), bytes, fields.size());
      data.FreeRecord(*record);
    } else {
      ++active;
      // Slots run from 0 through GetIndexCount inclusive. The primary slot is skipped when the
      // index file keeps an internal primary.
      for (int slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
        if (slot == kPrimarySlot && cursor.Table->IndexFile().InternalPrimary()) continue;
        cursor.SelectIndex(static_cast<std::uint8_t>(slot));
        cursor.BuildKey(bytes, key.data());
        cursor.InsertKey(key.data(), static_cast<std::uint32_t>(n));
      }
    }
    // Every record, deleted or active, gets a "Sys Deleted" key pointing at its number.
    cursor.SelectIndex(kSysDeletedSlot);
    TDataCursor::BuildDeletedKey(bytes, key.data());
    cursor.InsertKey(key.data(), static_cast<std::uint32_t>(n));
    // Marked modified before release so the cache writes the record's bytes.
    record->Modified = true;
    data.ReleaseRecord(record);
  }
  cursor.SetActiveRecordCount(active);
  cursor.SelectIndex(previous);
}

}  // namespace

void TCursorBench::CreateTable(std::string_view name, const TTableCreateParams& params, int records,
                               const std::vector<int>& deleted) {
  const std::vector<TFieldDesc>& fields = params.Fields;
  CreateTable(name, params, records, [&fields](std::uint8_t* bytes, int n) {
    PutInteger(fields[0], bytes, n);
    PutString(fields[1], bytes, "Title " + std::to_string(n));
    PutSmallInt(fields[2], bytes, static_cast<std::int16_t>(1990 + n));
  }, deleted);
}

void TCursorBench::CreateTable(std::string_view name, const TTableCreateParams& params, int records,
                               const TRecordFiller& fill, const std::vector<int>& deleted) {
  {
    // The table object is scoped so it is closed and destroyed before the filling cursor opens the
    // same table.
    TDataTable table(*Database);
    table.SetTableName(name);
    table.SetExclusive(true);
    table.SetInMemory(InMemory);
    table.CreateTable(params);
    table.Close(false);
  }
  // With no records the table stays created and empty, and no cursor is opened.
  if (records <= 0) return;
  // The filling cursor needs an encrypted table's password for its open
  // only; the session does not keep it unless it held it before.
  const bool addedPassword = params.Encrypted && !Session.HasPassword(params.Password);
  if (addedPassword) Session.AddPassword(params.Password);
  // The filling cursor is exclusive, so no lock is taken while records and keys are written behind
  // the cursor's API.
  auto cursor = OpenCursor(name, true);
  if (addedPassword) Session.RemovePassword(params.Password);
  FillRecords(*cursor, records, fill, deleted);
  // Writes the cached records and index pages to the files before the cursor closes.
  cursor->Table->FlushTable(false, true, true, true, false);
  cursor->Close(false);
}

void TCursorBench::AppendRecords(std::string_view name, int records, const TRecordFiller& fill) {
  // A session of its own, so the appended records appear to the bench's cursors as another
  // session's writes.
  TDataSession other;
  other.SetSleepFunction([](std::uint32_t) {});
  TDataDirectory* database = InMemory ? other.OpenDirectory(kMemoryDatabaseName, "", false)
                                      : other.OpenDirectory("", Dir.path().string() + "/", false);
  auto cursor = std::make_unique<TDataCursor>(database);
  cursor->SetTableName(name);
  cursor->SetInMemory(InMemory);
  cursor->Open();
  TDataTable& table = *cursor->Table;
  // BeginWrite reports whether it took the write lock, and EndWrite runs only in that case.
  const bool locked = table.BeginWrite();
  // An empty deleted list: every appended record is active and gets keys in all indexes.
  FillRecords(*cursor, records, fill, {});
  table.FlushTable(false, true, true, true, false);
  // The cursor is destroyed at scope end before the session, in reverse order of declaration.
  if (locked) table.EndWrite();
}

std::unique_ptr<TDataCursor> TCursorBench::NewCursor(std::string_view name) {
  auto cursor = std::make_unique<TDataCursor>(Database);
  cursor->SetTableName(name);
  cursor->SetInMemory(InMemory);
  return cursor;
}

std::unique_ptr<TDataCursor> TCursorBench::OpenCursor(std::string_view name, bool exclusive) {
  auto cursor = NewCursor(name);
  // Exclusivity is set before Open, since the open is what takes it.
  cursor->SetExclusive(exclusive);
  cursor->Open();
  return cursor;
}

std::string TCursorBench::FilePath(std::string_view fileName) const { return Dir.file(std::string(fileName)); }

}  // namespace lumora::testing
