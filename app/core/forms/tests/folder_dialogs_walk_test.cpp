// The folder commands' windows offscreen, in the main frame on a user
// database made by the shipped creation script: the pane's pop-up menus
// in their order, the properties dialog of a smart collection, a new
// folder's dialog closed with Escape or accepted with Enter, the filter
// dialog scripted, and lumora-shot's pictures of both dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/forms/folder_pane_menus.h"
#include "app/core/forms/folder_tree_pane.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/form_fld_filter.h"
#include "app/core/forms/form_fld_prop.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/forms/tests/walk_database_fixture.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/controls/filter_box.h"
#include "platform/ui/dbcontrols/db_check_box.h"
#include "platform/ui/dbcontrols/db_edit.h"
#include "platform/ui/dbcontrols/db_image_combo.h"
#include "platform/ui/modal_runner.h"

namespace lumora::core {
namespace {

using testing::DataModuleTest;
using ui::ModalRunner;
using ui::TPromptKind;
using ui::TScriptAnswer;

// Shows the real center form on the walk database and checks the folder dialogs it opens. Modal
// dialogs are answered by ModalRunner scripts, while the new-folder dialog is found among the
// top-level widgets.
class FolderDialogsWalkTest : public testing::WalkDatabaseTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    // Adds a top-level References smart collection named Recent, with the search flag set and its
    // own SQL, for the properties test.
    SetUpWalk(
        "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Fld_sql, Fld_order, "
        "Parent_order) VALUES ('Recent', -1, 0, 'References', 'T', "
        "'select bib.* from bib where Year_pub > 2000 ORDER BY Title', 9, 19)",
        false);
  }
  void TearDown() override {
    // Clears the pushed scripts so that none carries over to the next test.
    ModalRunner::ClearScripts();
    DataModuleTest::TearDown();
  }
  // Each test declares the factory before the form, so the form is destroyed first.
  std::unique_ptr<TForm_center> Show(ModuleWindowFactory& factory) {
    auto form = std::make_unique<TForm_center>(Services, Module(), factory);
    form->SetArguments({});
    form->FormCreate();
    form->resize(1000, 640);
    form->show();
    return form;
  }
  void Focus(const std::string& name) {
    molvex::TMolvexQuery& q = *Module().Query_folder;
    // A fatal assertion in a void helper ends only this helper, and the calling test goes on. The
    // message names the missing folder.
    ASSERT_TRUE(q.Locate("Folder", Variant(name), 0)) << name;
  }
  // Counts matching rows with a separate query on the walk database, so the result reflects what
  // is stored rather than the form's own datasets.
  int Folders(const std::string& where) {
    molvex::TMolvexQuery q;
    q.SetDatabaseName(Root() + "/walk/");
    q.SetSQLText("select Folder_ID from folder where " + where);
    q.Open();
    int n = 0;
    for (q.First(); !q.Eof(); q.Next()) ++n;
    return n;
  }
  // Returns the first visible dialog named Form_fld_prop, or nullptr. The new-folder dialog is
  // still open when its command returns, so it is looked for here rather than scripted.
  static TForm_fld_prop* OpenPropertiesDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == "Form_fld_prop")
        return dynamic_cast<TForm_fld_prop*>(d);
    return nullptr;
  }
};

TEST_F(FolderDialogsWalkTest, ThePopUpMenusListTheirItemsInOrder) {
  ModuleWindowFactory factory(Module(), Services);
  auto form = Show(factory);
  // Compared as whole lists, so a moved, added or dropped item or separator fails the test.
  const std::vector<std::string> expected = {
      "New Folder...",   "New Collection...", "-",          "Delete",         "Rename",
      "-",               "Move Left",         "Move Up",    "Move Down",      "-",
      "Field Chooser...", "Remove Sorting",   "Search All Modules", "-",      "Project Filters",
      "-",               "Properties..."};
  EXPECT_EQ(MenuCaptions(*form->FolderPane().PopupMenu_fld), expected);
  EXPECT_EQ(MenuCaptions(*form->FolderPane().PopupMenu_fldAdd),
            (std::vector<std::string>{"References Project", "Notes Project", "Categories Project", "Tasks Project",
                                      "Charts Project", "Composition Project"}));
  form->close();
}

TEST_F(FolderDialogsWalkTest, ThePropertiesOfASmartCollectionShowItsSearchPage) {
  ModuleWindowFactory factory(Module(), Services);
  auto form = Show(factory);
  Focus("Recent");
  bool scripted = false;
  // Runs when the properties dialog is shown modally, and the flag proves it ran. A Smart
  // Collection folder shows the search page and keeps its type locked.
  ModalRunner::PushScript([&](QDialog& d) {
    scripted = true;
    auto& dialog = dynamic_cast<TForm_fld_prop&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Project Properties");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dialog.SearchPageVisible());
    EXPECT_EQ(dialog.Label_Fld_search->text(), "Smart Collection");
    EXPECT_FALSE(dialog.dxDBImageEdit_Fld_type->isEnabled());
    EXPECT_TRUE(dialog.dxDBCheckEdit_Web_post_hide->isHidden());
    EXPECT_EQ(dialog.dxDBEdit_Fld_name->text(), "Recent");
    EXPECT_EQ(dialog.Label_fldPath->text(), "Recent");
    ui::ClickButton(d, "Cancel");
  });
  form->Execute("menu_fld_prop");
  EXPECT_TRUE(scripted);
  // Cancel leaves exactly one undeleted Recent folder.
  EXPECT_EQ(Folders("Folder = 'Recent' and Deleted = ''"), 1);
  form->close();
}

TEST_F(FolderDialogsWalkTest, ANewFoldersDialogTakesItBackOnEscapeAndKeepsItOnEnter) {
  ModuleWindowFactory factory(Module(), Services);
  auto form = Show(factory);
  const int before = Folders("Deleted = ''");
  Focus("Notes");
  // The command stores the new child folder at once, so the count rises by one while the dialog is
  // still open.
  form->FolderPane().Commands().Action_Fld_newChildExecute();
  TForm_fld_prop* dialog = OpenPropertiesDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->dxDBImageEdit_Fld_type->isEnabled());
  EXPECT_EQ(dialog->Label_fldPath->text(), "Notes");
  EXPECT_EQ(Folders("Deleted = ''"), before + 1);
  QTest::keyClick(dialog, Qt::Key_Escape);
  // Runs deferred deletions so the closed dialog is destroyed before it is looked for again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenPropertiesDialog(), nullptr);
  // Escape takes the stored folder back, and the count returns to its earlier value.
  EXPECT_EQ(Folders("Deleted = ''"), before);

  Focus("Notes");
  form->FolderPane().Commands().Action_Fld_newChildExecute();
  dialog = OpenPropertiesDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->dxDBEdit_Fld_name->setFocus();
  QTest::keyClicks(dialog->dxDBEdit_Fld_name, "Field notes");
  // Return in the name edit accepts the dialog. The folder keeps the typed name and the Notes type
  // of the folder that was focused.
  QTest::keyClick(dialog->dxDBEdit_Fld_name, Qt::Key_Return);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenPropertiesDialog(), nullptr);
  EXPECT_EQ(Folders("Folder = 'Field notes' and Fld_type = 'Notes' and Deleted = ''"), 1);
  form->close();
}

TEST_F(FolderDialogsWalkTest, TheFilterDialogNamesANewFilterForThePicker) {
  ModuleWindowFactory factory(Module(), Services);
  auto form = Show(factory);
  bool scripted = false;
  ModalRunner::PushScript([&](QDialog& d) {
    scripted = true;
    auto& dialog = dynamic_cast<TForm_fld_filter&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Folder Filters");
    // The expectation is set before the click. A pending count of zero afterwards shows the
    // message was raised while no condition was selected.
    Dialogs.Expect(TPromptKind::kMessage, "Please select a search condition first.", TScriptAnswer{});
    dialog.SpeedButton_condDel->click();
    EXPECT_EQ(Dialogs.Pending(), 0u);
    dialog.SpeedButton_filtAdd->click();
    // The new filter is named through the data module's filter query and then given one condition
    // row.
    Module().Query_fldFilters->FieldByName("Filter_name")->SetAsString("Notes only");
    dialog.SetConditionText("(Fld_type = 'Notes')");
    EXPECT_EQ(dialog.PSCFltBox1->RowCount(), 1);
    ui::ClickButton(d, "Close");
  });
  form->FolderPane().Action_fld_editFilterExecute();
  EXPECT_TRUE(scripted);
  // After Close, the picker shows the new filter and the folder query holds only Notes folders.
  EXPECT_EQ(form->FolderPane().dxLookupEdit_fldFilter->currentText(), "Notes only");
  molvex::TMolvexQuery& folders = *Module().Query_folder;
  for (folders.First(); !folders.Eof(); folders.Next())
    EXPECT_EQ(folders.FieldByName("Fld_type")->AsString(), "Notes");
  form->close();
}

TEST_F(FolderDialogsWalkTest, LumoraShotPicturesBothDialogs) {
  const std::string run = Root() + "/shotrun";
  std::filesystem::create_directories(run);
  // Qt expects a runtime directory that only its owner can use, so the permissions are replaced
  // with owner-only.
  std::filesystem::permissions(run, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  for (const char* demo : {"folder-properties", "folder-filters"}) {
    SCOPED_TRACE(demo);
    const std::string png = Root() + "/" + demo + ".png";
    // Runs lumora-shot offscreen with LUMORA_HOME removed and the home, config and runtime
    // directories under the test root. All output goes to a log, which is printed when the status
    // is non-zero.
    const std::string command = "env -u LUMORA_HOME QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + run +
                                " XDG_CONFIG_HOME=" + Root() + "/config HOME=" + Root() +
                                " LUMORA_DB_PASSWORD=" + testing::kModuleTestPassword + " '" + LUMORA_SHOT_BINARY +
                                "' --demo " + demo + " --install-dir '" + Root() + "' -o '" + png + "' >'" + png +
                                ".log' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(png + ".log");
    EXPECT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(log), {});
    std::ifstream in(png, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // Bytes 1 to 3 of a PNG file's signature spell PNG.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  }
}

}  // namespace
}  // namespace lumora::core
