// A scripted walk through the folder pane, offscreen, on a user database
// made by the shipped creation script: folder clicks of every type switch
// modules and status, a mixed selection's message is answered by the
// script, the tab strip opens its folders, and a column added with
// "Field Chooser..." is there again in the next window. Nothing waits on a
// clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTreeView>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/forms/tests/walk_database_fixture.h"
#include "app/core/folders/folder_statements.h"
#include "app/core/forms/folder_tree_pane.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/kit/image_tab_bar.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"
#include "platform/ui/tree/data_tree.h"
#include "platform/ui/tree/db_tree_item_model.h"

namespace lumora::core {
namespace {

using testing::DataModuleTest;
using ui::TPromptKind;
using ui::TScriptAnswer;

// Drives the real center form on the walk database through the folder pane with mouse clicks and
// menu commands. Messages are answered by Dialogs expectations.
class FolderPaneWalkTest : public testing::WalkDatabaseTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    // Adds a top-level Composition folder, Thesis, and a References smart collection, Recent, to
    // the folders the creation script makes.
    SetUpWalk(
        "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_order, Parent_order) "
        "VALUES ('Thesis', -1, 12, 'Composition', 8, 18);\n"
        "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Fld_sql, Fld_order, "
        "Parent_order) VALUES ('Recent', -1, 0, 'References', 'T', "
        "'select bib.* from bib where Year_pub > 2000 ORDER BY Title', 9, 19)",
        false);
  }
  std::unique_ptr<TForm_center> Show(ModuleWindowFactory& factory) {
    auto form = std::make_unique<TForm_center>(Services, Module(), factory);
    form->SetArguments({});
    form->FormCreate();
    form->resize(1200, 700);
    form->show();
    return form;
  }
  // Clicks the row of a folder in the tree.
  void ClickFolder(TForm_center& form, const std::string& name, Qt::KeyboardModifiers mods = {}) {
    ui::DataTree& tree = *form.FolderPane().dxDBTreeList_folder;
    // Expands every node so that a nested folder's row has a visual rect to click.
    tree.ExpandAll();
    const std::string id = FolderID(name);
    const int node = tree.Tree().NodeOfKey(std::stoll(id));
    // FolderID gives "-1" for an unknown name, and the message names the folder.
    ASSERT_GE(node, 0) << name;
    QTreeView* view = tree.View();
    const QModelIndex index = tree.Model()->IndexOfNode(node);
    view->scrollTo(index);
    // Clicks the centre of the row after scrolling it into view. mods adds, for example, Ctrl for
    // a second selection.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(index).center());
  }
  std::string FolderID(const std::string& name) {
    molvex::TMolvexQuery q;
    q.SetDatabaseName(Root() + "/walk/");
    q.SetSQLText("select Folder_ID from folder where Folder = '" + name + "'");
    q.Open();
    // Reads the first column of the first row.
    return q.IsEmpty() ? std::string("-1") : q.FieldByNumber(1)->AsString();
  }
  std::string Status(TForm_center& form) {
    return form.findChild<QLabel*>("Label_statusBar")->text().toStdString();
  }
};

TEST_F(FolderPaneWalkTest, FoldersOfEveryTypeTheMixedSelectionTheTabsAndAChosenColumn) {
  {
    ModuleWindowFactory factory(Module(), Services);
    auto form = Show(factory);
    ASSERT_TRUE(Module().UserDatabaseOpen());
    struct Case {
      const char* Folder;
      FramePanel Panel;
    };
    // Each folder is paired with the panel its click must show. Recent, a References smart
    // collection, shows the References panel.
    const Case cases[] = {{"References", FramePanel::Panel_main}, {"Notes", FramePanel::Panel_note},
                          {"Tasks", FramePanel::Panel_task},       {"Charts", FramePanel::Panel_chart},
                          {"Categories", FramePanel::Panel_categories}, {"Deleted", FramePanel::Panel_deleted},
                          {"Links", FramePanel::Panel_link},       {"Library", FramePanel::Panel_lib},
                          {"Places", FramePanel::Panel_folder_record}, {"Thesis", FramePanel::Panel_comp},
                          {"Recent", FramePanel::Panel_main}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Folder);
      ClickFolder(*form, c.Folder);
      // No folder of these types raises a message.
      EXPECT_EQ(Dialogs.Pending(), 0u);
      EXPECT_TRUE(form->PanelVisible(c.Panel));
    }
    ClickFolder(*form, "Places");
    EXPECT_EQ(Status(*form), "Folder: Places");
    ClickFolder(*form, "Thesis");
    // The newest folder leads the history, so after clicking Thesis its front entry is Thesis.
    const std::vector<std::string> history = form->Controller().FolderHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(FolderHistoryTabText(history.front()), "Thesis");

    // References and Notes selected together: the message, nothing opened.
    ClickFolder(*form, "References");
    // Set before the Ctrl+click because the message comes during it. References stays shown.
    Dialogs.Expect(TPromptKind::kMessage, kSameTypeMessage, TScriptAnswer::Button(ui::mrOk));
    ClickFolder(*form, "Notes", Qt::ControlModifier);
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_TRUE(form->PanelVisible(FramePanel::Panel_main));

    // The tab strip instead of the pane; a tab opens its folder.
    form->Execute("menu_view_show_outbar");
    ASSERT_TRUE(form->FolderTabsVisible());
    ui::ImageTabBar& tabs = *form->FolderPane().TabControl_folder;
    // There is one tab per history entry.
    ASSERT_EQ(tabs.count(), static_cast<int>(form->Controller().FolderHistory().size()));
    int places = -1;
    for (int i = 0; i < tabs.count(); ++i)
      if (tabs.tabText(i) == "Places") places = i;
    ASSERT_GE(places, 0);
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(places).center());
    EXPECT_TRUE(form->PanelVisible(FramePanel::Panel_folder_record));
    // The tab made Places the current row of the data module's folder query.
    EXPECT_EQ(Module().Query_folder->FieldByName("Folder")->AsString(), "Places");
    // Turns the tab strip off again so the pane is back for Field Chooser.
    form->Execute("menu_view_show_outbar");

    // "Field Chooser...": the "Folder ID" column.
    form->FolderPane().Logic().Action_Fld_chooserExecute();
    QListWidget* chooser = form->FolderPane().FieldChooserList;
    ASSERT_NE(chooser, nullptr);
    const auto found = chooser->findItems("Folder ID", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // Emitting the signal acts as a double-click on the item and makes its column visible.
    emit chooser->itemDoubleClicked(found.front());
    ui::ColumnSet& columns = form->FolderPane().dxDBTreeList_folder->Columns();
    EXPECT_TRUE(columns.At(columns.IndexOf("Folder ID")).visible);
    form->FolderPane().FieldChooser->close();
    form->close();
  }
  // The next window reads the layout back.
  ModuleWindowFactory factory(Module(), Services);
  auto again = Show(factory);
  ui::ColumnSet& columns = again->FolderPane().dxDBTreeList_folder->Columns();
  EXPECT_TRUE(columns.At(columns.IndexOf("Folder ID")).visible);
  // Only the chosen column was added, so Folder SQL stays hidden.
  EXPECT_FALSE(columns.At(columns.IndexOf("Folder SQL")).visible);
  again->close();
}

}  // namespace
}  // namespace lumora::core
