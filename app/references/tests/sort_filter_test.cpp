// The sort text and the return after a sort (over a fake list), the
// filter conditions applied to a query over the search fixture, the
// filter history and the go-to searches.

#include "app/references/statements/sort_filter.h"

#include <gtest/gtest.h>

#include "app/references/tests/search_fixture_database_helpers.h"
#include "app/references/tests/search_fixture_lists.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"

namespace lumora::references {
namespace {

using testing::FixtureFieldMap;

// sortItems maps field names to display names through the fixture's map. "None" comes first,
// "Year_pub" shows as "Year", and a name the map lacks ("Missing") is dropped. Year and Date
// Created default to descending, while Title defaults to ascending.
TEST(SortTest, ItemsAndDefaults) {
  EXPECT_EQ(sortItems({"Year_pub", "Title", "Missing"}, FixtureFieldMap()),
            (std::vector<std::string>{"None", "Title", "Year"}));
  EXPECT_FALSE(sortDefaultAscending("Year"));
  EXPECT_FALSE(sortDefaultAscending("Date Created"));
  EXPECT_TRUE(sortDefaultAscending("Title"));
}

// Each level is a display name and an ascending flag. An empty level counts as None and is
// skipped, and display names map back to field names, so "Year" becomes "Year_pub". When every
// level is None, the third argument, the current text, comes back as it is.
TEST(SortTest, SortText) {
  struct {
    std::vector<TSortLevel> Levels;
    const char* Text;
  } const cases[] = {
      {{{"Title", true}, {"Year", false}, {}}, "Title ASC , Year_pub DESC "},
      {{{"Year", false}, {}, {}}, "Year_pub DESC"},
      {{{}, {}, {}}, "Authors ASC "},  // all None keeps the old text
      {{{}, {"Title", true}, {}}, "Title ASC "},
  };
  for (const auto& c : cases) EXPECT_EQ(sortText(c.Levels, FixtureFieldMap(), "Authors ASC "), c.Text);
}

// Stands in for the list. Reopen moves to reference "1", and FindFirst lands on "500" only when
// the last filter set was "ref_ID = 500". FindFirst reads filters_.back(), so SetFilterText must
// be called before it.
class FakeList : public TSortList {
 public:
  explicit FakeList(int rows) : rows_(rows) {}
  std::string CurrentRefId() override { return current_; }
  int RowCount() override { return rows_; }
  void Reopen() override { current_ = "1"; }
  void SetFilterText(const std::string& text) override { filters_.push_back(text); }
  bool FindFirst() override {
    if (filters_.back() == "ref_ID = 500") current_ = "500";
    return true;
  }
  std::string current_ = "500";
  std::vector<std::string> filters_;

 private:
  int rows_;
};

// With 999 rows, applySort filters on the current reference, finds it, and then clears the filter
// with an empty text, so reference 500 stays current. At 1000 rows it returns false, sets no
// filter and leaves the list on the row Reopen chose.
TEST(SortTest, ReturnsToCurrentReferenceOnlyInSmallLists) {
  FakeList small(999);
  EXPECT_TRUE(applySort(small, "Title ASC "));
  EXPECT_EQ(small.current_, "500");
  EXPECT_EQ(small.filters_, (std::vector<std::string>{"ref_ID = 500", ""}));
  FakeList large(1000);
  EXPECT_FALSE(applySort(large, ""));
  EXPECT_EQ(large.current_, "1");
  EXPECT_TRUE(large.filters_.empty());
}

// Each call appends one condition to the given text, joined by AND with a leading blank. Text
// values have inner quotes doubled, and the plain Title value gets a trailing '*'. The O'Brien
// input, whose last field is false, and the date get no '*'. A range input with an empty start
// gives only the upper bound. A non-numeric year, or a range bound carrying SQL, is refused with
// kFilterYearMessage, and the text comes back unchanged.
TEST(FilterTest, AddBuildsConditions) {
  TFilterInput year{false, "1999"};
  TFilterAddition a = filterAdd("", "Year_Pub", year);
  EXPECT_EQ(a.Text, " (Year_Pub = 1999)");
  a = filterAdd(a.Text, "Title", TFilterInput{false, "mem"});
  EXPECT_EQ(a.Text, " (Year_Pub = 1999) AND (Title = 'mem*')");
  EXPECT_EQ(filterAdd("", "Year_Pub", TFilterInput{true, "", "1990", "2000"}).Text,
            " (Year_Pub >= 1990) AND (Year_Pub <= 2000)");
  EXPECT_EQ(filterAdd("", "Authors", TFilterInput{false, "O'Brien", "", "", false}).Text, " (Authors = 'O''Brien')");
  EXPECT_EQ(filterAdd("", "Date_Created", TFilterInput{false, "2024-03-15"}).Text, " (Date_Created = '2024-03-15')");
  EXPECT_EQ(filterAdd("", "Title", TFilterInput{true, "", "", "M"}).Text, " (Title <= 'M')");
  for (const TFilterInput& bad : {TFilterInput{false, "19x9"}, TFilterInput{true, "", "1990", "2000) OR (1=1"}}) {
    const TFilterAddition refused = filterAdd(" (Title = 'a*')", "Year_Pub", bad);
    EXPECT_EQ(refused.Message, kFilterYearMessage);
    EXPECT_EQ(refused.Text, " (Title = 'a*')");
  }
  EXPECT_TRUE(filterUsesRange("Year"));
  EXPECT_FALSE(filterUsesRange("Title"));
}

class FilterDatabaseTest : public ::testing::Test {
 protected:
  FilterDatabaseTest() {
    list_.SetDatabaseName(db_.Name());
    list_.SetSQLText("select * from bib");
    list_.Open();
  }
  // Walks the query from First to Eof, so the cursor is left at the end.
  std::vector<int> Shown() {
    std::vector<int> ids;
    for (list_.First(); !list_.Eof(); list_.Next()) ids.push_back(list_.FieldByName("Ref_ID")->AsInteger());
    return ids;
  }
  testing::TSearchFixtureDatabase db_;
  molvex::TMolvexQuery list_;
  std::vector<std::string> history_;
  std::string refFilter_;
};

// applyFilter records each applied text in refFilter_. clearFilter empties it and shows all five
// fixture rows again, and applying an empty text returns false.
TEST_F(FilterDatabaseTest, ApplyShowsMatchingRows) {
  struct {
    std::string Text;
    std::vector<int> Ids;
  } const cases[] = {
      {filterAdd("", "Year_Pub", {false, "1999"}).Text, {1}},
      {filterAdd("", "Title", {false, "mem"}).Text, {2}},  // case-insensitive partial match
      {filterAdd("", "Year_Pub", {true, "", "1990", "2001"}).Text, {1, 2}},
      {filterAdd("", "Authors", {false, "O'Brien, J.", "", "", false}).Text, {2}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(applyFilter(list_, c.Text, false, history_, refFilter_));
    EXPECT_EQ(Shown(), c.Ids) << c.Text;
    EXPECT_EQ(refFilter_, c.Text);
  }
  clearFilter(list_, refFilter_);
  EXPECT_EQ(Shown().size(), 5u);
  EXPECT_EQ(refFilter_, "");
  EXPECT_FALSE(applyFilter(list_, "", false, history_, refFilter_));
}

// The same text applied twice gives two history entries. trimFilterHistory keeps the first twenty,
// so the front entry survives.
TEST_F(FilterDatabaseTest, HistoryKeepsRepeatsAndTrimsToTwenty) {
  applyFilter(list_, " (Year_Pub = 1999)", false, history_, refFilter_);
  applyFilter(list_, " (Year_Pub = 1999)", false, history_, refFilter_);
  EXPECT_EQ(history_.size(), 2u);
  history_.assign(21, "x");
  history_.front() = "newest";
  trimFilterHistory(history_);
  EXPECT_EQ(history_.size(), 20u);
  EXPECT_EQ(history_.front(), "newest");
}

// A find that succeeds returns an empty message and leaves the cursor on the match, reference 2. A
// failed find returns a message chosen by direction and puts back the filter recorded in
// refFilter_.
TEST_F(FilterDatabaseTest, FindRestoresAppliedFilterWhenNothingFound) {
  applyFilter(list_, " (Year_Pub >= 1990)", false, history_, refFilter_);
  EXPECT_EQ(filterFind(list_, " (Year_Pub = 2001)", false, TFilterFind::First, refFilter_), "");
  EXPECT_EQ(list_.FieldByName("Ref_ID")->AsInteger(), 2);
  EXPECT_EQ(filterFind(list_, " (Year_Pub = 1800)", false, TFilterFind::First, refFilter_), kNoRecordMessage);
  EXPECT_EQ(filterFind(list_, " (Year_Pub = 1800)", false, TFilterFind::Prior, refFilter_), kNoPreviousRecordMessage);
  EXPECT_EQ(list_.Filter(), refFilter_);
}

}  // namespace
}  // namespace lumora::references
