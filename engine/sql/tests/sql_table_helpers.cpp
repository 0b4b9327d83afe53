#include "engine/sql/tests/sql_table_helpers.h"

#include <cstring>
#include <filesystem>

#include "engine/storage/data_cursor.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_definition_check.h"
#include "engine/support/data_types.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {

using namespace molvex;

SqlBench::SqlBench(bool inMemory) : InMemory(inMemory) {
  Session.SetSleepFunction([](std::uint32_t) {});
  Session.SetPrivateDirectory(Private.path().string());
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
  std::uint16_t number = 0;
  for (const SqlColumn& column : columns) {
    TFieldDesc desc;
    desc.SetFieldNumber(++number);
    desc.SetFieldName(column.name);
    desc.SetDataType(column.type);
    desc.SetFieldSize(column.size);
    if (column.subType != 0) desc.SetSubType(column.subType);
    definition.Fields.push_back(desc);
  }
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
      desc.SetFieldDescending(static_cast<int>(i), index.descending);
    }
    desc.SetDescending(index.descending);
    desc.SetCaseInsensitive(index.caseInsensitive);
    definition.SecondaryIndexes.push_back(desc);
  }
  cursor.CreateTable(definition);
  cursor.Open();
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  for (const SqlRow& row : rows) {
    cursor.InitRecord(record.data());
    for (std::size_t i = 0; i < row.size() && i < columns.size(); ++i) {
      const auto n = static_cast<std::uint16_t>(i + 1);
      const SqlValue& value = row[i];
      if (columns[i].subType == stAutoInc) {
        continue;
      } else if (value.isNull) {
        cursor.SetFieldValue(n, record.data(), nullptr);
      } else if (columns[i].type == dtString) {
        std::vector<char> text(value.text.begin(), value.text.end());
        text.resize(256, 0);
        cursor.SetFieldValue(n, record.data(), text.data());
      } else if (columns[i].type == dtSmallInt || columns[i].type == dtBoolean) {
        std::uint8_t bytes[2];
        PutLEInt16(bytes, static_cast<std::int16_t>(value.number));
        cursor.SetFieldValue(n, record.data(), bytes);
      } else {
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
  for (const auto& entry : std::filesystem::directory_iterator(Private.path())) files.push_back(entry.path().filename());
  return files;
}

}  // namespace lumora::testing
