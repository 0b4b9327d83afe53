// Three starts of the main frame in a row on a fresh copy of the build's
// installation tree and its sample database, offscreen, as the program
// makes them (the data module, the module windows, the frame and its
// command wiring, one registry kept between the starts): every start shows
// the list the last one left, the folder opened last is opened again and
// selected in the tree, and a folder's count is its own records.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "app/core/datamodule/data_module.h"
#include "app/core/forms/folder_tree_pane.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/frame_dialogs.h"
#include "app/core/forms/list_window_registration.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/mainframe/module_table.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "platform/data/fields/field.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "platform/ui/model/tree/db_tree_model.h"
#include "platform/ui/tree/data_tree.h"
#include "testing/install_tree.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

// One start: everything the frame stands on, made before it.
struct Start {
  Start(const std::string& tree, sys::RegistryBackend& registry)
      : paths(tree, tree), dialogs(ui::TAutoAnswer::kOk, [this](const std::string& line) { prompts += line + "\n"; }) {
    services.Dialogs = &dialogs;
    services.Forms = &forms;
    services.Paths = &paths;
    services.Busy = &busy;
    services.BusyRule = &ui::DefaultBusyState();
    services.Registry = &registry;
    TDataModuleConfig config;
    config.Paths = &paths;
    config.Dialogs = &dialogs;
    config.OpenFormNames = &forms;
    config.Registry = &registry;
    config.DatabasePassword = [] { return std::string(lumora::testing::kInstallTreePassword); };
    dm = std::make_unique<TDataModule1>(config);
    EXPECT_TRUE(dm->DataModule1Create()) << prompts;
    factory = std::make_unique<ModuleWindowFactory>(*dm, services);
    RegisterListWindows(*factory, *dm, services, [this] { return frame ? &frame->Controller() : nullptr; });
    frame = std::make_unique<TForm_center>(services, *dm, *factory);
    wiring = std::make_unique<FrameCommandWiring>(*frame, *dm, services, "lumora");
    frame->SetArguments({});
    frame->FormCreate();
    frame->show();
    QApplication::processEvents();
  }
  ~Start() {
    frame->close();
    wiring.reset();
    frame.reset();
    factory.reset();
    dm->CloseAllTables();
    dm->DataModule1Destroy();
    dm.reset();
    molvex::Sessions().DeactivateAll();
  }
  int Rows(molvex::TMolvexQuery& list) const { return list.Active() ? list.RecordCount() : -1; }
  std::string CurrentFolder() const { return dm->Query_folder->FieldByName("Folder")->AsString(); }
  // Whether the folder tree shows the current folder selected.
  bool CurrentFolderSelected() {
    const ui::DbTreeModel& tree = frame->FolderPane().dxDBTreeList_folder->Tree();
    return tree.FocusedNode() >= 0 && tree.IsSelected(tree.FocusedNode());
  }
  int RecCount(const std::string& folder) {
    molvex::TMolvexQuery q;
    q.SetDatabaseName("Database_data");
    q.SetSQLText("select Rec_count from folder where Folder = '" + folder + "'");
    q.Open();
    const int n = q.Fields()[0]->IsNull() ? -1 : q.Fields()[0]->AsInteger();
    q.Close();
    return n;
  }

  sys::InstallPaths paths;
  std::string prompts;
  ui::AutoAnswerDialogs dialogs;
  ui::FormRegistry forms;
  ui::RecordingBusyUi busy;
  ui::Services services;
  std::unique_ptr<TDataModule1> dm;
  std::unique_ptr<ModuleWindowFactory> factory;
  std::unique_ptr<TForm_center> frame;
  std::unique_ptr<FrameCommandWiring> wiring;
};

TEST(SampleTreeStarts, EveryStartShowsTheListTheLastOneLeft) {
  lumora::testing::TempDir dir;
  const std::string tree = lumora::testing::CopyInstallTree(dir.path() / "tree");
  sys::MemoryRegistryBackend registry;
  {
    Start first(tree, registry);
    EXPECT_NE(first.prompts.find("For the first time use"), std::string::npos);
    EXPECT_TRUE(first.frame->PanelVisible(FramePanel::Panel_main));
    EXPECT_EQ(first.Rows(*first.dm->Query_bib), 200);
  }
  {
    // No folder was opened: the second start shows the same list, not the
    // tree's first folder that nobody opened.
    Start second(tree, registry);
    EXPECT_EQ(second.prompts, "");
    EXPECT_EQ(second.Rows(*second.dm->Query_bib), 200);
    EXPECT_EQ(second.RecCount("References"), -1) << "no folder was opened, none is stamped";
    // The References root holds the sample's general references.
    second.frame->Controller().ExecuteCommand("foldername=References", "command line");
    EXPECT_EQ(second.Rows(*second.dm->Query_bib), 25);
    EXPECT_EQ(second.RecCount("References"), 25);
    // The notes are in the subfolder "Field notes".
    second.frame->Controller().ExecuteCommand("foldername=Field notes", "command line");
    EXPECT_TRUE(second.frame->PanelVisible(FramePanel::Panel_note));
    EXPECT_EQ(second.Rows(*second.dm->Query_note), 8);
  }
  for (int start = 3; start <= 4; ++start) {
    SCOPED_TRACE(start);
    // The folder left open is opened again, and selected in the tree.
    Start later(tree, registry);
    EXPECT_TRUE(later.frame->PanelVisible(FramePanel::Panel_note));
    EXPECT_EQ(later.CurrentFolder(), "Field notes");
    EXPECT_TRUE(later.CurrentFolderSelected());
    EXPECT_EQ(later.Rows(*later.dm->Query_note), 8);
    EXPECT_EQ(later.RecCount("Field notes"), 8);
    EXPECT_EQ(later.RecCount("References"), 25);
  }
}

}  // namespace
}  // namespace lumora::core
