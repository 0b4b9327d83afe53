/*
 * Tests molvex-sql by calling RunMolvexSql in-process through RunTool, which captures the exit
 * code, standard output and standard error as strings for whole or prefix comparison. The
 * MolvexSqlTool fixture gives each test its own folder holding table t, whose four rows include a
 * NULL and values with tab, backslash, line feed and carriage return, so tests that change t do
 * not affect one another. Other tests build their own folder or use the in-memory store, and
 * several check the database afterwards with a second run such as --tables.
 */
#include "tools/molvex-sql/molvex_sql.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/support/data_types.h"
#include "testing/temp_dir.h"

namespace molvex::tools {
namespace {

// What one run gave: its exit code and everything written to each stream.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool in this process with fresh string streams, so a test reads all output after the
// call returns.
Outcome RunTool(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunMolvexSql(args, out, err);
  return {code, out.str(), err.str()};
}

class MolvexSqlTool : public ::testing::Test {
 protected:
  MolvexSqlTool() {
    lumora::testing::SqlBench bench(false);
    // The rows have N from 1 to 4 so tests can pick rows by N; SqlValue() with no argument is the
    // NULL Name of row 2.
    bench.CreateTable("t", {{"Name", dtString, 20}, {"N", dtInteger}},
                      {{"plain", 1}, {lumora::testing::SqlValue(), 2}, {"tab\there\\", 3}, {"line\nfeed\r", 4}});
    dir = bench.Dir.path().string();
    // The bench's folder goes with it; keep a copy of the table.
    std::filesystem::copy(bench.Dir.path(), copy.path(), std::filesystem::copy_options::recursive);
    dir = copy.path().string();
  }
  // Declared before dir and alive for the whole test; by the end of the constructor dir names this
  // copy.
  lumora::testing::TempDir copy;
  std::string dir;
};

TEST_F(MolvexSqlTool, PrintsHeaderRowsAndCount) {
  // Selecting Name twice shows that the engine names the second column Name_1; the escapes and \N
  // follow Escaped and PrintResult.
  const Outcome o = RunTool({"--db", dir, "-e", "select Name, Name, N from t order by N"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "Name\tName_1\tN\n"
            "plain\tplain\t1\n"
            "\\N\t\\N\t2\n"
            "tab\\there\\\\\ttab\\there\\\\\t3\n"
            "line\\nfeed\\r\tline\\nfeed\\r\t4\n"
            "rows: 4\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(MolvexSqlTool, LiveVerboseAndMaxRows) {
  // --live on a filtered select gives "live: yes"; the next run, without --live, gives "live: no".
  Outcome o = RunTool({"--db", dir, "--live", "--verbose", "-e", "select N from t where N > 2"});
  EXPECT_EQ(o.out, "N\n3\n4\nrows: 2\nlive: yes\n");
  // --max-rows 1 cuts the result to one row, and "rows:" counts only that row.
  o = RunTool({"--db", dir, "--verbose", "--max-rows", "1", "-e", "select N from t"});
  EXPECT_EQ(o.out, "N\n1\nrows: 1\nlive: no\n");
}

TEST_F(MolvexSqlTool, EngineErrorEndsTheRunWithExitCode1) {
  Outcome o = RunTool({"--db", dir, "-e", "select Missing from t"});
  EXPECT_EQ(o.code, 1);
  // rfind at position 0 checks a prefix: a single failing statement prints the engine's message
  // with no "molvex-sql: " heading.
  EXPECT_EQ(o.err.rfind("Molvex Engine Error # 11949 SQL error - Invalid column name 'Missing'", 0), 0u) << o.err;
  // With several statements the failed one is named by its number.
  o = RunTool({"--db", dir, "-e", "select N from t where N = 1", "-e", "select Missing from t", "-e",
               "select N from t"});
  EXPECT_EQ(o.code, 1);
  // Only the first result is printed, because the failure in statement 2 stops the run before
  // statement 3.
  EXPECT_EQ(o.out, "N\n1\nrows: 1\n");
  EXPECT_EQ(o.err.rfind("molvex-sql: statement 2: Molvex Engine Error # 11949", 0), 0u) << o.err;
}

// Every statement of a text runs on its own and prints its result in
// order; the first failure stops the run unless --continue is given.
TEST_F(MolvexSqlTool, EachStatementPrintsItsResult) {
  Outcome o = RunTool({"--db", dir, "-e", "select count(*) from t; delete from t where N = 1; select count(*) from t"});
  EXPECT_EQ(o.code, 0) << o.err;
  // count(*) comes back as a column named "Count Of *", and the delete in between brings the
  // second count from 4 to 3.
  EXPECT_EQ(o.out, "Count Of *\n4\nrows: 1\nrows affected: 1\nCount Of *\n3\nrows: 1\n");

  // A ";" inside a string, a quoted name or a comment splits nothing; a
  // last ";" and a comment alone are no statement.
  o = RunTool({"--db", dir, "-e", "select 'a;b' as \"x;y\" from t where N = 2 /* ; */; /* end */"});
  EXPECT_EQ(o.code, 0) << o.err;
  // The double-quoted alias names the column x;y and the string literal prints as a;b.
  EXPECT_EQ(o.out, "x;y\na;b\nrows: 1\n");

  const std::string failing = "select count(*) from t; select Missing from t; drop table t";
  o = RunTool({"--db", dir, "-e", failing});
  EXPECT_EQ(o.code, 1);
  // t has 3 rows here because of the delete earlier in this test's folder.
  EXPECT_EQ(o.out, "Count Of *\n3\nrows: 1\n");
  EXPECT_EQ(o.err.rfind("molvex-sql: statement 2: Molvex Engine Error # 11949", 0), 0u) << o.err;
  EXPECT_EQ(RunTool({"--db", dir, "--tables"}).out, "t\n") << "the drop after the failure did not run";
  o = RunTool({"--db", dir, "--continue", "-e", failing});
  EXPECT_EQ(o.code, 1);
  // With --continue the DROP after the failure runs and reports 0 rows affected.
  EXPECT_EQ(o.out, "Count Of *\n3\nrows: 1\nrows affected: 0\n");
  // Once t is gone, --tables prints nothing.
  EXPECT_EQ(RunTool({"--db", dir, "--tables"}).out, "");
}

// A file runs statement by statement as a text does.
TEST_F(MolvexSqlTool, ScriptFilesRunStatementByStatement) {
  lumora::testing::TempDir scripts;
  const std::string select = scripts.file("select.sql");
  // Three statements on three lines, each ending in ";", with only a line feed after the last ";".
  std::ofstream(select) << "insert into t (Name, N) values ('new', 5);\n"
                           "update t set N = N + 10 where N > 3;\n"
                           "select N from t where N > 10;\n";
  Outcome o = RunTool({"--db", dir, "-f", select});
  EXPECT_EQ(o.code, 0) << o.err;
  // The update matches N 4 and the new 5, giving 14 and 15; the insert and the update each report
  // their own count.
  EXPECT_EQ(o.out, "rows affected: 1\nrows affected: 2\nN\n14\n15\nrows: 2\n");
  // -f reads its file while parsing, so a missing file is an argument error with exit code 2.
  EXPECT_EQ(RunTool({"--db", dir, "-f", scripts.file("missing.sql")}).code, 2);
}

// A database folder that is not there is named as such, whatever is asked.
TEST_F(MolvexSqlTool, AMissingDatabaseFolderIsNamed) {
  const std::string missing = dir + "/nowhere";
  for (const std::vector<std::string>& action :
       {std::vector<std::string>{"--tables"}, {"-e", "select * from t"}, {"--describe", "t"}}) {
    std::vector<std::string> args = {"--db", missing};
    args.insert(args.end(), action.begin(), action.end());
    const Outcome o = RunTool(args);
    EXPECT_EQ(o.code, 1) << action[0];
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "molvex-sql: the database folder " + missing + " does not exist\n");
  }
  // Checking the folder does not create it.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Named parameters take the --param values: a long one as a memo, a blank
// one as NULL; a parameter without a value ends the run.
TEST_F(MolvexSqlTool, NamedParametersTakeTheGivenValues) {
  Outcome o = RunTool({"--db", dir, "--param", "name=plain", "-e", "select N from t where Name = :name"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "N\n1\nrows: 1\n");
  const std::string long_text(300, 'x');
  // The 300-byte value is over 250 bytes and so goes in as a memo. "S" in upper case still fills
  // :s, and three blanks make s NULL.
  o = RunTool({"--db", dir, "--param", "m=" + long_text, "--param", "S=   ", "-e",
               "CREATE TABLE m (Memo MEMO, s CHAR(10))", "-e", "insert into m (Memo, s) values (:m, :s)", "-e",
               "select Memo, s from m"});
  EXPECT_EQ(o.code, 0) << o.err;
  // CREATE TABLE reports 0 rows affected, and the NULL s prints as \N after the tab.
  EXPECT_EQ(o.out, "rows affected: 0\nrows affected: 1\nMemo\ts\n" + long_text + "\t\\N\nrows: 1\n");
  o = RunTool({"--db", dir, "-e", "select N from t where Name = :name"});
  EXPECT_EQ(o.code, 1);
  // A single statement gets no number, and this message still has the "molvex-sql: " heading, so
  // it comes through the non-engine exception path.
  EXPECT_EQ(o.err, "molvex-sql: No value for parameter 'name'\n");
}

TEST_F(MolvexSqlTool, WrongArgumentsGiveTheUsage) {
  // In order: no arguments, a store without an action, both stores, a non-numeric --max-rows, an
  // empty --param name, an unknown option, and --db followed by an option instead of a folder.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--db", dir}, {"--memory", "--db", dir, "-e", "x"}, {"--max-rows", "many", "--memory", "-e", "x"}, {"--memory", "--param", "=x", "-e", "x"},
           {"--bogus"}, {"--db", "--tables"}}) {
    const Outcome o = RunTool(args);
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("usage: molvex-sql"), std::string::npos);
  }
  const Outcome help = RunTool({"--help"});
  EXPECT_EQ(help.code, 0);
  // The help text goes to standard output and includes the --continue line.
  EXPECT_NE(help.out.find("  --continue "), std::string::npos) << help.out;
}

TEST(MolvexSqlDefinition, CreateTableOnTheMemoryStore) {
  // CHAR(251) is refused by the engine with exit code 1, not 2: it is a failed statement, not a
  // bad argument.
  Outcome o = RunTool({"--memory", "-e", "CREATE TABLE sqlx_t (a INTEGER, b CHAR(251))"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("Length argument must be an integer greater than 0 and less than or equal to 250"),
            std::string::npos)
      << o.err;
  // The in-memory store belongs to the default session, which stays active for the whole test
  // process, so the table is dropped in the same run.
  o = RunTool({"--memory", "-e", "CREATE TABLE sqlx_t (a INTEGER, b CHAR(250))", "-e", "select * from sqlx_t", "-e",
               "DROP TABLE sqlx_t"});
  EXPECT_EQ(o.code, 0) << o.err;
  // A select on an empty table still prints the header a, b and "rows: 0".
  EXPECT_EQ(o.out, "rows affected: 0\na\tb\nrows: 0\nrows affected: 0\n");
}

// A schema script run statement by statement: keys, text indexes with stop
// words, LANGUAGE, ENCRYPTED WITH, descriptions and user versions, then
// ALTER with AT and REDEFINE. No output names the password.
TEST_F(MolvexSqlTool, SchemaScriptLeavesTheTablesAndHidesThePassword) {
  const std::vector<std::string> script = {
      "CREATE TABLE refs (id INTEGER, title CHAR(80) DESCRIPTION 'The title', notes MEMO, "
      "PRIMARY KEY (id) TEXT INDEX (title, notes) STOP WORDS 'a an the' || ' of' "
      "DESCRIPTION 'References' USER MAJOR VERSION 3 USER MINOR VERSION 2)",
      "CREATE TABLE secret (id INTEGER, PRIMARY KEY (id) ENCRYPTED WITH 'Pa55word')",
      "CREATE TABLE people (id AUTOINC, name CHAR(40) NOT NULL, born DATE, DESC PRIMARY KEY (id) "
      "LANGUAGE 'ANSI Standard')",
      "CREATE UNIQUE NOCASE INDEX byname ON people (name)",
      "ALTER TABLE people ADD nick CHAR(10) AT 2, REDEFINE born birth TIMESTAMP",
      "ALTER TABLE refs ADD year SMALLINT AT 1 DEFAULT 2000, REDEFINE title heading CHAR(100) USER MINOR VERSION 5",
      "ALTER TABLE people DROP nick",
  };
  std::vector<std::string> args = {"--db", dir};
  for (const std::string& text : script) {
    args.push_back("-e");
    args.push_back(text);
  }
  args.push_back("-e");
  args.push_back("select * from people");
  args.push_back("-e");
  args.push_back("select * from refs");
  const Outcome o = RunTool(args);
  EXPECT_EQ(o.code, 0) << o.err;
  // refs's columns show ADD ... AT 1 placing year first and REDEFINE renaming title to heading;
  // people ends as id, name, birth after nick is added and dropped.
  EXPECT_EQ(o.out,
            "rows affected: 0\nrows affected: 0\nrows affected: 0\nrows affected: 0\nrows affected: 0\n"
            "rows affected: 0\nrows affected: 0\nid\tname\tbirth\nrows: 0\nyear\tid\theading\tnotes\nrows: 0\n");
  // Neither stream may contain the password given in ENCRYPTED WITH.
  EXPECT_EQ(o.out.find("Pa55word"), std::string::npos);
  EXPECT_EQ(o.err.find("Pa55word"), std::string::npos);
  // An error in a statement that holds the password does not show it.
  const Outcome bad = RunTool({"--db", dir, "-e", "CREATE TABLE s2 (id INTEGER, ENCRYPTED WITH 'Pa55word' junk)"});
  EXPECT_EQ(bad.code, 1);
  // The error message of a failed statement must not echo the password either.
  EXPECT_EQ(bad.err.find("Pa55word"), std::string::npos) << bad.err;
}

TEST(MolvexSqlDemo, DemoDatabaseAnswers) {
  lumora::testing::TempDir dir;
  const std::string folder = dir.file("demo");
  // CreateDemoDatabase runs twice on the same folder, yet the query below finds only the two rows
  // with years 1931 and 1936 below 1940.
  CreateDemoDatabase(folder);
  CreateDemoDatabase(folder);  // a second run keeps what is there
  const Outcome o = RunTool({"--db", folder, "-e", "select Title, Year from refs where Year < 1940 order by Year"});
  EXPECT_EQ(o.code, 0) << o.err;
  // Non-ASCII titles come back byte for byte, because Escaped changes only tab, line feed,
  // carriage return and backslash.
  EXPECT_EQ(o.out,
            "Title\tYear\n"
            "Über formal unentscheidbare Sätze\t1931\n"
            "On Computable Numbers\t1936\n"
            "rows: 2\n");
}

}  // namespace
}  // namespace molvex::tools

namespace molvex::tools {
namespace {

TEST(MolvexSqlDescribe, ListsTablesAndDescribesOne) {
  lumora::testing::TempDir dir;
  const std::string db = dir.path().string();
  // One -e text holds four statements separated by ";", and the double-quoted names keep their
  // case.
  Outcome o = RunTool(
      {"--db", db, "-e",
       "CREATE TABLE \"b\" (\"Ref_ID\" AUTOINC, \"Title\" CHAR(40) NOT NULL, \"Notes\" MEMO, \"Price\" MONEY, "
       "\"Seen\" DATE, PRIMARY KEY (\"Ref_ID\") TEXT INDEX (\"Title\", \"Notes\") "
       "USER MAJOR VERSION 7 USER MINOR VERSION 3);"
       "CREATE DESC INDEX \"sec_Ref_ID\" ON \"b\" (\"Ref_ID\");"
       "CREATE NOCASE INDEX \"a_title\" ON \"b\" (\"Title\", \"Seen\");"
       "CREATE TABLE \"A\" (\"x\" SMALLINT)"});
  ASSERT_EQ(o.code, 0) << o.err;
  o = RunTool({"--db", db, "--tables"});
  EXPECT_EQ(o.code, 0) << o.err;
  // --tables lists A before b.
  EXPECT_EQ(o.out, "A\nb\n");
  o = RunTool({"--db", db, "--describe", "b"});
  EXPECT_EQ(o.code, 0) << o.err;
  // The expected description lists index a_title before sec_Ref_ID, and marks AUTOINC, NOT NULL,
  // descending and case-insensitive as declared above.
  EXPECT_EQ(o.out,
            "table: b\n"
            "user version: 7.3\n"
            "encrypted: no\n"
            "field 1: Ref_ID AUTOINC\n"
            "field 2: Title CHAR(40) NOT NULL\n"
            "field 3: Notes MEMO\n"
            "field 4: Price MONEY\n"
            "field 5: Seen DATE\n"
            "primary key: Ref_ID (unique)\n"
            "index a_title: Title, Seen (case-insensitive)\n"
            "index sec_Ref_ID: Ref_ID (descending)\n"
            "text index: Title, Notes\n");
  o = RunTool({"--db", db, "--describe", "A"});
  EXPECT_NE(o.out.find("primary key: none\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("text index: none\n"), std::string::npos) << o.out;
  // --tables together with -e is two kinds of action and is refused with exit code 2.
  EXPECT_EQ(RunTool({"--db", db, "--tables", "-e", "select 1 from b"}).code, 2);
}

// The upgrade writes versions as "USER MAJOR VERSION 5USER MINOR VERSION 1":
// the number ends where the letters begin.
TEST(MolvexSqlDescribe, AVersionNumberRunIntoTheNextKeywordEndsAtTheLetters) {
  lumora::testing::TempDir dir;
  const std::string db = dir.path().string();
  ASSERT_EQ(RunTool({"--db", db, "-e", "CREATE TABLE t (x INTEGER)"}).code, 0);
  const Outcome o = RunTool({"--db", db, "-e", "Alter table t ADD y CHAR(22) USER MAJOR VERSION 5USER MINOR VERSION 1"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(RunTool({"--db", db, "--describe", "t"}).out.find("user version: 5.1\n"), std::string::npos);
}

TEST(MolvexSqlDescribe, AnEncryptedTableNeedsThePasswordFile) {
  lumora::testing::TempDir dir;
  const std::string db = (dir.path() / "db").string();
  std::filesystem::create_directory(db);
  const std::string passwordFile = (dir.path() / "pw").string();
  // The file ends in "\r\n", so the run with --password-file also checks that the carriage return
  // is stripped.
  std::ofstream(passwordFile) << "tool-pw\r\n";
  ASSERT_EQ(RunTool({"--db", db, "-e", "CREATE TABLE s (x INTEGER ENCRYPTED WITH \"tool-pw\")"}).code, 0);
  Outcome o = RunTool({"--db", db, "--describe", "s"});
  EXPECT_EQ(o.code, 1);
  // Without the password, the partial description is printed before the error and the run still
  // fails with exit code 1.
  EXPECT_EQ(o.out, "table: s\nencrypted: yes (the rest needs the table's password)\n");
  // The engine's error text carries the code that RunMolvexSql checks for.
  EXPECT_NE(o.err.find("10498"), std::string::npos) << o.err;
  o = RunTool({"--db", db, "--password-file", passwordFile, "--describe", "s"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("encrypted: yes\nfield 1: x INTEGER\n"), std::string::npos) << o.out;
  // The password itself never appears in the output.
  EXPECT_EQ(o.out.find("tool-pw"), std::string::npos);
}

}  // namespace
}  // namespace molvex::tools
