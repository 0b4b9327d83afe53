// The statement driver and the statement guard: scripts with their totals,
// parameter values bound from descriptors and a value buffer, the row
// limit, and IsSingleSelect answering from a parse alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/statement_guard.h"
#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/field_desc.h"
#include "engine/support/little_endian.h"

namespace molvex::sql {
namespace sql_driver_test {

using lumora::testing::SqlBench;
using lumora::testing::SqlIndex;
using lumora::testing::SqlRow;

// Field 1 of every record of a cursor, as text.
std::vector<std::string> FirstColumn(TDataCursor& cursor) {
  std::vector<std::string> out;
  for (const auto& row : lumora::testing::SqlReadRows(cursor)) out.push_back(row.front());
  return out;
}

// A parameter descriptor: its number, engine type and subtype, value size,
// and the offset of its slot.
TFieldDesc Param(std::uint16_t number, std::uint8_t type, std::uint8_t subType, std::uint8_t size,
                 std::uint16_t offset) {
  TFieldDesc desc;
  desc.SetFieldNumber(number);
  desc.SetFieldName("p" + std::to_string(number));
  desc.SetDataType(type);
  desc.SetSubType(subType);
  desc.SetPhysicalSize(size);
  desc.SetFieldOffset(offset);
  return desc;
}

// Integer slots, one after the other: a null byte and four value bytes.
std::vector<std::uint8_t> IntegerSlots(const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> buffer;
  for (std::int32_t v : values) {
    std::uint8_t slot[5] = {1};
    PutLEInt32(slot + 1, v);
    buffer.insert(buffer.end(), slot, slot + 5);
  }
  return buffer;
}

const auto ErrorOf = lumora::testing::SqlErrorCode;

class SqlDriver : public ::testing::TestWithParam<bool> {
 protected:
  SqlDriver() : bench(GetParam()) {
    std::vector<SqlRow> rows = {{1}, {2}, {3}};
    bench.CreateTable("t", {{"a", dtInteger}}, rows);
  }
  std::vector<std::string> Table(const std::string& name) {
    return FirstColumn(*bench.OpenCursor(name));
  }
  SqlBench bench;
};

TEST_P(SqlDriver, ScriptsAddUpTheirRowsAndReturnTheLastResult) {
  TQueryStatement statement(bench.Database);
  statement.Prepare("insert into t values (4); insert into t values (5);\n select a from t where a > 2;");
  TDataCursor* result = statement.Run();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(FirstColumn(*result), (std::vector<std::string>{"3", "4", "5"}));
  EXPECT_EQ(statement.AffectedRows, 1 + 1 + 3);
  EXPECT_FALSE(statement.ScriptContinued);

  // Rows a ROLLBACK undid are not counted.
  TQueryStatement rolled(bench.Database);
  rolled.Prepare("insert into t values (6); START TRANSACTION; insert into t values (7); delete from t; ROLLBACK");
  EXPECT_EQ(rolled.Run(), nullptr);
  EXPECT_EQ(rolled.AffectedRows, 1);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));

  // A script ending in an UPDATE gives no cursor and the script's total.
  TQueryStatement update(bench.Database);
  update.Prepare("delete from t where a > 4; update t set a = a * 10");
  EXPECT_EQ(update.Run(), nullptr);
  EXPECT_EQ(update.AffectedRows, 2 + 4);
  // An error stops the script; what ran before stays.
  TQueryStatement failing(bench.Database);
  failing.Prepare("insert into t values (1); select nope from t; insert into t values (2)");
  EXPECT_EQ(ErrorOf([&] { failing.Run(); }).substr(0, 5), "11949");
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"10", "20", "30", "40", "1"}));
}

// A prepared script runs whole every time, also after a run that failed
// part way: each Run starts again from its first statement.
TEST_P(SqlDriver, APreparedScriptRunsWholeAgain) {
  TQueryStatement statement(bench.Database);
  statement.Prepare("insert into t values (?); select a from t where a > 2");
  std::vector<std::uint8_t> buffer = IntegerSlots({7});
  const std::vector<TFieldDesc> desc = {Param(1, dtInteger, 0, 4, 0)};
  ASSERT_NE(statement.Run(desc, buffer), nullptr);
  buffer = IntegerSlots({8});
  TDataCursor* result = statement.Run(desc, buffer);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(FirstColumn(*result), (std::vector<std::string>{"3", "7", "8"}));
  EXPECT_EQ(statement.AffectedRows, 1 + 3);

  TQueryStatement failing(bench.Database);
  failing.Prepare("insert into t values (9); select nope from t");
  EXPECT_EQ(ErrorOf([&] { failing.Run(); }).substr(0, 5), "11949");
  EXPECT_EQ(ErrorOf([&] { failing.Run(); }).substr(0, 5), "11949");
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"1", "2", "3", "7", "8", "9", "9"}));
}

TEST_P(SqlDriver, ParametersBindFromDescriptorsAndTheValueBuffer) {
  TQueryStatement statement(bench.Database);
  statement.Prepare("select a from t where a >= ? and a <= ?");
  EXPECT_EQ(statement.ParameterCount(), 2);
  // A third descriptor has no marker: it is left alone.
  const std::vector<TFieldDesc> params = {Param(1, dtInteger, 0, 4, 0), Param(2, dtInteger, 0, 4, 5),
                                          Param(3, dtInteger, 0, 4, 10)};
  std::vector<std::uint8_t> buffer = IntegerSlots({2, 3, 99});
  EXPECT_EQ(FirstColumn(*statement.Run(params, buffer)), (std::vector<std::string>{"2", "3"}));
  // The same statement again with other values.
  buffer = IntegerSlots({1, 1, 0});
  EXPECT_EQ(FirstColumn(*statement.Run(params, buffer)), (std::vector<std::string>{"1"}));
  // A null value matches nothing.
  buffer[0] = 0;
  EXPECT_EQ(FirstColumn(*statement.Run(params, buffer)), std::vector<std::string>{});
  // A slot beyond the buffer is refused.
  EXPECT_EQ(ErrorOf([&] { statement.Run(params, std::span(buffer).first(7)); }),
            "11949 Parameter 2 lies outside the value buffer");
}

// A parameter of the WHERE is a constant for its run: an index serves it
// as it serves a written constant, so only the matching records are read.
TEST_P(SqlDriver, ParametersAreServedByAnIndex) {
  std::vector<SqlRow> rows;
  for (int k = 0; k < 400; ++k) rows.push_back({k % 100, k});
  bench.CreateTable("big", {{"k", dtInteger}, {"v", dtInteger}}, rows, {}, {SqlIndex{"ByK", {1}}});
  TQueryStatement statement(bench.Database);
  statement.Prepare("select v from big where k >= ? and k <= ?");
  const std::vector<TFieldDesc> params = {Param(1, dtInteger, 0, 4, 0), Param(2, dtInteger, 0, 4, 5)};
  for (const auto& [low, high] : {std::pair{10, 11}, std::pair{99, 99}}) {
    std::vector<std::uint8_t> buffer = IntegerSlots({low, high});
    std::vector<std::string> values = FirstColumn(*statement.Run(params, buffer));
    std::sort(values.begin(), values.end());
    std::vector<std::string> expected;
    for (int k = low; k <= high; ++k) {
      for (int v = k; v < 400; v += 100) expected.push_back(std::to_string(v));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(values, expected);
    EXPECT_EQ(statement.MasterQuery()->RowsRead, static_cast<std::int64_t>(expected.size()));
  }
}

// A prepared SELECT run again and again gives each run the rows of its own
// bounds, with the one filter of its WHERE on the table's cursor: more runs
// than a cursor holds filters, and among them runs whose bounds no index
// serves (a NULL) and empty ranges.
TEST_P(SqlDriver, RunsOfOneSelectEachGetTheirOwnRowsThroughOneFilter) {
  std::vector<SqlRow> rows;
  for (int k = 0; k < 200; ++k) rows.push_back({k % 50, k});
  bench.CreateTable("big", {{"k", dtInteger}, {"v", dtInteger}}, rows, {}, {SqlIndex{"ByK", {1}}});
  TQueryStatement statement(bench.Database);
  statement.Prepare("select v from big where k >= ? and k <= ?");
  const std::vector<TFieldDesc> params = {Param(1, dtInteger, 0, 4, 0), Param(2, dtInteger, 0, 4, 5)};
  for (int run = 0; run < 80; ++run) {
    SCOPED_TRACE(run);
    const int low = (run * 7) % 50;
    const int high = low + run % 4 - 1;
    const bool nullLow = run % 9 == 4;
    std::vector<std::uint8_t> buffer = IntegerSlots({low, high});
    if (nullLow) buffer[0] = 0;
    TDataCursor* result = statement.Run(params, buffer);
    ASSERT_NE(result, nullptr);
    std::vector<std::string> values = FirstColumn(*result);
    std::sort(values.begin(), values.end());
    std::vector<std::string> expected;
    for (int k = low; k <= high && k < 50 && !nullLow; ++k) {
      for (int v = k; v < 200; v += 50) expected.push_back(std::to_string(v));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(values, expected);
    EXPECT_LE(statement.MasterQuery()->FirstSourceTable()->DataCursor()->Filters.size(), 1u);
  }
}

TEST_P(SqlDriver, BlobParametersReadTheirValueFromTheList) {
  TQueryStatement create(bench.Database);
  create.Prepare("CREATE TABLE m (Memo MEMO, n INTEGER)");
  create.Run();
  const std::string text(300, 'x');
  const std::vector<std::string> blobs = {"unused", text + "end"};
  // Memo parameter: 4-byte length, then the index of its value.
  std::vector<std::uint8_t> buffer(9 + 5, 0);
  buffer[0] = 1;
  PutLEInt32(buffer.data() + 1, static_cast<std::int32_t>(text.size() + 3));
  PutLEInt32(buffer.data() + 5, 1);
  const std::vector<TFieldDesc> params = {Param(1, dtBlob, stMemo, 8, 0), Param(2, dtInteger, 0, 4, 9)};
  buffer[9] = 1;
  PutLEInt32(buffer.data() + 10, 7);
  TQueryStatement insert(bench.Database);
  insert.Prepare("insert into m (Memo, n) values (?, ?)");
  insert.Run(params, buffer, blobs);
  EXPECT_EQ(Table("m"), std::vector<std::string>{text + "end"});
  // An index that names no value is refused.
  PutLEInt32(buffer.data() + 5, 2);
  EXPECT_EQ(ErrorOf([&] { insert.Run(params, buffer, blobs); }), "11949 Parameter 1 names no BLOB value");
}

TEST_P(SqlDriver, MaximumRowsReachesAPreparedSelect) {
  TQueryStatement statement(bench.Database);
  statement.Prepare("select a from t");
  statement.SetMaximumRows(2);
  EXPECT_EQ(FirstColumn(*statement.Run()).size(), 2u);
  statement.SetMaximumRows(-1);
  EXPECT_EQ(FirstColumn(*statement.Run()).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Stores, SqlDriver, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Directory"; });

// The bytes of every file under a folder.
std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().string()] = bytes.str();
  }
  return files;
}

TEST(SqlStatementGuard, OnlyOneSelectWithoutIntoPasses) {
  SqlBench bench(false);
  bench.CreateTable("t", {{"a", dtInteger}}, {{1}, {2}});
  const auto before = FolderBytes(bench.Dir.path());
  struct Case {
    const char* text;
    bool single;
  } cases[] = {
      {"select * from t", true},
      {"select a from t union select a from t", true},
      {"select a from t where a in (select a from t);", true},
      {"  select a from t ;  \n", true},
      // The dialect's only comments are /* ... */.
      {"select a from t; -- done", false},
      {"select a from t /* note */ ; /* more */", true},
      {"update t set a = 1", false},
      {"delete from t", false},
      {"insert into t values (1)", false},
      {"CREATE TABLE x (a INTEGER)", false},
      {"ALTER TABLE t ADD b INTEGER", false},
      {"DROP TABLE t", false},
      {"CREATE INDEX i ON t (a)", false},
      {"DROP INDEX t.i", false},
      {"START TRANSACTION", false},
      {"COMMIT", false},
      {"ROLLBACK", false},
      {"select 1 from t; drop table t", false},
      {"select a from t;;", false},
      {"select * into x from t", false},
      {"select * into memory x from t", false},
      {"select a from t union select a into x from t", false},
      {"select from", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSingleSelect(c.text), c.single) << c.text;
  EXPECT_EQ(FolderBytes(bench.Dir.path()), before);
  EXPECT_FALSE(std::filesystem::exists(bench.Dir.path() / "x.DAT"));
}

}  // namespace sql_driver_test
}  // namespace molvex::sql
