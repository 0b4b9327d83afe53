/*
 * Tests how a dataset reaches links through a TDataSource. It covers batching under
 * DisableControls, the record window a link's BufferCount asks for, and the order of edit, change
 * and close notifications. It also covers delivery when a link moves the dataset from inside a
 * notification, master-detail links, circular link checks and cleanup when a dataset or source is
 * freed. TCountingLink turns each notification into a log line, so a test clears the log after
 * setup and compares what follows. The fixture's rows have ID and Name fields, with IDs starting
 * at 1.
 */
#include "platform/data/dataset/data_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/database_error.h"
#include "platform/data/fields/field_types.h"
#include "platform/data/tests/mem_fixture.h"

namespace lumora {
namespace {

using testing::FillIdName;
using testing::TLoggedDataSet;

// Writes down every notification it gets.
class TCountingLink : public TDataLink {
 public:
  std::vector<std::string> log;
  std::vector<std::string> Scrolls() const {
    std::vector<std::string> out;
    for (const std::string& s : log)
      if (s.rfind("DataSetScrolled", 0) == 0) out.push_back(s);
    return out;
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const std::string& s : log) n += s == what;
    return n;
  }

 protected:
  void ActiveChanged() override { log.push_back("ActiveChanged"); }
  void CheckBrowseMode() override { log.push_back("CheckBrowseMode"); }
  void DataSetChanged() override { log.push_back("DataSetChanged"); }
  void DataSetScrolled(int distance) override { log.push_back("DataSetScrolled " + std::to_string(distance)); }
  void EditingChanged() override { log.push_back("EditingChanged"); }
  void FocusControl(TField* field) override { log.push_back("FocusControl " + field->FieldName()); }
  void LayoutChanged() override { log.push_back("LayoutChanged"); }
  void RecordChanged(TField* field) override {
    log.push_back("RecordChanged " + (field ? field->FieldName() : std::string("-")));
  }
  void UpdateData() override { log.push_back("UpdateData"); }
};

TEST(DataLink, DisabledControlsHoldEverythingBackUntilTheLastEnable) {
  TLoggedDataSet ds;
  FillIdName(ds, 5);
  TDataSource source;
  source.SetDataSet(&ds);
  TCountingLink link;
  link.SetDataSource(&source);
  EXPECT_TRUE(link.Active());
  link.log.clear();
  ds.DisableControls();
  // Disabling twice needs two EnableControls; only the second one releases anything.
  ds.DisableControls();
  ds.Next();
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("x");
  ds.Post();
  ds.Last();
  ds.EnableControls();
  EXPECT_TRUE(link.log.empty());
  ds.EnableControls();
  // The moves, the edit and the post collapse into one DataSetChanged rather than a replay of
  // each.
  EXPECT_EQ(link.log, std::vector<std::string>{"DataSetChanged"});
  link.log.clear();
  // Closing while disabled: the link hears of it at the end.
  ds.DisableControls();
  ds.Close();
  EXPECT_TRUE(link.log.empty());
  ds.EnableControls();
  // Because the dataset was closed by then, the single notice is ActiveChanged instead of
  // DataSetChanged.
  EXPECT_EQ(link.log, std::vector<std::string>{"ActiveChanged"});
  EXPECT_FALSE(link.Active());
}

TEST(DataLink, TheDatasetKeepsAsManyBuffersAsItsLargestLinkAsks) {
  TLoggedDataSet ds;
  FillIdName(ds, 10);
  TDataSource source;
  source.SetDataSet(&ds);
  TCountingLink grid, editor;
  grid.SetDataSource(&source);
  editor.SetDataSource(&source);
  grid.SetBufferCount(5);
  // editor keeps its count of 1, so the dataset keeps grid's 5, the larger.
  EXPECT_EQ(ds.BufferCount(), 5);
  EXPECT_EQ(grid.RecordCount(), 5);
  EXPECT_EQ(editor.RecordCount(), 1);
  grid.SetDataSource(nullptr);
  // Once grid leaves, the remaining link's count of 1 governs.
  EXPECT_EQ(ds.BufferCount(), 1);
  grid.SetDataSource(&source);
  ds.Last();
  EXPECT_EQ(ds.BufferCount(), 5);
  // At the last of 10 rows the window holds rows 6 to 10, with the current row in the bottom slot,
  // index 4.
  EXPECT_EQ(grid.ActiveRecord(), 4);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
}

TEST(DataLink, TheWindowMovesOnlyAsFarAsTheActiveRecordNeeds) {
  TLoggedDataSet ds;
  FillIdName(ds, 10);
  TDataSource source;
  source.SetDataSet(&ds);
  TCountingLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  ds.First();
  link.log.clear();
  std::vector<int> active{link.ActiveRecord()};
  ds.Next();
  active.push_back(link.ActiveRecord());
  ds.Next();
  active.push_back(link.ActiveRecord());
  EXPECT_EQ(active, (std::vector<int>{0, 1, 2}));
  // Moving inside the window changes only ActiveRecord and reports a scroll of distance 0.
  EXPECT_EQ(link.Scrolls(), (std::vector<std::string>{"DataSetScrolled 0", "DataSetScrolled 0"}));
  link.log.clear();
  ds.Next();  // row 4
  // Leaving the bottom of the three-row window shifts it by one row, and the active record stays
  // in the last slot.
  EXPECT_EQ(link.Scrolls(), std::vector<std::string>{"DataSetScrolled 1"});
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(link.RecordCount(), 3);
  link.log.clear();
  ds.Prior();
  ds.Prior();
  EXPECT_EQ(link.ActiveRecord(), 0);
  ds.Prior();  // row 1
  // Prior mirrors Next: two moves within the window, then a shift of -1 that keeps the active
  // record in the top slot.
  EXPECT_EQ(link.Scrolls(),
            (std::vector<std::string>{"DataSetScrolled 0", "DataSetScrolled 0", "DataSetScrolled -1"}));
  EXPECT_EQ(link.ActiveRecord(), 0);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
  // The link reads each record of its window through ActiveRecord.
  std::vector<int> window;
  int saved = link.ActiveRecord();
  for (int i = 0; i < link.RecordCount(); ++i) {
    // Setting ActiveRecord makes the fields read that slot's row, which is why the saved slot is
    // restored afterwards.
    link.SetActiveRecord(i);
    window.push_back(ds.FieldByName("ID")->AsInteger());
  }
  link.SetActiveRecord(saved);
  EXPECT_EQ(window, (std::vector<int>{1, 2, 3}));
}

TEST(DataLink, EditingFieldChangesAndClosingReachTheLinkInOrder) {
  TLoggedDataSet ds;
  FillIdName(ds, 3);
  TDataSource source;
  std::vector<TDataSetState> states;
  source.OnStateChange = [&](TObject* sender) { states.push_back(static_cast<TDataSource*>(sender)->State()); };
  source.SetDataSet(&ds);
  TCountingLink link;
  link.SetDataSource(&source);
  link.log.clear();
  states.clear();
  ds.Edit();
  EXPECT_TRUE(link.Editing());
  ds.FieldByName("Name")->SetAsString("changed");
  ds.Post();
  EXPECT_FALSE(link.Editing());
  ds.Close();
  std::vector<std::string> wanted{"EditingChanged", "RecordChanged Name", "EditingChanged", "ActiveChanged"};
  std::vector<std::string> seen;
  // Other notifications are filtered out; only the relative order of these three is fixed.
  for (const std::string& s : link.log)
    if (s == "EditingChanged" || s == "RecordChanged Name" || s == "ActiveChanged") seen.push_back(s);
  EXPECT_EQ(seen, wanted);
  // The source's OnStateChange hears each state the dataset enters, and State() already returns
  // the new one.
  EXPECT_EQ(states, (std::vector<TDataSetState>{TDataSetState::dsEdit, TDataSetState::dsBrowse,
                                                TDataSetState::dsInactive}));
}

TEST(DataLink, UpdateRecordAndFocusReachTheLink) {
  TLoggedDataSet ds;
  FillIdName(ds, 2);
  TDataSource source;
  source.SetDataSet(&ds);
  TCountingLink link;
  link.SetDataSource(&source);
  link.log.clear();
  // With the source's default settings, Edit on the link puts the dataset into edit mode and
  // returns true.
  EXPECT_TRUE(link.Edit());
  ds.Post();  // UpdateRecord: the controls write their values first
  // Post asks the link for its data exactly once.
  EXPECT_EQ(link.Count("UpdateData"), 1);
  ds.FieldByName("ID")->FocusControl();
  EXPECT_EQ(link.Count("FocusControl ID"), 1);
  // A read-only link or a source without AutoEdit does not start an edit.
  link.ReadOnly = true;
  EXPECT_FALSE(link.Edit());
  link.ReadOnly = false;
  source.AutoEdit = false;
  EXPECT_FALSE(link.Edit());
  // Both refused edits leave the dataset browsing after the earlier Post.
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

// A link that moves the dataset from inside its notification: the event it
// causes arrives after the current one has finished.
class TReentrantLink : public TDataLink {
 public:
  std::vector<std::string> log;
  bool moved = false;

 protected:
  void DataSetScrolled(int) override {
    log.push_back("begin");
    if (!moved) {
      moved = true;
      // This Next causes a second DataSetScrolled, which has to wait until this call logs "end".
      DataSet()->Next();
    }
    log.push_back("end");
  }
};

TEST(DataLink, NotificationsNeverNestOnOneLink) {
  TLoggedDataSet ds;
  FillIdName(ds, 4);
  TDataSource source;
  source.SetDataSet(&ds);
  TReentrantLink link;
  link.SetDataSource(&source);
  ds.Next();
  // There are two scrolls and they never nest: the inner Next's notification runs after the outer
  // one finishes.
  EXPECT_EQ(link.log, (std::vector<std::string>{"begin", "end", "begin", "end"}));
  // Starting at ID 1, the test's Next and the link's own Next leave the dataset on ID 3.
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
}

TEST(DataLink, MasterLinkReportsScrollsAndClosingButNothingWhileDisabled) {
  TLoggedDataSet master, detail;
  FillIdName(master, 4);
  FillIdName(detail, 0);
  TDataSource masterSource;
  masterSource.SetDataSet(&master);
  TMasterDataLink link(&detail);
  std::vector<std::string> heard;
  // A null field marks a move of the master record; a field marks a change to that master field.
  link.OnMasterChange = [&](TMasterDataLink*, TField* f) { heard.push_back(f ? "change " + f->FieldName() : "move"); };
  link.OnMasterDisable = [&](TMasterDataLink*) { heard.push_back("disable"); };
  link.SetDataSource(&masterSource);
  // Only the fields named here are master fields, so a change to Name is not reported.
  link.SetFieldNames("ID");
  ASSERT_EQ(link.Fields().size(), 1u);
  EXPECT_EQ(link.DetailDataSet(), &detail);
  heard.clear();
  master.Next();
  master.Next();
  EXPECT_EQ(heard, (std::vector<std::string>{"move", "move"}));
  heard.clear();
  master.Edit();
  master.FieldByName("ID")->SetAsInteger(20);
  master.FieldByName("Name")->SetAsString("not a master field");
  master.Post();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "change ID"), 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "change Name"), 0);
  heard.clear();
  master.DisableControls();
  master.Next();
  master.Prior();
  EXPECT_TRUE(heard.empty());
  master.EnableControls();
  // The hidden Next and Prior come out as a single move once controls are enabled again.
  EXPECT_EQ(heard, std::vector<std::string>{"move"});
  heard.clear();
  master.Close();
  // Closing the master reports disable, not move.
  EXPECT_EQ(heard, std::vector<std::string>{"disable"});
}

TEST(DataLink, ADataSourceOverTheDetailItselfIsACircularLink) {
  TLoggedDataSet master, detail;
  FillIdName(master, 1);
  FillIdName(detail, 1);
  TDataSource masterSource, detailSource;
  masterSource.SetDataSet(&master);
  detailSource.SetDataSet(&detail);
  auto error = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EDatabaseError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // A dataset may not take as its master a source that shows the dataset itself.
  EXPECT_EQ(error([&] { detail.SetMasterSource(&detailSource); }), "Circular data links are not allowed.");
  detail.SetMasterSource(&masterSource);
  EXPECT_TRUE(detail.IsLinkedTo(&masterSource) == false);
  // These expectations show the direction IsLinkedTo follows. master counts as linked to
  // detailSource, the source over its detail, while detail is not linked to the source it follows.
  EXPECT_TRUE(master.IsLinkedTo(&detailSource));
  // The master following its own detail would close the circle.
  EXPECT_EQ(error([&] { master.SetMasterSource(&detailSource); }), "Circular data links are not allowed.");
  EXPECT_TRUE(masterSource.IsLinkedTo(&detail));
}

TEST(DataLink, FreeingTheDatasetOrTheSourceLeavesNoDanglingLink) {
  TCountingLink link;
  {
    TDataSource source;
    {
      TLoggedDataSet ds;
      FillIdName(ds, 1);
      source.SetDataSet(&ds);
      link.SetDataSource(&source);
      EXPECT_TRUE(link.Active());
    }
    // Freeing the dataset clears the source's pointer and leaves the link inactive.
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
  }
  // Freeing the source in turn clears the link's pointer.
  EXPECT_EQ(link.DataSource(), nullptr);
}

}  // namespace
}  // namespace lumora
