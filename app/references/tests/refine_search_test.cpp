// The Search tab: the fast run, refine value lists and conditions, the
// calendar and the fixed statements.

#include "app/references/statements/refine_search.h"

#include <gtest/gtest.h>

#include "app/references/references_state.h"
#include "app/references/tests/search_fixture_lists.h"
#include "app/references/text_search_query.h"
#include "platform/data/strings.h"
#include "platform/sys/install_paths.h"

namespace lumora::references {
namespace {

using testing::FixtureToday;

// The text search over bib with Title and Abstract text-indexed.
class TFixtureTextSearch : public ITextSearchQueryBuilder {
 public:
  // Forwards to the real text-search builder with Title and Abstract as the indexed fields, so the
  // statements match a database with those two text indexes.
  std::string BuildTextSearchQuery(std::string_view phrase, const std::string& table, bool andAcross) override {
    return references::BuildTextSearchQuery(phrase, table, {"Title", "Abstract"}, andAcross);
  }
};

// fastSearchRun takes the typed text, the history, the state, a builder and a callback that runs
// the statement; here the callback only records what would run.
TEST(RefineSearchTest, FastSearchRunAndHistory) {
  TFixtureTextSearch builder;
  TReferencesState state;
  TStringList history;
  std::vector<std::string> ran;
  const TRunStatement run = [&](const std::string& s) { ran.push_back(s); };
  // An empty search returns a message for the user, runs nothing and leaves the history untouched.
  EXPECT_EQ(fastSearchRun("", history, state, builder, run), "Please enter your search string first.");
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(history.Count(), 0);
  // Twenty-one older entries fill the history before the search.
  for (int i = 0; i < 21; ++i) history.Add("old " + std::to_string(i));
  EXPECT_EQ(fastSearchRun("memory", history, state, builder, run), "");
  EXPECT_EQ(state.HitWords, "memory");
  ASSERT_EQ(ran.size(), 1u);
  // Without andAcross the phrase may match in either field, joined by OR.
  EXPECT_EQ(ran[0], "SELECT bib.* FROM 'bib' WHERE (TEXTSEARCH('memory' IN 'Title') OR TEXTSEARCH('memory' IN 'Abstract'))");
  // The new search goes to the front of the history.
  EXPECT_EQ(history[0], "memory");
  EXPECT_EQ(history.Count(), 21);  // the 21st entry went; the file's older 22nd stays for the search box rule
}

// addQueryCond turns a refine field, value and comparison into one condition. Author fields become
// textsearch over their columns, text values are quoted with apostrophes doubled, and "(Null)"
// becomes a null test only when it is the whole value. Dates go through the given parser. An
// unparsable date, a year that is not a number, or an unknown field gives an empty condition, and
// for dates and years "(Null)" yields "= null" whatever comparison was chosen.
TEST(RefineSearchTest, Conditions) {
  struct {
    const char* Label;
    const char* Value;
    const char* Comparison;
    const char* Condition;
  } const cases[] = {
      {"Author", "O'Brien", "=", "textsearch('O''Brien' IN Authors)"},
      {"Translator", "Lee", "=", "textsearch('Lee' IN Quat_authors)"},
      {"Country", "(Null)", "=", "Country = Null"},
      {"Country", "x'(Null)'", "=", "Country = 'x''(Null)'''"},
      {"Type of work", "Thesis", "=", "Type_work = 'Thesis'"},
      {"Journal / Secondary title", "Child's", "=", "Sec_title = 'Child''s'"},
      {"Date created", "2024-03-15", "<", "Date_created<'2024-03-15'"},
      {"Date published", "(Null)", ">", "Date_pub = null"},
      {"Date modified", "not a date", "=", ""},
      {"Year published", "1999", ">", "Year_pub>1999"},
      {"Year published", "1999 or 1=1", ">", ""},
      {"Year published", "(Null)", "=", "Year_pub = null"},
      {"Unknown", "x", "=", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addQueryCond(c.Label, c.Value, c.Comparison, ReadIsoDate), c.Condition) << c.Label << " " << c.Value;
  }
}

// TRefineInputs holds two field and value picks, then the date field, date value and comparison.
// Two picks on the same field are ORed in brackets, and that condition is ANDed in front of the
// fast-search text condition.
TEST(RefineSearchTest, CombinedRefine) {
  TFixtureTextSearch builder;
  TReferencesState state;
  std::vector<std::string> ran;
  const TRunStatement run = [&](const std::string& s) { ran.push_back(s); };
  TRefineInputs inputs{"Folder", "F1", "Folder", "F2", "Date created", "", "="};
  EXPECT_EQ(combineQueryCond(inputs, "memory", state, builder, ReadIsoDate, run), "");
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0],
            "SELECT bib.* FROM 'bib' WHERE (Folder = 'F1' OR Folder = 'F2') AND ((TEXTSEARCH('memory' IN 'Title') OR "
            "TEXTSEARCH('memory' IN 'Abstract')))");
  EXPECT_EQ(state.HitWords, "memory");

  // Picks on different fields are joined with AND, and Category matches by textsearch over
  // Categories.
  inputs = {"Folder", "F1", "Category", "Cats", "Date created", "2024-03-15", ">"};
  EXPECT_EQ(combineRefineConditions(inputs, ReadIsoDate),
            "Folder = 'F1' AND textsearch('Cats' IN Categories) AND Date_created>'2024-03-15'");
  // Empty picks drop out, leaving only the date condition.
  inputs = {"Folder", "", "Category", "", "Date created", "2024-03-15", "="};
  EXPECT_EQ(combineRefineConditions(inputs, ReadIsoDate), "Date_created='2024-03-15'");
  // An empty condition leaves the statement as it is; otherwise WHERE and the condition are
  // appended.
  EXPECT_EQ(refineStatement("SELECT bib.* FROM 'bib' WHERE (a)", ""), "SELECT bib.* FROM 'bib' WHERE (a)");
  EXPECT_EQ(refineStatement("SELECT bib.* FROM 'bib'", "x = 1"), "SELECT bib.* FROM 'bib' WHERE x = 1");

  // Refining needs fast-search text; with none, a message comes back and no statement runs.
  EXPECT_EQ(combineQueryCond(inputs, "", state, builder, ReadIsoDate, run),
            "Please run fast search first before applying refine condition.");
  EXPECT_EQ(ran.size(), 1u);
}

// The value-list statements read the distinct authors, the References folders, or the years newest
// first; an unknown field has none.
TEST(RefineSearchTest, ValueLists) {
  EXPECT_EQ(refineValueListStatement("Series editor"), "select distinct Author from au_x");
  EXPECT_EQ(refineValueListStatement("Folder"), "select Folder from folder where Fld_type = 'References'");
  EXPECT_EQ(refineValueListStatement("Year published"), "select distinct Year_pub from bib order by Year_pub DESC");
  EXPECT_EQ(refineValueListStatement("Nothing"), "");
  // With the flag false, each empty value shows as "(Null)" and an empty entry is appended; with
  // it true, an empty entry leads the values.
  EXPECT_EQ(refineValueEntries({"USA", ""}, false), (std::vector<std::string>{"USA", "(Null)", ""}));
  EXPECT_EQ(refineValueEntries({"2024-03-15"}, true), (std::vector<std::string>{"", "2024-03-15"}));
}

// calendarStatement uses Date_modified when its flag is set and Date_created otherwise; a single
// day gives equality and a span gives strict bounds on both ends.
TEST(RefineSearchTest, CalendarAndFixedStatements) {
  const TDay day = FixtureToday();
  EXPECT_EQ(calendarStatement(false, day, day), "select bib.* from bib where Date_created = '2024-03-15'");
  EXPECT_EQ(calendarStatement(true, day - 2, day),
            "select bib.* from bib where (Date_modified > '2024-03-13') AND (Date_modified < '2024-03-15')");
  // The marks statements take the day as a named parameter and keep only rows whose Deleted is
  // empty.
  EXPECT_EQ(calendarMarksStatement(false),
            "select Date_created from bib where Date_created=:Date_created AND Deleted=''");
  EXPECT_EQ(calendarMarksStatement(true),
            "select Date_modified from bib where Date_modified=:Date_modified AND Deleted=''");
  // "All" lists the whole table; "Saved Queries" has no fixed statement.
  EXPECT_EQ(dynamicTreeStatement("All"), "select bib.* from bib");
  EXPECT_EQ(dynamicTreeStatement("Saved Queries"), "");
  // With both install paths pointing at a directory that does not exist and the flag false, a
  // filter starting with the head comes back unchanged.
  const sys::InstallPaths paths("/nonexistent", "/nonexistent");
  const std::string filter = std::string(kAdvancedSearchHead) + " and Title LIKE '%a%'";
  EXPECT_EQ(advancedSearchStatement(filter, false, paths), filter);
}

}  // namespace
}  // namespace lumora::references
