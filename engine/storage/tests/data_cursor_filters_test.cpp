// Cursor filters: the filter list, its errors, record-by-record filters,
// callback filters after the others, deleted records, clones and the
// upkeep after the cursor's own writes.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/filter.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_tree.h"

namespace lumora::testing {
namespace data_cursor_filters_test {

using namespace molvex;

// The record numbers the cursor shows, in its order.
std::vector<std::int32_t> Visible(TDataCursor& c) {
  // Collects the record numbers in cursor order, from a fresh start to Eof.
  std::vector<std::int32_t> out;
  c.SetToBegin();
  while (true) {
    // Move(1) from the start lands on the first visible record. Eof ends the walk, which also
    // covers an empty view.
    c.Move(1);
    if (c.Eof || (c.Bof && c.Eof)) break;
    out.push_back(c.GetCurrentRecordNumber());
  }
  return out;
}

// Adds a text-only filter without a callback. Activation is optional, so tests can add filters
// that stay inactive.
TFilter* AddText(TDataCursor& c, std::string_view text, bool activate = true) {
  TFilter* f = c.AddFilter({}, text, nullptr, true, false, true, true, false, false);
  if (activate) c.ActivateFilter(f);
  return f;
}

// Returns the engine error code, and the detail context if asked for, or 0 if nothing was raised.
// Other exception types propagate.
std::uint16_t ErrorOf(const std::function<void()>& action, std::string* detail = nullptr) {
  try {
    action();
  } catch (const EMolvexEngineError& e) {
    if (detail != nullptr) *detail = e.Context(ecDetail);
    return e.ErrorCode();
  }
  return 0;
}

class FiltersTest : public ::testing::Test {
 protected:
  // ID 1..10, Title "Title n", Year 1990 + n; records 3 and 8 deleted.
  void SetUp() override { Bench.CreateTable("t", CursorTableParams(), 10, {3, 8}); }
  TCursorBench Bench;
};

TEST_F(FiltersTest, ListLimitsAndErrors) {
  auto c = Bench.OpenCursor("t");
  std::vector<TFilter*> added;
  // Exactly 64 filters fit, and the 65th add raises INTERNALLIMIT.
  for (int i = 0; i < 64; ++i) added.push_back(AddText(*c, "Year > 1990", false));
  EXPECT_EQ(ErrorOf([&] { AddText(*c, "Year > 1990", false); }), MOLVEX_INTERNALLIMIT);
  c->DropFilter(added[5]);
  EXPECT_EQ(ErrorOf([&] { c->DropFilter(added[5]); }), MOLVEX_NOSUCHFILTER);
  EXPECT_EQ(ErrorOf([&] { c->ActivateFilter(added[5]); }), MOLVEX_NOSUCHFILTER);
  // nullptr drops every filter. Repeating it on an empty list raises nothing.
  c->DropFilter(nullptr);
  EXPECT_TRUE(c->Filters.empty());
  c->DropFilter(nullptr);  // nothing to drop: no error

  struct TCase {
    std::optional<std::string_view> Text;
    std::string Detail;  // empty: only the code is checked
  };
  // Every case must raise INVALIDFILTER. The detail text is compared only where the case gives
  // one, and std::nullopt passes no text at all.
  const TCase cases[] = {
      {"", "filter expression is empty"},
      {"   ", "filter expression is empty"},
      {"Year + 1", "filter expression must be a boolean expression"},
      {"Title", "filter expression must be a boolean expression"},
      {std::nullopt, "filter expression is invalid"},
      {"Year > 1990 Title", ""},  // text left over
      {"Nowhere = 1", ""},
      {"Year > ", ""},
  };
  for (const TCase& t : cases) {
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { c->AddFilter({}, t.Text, nullptr, true, false, true, true, false, false); }, &detail),
              MOLVEX_INVALIDFILTER)
        << (t.Text ? std::string(*t.Text) : "nil");
    if (!t.Detail.empty()) {
      EXPECT_EQ(detail, t.Detail);
    }
  }
  EXPECT_TRUE(c->Filters.empty()) << "a failed add leaves no filter";
}

TEST_F(FiltersTest, RecordByRecordFilterInBothOrders) {
  auto c = Bench.OpenCursor("t");
  // Years 1995 and up are records 5 to 10. Deleted record 8 and Title 6 drop out, leaving 5, 7, 9,
  // 10.
  TFilter* f = AddText(*c, "Year >= 1995 AND Title <> 'Title 6'");
  EXPECT_EQ(Visible(*c), (std::vector<std::int32_t>{5, 7, 9, 10}));
  EXPECT_EQ(c->GetRecordCount(), 4);
  c->SetIndexName("ByTitle");
  // Text order: "Title 10" sorts before "Title 5".
  EXPECT_EQ(Visible(*c), (std::vector<std::int32_t>{10, 5, 7, 9}));
  // Without the filter the count is the 8 undeleted records. ActivateFilter(nullptr) turns every
  // filter back on.
  c->DeactivateFilter(f);
  EXPECT_EQ(c->GetRecordCount(), 8);
  c->ActivateFilter(nullptr);
  EXPECT_EQ(c->GetRecordCount(), 4);
  // Constant first: the same condition.
  c->DropFilter(f);
  // Compared the other way round, 1995 <= Year also lets record 6 through: 5, 6, 7, 9, 10.
  AddText(*c, "1995 <= Year");
  EXPECT_EQ(c->GetRecordCount(), 5);
}

TEST_F(FiltersTest, ConditionWithoutColumnsReadsNoRecord) {
  auto c = Bench.OpenCursor("t");
  const std::int64_t before = c->FilterRecordReads;
  // Constant conditions are decided without reading a record, so FilterRecordReads does not move.
  TFilter* f = AddText(*c, "1 = 1");
  EXPECT_EQ(c->GetRecordCount(), 8);
  c->DropFilter(f);
  AddText(*c, "1 = 2");
  EXPECT_EQ(c->GetRecordCount(), 0);
  EXPECT_EQ(c->FilterRecordReads, before);
}

TEST_F(FiltersTest, AfterOthersCallbackSeesOnlyPassingRecordsAndDeletedStayHidden) {
  auto c = Bench.OpenCursor("t");
  std::vector<std::uint32_t> asked;
  // With the fifth argument true, which AddText leaves false, this callback filter runs after the
  // other filters and only sees records they pass.
  TFilter* last = c->AddFilter(
      [&](TDataCursor*, const std::uint8_t*, std::uint32_t n) {
        asked.push_back(n);
        return n != 6;
      },
      std::nullopt, nullptr, true, true, true, true, false, false);
  // Added later but placed before the afterOthers filter.
  TFilter* first = AddText(*c, "Year > 1993 OR NOT (Year > 1993)", false);
  ASSERT_EQ(c->Filters.front().get(), first);
  AddText(*c, "Year <= 1996", false);
  asked.clear();
  c->ActivateFilter(nullptr);
  // The callback is asked only about those records, and its rejection of 6 removes 6 from the
  // view.
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 2, 4, 5, 6}));
  EXPECT_EQ(Visible(*c), (std::vector<std::int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(last->OptimizeLevel, 0);
}

TEST_F(FiltersTest, CloneCopiesFiltersWithTheirState) {
  auto c = Bench.OpenCursor("t");
  AddText(*c, "Year > 1995");
  AddText(*c, "Year < 1998", false);
  // The clone copies each filter with its active flag. Dropping c's filters afterwards does not
  // touch d.
  auto d = c->Clone();
  ASSERT_EQ(d->Filters.size(), 2u);
  EXPECT_TRUE(d->Filters[0]->Active);
  EXPECT_FALSE(d->Filters[1]->Active);
  EXPECT_EQ(Visible(*d), (std::vector<std::int32_t>{6, 7, 9, 10}));
  c->DropFilter(nullptr);
  d->ActivateFilter(nullptr);
  EXPECT_EQ(Visible(*d), (std::vector<std::int32_t>{6, 7}));
}

TEST_F(FiltersTest, SetFilterExpressionReplacesTheTreeOfAnActiveFilter) {
  auto c = Bench.OpenCursor("t");
  TFilter* source = AddText(*c, "Year > 1998", false);
  TFilter* f = AddText(*c, "Year > 1990", false);
  // The tree is copied because the filter takes ownership of it, while source keeps its own tree.
  TExpToken* tree = CopyExpressionTree(source->Expression);
  // An inactive filter cannot take a new expression and raises NOSUCHFILTER.
  EXPECT_EQ(ErrorOf([&] { c->SetFilterExpression(tree, f); }), MOLVEX_NOSUCHFILTER) << "not active";
  c->ActivateFilter(f);
  EXPECT_EQ(c->GetRecordCount(), 8);
  c->SetFilterExpression(tree, f);  // the filter owns it now
  EXPECT_EQ(Visible(*c), (std::vector<std::int32_t>{9, 10}));
}

TEST_F(FiltersTest, OwnWritesKeepTheBitmapsWithoutRecomputing) {
  auto c = Bench.OpenCursor("t");
  // Year > 1995 passes 6, 7, 9, 10, a count of 4.
  TFilter* f = AddText(*c, "Year > 1995");
  const std::int64_t reads = c->FilterRecordReads;
  // A record that passes, and then one that stops passing, as the record
  // writes report them.
  std::vector<std::uint8_t> record(c->RecordSize, 0);
  c->SetToRecordNumber(1);
  std::memcpy(record.data(), c->CurrentRecord->GetBuffer(), c->RecordSize);
  std::int16_t year = 2000;
  c->SetFieldValue(3, record.data(), &year);
  // Reporting record 1 with year 2000 adds it to the filter bitmap, giving 5. Year 1990 takes it
  // back out, giving 4. Deleting 7 leaves 3.
  c->RecomputeBoundsAfterWrite(1, record.data());
  EXPECT_EQ(c->GetRecordCount(), 5);
  EXPECT_TRUE(f->Bitmap->IsSet(1));
  year = 1990;
  c->SetFieldValue(3, record.data(), &year);
  c->RecomputeBoundsAfterWrite(1, record.data());
  EXPECT_EQ(c->GetRecordCount(), 4);
  c->RecomputeBoundsAfterDelete(7);
  EXPECT_EQ(c->GetRecordCount(), 3);
  EXPECT_FALSE(f->Bitmap->IsSet(7));
  EXPECT_EQ(c->FilterRecordReads, reads) << "no record read again";
}

TEST_F(FiltersTest, DeletesThroughTheCursorKeepTheViewAndItsCount) {
  auto c = Bench.OpenCursor("t");
  AddText(*c, "Year > 1993");
  c->SetIndexNumber(kNoIndex);
  ASSERT_EQ(Visible(*c), (std::vector<std::int32_t>{4, 5, 6, 7, 9, 10}));
  // Positions the cursor on record n, reads it and deletes it through the cursor, passing a copy
  // of its bytes.
  auto remove = [&](std::int32_t n) {
    c->MoveToPhysicalRecord(n);
    c->ReadCurrentRecord(false);
    ASSERT_EQ(c->GetCurrentRecordNumber(), n);
    const std::uint8_t* bytes = c->CurrentRecord->GetBuffer();
    std::vector<std::uint8_t> row(bytes, bytes + c->RecordSize);
    c->DeleteRecord(row.data(), false);
  };
  // A record in the middle of the view and the last one.
  for (std::int32_t n : {5, 10}) remove(n);
  EXPECT_EQ(c->GetRecordCount(), 4);
  EXPECT_EQ(Visible(*c), (std::vector<std::int32_t>{4, 6, 7, 9}));
  // Without a filter the count is the table's active records.
  c->DropFilter(nullptr);
  // Six active records remain: 10, minus deleted 3 and 8, minus 5 and 10.
  EXPECT_EQ(c->GetRecordCount(), 6);
  remove(1);
  EXPECT_EQ(c->GetRecordCount(), 5);
  EXPECT_EQ(Visible(*c), (std::vector<std::int32_t>{2, 4, 6, 7, 9}));
  // A cursor that builds its view afresh agrees.
  auto fresh = Bench.OpenCursor("t");
  fresh->SetIndexNumber(kNoIndex);
  EXPECT_EQ(Visible(*fresh), (std::vector<std::int32_t>{2, 4, 6, 7, 9}));
}

}  // namespace data_cursor_filters_test
}  // namespace lumora::testing
