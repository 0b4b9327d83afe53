// lumora-refs: each command's output, the --db runs and wrong arguments.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/references/tests/fixture_database_helpers.h"
#include "app/references/tests/search_fixture_database_helpers.h"
#include "testing/temp_dir.h"
#include "tools/lumora-refs/lumora_refs.h"

namespace lumora::references::tools {
namespace {

struct TRun {
  int Code;
  std::string Out;
  std::string Err;
};

// input becomes standard input; mark-html and mark-rtf read their document from it when no FILE is
// given.
TRun RunRefs(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int code = RunLumoraRefs(args, in, out, err);
  return {code, out.str(), err.str()};
}

// With --and, fast repeats the phrase in one TEXTSEARCH for each named field and joins them with
// AND, doubling the quote in O'Neil. caseins wraps both the field and the value in UPPER.
TEST(LumoraRefsTest, Commands) {
  struct {
    std::vector<std::string> Args;
    std::string Input;
    std::string Out;
  } const cases[] = {
      {{"smart", "AU=smith"}, "", "select bib.* from bib where UPPER(authors) like '%SMITH%'\n"},
      {{"fast", "O'Neil", "--fields", "Title,Abstract", "--and"},
       "",
       "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('O''Neil' IN 'Title') AND TEXTSEARCH('O''Neil' IN 'Abstract'))\n"},
      {{"caseins", "Title LIKE '%x%'", "--fields", "Title"}, "", "UPPER(Title) LIKE UPPER('%x%')\n"},
      {{"mark-html", "cat"}, "a cat", " a <FONT BGCOLOR=\"#FFFF00\"><span style=\"background-color: #FFFF00\">c</>at</span></FONT> \n"},
      {{"mark-rtf", "cat"}, "{\\rtf1 a cat}", "{\\rtf1 a {\\cb4 c{}at}}\n"},
  };
  for (const auto& c : cases) {
    const TRun run = RunRefs(c.Args, c.Input);
    EXPECT_EQ(run.Code, 0) << c.Args[0] << run.Err;
    EXPECT_EQ(run.Out, c.Out) << c.Args[0];
  }
}

// With --db the output holds the statement, then tab-separated rows and a "rows: N" line, so the
// checks look for fragments. '%SMITH%' matches both Smith and Smithers, giving 2 rows.
TEST(LumoraRefsTest, RunsOnADatabase) {
  testing::TFixtureDatabase db;
  TRun run = RunRefs({"smart", "AU=smith", "--db", db.Name()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("select bib.* from bib where UPPER(authors) like '%SMITH%'\n"), std::string::npos);
  EXPECT_NE(run.Out.find("\tSmith, John\tA memory model\t"), std::string::npos);
  EXPECT_NE(run.Out.find("\tSmithers, Kim\tDogs\t"), std::string::npos);
  EXPECT_NE(run.Out.find("rows: 2\n"), std::string::npos);

  // A quote and a semicolon in the value must reach the engine as plain text: the run succeeds and
  // matches nothing.
  run = RunRefs({"smart", "AU=O'Brien;x", "--db", db.Name()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("rows: 0\n"), std::string::npos);

  // Without --fields, fast takes the text-indexed fields of bib from the database, here Title and
  // Abstract; only the first word's fragment is checked.
  run = RunRefs({"fast", "memory model", "--db", db.Name(), "--and"});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("(TEXTSEARCH('memory' IN 'Title') AND TEXTSEARCH('memory' IN 'Abstract'))"), std::string::npos);
  EXPECT_NE(run.Out.find("rows: 1\n"), std::string::npos);

  // A statement the engine refuses: its message, exit code 1.
  run = RunRefs({"smart", "XX=1", "--db", db.Name()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_FALSE(run.Err.empty());
}

// A Global folder with a few labels and their fields, and a query file.
class LumoraRefsSearchTest : public ::testing::Test {
 protected:
  // Line N of fields.txt is the label for column name N of fldFldName.txt, so the label Year maps
  // to Year_pub; the files use CRLF line ends.
  LumoraRefsSearchTest() {
    Write("fields.txt", "Authors\r\nTitle\r\nYear\r\nNotes\r\n");
    Write("fldFldName.txt", "Authors\r\nTitle\r\nYear_pub\r\nNotes\r\n");
  }
  // Binary mode keeps the written "\r\n" as it is; the full path is returned for use as an
  // argument.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_.path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Global() const { return dir_.path().string(); }
  lumora::testing::TempDir dir_;
};

TEST_F(LumoraRefsSearchTest, Statements) {
  // Each query line is "<Label> condition "value"". "contains exactly" on Authors joins au_x, "is
  // more than" on Year compares Year_pub, and the two lines are joined with AND.
  const std::string lqf = Write("q.lqf", "<Authors> contains exactly \"O'Brien, J.\"\r\n<Year> is more than \"1990\"\r\n");
  // --today fixes the date that "Today" stands for. --retrieve with an empty value asks for a null
  // Year_pub. In refine, --by Country=(Null) gives "Country = Null", and --date with --cmp < gives
  // Date_created<'2024-03-15', placed before the fast-search part. repair-categories trims the
  // outer underscores, turns inner spaces into underscores and drops empty entries: "__Research
  // Methods_; ; _X_" becomes "Research_Methods; X".
  struct {
    std::vector<std::string> Args;
    std::string Out;
  } const cases[] = {
      {{"query", lqf, "--global", Global()},
       "select bib.* from bib, au_x where (au_x.author = 'O''Brien, J.' and bib.ref_ID = au_x.ref_ID) AND "
       "(bib.Year_pub>1990)\n"},
      {{"glance", "Date Created", "Today", "--today", "2024-03-15"},
       "select bib.* from bib where bib.date_created = '2024-03-15'\n"},
      {{"glance", "Unread"}, "select bib.* from bib where bib.ref_read='F'\n"},
      {{"lookup", "Year", "--global", Global()},
       "select distinct Year_pub, count(*) from bib where Deleted = '' group by Year_pub order by Year_pub NOCASE\n"},
      {{"lookup", "Year", "--retrieve", "", "--global", Global()}, "select bib.* from bib where bib.Year_pub is null\n"},
      {{"refine", "memory", "--by", "Country=(Null)", "--date", "Date created=2024-03-15", "--cmp", "<", "--fields",
        "Title"},
       "SELECT bib.* FROM 'bib' WHERE (Country = Null AND Date_created<'2024-03-15') AND ((TEXTSEARCH('memory' IN "
       "'Title')))\n"},
      {{"repair-categories", "__Research Methods_; ; _X_"}, "Research_Methods; X\n"},
  };
  for (const auto& c : cases) {
    const TRun run = RunRefs(c.Args);
    EXPECT_EQ(run.Code, 0) << c.Args[0] << run.Err;
    EXPECT_EQ(run.Out, c.Out) << c.Args[0];
  }
}

// Each refusal exits with code 1, prints its message after "lumora-refs: " and writes nothing to
// standard output. The refusals are a Year value that is not a whole number, a Notes lookup, a
// glance top-level node with no child, and a refine with an empty phrase.
TEST_F(LumoraRefsSearchTest, RefusalsAndRuns) {
  struct {
    std::vector<std::string> Args;
    std::string Err;
  } const cases[] = {
      {{"query", Write("bad.lqf", "<Year> is more than \"19x0\"\r\n"), "--global", Global()},
       "lumora-refs: The value of <Year> must be a whole number.\n"},
      {{"lookup", "Notes", "--global", Global()},
       "lumora-refs: \"Abstract\", \"Notes\", and \"Document\" fields can not be looked up.\n"},
      {{"glance", "Author"}, "lumora-refs: the glance node runs nothing\n"},
      {{"refine", "", "--fields", "Title"}, "lumora-refs: Please run fast search first before applying refine condition.\n"},
  };
  for (const auto& c : cases) {
    const TRun run = RunRefs(c.Args);
    EXPECT_EQ(run.Code, 1) << c.Args[0];
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_EQ(run.Out, "");
  }
  references::testing::TSearchFixtureDatabase db;
  TRun run = RunRefs({"glance", "Author", "O'Brien, J.", "--db", db.Folder()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("rows: 1\n"), std::string::npos);
  // Two --by values on the same label are joined with OR inside one group.
  run = RunRefs({"refine", "memory", "--by", "Folder=F1", "--by", "Folder=F2", "--db", db.Folder()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("WHERE (Folder = 'F1' OR Folder = 'F2') AND ((TEXTSEARCH('memory' IN 'Title') OR "
                         "TEXTSEARCH('memory' IN 'Abstract')))\n"),
            std::string::npos);
  EXPECT_NE(run.Out.find("rows: 2\n"), std::string::npos);
}

// The last case passes a --today date that is not yyyy-mm-dd.
TEST(LumoraRefsTest, WrongArguments) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"nosuch", "x"}, {"smart"}, {"smart", "a", "b"}, {"fast", "x"}, {"caseins", "x"}, {"smart", "x", "--db"},
           {"smart", "x", "--bogus"}, {"mark-rtf", "x", "/nonexistent/file.rtf"}, {"refine", "x"},
           {"refine", "x", "--fields", "T", "--cmp", "<>"}, {"refine", "x", "--fields", "T", "--by", "Country"},
           {"glance", "a", "b", "c"}, {"query", "x.lqf", "--today", "15.3.2024"}}) {
    const TRun run = RunRefs(args);
    EXPECT_EQ(run.Code, 2) << (args.empty() ? "" : args[0]);
    // Standard error must contain "usage"; failing that, it must contain "cannot read", as with
    // the unreadable RTF file. When "usage" is found, the comparison is 0 against npos and passes.
    EXPECT_NE(run.Err.find("usage") == std::string::npos ? run.Err.find("cannot read") : 0, std::string::npos);
  }
}

}  // namespace
}  // namespace lumora::references::tools
