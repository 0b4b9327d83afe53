// The report statements of the whole table and of query lists, and the
// ones without legacy tables run on the search fixture.

#include "app/references/statements/report_data.h"

#include <gtest/gtest.h>

#include "app/references/tests/search_fixture_database_helpers.h"

namespace lumora::references {
namespace {

// A folder listing with a named Folder_ID parameter and its own ORDER BY, used as the current list
// the reports rebuild from.
const char* const kFolderList =
    "select bib.Ref_ID, Ref_order, Parent_order, Title from bib where Deleted='' AND (Folder_ID = :Folder_ID) "
    "ORDER BY Ref_ID DESC";
// The list an indexed search leaves, read from match_bib.
const char* const kHits = "select match_bib.* from match_bib";

// reportStatement takes the whole-table flag, the group, the current list statement, the folder id
// and the layout's statement. From a list it keeps the from and where parts and puts 7 in place of
// :Folder_ID. It swaps the list's ORDER BY for the layout's and adds the au_x or kw_x join the
// group needs; Group By Year adds none. An indexed-search list cannot be grouped, so the whole
// database is reported with a message.
TEST(ReportDataTest, Statements) {
  struct {
    bool Table;
    const char* Group;
    const char* List;
    const char* Layout;
    TReportData Data;
  } const cases[] = {
      {true, "Group By Author", "", " ORDER BY x",
       {"select bib.*, au_x.* from bib, au_x where bib.Ref_ID=au_x.Ref_ID ORDER BY au_x.Author ASC, Year_pub DESC"}},
      {true, "My Layout", "", "", {"select * from bib"}},
      {false, "Group By Author", kFolderList, "select * from bib ORDER BY au_x.Author",
       {"select * from bib, au_x where Deleted='' AND (Folder_ID = 7) and  bib.Ref_ID=au_x.Ref_ID ORDER BY "
        "au_x.Author"}},
      {false, "Group By Keyword", "select bib.*, kw_x.* from bib, KW_X WHERE kw_x.Keyword = 'memory'", "",
       {"select * from bib, KW_X where kw_x.Keyword = 'memory' and  bib.Ref_ID=kw_x.Ref_ID"}},
      {false, "Group By Year", kFolderList, "", {"select * from bib where Deleted='' AND (Folder_ID = 7)"}},
      {false, "Group By Folder", kHits, "",
       {"select * from bib", "Database_data",
        "Indexed search result can not be grouped by Folder, the whole database will be reported instead."}},
      {false, "Group By Author", kHits, "",
       {"select * from bib, au_x where bib.Ref_ID=au_x.Ref_ID", "Database_data",
        "Indexed search result can not be grouped by Author, the whole database will be reported instead."}},
      {false, "Group By Keyword", kHits, "",
       {"select * from bib, kw_x where bib.Ref_ID=kw_x.Ref_ID", "Database_data",
        "Indexed search result can not be grouped by Keyword, the whole database will be reported instead."}},
  };
  for (const auto& c : cases) {
    const TReportData data = reportStatement(c.Table, c.Group, c.List, 7, c.Layout);
    EXPECT_EQ(data.Statement, c.Data.Statement) << c.Group;
    EXPECT_EQ(data.Database, c.Data.Database) << c.Group;
    EXPECT_EQ(data.Message, c.Data.Message) << c.Group;
  }
  // The layout path is the install root, then Reports/References, then the group name with the
  // .QR2 extension.
  EXPECT_EQ(reportMissingMessage(reportLayoutPath("/opt/lumora", "Group By Year")),
            "File \"/opt/lumora/Reports/References/Group By Year.QR2\" does not exist.");
}

// Runs the statements on the fixture database; reference 1 comes twice under the author grouping
// because the join yields one row per author link.
TEST(ReportDataTest, RunsOnFixture) {
  testing::TSearchFixtureDatabase db;
  EXPECT_EQ(db.RefIDs(reportStatement(false, "Group By Author", kFolderList, 7, " ORDER BY au_x.Author").Statement),
            (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(db.RefIDs(reportStatement(true, "Group By Folder", "", 0, "").Statement), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(db.RefIDs(reportStatement(true, "Group By Keyword", "", 0, "").Statement), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace lumora::references
