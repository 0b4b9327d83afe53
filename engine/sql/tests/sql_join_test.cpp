// Joins: the edge cases of joining tables as a case table, NOT and the
// conditions the WHERE distribution cannot split, the driving table the
// optimiser picks and what an indexed inner look-up reads, and generated
// queries over small random tables compared with SQLite.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>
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

// Returns its own copy of the rows sorted lexicographically, so row sets can be compared when the
// join order (optimised, plain or SQLite's) decides the row order.
Rows Sorted(Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The same tables in SQLite, for the rows it gives.
class SqliteMirror {
 public:
  SqliteMirror() { sqlite3_open(":memory:", &db_); Exec("PRAGMA case_sensitive_like = ON"); }
  ~SqliteMirror() { sqlite3_close(db_); }
  // A failing statement is recorded as a non-fatal test failure with its text and SQLite's
  // message; the message is allocated by SQLite and must be released with sqlite3_free.
  void Exec(const std::string& text) {
    char* error = nullptr;
    sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (error != nullptr) {
      ADD_FAILURE() << text << ": " << error;
      sqlite3_free(error);
    }
  }
  // Mirrors an engine table: dtString columns become TEXT and every other type INTEGER, and each
  // row is inserted by a statement of its own.
  void Table(const std::string& name, const std::vector<SqlColumn>& columns, const std::vector<SqlRow>& rows) {
    std::string create = "CREATE TABLE " + name + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // Only the first column goes without a leading comma.
      create += (i ? ", " : "") + columns[i].name + (columns[i].type == dtString ? " TEXT" : " INTEGER");
    }
    Exec(create + ")");
    for (const SqlRow& row : rows) {
      std::string insert = "INSERT INTO " + name + " VALUES (";
      for (std::size_t i = 0; i < row.size(); ++i) {
        insert += i ? ", " : "";
        // Each value is written as NULL, as text between single quotes, or as its decimal number,
        // chosen by the value's isNull and isText flags.
        insert += row[i].isNull ? "NULL" : row[i].isText ? "'" + row[i].text + "'" : std::to_string(row[i].number);
      }
      Exec(insert + ")");
    }
  }
  // A statement that fails to prepare is reported and gives no rows. Every column is read as text,
  // and NULL becomes "\\N", the same marker the engine's rows carry in the expectations, so the
  // two sets compare directly.
  Rows Query(const std::string& text) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << text << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* value = sqlite3_column_text(statement, i);
        row.push_back(value == nullptr ? "\\N" : reinterpret_cast<const char*>(value));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  // Opened by the constructor and closed by the destructor.
  sqlite3* db_ = nullptr;
};

// a: ID, X, Name.  b: BID (AUTOINC), Y, Title, Flag (BOOLEAN).
class SqlJoin : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the store ("Directory" for false, "Memory" for true). BID is AUTOINC and
  // given 0, so the expectations read the four b rows as BID 1 to 4 in insertion order.
  SqlJoin() : bench(GetParam()) {
    bench.CreateTable("a", {{"ID", dtInteger}, {"X", dtInteger}, {"Name", dtString, 10}},
                      {{1, 10, "p"}, {2, 20, "q"}, {3, 30, "r"}});
    bench.CreateTable("b",
                      {{"BID", dtInteger, 0, stAutoInc}, {"Y", dtInteger}, {"Title", dtString, 40}, {"Flag", dtBoolean}},
                      {{0, 10, "red apple", 1}, {0, 10, "green pear", 0}, {0, 30, "red cherry", 0}, {0, 40, "plum", 1}});
  }

  // Each call replaces the member statement, so Master() inspects the query of the last run. A
  // null cursor is counted as a failure and yields no rows.
  Rows Run(std::string_view text) {
    statement = std::make_unique<TQueryStatement>(bench.Database);
    statement->Prepare(text);
    TDataCursor* cursor = statement->Execute();
    EXPECT_NE(cursor, nullptr);
    return cursor != nullptr ? SqlReadRows(*cursor) : Rows{};
  }
  // Only valid after a Run or Exec has created the statement.
  TDataQuery& Master() { return *statement->MasterQuery(); }

  SqlBench bench;
  std::unique_ptr<TQueryStatement> statement;
};

TEST_P(SqlJoin, EdgeCases) {
  const std::string n = "\\N";
  struct Case {
    std::string name;
    std::string text;
    Rows rows;
    bool ordered;
  } cases[] = {
      {"every combination in the first table's order", "select a.ID, b.BID from a, b",
       {{"1", "1"}, {"1", "2"}, {"1", "3"}, {"1", "4"}, {"2", "1"}, {"2", "2"}, {"2", "3"}, {"2", "4"},
        {"3", "1"}, {"3", "2"}, {"3", "3"}, {"3", "4"}},
       true},
      {"left outer join pads once, AUTOINC too", "select a.ID, b.BID, b.Y from a left outer join b on a.X = b.Y",
       {{"1", "1", "10"}, {"1", "2", "10"}, {"2", n, n}, {"3", "3", "30"}}, true},
      {"a WHERE on the joined table drops the padded rows",
       "select a.ID, b.BID from a left join b on a.X = b.Y where b.Y > 0", {{"1", "1"}, {"1", "2"}, {"3", "3"}}, false},
      {"right outer join is the left join turned round",
       "select a.ID, b.BID, b.Y from b right outer join a on a.X = b.Y",
       {{"1", "1", "10"}, {"1", "2", "10"}, {"2", n, n}, {"3", "3", "30"}}, false},
      {"condition with the later table first", "select a.ID, b.BID from b, a where a.X = b.Y",
       {{"1", "1"}, {"1", "2"}, {"3", "3"}}, false},
      {"condition with the earlier table first", "select a.ID, b.BID from a, b where b.Y = a.X",
       {{"1", "1"}, {"1", "2"}, {"3", "3"}}, false},
      {"two conditions on the same two tables", "select a.ID, b.BID from a, b where a.X = b.Y and a.ID = b.BID",
       {{"1", "1"}, {"3", "3"}}, false},
      {"OR across two tables", "select a.ID, b.BID from a, b where a.X = b.Y or a.ID = 2",
       {{"1", "1"}, {"1", "2"}, {"2", "1"}, {"2", "2"}, {"2", "3"}, {"2", "4"}, {"3", "3"}}, false},
      {"inner join with a single-table part in ON",
       "select a.ID, b.BID from a inner join b on a.X = b.Y and b.Title like 'red%'", {{"1", "1"}, {"3", "3"}}, false},
      {"left join with a single-table part in ON",
       "select a.ID, b.BID from a left join b on a.X = b.Y and b.Title like 'red%'",
       {{"1", "1"}, {"2", n}, {"3", "3"}}, false},
      {"left join with an outer part in ON", "select a.ID, b.BID from a left join b on a.X = b.Y and a.ID = 1",
       {{"1", "1"}, {"1", "2"}, {"2", n}, {"3", n}}, false},
      {"comparison with an expression over two tables", "select a.ID, b.BID from a, b where a.X + 10 = b.Y",
       {{"2", "3"}, {"3", "4"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.text);
    const Rows rows = Run(c.text);
    EXPECT_EQ(c.ordered ? rows : Sorted(rows), c.ordered ? c.rows : Sorted(c.rows));
    // The keyword appended to the query text turns the join optimiser off, giving the reference
    // result the optimised run must match.
    const Rows plain = Run(c.text + " NOJOINOPTIMIZE");
    EXPECT_EQ(Sorted(plain), Sorted(c.rows));
  }
  // The two comparisons end in one join, the OR in no join at all.
  Run("select a.ID from a, b where a.X = b.Y and a.ID = b.BID");
  ASSERT_EQ(Master().JoinOrder().size(), 2u);
  ASSERT_EQ(Master().JoinOrder()[0]->Joins().size(), 1u);
  EXPECT_EQ(Master().JoinOrder()[0]->Joins()[0]->Kind, jkInner);
  Run("select a.ID from a, b where a.X = b.Y or a.ID = 2");
  // With an OR across the two tables no join is built: the first table's join keeps kind jkDefault
  // and the condition stays in ResidualJoinTree.
  EXPECT_EQ(Master().JoinOrder()[0]->Joins()[0]->Kind, jkDefault);
  EXPECT_NE(Master().ResidualJoinTree, nullptr);
}

// SqlErrorDetail runs the query and returns the detail of the engine error raised, which must
// equal the message text exactly, spacing included.
TEST_P(SqlJoin, Errors) {
  bench.CreateTable("c", {{"Z", dtInteger}}, {{1}});
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"select * from a join b on b.Y = 1", "Internal join error - JOIN clause expression for table \"b\" is invalid"},
      {"select * from a join b on b.Y = c.Z, c",
       "Internal join error - table correlation name \"c\" in JOIN clause expression is invalid"},
      {"select * from a, a", "Duplicate table correlation name 'a' found in source tables"},
      {"select * from a, b where a.X + 1", "WHERE or JOIN clause must be a boolean expression"},
      {"select * from a, b where q.X = b.Y",
       "Internal join error attempting to validate table correlation names involved in join"},
      {"select * from a, b where q.X = 1",
       "Table correlation name 'q' referenced in WHERE clause is not defined in the FROM clause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SqlErrorDetail([&] { Run(c.text); }), c.message);
  }
}

// A Boolean function or column is kept exactly as a record-by-record
// evaluation keeps it, alone or beside a join.
TEST_P(SqlJoin, ConditionsOutsideComparisons) {
  // Each WHERE tail runs with a first and then, under NOJOINOPTIMIZE, with b first, so both table
  // orders are checked. textsearch('red' in b.Title) holds for BID 1 and 3, so it pairs them with
  // all three a rows: six rows.
  struct Case {
    std::string where;
    Rows rows;
  } cases[] = {
      {"textsearch('red' in b.Title)",
       {{"1", "1"}, {"1", "3"}, {"2", "1"}, {"2", "3"}, {"3", "1"}, {"3", "3"}}},
      {"a.X = b.Y and textsearch('red' in b.Title)", {{"1", "1"}, {"3", "3"}}},
      {"b.Flag", {{"1", "1"}, {"1", "4"}, {"2", "1"}, {"2", "4"}, {"3", "1"}, {"3", "4"}}},
      {"a.X = b.Y and b.Flag", {{"1", "1"}}},
      {"not b.Flag and a.ID = 1", {{"1", "2"}, {"1", "3"}}},
      {"not (1 = 2) and a.X = b.Y", {{"1", "1"}, {"1", "2"}, {"3", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(Sorted(Run("select a.ID, b.BID from a, b where " + c.where)), Sorted(c.rows));
    EXPECT_EQ(Sorted(Run("select a.ID, b.BID from b, a where " + c.where + " NOJOINOPTIMIZE")), Sorted(c.rows));
  }
}

// g: 30 records ascending, indexed on K; s: 3 records descending.
TEST_P(SqlJoin, TheSmallerFilteredTableDrives) {
  // g holds K from 1 to 30 in ascending order.
  std::vector<SqlRow> big;
  for (int k = 1; k <= 30; ++k) big.push_back({k});
  bench.CreateTable("g", {{"K", dtInteger}}, big, {}, {SqlIndex{"ByK", {1}}});
  bench.CreateTable("s", {{"K", dtInteger}}, {{20}, {10}, {5}});
  const Rows smallFirst{{"20", "20"}, {"10", "10"}, {"5", "5"}};
  // s drives although listed second: rows come in s's stored order 20, 10, 5 rather than g's
  // ascending order.
  EXPECT_EQ(Run("select g.K, s.K from g, s where g.K = s.K"), smallFirst);
  EXPECT_EQ(Master().DrivingTable()->CorrelationName, "s");
  // The first pass's filters count: g filtered to 2 records drives.
  EXPECT_EQ(Run("select g.K, s.K from s, g where g.K = s.K and g.K in (5, 10)"), (Rows{{"5", "5"}, {"10", "10"}}));
  // Here g drives, because its IN filter leaves 2 records against s's 3.
  EXPECT_EQ(Master().DrivingTable()->CorrelationName, "g");
  EXPECT_EQ(Run("select g.K, s.K from g, s where g.K = s.K NOJOINOPTIMIZE"),
            (Rows{{"5", "5"}, {"10", "10"}, {"20", "20"}}));
  // Without the optimiser the first listed table, g, drives, so matches come in g's ascending
  // order.
  EXPECT_EQ(Master().DrivingTable()->CorrelationName, "g");
  // A reversal made at one execution stays for the next.
  statement = std::make_unique<TQueryStatement>(bench.Database);
  statement->Prepare("select g.K, s.K from g, s where g.K = s.K");
  // The first execution's rows are discarded; the second must still come in s's order.
  statement->Execute();
  EXPECT_EQ(SqlReadRows(*statement->Execute()), smallFirst);
}

// An inner join on an indexed column reads the matching records, not every
// inner record for every outer one.
TEST_P(SqlJoin, IndexedInnerLookUpsReadOnlyMatches) {
  // Outer K runs 0 to 39; inner K is k % 200, so keys 0 to 199 each occur twice and every outer
  // key matches 2 inner records: 80 rows.
  std::vector<SqlRow> outer;
  std::vector<SqlRow> inner;
  for (int k = 0; k < 40; ++k) outer.push_back({k});
  for (int k = 0; k < 400; ++k) inner.push_back({k % 200, k});
  bench.CreateTable("o", {{"K", dtInteger}}, outer);
  bench.CreateTable("i", {{"K", dtInteger}, {"V", dtInteger}}, inner, {}, {SqlIndex{"ByK", {1}}});
  const Rows rows = Run("select o.K, i.V from o, i where o.K = i.K");
  EXPECT_EQ(rows.size(), 80u);
  TDataCursor& innerCursor = *Master().SourceTables()[1]->DataCursor();
  // At most the 40 outer records plus the 80 matches are read.
  EXPECT_LE(Master().RowsRead, 40 + 80);
  // The inner cursor's filter reads must stay below its 400 records.
  EXPECT_LT(innerCursor.FilterRecordReads, 400);
}

// Look-ups in the inner tables' indexes give the rows that filters over
// unindexed copies give, in the same order (each outer row's matches in
// physical order): duplicate keys, NULLs, texts a collation holds equal,
// the empty text (no key stands for it: that outer row is filtered),
// deleted records, a WHERE on the inner table, outer joins, two inner
// tables.
TEST_P(SqlJoin, IndexLookUpsGiveTheFilteredRowsInOrder) {
  // The two escaped entries are UTF-8 byte sequences; with the others they give texts a collation
  // may hold equal, and one empty text.
  const char* texts[] = {"ab", "Ab", "\xC3\xA4" "b", "b", "", "ae", "\xC3\xA6"};
  // Sums the index seeks made by every source table of the last query.
  auto lookUps = [this] {
    std::int64_t n = 0;
    for (const auto& source : Master().SourceTables()) n += source->DataCursor()->SeekLookups;
    return n;
  };
  // Everything runs once per LanguageId, and the tables carry that number as a suffix (o0, i0, p0,
  // then o1033 ...), so each round creates fresh tables.
  for (const std::uint16_t language : {std::uint16_t(0), std::uint16_t(1033)}) {
    SCOPED_TRACE(language);
    bench.LanguageId = language;
    const std::string l = std::to_string(language);
    std::vector<SqlRow> outer;
    std::vector<SqlRow> inner;
    for (int r = 0; r < 30; ++r) {
      // Outer row r: K is NULL when r % 5 == 4, else (r * 7) % 6; S is NULL when r % 7 == 6, else
      // texts[r % 7]. For r = 3: K = 21 % 6 = 3, S = "b"; for r = 4: K NULL, S the empty text.
      outer.push_back({r % 5 == 4 ? SqlValue() : SqlValue((r * 7) % 6), r % 7 == 6 ? SqlValue() : SqlValue(texts[r % 7])});
    }
    for (int r = 0; r < 60; ++r) {
      // Inner row r: K is NULL when r % 6 == 5, else (r * 5) % 7 - 1, in -1 to 5; S is NULL when r
      // % 9 == 8; V = r records the physical order. For r = 2: K = 10 % 7 - 1 = 2.
      inner.push_back({r % 6 == 5 ? SqlValue() : SqlValue((r * 5) % 7 - 1),
                       r % 9 == 8 ? SqlValue() : SqlValue(texts[(r * 3) % 7]), r});
    }
    const std::vector<SqlColumn> columns{{"K", dtInteger}, {"S", dtString, 8}, {"V", dtInteger}};
    bench.CreateTable("o" + l, {{"K", dtInteger}, {"S", dtString, 8}}, outer);
    // The i table is indexed on K and on S; p holds the same rows with no index, so only p is read
    // by plain filtering.
    bench.CreateTable("i" + l, columns, inner, {}, {SqlIndex{"ByK", {1}}, SqlIndex{"ByS", {2}}});
    bench.CreateTable("p" + l, columns, inner);
    for (const std::string table : {"i" + l, "p" + l}) {
      TQueryStatement remove(bench.Database);
      // The same records are deleted from both copies, so the indexed and unindexed tables keep
      // identical gaps.
      remove.Prepare("delete from " + table + " where V in (3, 10, 17, 40)");
      remove.Execute();
    }
    for (const std::string text : {
             "select o.K, o.S, x.V from o# o, X x where o.K = x.K",
             "select o.K, o.S, x.V from o# o inner join X x on o.S = x.S",
             "select o.K, o.S, x.V, x.S from o# o left outer join X x on o.K = x.K and o.S = x.S",
             "select o.K, x.V from o# o, X x where o.K = x.K and x.V > 20",
             "select o.S, x.V, y.V from o# o, X x, X y where o.K = x.K and x.S = y.S",
             "select o.K, x.V from X x right outer join o# o on x.S = o.S and x.K >= o.K",
         }) {
      auto query = [&](const std::string& inner) {
        std::string q = text;
        // Every '#' becomes the language suffix, and every " X " the inner table name, so the
        // two-inner-table query reads the same table as x and y.
        for (std::size_t at; (at = q.find('#')) != std::string::npos;) q.replace(at, 1, l);
        for (std::size_t at; (at = q.find(" X ")) != std::string::npos;) q.replace(at, 3, " " + inner + " ");
        return q + " NOJOINOPTIMIZE";
      };
      SCOPED_TRACE(text);
      // The unindexed run must make no seeks; the indexed run must give the same rows in the same
      // order through at least one seek, and a non-empty result keeps the comparison from being
      // vacuous.
      const Rows filtered = Run(query("p" + l));
      EXPECT_EQ(lookUps(), 0);
      EXPECT_EQ(Run(query("i" + l)), filtered);
      EXPECT_GT(lookUps(), 0);
      EXPECT_FALSE(filtered.empty());
    }
  }
}

// The suite runs once per store, named by the parameter.
INSTANTIATE_TEST_SUITE_P(Stores, SqlJoin, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Directory"; });

// ---- generated queries against SQLite ----

class SqlJoinDifferential : public ::testing::Test {
 protected:
  // The fixed seed gives the same three tables on each run: t1 to t3 with 5 to 8 rows, A in 0 to
  // 4, B in 0 to 3, S one of six texts. t1 and t3 are indexed on A, t3 also on S, t2 not at all;
  // SQLite gets the same rows.
  SqlJoinDifferential() : bench(true) {
    std::mt19937 random(20261214);
    const char* texts[] = {"ab", "Ab", "b", "abc", "ba", "cab"};
    const std::vector<SqlColumn> columns{{"A", dtInteger}, {"B", dtInteger}, {"S", dtString, 5}};
    for (int t = 1; t <= 3; ++t) {
      std::vector<SqlRow> rows;
      // 5 plus a value in 0 to 3: between 5 and 8 rows.
      const int count = 5 + static_cast<int>(random() % 4);
      for (int r = 0; r < count; ++r) {
        rows.push_back({static_cast<std::int32_t>(random() % 5), static_cast<std::int32_t>(random() % 4),
                        texts[random() % 6]});
      }
      const std::string name = "t" + std::to_string(t);
      std::vector<SqlIndex> indexes;
      if (t != 2) indexes.push_back(SqlIndex{"ByA", {1}});
      if (t == 3) indexes.push_back(SqlIndex{"ByS", {3}});
      bench.CreateTable(name, columns, rows, {}, indexes);
      sqlite.Table(name, columns, rows);
    }
  }

  // A fresh statement per call; unlike Run, a null cursor simply gives no rows.
  Rows Ours(const std::string& text) {
    TQueryStatement statement(bench.Database);
    statement.Prepare(text);
    TDataCursor* cursor = statement.Execute();
    return cursor != nullptr ? SqlReadRows(*cursor) : Rows{};
  }

  // Compares the rows of text, run with the optimiser, without it or both
  // ways, with SQLite's.
  enum TWays { wOptimised = 1, wPlain = 2, wBoth = 3 };
  // ways is a bit mask (wBoth is both bits). Both sides are sorted, since only the row set is
  // compared. An engine error is reported as a failure with its detail, so the caller's loop
  // decides whether to go on.
  void Compare(const std::string& text, int ways = wBoth) {
    SCOPED_TRACE(text);
    const Rows expected = Sorted(sqlite.Query(text));
    try {
      if ((ways & wOptimised) != 0) {
        EXPECT_EQ(Sorted(Ours(text)), expected);
      }
      if ((ways & wPlain) != 0) {
        EXPECT_EQ(Sorted(Ours(text + " NOJOINOPTIMIZE")), expected);
      }
    } catch (const EMolvexEngineError& e) {
      ADD_FAILURE() << e.Detail();
    }
  }

  SqlBench bench;
  SqliteMirror sqlite;
};

// Conditions over the tables named, from a seeded generator.
class ConditionMaker {
 public:
  // Holds a reference to the caller's generator, which must outlive this object; the query
  // sequence depends on every draw made from it.
  explicit ConditionMaker(std::mt19937& random) : random_(random) {}

  // Picks a table alias, then .S for text, else .A or .B with equal odds.
  std::string Column(const std::vector<std::string>& tables, bool text) {
    const std::string& t = tables[Pick(tables.size())];
    return t + (text ? ".S" : Pick(2) ? ".A" : ".B");
  }
  std::string Operator() {
    static const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    return ops[Pick(6)];
  }
  // The default branch adds a second form of integer equality, so comparisons that can become
  // joins come up more often.
  std::string Comparison(const std::vector<std::string>& tables) {
    switch (Pick(6)) {
      case 0:
        return Column(tables, false) + " " + Operator() + " " + Column(tables, false);
      case 1:
        return Column(tables, true) + " " + Operator() + " " + Column(tables, true);
      case 2:
        return Column(tables, false) + " " + Operator() + " " + std::to_string(Pick(5));
      case 3:
        return Column(tables, false) + " in (" + std::to_string(Pick(5)) + ", " + std::to_string(Pick(5)) + ")";
      case 4: {
        static const char* patterns[] = {"'a%'", "'%b'", "'_b%'", "'ab'", "'%a%'"};
        return Column(tables, true) + (Pick(3) == 0 ? " not like " : " like ") + patterns[Pick(5)];
      }
      default:
        return Column(tables, false) + " = " + Column(tables, false);
    }
  }
  // Below depth 2 only comparisons are made, so nesting stops at three levels. Choices 1 and 2
  // give AND (twice the odds), 3 an OR in parentheses, 4 a NOT, 0 and 5 a single comparison.
  std::string Condition(const std::vector<std::string>& tables, int depth = 0) {
    const int choice = depth > 1 ? 0 : static_cast<int>(Pick(6));
    switch (choice) {
      case 1:
      case 2:
        return Condition(tables, depth + 1) + " and " + Condition(tables, depth + 1);
      case 3:
        return "(" + Condition(tables, depth + 1) + " or " + Condition(tables, depth + 1) + ")";
      case 4:
        return "not (" + Condition(tables, depth + 1) + ")";
      default:
        return Comparison(tables);
    }
  }
  // Raw draw modulo n; n must not be zero.
  std::size_t Pick(std::size_t n) { return random_() % n; }

 private:
  std::mt19937& random_;
};

// Fixed queries with NOT around join conditions, in WHERE and in inner and left join ON clauses,
// compared with and without the optimiser.
TEST_F(SqlJoinDifferential, NotOverTwoTables) {
  const std::string columns = "select x.A, x.B, x.S, y.A, y.B, y.S ";
  for (const char* text : {"from t1 x, t2 y where not (x.A = y.A)", "from t1 x, t2 y where not (x.A = y.A and x.B = 1)",
                           "from t1 x inner join t2 y on not (x.A = y.A) and x.B = y.B",
                           "from t1 x inner join t2 y on x.A = y.A and not (x.B = y.B or y.S = 'ab')",
                           "from t1 x left join t2 y on x.A = y.A and not (x.B = y.B)",
                           "from t1 x, t2 y where not (x.A = y.A or x.B = 2) and y.S <> x.S"}) {
    Compare(columns + text);
  }
}

// Seed 46 makes the 500 queries the same on every run; each joins two or three of the tables.
TEST_F(SqlJoinDifferential, GeneratedQueriesGiveSqlitesRows) {
  std::mt19937 random(46);
  ConditionMaker make(random);
  const std::string all2 = "select x.A, x.B, x.S, y.A, y.B, y.S ";
  const std::string all3 = "select x.A, x.B, x.S, y.A, y.B, y.S, z.A, z.B, z.S ";
  for (int q = 0; q < 500; ++q) {
    const bool three = make.Pick(2) == 1;
    const std::vector<std::string> tables = three ? std::vector<std::string>{"x", "y", "z"}
                                                  : std::vector<std::string>{"x", "y"};
    const std::string select = three ? all3 : all2;
    std::string text;
    // Draws 2 and 3 both take the outer join branch, so about half the queries use outer joins.
    switch (make.Pick(4)) {
      case 0: {  // comma joins, conditions in WHERE
        text = select + "from t1 x, t2 y" + (three ? ", t3 z" : "") + " where " + make.Condition(tables);
        break;
      }
      case 1: {  // inner joins
        // The join condition is an equality between an integer column of x and one of y; a third
        // table joins on z.A.
        text = select + "from t1 x inner join t2 y on " + make.Column({"x"}, false) + " = " + make.Column({"y"}, false);
        if (three) text += " inner join t3 z on " + make.Column({"x", "y"}, false) + " = z.A";
        if (make.Pick(2)) text += " where " + make.Condition(tables);
        break;
      }
      default: {  // outer joins; WHERE reads the preserved table only
        const bool left = make.Pick(2) == 0;
        text = select + "from t1 x " + (left ? "left outer join" : "right outer join") + " t2 y on " +
               make.Column({"x"}, false) + " = " + make.Column({"y"}, false);
        if (make.Pick(2)) text += " and " + make.Comparison({"x", "y"});
        if (three) {
          // The third table joins by left outer or inner join, comparing an x or y column with z.A
          // under any of the six operators.
          text += std::string(make.Pick(2) ? " left outer join" : " inner join") + " t3 z on " +
                  make.Column({"x", "y"}, false) + " " + make.Operator() + " z.A";
        }
        if (make.Pick(2)) text += " where " + make.Condition({left ? "x" : "y"});
        break;
      }
    }
    // Every query once (the engine's per-query cost dominates), half of
    // them under NOJOINOPTIMIZE.
    Compare(text, q % 2 == 0 ? wOptimised : wPlain);
    // HasFailure is true once any check in this test has failed, so the loop stops at the first
    // query that differs rather than piling up reports.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace molvex::sql
