// A scripted walk through the main frame, offscreen, on a user database
// made by the shipped creation script: the Go menu and the module tabs,
// the pane toggles, New and Open Database, Pack, help and Exit. Dialogs
// answer from a script; nothing waits on a clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/forms/tests/walk_database_fixture.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/form_splash.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/registry_values.h"
#include "app/core/settings.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "platform/data/fields/field.h"
#include "platform/sys/help.h"
#include "platform/sys/shell.h"
#include "platform/ui/application_shell.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"

namespace lumora::core {
namespace {

using testing::WalkDatabaseTest;
using ui::TPromptKind;
using ui::TScriptAnswer;

class FrameWalkTest : public WalkDatabaseTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    SetUpWalk(
        "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_order, Parent_order) "
        "VALUES ('Thesis', -1, 12, 'Composition', 8, 18)");
  }
  std::string Key(const char* key) { return Module().IniSettings().read(key).value_or("<missing>"); }
  // The folder list opens the current folder in the module of its type (a
  // container on the folder list itself); every other item shows its panel.
  FramePanel ExpectedPanel(const ModuleRow& row) {
    if (row.Item != GoItem::kFolder) return row.Panel;
    GoItem item = GoItem::kFolder;
    GoItemOfFolderType(Module().Query_folder->FieldByName("Fld_type")->AsString(), item);
    return ModuleRowOf(item).Panel;
  }
};

TEST_F(FrameWalkTest, EveryModuleThePanesTheFileMenuAndExit) {
  ModuleWindowFactory factory(Module(), Services);
  auto form = std::make_unique<TForm_center>(Services, Module(), factory);
  form->SetArguments({});
  form->FormCreate();
  form->resize(1800, 800);  // every module tab in sight
  form->show();
  ASSERT_TRUE(Module().UserDatabaseOpen());
  EXPECT_EQ(form->windowTitle().toStdString(), walk_ + " - Lumora");
  EXPECT_TRUE(form->PanelVisible(FramePanel::Panel_main)) << "\"last module\" inserted as References";

  // Every Go item, then every tab.
  bool browserAsked = false;
  for (const ModuleRow& row : kModuleRows) {
    SCOPED_TRACE(row.MenuName);
    if (row.Item == GoItem::kInternet && !browserAsked) {
      Dialogs.Expect(TPromptKind::kMessage, kNoBrowserMessage, TScriptAnswer::Button(ui::mrOk));
      browserAsked = true;
    }
    ASSERT_TRUE(form->Execute(row.MenuName));
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_TRUE(form->PanelVisible(ExpectedPanel(row)));
    EXPECT_EQ(form->windowTitle().toStdString(), row.Item == GoItem::kInternet ? "Internet" : walk_ + " - Lumora");
  }
  auto* tabs = form->findChild<QTabBar*>("TabBar_modules");
  ASSERT_NE(tabs, nullptr);
  for (int i = kGoItemCount - 1; i >= 0; --i) {
    const ModuleRow& row = kModuleRows[static_cast<std::size_t>(i)];
    SCOPED_TRACE(row.MenuName);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    EXPECT_TRUE(form->PanelVisible(ExpectedPanel(row)));
    EXPECT_EQ(tabs->currentIndex(), i);
  }
  // A placeholder's list shows its status texts.
  form->Execute("menu_go_reference");
  EXPECT_NE(form->findChild<QLabel*>("Label_statusBar")->text().toStdString().find("Items: "), std::string::npos);

  // Status bar and folder pane.
  form->Execute("menu_view_statusbar");
  EXPECT_TRUE(form->statusBar()->isHidden());
  form->Execute("menu_view_show_outbar");
  EXPECT_FALSE(form->FolderPaneVisible());
  EXPECT_TRUE(form->FolderTabsVisible());

  // New Database: a fresh database in a temporary folder.
  Dialogs.Expect(TPromptKind::kMessage, "create a new database", TScriptAnswer::Button(ui::mrYes));
  Dialogs.Expect(TPromptKind::kSaveFile, "", TScriptAnswer::Choose({Root() + "/fresh.lsl"}));
  form->Execute("menu_file_new");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  const std::string fresh = Root() + "/fresh/fresh.lsl";
  EXPECT_EQ(Module().CurrentDatabasePath, fresh);
  EXPECT_EQ(form->windowTitle().toStdString(), fresh + " - Lumora");
  std::string reg;
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, reg, &Registry);
  EXPECT_EQ(reg, "fresh/fresh.lsl") << "inside the installation: stored relative to it";

  // Open Database: back to the walk database.
  Dialogs.Expect(TPromptKind::kOpenFile, "", TScriptAnswer::Choose({walk_}));
  form->Execute("menu_file_open");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(form->windowTitle().toStdString(), walk_ + " - Lumora");
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, reg, &Registry);
  EXPECT_EQ(Root() + "/" + reg, walk_);
  EXPECT_TRUE(form->Controller().FileMenu().PackEnabled());

  // Pack and Update Lookup Index: the lists open again afterwards.
  form->Execute("menu_file_pack");
  EXPECT_TRUE(Module().Query_folder->Active());
  ASSERT_TRUE(form->Execute("menu_file_updateLookup"));
  EXPECT_TRUE(Module().Query_folder->Active());
  EXPECT_TRUE(Forms.Contains("form_categories"));

  form->Execute("menu_help_content");
  EXPECT_EQ(Help.Topics, (std::vector<std::string>{"Lumora.chm"}));

  // Exit writes the close keys.
  form->move(150, 90);
  form->Execute("menu_file_exit");
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Key("application statusbar"), "no");
  EXPECT_EQ(Key("last module"), "References");
  EXPECT_EQ(Key("form_center windowstate"), "wsNormal");
  EXPECT_NE(Key("last folder"), "<missing>");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  form.reset();
}

// The bars as the program shows them: looked at where the program takes
// its picture (once shown, inside the show), at the designed size and in
// a narrower window. The menu bar has a row of its own, no toolbar covers
// it or another toolbar, and File and Edit are in sight.
TEST_F(FrameWalkTest, TheMenuBarAndTheToolbarsDoNotOverlap) {
  {
    std::ifstream shipped(std::string(LUMORA_DATA_DIR) + "/Global/toolbars.ini", std::ios::binary);
    std::ostringstream text;
    text << shipped.rdbuf();
    WriteFile("Global/toolbars.ini", text.str());
  }
  for (const QSize size : {QSize(), QSize(800, 560), QSize(640, 430)}) {
    SCOPED_TRACE(size.width());
    ModuleWindowFactory factory(Module(), Services);
    auto form = std::make_unique<TForm_center>(Services, Module(), factory);
    form->SetArguments({});
    form->FormCreate();
    if (size.isValid()) form->resize(size);
    std::vector<std::pair<std::string, QRect>> bars;
    QRect file, edit;
    form->OnShown = [&] {
      ui::SettleLayout(*form);
      QMenuBar* menu = form->menuBar();
      bars.emplace_back("menu bar", menu->geometry());
      for (QToolBar* bar : form->findChildren<QToolBar*>())
        if (bar->isVisible()) bars.emplace_back(bar->objectName().toStdString(), bar->geometry());
      for (QAction* action : menu->actions()) {
        if (action->text() == "&File") file = menu->actionGeometry(action);
        if (action->text() == "&Edit") edit = menu->actionGeometry(action);
      }
    };
    form->show();
    ASSERT_GE(bars.size(), 2u) << "the menu bar and the References toolbar";
    for (std::size_t i = 0; i < bars.size(); ++i)
      for (std::size_t j = i + 1; j < bars.size(); ++j)
        EXPECT_FALSE(bars[i].second.intersects(bars[j].second)) << bars[i].first << " and " << bars[j].first;
    const QRect menu = bars[0].second;
    for (const QRect& item : {file, edit}) {
      EXPECT_FALSE(item.isEmpty());
      EXPECT_TRUE(QRect(QPoint(0, 0), menu.size()).contains(item));
    }
    form->close();
  }
}

TEST(FormSplash, ShowsCentredWithoutAFrame) {
  TForm_splash splash;
  splash.ShowNow();
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(splash.grab().isNull());
}

}  // namespace
}  // namespace lumora::core
