#pragma once
// Tables for the SQL execution tests: a session with one database (a
// temporary directory or "Memory") and its private directory, tables of
// integer and string columns written through the cursor API, and the rows
// and errors the tests compare.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/support/field_desc.h"
#include "testing/temp_dir.h"

namespace lumora::testing {

// One value of a test row: an integer, a text, or NULL.
struct SqlValue {
  SqlValue() = default;
  SqlValue(std::int32_t n) : isNull(false), number(n) {}  // NOLINT: rows read as lists
  SqlValue(const char* s) : isNull(false), text(s), isText(true) {}  // NOLINT
  bool isNull = true;
  std::int32_t number = 0;
  std::string text;
  bool isText = false;
};
using SqlRow = std::vector<SqlValue>;

// A column: its name, engine type (dtInteger, dtString, dtSmallInt,
// dtBoolean), a string's length and a subtype (stAutoInc: the value is
// given by the table).
struct SqlColumn {
  std::string name;
  std::uint8_t type;
  std::uint8_t size = 0;
  std::uint8_t subType = 0;
};

// An index over columns (1-based numbers); descending and case-insensitive
// as a whole.
struct SqlIndex {
  std::string name;
  std::vector<std::uint16_t> fields;
  bool descending = false;
  bool caseInsensitive = false;
};

class SqlBench {
 public:
  explicit SqlBench(bool inMemory);
  ~SqlBench();

  // primary: the fields of the primary index (none: the internal one).
  void CreateTable(std::string_view name, const std::vector<SqlColumn>& columns, const std::vector<SqlRow>& rows,
                   const std::vector<std::uint16_t>& primary = {}, const std::vector<SqlIndex>& indexes = {});
  // Files left in the private directory.
  std::vector<std::string> PrivateFiles() const;
  // A cursor of its own on the table, open.
  std::unique_ptr<molvex::TDataCursor> OpenCursor(std::string_view name);

  TempDir Dir;
  TempDir Private;
  bool InMemory;
  // The language of the tables CreateTable makes (0: byte order).
  std::uint16_t LanguageId = 0;
  molvex::TDataSession Session;
  molvex::TDataDirectory* Database = nullptr;
};

using SqlRows = std::vector<std::vector<std::string>>;

// Field n of record as text: NULL "\N"; a string as stored; integer kinds in
// decimal; a boolean "true" or "false"; a type letter before the kinds
// whose type a test checks: "d" and a day number (DATE), "t" and
// milliseconds (TIME), "f" and %g (FLOAT, TIMESTAMP); a BLOB its bytes.
std::string SqlCellText(molvex::TDataCursor& cursor, std::uint16_t n, const std::uint8_t* record);
// The bytes of BLOB field n of record ("" for an empty one).
std::string SqlBlobText(molvex::TDataCursor& cursor, std::uint16_t n, const std::uint8_t* record);
// Every record from the first, its columns without the hidden ones.
SqlRows SqlReadRows(molvex::TDataCursor& cursor);
// The detail text of the engine error run raises, "" when none.
std::string SqlErrorDetail(const std::function<void()>& run);
// "<code> <detail>" of the engine error run raises, "" when none.
std::string SqlErrorCode(const std::function<void()>& run);

}  // namespace lumora::testing
