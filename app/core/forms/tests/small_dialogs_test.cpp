// The main frame's small windows, offscreen and scripted: the placeholder
// record editor a command opens, the pick-list editor, the remote database
// dialog, the backup dialog and the about box. Modal dialogs run through
// the script runner; nothing waits on a clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/forms/tests/walk_database_fixture.h"
#include "app/core/forms/form_about_box.h"
#include "app/core/forms/form_center.h"
#include "app/core/forms/form_config_alias.h"
#include "app/core/forms/form_db_backup.h"
#include "app/core/forms/form_memo_file.h"
#include "app/core/forms/frame_dialogs.h"
#include "app/core/forms/module_window_factory.h"
#include "app/core/forms/record_placeholder.h"
#include "app/core/forms/toolbar_frame.h"
#include "app/core/toolbars/toolbar_boxes.h"
#include "app/core/mainframe/frame_commands.h"
#include "app/core/settings.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "platform/sys/help.h"
#include "platform/sys/shell.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/busy_state.h"

namespace lumora::core {
namespace {

namespace fs = std::filesystem;
using testing::WalkDatabaseTest;
using ui::ModalRunner;
using ui::TPromptKind;
using ui::TScriptAnswer;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds two bib rows to the walk database so that Ref_ID 2 exists for the record-editor test; the
// other tests run on the same data.
class SmallDialogsTest : public WalkDatabaseTest {
 protected:
  void SetUp() override {
    // The data module fixture's SetUp runs before SetUpWalk, which builds the walk database and
    // binds Services on top of that module.
    DataModuleTest::SetUp();
    SetUpWalk(
        "INSERT INTO bib (Title, Authors, Year_pub) VALUES ('Glaciers of the ridge', 'Hale, A.', 1999);\n"
        "INSERT INTO bib (Title, Authors, Year_pub) VALUES ('Moss and lichen', 'Orr, B.', 2004)");
  }
  void TearDown() override {
    // Drops any script a failed test left unused, so it cannot drive a dialog in the next test.
    ModalRunner::ClearScripts();
    DataModuleTest::TearDown();
  }
};

TEST_F(SmallDialogsTest, ACommandOpensThePlaceholderEditorOfTheRecord) {
  ModuleWindowFactory factory(Module(), Services);
  // The hooks need the frame before it exists, so they get it through a lambda that reads this
  // pointer; it is filled in right after construction and stays null until then.
  TForm_center* frame = nullptr;
  auto form = std::make_unique<TForm_center>(Services, Module(), factory,
                                             FrameDialogHooks(Services, Module(), [&] { return frame; }));
  frame = form.get();
  FrameCommandWiring wiring(*form, Module(), Services, "/opt/lumora/lumora");
  form->SetArguments({});
  form->FormCreate();
  form->show();
  ASSERT_TRUE(Module().UserDatabaseOpen());
  EXPECT_TRUE(form->Actions().Find("menu_help_about")->Enabled());
  EXPECT_TRUE(form->Actions().Find("menu_file_configRemote")->Enabled());

  // Two commands through different channels, a hand-over URL and a preview link, each open their
  // own editor, which is why the count below is 2, not 1.
  form->Controller().ExecuteCommand("lumora://REFID=2/", "hand-over");
  form->Controller().ExecuteCommand("refid=2", "preview link");
  EXPECT_EQ(wiring.Editors().OpenCount(), 2) << "every call a new editor";
  auto* editor = dynamic_cast<TRecordPlaceholder*>(wiring.Editors().LastOpened());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->objectName().toStdString(), "TForm_main_record");
  EXPECT_TRUE(editor->isWindow());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->CurrentID(), "2");
  // The hand-over narrows the editor's list to a single record by Ref_ID, so moving to First()
  // below must land on the same ID.
  EXPECT_EQ(wiring.Commands().Records().HandOvers().refRecSQL, "select bib.* from bib where Ref_ID=2");
  editor->First();
  EXPECT_EQ(editor->CurrentID(), "2") << "the handed-over list holds one record";
  // "hiwords=" lands where the toolbar's fast searches keep the texts.
  form->Controller().ExecuteCommand("refsql=select * from bib&hiwords=ridge", "preview link");
  // The hiwords text from the preview link is read back from the toolbar boxes at index 1, the
  // same place the fast search writes.
  EXPECT_EQ(form->Toolbars().Boxes().HighlightText(1), "ridge");

  // Closing frees the editor.
  QPointer<QWidget> gone = editor;
  editor->close();
  // Closing only posts the editor's deletion; flushing DeferredDelete events runs it now, so the
  // QPointer can be checked for null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  // One of the two editors is gone, so the wiring still counts the other.
  EXPECT_EQ(wiring.Editors().OpenCount(), 1);
  // The frame's close takes the other editor with it.
  form->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The frame's close destroys the second editor, so the count reaches 0.
  EXPECT_EQ(wiring.Editors().OpenCount(), 0);
}

TEST_F(SmallDialogsTest, PickListEditorSavesCancelsAndKeepsEditsOnAFailedSave) {
  const std::string list = Root() + "/Global/noteType.txt";
  // The file on disk uses CR LF; the memo shows the same lines joined by LF with no trailing
  // newline ("Idea\nQuote").
  WriteFile("Global/noteType.txt", "Idea\r\nQuote\r\n");
  // An emptied memo writes an empty file.
  ModalRunner::PushScript([&list](QDialog& d) {
    auto* memo = d.findChild<QPlainTextEdit*>("Memo_file");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText().toStdString(), "Idea\nQuote");
    EXPECT_EQ(d.findChild<QLabel*>("Label_filePath")->text().toStdString(), list);
    memo->clear();
    ASSERT_TRUE(ui::ClickButton(d, "Ok"));
  });
  // editPickList runs the dialog modally, and the script pushed just before it drives that dialog.
  editPickList(Services, list);
  EXPECT_EQ(ReadAll(list), "");
  // Cancel after edits leaves the file as it was.
  WriteFile("Global/noteType.txt", "Idea\r\n");
  ModalRunner::PushScript([](QDialog& d) {
    d.findChild<QPlainTextEdit*>("Memo_file")->setPlainText("Changed");
    ASSERT_TRUE(ui::ClickButton(d, "Cancel"));
  });
  editPickList(Services, list);
  // Cancel must not touch the file, so the single CR LF line written before it is still there byte
  // for byte.
  EXPECT_EQ(ReadAll(list), "Idea\r\n");
  // Saving lines writes them with CR LF.
  ModalRunner::PushScript([](QDialog& d) {
    d.findChild<QPlainTextEdit*>("Memo_file")->setPlainText("Idea\nQuote\nCitation\n");
    ASSERT_TRUE(ui::ClickButton(d, "Ok"));
  });
  editPickList(Services, list);
  // Each LF from the memo becomes CR LF, and the trailing newline is kept: three lines give three
  // CR LF pairs.
  EXPECT_EQ(ReadAll(list), "Idea\r\nQuote\r\nCitation\r\n");
  // A file in a folder that cannot be written: the error shows and the
  // editor stays open with its edits.
  if (::geteuid() != 0) {
    fs::create_directories(Root() + "/locked");
    WriteFile("locked/labels.txt", "Red\r\n");
    // The folder keeps only read and search rights for its owner, which should make the save fail.
    fs::permissions(Root() + "/locked", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // The error message naming the file must come up and is answered Ok; Pending() == 0 at the end
    // proves it was shown.
    Dialogs.Expect(TPromptKind::kMessage, "labels.txt", TScriptAnswer::Button(ui::mrOk));
    bool stayed = false;
    ModalRunner::PushScript([&stayed](QDialog& d) {
      d.findChild<QPlainTextEdit*>("Memo_file")->setPlainText("Red\nBlue");
      ASSERT_TRUE(ui::ClickButton(d, "Ok"));
      // After a failed save the dialog is still visible and holds the typed text; this is sampled
      // before the script closes it.
      stayed = d.isVisible() && d.findChild<QPlainTextEdit*>("Memo_file")->toPlainText() == "Red\nBlue";
      // Ok did not close the dialog, so the script rejects it itself to end the modal run.
      d.reject();
    });
    editPickList(Services, Root() + "/locked/labels.txt");
    // Permissions are restored before any check, so the temporary tree can still be deleted even
    // if an expectation fails.
    fs::permissions(Root() + "/locked", fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(ReadAll(Root() + "/locked/labels.txt"), "Red\r\n");
    EXPECT_EQ(Dialogs.Pending(), 0u);
  }
}

TEST_F(SmallDialogsTest, RemoteDatabaseDialogNewFillSaveOpenAndHelp) {
  const std::string file = Root() + "/server.lsr";
  // "New" asks for a save path, and the scripted answer gives the file; the dialog's config-file
  // field must then show it.
  Dialogs.Expect(TPromptKind::kSaveFile, "", TScriptAnswer::Value(file));
  ModalRunner::PushScript([&file](QDialog& d) {
    ASSERT_TRUE(ui::ClickButton(d, "New"));
    EXPECT_EQ(d.findChild<QLineEdit*>("Edit_configFile")->text().toStdString(), file);
    d.findChild<QComboBox*>("ComboBox_remoteType")->setCurrentText("LAN");
    d.findChild<QLineEdit*>("Edit_userName")->setText("jo");
    auto* password = d.findChild<QLineEdit*>("Edit_password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setText("abc");
    d.findChild<QLineEdit*>("Edit_remoteIP")->setText("10.0.0.5");
    d.findChild<QLineEdit*>("Edit_port")->setText("12001");
    d.findChild<QLineEdit*>("Edit_remoteDatabase")->setText("thesis");
    ASSERT_TRUE(ui::ClickButton(d, "Help"));
    ASSERT_TRUE(ui::ClickButton(d, "Save"));
  });
  ShowConfigAlias(Services);
  // The saved file is checked byte for byte: a [RemoteDB] header, then six keys in this fixed
  // order, all with CR LF.
  EXPECT_EQ(ReadAll(file), "[RemoteDB]\r\nRemoteIP=10.0.0.5\r\nRemotePort=12001\r\nRemoteUser=jo\r\nRemotePassword=\x9E\x9D\x9C\r\n"
                           "RemoteDatabase=thesis\r\nRemoteType=LAN\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the owner may read or write the saved file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Help.Topics, std::vector<std::string>{kConfigAliasHelpTopic});

  // Open on a three-line file, then Save: seven lines.
  const std::string three = Root() + "/three.lsr";
  // The opened file has just a header and two keys; saving writes every key back.
  WriteFile("three.lsr", "[RemoteDB]\r\nRemoteIP=1.2.3.4\r\nRemoteUser=kim\r\n");
  Dialogs.Expect(TPromptKind::kOpenFile, "", TScriptAnswer::Choose({three}));
  ModalRunner::PushScript([](QDialog& d) {
    ASSERT_TRUE(ui::ClickButton(d, "Open"));
    EXPECT_EQ(d.findChild<QLineEdit*>("Edit_remoteIP")->text().toStdString(), "1.2.3.4");
    EXPECT_EQ(d.findChild<QLineEdit*>("Edit_userName")->text().toStdString(), "kim");
    ASSERT_TRUE(ui::ClickButton(d, "Save"));
  });
  ShowConfigAlias(Services);
  const std::string saved = ReadAll(three);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 7) << saved;
  EXPECT_NE(saved.find("RemoteIP=1.2.3.4\r\n"), std::string::npos) << saved;
  EXPECT_EQ(Dialogs.Pending(), 0u);
}

TEST_F(SmallDialogsTest, BackupNowAndTheSettingAtClose) {
  ModuleWindowFactory factory(Module(), Services);
  TForm_center* frame = nullptr;
  auto form = std::make_unique<TForm_center>(Services, Module(), factory,
                                             FrameDialogHooks(Services, Module(), [&] { return frame; }));
  frame = form.get();
  form->SetArguments({});
  form->FormCreate();
  form->show();
  ASSERT_TRUE(Module().UserDatabaseOpen());
  Module().IniSettings().updateOrInsert(kBackupOnExitKey, "no");
  const std::string target = Root() + "/backups";
  Dialogs.Expect(TPromptKind::kMessage, "Database files are successfully backed up.", TScriptAnswer::Button(ui::mrOk));
  ModalRunner::PushScript([&target](QDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), kDbBackupCaption);
    d.findChild<QLineEdit*>("Edit_backupDir")->setText(QString::fromStdString(target));
    d.findChild<QCheckBox*>("CheckBox_backupOnExit")->setChecked(true);
    ASSERT_TRUE(ui::ClickButton(d, "Backup Now"));
    ASSERT_TRUE(ui::ClickButton(d, "Help"));
    ASSERT_TRUE(ui::ClickButton(d, "Close"));
  });
  ASSERT_TRUE(form->Execute("menu_file_backup"));
  EXPECT_EQ(Dialogs.Pending(), 0u);
  // Backup Now copies the walk database file into the chosen folder.
  EXPECT_TRUE(fs::exists(target + "/walk.lsl"));
  EXPECT_EQ(Module().IniSettings().read(kBackupOnExitKey).value_or(""), "yes");
  EXPECT_EQ(Help.Topics, std::vector<std::string>{kDbBackupHelpTopic});
  // The marker must hold the new backup folder as "backups", written relative to the installation
  // root because the folder lies inside it.
  EXPECT_NE(ReadAll(walk_).find("\r\nbackups\r\n"), std::string::npos)
      << "the marker keeps the new backup folder, inside the installation relative to it";
  // The backup closes the database groups, and they must be open again afterwards.
  EXPECT_TRUE(Module().UserDatabaseOpen()) << "the groups are open again";
  form->close();
}

TEST_F(SmallDialogsTest, AboutBoxVersionLabelTogglesTheSecondPanel) {
  std::vector<std::string> opened;
  bool toggled = false;
  ModalRunner::PushScript([&](QDialog& d) {
    // The script receives the about box as a QDialog; the cast reaches its panel state.
    auto& box = static_cast<TForm_AboutBox&>(d);
    EXPECT_EQ(d.windowTitle().toStdString(), kAboutCaption);
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* version = d.findChild<QLabel*>("Label_version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text().toStdString(), kAboutVersion);
    EXPECT_FALSE(box.SecondPanelVisible());
    // A first click on the version label shows the second panel, and a second click hides it
    // again. toggled captures the state between the two clicks.
    QTest::mouseClick(version, Qt::LeftButton);
    toggled = box.SecondPanelVisible();
    QTest::mouseClick(version, Qt::LeftButton);
    EXPECT_FALSE(box.SecondPanelVisible());
    ASSERT_TRUE(ui::ClickButton(d, "Tech Support..."));
    ASSERT_TRUE(ui::ClickButton(d, "OK"));
  });
  ShowAboutBox(Services, "https://example.org/support.htm", [&](const std::string& a) { opened.push_back(a); });
  EXPECT_TRUE(toggled);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/support.htm"});
  // Without a support page the button is off; System Info shows the facts.
  Dialogs.Expect(TPromptKind::kMessage, "", TScriptAnswer::Button(ui::mrOk));
  ModalRunner::PushScript([](QDialog& d) {
    // An empty support page disables the Tech Support button.
    EXPECT_FALSE(d.findChild<QPushButton*>("Button_techSupport")->isEnabled());
    ASSERT_TRUE(ui::ClickButton(d, "System Info..."));
    ASSERT_TRUE(ui::ClickButton(d, "OK"));
  });
  ShowAboutBox(Services, "", nullptr);
  ASSERT_FALSE(Dialogs.Prompts().empty());
  // System Info's message is the last prompt recorded, and its text must mention Qt.
  EXPECT_NE(Dialogs.Prompts().back().Text.find("Qt"), std::string::npos) << Dialogs.Prompts().back().Text;
}

}  // namespace
}  // namespace lumora::core
