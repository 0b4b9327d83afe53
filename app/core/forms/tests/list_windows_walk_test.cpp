// The Links window and the recycle bin offscreen, in the main frame, on a
// user database made by the shipped creation script: the list, its preview
// page and fast search, the tabs pane and the settings at close; the
// recycle bin's restore and preview placement across two starts; the
// record-choice dialog's results, files and setting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/forms/form_biball_link.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/form_deleted.h"
#include "app/core/forms/form_link.h"
#include "app/core/forms/list_window_registration.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/forms/tests/walk_database_fixture.h"
#include "app/core/listwindows/record_choice.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/sys/text_file.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/modal_runner.h"

namespace lumora::core {
namespace {

using testing::WalkDatabaseTest;
using ui::ModalRunner;

class ListWindowsWalkTest : public WalkDatabaseTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    SetUpWalk(
        "INSERT INTO note (Title, Deleted) VALUES ('Gone note', 'T');\n"
        "INSERT INTO note (Title, Deleted) VALUES ('Other note', 'T');\n"
        "INSERT INTO deleted (Rec_ID, Rec_type, Rec_subject, Date_deleted) VALUES (1, 'Note', 'Gone note', "
        "'2024-03-05');\n"
        "INSERT INTO deleted (Rec_ID, Rec_type, Rec_subject, Date_deleted) VALUES (2, 'Note', 'Other note', "
        "'2024-03-06')");
    WriteFile("Global/linkFldName.txt", "Link_from\r\nLink_to_rec\r\nLink_relationship\r\nDescription\r\n");
    WriteFile("Global/deletedFldName.txt", "Rec_type\r\nRec_subject\r\n");
    WriteFile("Global/view_link.txt", "Simple List\r\n");
    WriteFile("Global/view_deleted.txt", "Simple List\r\n");
  }
  void TearDown() override {
    ModalRunner::ClearScripts();
    DataModuleTest::TearDown();
  }
  std::unique_ptr<TForm_center> Start(ModuleWindowFactory& factory) {
    auto form = std::make_unique<TForm_center>(Services, Module(), factory);
    form->SetArguments({});
    form->FormCreate();
    form->resize(1400, 800);
    form->show();
    return form;
  }
  std::string Key(const char* key) { return Module().IniSettings().read(key).value_or("<missing>"); }
  std::string One(const std::string& sql) {
    molvex::TMolvexQuery* misc = Module().Query_misc;
    misc->Close();
    misc->SetSQLText(sql);
    misc->Open();
    const std::string value = misc->IsEmpty() ? "" : misc->FieldByNumber(1)->AsString();
    misc->Close();
    return value;
  }
  // link_rec is encrypted: its rows go in through the data module's
  // session once the frame has opened the database.
  void AddLinks() {
    molvex::TMolvexQuery* misc = Module().Query_misc;
    for (const char* sql :
         {"INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, "
          "Link_relationship, Date_created) VALUES ('Note', 1, 'Field notes', 'Reference', 1, "
          "'Glaciers of the ridge', 'Cites', '2024-03-01')",
          "INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, "
          "Date_created) VALUES ('Note', 1, 'Field notes', 'Web', 2, 'a<b & c', '2024-03-02')"}) {
      misc->Close();
      misc->SetSQLText(sql);
      misc->ExecSQL();
    }
  }
  std::string Read(const std::string& relative) {
    std::string bytes;
    sys::ReadFileBytes(Root() + "/" + relative, bytes);
    return bytes;
  }
};

TEST_F(ListWindowsWalkTest, LinksWindowListsPreviewsSearchesAndStoresItsPane) {
  ModuleWindowFactory factory(Module(), Services);
  std::unique_ptr<TForm_center> form;
  RegisterListWindows(factory, Module(), Services, [&]() -> MainFrameController* {
    return form ? &form->Controller() : nullptr;
  });
  form = Start(factory);
  AddLinks();
  ASSERT_TRUE(form->Execute("menu_go_link"));
  auto* links = dynamic_cast<TForm_link*>(form->findChild<QWidget*>("TForm_link"));
  ASSERT_NE(links, nullptr);
  ASSERT_TRUE(Module().Query_link->Active());
  EXPECT_EQ(Module().Query_link->RecordCount(), 2);
  const ui::ColumnSet& columns = links->Grid->Columns();
  ASSERT_EQ(columns.Count(), 9);
  EXPECT_FALSE(columns.At(0).visible);
  EXPECT_EQ(columns.At(4).caption, "Link from");
  EXPECT_EQ(columns.At(7).kind, ui::ColumnClass::ImageIndex);
  EXPECT_EQ(columns.keyField, "Link_ID");
  EXPECT_TRUE(links->Frame().WindowShown());

  // The preview page of the first link, written to temp/.
  const std::string page = Read("temp/linkHypLnks.htm");
  EXPECT_NE(page.find("Link to Record: </td>"), std::string::npos) << "the grid's caption, not the field" << page;
  EXPECT_EQ(page.find("Description"), std::string::npos);

  // Enter in the fast-search box runs the search and stays in the box.
  links->ComboBox_fastSrch->setEditText("ridge");
  QTest::keyClick(links->ComboBox_fastSrch->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Module().Query_link->RecordCount(), 1);
  EXPECT_EQ(links->ComboBox_fastSrch->count(), 1);
  EXPECT_EQ(links->Frame().HighlightText(), "ridge");

  // The tabs pane collapses to 27 pixels and says so at close.
  links->SpeedButton_expTabClose->click();
  EXPECT_TRUE(links->Frame().TabsPane().Collapsed());
  EXPECT_TRUE(links->PageControl_tabs->isHidden());
  form->close();
  EXPECT_EQ(Key("form_link panelTabsWidth"), "27");
  EXPECT_EQ(Key("form_link linkGridView"), "Simple List");
  EXPECT_EQ(Read("Global/link_fastSrch.txt"), "ridge\r\n");
  EXPECT_TRUE(std::filesystem::exists(Root() + "/Global/view_link_Simple List.ini"));
}

TEST_F(ListWindowsWalkTest, RecycleBinRestoresAndKeepsItsPreviewPlacement) {
  ModuleWindowFactory factory(Module(), Services);
  std::unique_ptr<TForm_center> form;
  RegisterListWindows(factory, Module(), Services, [&]() -> MainFrameController* {
    return form ? &form->Controller() : nullptr;
  });
  form = Start(factory);
  ASSERT_TRUE(form->Execute("menu_go_deleted"));
  auto* bin = dynamic_cast<TForm_deleted*>(form->findChild<QWidget*>("TForm_deleted"));
  ASSERT_NE(bin, nullptr);
  ASSERT_EQ(Module().Query_deleted->RecordCount(), 2);
  EXPECT_EQ(Key("form_deleted preview show"), "bottom");
  EXPECT_EQ(bin->Splitter_hor->orientation(), Qt::Vertical);
  EXPECT_NE(Read("temp/deletedHypLnks.htm").find("Gone note"), std::string::npos);

  bin->SelectOnly(0);
  bin->Action_restoreExecute();
  EXPECT_EQ(One("select Deleted from note where Title = 'Gone note'"), "");
  EXPECT_EQ(Module().Query_deleted->RecordCount(), 1);
  EXPECT_EQ(Module().Query_deleted->FieldByName("Rec_subject")->AsString(), "Other note");

  bin->Action_prevRightExecute();
  EXPECT_EQ(bin->Placement().GridWidth, 280);
  EXPECT_EQ(bin->Splitter_hor->orientation(), Qt::Horizontal);
  bin->Action_prevHeaderExecute();
  EXPECT_TRUE(bin->Panel_prevHeader->isHidden());
  form->close();
  EXPECT_EQ(Key("form_deleted preview show"), "right");
  EXPECT_EQ(Key("form_deleted preview header"), "no");

  form.reset();
  // The next start: a stored "no" hides the preview.
  Module().IniSettings().updateOrInsert("form_deleted preview show", "no");
  Forms.Remove("form_deleted");
  ModuleWindowFactory again(Module(), Services);
  std::unique_ptr<TForm_center> second;
  RegisterListWindows(again, Module(), Services, [&]() -> MainFrameController* {
    return second ? &second->Controller() : nullptr;
  });
  second = Start(again);
  ASSERT_TRUE(second->Execute("menu_go_deleted"));
  auto* hidden = dynamic_cast<TForm_deleted*>(second->findChild<QWidget*>("TForm_deleted"));
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->Panel_left_bot->isHidden());
  EXPECT_EQ(hidden->Placement().Align, TPreviewAlign::Hidden);
  second->close();
}

TEST_F(ListWindowsWalkTest, RecordChoiceDialogAnswersAndStoresItsSetting) {
  Module().openLastDB(walk_);
  molvex::TMolvexQuery* references = Module().Query_misc;
  references->Close();
  references->SetSQLText("select * from bib");
  references->Open();
  {
    TForm_biball_link dialog(Services, Module().IniSettings());
    EXPECT_EQ(dialog.ComboBox_linkType->currentText().toStdString(), "Cites");
    EXPECT_EQ(dialog.ComboBox_revLinkType->currentText().toStdString(), "Cited By");
    EXPECT_EQ(Read("Global/link_relationship.txt").rfind("Cites=Cited By\r\n", 0), 0u);
    EXPECT_TRUE(dialog.CheckBox_biDirection->isChecked());
    EXPECT_EQ(Key(kBiDirectionKey), "yes");
    dialog.SetUpNaturalCitation("Hale (1999)", references);
    EXPECT_TRUE(dialog.Panel_link->isHidden());
    EXPECT_TRUE(dialog.Button_addLink->isHidden());
    EXPECT_EQ(dialog.Button_cancel->text().toStdString(), "&Continue");
    ModalRunner::PushScript([](QDialog& d) { ASSERT_TRUE(ui::ClickButton(d, "Continue")); });
    EXPECT_EQ(dialog.ShowModal(), ui::mrOk);
  }
  {
    TForm_biball_link dialog(Services, Module().IniSettings());
    dialog.SetUpNaturalCitation("Hale (1999)", references);
    dialog.CheckBox_biDirection->setChecked(false);
    ModalRunner::PushScript([](QDialog& d) { ASSERT_TRUE(ui::ClickButton(d, "Skip")); });
    EXPECT_EQ(dialog.ShowModal(), ui::mrCancel);
    dialog.Button_helpClick();
  }
  EXPECT_EQ(Key(kBiDirectionKey), "no");
  EXPECT_EQ(Help.Topics, (std::vector<std::string>{kRecordChoiceHelpTopic}));
  references->Close();
}

}  // namespace
}  // namespace lumora::core
