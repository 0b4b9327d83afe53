// SELECT over one table: result names and types, live and canned results,
// the row limits, progress and cancel, IN (SELECT ...), and what a result
// leaves behind. Every test body runs on a directory database and on the
// in-memory store.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/statement_dump.h"
#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/filter.h"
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
using Rows = lumora::testing::SqlRows;

std::vector<std::string> Names(const TDataQuery& query) {
  std::vector<std::string> names;
  for (const auto& field : query.ResultFields) names.push_back(field->ResultName);
  return names;
}

// t: ID (primary), Name, C (index ByC, ascending, case-sensitive), A.
class SqlSelect : public ::testing::TestWithParam<bool> {
 protected:
  SqlSelect() : bench(GetParam()) {
    bench.CreateTable("t",
                      {{"ID", dtInteger}, {"Name", dtString, 20}, {"C", dtString, 10}, {"A", dtInteger}},
                      {{1, "Ann", "d", 40},
                       {2, "bob", "B", 10},
                       {3, SqlValue(), "a", 30},
                       {4, "Cid", "c", 20},
                       {5, "Dee", SqlValue(), 50},
                       {6, "eve", "E", SqlValue()}},
                      {1}, {SqlIndex{"ByC", {3}}});
    bench.CreateTable("u", {{"B", dtInteger}, {"K", dtString, 5}}, {{10, "x"}, {30, "y"}, {99, "z"}, {SqlValue(), "w"}});
  }

  // Prepares and runs text; the rows of its result.
  Rows Run(std::string_view text, bool live = false, std::int32_t maxRows = -1) {
    statement = std::make_unique<TQueryStatement>(bench.Database);
    statement->RequestLive = live;
    statement->MaximumRows = maxRows;
    statement->Prepare(text);
    TDataCursor* cursor = statement->Execute();
    EXPECT_NE(cursor, nullptr);
    return cursor != nullptr ? SqlReadRows(*cursor) : Rows{};
  }
  TDataQuery& Master() { return *statement->MasterQuery(); }

  using SqlValue = lumora::testing::SqlValue;
  SqlBench bench;
  std::unique_ptr<TQueryStatement> statement;
};

TEST_P(SqlSelect, ResultNamesAreUniqueAndGenerated) {
  const std::string long30 = "abcdefghijklmnopqrstuvwxyz0123";  // 30 bytes
  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"select Name, Name, name from t", {"Name", "Name_1", "name_2"}},
      {"select count(*) from t", {"Count Of *"}},
      {"select sum(A + ID) from t", {"Sum Of Expr"}},
      {"select sum(A), max(A) from t", {"Sum Of A", "Max Of A"}},
      {"select A + 1, A * 2 from t", {"Expression", "Expression_1"}},
      {"select A as x, Name as X from t", {"x", "X_1"}},
      {"select * from t", {"ID", "Name", "C", "A"}},
      {"select t.*, ID from t", {"ID", "Name", "C", "A", "ID_1"}},
      {"select A as " + long30 + ", ID as " + long30 + " from t", {long30, long30.substr(2) + "_1"}},
      // A UTF-8 sequence is never cut in half: of "x", "é" and 27 "y" the
      // last 28 bytes would start inside the "é".
      {"select A as \"x\xC3\xA9" + std::string(27, 'y') + "\", ID as \"x\xC3\xA9" + std::string(27, 'y') + "\" from t",
       {"x\xC3\xA9" + std::string(27, 'y'), std::string(27, 'y') + "_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    statement = std::make_unique<TQueryStatement>(bench.Database);
    statement->Prepare(c.text);
    EXPECT_EQ(Names(Master()), c.names);
  }
}

TEST_P(SqlSelect, ColumnTypesAndSizes) {
  statement = std::make_unique<TQueryStatement>(bench.Database);
  statement->Prepare("select '' as e, Name, ID, A + 1 as n from t");
  TDataCursor& result = *Master().ResultDataCursor;
  EXPECT_EQ(result.FieldDesc(1).DataType(), dtString);
  EXPECT_EQ(result.FieldDesc(1).FieldSize(), 250);  // 251 with the NUL
  EXPECT_EQ(Master().ResultFields[0]->ResultSize, 251);
  EXPECT_EQ(result.FieldDesc(2).FieldSize(), 20);
  EXPECT_EQ(result.FieldDesc(2).QualifiedName(), "t.Name");
  EXPECT_EQ(result.FieldDesc(3).DataType(), dtInteger);
  EXPECT_FALSE(Master().ResultFields[3]->ColumnName().empty() && !Master().ResultFields[3]->IsExpression);
}

TEST_P(SqlSelect, BindingErrors) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"select Missing from t", "Invalid column name 'Missing' or table correlation name '' specified in source columns"},
      {"select null from t", "Column expression cannot be a NULL constant, use the CAST() function to specify a data type"},
      {"select Name, count(*) from t", "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
      {"select * as x from t", "Invalid use of column correlation name 'x' for '*' specified in source columns"},
      {"select q.* from t", "Invalid column name '*' or table correlation name 'q' specified in source columns"},
      {"select Name from t order by 3", "Invalid column number '3' specified in ORDER BY clause"},
      {"select Name from t order by Nope", "Invalid column name 'Nope' or table correlation name '' specified in ORDER BY clause"},
      {"select Name from t having A > 1", "A GROUP BY clause must exist in order to use the HAVING clause"},
      {"select Name from t where A + 1", "WHERE or JOIN clause must be a boolean expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SqlErrorDetail([&] { Run(c.text); }), c.message);
  }
}

TEST_P(SqlSelect, CannedRowsFiltersAndSort) {
  EXPECT_EQ(Run("select Name, A from t where A >= 30 order by A desc"),
            (Rows{{"Dee", "50"}, {"Ann", "40"}, {"\\N", "30"}}));
  EXPECT_EQ(Run("select ID from t where Name = 'bob' or C = 'c'"), (Rows{{"2"}, {"4"}}));
  EXPECT_EQ(Run("select ID, A * 2 as d from t where A < 25 order by 2"), (Rows{{"2", "20"}, {"4", "40"}}));
  EXPECT_EQ(Run("select C from t where C is not null order by C nocase"),
            (Rows{{"a"}, {"B"}, {"c"}, {"d"}, {"E"}}));
  // A trailing "*" in SQL is an ordinary character, not a wildcard.
  EXPECT_EQ(Run("select ID from t where Name = 'A*'"), Rows{});
  EXPECT_EQ(Master().AffectedRows, 0);
}

// The same rows whether an index serves the WHERE, a live cursor filters,
// or every record is tested.
TEST_P(SqlSelect, LiveCannedAndRecordByRecordAgree) {
  const char* conditions[] = {"C = 'c'", "C > 'a' and A < 45", "C >= 'B' or A is null", "upper(Name) = 'BOB'",
                              "Name like 'e%'", "not (C = 'd')", "ID between 2 and 4",
                              "ID >= 2 and ID <= 4", "ID <= 5 and A > 15 and ID >= 2", "A >= 20 and A <= 40",
                              "ID >= 4 and ID <= 2"};
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    const std::string text = std::string("select ID from t where ") + condition + " order by ID";
    const Rows canned = Run(text, false);
    const Rows live = Run(std::string("select ID from t where ") + condition, true);
    const Rows scanned = Run(std::string("select ID, ") + condition + " as k from t order by ID");
    Rows expected;
    for (const auto& row : scanned) {
      if (row[1] == "true") expected.push_back({row[0]});
    }
    EXPECT_EQ(canned, expected);
    EXPECT_EQ(live, expected);
  }
}

// Both bounds of one column's range reach the cursor as one BETWEEN, which
// an index serves as one range (two comparisons are served each from its
// own end of the index). Text columns, strict bounds and a constant written
// first keep their comparisons (the cursor orders the parts of an AND).
TEST_P(SqlSelect, RangeBoundsOfOneColumnReachTheCursorAsOneBetween) {
  struct Case {
    const char* where;
    const char* filter;
  } cases[] = {
      {"ID >= 2 and ID <= 4", "(t.ID BETWEEN 2, 4)"},
      {"ID <= 5 and A > 15 and ID >= 2", "((t.ID BETWEEN 2, 5) AND (t.A > 15))"},
      {"ID >= 2 and ID <= 4 and ID >= 3", "((t.ID > = 3) AND (t.ID BETWEEN 2, 4))"},
      {"ID > 2 and ID <= 4", "((t.ID > 2) AND (t.ID < = 4))"},
      {"2 <= ID and ID <= 4", "((t.ID < = 4) AND (2 < = t.ID))"},
      {"C >= 'a' and C <= 'c'", "((t.C > = 'a') AND (t.C < = 'c'))"},
      {"ID >= 2 or ID <= 4", "((t.ID > = 2) OR (t.ID < = 4))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    for (bool live : {false, true}) {
      Run(std::string("select ID from t where ") + c.where, live);
      TDataCursor& cursor = *Master().FirstSourceTable()->DataCursor();
      ASSERT_EQ(cursor.Filters.size(), 1u);
      EXPECT_EQ(DumpExpression(cursor.Filters.front()->Expression), c.filter);
    }
  }
}

TEST_P(SqlSelect, LiveOnlyWhenAnIndexGivesTheOrder) {
  struct Case {
    const char* text;
    bool live;
  } cases[] = {
      {"select * from t order by C", true},   {"select * from t order by C desc", false},
      {"select * from t order by C nocase", false}, {"select * from t order by A", false},
      {"select * from t order by ID", true},  {"select * from t", true},
      {"select distinct * from t", false},    {"select * from t top 2", false},
      {"select A + 1 from t", true},          {"select * into x from t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (bool requested : {true, false}) {
      statement = std::make_unique<TQueryStatement>(bench.Database);
      statement->RequestLive = requested;
      statement->Prepare(c.text);
      EXPECT_EQ(statement->LiveResultA, requested && c.live);
      EXPECT_EQ(statement->LiveResultB, requested && c.live);
    }
  }
  EXPECT_EQ(Run("select Name, C from t order by C", true),
            (Rows{{"Dee", "\\N"}, {"bob", "B"}, {"eve", "E"}, {"\\N", "a"}, {"Cid", "c"}, {"Ann", "d"}}));
  EXPECT_TRUE(statement->LiveResultA);
}

TEST_P(SqlSelect, LiveResultDropsAPostedRowThatFailsTheWhere) {
  Run("select * from t where A > 25", true);
  ASSERT_TRUE(statement->LiveResultA);
  TDataCursor& cursor = *Master().ResultDataCursor;
  EXPECT_EQ(cursor.GetRecordCount(), 3);
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  std::uint8_t value[4];
  PutLEInt32(value, 1);
  cursor.SetFieldValue(4, record.data(), value);
  cursor.ModifyRecord(record.data(), true, true);
  EXPECT_EQ(cursor.GetRecordCount(), 2);
}

TEST_P(SqlSelect, RowLimits) {
  EXPECT_EQ(Run("select ID from t", false, 0), Rows{});
  // The first three rows found, then sorted.
  EXPECT_EQ(Run("select A from t order by A desc", false, 3), (Rows{{"40"}, {"30"}, {"10"}}));
  EXPECT_EQ(Master().AffectedRows, 3);
  // TOP without ORDER BY stops reading after three rows.
  EXPECT_EQ(Run("select ID from t top 3"), (Rows{{"1"}, {"2"}, {"3"}}));
  EXPECT_EQ(Master().RowsRead, 3);
  // With ORDER BY the sort applies TOP.
  EXPECT_EQ(Run("select ID, A from t where A is not null order by A top 3"),
            (Rows{{"2", "10"}, {"4", "20"}, {"3", "30"}}));
}

// The sorts after the fill (grouping, DISTINCT, ORDER BY) run in memory up
// to GatheredRowBytes and on the result table beyond: both give the same
// rows in the same order (equal keys in the order the rows were found),
// with the same aggregates, HAVING, TOP and row limit.
TEST_P(SqlSelect, SortsInMemoryAndOnTheResultTableAgree) {
  bench.CreateTable("v", {{"K", dtInteger}, {"S", dtString, 8}, {"N", dtInteger}},
                    {{3, "b", 1}, {1, "B", 2}, {SqlValue(), "a", 3}, {3, SqlValue(), 4}, {1, "b", 5},
                     {2, "A", 6}, {SqlValue(), "c", 7}, {3, "a", 8}});
  const std::pair<const char*, std::int32_t> cases[] = {
      {"select K, N from v order by K", -1},
      {"select K, N from v order by K desc, N", -1},
      {"select S, N from v order by S", -1},
      {"select S, N from v order by S nocase", -1},
      {"select S, K, N from v order by S desc, K nocase", -1},
      {"select K, N from v order by K top 3", -1},
      {"select K, N from v where N > 2 order by K desc", 4},
      {"select K * 2 as d, N from v order by 1", -1},
      {"select K, count(*), sum(N), max(N) from v group by K", -1},
      {"select K, runsum(N), avg(N) from v group by K order by 3 desc", -1},
      {"select K, sum(N) from v group by K having sum(N) > 5", -1},
      {"select S, count(*) from v group by S top 2", -1},
      {"select K, count(*) from v group by K order by 2 desc top 3", -1},
      {"select distinct K from v", -1},
      {"select distinct S from v order by S desc top 2", -1},
  };
  for (const auto& [text, maxRows] : cases) {
    SCOPED_TRACE(text);
    Rows results[2];
    std::int32_t sorts[2] = {};
    for (int spill : {0, 1}) {
      statement = std::make_unique<TQueryStatement>(bench.Database);
      statement->MaximumRows = maxRows;
      statement->Prepare(text);
      Master().GatheredRowBytes = spill != 0 ? 0 : std::size_t{1} << 20;
      TDataCursor* cursor = statement->Execute();
      ASSERT_NE(cursor, nullptr);
      results[spill] = SqlReadRows(*cursor);
      sorts[spill] = Master().SortCount;
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(sorts[0], sorts[1]);
  }
  // Equal keys keep the order in which the rows were found.
  EXPECT_EQ(Run("select K, N from v order by K"),
            (Rows{{"\\N", "3"}, {"\\N", "7"}, {"1", "2"}, {"1", "5"}, {"2", "6"}, {"3", "1"}, {"3", "4"}, {"3", "8"}}));
}

TEST_P(SqlSelect, ProgressGrowsByTheIntervalAndEndsAt100) {
  std::vector<SqlRow> rows;
  for (int i = 1; i <= 200; ++i) rows.push_back({i});
  bench.CreateTable("big", {{"N", dtInteger}}, rows);
  bench.Session.SetProgressSteps(10);
  std::vector<int> seen;
  statement = std::make_unique<TQueryStatement>(bench.Database);
  statement->ProgressHook = [&](int percent, bool&) { seen.push_back(percent); };
  statement->Prepare("select N from big");
  statement->Execute();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i] - seen[i - 1], 10) << i;

  // A cancel at 50 % ends the fill without an error; the rows found are
  // sorted.
  seen.clear();
  statement = std::make_unique<TQueryStatement>(bench.Database);
  statement->ProgressHook = [&](int percent, bool& cancel) {
    seen.push_back(percent);
    if (percent >= 50) cancel = true;
  };
  statement->Prepare("select N from big order by N desc");
  const Rows result = SqlReadRows(*statement->Execute());
  // The row whose report reached 50 % is the last one read.
  ASSERT_GE(result.size(), 99u);
  ASSERT_LE(result.size(), 100u);
  EXPECT_EQ(result.front(), std::vector<std::string>{std::to_string(result.size())});
  EXPECT_EQ(result.back(), std::vector<std::string>{"1"});
  EXPECT_EQ(seen.back(), 100);
}

// IN and NOT IN over a sub-select give the rows that testing each row of t
// against the values of u gives (NULL = NULL holds in this dialect), with
// the sub-select live or canned.
TEST_P(SqlSelect, InSubSelectLiveAndCanned) {
  const Rows t = Run("select ID, A from t order by ID");
  const Rows u = Run("select B, K from u");
  auto expect = [&](bool negated, const std::function<bool(const std::vector<std::string>&)>& inSub) {
    Rows rows;
    for (const auto& row : t) {
      bool found = false;
      for (const auto& sub : u) found = found || (inSub(sub) && sub[0] == row[1]);
      if (found != negated) rows.push_back({row[0]});
    }
    return rows;
  };
  auto all = [](const std::vector<std::string>&) { return true; };
  struct Case {
    const char* predicate;
    Rows rows;
    bool subLive;
  } cases[] = {
      {"A in (select B from u)", expect(false, all), true},
      {"A not in (select B from u)", expect(true, all), true},
      // Canned sub-selects: an ORDER BY no index serves, an expression.
      {"A in (select B from u order by B desc)", expect(false, all), false},
      {"A + 0 in (select B + 0 from u)", expect(false, all), false},
      {"A not in (select B * 1 from u where K <> 'y')",
       expect(true, [](const std::vector<std::string>& sub) { return sub[1] != "y"; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.predicate);
    EXPECT_FALSE(c.rows.empty());
    for (bool live : {false, true}) {
      EXPECT_EQ(Run(std::string("select ID from t where ") + c.predicate + " order by ID", live), c.rows);
      // A query with a sub-select is never live itself.
      EXPECT_FALSE(statement->LiveResultA);
      ASSERT_EQ(statement->Queries().size(), 2u);
      EXPECT_EQ(static_cast<TDataQuery*>(statement->Queries()[1].get())->LiveResultA, c.subLive);
    }
  }
  EXPECT_EQ(expect(false, all), (Rows{{"2"}, {"3"}, {"6"}}));
}

TEST_P(SqlSelect, ResultTableGoesWithItsStatementAndIsRebuiltOnEachRun) {
  statement = std::make_unique<TQueryStatement>(bench.Database);
  statement->Prepare("select ID from t where A > 15 order by ID desc");
  EXPECT_EQ(SqlReadRows(*statement->Execute()).size(), 4u);
  EXPECT_EQ(SqlReadRows(*statement->Execute()).size(), 4u);
  EXPECT_TRUE(Master().Executed);
  EXPECT_GE(statement->Elapsed, 0.0);
  EXPECT_FALSE(bench.PrivateFiles().empty());
  statement.reset();
  EXPECT_EQ(bench.PrivateFiles(), std::vector<std::string>{});
}

TEST_P(SqlSelect, IntoNamesATableThatReplacesAnExistingOne) {
  Run("select ID, Name into copy from t where ID < 3");
  Run("select ID into copy from t where ID > 4");
  statement.reset();
  EXPECT_EQ(Run("select * from copy"), (Rows{{"5"}, {"6"}}));
}

// WITH LOCKS takes and gives back the read locks around the fill; the
// password of ENCRYPTED WITH is lent to the session only while the result
// table is made and opened.
TEST_P(SqlSelect, WithLocksAndAnEncryptedResult) {
  EXPECT_EQ(Run("select ID from t where ID < 3 with locks"), (Rows{{"1"}, {"2"}}));
  EXPECT_EQ(Run("select ID from t where ID < 3 with locks"), (Rows{{"1"}, {"2"}}));
  EXPECT_EQ(Run("select ID from t where ID = 2 encrypted with 'Secr3t'"), (Rows{{"2"}}));
  EXPECT_TRUE(Master().ResultDataCursor->IsEncrypted());
  EXPECT_EQ(bench.Session.PasswordCount(), 0u);
  bench.Session.AddPassword("Secr3t");
  Run("select ID from t encrypted with 'Secr3t'");
  EXPECT_TRUE(bench.Session.HasPassword("Secr3t"));
  // A failing creation gives the lent password back as well.
  bench.Session.RemovePassword("Secr3t");
  EXPECT_THROW(Run("select ID from t encrypted with 'far too long a password'"), EMolvexEngineError);
  EXPECT_EQ(bench.Session.PasswordCount(), 0u);
}

// Date constants are written year-month-day; another form is refused with
// the date message, never compared as text. A double-quoted name is a
// column when the table has one (the other side of the comparison goes
// back to being a string), else a string.
TEST_P(SqlSelect, DateTextsAndDoubleQuotedNames) {
  bench.CreateTable("d", {{"A", dtString, 5}, {"D", dtDate}}, {{"A", 730850}, {"B", 730851}, {SqlValue(), 730850}});
  EXPECT_EQ(Run("select A from d where D = '2001-12-31'"), (Rows{{"A"}, {"\\N"}}));
  EXPECT_EQ(Run("select A from d where D > '2001-12-31'"), (Rows{{"B"}}));
  EXPECT_EQ(SqlErrorDetail([&] { Run("select A from d where D = '12/31/2001'"); }),
            "Date, time, or timestamp expression expected, instead found '12/31/2001' in WHERE or JOIN clause");
  EXPECT_EQ(Run("select A from d where \"A\" = 'A'"), (Rows{{"A"}}));
  EXPECT_EQ(Run("select A from d where 'B' = \"A\""), (Rows{{"B"}}));
  EXPECT_EQ(Run("select A from d where \"A\" <> 'A'"), Run("select A from d where A <> 'A'"));
  EXPECT_EQ(Run("select A from d where \"A\" like 'A%' or \"D\" > '2001-12-31'"), (Rows{{"A"}, {"B"}}));
  // No column Z: two strings.
  EXPECT_EQ(Run("select A from d where \"Z\" = 'Z'").size(), 3u);
  // Over a join a quoted name is qualified.
  EXPECT_EQ(Run("select d.A from d, u where \"d\".\"A\" = 'B' and u.B = 10"), (Rows{{"B"}}));
}

// IF, COALESCE and IFNULL choosing between a string and a memo give the
// memo whole, whichever of them comes first.
TEST_P(SqlSelect, ChoicesBetweenAStringAndAMemoKeepTheMemoWhole) {
  const std::string memo = "A memo longer than the string it is chosen against";
  for (const std::string& text : std::vector<std::string>{"create table m (ID integer, S char(10), M memo)",
                                 "insert into m values (1, 'short', '" + memo + "')"}) {
    statement = std::make_unique<TQueryStatement>(bench.Database);
    statement->Prepare(text);
    statement->Execute();
  }
  struct Case {
    std::string text;
    Rows rows;
  } cases[] = {
      {"select IF(ID < 0, 'x', M), IF(ID > 0, M, 'x'), M from m", {{memo, memo, memo}}},
      {"select IF(ID > 0 THEN S ELSE M), IF(ID < 0 THEN S ELSE M) from m", {{"short", memo}}},
      {"select COALESCE(S, M), IFNULL(ID, 'x', M), IFNULL(ID, M, 'x') from m", {{"short", memo, "x"}}},
      {"select IF(ID < 0, 'x', M) + '!', LENGTH(IF(ID < 0, S, M)) from m",
       {{memo + "!", std::to_string(memo.size())}}},
      {"select ID from m where IF(ID < 0, 'x', M) = '" + memo + "'", {{"1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Run(c.text), c.rows);
  }
}

// Texts longer than a string column holds: literals, concatenations,
// functions of a memo and the choices between them give every byte; a
// result column too wide for a string is a memo, and an INSERT of one into
// a string column keeps what the column holds.
TEST_P(SqlSelect, TextExpressionsOfAnyLength) {
  const std::string a(300, 'a');
  const std::string b = "b" + std::string(200, 'c');
  for (const std::string& text : std::vector<std::string>{
           "create table m (ID integer, S char(10), M memo)", "insert into m values (1, 'short', '" + b + "')",
           "create table n (ID integer, S char(250), M memo)"}) {
    statement = std::make_unique<TQueryStatement>(bench.Database);
    statement->Prepare(text);
    statement->Execute();
  }
  struct Case {
    std::string text;
    Rows rows;
  } cases[] = {
      {"select '" + a + "' from m", {{a}}},
      {"select '" + a + "' + S, LENGTH('" + a + "' + S) from m", {{a + "short", "305"}}},
      {"select M + '/' + M from m", {{b + "/" + b}}},
      {"select SUBSTRING(M + M FROM 2 FOR 300) from m", {{(b + b).substr(1, 300)}}},
      {"select IF(ID > 0, '" + a + "', S), COALESCE(S, '" + a + "') from m", {{a, "short"}}},
      {"select UPPER('" + a + "') from m", {{std::string(300, 'A')}}},
      // REPLACE grows its text where the replacement is the longer.
      {"select REPLACE('|' WITH '<br>' + #13 + #10 IN 'a|b|'), REPLACE('c' WITH 'CC' IN M) from m",
       {{"a<br>\r\nb<br>\r\n", "b" + std::string(400, 'C')}}},
      {"select ID from m where '" + a + "' + S = '" + a + "short'", {{"1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(Run(c.text), c.rows);
  }
  EXPECT_EQ(Master().ResultFields[0]->ResultType, dtInteger);
  Run("select S + '" + a + "' as w from m");
  EXPECT_EQ(Master().ResultFields[0]->ResultType, dtBlob);
  EXPECT_EQ(Master().ResultFields[0]->ResultSubType, stMemo);
  // INSERT ... SELECT of long texts: the memo takes them whole, the string
  // column its 250 bytes.
  statement = std::make_unique<TQueryStatement>(bench.Database);
  statement->Prepare("insert into n select ID, M + '" + a + "', M + '" + a + "' from m");
  statement->Execute();
  EXPECT_EQ(Run("select S, M from n"), (Rows{{(b + a).substr(0, 250), b + a}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, SqlSelect, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex::sql
