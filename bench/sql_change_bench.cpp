// The SQL writers on a large table: the time of an UPDATE and of DELETEs
// whose WHERE an index serves (the cursor keeps bitmaps of its visible
// records, updated at every delete) and of a DELETE of every record, in the
// statement's own transaction, on a directory database or on "Memory".
// Each statement's row count is checked; a wrong count ends the program
// with exit code 1. Usage: sql_change_bench [--rows N] [--memory]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/sql/query_statement.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/table_definition_check.h"
#include "engine/support/data_types.h"
#include "engine/support/little_endian.h"

namespace {

using namespace molvex;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// t: ID (primary), K (index ByK) = ID mod 10, N.
void CreateTable(TDataDirectory* database, bool inMemory, int rows) {
  TDataCursor cursor(database);
  cursor.SetTableName("t");
  cursor.SetInMemory(inMemory);
  cursor.SetExclusive(true);
  TTableDefinition definition;
  const char* names[] = {"ID", "K", "N"};
  for (std::uint16_t n = 1; n <= 3; ++n) {
    TFieldDesc desc;
    desc.SetFieldNumber(n);
    desc.SetFieldName(names[n - 1]);
    desc.SetDataType(dtInteger);
    definition.Fields.push_back(desc);
  }
  definition.PrimaryIndex.SetFieldCount(1);
  definition.PrimaryIndex.SetFieldNumber(0, 1);
  definition.PrimaryIndex.SetUnique(true);
  TIndexDesc byK;
  byK.SetName("ByK");
  byK.SetFieldCount(1);
  byK.SetFieldNumber(0, 2);
  definition.SecondaryIndexes.push_back(byK);
  cursor.CreateTable(definition);
  cursor.Open();
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  database->StartTransaction(false);
  for (int i = 1; i <= rows; ++i) {
    cursor.InitRecord(record.data());
    std::uint8_t value[4];
    PutLEInt32(value, i);
    cursor.SetFieldValue(1, record.data(), value);
    PutLEInt32(value, i % 10);
    cursor.SetFieldValue(2, record.data(), value);
    PutLEInt32(value, 0);
    cursor.SetFieldValue(3, record.data(), value);
    cursor.AppendRecord(record.data(), false);
  }
  database->Commit(true, false, false);
  cursor.Close(false);
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 100000;
  bool inMemory = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
      rows = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--memory") == 0) {
      inMemory = true;
    } else {
      std::fprintf(stderr, "usage: sql_change_bench [--rows N] [--memory]\n");
      return 2;
    }
  }
  rows = rows / 10 * 10;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sql_change_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "private");
  int status = 0;
  {
    TDataSession session;
    session.SetPrivateDirectory((dir / "private").string());
    TDataDirectory* database = inMemory ? session.OpenDirectory(kMemoryDatabaseName, "", false)
                                        : session.OpenDirectory("", dir.string() + "/", false);
    const Clock::time_point fill = Clock::now();
    CreateTable(database, inMemory, rows);
    std::printf("%s, %d rows\n  %-34s %10.1f ms\n", inMemory ? "Memory" : "directory", rows, "fill", Ms(fill));
    auto run = [&](const char* text, int expected) {
      sql::TQueryStatement statement(database);
      const Clock::time_point start = Clock::now();
      statement.Prepare(text);
      statement.Execute();
      const int affected = statement.AffectedRows;
      std::printf("  %-34s %10.1f ms %8d rows\n", text, Ms(start), affected);
      if (affected != expected) {
        std::fprintf(stderr, "%s: %d rows, expected %d\n", text, affected, expected);
        status = 1;
      }
    };
    run("update t set N = N + 1 where K < 5", rows / 2);
    run("delete from t where K < 5", rows / 2);
    run("delete from t where K = 7", rows / 10);
    run("delete from t", rows - rows / 2 - rows / 10);
    if (inMemory) {
      TDataCursor cursor(database);
      cursor.SetTableName("t");
      cursor.SetInMemory(true);
      cursor.DeleteTable();
    }
  }
  std::filesystem::remove_all(dir);
  return status;
}
