// The command interface on a real user database through the frame: the
// statements it builds read quotes and integers safely, refused statements
// leave the tables as they were, folders are found by ID and by name with
// the folder query's filter put back, and record links open editors.
#include "app/core/mainframe/frame_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/form_db_backup_controller.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "app/core/mainframe/main_frame_fakes.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "platform/data/app_exception.h"
#include "platform/data/fields/field.h"
#include "platform/sys/shell.h"

namespace lumora::core {
namespace {

using testing::DataModuleTest;
using ui::TPromptKind;
using ui::TScriptAnswer;

// The fixture database with categories, a folder named with a quote, and
// a soft-deleted reference.
std::string Script() {
  // The added SQL doubles the quote in 'O''Brien', so both the category and the folder are stored
  // as O'Brien; the bib row with Deleted 'T' gives the soft-deleted reference.
  return testing::FixtureDatabaseScript() + R"(;
CREATE TABLE category (Category_ID AUTOINC, Category CHAR(100), Other_names MEMO, Deleted CHAR(1),
  PRIMARY KEY (Category_ID));
INSERT INTO category (Category, Deleted) VALUES ('Cell biology', '');
INSERT INTO category (Category, Deleted) VALUES ('O''Brien', '');
INSERT INTO folder (Folder, Parent, Fld_order, Parent_order, Fld_type, Fld_type_ID, Deleted)
  VALUES ('O''Brien', -1, 2, '0002', 'References', 0, '');
INSERT INTO bib (Folder_ID, Title, Authors, Year_pub, Deleted) VALUES (1, 'Binned', 'Quinn, D.', '2001', 'T')
)";
}

// Logs each FolderClick with the current folder's name and the folder query's filter at that
// moment, so a test sees which filter a lookup had in force; the other pane calls do nothing.
class PaneLog : public IFolderPane {
 public:
  PaneLog(TCallLog& log, TDataModule1& dm) : log_(log), dm_(dm) {}
  void FolderClick() override {
    log_.push_back("click " + dm_.Query_folder->FieldByName("Folder")->AsString() + " filter=" +
                   dm_.Query_folder->Filter());
  }
  void openFolder() override {}
  void fillLastFldList() override {}
  void fldRefresh() override {}
  void loadFldTabs() override {}
  std::string FolderPath() override { return {}; }

 private:
  TCallLog& log_;
  TDataModule1& dm_;
};

class FrameCommandsTest : public DataModuleTest {
 protected:
  // Builds the frame, attaches the pane, runs FormCreate and FormShow on a database made from
  // Script, and only then builds the command set on that frame; the highlight hook is replaced to
  // log into Windows.Calls, and the log is cleared so it holds only what the test's commands
  // cause.
  void Start() {
    TMainFrameServices s;
    s.DataModule = &Module();
    s.View = &View;
    s.Factory = &Factory;
    s.OpenFormNames = &Forms;
    s.Dialogs = &Dialogs;
    s.Paths = Paths.get();
    frame_ = std::make_unique<MainFrameController>(s);
    pane_ = std::make_unique<PaneLog>(Windows.Calls, Module());
    frame_->SetFolderPane(pane_.get());
    frame_->FormCreate();
    frame_->FormShow({MakeDatabase("cmd", "cmd.lsl", Script())});
    TFrameCommandServices c;
    c.Dialogs = &Dialogs;
    c.Shell = &Shell;
    c.OpenFormNames = &Forms;
    c.Editors = &Editors;
    c.Log = [](const std::string&) {};
    commands_ = std::make_unique<FrameCommandSet>(*frame_, View, Module(), c);
    commands_->Frame().SetHighlightOf = [this](GoItem item, const std::string& words) {
      Windows.Calls.push_back(std::string("highlight ") + ModuleRowOf(item).WindowName + " " + words);
    };
    Windows.Calls.clear();
  }
  // Every command goes through ExecuteCommand with "hand-over" as its origin.
  void Run(const std::string& command) { frame_->ExecuteCommand(command, "hand-over"); }
  void ExpectMessage(const char* text) { Dialogs.Expect(TPromptKind::kMessage, text, TScriptAnswer::Button(ui::mrOk)); }
  // Uses the module's misc query, closing it before the new statement and after reading, so each
  // count leaves it closed.
  int Count(const std::string& table) {
    molvex::TMolvexQuery& q = *Module().Query_misc;
    q.Close();
    q.SetSQLText("select count(*) from " + table);
    q.Open();
    const int n = q.Fields()[0]->AsInteger();
    q.Close();
    return n;
  }
  bool Logged(const std::string& call) const {
    return std::find(Windows.Calls.begin(), Windows.Calls.end(), call) != Windows.Calls.end();
  }
  // The command set is built on *frame_, so it goes first, then the frame, before the fixture
  // tears down the database.
  void TearDown() override {
    commands_.reset();
    frame_.reset();
    DataModuleTest::TearDown();
  }

  // View and Factory write into the same Windows.Calls as the pane, giving one log in call order.
  RecordingFrameView View{Windows.Calls};
  RecordingModuleWindowFactory Factory{Windows.Calls};
  RecordingRecordEditorFactory Editors;
  sys::RecordingShell Shell;
  std::unique_ptr<MainFrameController> frame_;
  std::unique_ptr<PaneLog> pane_;
  std::unique_ptr<FrameCommandSet> commands_;
};

TEST_F(FrameCommandsTest, RecordsByIDAndCategoriesByQuotedName) {
  Start();
  Run("lumora://REFID=2/");
  Run("refid=4");  // soft-deleted: still found
  // The underscore in Cell_biology matches the category named 'Cell biology'.
  Run("catname=Cell_biology");
  Run("catname=O'Brien");
  const std::vector<std::string> opened = {"Reference 2 select bib.* from bib where Ref_ID=2",
                                           "Reference 4 select bib.* from bib where Ref_ID=4",
                                           "Category 1 select category.* from category where Category_ID=1",
                                           "Category 2 select category.* from category where Category_ID=2"};
  EXPECT_EQ(Editors.Opened, opened);
  // Each Expect queues the prompt the next Run must show; Pending() of 0 at the end confirms every
  // one was shown.
  ExpectMessage(kRecordNotFoundMessage);
  Run("refid=77");
  ExpectMessage(kRecordNotFoundMessage);
  // The quotes stay part of the name, so no category matches and the answer is not found.
  Run("catname=x' or ''='");
  ExpectMessage(kInvalidRecordIDMessage);
  // Text after the integer makes the ID invalid, so a different message comes and no editor opens,
  // leaving four.
  Run("refid=1 or 1=1");
  EXPECT_EQ(Editors.Opened.size(), 4u);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(frame_->Records, &commands_->Records());
}

TEST_F(FrameCommandsTest, RefusedStatementsLeaveTheTablesAndTheModuleAlone) {
  Start();
  const int bib = Count("bib");
  std::string error;
  // The handler keeps any exception message, so an empty error at the end shows the refusals were
  // plain messages and nothing was thrown.
  const auto previous = SetApplicationExceptionHandler([&](const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      error = x.what();
    }
  });
  for (const char* refused : {"lumora://refsql=delete from bib", "refsql=select * from bib; drop table bib",
                              "refsql=select * into x from bib", "refsql=update bib set Title='x'",
                              "lumora://notesql=delete+from+note"}) {
    ExpectMessage(kSingleSelectOnlyMessage);
    Run(refused);
  }
  SetApplicationExceptionHandler(previous);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  // The unchanged counts show that none of the refused statements reached the tables.
  EXPECT_EQ(Count("bib"), bib);
  EXPECT_EQ(Count("note"), 1);
  EXPECT_FALSE(Forms.Contains("form_note")) << "no module switch before the refusal";

  // "&" splits the parameters: the select runs in the references window and hiwords goes to
  // SetHighlightOf for that same window.
  Run("refsql=select bib.* from bib where Year_pub > '2000'&hiwords=moss");
  EXPECT_TRUE(Logged("form_main.RunListSQL select bib.* from bib where Year_pub > '2000'"));
  EXPECT_TRUE(Logged("highlight form_main moss"));
}

TEST_F(FrameCommandsTest, FoldersByIDAndNameWithTheFilterPutBack) {
  Start();
  // A filter set beforehand must come back after each lookup.
  Module().Query_folder->SetFilter("Fld_type_ID=0");
  Run("folderid=1");
  Run("foldername=O'Brien");
  // The ID lookup clicks under the filter Folder_ID=1, the name lookup under Folder='O''Brien'
  // with its quote doubled.
  EXPECT_TRUE(Logged("click References filter=Folder_ID=1")) << ::testing::PrintToString(Windows.Calls);
  EXPECT_TRUE(Logged("click O'Brien filter=Folder='O''Brien'")) << ::testing::PrintToString(Windows.Calls);
  EXPECT_EQ(Module().Query_folder->Filter(), "Fld_type_ID=0");
  ExpectMessage(kFolderNotFoundMessage);
  // Here a non-integer ID gives folder-not-found, not the invalid-ID message the record commands
  // use.
  Run("folderid=1 or 1=1");
  ExpectMessage(kFolderNotFoundMessage);
  Run("foldername=nobody");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(Module().Query_folder->Filter(), "Fld_type_ID=0");

  // A folder link to a folder that is gone clicks the current one.
  Windows.Calls.clear();
  Module().Query_folder->SetFilter("");
  // With the filter emptied, both links log an empty filter during their click, and both clicks
  // land on O'Brien.
  commands_->Records().openLinkRec("Folder", 3, "");
  commands_->Records().openLinkRec("Folder", 99, "");
  const std::vector<std::string> clicks = {"click O'Brien filter=", "click O'Brien filter="};
  EXPECT_EQ(Windows.Calls, clicks);
}

// Shows and closes into the test's log.
class LoggingBackupView : public RecordingDbBackupView {
 public:
  explicit LoggingBackupView(TCallLog& log) : log_(log) {}
  void Show() override { log_.push_back("backup window shown"); }
  void Close() override { log_.push_back("backup window closed"); }

 private:
  TCallLog& log_;
};

TEST_F(FrameCommandsTest, TheBackupAtCloseRunsOnTheWindowTheHookGives) {
  Start();
  int made = 0;
  // The hook counts the views it makes, so the test sees whether BackupOnExit asked for a window
  // at all.
  frame_->MutableHooks().CreateBackupView = [&]() -> std::unique_ptr<IDbBackupView> {
    ++made;
    return std::make_unique<LoggingBackupView>(Windows.Calls);
  };
  Module().IniSettings().updateOrInsert(kBackupOnExitKey, "no");
  frame_->BackupOnExit();
  EXPECT_EQ(made, 0) << "no window for a backup that does not run";
  Module().IniSettings().updateOrInsert(kBackupOnExitKey, "yes");
  // With backup on and BackupDir under the test root, one window is made, shown and closed, and
  // the table files appear there; the extension is checked in both letter cases.
  Module().BackupDir = Root() + "/saved";
  frame_->BackupOnExit();
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(Logged("backup window shown"));
  EXPECT_TRUE(Logged("backup window closed"));
  EXPECT_TRUE(std::filesystem::exists(Root() + "/saved/bib.dat") || std::filesystem::exists(Root() + "/saved/bib.DAT"))
      << "the tables were copied";
  frame_->MutableHooks().CreateBackupView = nullptr;
  frame_->BackupOnExit();  // a program without windows: nothing, and no crash
}

}  // namespace
}  // namespace lumora::core
