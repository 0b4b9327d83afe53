// The demonstration database of scripts/run.sh, written through the
// engine's cursor API.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_definition_check.h"
#include "engine/support/data_types.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace molvex::tools {

namespace {

// A size of 0 suits the fixed-size types, and only the string fields pass one.
TFieldDesc Field(std::uint16_t number, std::string_view name, std::uint8_t type, std::uint8_t size = 0) {
  TFieldDesc desc;
  desc.SetFieldNumber(number);
  desc.SetFieldName(name);
  desc.SetDataType(type);
  desc.SetFieldSize(size);
  return desc;
}

struct TDemoRow {
  const char* Title;
  const char* Author;
  std::int16_t Year;
};

// IDs 1 to 8 are given in this order when the rows are written. The longest title is 54 bytes,
// under the 80-byte field.
constexpr TDemoRow kRows[] = {
    {"On Computable Numbers", "Turing, Alan", 1936},
    {"A Mathematical Theory of Communication", "Shannon, Claude", 1948},
    {"The Art of Computer Programming", "Knuth, Donald", 1968},
    {"A Relational Model of Data for Large Shared Data Banks", "Codd, Edgar", 1970},
    {"Organization and Maintenance of Large Ordered Indices", "Bayer, Rudolf", 1970},
    {"Go To Statement Considered Harmful", "Dijkstra, Edsger", 1968},
    {"The UNIX Time-Sharing System", "Ritchie, Dennis", 1974},
    {"Über formal unentscheidbare Sätze", "Gödel, Kurt", 1931},
};

}  // namespace

void CreateDemoDatabase(const std::string& directory) {
  // Existing folders are accepted, and the overload without an error_code throws on failure.
  std::filesystem::create_directories(directory);
  TDataSession session;
  TDataDirectory* database = session.OpenDirectory(directory, directory, false);
  // If refs is already there, it is left unchanged, so running again does nothing.
  if (database->TableExists("refs", false)) {
    session.CloseDirectory(database, false);
    return;
  }
  {
    // The inner scope closes and destroys the cursor before the directory is closed.
    TDataCursor cursor(database);
    cursor.SetTableName("refs");
    cursor.SetExclusive(true);
    TTableDefinition definition;
    definition.Fields = {Field(1, "ID", dtInteger), Field(2, "Title", dtString, 80), Field(3, "Author", dtString, 40),
                         Field(4, "Year", dtSmallInt)};
    // The primary key is field 1 (ID) and is unique. ByYear indexes field 4 and is not marked
    // unique, because two rows share 1968 and two share 1970.
    definition.PrimaryIndex.SetFieldCount(1);
    definition.PrimaryIndex.SetFieldNumber(0, 1);
    definition.PrimaryIndex.SetUnique(true);
    TIndexDesc byYear;
    byYear.SetName("ByYear");
    byYear.SetFieldCount(1);
    byYear.SetFieldNumber(0, 4);
    definition.SecondaryIndexes.push_back(byYear);
    definition.Description = "Demonstration references";
    cursor.CreateTable(definition);
    cursor.Open();
    // The record size is known only after Open. InitRecord resets the buffer for each row.
    std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
    std::int32_t id = 0;
    for (const TDemoRow& row : kRows) {
      cursor.InitRecord(record.data());
      ++id;
      std::uint8_t number[4];
      // Numbers are handed over as little-endian bytes: four for the integer ID and two for the
      // small-integer Year.
      PutLEInt32(number, id);
      cursor.SetFieldValue(1, record.data(), number);
      std::vector<char> text(256, 0);
      // Copying at most 255 bytes into the zeroed 256-byte buffer keeps a terminating zero. The
      // buffer is cleared again before the author is copied in.
      std::strncpy(text.data(), row.Title, text.size() - 1);
      cursor.SetFieldValue(2, record.data(), text.data());
      std::fill(text.begin(), text.end(), 0);
      std::strncpy(text.data(), row.Author, text.size() - 1);
      cursor.SetFieldValue(3, record.data(), text.data());
      std::uint8_t year[2];
      PutLEInt16(year, row.Year);
      cursor.SetFieldValue(4, record.data(), year);
      cursor.AppendRecord(record.data(), false);
    }
    cursor.Close(false);
  }
  session.CloseDirectory(database, false);
}

}  // namespace molvex::tools
