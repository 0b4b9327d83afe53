/*
 * Tests DatasetRows, which lets a grid read a dataset by zero-based row number, by attaching it
 * through a TDataSource to in-memory datasets filled by FillRows. Row r holds the record with ID r
 * + 1, and the dataset's RecNo is one-based, so row 150 is RecNo 151. The Attached helper wires
 * source and rows together and records resets and current-row reports, so each test can check both
 * values and events. The tests cover paged reads with and without a known record count, growth of
 * an uncounted list, current-row sync in both directions, bookmark selection, deferred refresh
 * under DisableControls, edits and whole-column reads.
 */
#include "platform/ui/model/grid/dataset_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset/dataset.h"
#include "platform/ui/model/tests/grid_fixture.h"

namespace lumora::ui {
namespace {

using testing::CountingDataSet;
using testing::FillRows;

// Sets the dataset on the source before handing the source to rows, so rows sees an open dataset
// as it attaches. The callbacks capture this, so the counters they bump are this object's own.
struct Attached {
  explicit Attached(TMemDataSet& ds) {
    source.SetDataSet(&ds);
    rows.SetDataSource(&source);
    rows.OnReset = [this] { ++resets; };
    rows.OnCurrentChanged = [this](int row) { current.push_back(row); };
  }
  // Members are destroyed in reverse order, so current and resets go before rows; detaching here
  // first keeps a late callback from touching counters that are already gone.
  ~Attached() { rows.SetDataSource(nullptr); }
  TDataSource source;
  DatasetRows rows;
  int resets = 0;
  std::vector<int> current;
};

// Text gives the ID column as a string; std::stoi throws on an empty string, so callers pass only
// rows that exist.
int IdOf(DatasetRows& rows, int row) { return std::stoi(rows.Text(row, "ID")); }

TEST(DatasetRows, LargeListReadsOnlyThePagesShown) {
  // Runs the same checks once with a known record count and once as a cursor that only knows the
  // rows it has read.
  for (bool unknownCount : {false, true}) {
    SCOPED_TRACE(unknownCount ? "cursor without count" : "counted");
    CountingDataSet ds;
    FillRows(ds, 20000);
    ds.UnknownRecordCount = unknownCount;
    Attached a(ds);
    // Zeroed after attaching so the count covers only the reads the grid's first screen makes, not
    // FillRows' writes or the attach.
    ds.reads = 0;
    // First screen.
    if (unknownCount) {
      // Without a count only the first page is known, so RowCount is one page and CanFetchMore
      // says more may follow.
      EXPECT_EQ(a.rows.RowCount(), DatasetRows::kPageRows);
      EXPECT_TRUE(a.rows.CanFetchMore());
    } else {
      EXPECT_EQ(a.rows.RowCount(), 20000);
    }
    for (int r = 0; r < 30; ++r) EXPECT_EQ(IdOf(a.rows, r), r + 1);
    // The bound allows three pages of rows with three fields each, far below the 20000 rows a full
    // scan would read.
    EXPECT_LE(ds.reads, 3 * DatasetRows::kPageRows * 3);
    // Jump to the end and to the middle: a known count jumps there; a
    // cursor grows by loading all once.
    if (unknownCount) {
      // A cursor has no row 19999 until every row is counted, so it loads everything once before
      // the jumps.
      a.rows.LoadAll();
      EXPECT_EQ(a.rows.RowCount(), 20000);
      EXPECT_FALSE(a.rows.CanFetchMore());
    }
    ds.reads = 0;
    // Three scattered reads may load at most one page each, which shows a jump does not walk the
    // rows in between.
    long before = a.rows.PagesRead();
    EXPECT_EQ(IdOf(a.rows, 19999), 20000);
    EXPECT_EQ(IdOf(a.rows, 10050), 10051);
    EXPECT_EQ(IdOf(a.rows, 10000), 10001);
    EXPECT_LE(a.rows.PagesRead() - before, 3);
    EXPECT_LE(ds.reads, 3L * 3 * DatasetRows::kPageRows);
    // The page cache stays bounded however far the reads jump.
    EXPECT_LE(a.rows.CachedPages(), DatasetRows::kCachedPages);
    // A row one past the end gives empty text instead of throwing.
    EXPECT_EQ(a.rows.Text(20000, "ID"), "");
    // Reads leave the dataset where it was and report nothing.
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    // Either no current row was reported or the last one was row 0; background reads never report
    // a move.
    EXPECT_TRUE(a.current.empty() || a.current.back() == 0);
    EXPECT_EQ(a.resets, 0);
  }
}

TEST(DatasetRows, CursorCountGrowsPageByPage) {
  TMemDataSet ds;
  FillRows(ds, 250);
  ds.UnknownRecordCount = true;
  Attached a(ds);
  std::vector<std::pair<int, int>> grown;
  // Set before the first RowCount, so the {0, 100} entry shows the first page is loaded by that
  // call.
  a.rows.OnCountGrown = [&](int o, int n) { grown.emplace_back(o, n); };
  EXPECT_EQ(a.rows.RowCount(), 100);
  EXPECT_EQ(a.rows.FetchMore(), 100);
  // FetchMore returns the rows it added: 100 then 50, for 250 in all; once exhausted it returns 0
  // and reports nothing.
  EXPECT_EQ(a.rows.FetchMore(), 50);
  EXPECT_FALSE(a.rows.CanFetchMore());
  EXPECT_EQ(a.rows.FetchMore(), 0);
  EXPECT_EQ(a.rows.RowCount(), 250);
  EXPECT_EQ(grown, (std::vector<std::pair<int, int>>{{0, 100}, {100, 200}, {200, 250}}));

  // Load all counts exactly, on and off page boundaries, from any start.
  for (int n : {1, 99, 100, 101, 200, 201}) {
    for (bool readFirst : {false, true}) {
      TMemDataSet c;
      FillRows(c, n);
      c.UnknownRecordCount = true;
      Attached l(c);
      // Loading the first page beforehand checks that LoadAll also counts correctly from a partly
      // read list.
      if (readFirst) l.rows.Text(0, "ID");
      l.rows.LoadAll();
      EXPECT_EQ(l.rows.RowCount(), n) << n;
      EXPECT_EQ(l.rows.Text(n - 1, "ID"), std::to_string(n)) << n;
      EXPECT_EQ(l.rows.Text(n, "ID"), "") << n;
    }
  }

  // An empty cursor reports zero rows and nothing to fetch.
  TMemDataSet empty;
  FillRows(empty, 0);
  empty.UnknownRecordCount = true;
  Attached e(empty);
  EXPECT_EQ(e.rows.RowCount(), 0);
  EXPECT_FALSE(e.rows.CanFetchMore());
}

TEST(DatasetRows, CurrentRowFollowsBothWays) {
  TMemDataSet ds;
  FillRows(ds, 300);
  Attached a(ds);
  EXPECT_EQ(a.rows.CurrentRow(), 0);
  // Row 150 is RecNo 151; the move is also reported back as row 150.
  ASSERT_TRUE(a.rows.SetCurrentRow(150));
  EXPECT_EQ(ds.RecNo(), 151);
  EXPECT_EQ(a.current.back(), 150);
  // Moves made on the dataset itself reach the grid as current-row reports, 150 + 5 giving 155.
  ds.MoveBy(5);
  EXPECT_EQ(a.current.back(), 155);
  ds.Last();
  EXPECT_EQ(a.current.back(), 299);
  // Row 300 is past the last of 300 rows, so the move is refused.
  EXPECT_FALSE(a.rows.SetCurrentRow(300));
}

TEST(DatasetRows, SelectionKeepsOrderAndSurvivesRefresh) {
  TMemDataSet ds;
  FillRows(ds, 20);
  Attached a(ds);
  EXPECT_EQ(a.rows.SelectedCount(), 0);
  // Selection keeps click order: rows 7, 3 and 5 hold IDs 8, 4 and 6, in that order.
  for (int row : {7, 3, 5}) a.rows.ToggleSelected(row);
  // Reads IDs by moving the dataset to each stored bookmark, so it checks what the bookmarks point
  // at, not row numbers.
  auto ids = [&] {
    std::vector<int> out;
    std::vector<TBookmark> selection = a.rows.Selection();
    for (const auto& b : selection) {
      ds.GotoBookmark(b);
      out.push_back(ds.FieldByName("ID")->AsInteger());
    }
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<int>{8, 4, 6}));
  // Refresh resets the grid, yet the bookmarks still find the same records.
  ds.Refresh();
  EXPECT_GE(a.resets, 1);
  EXPECT_EQ(ids(), (std::vector<int>{8, 4, 6}));
  EXPECT_TRUE(a.rows.IsSelected(3));
  EXPECT_FALSE(a.rows.IsSelected(4));
  // A selected record that goes drops out.
  ds.SetRecNo(4);
  ds.Delete();
  EXPECT_EQ(ids(), (std::vector<int>{8, 6}));
  // Ctrl-click again deselects; Shift-click takes the range from the anchor.
  a.rows.ToggleSelected(6);  // ID 8 now at row 6
  EXPECT_EQ(ids(), (std::vector<int>{6}));
  // Select replaces the selection and sets the anchor, so the range 10..12 gives three rows, not
  // four with ID 6.
  a.rows.Select(10);
  a.rows.SelectRange(12);
  EXPECT_EQ(a.rows.SelectedCount(), 3);
  // Nineteen, because one of the twenty records was deleted.
  a.rows.SelectAll();
  EXPECT_EQ(a.rows.SelectedCount(), 19);
  a.rows.ClearSelection();
  EXPECT_EQ(a.rows.SelectedCount(), 0);
}

TEST(DatasetRows, DisabledControlsRefreshOnceAfterTheLastEnable) {
  TMemDataSet ds;
  FillRows(ds, 500);
  Attached a(ds);
  a.rows.Text(250, "ID");
  // Disabling is nested: the first enable leaves one level held and must not reset; only the last
  // enable gives exactly one reset.
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  a.rows.Text(450, "ID");  // a read while the caller holds the controls
  ds.EnableControls();
  EXPECT_EQ(a.resets, 0);
  ds.EnableControls();
  EXPECT_EQ(a.resets, 1);
  // Our own reads do not refresh anything.
  a.rows.Text(350, "ID");
  EXPECT_EQ(a.resets, 1);
}

// Row 4 is RecNo 5. Each SetText posts through the dataset, so BeforePost fires once per write,
// twice in all.
TEST(DatasetRows, EditsGoThroughTheDataset) {
  TMemDataSet ds;
  FillRows(ds, 10);
  std::vector<std::string> events;
  ds.BeforePost = [&](TDataSet*) { events.push_back("BeforePost"); };
  Attached a(ds);
  std::vector<int> changed;
  a.rows.OnRowChanged = [&](int row) { changed.push_back(row); };
  for (const char* value : {"False", "T"}) {
    a.rows.SetText(4, "Mark", value);
    EXPECT_EQ(a.rows.Text(4, "Mark"), value);
    ds.SetRecNo(5);
    EXPECT_EQ(ds.FieldByName("Mark")->AsString(), value);
  }
  EXPECT_EQ(events.size(), 2u);
  // A failing post is cancelled and the error reaches the caller.
  ds.BeforePost = [](TDataSet*) { throw std::runtime_error("refused"); };
  EXPECT_THROW(a.rows.SetText(4, "Mark", "X"), std::runtime_error);
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(a.rows.Text(4, "Mark"), "T");
}

TEST(DatasetRows, ReadColumnRefusesUncountedListsPastTheLimit) {
  TMemDataSet ds;
  FillRows(ds, 450);
  Attached a(ds);
  std::vector<std::string> values;
  // With a known count of 450 rows the limit of 100 is not applied and the whole column is read.
  ASSERT_TRUE(a.rows.ReadColumn("Mark", values, 100));
  EXPECT_EQ(values.size(), 450u);
  ds.UnknownRecordCount = true;
  ds.Refresh();
  // Without a count, a limit of 200 below the 450 rows refuses, while a limit of 1000 reads them
  // all.
  EXPECT_FALSE(a.rows.ReadColumn("Mark", values, 200));
  EXPECT_TRUE(a.rows.ReadColumn("Mark", values, 1000));
  EXPECT_EQ(values.size(), 450u);
  EXPECT_EQ(ds.RecNo(), -1);
  // The cursor is back on the first record after the column read.
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
}

}  // namespace
}  // namespace lumora::ui
