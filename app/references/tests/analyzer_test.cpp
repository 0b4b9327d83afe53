// The analyzer's statements, its retrieve and text lines, and the SQL
// window's run rule and saved lines; the statements run on the search
// fixture database.

#include "app/references/statements/analyzer.h"

#include <gtest/gtest.h>

#include "app/references/tests/search_fixture_database_helpers.h"

namespace lumora::references {
namespace {

// Holds the :Folder_ID placeholder; the expected statements show it replaced by the request's
// FolderId 7.
const char* const kFolderList =
    "select bib.Ref_ID, Ref_order, Parent_order, Title from bib where Deleted='' AND (Folder_ID = :Folder_ID) "
    "ORDER BY Ref_ID DESC";

TAnalyzeRequest Request(const char* item, bool currentList) {
  TAnalyzeRequest request;
  request.Item = item;
  request.CurrentList = currentList;
  request.ListStatement = kFolderList;
  request.FolderId = 7;
  return request;
}

// Count sorting orders by column 2, FieldName sorting by the field itself; CurrentList adds the
// list's condition after WHERE, and Author and Journal read from au_x and jn_x.
TEST(AnalyzerTest, Statements) {
  struct {
    const char* Item;
    bool CurrentList;
    TAnalyzeSort Sort;
    bool Ascending;
    const char* Statement;
  } const cases[] = {
      {"Journal", false, TAnalyzeSort::Count, false,
       "select distinct journal, count(journal) from jn_x group by journal order by 2 DESC"},
      {"Year", false, TAnalyzeSort::Count, true, "select year_pub, count(year_pub) from bib group by year_pub order by 2 ASC"},
      {"Year", true, TAnalyzeSort::FieldName, false,
       "select year_pub, count(year_pub) from bib WHERE Deleted='' AND (Folder_ID = 7) group by year_pub order by "
       "year_pub DESC"},
      {"Author", true, TAnalyzeSort::FieldName, true,
       "select distinct author, count(author) from bib, au_x WHERE Deleted='' AND (Folder_ID = 7) and "
       "bib.ref_ID=au_x.ref_ID group by author order by author ASC"},
  };
  for (const auto& c : cases) {
    TAnalyzeRequest request = Request(c.Item, c.CurrentList);
    request.Sort = c.Sort;
    request.Ascending = c.Ascending;
    const TAnalyzeResult result = analyzeStatement(request);
    EXPECT_EQ(result.Statement, c.Statement) << c.Item;
    EXPECT_EQ(result.Database, "");
  }
}

// Per these cases, the condition is the text after the first "where" in any case, keeping its
// leading space and stopping before the order clause; no where gives nullopt.
TEST(AnalyzerTest, ListConditionFindsWhereInAnyCase) {
  EXPECT_EQ(listCondition(kFolderList), " Deleted='' AND (Folder_ID = :Folder_ID)");
  // The fast search writes upper case; "Ref_order" before the where must not count.
  EXPECT_EQ(listCondition("select Ref_order from bib WHERE Title = 'x' order by Title"), " Title = 'x'");
  EXPECT_EQ(listCondition("select * from bib"), std::nullopt);
  // A list naming fld_bib keeps it in the table list.
  TAnalyzeRequest request = Request("Year", true);
  // A list joining fld_bib keeps that table and its join in the analyzer statement, with the
  // placeholder again replaced by 7.
  request.ListStatement = "select bib.* from bib, fld_bib where fld_bib.Folder_ID = :Folder_ID and "
                          "bib.Ref_ID=fld_bib.Ref_ID";
  EXPECT_EQ(analyzeStatement(request).Statement,
            "select year_pub, count(year_pub) from bib, fld_bib WHERE fld_bib.Folder_ID = 7 and "
            "bib.Ref_ID=fld_bib.Ref_ID group by year_pub order by 2 DESC");
}

// With ListOnGlobal, a current-list request gets the indexed message and no statement, while a
// whole-database request runs on "Database_data".
TEST(AnalyzerTest, GlobalListRefusesCurrentListAndMovesAllRecords) {
  TAnalyzeRequest request = Request("Year", true);
  request.ListOnGlobal = true;
  TAnalyzeResult result = analyzeStatement(request);
  EXPECT_EQ(result.Message, kAnalyzeIndexedMessage);
  EXPECT_EQ(result.Statement, "");
  request.CurrentList = false;
  result = analyzeStatement(request);
  EXPECT_EQ(result.Database, "Database_data");
  EXPECT_EQ(result.Message, "");
}

// Retrieve doubles single quotes in text values, gives an empty statement for a Year value that is
// not a plain number, and uses "is null" for an empty value.
TEST(AnalyzerTest, RetrieveDoublesQuotesAndTextLines) {
  struct {
    const char* Item;
    const char* Value;
    const char* Statement;
  } const cases[] = {
      {"Author", "O'Brien", "select * from bib where authors like '%O''Brien%'"},
      {"Journal", "Child's World", "select * from bib where sec_title='Child''s World'"},
      {"Year", "1999", "select * from bib where year_pub=1999"},
      {"Year", "1999 or 1=1", ""},
      {"Country", "", "select * from bib where country is null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analyzerRetrieveStatement(*findAnalyzerItem(c.Item), c.Value), c.Statement) << c.Value;
  }
  // Each saved line is value, three spaces, count and newline; an empty value still keeps the
  // three spaces.
  EXPECT_EQ(analyzerSaveText({{"1999", "2"}, {"", "1"}}), "1999   2\n   1\n");
}

// On the fixture, ascending by field name gives years 1999 and 2001 with one row each.
TEST(AnalyzerTest, RunsOnFixture) {
  testing::TSearchFixtureDatabase db;
  TAnalyzeRequest request = Request("Year", true);
  request.Sort = TAnalyzeSort::FieldName;
  request.Ascending = true;
  const std::string year = analyzeStatement(request).Statement;
  EXPECT_EQ(db.Column(year, "year_pub"), (std::vector<std::string>{"1999", "2001"}));
  EXPECT_EQ(db.Column(year, analyzeCountColumn("year_pub")), (std::vector<std::string>{"1", "1"}));
  request.Item = "Author";
  const std::string authors = analyzeStatement(request).Statement;
  EXPECT_EQ(db.Column(authors, "author"), (std::vector<std::string>{"Doe, A.", "O'Brien, J.", "Smith, J."}));
  // Whole database, count descending: Smith, J. is expected to have the most rows, and retrieving
  // O'Brien finds only reference 2.
  request.CurrentList = false;
  request.Sort = TAnalyzeSort::Count;
  request.Ascending = false;
  EXPECT_EQ(db.Column(analyzeStatement(request).Statement, "author").front(), "Smith, J.");
  EXPECT_EQ(db.RefIDs(analyzerRetrieveStatement(*findAnalyzerItem("Author"), "O'Brien")), std::vector<int>{2});
}

// Only text starting with "select", in any case, runs without confirmation; a leading newline, any
// other statement and empty text all ask first.
TEST(SqlWindowTest, RunRuleAndSavedLines) {
  EXPECT_FALSE(sqlNeedsConfirmation("select * from bib"));
  EXPECT_FALSE(sqlNeedsConfirmation("SeLeCt * from bib"));
  EXPECT_TRUE(sqlNeedsConfirmation("\nselect * from bib"));
  EXPECT_TRUE(sqlNeedsConfirmation("delete from bib"));
  EXPECT_TRUE(sqlNeedsConfirmation(""));
  const std::string line = savedSqlLine("Recent", "select * from bib");
  EXPECT_EQ(line, "Recent" + std::string(40, ' ') + ":select * from bib");
  const TSavedSql saved = parseSavedSqlLine(line);
  EXPECT_EQ(saved.Name, "Recent");
  EXPECT_EQ(saved.Statement, "select * from bib");

  // Index -1 appends and returns the new index unless the name is empty; an index of an existing
  // item replaces it, even with an empty name, without adding.
  std::vector<std::string> items;
  EXPECT_EQ(saveSqlItem(items, -1, "", "select 1"), -1);  // no name, nothing saved
  EXPECT_EQ(saveSqlItem(items, -1, "A", "select 1"), 0);
  EXPECT_EQ(saveSqlItem(items, -1, "B", "select 2"), 1);
  EXPECT_EQ(saveSqlItem(items, 0, "", "select 3"), 0);  // replaced, even with an empty name
  EXPECT_EQ(parseSavedSqlLine(items[0]).Statement, "select 3");
  EXPECT_EQ(items.size(), 2u);
}

}  // namespace
}  // namespace lumora::references
