#pragma once
// Cursors for tests: a session with one database (a temporary directory or
// "Memory"), tables created with records filled in directly through the
// record cache, the keys of every index (the "Sys Deleted" keys of all
// records, the other indexes' keys of the active ones) and the
// active-record count, as the record writes would leave them; and cursors
// opened on them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "testing/temp_dir.h"

namespace lumora::testing {

// ID (integer, the primary index), Title (string 20, secondary index
// "ByTitle"), Year (smallint); with BLOB fields also Notes (memo, text
// indexed with Title) and Photo (graphic).
molvex::TTableCreateParams CursorTableParams(bool withBlobs = false);

// Writes the fields of record number n (1-based) into a zeroed record.
using TRecordFiller = std::function<void(std::uint8_t* record, int n)>;

// Field values for fillers: the null byte set and the value stored.
void PutString(const molvex::TFieldDesc& field, std::uint8_t* record, std::string_view text);
void PutInteger(const molvex::TFieldDesc& field, std::uint8_t* record, std::int32_t value);
void PutSmallInt(const molvex::TFieldDesc& field, std::uint8_t* record, std::int16_t value);

class TCursorBench {
 public:
  explicit TCursorBench(bool inMemory = false);
  ~TCursorBench();

  // Creates the table and fills records 1..records: ID = number, Title
  // "Title <number>", Year 1990 + number. The records listed in deleted are
  // then deleted. The files are written and closed.
  void CreateTable(std::string_view name, const molvex::TTableCreateParams& params, int records = 0,
                   const std::vector<int>& deleted = {});
  // Creates the table with records 1..records written by fill.
  void CreateTable(std::string_view name, const molvex::TTableCreateParams& params, int records,
                   const TRecordFiller& fill, const std::vector<int>& deleted = {});
  // Appends records written by fill (numbered on from the last record) and
  // their keys through a cursor of its own, as another session would.
  void AppendRecords(std::string_view name, int records, const TRecordFiller& fill);
  // A closed cursor on the table.
  std::unique_ptr<molvex::TDataCursor> NewCursor(std::string_view name);
  // An open cursor on the table.
  std::unique_ptr<molvex::TDataCursor> OpenCursor(std::string_view name, bool exclusive = false);
  // The path of a table file (disk databases).
  std::string FilePath(std::string_view fileName) const;

  TempDir Dir;
  bool InMemory;
  molvex::TDataSession Session;
  molvex::TDataDirectory* Database;
};

}  // namespace lumora::testing
