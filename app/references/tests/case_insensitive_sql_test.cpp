// Case-insensitive advanced searches.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/references/case_insensitive_sql.h"
#include "platform/sys/install_paths.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

// Each listed column compared with LIKE gets UPPER on both sides, and a name matched in any case
// is rewritten to the list's spelling ("title like" becomes "UPPER(Title) LIKE"). A quoted
// pattern, doubled quotes included, is wrapped whole. An unlisted or table-qualified column
// ("Subtitle", "bib.Title") keeps its plain name while its pattern is still wrapped. A pattern
// with no closing quote is left unwrapped.
TEST(CaseInsensitiveSqlTest, LikeConditions) {
  // The list also gives the spelling that matched names are rewritten to.
  const std::vector<std::string> fields = {"Title", "Sec_title", "Authors"};
  // Statement is the input and Result the exact string expected back.
  struct {
    const char* Statement;
    const char* Result;
  } const cases[] = {
      {"select bib.* from bib where Title LIKE '%memory%'",
       "select bib.* from bib where UPPER(Title) LIKE UPPER('%memory%')"},
      {"Sec_title LIKE '%x%'", "UPPER(Sec_title) LIKE UPPER('%x%')"},
      {"(title like '%a%') AND (AUTHORS Like 'b%')",
       "(UPPER(Title) LIKE UPPER('%a%')) AND (UPPER(Authors) LIKE UPPER('b%'))"},
      {"Title LIKE '%it''s 5%''%' AND Title = '%'", "UPPER(Title) LIKE UPPER('%it''s 5%''%') AND Title = UPPER('%')"},
      {"Title LIKE '%x", "UPPER(Title) LIKE '%x"},
      {"Subtitle LIKE '%x%' OR bib.Title LIKE '%y%'", "Subtitle LIKE UPPER('%x%') OR bib.Title LIKE UPPER('%y%')"},
      {"Title = 'x'", "Title = 'x'"},
  };
  // The input is streamed with a failure so the failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(makeSqlCaseIns(c.Statement, fields), c.Result) << c.Statement;
  // Without Sec_title in the list it stays as it is; Title alone never
  // touches it.
  EXPECT_EQ(makeSqlCaseIns("Sec_title LIKE '%x%'", std::vector<std::string>{"Title"}),
            "Sec_title LIKE UPPER('%x%')");
}

// With a table name, makeSqlCaseIns takes its column list from a per-table file under the Global
// folder of the install paths, and a flag decides whether to rewrite at all.
TEST(CaseInsensitiveSqlTest, FlagAndFieldFiles) {
  lumora::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Global");
  // The names are written with CRLF line ends, and the expected UPPER(Title) shows that "Title" is
  // still matched.
  std::ofstream(dir.file("Global/noteFldName.txt")) << "Note_ID\r\nTitle\r\n";
  const sys::InstallPaths paths(dir.path().string(), dir.path().string());
  const std::string statement = "select note.* from note where Title LIKE '%x%'";
  // With the flag off the statement comes back unchanged, even though the file lists Title.
  EXPECT_EQ(makeSqlCaseIns(statement, "note", false, paths), statement);
  EXPECT_EQ(makeSqlCaseIns(statement, "note", true, paths), "select note.* from note where UPPER(Title) LIKE UPPER('%x%')");
  // No list for the table (or a missing file): only the patterns change.
  EXPECT_EQ(makeSqlCaseIns(statement, "task", true, paths), "select note.* from note where Title LIKE UPPER('%x%')");
  // "folder" has no file in the temporary folder either, and gives the same pattern-only rewrite
  // as "task".
  EXPECT_EQ(makeSqlCaseIns(statement, "folder", true, paths), "select note.* from note where Title LIKE UPPER('%x%')");
  // The name is a relative path with a backslash; CATEGORY maps to catFldName.txt.
  EXPECT_EQ(CaseInsensitiveFieldFile("CATEGORY"), "Global\\catFldName.txt");
}

}  // namespace
}  // namespace lumora::references
