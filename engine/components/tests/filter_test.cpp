/*
 * Tests dataset filtering on refs in both stores. A SetFilter expression and an OnFilterRecord
 * handler combine, so that once Filtered is on, only the records both accept are visible.
 * FindFirst, FindNext and FindLast apply the expression to a dataset that is not filtered, without
 * filtering it. Ids walks the visible records from First to Eof and serves as the check
 * throughout, so every call moves the current record.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/molvex_table.h"
#include "engine/components/tests/dataset_helpers.h"
#include "platform/data/app_exception.h"
#include "platform/data/fields/field.h"

namespace molvex {
namespace {

using FilterTest = testing::DataSetTest;

std::vector<int> Ids(lumora::TDataSet& table) {
  std::vector<int> ids;
  for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName("ID")->AsInteger());
  return ids;
}

TEST_P(FilterTest, FilterTextAndHandlerShowOnlyTheRecordsBothAccept) {
  CreateRefs();
  Fill(6);  // Year 1991 .. 1996
  auto table = NewTable();
  table->Open();
  table->Last();
  table->SetFilter("Year > 1993");
  // Turning Filtered on moves to the first visible record, even though the current record, ID 6,
  // passes. Years above 1993 leave IDs 4 to 6.
  table->SetFilteredValue(true);
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 4);  // moved to the first
  EXPECT_EQ(Ids(*table), (std::vector<int>{4, 5, 6}));
  table->Last();
  table->SetFilteredValue(true);  // again: to the first again
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 4);

  // The handler keeps even IDs, and together with the expression only IDs 4 and 6 remain.
  table->SetOnFilterRecordValue([](lumora::TDataSet* d, bool& accept) {
    accept = d->FieldByName("ID")->AsInteger() % 2 == 0;
  });
  EXPECT_EQ(Ids(*table), (std::vector<int>{4, 6}));
  table->SetFilter("");
  // Once the expression is cleared, only the handler decides: 2, 4 and 6.
  EXPECT_EQ(Ids(*table), (std::vector<int>{2, 4, 6}));
  table->SetFilteredValue(false);
  EXPECT_EQ(Ids(*table).size(), 6u);

  // A handler that fails: its Accept at that moment counts, the error goes
  // to the application.
  std::vector<std::string> reported;
  lumora::SetApplicationExceptionHandler([&](const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reported.push_back(x.what());
    }
  });
  // The handler sets accept before it throws. For ID 5 accept is already true when the exception
  // leaves, so 5 stays visible, while 3 is rejected.
  table->SetOnFilterRecordValue([](lumora::TDataSet* d, bool& accept) {
    accept = d->FieldByName("ID")->AsInteger() != 3;
    if (d->FieldByName("ID")->AsInteger() == 5) throw std::runtime_error("handler failed");
  });
  table->SetFilteredValue(true);
  EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 4, 5, 6}));
  EXPECT_FALSE(reported.empty());
  lumora::SetApplicationExceptionHandler(nullptr);

  // Set while closed, made at opening.
  table->Close();
  table->SetOnFilterRecordValue(nullptr);
  table->SetFilter("Year < 1993");
  table->Open();
  // A filter set while closed applies at Open: years 1991 and 1992 give IDs 1 and 2.
  EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2}));
}

TEST_P(FilterTest, FindNextUsesTheFilterOfAnUnfilteredDataSet) {
  CreateRefs();
  Fill(6);
  auto table = NewTable();
  table->SetFilter("Year >= 1994");
  table->Open();
  // Filtered is off, so all 6 records count. FindNext from ID 1 jumps to ID 4, the first year of
  // 1994 or later.
  EXPECT_EQ(table->RecordCount(), 6);
  table->First();
  EXPECT_TRUE(table->FindNext());
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 4);
  EXPECT_TRUE(table->FindNext());
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 5);
  EXPECT_TRUE(table->FindLast());
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 6);
  EXPECT_FALSE(table->FindNext());
  // At the last match, FindNext returns false and does not move.
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 6);
  EXPECT_TRUE(table->FindFirst());
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 4);
  // The dataset itself stays unfiltered.
  EXPECT_EQ(table->RecordCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(Stores, FilterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex
