// Opening databases: the full-text index made for a database without one,
// the template fallback taken once, and the remote open against the
// loopback server.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/search/rank_search.h"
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
  ASSERT_FALSE(std::filesystem::exists(Root() + "/index/wb_my.DAT"));
  dm.openLmrDB(dm.CurrentDatabasePath);
  EXPECT_EQ(dm.Table_words_bib->TableName(), "wb_my");
  EXPECT_EQ(dm.Table_words_note->TableName(), "wn_my");
  EXPECT_TRUE(std::filesystem::exists(Root() + "/index/wb_my.DAT"));
  EXPECT_TRUE(std::filesystem::exists(Root() + "/index/wn_my.DAT"));
  // No references window: the text table is closed again after the build.
  EXPECT_FALSE(dm.Table_bib_main->Active());
  dm.Table_bib_main->Open();
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "glaciers"), 1);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "lichen or ridge"), 2);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "volcano"), 0);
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
  Dialogs.Expect(TPromptKind::kMessage, "can not be opened, the template database", TScriptAnswer::Button(ui::mrOk));
  Dialogs.Expect(TPromptKind::kMessage,
                 "The template database \"" + templatePath + "\" cannot be opened either.",
                 TScriptAnswer::Button(ui::mrOk));
  dm.openLmrDB(missing);
  EXPECT_EQ(Dialogs.Prompts().size(), 2u);
  EXPECT_FALSE(dm.UserDatabaseOpen());
  EXPECT_EQ(dm.CurrentDatabasePath, templatePath);
  EXPECT_TRUE(Upgrades.empty());
  // Commands that need the user database say that none is open.
  Forms.Add("form_main");
  Dialogs.Expect(TPromptKind::kMessage, "No user database is open.", TScriptAnswer::Button(ui::mrOk));
  dm.OpenAllTables();
  EXPECT_FALSE(dm.Query_folder->Active());
  EXPECT_EQ(Dialogs.Pending(), 0u);
}

}  // namespace
}  // namespace lumora::core::testing
