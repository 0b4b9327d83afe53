#pragma once
// Tables for the SQL execution tests: a session with one database (a
// temporary directory or "Memory") and its private directory, and tables
// of integer and string columns written through the cursor API.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  TempDir Dir;
  TempDir Private;
  bool InMemory;
  molvex::TDataSession Session;
  molvex::TDataDirectory* Database = nullptr;
};

}  // namespace lumora::testing
