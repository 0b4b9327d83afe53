#include "tools/molvex-sql/molvex_sql.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/support/data_types.h"
#include "testing/temp_dir.h"

namespace molvex::tools {
namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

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
    bench.CreateTable("t", {{"Name", dtString, 20}, {"N", dtInteger}},
                      {{"plain", 1}, {lumora::testing::SqlValue(), 2}, {"tab\there\\", 3}, {"line\nfeed\r", 4}});
    dir = bench.Dir.path().string();
    // The bench's folder goes with it; keep a copy of the table.
    std::filesystem::copy(bench.Dir.path(), copy.path(), std::filesystem::copy_options::recursive);
    dir = copy.path().string();
  }
  lumora::testing::TempDir copy;
  std::string dir;
};

TEST_F(MolvexSqlTool, PrintsHeaderRowsAndCount) {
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
  Outcome o = RunTool({"--db", dir, "--live", "--verbose", "-e", "select N from t where N > 2"});
  EXPECT_EQ(o.out, "N\n3\n4\nrows: 2\nlive: yes\n");
  o = RunTool({"--db", dir, "--verbose", "--max-rows", "1", "-e", "select N from t"});
  EXPECT_EQ(o.out, "N\n1\nrows: 1\nlive: no\n");
}

TEST_F(MolvexSqlTool, EngineErrorEndsTheRunWithExitCode1) {
  const Outcome o = RunTool({"--db", dir, "-e", "select N from t where N = 1", "-e", "select Missing from t", "-e",
                         "select N from t"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "N\n1\nrows: 1\n");
  EXPECT_EQ(o.err.rfind("Molvex Engine Error # 11949 SQL error - Invalid column name 'Missing'", 0), 0u) << o.err;
}

TEST_F(MolvexSqlTool, WrongArgumentsGiveTheUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--db", dir}, {"--memory", "--db", dir, "-e", "x"}, {"--max-rows", "many", "--memory", "-e", "x"},
           {"--bogus"}}) {
    const Outcome o = RunTool(args);
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("usage: molvex-sql"), std::string::npos);
  }
}

TEST(MolvexSqlDemo, DemoDatabaseAnswers) {
  lumora::testing::TempDir dir;
  const std::string folder = dir.file("demo");
  CreateDemoDatabase(folder);
  CreateDemoDatabase(folder);  // a second run keeps what is there
  const Outcome o = RunTool({"--db", folder, "-e", "select Title, Year from refs where Year < 1940 order by Year"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "Title\tYear\n"
            "Über formal unentscheidbare Sätze\t1931\n"
            "On Computable Numbers\t1936\n"
            "rows: 2\n");
}

}  // namespace
}  // namespace molvex::tools
