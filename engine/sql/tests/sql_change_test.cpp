// INSERT, UPDATE and DELETE: target columns and value checks, what each
// writes, the statement's own transaction with its interval commits, a
// transaction the caller started, progress and cancel. Every test body
// runs on a directory database and on the in-memory store.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/field_desc.h"
#include "engine/support/value_conversion.h"

namespace molvex::sql {
namespace sql_change_test {

using lumora::testing::SqlBench;
using lumora::testing::SqlIndex;
using lumora::testing::SqlRow;
using lumora::testing::SqlValue;

// Field n of record as text: NULL "\N", a BLOB its bytes (an empty one
// "<empty>"), anything else converted to a string.
std::string CellText(TDataCursor& cursor, std::uint16_t n, std::uint8_t* record) {
  const TFieldDesc& field = cursor.FieldDesc(n);
  if (field.DataType() == dtBlob) {
    bool isNull = true;
    std::uint8_t reference[16] = {};
    cursor.GetFieldValue(n, record, reference, isNull);
    if (isNull) return "\\N";
    const std::string bytes = lumora::testing::SqlBlobText(cursor, n, record);
    return bytes.empty() ? "<empty>" : bytes;
  }
  std::vector<std::uint8_t> value(kValueBufferSize + 16, 0);
  bool isNull = true;
  cursor.GetFieldValue(n, record, value.data(), isNull);
  if (isNull) return "\\N";
  if (field.DataType() != dtString) {
    ConvertFieldValue(field.DataType(), field.PhysicalSize(), field.PhysicalDecimals(), dtString,
                      static_cast<std::uint8_t>(kValueBufferSize), 0, value.data());
  }
  return reinterpret_cast<const char*>(value.data());
}

// Every record of a cursor as one line of blank-separated cells.
std::vector<std::string> Lines(TDataCursor& cursor) {
  std::vector<std::string> lines;
  std::vector<std::uint8_t> record(cursor.RecordSize, 0);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    std::string line;
    for (std::uint16_t n = 1; n <= cursor.FieldCount; ++n) {
      if (n > 1) line += ' ';
      line += CellText(cursor, n, record.data());
    }
    lines.push_back(line);
  }
  return lines;
}

const auto ErrorOf = lumora::testing::SqlErrorCode;

class SqlChange : public ::testing::TestWithParam<bool> {
 protected:
  SqlChange() : bench(GetParam()) {}

  // Prepares and runs text; its affected rows.
  std::int32_t Exec(const std::string& text) {
    statement = std::make_unique<TQueryStatement>(bench.Database);
    statement->ProgressHook = progress;
    statement->Prepare(text);
    statement->Execute();
    return statement->AffectedRows;
  }
  // The rows of a table, read through a cursor of its own.
  std::vector<std::string> Table(const std::string& name) {
    return Lines(*bench.OpenCursor(name));
  }
  TDataQuery& Master() { return *statement->MasterQuery(); }

  SqlBench bench;
  std::unique_ptr<TQueryStatement> statement;
  std::function<void(int, bool&)> progress;
};

TEST_P(SqlChange, InsertValuesFillsTheColumnsAndChecksTheValues) {
  Exec("CREATE TABLE t (id AUTOINC, a INTEGER, s CHAR(250), d DATE, m MEMO)");
  EXPECT_EQ(Exec("insert into t values (7, 1, 'one', '2004-01-02', 'memo text')"), 1);
  EXPECT_EQ(Exec("insert into t (a, d) values (2, '2004-02-29')"), 1);
  EXPECT_EQ(Exec("insert into t values (40, 3, NULL, NULL, NULL) NOAUTOINC"), 1);
  EXPECT_EQ(Exec("insert into t (a) values (4)"), 1);
  // A text over 250 bytes keeps 249: the 250th byte would split an "é".
  const std::string long_text = "x" + std::string(150, 'y') + [] {
    std::string e;
    for (int i = 0; i < 60; ++i) e += "\xC3\xA9";
    return e;
  }();
  Exec("insert into t (a, s) values (5, '" + long_text + "')");
  EXPECT_EQ(Table("t"), (std::vector<std::string>{
                            "1 1 one 2004-01-02 memo text",
                            "2 2 \\N 2004-02-29 \\N",
                            "40 3 \\N \\N \\N",
                            "41 4 \\N \\N \\N",
                            "42 5 " + long_text.substr(0, 249) + " \\N \\N",
                        }));

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"insert into t values (1, 2)", "11949 The number of values must match the number of table columns"},
      {"insert into t (a, s) values (1)", "11949 The number of values must match the number of table columns"},
      {"insert into t values (1, 1, 'x', '2004-13-45', NULL)",
       "11949 Date, time, or timestamp expression expected, instead found '2004-13-45' in insert values"},
      {"insert into t (a) values ('abc')", "11949 Type mismatch between column 'a' and constant 'abc' in insert values"},
      {"insert into t (nope) values (1)",
       "11949 Invalid column name 'nope' or table correlation name '' specified in table columns"},
      {"insert into t (x.a) values (1)",
       "11949 Invalid column name 'a' or table correlation name 'x' specified in table columns"},
      {"insert into t (a) values (a)", "11949 Internal error: Column 'a' specified illegally"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Exec(c.text); }), c.error) << c.text;
  EXPECT_EQ(Table("t").size(), 5u);
}

TEST_P(SqlChange, UpdateRewritesTheRowsTheWhereKeeps) {
  bench.CreateTable("t", {{"a", dtInteger}, {"b", dtInteger}, {"s", dtString, 10}},
                    {{1, 10, "x"}, {2, 20, "y"}, {3, 30, "z"}, {4, 40, "w"}}, {}, {SqlIndex{"ByA", {1}}});
  // Every SET value reads the row as it was.
  EXPECT_EQ(Exec("update t set a = b, b = a where b > 15"), 3);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"1 10 x", "20 2 y", "30 3 z", "40 4 w"}));
  // An index-served WHERE on the column being changed visits each record
  // once.
  EXPECT_EQ(Exec("update t set a = a + 100 where a < 25"), 2);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"101 10 x", "120 2 y", "30 3 z", "40 4 w"}));
  EXPECT_EQ(Exec("update t set s = 'q' where s = 'nothing'"), 0);
  EXPECT_EQ(Exec("update t set s = NULL"), 4);

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"update t set a = 'abc'", "11949 Type mismatch between column 'a' and constant 'abc' in update values"},
      {"update t set nope = 1", "11949 Invalid column name 'nope' or table correlation name '' specified in table columns"},
      {"update t set a = nope", "11949 Invalid column name 'nope'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Exec(c.text); }).substr(0, std::strlen(c.error)), c.error) << c.text;
  }
  // A value that does not convert fails at its row; the statement's own
  // transaction undoes the rows before it.
  Exec("update t set s = 'n' where a = 30");
  EXPECT_EQ(ErrorOf([&] { Exec("update t set b = 1, a = s"); }),
            "11949 Type mismatch between column a and constant value s in UPDATE statement");
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"101 10 \\N", "120 2 \\N", "30 3 n", "40 4 \\N"}));
}

// t.k = 1 meets three rows of u, one after the other: the record is
// changed once, by the first of them, and counted once.
TEST_P(SqlChange, UpdateAndDeleteThroughAJoinChangeEachTargetRecordOnce) {
  bench.CreateTable("t", {{"k", dtInteger}, {"n", dtInteger}}, {{1, 0}, {2, 0}, {3, 0}});
  bench.CreateTable("u", {{"k", dtInteger}}, {{1}, {1}, {2}, {1}, {4}}, {}, {SqlIndex{"ByK", {1}}});
  EXPECT_EQ(Exec("update t set n = n + 1 from t, u where t.k = u.k"), 2);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"1 1", "2 1", "3 0"}));
  EXPECT_EQ(ErrorOf([&] { Exec("update t set u.k = 5 from t, u where t.k = u.k"); }),
            "11949 Invalid column name 'k' or table correlation name 'u' specified in table columns");
  EXPECT_EQ(Exec("delete from t, u where t.k = u.k and u.k < 3"), 2);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"3 0"}));
  EXPECT_EQ(Table("u").size(), 5u);
}

// The target's own condition is served by its index and the first rewrite
// takes the record out of it: the later joined rows of that record must not
// reach it again.
TEST_P(SqlChange, UpdateThroughAJoinOutOfTheTargetsIndexedCondition) {
  bench.CreateTable("t", {{"id", dtInteger}, {"k", dtInteger}, {"n", dtInteger}}, {{1, 1, 0}, {2, 1, 0}, {3, 2, 0}},
                    {1}, {SqlIndex{"ByK", {2}}});
  bench.CreateTable("u", {{"id", dtInteger}}, {{1}, {1}, {2}, {1}, {3}, {2}});
  EXPECT_EQ(Exec("update t set k = 5, n = n + 1 from t, u where t.id = u.id and t.k = 1"), 2);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"1 5 1", "2 5 1", "3 2 0"}));
  EXPECT_EQ(Exec("update t set k = k + 1 from t, u where t.k = 5 and u.id = t.id"), 2);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"1 6 1", "2 6 1", "3 2 0"}));
  // u and v join each other only, and v is the smallest table: the target
  // still drives, so each of its records is reached once.
  bench.CreateTable("v", {{"id", dtInteger}}, {{1}});
  EXPECT_EQ(Exec("update t set n = n + 1 from t, u, v where u.id = v.id"), 3);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"1 6 2", "2 6 2", "3 2 1"}));
  EXPECT_EQ(Exec("delete from t, u, v where u.id = v.id and t.n = 2"), 2);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"3 2 1"}));
}

TEST_P(SqlChange, UpdateOfNullIntoABlobLeavesItEmpty) {
  Exec("CREATE TABLE t (a INTEGER, m MEMO)");
  Exec("insert into t values (1, 'some text')");
  Exec("insert into t values (2, 'other')");
  EXPECT_EQ(Exec("update t set m = 'new' where a = 2"), 1);
  EXPECT_EQ(Exec("update t set m = NULL where a = 1"), 1);
  const std::vector<std::string> rows = Table("t");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0] == "1 \\N" || rows[0] == "1 <empty>") << rows[0];
  EXPECT_EQ(rows[1], "2 new");
}

TEST_P(SqlChange, DeleteVisitsEveryRecordOnce) {
  std::vector<SqlRow> rows;
  for (int i = 1; i <= 300; ++i) rows.push_back({i, i % 3});
  bench.CreateTable("t", {{"a", dtInteger}, {"b", dtInteger}}, rows, {1});
  EXPECT_EQ(Exec("delete from t where b = 0"), 100);
  EXPECT_EQ(Table("t").size(), 200u);
  std::vector<int> seen;
  progress = [&](int pct, bool&) { seen.push_back(pct); };
  EXPECT_EQ(Exec("delete from t"), 200);
  EXPECT_EQ(Table("t").size(), 0u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_FALSE(bench.Database->InTransaction());
}

// A sum over every byte of every record of the table.
std::uint64_t Checksum(TDataCursor& cursor) {
  std::uint64_t sum = 0;
  std::vector<std::uint8_t> record(cursor.RecordSize, 0);
  cursor.SetToBegin();
  std::uint64_t n = 0;
  while (cursor.GetNextRecord(record.data()) == 0) {
    ++n;
    for (std::size_t i = 0; i < record.size(); ++i) sum += (n * 131 + i) * record[i];
  }
  return sum;
}

// t: 1,000 records with k = 2 n under a unique index, and a 1,001st with
// k = 1,001: "k = k + 1" fails at the 500th record.
TEST_P(SqlChange, FailingUpdateUndoesWhatNoIntervalCommitted) {
  std::vector<SqlRow> rows;
  for (int i = 1; i <= 1000; ++i) rows.push_back({i, 2 * i});
  rows.push_back({1001, 1001});
  bench.CreateTable("t", {{"id", dtInteger}, {"k", dtInteger}}, rows, {1});
  Exec("CREATE UNIQUE INDEX ByK ON t (k)");
  auto sum = [&] { return Checksum(*bench.OpenCursor("t")); };
  const std::uint64_t before = sum();
  EXPECT_EQ(ErrorOf([&] { Exec("update t set k = k + 1"); }).substr(0, 5), "9729 ");
  EXPECT_EQ(sum(), before);
  EXPECT_FALSE(bench.Database->InTransaction());

  EXPECT_EQ(ErrorOf([&] { Exec("update t set k = k + 1 commit interval 100"); }).substr(0, 5), "9729 ");
  EXPECT_EQ(Master().IntervalCommits, 4);
  const std::vector<std::string> after = Table("t");
  ASSERT_EQ(after.size(), 1001u);
  EXPECT_EQ(after[399], "400 801");
  EXPECT_EQ(after[400], "401 802");
  EXPECT_EQ(after[499], "500 1000");
  // The failing record's lock is gone: another cursor locks it at once.
  const auto other = bench.OpenCursor("t");
  std::vector<std::uint8_t> record(other->RecordSize, 0);
  other->SetToBegin();
  for (int i = 0; i < 500; ++i) ASSERT_EQ(other->GetNextRecord(record.data()), 0);
  EXPECT_EQ(ErrorOf([&] { other->LockRecord(0); }), "");
  other->UnlockRecord(0);
}

TEST_P(SqlChange, IntervalCommitsKeepTheCallersTransaction) {
  bench.CreateTable("t", {{"a", dtInteger}}, {{0}, {0}, {0}, {0}, {0}});
  for (const char* end : {"ROLLBACK", "COMMIT"}) {
    SCOPED_TRACE(end);
    Exec("update t set a = 0");
    Exec("START TRANSACTION");
    EXPECT_EQ(Exec("update t set a = 1 commit interval 2"), 5);
    EXPECT_EQ(Master().IntervalCommits, 2);
    EXPECT_TRUE(bench.Database->InTransaction());
    EXPECT_EQ(ErrorOf([&] { Exec(end); }), "");
    EXPECT_FALSE(bench.Database->InTransaction());
    // The intervals committed four rows; a rollback undoes the fifth.
    EXPECT_EQ(Table("t"), (std::vector<std::string>{"1", "1", "1", "1", std::string(end) == "COMMIT" ? "1" : "0"}));
  }
  // Without COMMIT INTERVAL nothing is committed: ROLLBACK undoes it all.
  Exec("update t set a = 0");
  Exec("START TRANSACTION");
  EXPECT_EQ(Exec("update t set a = 2"), 5);
  EXPECT_EQ(Master().IntervalCommits, 0);
  EXPECT_EQ(Exec("delete from t where a = 2"), 5);
  Exec("ROLLBACK");
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"0", "0", "0", "0", "0"}));
}

TEST_P(SqlChange, InsertSelectCopiesLiveAndCannedResults) {
  bench.CreateTable("u", {{"a", dtInteger}, {"s", dtString, 10}}, {{1, "one"}, {2, "two"}, {3, SqlValue()}});
  Exec("CREATE TABLE t (id AUTOINC, a INTEGER, s CHAR(10))");
  // Plain columns of another table: a live source.
  EXPECT_EQ(Exec("insert into t (a, s) select a, s from u"), 3);
  EXPECT_TRUE(Master().SourceQuery->LiveResultA);
  // Expressions: a canned one.
  EXPECT_EQ(Exec("insert into t (s, a) select s || '!', a * 10 from u where a > 1"), 2);
  EXPECT_FALSE(Master().SourceQuery->LiveResultA);
  // (NULL || '!' is '!'.) The target itself is read canned, so the copy sees only the rows that
  // were there before.
  EXPECT_EQ(Exec("insert into t (a, s) select a, s from t"), 5);
  EXPECT_FALSE(Master().SourceQuery->LiveResultA);
  EXPECT_EQ(Table("t"), (std::vector<std::string>{"1 1 one", "2 2 two", "3 3 \\N", "4 20 two!", "5 30 !", "6 1 one",
                                                  "7 2 two", "8 3 \\N", "9 20 two!", "10 30 !"}));
  EXPECT_EQ(ErrorOf([&] { Exec("insert into t select a from u"); }),
            "11949 The number of values must match the number of table columns");
}

// The columns of a source are read into the same value nodes row after row:
// a NULL, a shorter text or an empty memo after a longer value must not
// keep anything of the row before, live or canned.
TEST_P(SqlChange, InsertSelectCopiesEachRowsOwnValues) {
  Exec("CREATE TABLE u (a INTEGER, s CHAR(20), m MEMO)");
  for (const char* values : {"(1, 'a longer text here', 'the first memo')", "(2, NULL, NULL)", "(3, 'x', 'm')",
                             "(4, 'another long text', NULL)", "(5, NULL, 'the last memo text')", "(6, 'yy', 'mm')"}) {
    Exec(std::string("insert into u values ") + values);
  }
  const std::vector<std::string> source = Table("u");
  ASSERT_EQ(source[1], "2 \\N \\N");
  Exec("CREATE TABLE t (a INTEGER, s CHAR(20), m MEMO)");
  EXPECT_EQ(Exec("insert into t select * from u"), 6);
  EXPECT_TRUE(Master().SourceQuery->LiveResultA);
  EXPECT_EQ(Table("t"), source);
  Exec("CREATE TABLE t2 (a INTEGER, s CHAR(20), m MEMO)");
  EXPECT_EQ(Exec("insert into t2 select a, s, m from u order by a"), 6);
  EXPECT_FALSE(Master().SourceQuery->LiveResultA);
  EXPECT_EQ(Table("t2"), source);
}

// u: 1,000 rows, k = n and s its text, but row 500 holds k = 0 and s = "x";
// t already holds k = 0 under a unique index. Each copy fails at row 500:
// what its interval commits wrote stays, the rest is undone.
TEST_P(SqlChange, InsertSelectFailingHalfWayKeepsWhatTheIntervalsCommitted) {
  std::vector<SqlRow> rows;
  for (int i = 1; i <= 1000; ++i) rows.push_back({i == 500 ? 0 : i, i == 500 ? "x" : std::to_string(i).c_str()});
  bench.CreateTable("u", {{"k", dtInteger}, {"s", dtString, 10}}, rows);
  struct Case {
    const char* text;
    const char* error;
    int intervals;
    std::size_t kept;  // rows of t afterwards
  } cases[] = {
      {"insert into t select k from u", "9729 ", 0, 1},
      {"insert into t select k from u commit interval 100", "9729 ", 4, 401},
      {"insert into t select s from u", "11949 Type mismatch between column k and constant value s in INSERT statement",
       0, 1},
      {"insert into t select s from u commit interval 100",
       "11949 Type mismatch between column k and constant value s in INSERT statement", 4, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Exec("CREATE TABLE t (k INTEGER)");
    Exec("CREATE UNIQUE INDEX ByK ON t (k)");
    Exec("insert into t values (0)");
    const std::string error = ErrorOf([&] { Exec(c.text); });
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
    EXPECT_EQ(Master().IntervalCommits, c.intervals);
    EXPECT_FALSE(bench.Database->InTransaction());
    EXPECT_EQ(Table("t").size(), c.kept);
    Exec("DROP TABLE t");
  }
}

// 2,000 rows into a table of 200-byte records: a commit every 2 x 16,384
// / 200 = 163 rows; a cancel at 50 % keeps the rows appended so far.
TEST_P(SqlChange, InsertSelectCommitsEveryIntervalAndStopsOnCancel) {
  constexpr int kRows = 2000;
  std::vector<SqlRow> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) rows.push_back({i});
  bench.CreateTable("u", {{"a", dtInteger}}, rows);
  Exec("CREATE TABLE t (a INTEGER, s CHAR(184))");
  ASSERT_EQ(bench.OpenCursor("t")->GetRecordSize(), 200);
  std::vector<int> reported;
  progress = [&](int pct, bool&) { reported.push_back(pct); };
  EXPECT_EQ(Exec("insert into t (a) select a from u"), kRows);
  EXPECT_EQ(Master().IntervalCommits, kRows / 163);
  EXPECT_EQ(reported, (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}));
  EXPECT_FALSE(bench.Database->InTransaction());

  Exec("CREATE TABLE t2 (a INTEGER, s CHAR(184))");
  progress = [&](int pct, bool& cancel) { cancel = pct >= 50; };
  const std::int32_t appended = Exec("insert into t2 (a) select a from u");
  // 49.5 % rounds to 50: the row that reported it is the last one.
  EXPECT_EQ(appended, kRows / 2 - kRows / 200);
  EXPECT_FALSE(bench.Database->InTransaction());
  EXPECT_EQ(static_cast<std::int32_t>(Table("t2").size()), appended);
}

INSTANTIATE_TEST_SUITE_P(Stores, SqlChange, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace sql_change_test
}  // namespace molvex::sql
