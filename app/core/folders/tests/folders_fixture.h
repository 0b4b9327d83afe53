#pragma once
// The folder tree's logic on a user database made by the shipped creation
// script (its root folders References ... Places with Links, Library and
// Internet), with the list handlers bound (lists_fixture.h), a main frame
// over recording windows, the tree's nodes over Query_folder and recording
// folder windows. Folders are made by SQL; Click(id) focuses and selects a
// folder and runs the folder click.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/folders/folder_tree.h"
#include "app/core/lists/tests/lists_fixture.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "app/core/mainframe/main_frame_fakes.h"
#include "app/core/records/record_text.h"
#include "engine/components/molvex_query.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/variant.h"
#include "platform/ui/model/kit/key_state.h"
#include "platform/ui/model/tree/db_tree_model.h"

namespace lumora::core::testing {

class RecordingFolderWindows : public IFolderWindows {
 public:
  explicit RecordingFolderWindows(TCallLog& log) : log_(log) {}
  bool TreeFocused() const override { return Focused; }
  bool EditingInPlace() const override { return Editing; }
  void FocusModuleList(GoItem item) override { log_.push_back(std::string("focus ") + ModuleRowOf(item).MenuName); }
  void FocusFolderInspector() override { log_.push_back("focus dxDBInspector_fldRec"); }
  std::string TaskFolderPickerText() const override { return Picker; }
  void SetFolderTabs(const std::vector<FolderTab>& tabs) override { Tabs = tabs; }
  void ReattachTree() override { log_.push_back("tree reattached"); }

  bool Focused = true;
  bool Editing = false;
  std::string Picker;
  std::vector<FolderTab> Tabs;

 private:
  TCallLog& log_;
};

struct FolderTest : ListQueriesTest {
  static constexpr const char* kFolderStatement = "select * from folder where Deleted <> 'T' order by Parent_order";

  void SetUp() override {
    ListQueriesTest::SetUp();
    if (HasFatalFailure()) return;
    TMainFrameServices fs;
    fs.DataModule = &Module();
    fs.View = &View;
    fs.Factory = &Factory;
    fs.OpenFormNames = &Forms;
    fs.Dialogs = &Dialogs;
    fs.Paths = Paths.get();
    Frame = std::make_unique<MainFrameController>(fs);
    Frame->SearchFolderInheritsParent = true;
    Source.SetDataSet(Module().Query_folder);
    Tree.SetFields("Folder_ID", "Parent", "Fld_type_ID");
    Tree.SetDataSource(&Source);
    TFolderServices s;
    s.DataModule = &Module();
    s.Frame = Frame.get();
    s.View = &View;
    s.Tree = &Tree;
    s.Windows = &FolderWindows;
    s.Dialogs = &Dialogs;
    s.Lists = Queries.get();
    Pane = std::make_unique<FolderTree>(s, Keys, *Clock);
    Frame->SetFolderPane(Pane.get());
  }
  void TearDown() override {
    Frame.reset();
    Pane.reset();
    Tree.SetDataSource(nullptr);
    ListQueriesTest::TearDown();
  }

  // A folder with its parent, type, kind and stored statement; its ID.
  int Folder(const std::string& name, int parent, const std::string& type, const std::string& search = "",
             const std::string& sql = "") {
    const int id = Insert("folder", "Folder, Parent, Fld_type, Fld_search, Fld_order, Parent_order, Fld_sql",
                          QuotedLiteral(name) + ", " + std::to_string(parent) + ", " + QuotedLiteral(type) + ", " +
                              QuotedLiteral(search) + ", 1, 0, " + QuotedLiteral(sql));
    return id;
  }
  int RootID(const std::string& name) { return std::stoi(One("select Folder_ID from folder where Folder = " + QuotedLiteral(name))); }
  // Opens the folder query as the tree shows it.
  void OpenTree() { OpenQuery(Module().Query_folder, kFolderStatement); }
  void Focus(int id) {
    ASSERT_TRUE(Module().Query_folder->Locate("Folder_ID", Variant(id), 0)) << id;
    ASSERT_GE(Tree.FocusedNode(), 0);
  }
  void Click(int id) {
    Focus(id);
    Tree.Select(Tree.FocusedNode());
    Pane->FolderClick();
  }
  std::string CurrentName() { return Module().Query_folder->FieldByName("Folder")->AsString(); }
  int Calls(const std::string& call) const {
    return static_cast<int>(std::count(Windows.Calls.begin(), Windows.Calls.end(), call));
  }
  std::string FolderField(int id, const char* field) {
    return One(std::string("select ") + field + " from folder where Folder_ID = " + std::to_string(id));
  }

  RecordingFrameView View{Windows.Calls};
  RecordingModuleWindowFactory Factory{Windows.Calls};
  RecordingFolderWindows FolderWindows{Windows.Calls};
  ui::FakeKeyState Keys;
  std::unique_ptr<MainFrameController> Frame;
  TDataSource Source;
  ui::DbTreeModel Tree;
  std::unique_ptr<FolderTree> Pane;
};

}  // namespace lumora::core::testing
