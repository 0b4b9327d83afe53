// Grouping, aggregates, DISTINCT, TOP and UNION on both stores: a case
// table of the aggregates' edge cases, the fast count and the number of
// sorts, TOP over groups, HAVING, and the merge of UNION parts.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace molvex::sql {
namespace {

using lumora::testing::SqlBench;
using lumora::testing::SqlColumn;
using lumora::testing::SqlErrorDetail;
using lumora::testing::SqlIndex;
using lumora::testing::SqlReadRows;
using lumora::testing::SqlRow;
using lumora::testing::SqlValue;
using Rows = lumora::testing::SqlRows;

// t: ID (primary), G, X (NULL in group 3), D (a DATE as a day number).
class SqlGrouping : public ::testing::TestWithParam<bool> {
 protected:
  SqlGrouping() : bench(GetParam()) {
    bench.CreateTable("t", {{"ID", dtInteger}, {"G", dtInteger}, {"X", dtInteger}, {"D", dtDate}},
                      {{1, 1, 10, 100},
                       {2, 1, 20, 101},
                       {3, 2, 5, 102},
                       {4, 3, SqlValue(), 103},
                       {5, 2, 7, SqlValue()},
                       {6, 3, SqlValue(), 104}},
                      {1});
    bench.CreateTable("e", {{"X", dtInteger}}, {});
  }

  Rows Run(std::string_view text) {
    statement = std::make_unique<TQueryStatement>(bench.Database);
    statement->Prepare(text);
    TDataCursor* cursor = statement->Execute();
    EXPECT_NE(cursor, nullptr);
    return cursor != nullptr ? SqlReadRows(*cursor) : Rows{};
  }
  void Exec(std::string_view text) {
    statement = std::make_unique<TQueryStatement>(bench.Database);
    statement->Prepare(text);
    statement->Execute();
  }
  TDataQuery& Master() { return *statement->MasterQuery(); }

  SqlBench bench;
  std::unique_ptr<TQueryStatement> statement;
};

TEST_P(SqlGrouping, AggregateEdgeCases) {
  const std::string n = "\\N";
  struct Case {
    std::string name;
    std::string text;
    Rows rows;
  } cases[] = {
      {"COUNT of NULLs is 0, SUM NULL", "select G, count(X), sum(X) from t group by G",
       {{"1", "2", "30"}, {"2", "2", "12"}, {"3", "0", n}}},
      {"AVG of INTEGER is FLOAT, of no value 0", "select G, avg(X) from t group by G",
       {{"1", "f15"}, {"2", "f6"}, {"3", "f0"}}},
      {"AVG over all rows", "select avg(X) from t", {{"f10.5"}}},
      {"AVG of DATE is a rounded DATE", "select avg(D) from t where ID <= 2", {{"d101"}}},
      {"RUNSUM carries from group to group", "select G, runsum(X) from t group by G",
       {{"1", "30"}, {"2", "42"}, {"3", "42"}}},
      {"RUNSUM without GROUP BY is SUM", "select runsum(X), sum(X) from t", {{"42", "42"}}},
      {"MIN and MAX skip NULL", "select G, min(X), max(X), min(D) from t group by G",
       {{"1", "10", "20", "d100"}, {"2", "5", "7", "d102"}, {"3", n, n, "d103"}}},
      {"one row over an empty table, COUNT 0", "select count(X), sum(X), avg(X) from e", {{"0", n, "f0"}}},
      {"COUNT(*) over no joined row is 0", "select count(*), max(t.X) from e, t", {{"0", n}}},
      {"the fast count of an empty table", "select count(*) from e", {{"0"}}},
      {"COUNT(*) counts rows", "select G, count(*) from t group by G", {{"1", "2"}, {"2", "2"}, {"3", "2"}}},
      {"DISTINCT with GROUP BY is GROUP BY", "select distinct G, count(*) from t group by G",
       {{"1", "2"}, {"2", "2"}, {"3", "2"}}},
      {"DISTINCT", "select distinct G from t", {{"1"}, {"2"}, {"3"}}},
      {"DISTINCT then ORDER BY", "select distinct G from t order by G desc", {{"3"}, {"2"}, {"1"}}},
      {"GROUP BY over a join", "select t.G, count(*) from t, t u where t.G = u.G group by t.G",
       {{"1", "4"}, {"2", "4"}, {"3", "4"}}},
      {"HAVING on finished groups", "select G, sum(X) from t group by G having sum(X) > 10",
       {{"1", "30"}, {"2", "12"}}},
      {"HAVING on a grouped column", "select G, count(*) as c from t group by G having G >= 2 and c = 2",
       {{"2", "2"}, {"3", "2"}}},
      // A name in HAVING is the grouped field, not an aggregate column
      // before it that reads a column of that name (COUNT(*) carries the
      // first field's).
      {"HAVING names the grouped field after COUNT(*)", "select count(*), ID from t group by 2 having ID = 4",
       {{"1", "4"}}},
      {"HAVING names the grouped field after its SUM", "select sum(G), G from t group by 2 having G = 1",
       {{"2", "1"}}},
      {"HAVING names an aggregate by its alias", "select sum(X) as G2, G from t group by 2 having G2 > 20",
       {{"30", "1"}}},
      // An aggregate of a DATE is a DATE, whatever columns come before it,
      // and a date constant is compared with it as in WHERE.
      {"HAVING compares a date aggregate with a date constant",
       "select count(D), min(D), G from t group by 3 having min(D) <= '0001-04-12'",
       {{"2", "d100", "1"}, {"1", "d102", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.text);
    EXPECT_EQ(Run(c.text), c.rows);
  }
}

TEST_P(SqlGrouping, FastCountAndSorts) {
  // Served by the primary index: no record is read.
  EXPECT_EQ(Run("select count(*) from t where ID = 5"), Rows{{"1"}});
  EXPECT_EQ(Master().RowsRead, 0);
  EXPECT_EQ(Master().FirstSourceTable()->DataCursor()->FilterRecordReads, 0);
  // The grouping sort gives the ascending order: no second sort.
  EXPECT_EQ(Run("select G, count(*) from t group by G order by G"), (Rows{{"1", "2"}, {"2", "2"}, {"3", "2"}}));
  EXPECT_EQ(Master().SortCount, 1);
  EXPECT_EQ(Run("select G, count(*) from t group by G order by G desc"), (Rows{{"3", "2"}, {"2", "2"}, {"1", "2"}}));
  EXPECT_EQ(Master().SortCount, 2);
  EXPECT_EQ(Run("select distinct G, X from t order by G, X"),
            (Rows{{"1", "10"}, {"1", "20"}, {"2", "5"}, {"2", "7"}, {"3", "\\N"}}));
  EXPECT_EQ(Master().SortCount, 1);
}

TEST_P(SqlGrouping, TopOverGroups) {
  std::vector<SqlRow> rows;
  // Groups 1 to 8 with 1, 2, 3 ... records: HAVING keeps groups of 3 or more.
  for (int g = 1; g <= 8; ++g) {
    for (int k = 0; k < g; ++k) rows.push_back({g, k});
  }
  bench.CreateTable("w", {{"G", dtInteger}, {"K", dtInteger}}, rows);
  EXPECT_EQ(Run("select G, count(*) as c, sum(K) from w group by G having c >= 3 top 2"),
            (Rows{{"3", "3", "3"}, {"4", "4", "6"}}));
  EXPECT_EQ(Run("select G, count(*) from w group by G order by 2 desc top 3"), (Rows{{"8", "8"}, {"7", "7"}, {"6", "6"}}));
  EXPECT_EQ(Run("select K from w order by K desc top 2"), (Rows{{"7"}, {"6"}}));
}

TEST_P(SqlGrouping, HavingAndHiddenCounts) {
  EXPECT_EQ(SqlErrorDetail([&] { Run("select G, sum(X) from t group by G having max(X) > 1"); }),
            "Expression in HAVING clause not found in source columns");
  EXPECT_EQ(SqlErrorDetail([&] { Run("select G, sum(X) from t group by G having sum(X)"); }),
            "HAVING clause must be a boolean expression");
  EXPECT_EQ(SqlErrorDetail([&] { Run("select G, X from t group by 3"); }),
            "Invalid column number '3' specified in GROUP BY clause");
  EXPECT_EQ(SqlErrorDetail([&] { Run("select G, X from t group by Y"); }),
            "Invalid column name 'Y' or table correlation name '' specified in GROUP BY clause");
  // The hidden count of an AVG column stays out of "*".
  Run("select G, avg(X) as a into r from t group by G");
  EXPECT_EQ(Run("select * from r"), (Rows{{"1", "f15"}, {"2", "f6"}, {"3", "f0"}}));
  EXPECT_EQ(Master().ResultFields.size(), 2u);
}

TEST_P(SqlGrouping, Unions) {
  EXPECT_EQ(Run("select G from t where G = 1 union select G from t where G < 3 order by G"), (Rows{{"1"}, {"2"}}));
  EXPECT_EQ(Run("select G from t where G = 1 union all select G from t where G < 3 order by G"),
            (Rows{{"1"}, {"1"}, {"1"}, {"1"}, {"2"}, {"2"}}));
  EXPECT_EQ(statement->AffectedRows, 6);
  EXPECT_EQ(Run("select X from t where X > 6 union select X from t where X < 8 union select G from t where G = 3 "
                "order by X desc"),
            (Rows{{"20"}, {"10"}, {"7"}, {"5"}, {"3"}}));
  EXPECT_EQ(SqlErrorDetail([&] { Run("select G, X from t union select G from t"); }),
            "The number of columns  in the UNION query must match the  number of columns in the master query");
}

// The running sum of an AVG over DATE or TIME values outgrows 32 bits:
// 3,000 dates near day 730,000 sum to 2.19e9, 3,000 times near 22 hours to
// 2.4e11. Residues i % 100 and i % 1000 average 49.5 and 499.5 (rounded up),
// and per parity 49 and 50, 499 and 500.
TEST_P(SqlGrouping, AverageOfDatesAndTimesKeepsAWideSum) {
  std::vector<SqlRow> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({i % 2, 730000 + i % 100, 80000000 + i % 1000});
  bench.CreateTable("w", {{"G", dtInteger}, {"D", dtDate}, {"T", dtTime}}, rows);
  EXPECT_EQ(Run("select avg(D), avg(T) from w"), (Rows{{"d730050", "t80000500"}}));
  EXPECT_EQ(Run("select G, avg(D), avg(T), count(*) from w group by G"),
            (Rows{{"0", "d730049", "t80000499", "1500"}, {"1", "d730050", "t80000500", "1500"}}));
  // The hidden sums stay out of "*" like the hidden counts.
  Run("select G, avg(D) as a, avg(T) as b into r from w group by G");
  EXPECT_EQ(Run("select * from r"), (Rows{{"0", "d730049", "t80000499"}, {"1", "d730050", "t80000500"}}));
}

// Memo columns in UNION parts are copied through the BLOB operations.
TEST_P(SqlGrouping, UnionCopiesMemos) {
  Exec("CREATE TABLE m (a INTEGER, t MEMO)");
  for (const char* row : {"(1, 'one')", "(2, 'two')", "(3, NULL)", "(4, '')", "(5, 'two')"}) {
    Exec(std::string("insert into m values ") + row);
  }
  EXPECT_EQ(Run("select a, t from m where a < 3 union all select a, t from m where a >= 2 order by a"),
            (Rows{{"1", "one"}, {"2", "two"}, {"2", "two"}, {"3", "\\N"}, {"4", "\\N"}, {"5", "two"}}));
  // Equal contents are duplicates although each row has a BLOB of its own.
  EXPECT_EQ(Run("select t from m where a <= 2 union select t from m"), (Rows{{"one"}, {"two"}, {"\\N"}}));
  EXPECT_EQ(Run("select a - a, t from m union select 0, t from m where a = 1"),
            (Rows{{"0", "one"}, {"0", "two"}, {"0", "\\N"}}));
  EXPECT_EQ(Run("select a, t from m union select a, t from m where a >= 4 order by a"),
            (Rows{{"1", "one"}, {"2", "two"}, {"3", "\\N"}, {"4", "\\N"}, {"5", "two"}}));
}

// A GROUP BY whose result table outgrows the record cache is sorted in
// runs spilled to temporary files: the same groups as SQLite's, and no file
// left behind.
TEST(SqlGroupingLarge, SpilledGroupsMatchSqlite) {
  SqlBench bench(true);
  bench.Session.SetMaxRecordBuffers(64);
  constexpr int kRows = 6000;
  std::vector<SqlRow> rows;
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE big (G INTEGER, X INTEGER); BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < kRows; ++i) {
    const int g = (i * 7919) % 613;
    const bool none = i % 11 == 0;
    const int x = (i * 104729) % 1000;
    rows.push_back({g, none ? SqlValue() : SqlValue(x)});
    const std::string insert =
        "INSERT INTO big VALUES (" + std::to_string(g) + ", " + (none ? std::string("NULL") : std::to_string(x)) + ")";
    sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  bench.CreateTable("big", {{"G", dtInteger}, {"X", dtInteger}}, rows);
  const std::string text = "select G, count(*), count(X), sum(X), min(X), max(X) from big group by G";
  Rows expected;
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, (text + " order by G").c_str(), -1, &query, nullptr);
  while (sqlite3_step(query) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(query); ++i) {
      const unsigned char* value = sqlite3_column_text(query, i);
      row.push_back(value == nullptr ? "\\N" : reinterpret_cast<const char*>(value));
    }
    expected.push_back(row);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  {
    TQueryStatement statement(bench.Database);
    statement.Prepare(text);
    TDataCursor* cursor = statement.Execute();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(SqlReadRows(*cursor), expected);
  }
  EXPECT_TRUE(bench.PrivateFiles().empty());
}

// Memo columns over more rows than a cursor may hold open values (128),
// in a UNION whose merged rows outgrow the record cache: every value is
// freed with its row, and the contents are compared while the sorted runs
// are merged.
TEST(SqlGroupingLarge, SpilledUnionWithMemos) {
  SqlBench bench(false);
  bench.Session.SetMaxRecordBuffers(64);
  std::vector<SqlRow> rows;
  for (int i = 0; i < 600; ++i) rows.push_back({i % 7, i % 5 == 0 ? "five" : i % 2 == 0 ? "even" : "odd"});
  bench.CreateTable("s", {{"G", dtInteger}, {"T", dtString, 10}}, rows);
  auto run = [&](std::string_view text) {
    TQueryStatement statement(bench.Database);
    statement.Prepare(text);
    TDataCursor* cursor = statement.Execute();
    return cursor != nullptr ? SqlReadRows(*cursor) : Rows{};
  };
  EXPECT_EQ(run("select G, cast(T as memo) as M into m from s").size(), 600u);
  EXPECT_EQ(run("select G, M from m union all select G, M from m where G < 3").size(), 600u + 258u);
  const Rows merged = run("select G, M from m union select G, M from m where G < 3 order by G");
  ASSERT_EQ(merged.size(), 21u);
  EXPECT_EQ(merged.front(), (std::vector<std::string>{"0", "five"}));
  EXPECT_TRUE(bench.PrivateFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, SqlGrouping, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex::sql
