// The active-records and range bitmaps a cursor keeps while its table is
// unchanged: a filter or range set again, or a refresh, shows every change
// made meanwhile through another cursor of the table (shared, or a clone
// of an exclusive cursor), a rolled-back transaction, another session of
// the process and another process; and with nothing changed the keys are
// not walked again.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/filter.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/support/expression_tree.h"
#include "testing/child_process.h"

namespace lumora::testing {
namespace data_cursor_bitmap_sources_test {

using namespace molvex;

constexpr std::int32_t kLow = 10;
constexpr std::int32_t kHigh = 50;
constexpr int kRecords = 60;
const std::vector<int> kDeleted = {3, 8, 20, 41};

std::vector<std::uint8_t> NewRecord(TDataCursor& c, std::int32_t id, std::int16_t year) {
  std::vector<std::uint8_t> r(c.RecordSize, 0);
  c.InitRecord(r.data());
  PutInteger(c.FieldDesc(1), r.data(), id);
  PutString(c.FieldDesc(2), r.data(), "Title " + std::to_string(id));
  PutSmallInt(c.FieldDesc(3), r.data(), year);
  return r;
}

// The alive records by ID, with their Year.
using TOracle = std::map<std::int32_t, std::int16_t>;

TOracle InitialRows() {
  TOracle rows;
  for (int n = 1; n <= kRecords; ++n) rows[n] = static_cast<std::int16_t>(1990 + n);
  for (int n : kDeleted) rows.erase(n);
  return rows;
}

// The IDs the cursor under test should show: ID in [kLow, kHigh] (its
// range on the primary index) and Year > 1995 (its filter), ascending.
std::vector<std::int32_t> Expected(const TOracle& rows) {
  std::vector<std::int32_t> ids;
  for (const auto& [id, year] : rows) {
    if (id >= kLow && id <= kHigh && year > 1995) ids.push_back(id);
  }
  return ids;
}

std::vector<std::int32_t> Shown(TDataCursor& c) {
  std::vector<std::int32_t> ids;
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  c.SetToBegin();
  while (c.GetNextRecord(record.data()) == 0) {
    std::int32_t id = 0;
    bool isNull = false;
    c.GetFieldValue(1, record.data(), &id, isNull);
    ids.push_back(id);
  }
  return ids;
}

void SetViewRange(TDataCursor& c) {
  auto low = NewRecord(c, kLow, 0);
  auto high = NewRecord(c, kHigh, 0);
  c.SetRange(false, low.data(), 1, high.data(), 1);
}

// Positions w (primary index) on the record with this ID and reads it.
std::vector<std::uint8_t> ReadById(TDataCursor& w, std::int32_t id) {
  auto probe = NewRecord(w, id, 0);
  std::vector<std::uint8_t> record(w.RecordSize, 0);
  if (!w.Find(false, probe.data(), nullptr, 0, false, 0)) return {};
  if (w.GetCurrentRecord(record.data(), false) != 0) return {};
  return record;
}

// Changes that leave the record count and the active-record count as they
// were while the deleted records and the keys in the range differ: ID 30
// deleted, two appends that take its slot and the slot of record 41, ID
// 50 deleted. A bitmap kept from before would show the wrong records.
int ChangeKeepingCounts(TDataCursor& w) {
  auto thirty = ReadById(w, 30);
  if (thirty.empty()) return 1;
  w.DeleteRecord(thirty.data(), false);
  auto a = NewRecord(w, 61, 2001);
  w.AppendRecord(a.data(), false);
  auto b = NewRecord(w, 41, 2002);
  w.AppendRecord(b.data(), false);
  auto fifty = ReadById(w, 50);
  if (fifty.empty()) return 2;
  w.DeleteRecord(fifty.data(), false);
  return 0;
}

void ApplyCountKeepingChange(TOracle& rows) {
  rows.erase(30);
  rows[61] = 2001;
  rows[41] = 2002;
  rows.erase(50);
}

class BitmapSourcesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Bench.CreateTable("t", CursorTableParams(), kRecords, kDeleted); }

  // The cursor under test: primary index, the range and the filter.
  std::unique_ptr<TDataCursor> OpenView(bool exclusive = false) {
    auto c = Bench.OpenCursor("t", exclusive);
    SetViewRange(*c);
    Filter = c->AddFilter({}, "Year > 1995", nullptr, true, false, true, true, false, false);
    c->ActivateFilter(Filter);
    return c;
  }

  TCursorBench Bench;
  TFilter* Filter = nullptr;
};

TEST_P(BitmapSourcesTest, FilterAndRangeSetAgainShowAnotherCursorsChanges) {
  const bool exclusive = GetParam();
  std::mt19937 random(exclusive ? 5 : 11);
  auto c = OpenView(exclusive);
  // Shared: another cursor of the same table object. Exclusive: a clone,
  // whose changes the source never finds through the change counters.
  std::unique_ptr<TDataCursor> other = exclusive ? c->Clone() : Bench.OpenCursor("t");
  other->ResetRange();
  for (const auto& filter : other->Filters) other->DeactivateFilter(filter.get());
  TOracle rows = InitialRows();
  ASSERT_EQ(Shown(*c), Expected(rows));

  auto unusedId = [&] {
    for (;;) {
      const auto id = static_cast<std::int32_t>(random() % 70) + 1;
      if (!rows.contains(id)) return id;
    }
  };
  auto someAlive = [&] {
    auto it = rows.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(random() % rows.size()));
    return it->first;
  };
  auto someYear = [&] { return static_cast<std::int16_t>(1990 + random() % 12); };

  for (int round = 0; round < 300; ++round) {
    const std::string where = "round " + std::to_string(round);
    const unsigned action = random() % 8;
    if (action == 0 && rows.size() > 5) {
      const std::int32_t id = someAlive();
      auto record = ReadById(*other, id);
      ASSERT_FALSE(record.empty()) << where;
      other->DeleteRecord(record.data(), false);
      rows.erase(id);
    } else if (action == 1) {
      const std::int32_t id = unusedId();
      const std::int16_t year = someYear();
      auto record = NewRecord(*other, id, year);
      other->AppendRecord(record.data(), false);
      rows[id] = year;
    } else if (action == 2) {
      // A key change: the record moves into or out of the range.
      const std::int32_t id = someAlive();
      const std::int32_t to = unusedId();
      auto record = ReadById(*other, id);
      ASSERT_FALSE(record.empty()) << where;
      PutInteger(other->FieldDesc(1), record.data(), to);
      other->ModifyRecord(record.data(), false, false);
      rows[to] = rows[id];
      rows.erase(id);
    } else if (action == 3 && !exclusive) {
      // Changes thrown away again.
      Bench.Database->StartTransaction(false);
      auto record = ReadById(*other, someAlive());
      ASSERT_FALSE(record.empty()) << where;
      other->DeleteRecord(record.data(), false);
      auto added = NewRecord(*other, unusedId(), 2005);
      other->AppendRecord(added.data(), false);
      Bench.Database->Rollback(false);
    } else if (action == 4 && rows.contains(30) && rows.contains(50) && !rows.contains(61) && !rows.contains(41)) {
      ASSERT_EQ(ChangeKeepingCounts(*other), 0) << where;
      ApplyCountKeepingChange(rows);
      // Again from the rows as they are now: put ID 30 and 50 back, drop
      // 61 and 41, so that the next round can repeat it.
      for (std::int32_t id : {61, 41}) {
        auto record = ReadById(*other, id);
        ASSERT_FALSE(record.empty()) << where;
        other->DeleteRecord(record.data(), false);
        rows.erase(id);
      }
      for (std::int32_t id : {30, 50}) {
        auto record = NewRecord(*other, id, static_cast<std::int16_t>(1990 + id));
        other->AppendRecord(record.data(), false);
        rows[id] = static_cast<std::int16_t>(1990 + id);
      }
    }
    // How the cursor under test takes the view again.
    switch (random() % 4) {
      case 0:
        c->DeactivateFilter(Filter);
        c->ActivateFilter(Filter);
        break;
      case 1:
        c->Refresh();
        break;
      case 2:
        SetViewRange(*c);
        break;
      default:
        c->ResetRange();
        SetViewRange(*c);
        break;
    }
    ASSERT_EQ(Shown(*c), Expected(rows)) << where << " after action " << action;
  }
}

TEST_P(BitmapSourcesTest, NothingChangedKeepsTheBitmapsWithoutAWalk) {
  auto c = OpenView(GetParam());
  const TOracle rows = InitialRows();
  ASSERT_EQ(Shown(*c), Expected(rows));
  const std::int64_t activeBuilds = c->ActiveBitmapBuilds;
  const std::int64_t rangeBuilds = c->RangeBitmapBuilds;
  ASSERT_GT(activeBuilds, 0);
  ASSERT_GT(rangeBuilds, 0);
  // The filter activated again and given a new tree (as a prepared query
  // does at each run), a refresh, the same range set again.
  c->ActivateFilter(Filter);
  c->SetFilterExpression(CopyExpressionTree(Filter->Expression), Filter);
  c->Refresh();
  SetViewRange(*c);
  EXPECT_EQ(c->ActiveBitmapBuilds, activeBuilds);
  EXPECT_EQ(c->RangeBitmapBuilds, rangeBuilds);
  EXPECT_EQ(Shown(*c), Expected(rows));
  // Another range is another bitmap; the deleted records stay the same.
  auto low = NewRecord(*c, 1, 0);
  auto high = NewRecord(*c, 30, 0);
  c->SetRange(false, low.data(), 1, high.data(), 1);
  EXPECT_EQ(c->RangeBitmapBuilds, rangeBuilds + 1);
  EXPECT_EQ(c->ActiveBitmapBuilds, activeBuilds);
}

INSTANTIATE_TEST_SUITE_P(Modes, BitmapSourcesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Exclusive" : "Shared"; });

// Another session of this process (its own table object and file handles)
// and another process change the table; a refresh finds it by the headers.
class BitmapSourcesElsewhereTest : public ::testing::Test {
 protected:
  void SetUp() override { Bench.CreateTable("t", CursorTableParams(), kRecords, kDeleted); }

  std::unique_ptr<TDataCursor> OpenView() {
    auto c = Bench.OpenCursor("t");
    SetViewRange(*c);
    filter_ = c->AddFilter({}, "Year > 1995", nullptr, true, false, true, true, false, false);
    c->ActivateFilter(filter_);
    return c;
  }
  // Changes the table through a session of its own on the same folder.
  static int ChangeInOwnSession(const std::string& folder) {
    TDataSession session;
    session.SetSleepFunction([](std::uint32_t) {});
    TDataDirectory* database = session.OpenDirectory("", folder, false);
    TDataCursor w(database);
    w.SetTableName("t");
    w.Open();
    const int result = ChangeKeepingCounts(w);
    w.Close(false);
    return result;
  }
  std::string Folder() const { return Bench.Dir.path().string() + "/"; }
  void ExpectChangeShown(TDataCursor& c, std::int32_t records, std::int32_t active) {
    TOracle rows = InitialRows();
    ApplyCountKeepingChange(rows);
    c.Refresh();
    // The change kept both counts: only the keys tell it.
    EXPECT_EQ(c.GetPhysicalRecordCount(), records);
    EXPECT_EQ(c.GetActiveRecordCount(), active);
    EXPECT_EQ(Shown(c), Expected(rows)) << "after the refresh";
    c.DeactivateFilter(filter_);
    c.ActivateFilter(filter_);
    EXPECT_EQ(Shown(c), Expected(rows)) << "with the filter set again";
  }

  TCursorBench Bench;

 private:
  TFilter* filter_ = nullptr;
};

TEST_F(BitmapSourcesElsewhereTest, AnotherSessionsChangeIsShownAfterRefresh) {
  auto c = OpenView();
  ASSERT_EQ(Shown(*c), Expected(InitialRows()));
  const std::int32_t records = c->GetPhysicalRecordCount();
  const std::int32_t active = c->GetActiveRecordCount();
  ASSERT_EQ(ChangeInOwnSession(Folder()), 0);
  ExpectChangeShown(*c, records, active);
}

TEST_F(BitmapSourcesElsewhereTest, AnotherProcesssChangeIsShownAfterRefresh) {
  auto c = OpenView();
  ASSERT_EQ(Shown(*c), Expected(InitialRows()));
  const std::int32_t records = c->GetPhysicalRecordCount();
  const std::int32_t active = c->GetActiveRecordCount();
  const std::string folder = Folder();
  ASSERT_EQ(RunInChildProcess([&] { return ChangeInOwnSession(folder); }), 0);
  ExpectChangeShown(*c, records, active);
}

}  // namespace data_cursor_bitmap_sources_test
}  // namespace lumora::testing
