// lumora-refs: each command's output, the --db runs and wrong arguments.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/references/tests/fixture_database_helpers.h"
#include "tools/lumora-refs/lumora_refs.h"

namespace lumora::references::tools {
namespace {

struct TRun {
  int Code;
  std::string Out;
  std::string Err;
};

TRun RunRefs(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int code = RunLumoraRefs(args, in, out, err);
  return {code, out.str(), err.str()};
}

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

TEST(LumoraRefsTest, RunsOnADatabase) {
  testing::TFixtureDatabase db;
  TRun run = RunRefs({"smart", "AU=smith", "--db", db.Name()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("select bib.* from bib where UPPER(authors) like '%SMITH%'\n"), std::string::npos);
  EXPECT_NE(run.Out.find("\tSmith, John\tA memory model\t"), std::string::npos);
  EXPECT_NE(run.Out.find("\tSmithers, Kim\tDogs\t"), std::string::npos);
  EXPECT_NE(run.Out.find("rows: 2\n"), std::string::npos);

  run = RunRefs({"smart", "AU=O'Brien;x", "--db", db.Name()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("rows: 0\n"), std::string::npos);

  run = RunRefs({"fast", "memory model", "--db", db.Name(), "--and"});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_NE(run.Out.find("(TEXTSEARCH('memory' IN 'Title') AND TEXTSEARCH('memory' IN 'Abstract'))"), std::string::npos);
  EXPECT_NE(run.Out.find("rows: 1\n"), std::string::npos);

  // A statement the engine refuses: its message, exit code 1.
  run = RunRefs({"smart", "XX=1", "--db", db.Name()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_FALSE(run.Err.empty());
}

TEST(LumoraRefsTest, WrongArguments) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"nosuch", "x"}, {"smart"}, {"smart", "a", "b"}, {"fast", "x"}, {"caseins", "x"}, {"smart", "x", "--db"},
           {"smart", "x", "--bogus"}, {"mark-rtf", "x", "/nonexistent/file.rtf"}}) {
    const TRun run = RunRefs(args);
    EXPECT_EQ(run.Code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(run.Err.find("usage") == std::string::npos ? run.Err.find("cannot read") : 0, std::string::npos);
  }
}

}  // namespace
}  // namespace lumora::references::tools
