// The calling order of the dataset operations: one row per operation with
// the events and hooks it calls, in order. Descendants (the engine's
// dataset components) rely on this order; change it only on purpose.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/data/abort.h"
#include "platform/data/database_error.h"
#include "platform/data/tests/mem_fixture.h"

namespace lumora {
namespace {

using testing::FillIdName;
using testing::TLoggedDataSet;
using Log = std::vector<std::string>;

// One row of the order table: the label that EXPECT_EQ prints when the row fails, the operation to
// run on the shared dataset, and the exact sequence of logged event and hook names it must
// produce.
struct TOrderRow {
  const char* operation;
  std::function<void(TDataSet&)> run;
  Log expected;
};

// Built once as a function-local static. The rows run in sequence on one dataset, so each row
// starts from the state the previous row left: Open makes it active, the edit, insert and append
// rows need an open dataset with rows, Delete removes the current record, and Close ends the run
// inactive.
const std::vector<TOrderRow>& OrderTable() {
  static const std::vector<TOrderRow> table = {
      {"Open", [](TDataSet& ds) { ds.Open(); },
       {"BeforeOpen", "InternalOpen", "AfterOpen", "AfterScroll"}},
      {"Next", [](TDataSet& ds) { ds.Next(); }, {"BeforeScroll", "AfterScroll"}},
      {"Edit + Post",
       [](TDataSet& ds) {
         // A field is changed between Edit and Post so that Post has a modification to write.
         ds.Edit();
         ds.FieldByName("Name")->SetAsString("x");
         ds.Post();
       },
       {"BeforeEdit", "InternalEdit", "AfterEdit", "BeforePost", "InternalPost", "AfterPost"}},
      {"Insert + Cancel",
       [](TDataSet& ds) {
         // Insert is cancelled straight away, so this row adds no record; its log still shows the
         // scroll pair around the new record and the full cancel sequence.
         ds.Insert();
         ds.Cancel();
       },
       {"BeforeInsert", "BeforeScroll", "InternalInitRecord", "OnNewRecord", "AfterInsert",
        "AfterScroll", "BeforeCancel", "InternalCancel", "AfterCancel"}},
      {"Append + Post",
       [](TDataSet& ds) {
         ds.Append();
         // Setting ID gives the appended record a value before Post writes it.
         ds.FieldByName("ID")->SetAsInteger(99);
         ds.Post();
       },
       {"BeforeInsert", "BeforeScroll", "InternalInitRecord", "OnNewRecord", "AfterInsert",
        "AfterScroll", "BeforePost", "InternalPost", "AfterPost"}},
      {"Delete", [](TDataSet& ds) { ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "InternalDelete", "AfterDelete", "AfterScroll"}},
      {"Refresh", [](TDataSet& ds) { ds.Refresh(); },
       {"BeforeRefresh", "InternalRefresh", "AfterRefresh"}},
      {"Close", [](TDataSet& ds) { ds.Close(); }, {"BeforeClose", "InternalClose", "AfterClose"}},
  };
  return table;
}

// The log is cleared before each row, so each comparison sees only that row's calls and never the
// calls of an earlier row.
TEST(DataSetOrder, EveryOperationCallsItsEventsAndHooksInTheTablesOrder) {
  TLoggedDataSet ds;
  FillIdName(ds, 5);
  // Closing after the fill makes the table's first row, Open, start from an inactive dataset.
  ds.Close();
  ds.LogEvents();
  ds.logging = true;
  for (const TOrderRow& row : OrderTable()) {
    ds.log.clear();
    row.run(ds);
    // Streaming the operation label into the failure message names the row whose sequence
    // differed.
    EXPECT_EQ(ds.log, row.expected) << row.operation;
  }
}

// The handler records the state and the Name field as it sees them, which shows that OnNewRecord
// runs while the dataset is already in dsInsert and after the new record's fields were set to
// null.
TEST(DataSetOrder, NewRecordRunsInsideInsertAfterTheRecordIsInitialised) {
  TLoggedDataSet ds;
  FillIdName(ds, 2);
  bool sawNull = false;
  TDataSetState state = TDataSetState::dsInactive;
  ds.OnNewRecord = [&](TDataSet* d) {
    state = d->State();
    sawNull = d->FieldByName("Name")->IsNull();
    d->FieldByName("Name")->SetAsString("default");
  };
  ds.Insert();
  EXPECT_EQ(state, TDataSetState::dsInsert);
  EXPECT_TRUE(sawNull);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "default");
  // Values set by OnNewRecord do not count as a change of the user's.
  EXPECT_FALSE(ds.Modified());
  // Nothing was modified, so CheckBrowseMode cancels the insert rather than posting it. The count
  // therefore stays at the two filled rows.
  ds.CheckBrowseMode();
  EXPECT_EQ(ds.RecordCount(), 2);
}

// BeforePost throws before anything is written, so the dataset stays in dsEdit with the typed
// value still in its buffer. Cancel then brings back the stored "row 1".
TEST(DataSetOrder, AFailedBeforePostLeavesTheEditWithNothingWritten) {
  TLoggedDataSet ds;
  FillIdName(ds, 3);
  ds.BeforePost = [](TDataSet*) { throw EDatabaseError("refused"); };
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("changed");
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "changed");
  // The handler is removed first so that it cannot interfere while the edit is being abandoned.
  ds.BeforePost = nullptr;
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "row 1");
}

// An Edit with no change is closed by CheckBrowseMode through the cancel sequence. An Edit with a
// changed field is closed through the post sequence and keeps its new value.
TEST(DataSetOrder, CheckBrowseModePostsAModifiedEditAndCancelsAnUnmodifiedOne) {
  TLoggedDataSet ds;
  FillIdName(ds, 3);
  ds.LogEvents();
  ds.logging = true;
  ds.Edit();
  ds.CheckBrowseMode();
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.log, (Log{"BeforeEdit", "InternalEdit", "AfterEdit", "BeforeCancel", "InternalCancel",
                         "AfterCancel"}));
  ds.log.clear();
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("kept");
  ds.CheckBrowseMode();
  EXPECT_EQ(ds.log, (Log{"BeforeEdit", "InternalEdit", "AfterEdit", "BeforePost", "InternalPost",
                         "AfterPost"}));
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "kept");
  // Moving posts the same way.
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("moved on");
  // Next leaves the modified record and posts it, so stepping back with Prior shows the stored
  // "moved on".
  ds.Next();
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "moved on");
}

// Name is required and has been cleared, so Post raises an EDatabaseError and passes it to
// OnPostError. daRetry repeats the post after the handler mended the value, and that post
// succeeds, so the handler runs once. daAbort turns the failure into EAbort and leaves the dataset
// in dsEdit. With no handler, the original EDatabaseError propagates.
TEST(DataSetOrder, ErrorEventsChooseFailAbortOrRetry) {
  TLoggedDataSet ds;
  FillIdName(ds, 2);
  ds.FieldByName("Name")->Required = true;
  ds.Edit();
  ds.FieldByName("Name")->Clear();
  int calls = 0;
  ds.OnPostError = [&](TDataSet* d, EDatabaseError& e, TDataAction& action) {
    ++calls;
    EXPECT_STREQ(e.what(), "Field 'Name' must have a value");
    d->FieldByName("Name")->SetAsString("mended");
    action = TDataAction::daRetry;
  };
  ds.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "mended");
  ds.Edit();
  ds.FieldByName("Name")->Clear();
  ds.OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = TDataAction::daAbort; };
  EXPECT_THROW(ds.Post(), EAbort);
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  ds.OnPostError = nullptr;
  EXPECT_THROW(ds.Post(), EDatabaseError);
}

}  // namespace
}  // namespace lumora
