// Where our dialect differs from SQLite on purpose: one test per rule,
// named after it. The differential suite keeps out of these forms (or
// normalises them: an empty text as NULL, AVG of no value as 0, / as a
// float quotient), so these tests are what pins them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/tests/sql_differential_helpers.h"

namespace lumora::testing {
namespace {

// d, appended in ID order:
//   ID  K  S    T     N           M     G
//   1   1  'b'  NULL  NULL        NULL  NULL
//   2   1  'a'  'x'   5           5     NULL
//   3   2  'B'  NULL  7           NULL  2.5
//   4   2  'A'  'y'   NULL        3     NULL
//   5   3  'c'  'z'   2147483647  1     1.0
class SqlDialect : public ::testing::Test {
 protected:
  SqlDialect() {
    Run("CREATE TABLE d (ID INTEGER, K INTEGER, S CHAR(10), T CHAR(10), N INTEGER, M INTEGER, G FLOAT)");
    Run("INSERT INTO d VALUES (1, 1, 'b', NULL, NULL, NULL, NULL);"
        "INSERT INTO d VALUES (2, 1, 'a', 'x', 5, 5, NULL);"
        "INSERT INTO d VALUES (3, 2, 'B', NULL, 7, NULL, 2.5);"
        "INSERT INTO d VALUES (4, 2, 'A', 'y', NULL, 3, NULL);"
        "INSERT INTO d VALUES (5, 3, 'c', 'z', 2147483647, 1, 1.0)");
  }

  DiffResult Run(const std::string& text, std::int32_t maxRows = -1) {
    DiffResult result = engines.Ours(text, maxRows);
    EXPECT_FALSE(result.Failed) << text << "\n" << result.Error;
    return result;
  }
  // The rows as text, one string per row, cells separated by blanks.
  std::vector<std::string> Rows(const std::string& text, std::int32_t maxRows = -1) {
    std::vector<std::string> rows;
    for (const DiffRow& row : Run(text, maxRows).Rows) {
      std::string line;
      for (const DiffCell& cell : row) line += (line.empty() ? "" : " ") + cell.Show();
      rows.push_back(line);
    }
    return rows;
  }
  std::string Error(const std::string& text) { return engines.Ours(text).Error; }

  DiffEngines engines;
};

using Lines = std::vector<std::string>;

// NULL = NULL is True and NULL <> NULL False, so x = NULL is x IS NULL
// (SQLite: NULL, which no row passes).
TEST_F(SqlDialect, NullEqualsNullIsTrue) {
  EXPECT_EQ(Rows("SELECT ID FROM d WHERE N = M"), (Lines{"1", "2"}));
  EXPECT_EQ(Rows("SELECT ID FROM d WHERE T = NULL"), Rows("SELECT ID FROM d WHERE T IS NULL"));
  EXPECT_EQ(Rows("SELECT ID FROM d WHERE N <> NULL"), (Lines{"2", "3", "5"}));
}

// An ordering comparison of two strings reads a NULL string as the empty
// text, and concatenation joins it as empty; a NULL number fails every
// ordering comparison with a value.
TEST_F(SqlDialect, NullStringComparesAsEmpty) {
  EXPECT_EQ(Rows("SELECT ID FROM d WHERE T < 'a'"), (Lines{"1", "3"}));
  EXPECT_EQ(Rows("SELECT 'p' || T || 'q' FROM d WHERE ID <= 2"), (Lines{"'pq'", "'pxq'"}));
  EXPECT_EQ(Rows("SELECT ID FROM d WHERE N < 100 OR N >= 100"), (Lines{"2", "3", "5"}));
}

// A string function whose result is empty gives NULL, and an empty string
// stored is NULL.
TEST_F(SqlDialect, EmptyStringIsNull) {
  EXPECT_EQ(Rows("SELECT ID FROM d WHERE SUBSTRING(S FROM 2) IS NULL AND TRIM(BOTH 'c' FROM S) IS NULL"),
            (Lines{"5"}));
  EXPECT_EQ(Rows("SELECT ID FROM d WHERE REPLACE('b' WITH '' IN S) IS NULL"), (Lines{"1"}));
  Run("INSERT INTO d (ID, T) VALUES (6, '')");
  EXPECT_EQ(Rows("SELECT ID FROM d WHERE T IS NULL"), (Lines{"1", "3", "6"}));
}

// AVG over no non-NULL value is 0, in a group and over no row at all
// (SQLite: NULL).
TEST_F(SqlDialect, AvgOfEmptyGroupIsZero) {
  EXPECT_EQ(Rows("SELECT K, AVG(G) FROM d GROUP BY K"), (Lines{"1 0", "2 2.5", "3 1"}));
  EXPECT_EQ(Rows("SELECT AVG(G), SUM(G) FROM d WHERE ID > 10"), (Lines{"0 NULL"}));
}

// AVG of an integer column is a FLOAT, never cut to an integer.
TEST_F(SqlDialect, AvgOfIntegerIsFloat) {
  const DiffResult result = Run("SELECT AVG(ID) FROM d WHERE ID <= 2");
  ASSERT_EQ(result.Rows.size(), 1u);
  EXPECT_EQ(result.Rows[0][0].Kind, DiffCell::Real);
  EXPECT_EQ(result.Rows[0][0].Float, 1.5);
}

// / always gives a float quotient, also of two integers (SQLite: an
// integer division).
TEST_F(SqlDialect, SlashAlwaysGivesFloat) {
  EXPECT_EQ(Rows("SELECT 7 / 2, ID / 2, K / K FROM d WHERE ID = 5"), (Lines{"3.5 2.5 1"}));
  EXPECT_EQ(Run("SELECT K / K FROM d WHERE ID = 5").Rows[0][0].Kind, DiffCell::Real);
}

// Division by zero gives NULL, never an error.
TEST_F(SqlDialect, DivisionByZeroIsNull) {
  EXPECT_EQ(Rows("SELECT ID / 0, G / 0, 10 / (K - 1), 10 / 0.0 FROM d WHERE ID = 1"),
            (Lines{"NULL NULL NULL NULL"}));
}

// INTEGER arithmetic wraps in 32-bit two's complement without an error
// (SQLite: 64-bit integers).
TEST_F(SqlDialect, IntegerArithmeticWrapsAt32Bits) {
  EXPECT_EQ(Rows("SELECT N + 1, N * 2, -N - 2 FROM d WHERE ID = 5"), (Lines{"-2147483648 -2 2147483647"}));
}

// HAVING without GROUP BY is refused (SQLite: one group).
TEST_F(SqlDialect, HavingRequiresGroupBy) {
  EXPECT_EQ(Error("SELECT SUM(K) FROM d HAVING SUM(K) > 1"),
            "11949 A GROUP BY clause must exist in order to use the HAVING clause");
}

// HAVING takes aggregates but not the all-columns symbol, so COUNT(*)
// cannot be tested there; COUNT of a column that is never NULL can.
TEST_F(SqlDialect, CountStarIsRefusedInHaving) {
  EXPECT_EQ(Error("SELECT K, COUNT(*) FROM d GROUP BY K HAVING COUNT(*) > 1"),
            "11949 * (all columns) symbol is not allowed in HAVING clause");
  EXPECT_EQ(Rows("SELECT K, COUNT(ID) FROM d GROUP BY K HAVING COUNT(ID) > 1"), (Lines{"1 2", "2 2"}));
}

// DISTINCT beside GROUP BY is dropped: the groups are the result, each
// group row once, however its aggregates compare.
TEST_F(SqlDialect, DistinctWithGroupByIsGroupBy) {
  const std::string grouped = "SELECT K, COUNT(*) FROM d GROUP BY K";
  EXPECT_EQ(Rows("SELECT DISTINCT K, COUNT(*) FROM d GROUP BY K"), Rows(grouped));
  EXPECT_EQ(Rows(grouped), (Lines{"1 2", "2 2", "3 1"}));
}

// TOP n follows the FROM list and the ORDER BY; before the select list
// TOP is a column name.
TEST_F(SqlDialect, TopIsWrittenAfterFrom) {
  EXPECT_EQ(Rows("SELECT ID FROM d ORDER BY ID DESC TOP 2"), (Lines{"5", "4"}));
  EXPECT_EQ(Error("SELECT TOP 2 ID FROM d"), "11949 FROM keyword expected, instead found '2'");
}

// NOCASE after an ORDER BY list makes every item ignore case, the first
// as well as the last.
TEST_F(SqlDialect, OrderByNocaseCoversWholeList) {
  EXPECT_EQ(Rows("SELECT S, ID FROM d ORDER BY S, ID DESC NOCASE"),
            (Lines{"'A' 4", "'a' 2", "'B' 3", "'b' 1", "'c' 5"}));
  EXPECT_EQ(Rows("SELECT S, ID FROM d ORDER BY S, ID DESC"), (Lines{"'A' 4", "'B' 3", "'a' 2", "'b' 1", "'c' 5"}));
}

// NOCASE compares the texts in upper case (SQLite's NOCASE: lower case),
// so '_', between the upper and the lower letters, sorts after the letters.
TEST_F(SqlDialect, NocaseComparesInUpperCase) {
  Run("INSERT INTO d (ID, S) VALUES (6, 'a_b'); INSERT INTO d (ID, S) VALUES (7, 'AB')");
  EXPECT_EQ(Rows("SELECT S FROM d WHERE ID >= 6 ORDER BY S NOCASE"), (Lines{"'AB'", "'a_b'"}));
}

// Rows with equal sort keys keep the order in which they were appended,
// also under DESC (which reverses the keys, not the ties).
TEST_F(SqlDialect, EqualSortKeysKeepAppendOrder) {
  EXPECT_EQ(Rows("SELECT K, ID FROM d ORDER BY K DESC"), (Lines{"3 5", "2 3", "2 4", "1 1", "1 2"}));
  EXPECT_EQ(Rows("SELECT S, ID FROM d ORDER BY S NOCASE"), (Lines{"'a' 2", "'A' 4", "'b' 1", "'B' 3", "'c' 5"}));
}

// The statement's row limit stops reading rows; ORDER BY then sorts the
// rows read, where TOP takes the first rows of the sorted result.
TEST_F(SqlDialect, MaxRowCountLimitsRowsBeforeSorting) {
  EXPECT_EQ(Rows("SELECT ID FROM d ORDER BY ID DESC", 2), (Lines{"2", "1"}));
  EXPECT_EQ(Rows("SELECT ID FROM d ORDER BY ID DESC TOP 2"), (Lines{"5", "4"}));
}

// SELECT ... INTO an existing table replaces it: its columns and rows are
// the new result's.
TEST_F(SqlDialect, SelectIntoReplacesTable) {
  Run("SELECT ID, K INTO r FROM d WHERE K = 1");
  EXPECT_EQ(Rows("SELECT * FROM r"), (Lines{"1 1", "2 1"}));
  Run("SELECT S INTO r FROM d WHERE K = 3");
  EXPECT_EQ(Rows("SELECT * FROM r"), (Lines{"'c'"}));
}

// A UNION chain is merged from its end: each part first takes in the parts
// after it, by the keyword after the part. So A UNION ALL B UNION C is A's
// rows and then those of B UNION C, and A UNION B UNION ALL C has no
// duplicates at all (SQLite groups from the left: (A UNION ALL B) UNION C
// has none, (A UNION B) UNION ALL C keeps C's).
TEST_F(SqlDialect, UnionChainsMergeFromTheEnd) {
  EXPECT_EQ(Rows("SELECT K FROM d WHERE ID <= 2 UNION ALL SELECT K FROM d WHERE ID = 1 UNION SELECT K FROM d WHERE ID = 3 "
                 "ORDER BY 1"),
            (Lines{"1", "1", "1", "2"}));
  EXPECT_EQ(Rows("SELECT K FROM d WHERE ID <= 2 UNION SELECT K FROM d WHERE ID = 3 UNION ALL SELECT K FROM d WHERE ID = 4 "
                 "ORDER BY 1"),
            (Lines{"1", "2"}));
}

// A JOIN ... ON condition takes no sub-select; the WHERE does.
TEST_F(SqlDialect, SubSelectIsRefusedInJoinOn) {
  EXPECT_EQ(Error("SELECT a.ID FROM d a JOIN d b ON a.ID = b.ID AND a.K IN (SELECT K FROM d WHERE ID = 1)"),
            "11949 Sub-select queries are not allowed in JOIN clause");
  EXPECT_EQ(Rows("SELECT a.ID FROM d a JOIN d b ON a.ID = b.ID WHERE a.K IN (SELECT K FROM d WHERE ID = 1)"),
            (Lines{"1", "2"}));
}

// FULL OUTER JOIN is refused with its own message.
TEST_F(SqlDialect, FullOuterJoinIsRefused) {
  EXPECT_EQ(Error("SELECT a.ID FROM d a JOIN d b ON a.ID = b.ID FULL OUTER JOIN d c ON b.ID = c.ID"),
            "11949 Full outer joins are currently not supported in SQL SELECT statements");
}

// Unnamed columns get generated names: the column name, "Expression", the
// aggregate's words before the column or "Expr", and "_1" ... on a clash.
TEST_F(SqlDialect, ResultNamesAreGenerated) {
  EXPECT_EQ(Run("SELECT ID, ID, K + 1, S AS Name, K + 2 FROM d").Names,
            (Lines{"ID", "ID_1", "Expression", "Name", "Expression_1"}));
  EXPECT_EQ(Run("SELECT COUNT(*), SUM(K), SUM(K * 2), AVG(G), MIN(ID) FROM d").Names,
            (Lines{"Count Of *", "Sum Of K", "Sum Of Expr", "Average Of G", "Min Of ID"}));
}

// A result table with AVG keeps a hidden count column; "*" does not show
// it and INSERT without a column list does not fill it.
TEST_F(SqlDialect, InsertWithoutColumnsSkipsHiddenColumns) {
  Run("SELECT K, AVG(G) AS A INTO r FROM d GROUP BY K");
  EXPECT_EQ(Run("INSERT INTO r VALUES (9, 4.5)").Changes, 1);
  EXPECT_EQ(Rows("SELECT * FROM r WHERE K = 9"), (Lines{"9 4.5"}));
}

}  // namespace
}  // namespace lumora::testing
