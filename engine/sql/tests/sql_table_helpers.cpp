/*
 * Builds and reads the tables the SQL execution tests use. SqlBench opens one session with a
 * private directory and a single database, either the in-memory store or a temporary directory,
 * and its destructor deletes in-memory tables because that store outlives the session. CreateTable
 * defines a table from column, key and index lists, then appends rows through one exclusive
 * cursor, while OpenCursor hands a test its own open cursor. SqlReadRows walks a cursor from the
 * first record and turns each visible field into text with SqlCellText, which reads BLOB fields
 * through SqlBlobText. SqlErrorDetail and SqlErrorCode run a callable and report the engine error
 * it raised.
 */
#include "engine/sql/tests/sql_table_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/storage/data_cursor.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_definition_check.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {

using namespace molvex;

SqlBench::SqlBench(bool inMemory) : InMemory(inMemory) {
  // A no-op sleep function makes any wait the session performs through it return at once.
  Session.SetSleepFunction([](std::uint32_t) {});
  // The private directory is set before the database opens; PrivateFiles later lists what the
  // session left there.
  Session.SetPrivateDirectory(Private.path().string());
  // In-memory mode opens the store by kMemoryDatabaseName with an empty path; disk mode passes the
  // temporary directory with a trailing slash.
  Database = inMemory ? Session.OpenDirectory(kMemoryDatabaseName, "", false)
                      : Session.OpenDirectory("", Dir.path().string() + "/", false);
}

SqlBench::~SqlBench() {
  if (InMemory) {
    // The in-memory store outlives the session: its tables go here.
    std::vector<std::string> names;
    Database->GetTableNames(names);
    for (const std::string& name : names) {
      TDataCursor cursor(Database);
      cursor.SetTableName(name);
      cursor.SetInMemory(true);
      // Errors are swallowed because an exception leaving a destructor ends the program, and one
      // failed delete must not stop the remaining tables.
      try {
        cursor.DeleteTable();
      } catch (...) {
      }
    }
  }
}

void SqlBench::CreateTable(std::string_view name, const std::vector<SqlColumn>& columns,
                           const std::vector<SqlRow>& rows, const std::vector<std::uint16_t>& primary,
                           const std::vector<SqlIndex>& indexes) {
  TDataCursor cursor(Database);
  cursor.SetTableName(name);
  cursor.SetInMemory(InMemory);
  cursor.SetExclusive(true);
  TTableDefinition definition;
  definition.LanguageId = LanguageId;
  std::uint16_t number = 0;
  for (const SqlColumn& column : columns) {
    TFieldDesc desc;
    // Fields are numbered 1, 2, 3… in column order; these are the numbers the primary and index
    // lists refer to.
    desc.SetFieldNumber(++number);
    desc.SetFieldName(column.name);
    desc.SetDataType(column.type);
    desc.SetFieldSize(column.size);
    if (column.subType != 0) desc.SetSubType(column.subType);
    definition.Fields.push_back(desc);
  }
  // With no primary list the definition sets no primary fields; a given list becomes a unique
  // primary index in the listed order.
  if (!primary.empty()) {
    definition.PrimaryIndex.SetFieldCount(static_cast<std::uint8_t>(primary.size()));
    for (std::size_t i = 0; i < primary.size(); ++i) definition.PrimaryIndex.SetFieldNumber(static_cast<int>(i), primary[i]);
    definition.PrimaryIndex.SetUnique(true);
  }
  for (const SqlIndex& index : indexes) {
    TIndexDesc desc;
    desc.SetName(index.name);
    desc.SetFieldCount(static_cast<std::uint8_t>(index.fields.size()));
    for (std::size_t i = 0; i < index.fields.size(); ++i) {
      desc.SetFieldNumber(static_cast<int>(i), index.fields[i]);
      // One descending flag covers every field of the index and the index as a whole.
      desc.SetFieldDescending(static_cast<int>(i), index.descending);
    }
    desc.SetDescending(index.descending);
    desc.SetCaseInsensitive(index.caseInsensitive);
    definition.SecondaryIndexes.push_back(desc);
  }
  cursor.CreateTable(definition);
  cursor.Open();
  // Sized after Open, since the record size comes from the opened table; the one buffer is reused
  // for every row.
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  for (const SqlRow& row : rows) {
    // InitRecord resets the buffer, so fields a short row omits never keep the previous row's
    // values; row values beyond the column list are ignored.
    cursor.InitRecord(record.data());
    for (std::size_t i = 0; i < row.size() && i < columns.size(); ++i) {
      const auto n = static_cast<std::uint16_t>(i + 1);
      const SqlValue& value = row[i];
      // Auto-increment columns are skipped whatever the row holds, so the table assigns their
      // values.
      if (columns[i].subType == stAutoInc) {
        continue;
      } else if (value.isNull) {
        cursor.SetFieldValue(n, record.data(), nullptr);
      } else if (columns[i].type == dtString) {
        // The text is copied into a zero-filled 256-byte buffer, so for shorter text such as "abc"
        // the field reads 3 bytes followed by zeros.
        std::vector<char> text(value.text.begin(), value.text.end());
        text.resize(256, 0);
        cursor.SetFieldValue(n, record.data(), text.data());
      } else if (columns[i].type == dtSmallInt || columns[i].type == dtBoolean) {
        // SMALLINT and BOOLEAN take two little-endian bytes: 1 becomes 01 00.
        std::uint8_t bytes[2];
        PutLEInt16(bytes, static_cast<std::int16_t>(value.number));
        cursor.SetFieldValue(n, record.data(), bytes);
      } else {
        // Every other type is written as a four-byte little-endian integer: 300 becomes 2C 01 00
        // 00.
        std::uint8_t bytes[4];
        PutLEInt32(bytes, value.number);
        cursor.SetFieldValue(n, record.data(), bytes);
      }
    }
    cursor.AppendRecord(record.data(), false);
  }
  cursor.Close(false);
}

std::vector<std::string> SqlBench::PrivateFiles() const {
  std::vector<std::string> files;
  // Only file names, without directories, in directory-iterator order, which the standard leaves
  // unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(Private.path())) files.push_back(entry.path().filename());
  return files;
}

std::unique_ptr<TDataCursor> SqlBench::OpenCursor(std::string_view name) {
  // The caller owns the cursor; it uses the bench's in-memory setting, so it finds the tables
  // CreateTable made.
  auto cursor = std::make_unique<TDataCursor>(Database);
  cursor->SetTableName(name);
  cursor->SetInMemory(InMemory);
  cursor->Open();
  return cursor;
}

std::string SqlBlobText(TDataCursor& cursor, std::uint16_t n, const std::uint8_t* record) {
  // OpenBlob, GetBlob and FreeBlob take a writable record, so they work on a copy and the caller's
  // record is never written.
  std::vector<std::uint8_t> copy(record, record + cursor.RecordSize);
  std::int32_t size = 0;
  cursor.CheckBlobResult(cursor.OpenBlob(n, copy.data(), TDataCursor::bmRead, false, true, size),
                         cursor.FieldDesc(n).FieldName());
  std::string bytes(static_cast<std::size_t>(std::max<std::int32_t>(size, 0)), '\0');
  std::int32_t read = 0;
  // An empty BLOB is not read; code 0 then passes the check below and the result is "".
  const std::uint16_t code = size > 0 ? cursor.GetBlob(n, copy.data(), 0, bytes.data(), size, read, false) : 0;
  // Freed before the read's result is checked, so a failed read still releases the BLOB before
  // CheckBlobResult raises.
  cursor.FreeBlob(n, copy.data(), false, true);
  cursor.CheckBlobResult(code, cursor.FieldDesc(n).FieldName());
  bytes.resize(static_cast<std::size_t>(std::max<std::int32_t>(read, 0)));
  return bytes;
}

std::string SqlCellText(TDataCursor& cursor, std::uint16_t n, const std::uint8_t* record) {
  const TFieldDesc& field = cursor.FieldDesc(n);
  // At least 8 bytes so 8-byte double and 64-bit reads stay inside the buffer, plus one zero byte
  // that ends a string filling its field; a 4-byte field gets 9 bytes.
  std::vector<std::uint8_t> value(std::max<std::size_t>(field.PhysicalSize(), 8) + 1, 0);
  bool isNull = true;
  cursor.GetFieldValue(n, record, value.data(), isNull);
  if (isNull) return "\\N";
  // Prefixes the letter to the value read as a little-endian double with %g: 2.5 gives "f2.5".
  auto real = [&](const char* letter) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%g", letter, GetLEDouble(value.data()));
    return std::string(text);
  };
  switch (field.DataType()) {
    case dtString:
      return reinterpret_cast<const char*>(value.data());
    case dtSmallInt:
      return std::to_string(GetLEInt16(value.data()));
    case dtWord:
      return std::to_string(GetLE16(value.data()));
    case dtInteger:
      return std::to_string(GetLEInt32(value.data()));
    case dtLargeInt:
      return std::to_string(static_cast<std::int64_t>(GetLE64(value.data())));
    case dtBoolean:
      return GetLE16(value.data()) != 0 ? "true" : "false";
    case dtDate:
      return "d" + std::to_string(GetLEInt32(value.data()));
    case dtTime:
      return "t" + std::to_string(GetLEInt32(value.data()));
    case dtFloat:
    case dtTimestamp:
      return real("f");
    case dtBlob:
      return SqlBlobText(cursor, n, record);
    default:
      return "?";
  }
}

SqlRows SqlReadRows(TDataCursor& cursor) {
  SqlRows rows;
  std::vector<std::uint8_t> record(cursor.RecordSize, 0);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    std::vector<std::string> row;
    for (std::uint16_t n = 1; n <= cursor.FieldCount; ++n) {
      // Hidden fields are skipped, so a row may hold fewer strings than FieldCount.
      if (!cursor.FieldDesc(n).Hidden()) row.push_back(SqlCellText(cursor, n, record.data()));
    }
    rows.push_back(row);
  }
  return rows;
}

std::string SqlErrorDetail(const std::function<void()>& run) {
  // Only engine errors are caught; any other exception passes through to the test. A normal return
  // gives "", as does an engine error whose detail is empty.
  try {
    run();
  } catch (const EMolvexEngineError& e) {
    return e.Detail();
  }
  return "";
}

std::string SqlErrorCode(const std::function<void()>& run) {
  try {
    run();
  } catch (const EMolvexEngineError& e) {
    // Code and detail joined by one space, so an error with code 7 and detail "x" gives "7 x".
    return std::to_string(e.ErrorCode()) + " " + e.Detail();
  }
  return "";
}

}  // namespace lumora::testing
