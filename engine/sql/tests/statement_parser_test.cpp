// The SQL parser over whole statements: each row parses one text and
// compares the statement's dump, or the message of the 11949 it raised.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_dump.h"
#include "engine/sql/tests/sql_parse_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"

namespace molvex::sql {
namespace {

using lumora::testing::ParseOutcome;
using lumora::testing::ParseSql;

// One table row: name labels the row in failure output, sql is the input, and expected is compared
// whole with what ParseOutcome returns for sql.
struct ParseCase {
  const char* name;
  const char* sql;
  const char* expected;  // the dump, or "error: " and the message
};

// Accepted SELECT forms. The dumps show that a source without a correlation name takes its table
// name, that no database shows as an empty quoted name, that sub-selects and union members are
// numbered after the master in written order, and that a column number in GROUP BY or ORDER BY
// appears as #n. The parameter count spans the whole statement: the only ? of the every-clause row
// sits in its sub-select yet gives parameters 1. Only the first statement of a script is dumped.
const ParseCase kSelectCases[] = {
    {"lower case keywords", "select * from customer",
     "statement SELECT parameters 0\n"
     "#1 SELECT master select-star\n"
     "  column *\n"
     "  source 1 customer as customer in \"\"\n"},
    {"upper case keywords", "SELECT * FROM CUSTOMER",
     "statement SELECT parameters 0\n"
     "#1 SELECT master select-star\n"
     "  column *\n"
     "  source 1 CUSTOMER as CUSTOMER in \"\"\n"},
    {"qualified star alone is select star", "SELECT t.* FROM t",
     "statement SELECT parameters 0\n"
     "#1 SELECT master select-star\n"
     "  column t.*\n"
     "  source 1 t as t in \"\"\n"},
    {"star with another column is no select star", "SELECT *, x FROM t",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column *\n"
     "  column x as x\n"
     "  source 1 t as t in \"\"\n"},
    {"count star is no select star", "SELECT COUNT(*) FROM t",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column COUNT(*) (count)\n"
     "  source 1 t as t in \"\"\n"},
    {"bracketed keyword is a table", "SELECT * FROM [select]",
     "statement SELECT parameters 0\n"
     "#1 SELECT master select-star\n"
     "  column *\n"
     "  source 1 select as select in \"\"\n"},
    {"bare result name", "SELECT a b FROM t",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column a as b\n"
     "  source 1 t as t in \"\"\n"},
    {"AS x.y keeps y", "SELECT a AS x.y, c 'long name' FROM t",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column a as y\n"
     "  column c as long name\n"
     "  source 1 t as t in \"\"\n"},
    {"bare correlation name", "SELECT a FROM t x WHERE a = 1",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column a as a\n"
     "  source 1 t as x in \"\"\n"
     "  where (a = 1)\n"},
    {"correlation name stops at WHERE", "SELECT a FROM t WHERE a = 1",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"
     "  where (a = 1)\n"},
    {"parenthesised select", "(SELECT a FROM t)",
     "statement SELECT parameters 0\n"
     "#1 SELECT master parenthesised\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"},
    {"semicolon ends the first statement", "SELECT a FROM t; SELECT b FROM u",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"},
    {"every clause and option",
     "SELECT DISTINCT t.a AS x, SUM(b), AVG(c + 1), COUNT(*) INTO res FROM t "
     "WHERE a IN (SELECT k FROM u WHERE u.z = ?) AND b LIKE 'x%' GROUP BY t.a, 2 HAVING SUM(b) > 3 "
     "ORDER BY x DESC, 2 NOCASE TOP 10 WITH LOCKS LANGUAGE 'German (Standard)' "
     "SORT 'German Phone Book Order' ENCRYPTED WITH 'pw' NOJOINOPTIMIZE",
     "statement SELECT parameters 1\n"
     "#1 SELECT master distinct has-avg expression-columns with-locks no-join-optimize "
     "order-nocase encrypted\n"
     "  into res\n"
     "  column t.a as x\n"
     "  column SUM(b) (sum)\n"
     "  column AVG((c + 1)) (avg) [expression]\n"
     "  column COUNT(*) (count)\n"
     "  source 1 t as t in \"\"\n"
     "  where ((a IN (SELECT #2)) AND (b LIKE 'x%'))\n"
     "  group by t.a, #2\n"
     "  having (SUM(b) > 3)\n"
     "  order by x desc, #2\n"
     "  top 10\n"
     "  language 1031 sort 1\n"
     "#2 SELECT sub-select\n"
     "  column k as k\n"
     "  source 1 u as u in \"\"\n"
     "  where (u.z = ?)\n"},
    {"ALL is read and ignored", "SELECT ALL a FROM t",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"},
    {"INTO MEMORY and INTO db\\table",
     "SELECT a INTO MEMORY r FROM t",
     "statement SELECT parameters 0\n"
     "#1 SELECT master memory-target\n"
     "  into r\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"},
    {"INTO a database and table", "SELECT a INTO db\\r FROM t",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  into db\\r\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"},
    {"TOP after the FROM list", "SELECT a FROM t TOP 5",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"
     "  top 5\n"},
    {"UNION with ORDER BY and TOP of the whole union",
     "SELECT a FROM t UNION SELECT a FROM u ORDER BY 1 TOP 3",
     "statement SELECT parameters 0\n"
     "#1 SELECT master union\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"
     "  order by #1\n"
     "  top 3\n"
     "  union-next #2\n"
     "#2 SELECT union-member\n"
     "  column a as a\n"
     "  source 1 u as u in \"\"\n"},
    {"UNION chain", "SELECT a FROM t UNION ALL (SELECT b FROM u) UNION SELECT c FROM v",
     "statement SELECT parameters 0\n"
     "#1 SELECT master union-all\n"
     "  column a as a\n"
     "  source 1 t as t in \"\"\n"
     "  union-next #2\n"
     "#2 SELECT union-member parenthesised union\n"
     "  column b as b\n"
     "  source 1 u as u in \"\"\n"
     "  union-next #3\n"
     "#3 SELECT union-member\n"
     "  column c as c\n"
     "  source 1 v as v in \"\"\n"},
    {"join in parentheses", "SELECT * FROM (t JOIN u ON t.a = u.a)",
     "statement SELECT parameters 0\n"
     "#1 SELECT master select-star several-tables\n"
     "  column *\n"
     "  source 1 t as t in \"\"\n"
     "  source 2 u as u in \"\"\n"
     "  join inner u on (t.a = u.a)\n"},
    {"outer joins and AS", "SELECT * FROM t LEFT OUTER JOIN u ON t.a = u.a RIGHT JOIN v AS w ON u.b = w.b, x",
     "statement SELECT parameters 0\n"
     "#1 SELECT master select-star several-tables\n"
     "  column *\n"
     "  source 1 t as t in \"\"\n"
     "  source 2 u as u in \"\"\n"
     "  source 3 v as w in \"\"\n"
     "  source 4 x as x in \"\"\n"
     "  join left u on (t.a = u.a)\n"
     "  join right w on (u.b = w.b)\n"},
    {"MEMORY and db\\table sources", "SELECT * FROM MEMORY m, db\\refs r",
     "statement SELECT parameters 0\n"
     "#1 SELECT master select-star several-tables\n"
     "  column *\n"
     "  source 1 m as m in \"Memory\" memory\n"
     "  source 2 refs as r in \"db\"\n"},
    {"names in any script", "SELECT όνομα AS 名字 FROM βιβλία WHERE 年 = 2024",
     "statement SELECT parameters 0\n"
     "#1 SELECT master\n"
     "  column όνομα as 名字\n"
     "  source 1 βιβλία as βιβλία in \"\"\n"
     "  where (年 = 2024)\n"},
};

// SELECT texts the parser must reject, each with its exact message. Some rows pin how a token is
// read: FULL before any join is taken as a correlation name, so the error falls on OUTER; WHERE
// without FROM is read as a result name; RANGE ends a correlation name but nothing reads it. The
// numeric rows exceed the signed 32-bit range: 4294967296 is 2^32 and 2147483648 is 2^31. The
// unclosed password is reported without its text.
const ParseCase kSelectErrors[] = {
    {"no closing parenthesis", "(SELECT a FROM t",
     "error: Right parentheses expected after SELECT statement, instead found ''"},
    {"parenthesis before another statement", "(INSERT INTO t VALUES (1))",
     "error: SELECT keyword expected, instead found 'INSERT'"},
    {"ORDER BY inside a union", "SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
     "error: You cannot use an ORDER BY clause within a UNIONed query"},
    {"only SELECT follows UNION", "SELECT a FROM t UNION INSERT INTO u VALUES (1)",
     "error: SELECT keyword expected, instead found 'INSERT'"},
    {"FULL OUTER JOIN after a join", "SELECT a FROM t JOIN u ON t.k = u.k FULL OUTER JOIN v ON u.k = v.k",
     "error: Full outer joins are currently not supported in SQL SELECT statements"},
    {"FULL is a correlation name before any join", "SELECT a FROM t FULL OUTER JOIN u ON t.k = u.k",
     "error: End of SELECT statement expected, instead found 'OUTER'"},
    {"duplicate correlation names", "SELECT a FROM t x, u x",
     "error: Duplicate table correlation name 'x' found in source tables"},
    {"duplicate table names ignore case", "SELECT a FROM t JOIN T ON t.a = T.a",
     "error: Duplicate table correlation name 'T' found in source tables"},
    {"TOP before the columns", "SELECT TOP 5 a FROM t", "error: FROM keyword expected, instead found '5'"},
    {"parentheses around a source without a join", "SELECT * FROM (t)",
     "error: End of SELECT statement expected, instead found ')'"},
    {"join parentheses left open", "SELECT * FROM ((t JOIN u ON t.a = u.a)",
     "error: Mismatched join parentheses"},
    {"TOP beyond 32 bits", "SELECT a FROM t TOP 99999999999",
     "error: Integer value expected after TOP keyword, instead found '99999999999'"},
    {"GROUP BY number beyond 32 bits", "SELECT a FROM t GROUP BY 4294967296",
     "error: Column name or column number expected in GROUP BY clause, instead found '4294967296'"},
    {"ORDER BY number beyond 32 bits", "SELECT a FROM t ORDER BY 2147483648",
     "error: Column name or column number expected in ORDER BY clause, instead found '2147483648'"},
    {"ORDER BY an expression", "SELECT a FROM t ORDER BY (a)",
     "error: Column name or column number expected in ORDER BY clause, instead found '('"},
    {"unterminated string", "SELECT 'abc FROM t",
     "error: Missing single quote after 'abc FROM t' in SQL statement"},
    {"unterminated comment", "SELECT /* a FROM t", "error: Missing ending comment slash and asterisk in SQL statement"},
    {"unterminated comment inside a clause", "SELECT a /* FROM t",
     "error: Missing ending comment slash and asterisk in source column expression"},
    {"RANGE ends a correlation name and nothing reads it", "SELECT a FROM t RANGE 1",
     "error: End of SELECT statement expected, instead found 'RANGE'"},
    {"INTO in a sub-select", "SELECT a FROM t WHERE a IN (SELECT b INTO x FROM u)",
     "error: The INTO clause can only be used with the master query"},
    {"INTO without a name", "SELECT a INTO 5 FROM t",
     "error: Result table name expected in INTO clause, instead found '5'"},
    {"nested aggregates", "SELECT SUM(MAX(a)) FROM t", "error: Aggregate functions cannot be nested"},
    {"aggregate inside an expression", "SELECT SUM(a) + 1 FROM t",
     "error: Aggregate functions cannot be used within expressions"},
    {"aggregate in WHERE", "SELECT a FROM t WHERE SUM(a) > 1",
     "error: Aggregate functions are not allowed in WHERE clause"},
    {"parameter in HAVING", "SELECT a FROM t GROUP BY a HAVING COUNT(a) > ?",
     "error: Parameters are not allowed in HAVING clause"},
    {"sub-select in a JOIN clause", "SELECT a FROM t JOIN u ON t.a IN (SELECT b FROM v)",
     "error: Sub-select queries are not allowed in JOIN clause"},
    {"empty WHERE clause", "SELECT a FROM t WHERE", "error: WHERE clause is empty"},
    {"empty select list", "SELECT", "error: Source column expression is empty"},
    {"AS without a name", "SELECT a AS 5 FROM t",
     "error: Symbol or string expected after AS keyword, instead found '5'"},
    {"result name after a dot", "SELECT a AS x.( FROM t",
     "error: Symbol or string expected after table correlation name, instead found '('"},
    {"no FROM: WHERE is read as a result name", "SELECT a WHERE a = 1",
     "error: FROM keyword expected, instead found 'a'"},
    {"source is no name", "SELECT a FROM 5", "error: Table name expected after FROM keyword, instead found '5'"},
    {"GROUP without BY", "SELECT a FROM t GROUP a",
     "error: BY keyword expected after GROUP keyword, instead found 'a'"},
    {"ORDER without BY", "SELECT a FROM t ORDER a",
     "error: BY keyword expected after ORDER keyword, instead found 'a'"},
    {"WITH without LOCKS", "SELECT a FROM t WITH x",
     "error: LOCKS keyword expected after WITH keyword, instead found 'x'"},
    {"unknown language", "SELECT a FROM t LANGUAGE Klingon",
     "error: Invalid language constant 'Klingon' specified after LANGUAGE keyword"},
    {"unknown sort", "SELECT a FROM t LANGUAGE 'ANSI Standard' SORT 'German Phone Book Order'",
     "error: Invalid sort constant 'German Phone Book Order' specified after SORT keyword"},
    {"ENCRYPTED without WITH", "SELECT a FROM t ENCRYPTED x",
     "error: WITH keyword expected after ENCRYPTED keyword, instead found 'x'"},
    {"an unclosed password is not quoted", "SELECT a FROM t ENCRYPTED WITH 'secret",
     "error: Missing closing quote or bracket after the password in SQL statement"},
    {"INNER without JOIN", "SELECT * FROM t INNER u",
     "error: JOIN keyword expected after INNER keyword, instead found 'u'"},
    {"LEFT OUTER without JOIN", "SELECT * FROM t LEFT OUTER u",
     "error: JOIN keyword expected after LEFT or OUTER keyword, instead found 'u'"},
    {"RIGHT without JOIN", "SELECT * FROM t RIGHT u",
     "error: JOIN keyword expected after RIGHT or OUTER keyword, instead found 'u'"},
    {"JOIN without a table", "SELECT * FROM t JOIN 5",
     "error: Table name expected after JOIN keyword, instead found '5'"},
    {"JOIN without ON", "SELECT * FROM t JOIN u v w", "error: ON keyword expected in JOIN clause, instead found 'w'"},
    {"empty JOIN clause", "SELECT * FROM t JOIN u ON", "error: JOIN clause is empty"},
    {"unknown first word", "EXPLAIN SELECT a FROM t",
     "error: SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, instead found 'EXPLAIN'"},
    {"a quoted keyword is no keyword", "'SELECT' a FROM t",
     "error: SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, instead found 'SELECT'"},
    {"CREATE what", "CREATE VIEW v",
     "error: TABLE, INDEX, UNIQUE, ASC, ASCENDING, DESC, DESCENDING, or NOCASE keyword expected, instead "
     "found 'VIEW'"},
    {"ALTER what", "ALTER INDEX i", "error: TABLE keyword expected, instead found 'INDEX'"},
    {"DROP what", "DROP VIEW v", "error: TABLE or INDEX keyword expected, instead found 'VIEW'"},
    {"START what", "START WORK", "error: TRANSACTION keyword expected, instead found 'WORK'"},
};

// Accepted INSERT, UPDATE and DELETE forms. INSERT without a column list dumps columns *; a
// parenthesised SELECT after INSERT INTO parses like a bare one; options after the SELECT of an
// INSERT belong to the INSERT. In UPDATE, a FROM whose first source names the updated table ("T x"
// for "t x", or the MEMORY path 'dir/t.DAT' for MEMORY t) merges with source 1 rather than being
// listed twice, so the names match without regard to case.
const ParseCase kChangeCases[] = {
    {"VALUES with a parameter", "INSERT INTO t VALUES (1, ?)",
     "statement INSERT parameters 1\n"
     "#1 INSERT master\n"
     "  source 1 t as t in \"\"\n"
     "  columns *\n"
     "  values 1, ?\n"},
    {"column list, quoted column names", "INSERT INTO MEMORY db\\t x (a, 'b c', [d]) VALUES ('v', -2, NULL)",
     "statement INSERT parameters 0\n"
     "#1 INSERT master memory-target\n"
     "  source 1 t as x in \"Memory\" memory\n"
     "  columns a, b c, d\n"
     "  values 'v', (- 2), NULL\n"},
    {"INSERT from SELECT", "INSERT INTO t SELECT * FROM u",
     "statement INSERT parameters 0\n"
     "#1 INSERT master insert-from-select\n"
     "  source 1 t as t in \"\"\n"
     "  columns *\n"
     "  source-query #2\n"
     "#2 SELECT sub-select select-star\n"
     "  column *\n"
     "  source 1 u as u in \"\"\n"},
    {"INSERT from a parenthesised SELECT", "INSERT INTO t (SELECT * FROM u)",
     "statement INSERT parameters 0\n"
     "#1 INSERT master insert-from-select\n"
     "  source 1 t as t in \"\"\n"
     "  columns *\n"
     "  source-query #2\n"
     "#2 SELECT sub-select select-star\n"
     "  column *\n"
     "  source 1 u as u in \"\"\n"},
    {"INSERT clauses after its SELECT", "INSERT INTO t (a) SELECT b FROM u NOAUTOINC COMMIT INTERVAL 100 FLUSH",
     "statement INSERT parameters 0\n"
     "#1 INSERT master insert-from-select noautoinc commit-flush\n"
     "  source 1 t as t in \"\"\n"
     "  columns a\n"
     "  source-query #2\n"
     "  commit interval 100\n"
     "#2 SELECT sub-select\n"
     "  column b as b\n"
     "  source 1 u as u in \"\"\n"},
    {"UPDATE with FROM, joins and WHERE",
     "UPDATE t x SET a = 1, 'b' = ? FROM T x JOIN u ON x.k = u.k WHERE u.b = ? NOJOINOPTIMIZE",
     "statement UPDATE parameters 2\n"
     "#1 UPDATE master several-tables no-join-optimize\n"
     "  source 1 t as x in \"\"\n"
     "  source 2 u as u in \"\"\n"
     "  join inner u on (x.k = u.k)\n"
     "  set a = 1\n"
     "  set b = ?\n"
     "  where (u.b = ?)\n"},
    {"UPDATE FROM the same path", "UPDATE MEMORY t SET a = a + 1 FROM MEMORY 'dir/t.DAT', v COMMIT FLUSH",
     "statement UPDATE parameters 0\n"
     "#1 UPDATE master several-tables memory-target commit-flush\n"
     "  source 1 t as t in \"Memory\" memory\n"
     "  source 2 v as v in \"\"\n"
     "  set a = (a + 1)\n"},
    {"DELETE with its clauses", "delete from t where a = 1 commit interval 5 nojoinoptimize",
     "statement DELETE parameters 0\n"
     "#1 DELETE master no-join-optimize\n"
     "  source 1 t as t in \"\"\n"
     "  where (a = 1)\n"
     "  commit interval 5\n"},
};

// Rejected INSERT, UPDATE, DELETE and CREATE TABLE texts. The three FROM rows show that the first
// FROM source must match the updated table in name, correlation name and MEMORY flag alike.
// 3000000000 lies above 2147483647, the largest signed 32-bit value, so COMMIT INTERVAL rejects
// it.
const ParseCase kChangeErrors[] = {
    {"INSERT from SELECT without its parenthesis", "INSERT INTO t (SELECT * FROM u",
     "error: Right parentheses expected after SELECT statement, instead found ''"},
    {"INSERT without INTO", "INSERT t VALUES (1)", "error: INTO keyword expected, instead found 't'"},
    {"INSERT INTO no name", "INSERT INTO (a) VALUES (1)",
     "error: Table name expected after INTO clause, instead found '('"},
    {"INSERT INTO MEMORY no name", "INSERT INTO MEMORY 5", "error: Table name expected after INTO keyword, instead found '5'"},
    {"INSERT column list not closed", "INSERT INTO t (a, b VALUES (1)",
     "error: Right parentheses expected after list of table columns, instead found 'VALUES'"},
    {"INSERT neither VALUES nor SELECT", "INSERT INTO t 5",
     "error: VALUES or SELECT  keyword expected, instead found '5'"},
    {"VALUES without parenthesis", "INSERT INTO t VALUES 1",
     "error: Left parentheses expected after VALUES keyword, instead found '1'"},
    {"VALUES not closed", "INSERT INTO t VALUES (1, 2", "error: Right parentheses expected after list of values, instead found ''"},
    {"INSERT with more after it", "INSERT INTO t VALUES (1) x",
     "error: End of INSERT statement expected, instead found 'x'"},
    {"FROM of UPDATE names another table", "UPDATE t SET a = 1 FROM u",
     "error: The first source table specified in FROM clause must match the table being updated in the "
     "UPDATE statement"},
    {"FROM of UPDATE with another correlation name", "UPDATE t x SET a = 1 FROM t y",
     "error: The first source table specified in FROM clause must match the table being updated in the "
     "UPDATE statement"},
    {"FROM of UPDATE with MEMORY", "UPDATE t SET a = 1 FROM MEMORY t",
     "error: The first source table specified in FROM clause must match the table being updated in the "
     "UPDATE statement"},
    {"UPDATE without a table", "UPDATE (t) SET a = 1", "error: Table name expected, instead found '('"},
    {"UPDATE without SET", "UPDATE t x WHERE a = 1", "error: SET keyword expected, instead found 'WHERE'"},
    {"UPDATE without =", "UPDATE t SET a 1",
     "error: Assignment (=) operator expected after column name, instead found '1'"},
    {"UPDATE value empty", "UPDATE t SET a =", "error: Value expression is empty"},
    {"DELETE without FROM", "DELETE t", "error: FROM keyword expected, instead found 't'"},
    {"COMMIT without INTERVAL or FLUSH", "DELETE FROM t COMMIT NOW",
     "error: INTERVAL and/or FLUSH keywords expected after COMMIT keyword, instead found 'NOW'"},
    {"COMMIT INTERVAL beyond 32 bits", "DELETE FROM t COMMIT INTERVAL 3000000000",
     "error: Integer value expected after INTERVAL keyword, instead found '3000000000'"},
    {"CREATE TABLE without its column list", "CREATE TABLE t a",
     "error: Left parentheses expected before list of table columns, instead found 'a'"},
};

// Runs every row of one table inside a single test; EXPECT_EQ keeps going after a mismatch, so one
// run reports every failing row.
void RunCases(const ParseCase* begin, const ParseCase* end) {
  for (const ParseCase* c = begin; c != end; ++c) {
    // The row's name and text follow the comparison so a failing row can be found among the many
    // in the table.
    EXPECT_EQ(ParseOutcome(c->sql), c->expected) << c->name << "\n  " << c->sql;
  }
}

// One test per table, so a failure names the group of forms it belongs to.
TEST(StatementParser, SelectForms) { RunCases(std::begin(kSelectCases), std::end(kSelectCases)); }
TEST(StatementParser, SelectErrors) { RunCases(std::begin(kSelectErrors), std::end(kSelectErrors)); }
TEST(StatementParser, InsertUpdateDeleteForms) { RunCases(std::begin(kChangeCases), std::end(kChangeCases)); }
TEST(StatementParser, InsertUpdateDeleteErrors) { RunCases(std::begin(kChangeErrors), std::end(kChangeErrors)); }

// Callers see engine error 11949 "SQL error - " and the message, never
// another code, also where a number overflows.
TEST(StatementParser, ErrorsReachCallersAsSqlErrors) {
  // One input each for a union ORDER BY error, an UPDATE FROM mismatch, two number overflows and
  // an unterminated string; none may surface as another error code.
  for (const char* sql : {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u", "UPDATE t SET a = 1 FROM u",
                          "SELECT a FROM t TOP 99999999999", "SELECT a FROM t GROUP BY 4294967296",
                          "SELECT 'abc FROM t"}) {
    lumora::testing::SqlParse parsed = ParseSql(sql);
    EXPECT_EQ(parsed.code, MOLVEX_SQLPARSE) << sql;
    // The exception text must hold the prefix immediately followed by the bare message, so the
    // message reaches callers unchanged.
    EXPECT_NE(parsed.what.find("SQL error - " + parsed.message), std::string::npos) << parsed.what;
  }
}

// A message naming a long token keeps 255 bytes and never ends in half a
// character.
TEST(StatementParser, LongMessagesAreCutAtACharacter) {
  std::string greek;
  // 200 copies of β, two bytes each in UTF-8 (CE B2), make a 400-byte token, well beyond what a
  // message keeps, so the cut falls inside the β run.
  for (int i = 0; i < 200; ++i) greek += "β";
  lumora::testing::SqlParse parsed = ParseSql("SELECT a FROM t LANGUAGE '" + greek + "'");
  ASSERT_EQ(parsed.code, MOLVEX_SQLPARSE);
  EXPECT_LE(parsed.message.size(), 255u);
  EXPECT_EQ(parsed.message.rfind("Invalid language constant 'ββ", 0), 0u);
  // The prefix "Invalid language constant '" is 27 bytes, odd, and each whole β adds 2, so a cut
  // between characters leaves an odd length, such as 27 + 2 × 114 = 255; a cut through a β would
  // leave an even one.
  EXPECT_EQ(parsed.message.size() % 2, std::string("Invalid language constant '").size() % 2);
  // 0xCE is β's first byte, so a message ending in it would hold half a character.
  EXPECT_NE(static_cast<unsigned char>(parsed.message.back()), 0xCE);
}

// A script's first statement ends at ";" and leaves the scanner on the
// next statement's first token; the statement takes the master's kind.
TEST(StatementParser, ScriptLeavesTheNextStatement) {
  TQueryStatement statement;
  // Two statements in one text; the statement reflects only the INSERT before the semicolon.
  statement.Parse("INSERT INTO t VALUES (?); SELECT b FROM u");
  // Kind comes from the master query, here INSERT, not from the statement after the semicolon.
  EXPECT_EQ(statement.Kind, skInsert);
  // The INSERT's master is open for update with MaximumRows -1, though nothing was set on the
  // statement.
  EXPECT_TRUE(statement.MasterQuery()->OpenForUpdate);
  EXPECT_EQ(statement.MasterQuery()->MaximumRows, -1);
  // One parameter, from the ? in VALUES.
  EXPECT_EQ(statement.Parameters().size(), 1u);
  // After the first statement the parser stands on SELECT, the next statement's first token, for
  // the caller to continue from.
  EXPECT_TRUE(statement.Parser().IsKeyword("SELECT"));

  TQueryStatement select;
  select.RequestLive = false;
  select.MaximumRows = 10;
  // The SELECT's master takes the statement's settings: RequestLive false gives OpenForUpdate
  // false, and MaximumRows 10 is copied through.
  select.Parse("SELECT * FROM t;");
  EXPECT_EQ(select.Kind, skSelect);
  // SelectStar is set on the statement for a bare *.
  EXPECT_TRUE(select.SelectStar);
  EXPECT_FALSE(select.MasterQuery()->OpenForUpdate);
  EXPECT_EQ(select.MasterQuery()->MaximumRows, 10);
  // A trailing semicolon with nothing after it leaves the parser on the end token.
  EXPECT_TRUE(select.Parser().TokenIs(tkEnd));
}

// Parameters reach the statement in the order written, sub-selects and
// UNION members included; a failed parse registers none of its own.
TEST(StatementParser, ParametersInWrittenOrder) {
  // Four ? in written order: the JOIN condition, the sub-select's WHERE, the master's WHERE after
  // AND, and the UNION member's WHERE.
  lumora::testing::SqlParse parsed = ParseSql(
      "SELECT a FROM t JOIN u ON t.k = ? WHERE a IN (SELECT b FROM v WHERE c = ?) AND d = ? "
      "UNION SELECT a FROM w WHERE e = ?");
  // Code 0 marks success; the message is printed only when the parse failed.
  ASSERT_EQ(parsed.code, 0) << parsed.message;
  const auto& markers = parsed.statement->Parameters();
  // Exactly four markers: none is dropped or counted twice across the sub-select and the union.
  ASSERT_EQ(markers.size(), 4u);
  const auto& queries = parsed.statement->Queries();
  // Queries hold the master, then the sub-select, then the UNION member, so queries[2] is the
  // member.
  ASSERT_EQ(queries.size(), 3u);
  const auto* master = static_cast<const TDataQuery*>(queries[0].get());
  // The JOIN's ? is the right side of its condition t.k = ?.
  EXPECT_EQ(markers[0], master->JoinExpressions[0]->Condition()->Right);
  // The master's WHERE is (a IN …) AND (d = ?): Right is d = ?, whose Right is the third marker;
  // the second belongs to the sub-select and is not checked by node.
  EXPECT_EQ(markers[2], master->WhereTree->Right->Right);
  // The member's WHERE is e = ?, so its Right is the fourth marker.
  EXPECT_EQ(markers[3], static_cast<const TDataQuery*>(queries[2].get())->WhereTree->Right);
}

// Many statements of every form parsed and freed: every node goes back to
// the pool and nothing leaks (the sanitizer's leak check watches).
TEST(StatementParser, ParsingAndFreeingManyStatements) {
  // Six forms that parse, then two that fail midway (a dangling AND below nested sub-selects, an
  // empty right operand), so failed parses must release their partial trees too.
  const char* forms[] = {
      "SELECT a, SUM(b) FROM t x JOIN u ON x.k = u.k LEFT JOIN v ON u.k = v.k WHERE a IN (SELECT c FROM w "
      "WHERE d = ?) GROUP BY a HAVING SUM(b) > 1 ORDER BY 1 DESC",
      "SELECT a FROM t UNION ALL SELECT b FROM u UNION SELECT c FROM v ORDER BY 1 TOP 5",
      "INSERT INTO t (a, b) VALUES (?, UPPER('x') || ?)",
      "INSERT INTO t SELECT * FROM u WHERE a BETWEEN ? AND 5",
      "UPDATE t SET a = ?, b = b + 1 FROM t JOIN u ON t.k = u.k WHERE u.c LIKE 'x%'",
      "DELETE FROM t, u WHERE t.k = u.k AND t.a NOT IN (SELECT a FROM v) COMMIT FLUSH",
      "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE b IN (SELECT c FROM v WHERE c = ?)) AND",
      "UPDATE t SET a = (1 + ) WHERE b = ?",
  };
  // 10,000 parses cycle through the eight forms 1250 times each.
  for (int i = 0; i < 10'000; ++i) {
    lumora::testing::SqlParse parsed = ParseSql(forms[i % std::size(forms)]);
    // i % 8 below 6 picks a valid form, so success must match exactly those indices.
    ASSERT_EQ(parsed.code == 0, i % std::size(forms) < 6) << parsed.message;
  }
}

// Sub-selects nest on the stack, so their depth is capped; a UNION chain
// does not nest and may be as long as the text.
TEST(StatementParser, NestingIsCappedAndUnionChainsAreFlat) {
  std::string nested = "SELECT a FROM t";
  // The master plus kMaxQueryNesting sub-selects, none closed; the depth check fires before the
  // missing parentheses are reached.
  for (int i = 0; i < kMaxQueryNesting; ++i) nested += " WHERE a IN (SELECT a FROM t";
  lumora::testing::SqlParse deep = ParseSql(nested);
  EXPECT_EQ(deep.code, MOLVEX_SQLPARSE);
  // The message names the clause that holds the sub-select that went too deep.
  EXPECT_EQ(deep.message, "Queries nested too deeply in WHERE clause");

  std::string allowed = "SELECT a FROM t";
  for (int i = 1; i < kMaxQueryNesting; ++i) allowed += " WHERE a IN (SELECT a FROM t";
  // One level less parses: kMaxQueryNesting - 1 sub-selects closed by as many parentheses, so with
  // a cap of 3 this is two sub-selects and "))".
  allowed += std::string(kMaxQueryNesting - 1, ')');
  lumora::testing::SqlParse fits = ParseSql(allowed);
  EXPECT_EQ(fits.code, 0) << fits.message;

  std::string chain = "SELECT a FROM t";
  // 5000 UNION members follow the master as siblings rather than children, so the length of the
  // text bounds the chain, not the nesting cap.
  for (int i = 0; i < 5000; ++i) chain += " UNION SELECT a FROM t";
  chain += " ORDER BY 1";
  lumora::testing::SqlParse flat = ParseSql(chain);
  // ASSERT stops here on failure because the checks below read the parsed statement.
  ASSERT_EQ(flat.code, 0) << flat.message;
  // 5001 queries: the master plus each member.
  EXPECT_EQ(flat.statement->Queries().size(), 5001u);
  // ORDER BY after the last member applies to the whole union and lands on the master.
  EXPECT_TRUE(flat.statement->MasterQuery()->HasOrderBy);
}

}  // namespace
}  // namespace molvex::sql
