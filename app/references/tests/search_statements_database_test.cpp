// The statements of the query builder, the glance tree, the lookup list
// and the refine panel run on a small database and find the references
// they name; the recycle-bin and folder statements answer over the
// current tables.

#include <gtest/gtest.h>

#include "app/references/statements/current_table_statements.h"
#include "app/references/statements/glance.h"
#include "app/references/statements/lookup_list.h"
#include "app/references/statements/query_builder.h"
#include "app/references/statements/refine_search.h"
#include "app/references/text_search_query.h"
#include "app/references/tests/search_fixture_database_helpers.h"
#include "app/references/tests/search_fixture_lists.h"

namespace lumora::references {
namespace {

using testing::FixtureFieldMap;
using testing::FixtureToday;
using testing::TSearchFixtureDatabase;
using Ids = std::vector<int>;

// gtest builds a new fixture for every test, so each test gets its own database in a new temporary
// folder, and rows changed by one test never reach another.
class SearchStatementsDatabaseTest : public ::testing::Test {
 protected:
  TSearchFixtureDatabase db_;
};

// Each case runs its lines through buildQueryStatement with the fixture labels and today, 15 March
// 2024. For "Year is more than 1990", references 1 (1999), 2 (2001) and 4 (2010) match, 3 (1985)
// fails, and 5 has no year. Reference 4 is found even though it is in the recycle bin.
TEST_F(SearchStatementsDatabaseTest, QueryBuilder) {
  struct {
    std::vector<std::string> Lines;
    Ids Found;
  } const cases[] = {
      {{queryLine("Year", "is more than", "1990")}, {1, 2, 4}},
      // Both lines hold for one au_x row of the one join: one author twice.
      {{queryLine("Authors", "contains exactly", "Smith, J."), queryLine("Authors", "contains exactly", "Smith, J.")},
       {1, 4, 5}},
      {{queryLine("Title", "contains", "memory")}, {1, 2, 4}},
      {{queryLine("Date Created", "in the last 7 days", "")}, {1, 2, 4}},
      {{queryLine("Authors", "contains exactly", "O'Brien, J.")}, {2}},
      {{queryLine("Journal, Book etc.", "contains exactly", "Child's World"), queryLine("Year", "equals", "2001")}, {2}},
      {{queryLine("Title", "is (exactly)", "Sleep"), queryLine("Year", "is between", "1980 and 1990")}, {3}},
  };
  // For "in the last 7 days", references created on 15, 10 and 15 March (1, 2, 4) match, while 1
  // March (3) and 1 February (5) fall outside.
  for (const auto& c : cases) {
    const TQueryBuild build = buildQueryStatement(c.Lines, FixtureFieldMap(), FixtureToday());
    // The statement is printed on failure, so a mismatch shows the SQL that was built.
    EXPECT_EQ(db_.RefIDs(build.Statement), c.Found) << build.Statement;
  }
}

// The glance cases run against today, 15 March. "Within a Week" on Date Modified keeps 10 March
// (1) and 14 March (2) but not 1 March (3) or the NULL dates of 4 and 5. "uk" finds the 'UK' rows
// 3 and 5, and an empty retrieve value on Year_pub finds reference 5, whose year is NULL.
TEST_F(SearchStatementsDatabaseTest, GlanceAndLookup) {
  const TDay today = FixtureToday();
  struct {
    std::string Statement;
    Ids Found;
  } const cases[] = {
      {glanceStatement("Date Modified", "Within a Week", today), {1, 2}},
      {glanceStatement("Year Published", "> 1990", today), {1, 2, 4}},
      {glanceStatement("Author", "O'Brien, J.", today), {2}},
      {glanceStatement("Journal", "child's world", today), {2}},
      {glanceStatement("Subject", "cell's", today), {1, 2}},
      {glanceStatement("Country", "uk", today), {3, 5}},
      {glanceStatement("Miscellaneous", "Has Cross Links", today), {1, 1}},  // a row per link from it
      {glanceStatement("Miscellaneous", "Not Has Cross Links", today), {2, 3, 4, 5}},
      {glanceTopStatement("Unread"), {3}},
      {retrieveStatement("Year_pub", "", ReadIsoDate), {5}},
      {retrieveStatement("Authors", "O'Brien, J.", ReadIsoDate), {2}},
      {retrieveStatement("Date_created", "2024-03-15", ReadIsoDate), {1, 4}},
      {retrieveStatement("Publisher", "O'Reilly", ReadIsoDate), {2}},
      {findAllSubjectStatement("Cell's growth"), {1, 2}},
      {findAllJournalStatement("Child's World"), {2}},
      {findAllCrossLinkedStatement(1), {3}},
  };
  // Expected IDs are sorted because RefIDs sorts.
  for (const auto& c : cases) EXPECT_EQ(db_.RefIDs(c.Statement), c.Found) << c.Statement;
  // Smith, J. has three au_x rows, yet the result expects one row per author, in alphabetical
  // order; Column does not sort, so both the order and the single row must come from the statement
  // itself.
  EXPECT_EQ(db_.Column(findAllAuthorsStatement("Smith, J.; O'Brien, J."), "Author"),
            (std::vector<std::string>{"O'Brien, J.", "Smith, J."}));
}

// Counts per author across every reference are Doe 2 (refs 1, 3), O'Brien 1 (ref 2) and Smith 3
// (refs 1, 4, 5).
TEST_F(SearchStatementsDatabaseTest, LookupCurrentListCountsTheFolderOnly) {
  const std::string base = lookupStatement("Authors", "Authors").Statement;
  EXPECT_EQ(db_.Column(base, "Count Of *"), (std::vector<std::string>{"2", "1", "3"}));
  // The current list's statement, with folder 7, narrows the count to references 1 and 2. Doe,
  // O'Brien and Smith each then count once, while the author names keep their alphabetical order.
  const std::string narrowed = lookupCurrentListStatement(
      base,
      "select bib.Ref_ID, Priority, Title from bib where Deleted='' AND (Folder_ID = :Folder_ID) ORDER BY Ref_ID DESC",
      7);
  EXPECT_EQ(db_.Column(narrowed, "Author"), (std::vector<std::string>{"Doe, A.", "O'Brien, J.", "Smith, J."}));
  EXPECT_EQ(db_.Column(narrowed, "Count Of *"), (std::vector<std::string>{"1", "1", "1"}));
}

// Every case starts from the text search for "memory" over Title and Abstract, which matches
// references 1, 2 and 4. The refine conditions then cut that set down.
TEST_F(SearchStatementsDatabaseTest, RefineAndCalendar) {
  const auto refined = [](const TRefineInputs& inputs) {
    return refineStatement(BuildTextSearchQuery("memory", "bib", {"Title", "Abstract"}, false),
                           combineRefineConditions(inputs, ReadIsoDate));
  };
  // In the second case the empty folder and category values add no condition, and the date created
  // before 15 March leaves only reference 2 (10 March). In the third, "(Null)" picks the rows with
  // no country, 2 and 4.
  const TDay today = FixtureToday();
  struct {
    std::string Statement;
    Ids Found;
  } const cases[] = {
      {refined({"Folder", "F1", "Folder", "F2", "Date created", "", "="}), {1, 2}},
      {refined({"Folder", "", "Category", "", "Date created", "2024-03-15", "<"}), {2}},
      {refined({"Country", "(Null)", "Category", "", "Date created", "", "="}), {2, 4}},
      {refined({"Type of work", "Thesis", "Category", "", "Date created", "", "="}), {1}},
      {refined({"Author", "O'Brien", "Category", "", "Date created", "", "="}), {2}},
      {refined({"Journal / Secondary title", "Child's World", "Category", "Research_Methods", "Year published", "",
                "="}),
       {}},
      {calendarStatement(false, today, today), {1, 4}},
      {calendarStatement(false, today - 6, today), {2}},
  };
  // The last refine case needs reference 2's journal together with a Research_Methods category,
  // which only reference 1 has, so nothing is found.
  for (const auto& c : cases) EXPECT_EQ(db_.RefIDs(c.Statement), c.Found) << c.Statement;
  // Value-list statements are only checked to run without an engine error for each label.
  for (const char* label : {"Author", "Category", "Folder", "Keyword", "Country", "Date created", "Year published"}) {
    EXPECT_NO_THROW(db_.Exec(refineValueListStatement(label))) << label;
  }
}

// Reference 4 is the only row with Deleted 'T' and the only row in the deleted store, so both
// recycle statements return just it.
TEST_F(SearchStatementsDatabaseTest, RecycleBinAndFoldersOverCurrentTables) {
  EXPECT_EQ(db_.RefIDs(glanceTopStatement("Recycle Bin")), (Ids{4}));
  EXPECT_EQ(db_.RefIDs(dynamicTreeStatement("Deleted")), (Ids{4}));
  // Reference 1 is in folder 7 through bib and in folder 9 through link_rec, which makes it the
  // only one in two folders. Reference 3 has no Folder_ID, and reference 5's 99 names no folder
  // row.
  EXPECT_EQ(db_.RefIDs(glanceStatement("Miscellaneous", "In More than One Folder", FixtureToday())), (Ids{1}));
  EXPECT_EQ(db_.RefIDs(glanceStatement("Miscellaneous", "Not in Any Folder", FixtureToday())), (Ids{3, 5}));
  // Order matters here because Column keeps row order: the bib folder F1 comes before the linked
  // collection C9. Reference 3 gets no folders, since its only link is from another reference.
  EXPECT_EQ(db_.Column(FoldersOfReferenceStatement(1), "Folder"), (std::vector<std::string>{"F1", "C9"}));
  EXPECT_EQ(db_.Column(FoldersOfReferenceStatement(3), "Folder"), (std::vector<std::string>{}));
}

}  // namespace
}  // namespace lumora::references
