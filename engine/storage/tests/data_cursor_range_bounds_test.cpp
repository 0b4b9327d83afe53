// Range bounds on demand: a cursor's count, sequence numbers, positions by
// number, finds and steps inside a range agree with a sorted list, read in
// any order after SetRange, after the cursor's own writes inside and
// outside the range, after another cursor's writes, and after ResetRange,
// with and without a filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"

namespace molvex {
namespace data_cursor_range_bounds_test {

using lumora::testing::LayOutFields;
using lumora::testing::MakeField;
using lumora::testing::MakeIndexDesc;
using lumora::testing::PutInteger;
using lumora::testing::TCursorBench;

// Key (integer, unique primary index) and Number (integer, the non-unique
// "ByNumber", with or without key counts).
TTableCreateParams RangeTableParams(bool noCounts) {
  TTableCreateParams params;
  params.Fields = {MakeField(0, "Key", dtInteger), MakeField(0, "Number", dtInteger)};
  LayOutFields(params.Fields);
  params.PrimaryIndex = MakeIndexDesc(params.Fields, "", {1}, true);
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByNumber", {2}, false));
  params.SecondaryIndexes.back().SetNoCounts(noCounts);
  return params;
}

struct TRow {
  std::int32_t Key = 0;
  std::int32_t Number = 0;
  std::int32_t Id = 0;
};

// What the cursor should show: the rows whose indexed value lies in the
// range, in the index's order (a non-unique key ends with the record id).
struct TOracle {
  std::vector<TRow> Rows;
  bool ByNumber = true;
  std::optional<std::pair<std::int32_t, std::int32_t>> Range;
  // The filter "Number <> 7 AND Key > 200" while it is active.
  bool Filtered = false;

  std::int32_t ValueOf(const TRow& row) const { return ByNumber ? row.Number : row.Key; }
  std::vector<TRow> View() const {
    std::vector<TRow> view;
    for (const TRow& row : Rows) {
      if (Filtered && !(row.Number != 7 && row.Key > 200)) continue;
      if (!Range || (ValueOf(row) >= Range->first && ValueOf(row) <= Range->second)) view.push_back(row);
    }
    std::sort(view.begin(), view.end(), [this](const TRow& a, const TRow& b) {
      return ValueOf(a) != ValueOf(b) ? ValueOf(a) < ValueOf(b) : a.Id < b.Id;
    });
    return view;
  }
  std::size_t IndexOfId(std::int32_t id) const {
    for (std::size_t i = 0; i < Rows.size(); ++i) {
      if (Rows[i].Id == id) return i;
    }
    return Rows.size();
  }
};

class RangeBoundsTest : public ::testing::TestWithParam<bool> {
 protected:
  std::vector<std::uint8_t> RecordOf(TDataCursor& c, std::int32_t key, std::int32_t number) {
    std::vector<std::uint8_t> record(c.RecordSize, 0);
    c.InitRecord(record.data());
    c.SetFieldValue(1, record.data(), &key);
    c.SetFieldValue(2, record.data(), &number);
    return record;
  }
  TRow RowOf(TDataCursor& c, const std::uint8_t* record) {
    TRow row;
    bool isNull = false;
    c.GetFieldValue(1, record, &row.Key, isNull);
    c.GetFieldValue(2, record, &row.Number, isNull);
    row.Id = TDataCursor::GetRecordId(record);
    return row;
  }
  // The current record's row; Id 0 without one.
  TRow Current(TDataCursor& c) {
    std::vector<std::uint8_t> record(c.RecordSize, 0);
    if (c.GetCurrentRecord(record.data(), false) != 0) return {};
    return RowOf(c, record.data());
  }

  TCursorBench Bench;
};

TEST_P(RangeBoundsTest, CountsSequenceNumbersAndPositionsMatchASortedList) {
  const bool noCounts = GetParam();
  std::mt19937 random(noCounts ? 29 : 17);
  constexpr int kRecords = 120;
  const TTableCreateParams params = RangeTableParams(noCounts);
  Bench.CreateTable("r", params, kRecords, [&](std::uint8_t* record, int n) {
    PutInteger(params.Fields[0], record, 10 * n);
    PutInteger(params.Fields[1], record, static_cast<std::int32_t>(random() % 40));
  });
  auto c = Bench.OpenCursor("r");
  auto other = Bench.OpenCursor("r");
  TOracle oracle;
  {
    std::vector<std::uint8_t> record(c->RecordSize, 0);
    c->SetToBegin();
    while (c->GetNextRecord(record.data()) == 0) oracle.Rows.push_back(RowOf(*c, record.data()));
  }
  ASSERT_EQ(oracle.Rows.size(), std::size_t{kRecords});
  c->SetIndexName("ByNumber");
  std::int32_t nextKey = 10 * kRecords + 5;

  auto checkCount = [&](const char* where) {
    ASSERT_EQ(c->GetRecordCount(), static_cast<std::int32_t>(oracle.View().size())) << where;
  };
  auto checkScan = [&](const char* where) {
    const std::vector<TRow> view = oracle.View();
    std::vector<std::uint8_t> record(c->RecordSize, 0);
    c->SetToBegin();
    std::size_t i = 0;
    while (c->GetNextRecord(record.data()) == 0) {
      ASSERT_LT(i, view.size()) << where;
      ASSERT_EQ(TDataCursor::GetRecordId(record.data()), view[i].Id) << where << " at " << i;
      // Sequence numbers are the index's, not the filter's.
      if (!oracle.Filtered) ASSERT_EQ(c->GetSequenceNumber(), static_cast<std::int32_t>(i + 1)) << where;
      ++i;
    }
    ASSERT_EQ(i, view.size()) << where;
  };
  auto checkPosition = [&](const char* where) {
    const std::vector<TRow> view = oracle.View();
    if (view.empty()) {
      EXPECT_FALSE(c->SetToRecordNumber(1)) << where;
      EXPECT_TRUE(c->Bof && c->Eof) << where;
      EXPECT_EQ(c->GetCurrentRecordNumber(), 0) << where;
      return;
    }
    const auto k = static_cast<std::int32_t>(random() % view.size()) + 1;
    ASSERT_TRUE(c->SetToRecordNumber(k)) << where;
    ASSERT_EQ(Current(*c).Id, view[std::size_t(k - 1)].Id) << where;
    ASSERT_EQ(c->GetSequenceNumber(), k) << where;
  };
  // The nearest key at or above value inside the range; past the range's
  // last key the last one, in an empty range none.
  auto checkFind = [&](const char* where) {
    const std::vector<TRow> view = oracle.View();
    std::int32_t value = static_cast<std::int32_t>(random() % 50) - 5;
    if (!oracle.ByNumber) value *= 30;
    std::vector<std::uint8_t> probe = RecordOf(*c, oracle.ByNumber ? 0 : value, oracle.ByNumber ? value : 0);
    const bool found = c->Find(false, probe.data(), nullptr, 0, true, 1);
    const auto at = std::find_if(view.begin(), view.end(), [&](const TRow& r) { return oracle.ValueOf(r) >= value; });
    if (view.empty()) {
      EXPECT_FALSE(found) << where;
      EXPECT_TRUE(c->Bof && c->Eof) << where;
      return;
    }
    const auto expected = at == view.end() ? view.end() - 1 : at;
    EXPECT_EQ(found, at != view.end() && oracle.ValueOf(*at) == value) << where << " " << value;
    ASSERT_EQ(Current(*c).Id, expected->Id) << where << " " << value;
    ASSERT_EQ(c->GetSequenceNumber(), static_cast<std::int32_t>(expected - view.begin()) + 1) << where;
  };
  // An exact search in the unique primary index: found only for a key
  // inside the range, where it then stands.
  auto checkExactFind = [&](const char* where) {
    if (oracle.ByNumber) return;
    const std::int32_t key = static_cast<std::int32_t>(random() % (kRecords * 12));
    std::vector<std::uint8_t> probe = RecordOf(*c, key, 0);
    const bool found = c->Find(false, probe.data(), nullptr, 0, false, 0);
    const std::vector<TRow> view = oracle.View();
    const auto at = std::find_if(view.begin(), view.end(), [&](const TRow& r) { return r.Key == key; });
    ASSERT_EQ(found, at != view.end()) << where << " " << key;
    if (view.empty()) EXPECT_TRUE(c->Bof && c->Eof) << where;
    if (found) {
      ASSERT_EQ(Current(*c).Id, at->Id) << where;
      ASSERT_EQ(c->GetSequenceNumber(), static_cast<std::int32_t>(at - view.begin()) + 1) << where;
    }
  };
  const std::vector<std::function<void(const char*)>> checks = {checkCount, checkScan, checkPosition, checkFind,
                                                                 checkExactFind};

  auto setRange = [&] {
    // Now and then an empty one (start above end, or no key inside).
    std::int32_t low = static_cast<std::int32_t>(random() % 45) - 2;
    std::int32_t high = low + static_cast<std::int32_t>(random() % 12) - 1;
    if (!oracle.ByNumber) {
      low = low * 30;
      high = high * 30 + 5;
    }
    c->SetRange(false, RecordOf(*c, low, low).data(), 1, RecordOf(*c, high, high).data(), 1);
    oracle.Range = std::pair{low, high};
  };
  // Another record's value inside or outside the range.
  auto someNumber = [&] { return static_cast<std::int32_t>(random() % 46) - 3; };

  // A filter's bitmap joins the view's intersection: the cursor's writes
  // update the view record by record, and must agree with it too.
  TFilter* filter = c->AddFilter({}, "Number <> 7 AND Key > 200", nullptr, true, false, true, true, false, false);

  for (int round = 0; round < 400; ++round) {
    const std::string where = "round " + std::to_string(round);
    const unsigned action = random() % 13;
    if (action == 0) {
      // The other index, with its range cleared.
      oracle.ByNumber = !oracle.ByNumber;
      c->SetIndexName(oracle.ByNumber ? "ByNumber" : "");
      oracle.Range.reset();
    } else if (action <= 3) {
      setRange();
    } else if (action == 4) {
      c->ResetRange();
      oracle.Range.reset();
    } else if (action <= 6) {
      std::vector<std::uint8_t> record = RecordOf(*c, nextKey, someNumber());
      nextKey += 7;
      c->AppendRecord(record.data(), random() % 2 == 0);
      oracle.Rows.push_back(RowOf(*c, record.data()));
    } else if (action <= 9) {
      // Modify or delete a record of the view (or, without one, of the
      // whole table through the other cursor).
      const std::vector<TRow> view = oracle.View();
      if (view.empty()) continue;
      const auto k = static_cast<std::int32_t>(random() % view.size()) + 1;
      std::vector<std::uint8_t> record(c->RecordSize, 0);
      if (oracle.Filtered) {
        // Positions by number are the index's: step to the k-th record.
        c->SetToBegin();
        for (std::int32_t step = 0; step < k; ++step) ASSERT_EQ(c->GetNextRecord(record.data()), 0) << where;
      } else {
        ASSERT_TRUE(c->SetToRecordNumber(k)) << where;
      }
      ASSERT_EQ(c->GetCurrentRecord(record.data(), false), 0) << where;
      const std::size_t row = oracle.IndexOfId(TDataCursor::GetRecordId(record.data()));
      ASSERT_LT(row, oracle.Rows.size()) << where;
      if (action == 9) {
        c->DeleteRecord(record.data(), random() % 2 == 0);
        oracle.Rows.erase(oracle.Rows.begin() + static_cast<std::ptrdiff_t>(row));
      } else {
        const std::int32_t number = someNumber();
        c->SetFieldValue(2, record.data(), &number);
        c->ModifyRecord(record.data(), false, random() % 2 == 0);
        oracle.Rows[row].Number = number;
      }
    } else if (action == 10) {
      // Another cursor of the table appends; this one takes the change at
      // its next positioning.
      std::vector<std::uint8_t> record = RecordOf(*other, nextKey, someNumber());
      nextKey += 7;
      other->AppendRecord(record.data(), false);
      oracle.Rows.push_back(RowOf(*other, record.data()));
      c->SetToBegin();
    } else if (action == 11) {
      if (oracle.Filtered)
        c->DeactivateFilter(filter);
      else
        c->ActivateFilter(filter);
      oracle.Filtered = !oracle.Filtered;
    }
    // One or two readers right after the change, in a random order; under
    // the filter the count and the scan (positions and sequence numbers
    // are the index's).
    const std::size_t readers = oracle.Filtered ? 2 : checks.size();
    checks[random() % readers](where.c_str());
    if (HasFatalFailure()) return;
    if (random() % 2 == 0) checks[random() % readers](where.c_str());
    if (HasFatalFailure()) return;
  }
  c->ResetRange();
  oracle.Range.reset();
  checkCount("end");
  checkScan("end");
}

INSTANTIATE_TEST_SUITE_P(KeyCounts, RangeBoundsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithoutKeyCounts" : "WithKeyCounts"; });

}  // namespace data_cursor_range_bounds_test
}  // namespace molvex
