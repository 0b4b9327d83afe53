// A scripted walk through the main frame's toolbars, offscreen, on a user
// database made by the shipped creation script and the shipped
// toolbars.ini: module switches change the bars as the file says, the
// references fast search and a "Current View" box reach the references
// window, a bar shown through the customise dialog comes back after Exit
// and a new start, and a font size that is no number shows its message.
// Dialogs answer from a script; nothing waits on a clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/forms/tests/walk_database_fixture.h"
#include "app/core/forms/data_grid_columns.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/forms/toolbar_frame.h"
#include "app/core/tests/user_database_fixture.h"
#include "app/core/toolbars/toolbar_fakes.h"
#include "engine/components/molvex_session_list.h"
#include "platform/sys/help.h"
#include "platform/sys/shell.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/bars/bar_manager.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"

namespace lumora::core {
namespace {

using testing::WalkDatabaseTest;
using ui::TPromptKind;
using ui::TScriptAnswer;

std::string ReadShipped(const std::string& name) {
  std::ifstream in(std::string(LUMORA_DATA_DIR) + "/Global/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The references window of the walk: it records what the toolbars ask of
// it.
class WalkReferences : public QWidget, public IFrameModuleWindow, public IFastSearchWindow, public IViewWindow {
 public:
  WalkReferences(TCallLog& log, QWidget* panel) : QWidget(panel), log_(log) {
    if (!panel->layout()) new QVBoxLayout(panel);
    panel->layout()->addWidget(this);
  }
  void SpeedButton_catRefreshClick() override {}
  void SetFrameFont(const std::string&, int) override {}
  void SetPreviewZoom(int) override {}
  void SetStatusTop(const std::string&) override {}
  void CloseWindow() override {}
  void RunListSQL(const std::string&) override {}
  void runFastSrch(const std::string& text) override { log_.push_back("runFastSrch " + text); }
  void retrieveAll() override { log_.push_back("retrieveAll"); }
  void SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) override {
    log_.push_back("SetFastSearchBox " + std::to_string(items.size()) + " " + text);
  }
  bool PageActive(const std::string&) const override { return true; }
  void ActivatePage(const std::string&) override {}
  void LoadGridView(const std::string& grid, const sys::IniFile& view) override {
    log_.push_back("LoadGridView " + grid + " " + view.ReadString("form_main_dxDBGrid1", "Format", "?"));
  }

 private:
  TCallLog& log_;
};

class ToolbarWalkTest : public WalkDatabaseTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    WriteFile("Global/toolbars.ini", ReadShipped("toolbars.ini"));
    WriteFile("Global/view_ref.txt", "Default\r\n");
    WriteFile("Global/view_ref_Default.ini", "[form_main_dxDBGrid1]\r\nFormat=LumoraGridLayout\r\n");
    SetUpWalk();
  }

  // A frame as the program makes it, with the walk's references window.
  std::unique_ptr<TForm_center> Start() {
    factory_ = std::make_unique<ModuleWindowFactory>(Module(), Services);
    factory_->Register("form_main", [this](const ModuleRow&, QWidget* panel) -> IFrameModuleWindow* {
      return new WalkReferences(log_, panel);
    });
    // A command of the notes module on its bar.
    ui::BarItem own;
    own.name = "dxBarButton_note_walk";
    own.caption = "Walk Command";
    own.category = 12;
    own.tag = 4;
    factory_->RegisterBarItem(own, "Notes", [this] { log_.push_back("walk command"); });
    auto form = std::make_unique<TForm_center>(Services, Module(), *factory_);
    form->SetArguments({});
    form->FormCreate();
    form->resize(1400, 700);
    form->show();
    return form;
  }

  static bool Shown(TForm_center& form, const std::string& bar) {
    const int b = form.Bars().FindBar(bar);
    return b >= 0 && form.Bars().BarAt(b).Shown();
  }

  static void Enter(QComboBox* box, const QString& text) {
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  }

  TCallLog log_;
  std::unique_ptr<ModuleWindowFactory> factory_;
};

TEST_F(ToolbarWalkTest, SwitchesBoxesTheCustomiseDialogAndARestart) {
  // A bar layout that is not ours: the designed bars.
  sys::RegistryStore registry(Registry);
  ASSERT_TRUE(registry.OpenKey(kMenuBarsKey, true));
  registry.WriteString("Format", "SomethingElse");
  registry.WriteString("Bars", "99");
  auto form = Start();
  EXPECT_EQ(form->Bars().BarCount(), 24);
  ASSERT_TRUE(form->PanelVisible(FramePanel::Panel_main));
  ui::BarManager* bars = form->findChild<ui::BarManager*>();
  ASSERT_NE(bars, nullptr);
  EXPECT_TRUE(Shown(*form, "References Standard"));
  EXPECT_NE(bars->ToolBar("References Standard"), nullptr);
  EXPECT_FALSE(Shown(*form, "Notes"));

  // Notes, then back: the bars follow toolbars.ini.
  form->Execute("menu_go_notes");
  EXPECT_TRUE(Shown(*form, "Notes"));
  ASSERT_NE(bars->ToolBar("Notes"), nullptr);
  EXPECT_TRUE(bars->ToolBar("Notes")->actions().contains(bars->QtAction("dxBarButton_note_walk")));
  ASSERT_TRUE(form->Execute("dxBarButton_note_walk"));
  EXPECT_EQ(log_, TCallLog{"walk command"});
  log_.clear();
  EXPECT_EQ(bars->ToolBar("References Standard"), nullptr);
  EXPECT_NE(bars->ToolBar("Notes"), nullptr);
  // The folder list itself (Go | Folder List opens the current folder, a
  // notes folder here, in its module).
  form->Controller().goToMod(GoItem::kFolder);
  EXPECT_FALSE(Shown(*form, "Notes"));
  EXPECT_EQ(form->Toolbars().GetActSecName(), "");
  form->Execute("menu_go_reference");
  EXPECT_TRUE(Shown(*form, "References Standard"));
  EXPECT_FALSE(form->Bars().Item("dxBarButton_note_walk")->visible);

  // The references fast search reaches the window; an empty box lists all.
  FrameToolbars& toolbars = form->Toolbars();
  QComboBox* fast = toolbars.Box("dxBarCombo_ref_fastSrch");
  ASSERT_NE(fast, nullptr);
  Enter(fast, "glacier");
  EXPECT_EQ(log_, (TCallLog{"runFastSrch glacier", "SetFastSearchBox 1 glacier"}));
  EXPECT_EQ(fast->count(), 1);
  EXPECT_EQ(toolbars.Boxes().HighlightText(1), "glacier");
  log_.clear();
  Enter(fast, "");
  EXPECT_EQ(log_, TCallLog{"retrieveAll"});

  // A "Current View" box lists the kind's views and loads the chosen one.
  log_.clear();
  QComboBox* view = toolbars.Box("dxBarCombo_bib_gridView");
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->count(), 1);
  emit view->activated(0);
  EXPECT_EQ(log_, TCallLog{"LoadGridView dxDBGrid1 LumoraGridLayout"});
  log_.clear();
  Enter(view, "../view_ref_Default");
  EXPECT_TRUE(log_.empty());
  WriteFile("Global/view_ref.txt", "Default\r\nWide\r\n");
  toolbars.ReloadViewNames("dxBarCombo_bib_gridView");
  EXPECT_EQ(view->count(), 2);

  // A font size that is no number, while the word processor is open.
  TCallLog writerLog;
  RecordingWriter writer(writerLog);
  Forms.Add("form_writer");
  toolbars.SetWriter(&writer);
  Dialogs.Expect(TPromptKind::kMessage, "'abc' is not a valid integer value", TScriptAnswer::Button(ui::mrOk));
  Enter(toolbars.Box("dxBarCombo_ln_fontSize"), "abc");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_TRUE(writerLog.empty());
  Enter(toolbars.Box("dxBarCombo_ln_fontSize"), "18");
  EXPECT_EQ(writerLog, TCallLog{"form_writer.SetFontSize 18"});
  toolbars.SetWriter(nullptr);
  Forms.Remove("form_writer");

  // The customise dialog shows "Advanced"; Exit keeps it for the next start.
  ASSERT_TRUE(form->Execute("menu_tools_customize"));
  auto* dialog = form->findChild<QWidget*>("customizeDialog");
  ASSERT_NE(dialog, nullptr);
  auto* list = dialog->findChild<QListWidget*>("barList");
  ASSERT_NE(list, nullptr);
  const auto rows = list->findItems("Advanced", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  rows.front()->setCheckState(Qt::Checked);
  EXPECT_TRUE(Shown(*form, "References Advanced"));
  dialog->close();
  form->Execute("menu_file_exit");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  form.reset();
  // A new start: a new data module and no windows.
  DataModule->DataModule1Destroy();
  DataModule.reset();
  molvex::Sessions().DeactivateAll();
  for (const char* name : kModuleCloseOrder)
    if (Forms.Contains(name)) Forms.Remove(name);

  auto again = Start();
  ASSERT_TRUE(again->PanelVisible(FramePanel::Panel_main));
  EXPECT_TRUE(Shown(*again, "References Advanced"));
  EXPECT_TRUE(Shown(*again, "References Standard"));
  again->Execute("menu_file_exit");
  again.reset();
}

TEST(DataGridColumnsTest, ALookupGridOnScreen) {
  TMemDataSet ds;
  ds.FieldDefs().Add("Name", TFieldType::ftString, 40);
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  ds.Open();
  TDataSource source;
  source.SetDataSet(&ds);
  ui::DataGrid grid;
  grid.setObjectName("dxDBGrid_lookup");
  grid.resize(300, 200);
  grid.SetDataSource(&source);
  DataGridColumns columns(grid);
  CreatedxDBGridColumns(columns, ds);
  EXPECT_TRUE(grid.updatesEnabled());
  ASSERT_EQ(grid.Columns().Count(), 2);
  EXPECT_EQ(grid.Columns().At(0).width, 288);
  EXPECT_EQ(grid.View()->columnWidth(0), 288);
  EXPECT_EQ(grid.Columns().keyField, "Name");
}

}  // namespace
}  // namespace lumora::core
