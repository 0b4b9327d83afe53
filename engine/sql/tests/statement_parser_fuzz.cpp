// Mutated statements through the parser: each one parses or raises 11949;
// nothing else escapes, and the sanitizers see no bad access or leak.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/query_statement.h"
#include "engine/sql/statement_dump.h"
#include "engine/support/engine_error.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

// Fuzz body for one input: the bytes are viewed as statement text without copying, and the result
// is always 0. A successful parse must leave a non-empty dump; a failed one must raise
// MOLVEX_SQLPARSE with a non-empty detail. Any other exception is not caught here and reaches the
// fuzz runner.
int SqlStatement(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  molvex::sql::TQueryStatement statement;
  try {
    statement.Parse(text);
    // The dump walks every list and tree the parse left.
    EXPECT_FALSE(molvex::sql::DumpStatement(statement).empty());
  } catch (const molvex::EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), molvex::MOLVEX_SQLPARSE) << e.what();
    EXPECT_FALSE(e.Detail().empty());
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace molvex::sql {
namespace {

// Copies the text's bytes into a seed buffer.
std::vector<std::uint8_t> Seed(std::string_view text) { return {text.begin(), text.end()}; }

TEST(StatementParserFuzz, MutatedStatementsParseOrRaiseSqlErrors) {
  // Seeds span every form the parser reads: SELECT with each clause and option, nested and outer
  // joins, UNION chains, INSERT, UPDATE and DELETE with their options, names in non-Latin scripts,
  // and a script of several statements.
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Seed("SELECT DISTINCT t.a AS x, SUM(b), COUNT(*) INTO res FROM t WHERE a IN (SELECT k FROM u "
           "WHERE u.z = ?) AND b LIKE 'x%' GROUP BY t.a, 2 HAVING SUM(b) > 3 ORDER BY x DESC, 2 NOCASE "
           "TOP 10 WITH LOCKS LANGUAGE 'ANSI Standard' ENCRYPTED WITH 'pw' NOJOINOPTIMIZE"),
      Seed("SELECT * FROM ((t JOIN u ON t.a = u.a) LEFT OUTER JOIN MEMORY v AS w ON u.b = w.b) "
           "RIGHT JOIN db\\x ON x.c = w.c, [select] s"),
      Seed("SELECT a FROM t UNION ALL (SELECT b FROM u) UNION SELECT c FROM v ORDER BY 1 TOP 3; SELECT 1 FROM z"),
      Seed("INSERT INTO MEMORY db\\t x (a, 'b c', [d]) VALUES ('v', -2, NULL, ?) NOAUTOINC COMMIT INTERVAL 5 FLUSH"),
      Seed("INSERT INTO t (SELECT * FROM u WHERE a BETWEEN ? AND 5)"),
      Seed("UPDATE t x SET a = 1, 'b' = ? FROM t x JOIN u ON x.k = u.k WHERE u.b = ? COMMIT FLUSH NOJOINOPTIMIZE"),
      Seed("delete from t, u where t.k = u.k and t.a not in (select a from v) /* c */ commit interval 1"),
      Seed("(SELECT όνομα 名字 FROM βιβλία WHERE 年 = #233 || \"q\"\"s\")"),
      Seed("CREATE UNIQUE INDEX i ON t (a); DROP TABLE t; START TRANSACTION; ROLLBACK"),
  };
  lumora::testing::FuzzOptions options;
  options.maxSize = 1024;
  // Runs the seeds and their mutations under the corpus name sql_statement; the lambda drops
  // SqlStatement's return, so only its expectations and any escaping exception report failures.
  lumora::testing::RunCorpusFuzz(
      "sql_statement", seeds,
      [](const std::uint8_t* data, std::size_t size) { lumora::fuzz::SqlStatement(data, size); }, options);
}

}  // namespace
}  // namespace molvex::sql
