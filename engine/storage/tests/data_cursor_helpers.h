#pragma once
// Cursors for tests: a session with one database (a temporary directory or
// "Memory"), tables created with records filled in directly through the
// record cache, the "Sys Deleted" keys and the active-record count (as the
// record writes would leave them), and cursors opened on them.

#include <cstdint>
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

class TCursorBench {
 public:
  explicit TCursorBench(bool inMemory = false);
  ~TCursorBench();

  // Creates the table and fills records 1..records: ID = number, Title
  // "Title <number>", Year 1990 + number. The records listed in deleted are
  // then deleted. The files are written and closed.
  void CreateTable(std::string_view name, const molvex::TTableCreateParams& params, int records = 0,
                   const std::vector<int>& deleted = {});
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
