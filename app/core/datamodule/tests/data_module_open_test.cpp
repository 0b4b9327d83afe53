// Opening databases: the full-text index made for a database without one,
// the template fallback taken once, and the remote open against the
// loopback server.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/text_scramble.h"
#include "engine/components/molvex_session.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/search/match_maker.h"
#include "fulltext/search/rank_search.h"
#include "platform/data/fields/field.h"
#include "fulltext/update/kx_molvex_table.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

int Hits(fulltext::TkxSearch& search, const std::string& text) {
  search.SetSearchFor(text);
  search.Execute();
  return search.HitCount();
}

TEST_F(DataModuleTest, OpeningADatabaseWithoutItsIndexBuildsOneThatAnswersSearches) {
  TDataModule1& dm = Module();
  // The index folder starts empty, so any word table found afterwards was made by openLmrDB.
  ASSERT_FALSE(std::filesystem::exists(Root() + "/index/wb_my.DAT"));
  dm.openLmrDB(dm.CurrentDatabasePath);
  // Word table names come from the marker's file name. my.db.lsl gives wb_my and wn_my, while
  // template.lsl gives wb_template, as the fallback test checks.
  EXPECT_EQ(dm.Table_words_bib->TableName(), "wb_my");
  EXPECT_EQ(dm.Table_words_note->TableName(), "wn_my");
  EXPECT_TRUE(std::filesystem::exists(Root() + "/index/wb_my.DAT"));
  EXPECT_TRUE(std::filesystem::exists(Root() + "/index/wn_my.DAT"));
  // No references window: the text table is closed again after the build.
  EXPECT_FALSE(dm.Table_bib_main->Active());
  dm.Table_bib_main->Open();
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "glaciers"), 1);
  // "lichen" matches reference 2 and "ridge" matches reference 1, so the or-search finds two
  // references.
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "lichen or ridge"), 2);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "volcano"), 0);
  // The hits of a search go to match_bib of the global database.
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "northern"), 1);
  // Execute writes the hits of the last search, the single "northern" match (reference 1), into
  // match_bib, which is read back here.
  dm.kxMatchMaker_bib->Execute();
  dm.Table_match_bib->Open();
  EXPECT_EQ(dm.Table_match_bib->RecordCount(), 1);
  EXPECT_EQ(dm.Table_match_bib->FieldByName("Ref_ID")->AsInteger(), 1);
  dm.Table_match_bib->Close();
  // The caption carries the full path and the application title only the file name, each followed
  // by " - Lumora".
  EXPECT_EQ(Windows.MainFrame.Caption, dm.CurrentDatabasePath + " - Lumora");
  EXPECT_EQ(Windows.MainFrame.ApplicationTitle, "my.db.lsl - Lumora");
}

TEST_F(DataModuleTest, WithRealTimeIndexingOffNoIndexIsBuilt) {
  TDataModule1& dm = Module();
  dm.SetRealTimeFullText(false);
  dm.openLmrDB(dm.CurrentDatabasePath);
  EXPECT_FALSE(std::filesystem::exists(Root() + "/index/wb_my.DAT"));
}

TEST_F(DataModuleTest, AFailedOpenFallsBackToTheTemplateOnce) {
  TDataModule1& dm = Module();
  const std::string missing = Root() + "/gone/old.lsl";
  // The prompt names the path that failed. After Ok, Template/template.lsl is opened in its place
  // and is the one path upgraded.
  Dialogs.Expect(TPromptKind::kMessage,
                 "Database \"" + missing + "\" can not be opened, the template database will be opened instead.",
                 TScriptAnswer::Button(ui::mrOk));
  dm.openLastDB(missing);
  const std::string templatePath = Root() + "/Template/template.lsl";
  EXPECT_EQ(dm.CurrentDatabasePath, templatePath);
  EXPECT_TRUE(dm.UserDatabaseOpen());
  EXPECT_EQ(dm.Database_data->Directory(), Root() + "/Template");
  EXPECT_EQ(Upgrades, std::vector<std::string>{templatePath});
  // The word tables follow the database that is open.
  EXPECT_EQ(dm.Table_words_bib->TableName(), "wb_template");
  EXPECT_EQ(Dialogs.Pending(), 0u);
}

TEST_F(DataModuleTest, ABrokenTemplateGivesOneFallbackAndNoOpenDatabase) {
  TDataModule1& dm = Module();
  std::filesystem::remove_all(Root() + "/Template");
  const std::string missing = Root() + "/gone/old.lsl";
  const std::string templatePath = Root() + "/Template/template.lsl";
  // No template, and no creation script to make one from.
  Dialogs.Expect(TPromptKind::kMessage, "can not be opened, the template database", TScriptAnswer::Button(ui::mrOk));
  Dialogs.Expect(TPromptKind::kMessage, "Lumora failed creating a new database.", TScriptAnswer::Button(ui::mrOk));
  Dialogs.Expect(TPromptKind::kMessage,
                 "The template database \"" + templatePath + "\" cannot be opened either.",
                 TScriptAnswer::Button(ui::mrOk));
  dm.openLmrDB(missing);
  EXPECT_EQ(Dialogs.Prompts().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(Root() + "/Template")) << "no half-made template stays";
  EXPECT_FALSE(dm.UserDatabaseOpen());
  // CurrentDatabasePath is left on the template even though no user database is open.
  EXPECT_EQ(dm.CurrentDatabasePath, templatePath);
  EXPECT_TRUE(Upgrades.empty());
  // Commands that need the user database say that none is open.
  Forms.Add("form_main");
  Dialogs.Expect(TPromptKind::kMessage, "No user database is open.", TScriptAnswer::Button(ui::mrOk));
  // With form_main registered, OpenAllTables shows the no-database message and opens nothing, as
  // the closed folder query shows.
  dm.OpenAllTables();
  EXPECT_FALSE(dm.Query_folder->Active());
  EXPECT_EQ(Dialogs.Pending(), 0u);
}

struct RemoteOpenTest : DataModuleTest {
  // A description of the loopback server's database "Main" (the fixture
  // database) with the extra lines given.
  std::string Describe(const std::string& extra) {
    // The server serves the fixture's data folder as Main, so the remote folder query sees the
    // fixture's two root folders.
    Server.AddDatabase("Main", Root() + "/data/");
    const std::string path = Root() + "/remote/server.lsr";
    // The description stores the login password through myEncrypt. The last test checks that the
    // plain password appears in no prompt.
    WriteFile("remote/server.lsr", "[RemoteDB]\r\nRemoteIP=127.0.0.1\r\nRemoteUser=reader\r\nRemotePassword=" +
                                       myEncrypt("login-pw") + "\r\nRemoteDatabase=Main\r\n" + extra);
    return path;
  }
  lumora::testing::TLoopbackEngineServer Server;
};

TEST_F(RemoteOpenTest, ARemoteOpenMovesEveryUserDatasetToTheRemoteSessionAndBack) {
  TDataModule1& dm = Module();
  // RemotePort is the loopback server's port, and RemoteType is deliberately left empty.
  const std::string path = Describe("RemotePort=" + std::to_string(Server.port()) + "\r\nRemoteType=\r\n");
  // No index yet: the slow remote build is declined.
  Dialogs.Expect(TPromptKind::kMessage, "Creating search index for remote database", TScriptAnswer::Button(ui::mrNo));
  dm.openLmrDB(path);
  EXPECT_FALSE(dm.RealTimeFullText());
  ASSERT_TRUE(dm.UserDatabaseOpen());
  EXPECT_EQ(dm.CurrentDatabasePath, path);
  EXPECT_EQ(dm.Database_data->SessionName(), "Remote");
  // An empty type keeps the session's LAN type.
  EXPECT_EQ(dm.MolvexSession_remote->RemoteType(), molvex::rtLAN);
  EXPECT_EQ(Windows.MainFrame.FileMenuState, "sql");
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets()) EXPECT_EQ(d->SessionName(), "Remote") << d->Name();
  // On the remote session Query_note_link is not a live query. It becomes live again after the
  // local reopen below.
  EXPECT_FALSE(dm.Query_note_link->RequestLive);
  // The datasets work through the server.
  dm.Query_folder->Open();
  EXPECT_EQ(dm.Query_folder->RecordCount(), 2);
  dm.Query_folder->Close();
  // No upgrade runs on a remote database.
  EXPECT_TRUE(Upgrades.empty());

  // Reopening a local database moves every user dataset back to the Default session and
  // deactivates the remote session.
  dm.openLmrDB(Root() + "/data/my.db.lsl");
  ASSERT_TRUE(dm.UserDatabaseOpen());
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets()) EXPECT_EQ(d->SessionName(), "Default") << d->Name();
  EXPECT_TRUE(dm.Query_note_link->RequestLive);
  EXPECT_FALSE(dm.MolvexSession_remote->Active());
  EXPECT_EQ(Windows.MainFrame.FileMenuState, "local");
}

TEST_F(RemoteOpenTest, ARemoteDescriptionThatCannotBeUsedFallsBackToTheTemplate) {
  TDataModule1& dm = Module();
  struct Row {
    const char* Name;
    std::string Extra;
  };
  // "12x" cannot be read as a port, and port 1 refuses the connection. Both must end with the
  // local template open on the Default session.
  const Row rows[] = {
      {"port that is no whole number", "RemotePort=12x\r\n"},
      {"server that refuses", "RemotePort=1\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const std::string path = Describe(r.Extra);
    Dialogs.Expect(TPromptKind::kMessage,
                   "Database \"" + path + "\" can not be opened, the template database will be opened instead.",
                   TScriptAnswer::Button(ui::mrOk));
    dm.openLmrDB(path);
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_TRUE(dm.UserDatabaseOpen());
    EXPECT_EQ(dm.CurrentDatabasePath, Root() + "/Template/template.lsl");
    EXPECT_EQ(dm.Database_data->SessionName(), "Default");
    EXPECT_EQ(Windows.MainFrame.FileMenuState, "local");
  }
  // The password of the description shows in no prompt.
  for (const ui::TPrompt& p : Dialogs.Prompts()) EXPECT_EQ(p.Text.find("login-pw"), std::string::npos);
}

}  // namespace
}  // namespace lumora::core::testing
