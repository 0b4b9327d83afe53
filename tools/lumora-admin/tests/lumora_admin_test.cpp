#include "tools/lumora-admin/lumora_admin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::tools {
namespace {

struct AdminRun {
  int code;
  std::string out;
  std::string err;
};

AdminRun Admin(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunLumoraAdmin(args, out, err);
  return {code, out.str(), err.str()};
}

struct LumoraAdminTest : ::testing::Test {
  void SetUp() override {
    std::filesystem::create_directories(Global());
    std::ostringstream out, err;
    ASSERT_EQ(molvex::tools::RunMolvexSql({"--db", Global(), "-f", LUMORA_GLOBAL_DB_DIR "/schema.sql"}, out, err),
              0)
        << err.str();
  }
  std::string Global() const { return Dir.file("Global"); }
  AdminRun Settings(const std::vector<std::string>& rest) {
    std::vector<std::string> args = {"--install-dir", Dir.path().string(), "settings"};
    args.insert(args.end(), rest.begin(), rest.end());
    return Admin(args);
  }

  lumora::testing::TempDir Dir;
};

TEST_F(LumoraAdminTest, SettingsCommandsOnAnEmptyTable) {
  AdminRun r = Settings({"read-or-insert", "form_center left", "202"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "202\n");
  EXPECT_EQ(Settings({"get", "form_center left"}).out, "202\n");
  EXPECT_EQ(Settings({"update-if-present", "form_center width", "900"}).code, 0);
  r = Settings({"get", "form_center width"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Settings({"update-or-insert", "real time indexing full text", "maybe"}).code, 0);
  EXPECT_EQ(Settings({"get", "real time indexing full text"}).out, "maybe\n");
  EXPECT_EQ(Settings({"update-if-present", "real time indexing full text", "no"}).code, 0);
  EXPECT_EQ(Settings({"get", "real time indexing full text"}).out, "no\n");
}

TEST_F(LumoraAdminTest, UsageAndEngineErrors) {
  EXPECT_EQ(Settings({"get"}).code, 2);
  EXPECT_EQ(Settings({"frob", "k"}).code, 2);
  EXPECT_EQ(Settings({"get", "k", "extra"}).code, 2);
  EXPECT_EQ(Admin({}).code, 2);
  std::filesystem::remove_all(Global());
  std::filesystem::create_directories(Global());
  const AdminRun r = Settings({"get", "k"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Molvex Engine Error # 11010"), std::string::npos) << r.err;
}

TEST_F(LumoraAdminTest, SeedLoadsTheShippedRows) {
  const AdminRun r = Admin({"seed", "--db", Global(), LUMORA_GLOBAL_DB_DIR "/seed/ini.tsv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Settings({"get", "startSymbol"}).out, "[\n");
  EXPECT_EQ(Settings({"get", "endSymbol"}).out, "]\n");
  EXPECT_EQ(Settings({"get", "real time indexing full text"}).out, "yes\n");
  EXPECT_EQ(Settings({"get", "user name"}).out, "\n");

  const std::string bad = Dir.file("ini.tsv");
  std::ofstream(bad) << "ini_key\tini_value\nonly one field\n";
  EXPECT_EQ(Admin({"seed", "--db", Global(), bad}).code, 1);
}

}  // namespace
}  // namespace lumora::tools
