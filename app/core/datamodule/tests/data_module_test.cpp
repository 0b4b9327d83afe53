// The data module's components, its create handler, opening a local
// database and the dataset groups.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/settings.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "fulltext/search/match_maker.h"
#include "fulltext/update/kx_molvex_table.h"
#include "engine/storage/data_session.h"
#include "fulltext/kx_error.h"
#include "platform/data/fields/field.h"
#include "platform/sys/disk_names.h"

namespace lumora::core::testing {
namespace {

// Tests TDataModule1 as the data module fixture builds it over a folder under Root(). The module
// is made at a test's first Module() call, so files and ini rows a test writes before that call
// are what the create handler reads. Tests that need an open user database call openLastDB first,
// and OpenAllTables depends on which windows are in Forms. Each test then checks the module's
// datasets and the fixture's recording fakes (Windows, Forms, Dialogs, Upgrades) for what create,
// open, close or destroy did.
TEST_F(DataModuleTest, TheUserDatabaseHasSixtyThreeDatasetsOnDatabaseData) {
  TDataModule1& dm = Module();
  ASSERT_EQ(dm.UserDataSets().size(), 63u);
  std::set<std::string> names;
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets()) {
    names.insert(d->Name());
    // Every user dataset must sit on the Database_data database in the Default session; the
    // dataset's name is streamed so a failure names it.
    EXPECT_EQ(d->DatabaseName(), "Database_data") << d->Name();
    EXPECT_EQ(d->SessionName(), "Default") << d->Name();
  }
  // The set drops repeated names, so this matches the 63 above only when no two datasets share a
  // name.
  EXPECT_EQ(names.size(), 63u);
  // The seven read-only queries, and a few settings as listed.
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets())
    if (auto* q = dynamic_cast<molvex::TMolvexQuery*>(d)) {
      // A query whose name is in this set must have RequestLive false; every other query among the
      // user datasets must be live.
      const bool readOnly = std::set<std::string>{"Query_term_lookup", "Query_circul", "Query_note_lookup",
                                                  "Query_serial_m", "Query_task_lookup", "Query_chart_lookup"}
                                .count(q->Name()) > 0;
      EXPECT_EQ(q->RequestLive, !readOnly) << q->Name();
    }
  EXPECT_FALSE(dm.Query_global->RequestLive);
  EXPECT_EQ(dm.Table_author_x->TableName(), "au_x");
  EXPECT_EQ(dm.Table_author_x->IndexFieldNames(), "Author;Ref_ID");
  EXPECT_EQ(dm.Table_bib_main_scan->IndexFieldNames(), "Ref_ID");
  EXPECT_EQ(dm.Query_folder->SQL().Text(), "select * from folder where Deleted <> 'T' order by Parent_order\n");
  // Master-detail links: Query_bib_link follows DataSource_bib, and Query_serial_d's data source
  // is bound to Query_serial_m.
  EXPECT_EQ(dm.Query_bib_link->DataSource(), dm.DataSource_bib);
  EXPECT_EQ(dm.Query_serial_d->DataSource()->DataSet(), dm.Query_serial_m);
  EXPECT_EQ(dm.Table_bib_main->Updater(), reinterpret_cast<fulltext::TkxBaseUpdate*>(dm.kxUpdate_bib));
  EXPECT_EQ(dm.MolvexSession_remote->SessionName(), "Remote");
  // The remote session is its own named session with port 12001 and optimistic locking, apart from
  // the Default session the user datasets use.
  EXPECT_EQ(dm.MolvexSession_remote->RemotePort(), 12001);
  EXPECT_EQ(dm.MolvexSession_remote->LockProtocol(), molvex::lpOptimistic);
}

TEST_F(DataModuleTest, CreateReadsTheStartupSettingsAndTheTypeLists) {
  // Both files must exist before Module(), since create reads the type lists and rewrites the
  // field list.
  WriteFile("Global/note_type.txt", "Idea=1\r\nQuote=2\r\n");
  WriteFile("Global/fldFldName.txt", "Title\r\nAccession_Number\r\n");
  TDataModule1& dm = Module();
  // The starting database path comes from the fixture's setup: Root() + "/data/my.db.lsl".
  EXPECT_EQ(dm.CurrentDatabasePath, Root() + "/data/my.db.lsl");
  Settings& s = dm.IniSettings();
  // Keys with an insert rule are there now; the others are not.
  EXPECT_EQ(s.read("force buffer flush").value_or("?"), "no");
  EXPECT_EQ(s.read("auto update File_as").value_or("?"), "no");
  EXPECT_EQ(s.read("show snapshots").value_or("?"), "no");
  // The real-time key gets no row, yet the flag reads true: with no row, the module takes
  // real-time full-text indexing as on.
  EXPECT_FALSE(s.read("real time indexing full text").has_value());
  EXPECT_TRUE(dm.RealTimeFullText());
  ASSERT_EQ(dm.RecordTypeLists.size(), 5u);
  // Slot 1 holds note_type.txt's two lines (Idea, Quote). Slot 0 stays empty because no file for
  // it was written.
  EXPECT_EQ(dm.RecordTypeLists[1]->Count(), 2);
  EXPECT_EQ(dm.RecordTypeLists[0]->Count(), 0);
  EXPECT_EQ(dm.ImportFolderID, -1);
  // Create rewrites fldFldName.txt, changing Accession_Number to Accession_Num and keeping the
  // CRLF line ends, as the read-back shows.
  std::ifstream in(Root() + "/Global/fldFldName.txt");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "Title\r\nAccession_Num\r\n");
}

TEST_F(DataModuleTest, StartupSettingsSwitchTheFlagsAndTheMatchLimit) {
  {
    auto ini = std::make_unique<molvex::TMolvexTable>();
    ini->SetDatabaseName(Root() + "/Global/");
    ini->SetTableName("ini");
    ini->Open();
    Settings s(*ini);
    s.updateOrInsert("full text search hits", "77");
    s.updateOrInsert("user name", "Ada");
    s.updateOrInsert("real time indexing full text", "no");
    s.updateOrInsert("enable undo delete", "yes");
  }
  // Leaves no session active from the ini table above when the module's create opens its own.
  molvex::Sessions().DeactivateAll();
  TDataModule1& dm = Module();
  // The single "full text search hits" row of 77 sets the match limit of both the bib and the note
  // match maker.
  EXPECT_EQ(dm.kxMatchMaker_bib->MatchLimit(), 77);
  EXPECT_EQ(dm.kxMatchMaker_note->MatchLimit(), 77);
  EXPECT_EQ(dm.CurrentUserName, "Ada");
  // "real time indexing full text" = "no" turns off updates on Table_compNote2.
  EXPECT_FALSE(dm.Table_compNote2->UpdatesEnabled);
  EXPECT_TRUE(dm.UndoDeleteEnabled);
}

TEST_F(DataModuleTest, OpenLastDbNamesTheWordTablesUpToTheFirstDot) {
  TDataModule1& dm = Module();
  dm.openLastDB(dm.CurrentDatabasePath);
  EXPECT_TRUE(dm.UserDatabaseOpen());
  // The word table names take the database file name up to its first dot: "my.db.lsl" gives "my",
  // so "wb_my" and "wn_my".
  EXPECT_EQ(dm.Table_words_bib->TableName(), "wb_my");
  EXPECT_EQ(dm.Table_words_note->TableName(), "wn_my");
  EXPECT_EQ(dm.DatabaseKind, "STANDARD");
  // Upgrades records each path handed to the upgrade hook; one open gives exactly one entry.
  EXPECT_EQ(Upgrades, std::vector<std::string>{Root() + "/data/my.db.lsl"});
  EXPECT_EQ(Windows.MainFrame.FileMenuState, "local");
}

TEST_F(DataModuleTest, OpenAllTablesOpensTheGroupsOfTheWindowsPresent) {
  TDataModule1& dm = Module();
  dm.openLastDB(dm.CurrentDatabasePath);
  // Only windows listed in Forms get their table groups opened. With the main and note windows
  // present, the folder, bib and note datasets open, while the task and catalog queries stay
  // closed.
  Forms.Add("form_main");
  Forms.Add("form_note");
  dm.OpenAllTables();
  EXPECT_TRUE(dm.Query_folder->Active());
  EXPECT_TRUE(dm.Table_bib_main->Active());
  EXPECT_TRUE(dm.Query_bib_link->Active());
  EXPECT_TRUE(dm.Query_note->Active());
  EXPECT_FALSE(dm.Query_task->Active());
  EXPECT_FALSE(dm.Query_catalog->Active());
  // The current folder is the first by Parent_order: References, ID 1.
  int rows = 0;
  // Query_bib shows only the current folder's records. The fixture has two, and each must carry
  // Folder_ID 1.
  for (dm.Query_bib->First(); !dm.Query_bib->Eof(); dm.Query_bib->Next()) {
    EXPECT_EQ(dm.Query_bib->FieldByName("Folder_ID")->AsInteger(), 1);
    ++rows;
  }
  EXPECT_EQ(rows, 2);
  // The main frame caption is the database path followed by " - Lumora".
  EXPECT_EQ(Windows.MainFrame.Caption, Root() + "/data/my.db.lsl - Lumora");
  dm.CloseAllTables();
  // CloseAllTables reaches every user dataset and the bib word table.
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets()) EXPECT_FALSE(d->Active()) << d->Name();
  EXPECT_FALSE(dm.Table_words_bib->Active());
}

TEST_F(DataModuleTest, TheDatabasePasswordGoesToTheDefaultSessionUntilDestroy) {
  TDataModule1& dm = Module();
  molvex::TDataSession* engine = molvex::DefaultSession().EngineSession();
  ASSERT_NE(engine, nullptr);
  // Create hands the fixture's database password to the engine session behind the default session.
  EXPECT_TRUE(engine->HasPassword(kModuleTestPassword));
  // Destroy removes every password from that engine session and empties RecordTypeLists.
  dm.DataModule1Destroy();
  EXPECT_EQ(engine->PasswordCount(), 0u);
  EXPECT_TRUE(dm.RecordTypeLists.empty());
}

TEST_F(DataModuleTest, MissingFieldListsSkipTheirRepairAndCreateGoesOn) {
  // With the field list gone, create must skip its rewrite without a prompt and go on to read
  // cat_type.txt.
  std::filesystem::remove(Root() + "/Global/fldFldName.txt");
  WriteFile("Global/cat_type.txt", "Person=1\r\nPlace=2\r\nTerm=3\r\n");
  TDataModule1& dm = Module();
  EXPECT_EQ(dm.ImportFolderName, "-1");
  // cat_type.txt fills slot 4 of the type lists with its three lines.
  EXPECT_EQ(dm.RecordTypeLists[4]->Count(), 3);
  EXPECT_TRUE(Dialogs.Prompts().empty());
}

TEST_F(DataModuleTest, TheUserDatabaseSessionKeepsItsTemporaryFilesPrivate) {
  TDataModule1& dm = Module();
  dm.openLastDB(dm.CurrentDatabasePath);
  std::string dir;
  // Zero means success. The directory it reports must be the one the default session already uses
  // after the open.
  ASSERT_EQ(sys::MakePrivateTempDirectory(dir), 0);
  EXPECT_EQ(molvex::DefaultSession().PrivateDir(), dir);
}

TEST_F(DataModuleTest, ReferenceTypesComeFromTheDatabaseFolderWhenItHasThem) {
  TDataModule1& dm = Module();
  dm.SetRealTimeFullText(false);
  dm.openLmrDB(dm.CurrentDatabasePath);
  // Without data/Reftypes/genFldName.txt, the reference types come from the program's own folder.
  EXPECT_EQ(dm.RefTypesDir, dm.Files.ProgramRefTypesDir());
  WriteFile("data/Reftypes/genFldName.txt", "Title\r\n");
  dm.openLmrDB(dm.CurrentDatabasePath);
  // Once the database folder has genFldName.txt, the next open takes its Reftypes folder, with a
  // trailing slash.
  EXPECT_EQ(dm.RefTypesDir, Root() + "/data/Reftypes/");
}

TEST_F(DataModuleTest, AFailedIndexBuildEnablesTheControlsAgain) {
  TDataModule1& dm = Module();
  dm.openLastDB(dm.CurrentDatabasePath);
  // An empty field list makes the bib index build throw EKestrix.
  WriteFile("Global/fldFldName.txt", "");
  EXPECT_THROW(dm.srchIdxUpdateBib(nullptr), fulltext::EKestrix);
  // After that throw, Table_bib_main must not be left with its controls disabled.
  EXPECT_FALSE(dm.Table_bib_main->ControlsDisabled());
}

}  // namespace
}  // namespace lumora::core::testing
