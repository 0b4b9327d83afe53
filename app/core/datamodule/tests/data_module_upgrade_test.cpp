// The data module's own schema manager: a local open runs the upgrade
// ladder with the module's dialogs, user name, registry and template, and
// an installation without a template gets one made from the creation
// script.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/creation_script.h"
#include "app/core/database_marker.h"
#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/registry_values.h"
#include "app/core/schema_manager.h"
#include "app/core/tests/legacy_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {
namespace {

namespace fs = std::filesystem;
using ui::TPromptKind;
using ui::TScriptAnswer;

std::vector<std::string> MarkerLines(const std::string& path) {
  DatabaseMarker marker;
  marker.Load(path);
  return marker.Lines();
}

// Runs the select on the module's shared Query_misc and closes it both before and after, so a
// query left open elsewhere does not get in the way. No rows gives "", the same as an empty first
// column.
std::string FirstValue(TDataModule1& dm, const std::string& select) {
  molvex::TMolvexQuery& q = *dm.Query_misc;
  q.Close();
  q.SetSQLText(select);
  q.Open();
  const std::string value = q.Eof() ? std::string() : q.Fields()[0]->AsString();
  q.Close();
  return value;
}

struct UpgradeOnOpenTest : DataModuleTest {
  void SetUp() override {
    DataModuleTest::SetUp();
    // The module's own ladder, not the recording hook.
    Config.UpgradeDatabase = nullptr;
  }
};

TEST_F(UpgradeOnOpenTest, ALocalOpenRunsTheLadderAndADeclinedStepOpensTheTemplate) {
  TDataModule1& dm = Module();
  // The apostrophe checks that the user name reaches the upgrade's SQL intact: it must come back
  // unchanged at the end.
  dm.CurrentUserName = "O'Brien";
  const std::string folder = Root() + "/old";
  fs::create_directories(folder);
  // Builds a version-73 database named Thesis in the folder, encrypted for the default session
  // with the fixture's password, and returns the path of its marker file.
  const std::string marker = BuildLegacyDatabase(folder, "Thesis", 73, molvex::DefaultSession(), kModuleTestPassword);

  Dialogs.Expect(TPromptKind::kMessage, "No corruption was found in your database.", TScriptAnswer::Button(ui::mrOk));
  // Answering No declines the step to 8.0. That leads to the third scripted message and the
  // template opening instead.
  Dialogs.Expect(TPromptKind::kMessage, "upgraded to version 8.0 format", TScriptAnswer::Button(ui::mrNo));
  Dialogs.Expect(TPromptKind::kMessage,
                 "Database \"" + marker + "\" will not be converted now, the template database will be opened instead.",
                 TScriptAnswer::Button(ui::mrOk));
  dm.OpenLocalDB(marker);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  // After the refusal the template is current and the legacy database is unchanged: its marker
  // still says 73.
  EXPECT_EQ(dm.CurrentDatabasePath, Root() + "/Template/template.lsl");
  EXPECT_EQ(dm.Database_data->Directory(), Root() + "/Template");
  EXPECT_EQ(MarkerLines(marker).at(2), "73");

  // Offered again at the next open; Yes takes it to 8.0.
  Dialogs.Expect(TPromptKind::kMessage, "No corruption was found in your database.", TScriptAnswer::Button(ui::mrOk));
  // The refusal is not stored: the next open asks again, and Yes runs the step.
  Dialogs.Expect(TPromptKind::kMessage, "upgraded to version 8.0 format", TScriptAnswer::Button(ui::mrYes));
  dm.OpenLocalDB(marker);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(dm.CurrentDatabasePath, marker);
  const std::vector<std::string> lines = MarkerLines(marker);
  EXPECT_EQ(lines.at(2), "80");
  // After the upgrade, Global/dbReOpen.txt holds the same lines as the upgraded marker.
  EXPECT_EQ(MarkerLines(Root() + "/Global/dbReOpen.txt"), lines);
  std::string reopen;
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, reopen, &Registry);
  // The path lies inside Root(), so the registry keeps it relative: "old/Thesis.lsl".
  EXPECT_EQ(reopen, "old/Thesis.lsl") << "inside the installation: stored relative to it";
  // The new roots carry the module's user name.
  EXPECT_EQ(FirstValue(dm, "select Created_by from folder where Folder='Places'"), "O'Brien");
  // The upgrade also writes the database's own _reftypes folder, with Book.txt in it.
  EXPECT_TRUE(fs::exists(folder + "/_reftypes/Book.txt"));
}

TEST_F(UpgradeOnOpenTest, AnInstallationWithoutATemplateMakesOneFromTheCreationScript) {
  // With no template, the module must make one from the creation script copied into Global.
  fs::remove_all(Root() + "/Template");
  fs::copy_file(fs::path(LUMORA_DATA_DIR) / "Global" / std::string(kCreationScriptName),
                fs::path(Root()) / "Global" / std::string(kCreationScriptName));
  TDataModule1& dm = Module();
  const std::string missing = Root() + "/gone/old.lsl";
  // The only prompt expected: the missing database cannot be opened, so the template is opened
  // instead.
  Dialogs.Expect(TPromptKind::kMessage, "can not be opened, the template database", TScriptAnswer::Button(ui::mrOk));
  dm.openLastDB(missing);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(Dialogs.Prompts().size(), 1u) << "a version-80 template asks nothing";
  const std::string templatePath = Root() + "/Template/template.lsl";
  ASSERT_TRUE(dm.UserDatabaseOpen());
  EXPECT_EQ(dm.CurrentDatabasePath, templatePath);
  // The new template's marker holds its own path, its backup folder and version 80, so no upgrade
  // is offered.
  EXPECT_EQ(MarkerLines(templatePath),
            (std::vector<std::string>{templatePath, Root() + "/Template/backup", "80"}));
  EXPECT_TRUE(fs::is_directory(Root() + "/Template/backup"));
  // Its link table is encrypted with this installation's password.
  EXPECT_EQ(FirstValue(dm, "select count(*) from link_rec"), "0");
  EXPECT_EQ(FirstValue(dm, "select Folder from folder where Folder='Places'"), "Places");

  // The database's own reference types go, and an open references window
  // reloads its field lists.
  WriteFile("Template/Reftypes/genFldName.txt", "Ref_ID\r\n");
  // Points the module at the template's own Reftypes folder so delDBReftypesFld has one to remove.
  dm.RefTypesDir = Root() + "/Template/Reftypes/";
  Forms.Add("form_main");
  dm.Schema().delDBReftypesFld();
  EXPECT_FALSE(fs::exists(Root() + "/Template/Reftypes"));
  // After the removal, RefTypesDir falls back to the installation's refTypes folder, and the open
  // main window is told to reload its field lists.
  EXPECT_EQ(dm.RefTypesDir, Root() + "/refTypes/");
  EXPECT_NE(std::find(Windows.Calls.begin(), Windows.Calls.end(), "form_main.loadRefTypeFieldLists"),
            Windows.Calls.end());
}

}  // namespace
}  // namespace lumora::core::testing
