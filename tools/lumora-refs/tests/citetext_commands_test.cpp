// lumora-refs tempcit, bibtexkey, dde-parse and note-scan.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/references/tests/citetext_fixture_helpers.h"
#include "tools/lumora-refs/lumora_refs.h"

namespace lumora::references::tools {
namespace {

struct TRun {
  int Code;
  std::string Out;
  std::string Err;
};

// Standard input is empty, so each run depends only on its arguments.
TRun RunRefs(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  const int code = RunLumoraRefs(args, in, out, err);
  return {code, out.str(), err.str()};
}

// bibtexkey takes AUTHOR YEAR ID. Each tempcit --ref is "ID|authors|year", and only the first
// author's surname appears, so "Smith, John; Doe, Jane" gives "Smith". --symbols names the opening
// bracket, closing bracket and number mark, and --latex joins BibTeX keys inside one \cite.
// dde-parse prints one tab-separated name and value a line.
TEST(CiteTextCommandsTest, TextsWithoutADatabase) {
  struct {
    std::vector<std::string> Args;
    std::string Out;
  } const cases[] = {
      {{"bibtexkey", "van Berg, A.", "2000", "12"}, "VAN:2000:ID12\n"},
      {{"tempcit", "--ref", "12|Smith, John; Doe, Jane|2000", "--prefix", "see "}, "see [Smith, 2000 #12]\n"},
      {{"tempcit", "--ref", "12|Smith, John|2000", "--ref", "7|Jones, K.|1999", "--symbols", "{ } @"},
       "{Smith, 2000 @12 / Jones, 1999 @7}\n"},
      {{"tempcit", "--ref", "12|Smith, John|2000", "--ref", "7|Jones, K.|1999", "--latex", "\\cite"},
       "\\cite{SMITH:2000:ID12, JONES:1999:ID7}\n"},
      {{"dde-parse", "getCit ref_id(12)ref_id cit_raw([Smith 2000 #12])cit_raw"},
       "request\tgetCit\nref_id\t12\ncit_raw\t[Smith 2000 #12]\n"},
      {{"dde-parse", "WPWin; htmlToHtml; C:\\Docs\\paper.html"},
       "command\tformat\ntarget\tWPWin\nname\thtmlToHtml\nargument\tC:\\Docs\\paper.html\n"
       "backup\tC:\\Docs\\paper_backup.html\ntmp\tC:\\Docs\\paper.html_tmp\n"
       "macro\tFileOpen(Filename: \"C:\\Docs\\paper.html\"; Format: HTML!) FileSave(Filename: \"C:\\Docs\\paper.htm\"; "
       "ExportType: HTML!; Overwrite: Yes!) WPActivate()\n"},
      {{"dde-parse", "getGen "}, "command\tnone\ntarget\t\nname\t\nargument\tgetGen \n"},
  };
  for (const auto& c : cases) {
    TRun run = RunRefs(c.Args);
    EXPECT_EQ(run.Code, 0) << c.Args[0] << run.Err;
    EXPECT_EQ(run.Out, c.Out) << c.Args[0];
  }
  // Each must exit with code 2: a bibtexkey without its number, tempcit with no references, --ids
  // without --db, a non-numeric ID, two symbols instead of three, note-scan without --db, and a
  // non-numeric note.
  const std::vector<std::string> wrong[] = {
      {"bibtexkey", "Smith", "2000"},
      {"tempcit"},
      {"tempcit", "--ids", "12"},
      {"tempcit", "--ref", "x|Smith|2000"},
      {"tempcit", "--ref", "1|A|2", "--symbols", "[ ]"},
      {"note-scan", "--note", "5"},
      {"note-scan", "--db", "x", "--note", "five"},
      {"dde-parse"},
  };
  for (const auto& args : wrong) EXPECT_EQ(RunRefs(args).Code, 2) << args.size();
}

// "--order Year Authors" puts Jones 1999 before Smith 2000 even though the IDs are given as 12,7;
// an ID absent from the database gives exit code 1.
TEST(CiteTextCommandsTest, DatabaseCommands) {
  references::testing::TCiteTextDatabase db;
  TRun run = RunRefs({"tempcit", "--db", db.Folder(), "--ids", "12,7", "--order", "Year Authors"});
  EXPECT_EQ(run.Out, "[Jones, 1999 #7 / Smith, 2000 #12]\n") << run.Err;
  EXPECT_EQ(RunRefs({"tempcit", "--db", db.Folder(), "--ids", "404"}).Code, 1);
  db.Exec("INSERT INTO note (Note_ID, Title, Note) VALUES (5, 'Growth notes', "
          "'As shown in [Smith 2000 #12] the growth, and [White #singular].')");
  // Output starts with the number of pairs found, then one line for each citation. The line holds
  // two numbers and a context window, with the citation wrapped in "***" when the window still
  // holds it.
  run = RunRefs({"note-scan", "--db", db.Folder(), "--note", "5", "--user", "ann"});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "pairs\t2\n"
            "12\t13\t...shown in ***[Smith 2000 #12]*** the growth, and [White...\n"
            // The window ends inside the second citation: its last word is
            // cut, and the citation is no longer there to mark.
            "31\t30\t...shown in  the growth, and [White...\n");
  // Note 6 was never inserted, so the lookup fails with exit code 1.
  EXPECT_EQ(RunRefs({"note-scan", "--db", db.Folder(), "--note", "6"}).Code, 1);
}

}  // namespace
}  // namespace lumora::references::tools
