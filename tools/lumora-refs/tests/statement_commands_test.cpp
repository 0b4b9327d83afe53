// lumora-refs analyze, sort, filter-add and report: the texts printed,
// refusals, and --db running the statement on the search fixture.

#include "tools/lumora-refs/lumora_refs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/references/tests/search_fixture_database_helpers.h"
#include "testing/temp_dir.h"

namespace lumora::references::tools {
namespace {

struct TRun {
  int Code;
  std::string Out, Err;
};
// Standard input is empty; none of these commands read it.
TRun RunRefs(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  const int code = RunLumoraRefs(args, in, out, err);
  return {code, out.str(), err.str()};
}

// The Global files use LF line ends. "Year" with no suffix sorts descending by default. --exact
// gives "=", and --range gives a ">=" and "<=" pair. The refused "19x9" gives exit code 1 with
// empty output, and the unknown analyze item "Colour" gives exit code 2.
TEST(StatementCommandsTest, PrintsTexts) {
  lumora::testing::TempDir global;
  std::ofstream(global.path() / "fields.txt") << "Title\nYear\n";
  std::ofstream(global.path() / "fldFldName.txt") << "Title\nYear_pub\n";
  struct {
    std::vector<std::string> Args;
    int Code;
    std::string Out;
  } const cases[] = {
      {{"analyze", "Year"}, 0, "select year_pub, count(year_pub) from bib group by year_pub order by 2 DESC\n"},
      {{"sort", "Title:asc", "Year", "--global", global.path().string()}, 0, "Title ASC , Year_pub DESC \n"},
      {{"filter-add", "Authors", "O'Brien", "--exact"}, 0, " (Authors = 'O''Brien')\n"},
      {{"filter-add", "Year_Pub", "--range", "1990", "2000"}, 0, " (Year_Pub >= 1990) AND (Year_Pub <= 2000)\n"},
      {{"filter-add", "Year_Pub", "19x9"}, 1, ""},
      {{"report", "Group By Year"}, 0, "select * from bib ORDER BY Year_pub DESC\n"},
      {{"analyze", "Colour"}, 2, ""},
  };
  for (const auto& c : cases) {
    const TRun run = RunRefs(c.Args);
    EXPECT_EQ(run.Code, c.Code) << c.Args[0] << " " << c.Args[1];
    EXPECT_EQ(run.Out, c.Out) << c.Args[0] << " " << c.Args[1];
  }
}

// --folder binds ":Folder_ID" in the --list statement to 7, and the counts are then run on the
// fixture. 1999 and 2001 must appear, while 1985 must not, which shows the count covered only that
// list.
TEST(StatementCommandsTest, DbRunsTheStatement) {
  testing::TSearchFixtureDatabase db;
  const TRun run = RunRefs({"analyze", "Year", "--list", "select * from bib where Folder_ID = :Folder_ID", "--folder", "7",
                        "--by-name", "--asc", "--db", db.Folder()});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("1999"), std::string::npos);
  EXPECT_NE(run.Out.find("2001"), std::string::npos);
  EXPECT_EQ(run.Out.find("1985"), std::string::npos);
}

}  // namespace
}  // namespace lumora::references::tools
