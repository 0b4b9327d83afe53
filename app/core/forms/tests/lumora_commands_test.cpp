// The program's command line on a fresh installation tree, offscreen: an
// invalid record ID ends in its message, and statements that would change
// data are refused with the table files left as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/core/mainframe/command_interface.h"
#include "app/core/tests/settings_fixture.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class LumoraCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().string();
    install_ = root_ + "/install";
    fs::create_directories(install_ + "/Global");
    fs::create_directories(install_ + "/index");
    fs::create_directories(root_ + "/run");
    fs::permissions(root_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
    testing::CreateGlobalDatabase(install_ + "/Global");
    molvex::Sessions().DeactivateAll();
    std::ofstream(install_ + "/Global/database_create.sql", std::ios::binary) << testing::ReadCreationScript();
    std::ofstream(install_ + "/Global/dbReOpen.txt", std::ios::binary) << "install\r\n";
  }
  // Runs the program headless with every prompt answered OK and written to
  // the log; its exit status.
  int Run(const std::string& args) {
    const std::string command = "env -u LUMORA_HOME QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + root_ +
                                "/run XDG_CONFIG_HOME=" + root_ + "/config XDG_DATA_HOME=" + root_ + "/data HOME=" +
                                root_ + " LUMORA_DB_PASSWORD=" + testing::kCreationTestPassword + " '" +
                                LUMORA_LUMORA_BINARY + "' --install-dir '" + install_ + "' --dialog-log '" + log_ +
                                "' --auto-answer ok --quit-after-show " + args + " >'" + out_ + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The bytes of every table file of the sample database.
  std::map<std::string, std::string> TableFiles() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(install_ + "/Sample"))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadAll(entry.path().string());
    return files;
  }

  lumora::testing::TempDir dir_;
  std::string root_, install_;
  std::string log_ = dir_.path().string() + "/dialogs.txt", out_ = dir_.path().string() + "/out.txt";
};

TEST_F(LumoraCommandsTest, InvalidIDsAndStatementsThatWriteAreRefused) {
  ASSERT_EQ(Run("'lumora://refid=999999999'"), 0) << ReadAll(out_);
  EXPECT_NE(ReadAll(log_).find(kInvalidRecordIDMessage), std::string::npos) << ReadAll(log_);

  const auto before = TableFiles();
  ASSERT_FALSE(before.empty());
  fs::remove(log_);
  ASSERT_EQ(Run("'lumora://refsql=delete from bib'"), 0) << ReadAll(out_);
  ASSERT_EQ(Run("'refsql=select * from bib; drop table bib' 'refsql=select * into x from bib' "
                "'refsql=update bib set Title=1' 'lumora://C:/Windows/notepad.exe' hiwords=x"),
            0)
      << ReadAll(out_);
  const std::string prompts = ReadAll(log_);
  EXPECT_EQ(Count(prompts, kSingleSelectOnlyMessage), 4) << prompts;
  EXPECT_EQ(Count(prompts, kShellRefusedMessage), 1) << prompts;
  const auto after = TableFiles();
  for (const auto& [name, bytes] : after) {
    if (name.rfind("bib.", 0) != 0 && name.rfind("x.", 0) != 0) continue;
    ASSERT_TRUE(before.count(name)) << name << " is new";
    EXPECT_TRUE(before.at(name) == bytes) << name << " changed";
  }
  // A statement that only reads runs without a word.
  fs::remove(log_);
  ASSERT_EQ(Run("'lumora://refsql=select bib.* from bib where Year_pub > 2000'"), 0) << ReadAll(out_);
  EXPECT_EQ(ReadAll(log_).find(kSingleSelectOnlyMessage), std::string::npos) << ReadAll(log_);
  EXPECT_EQ(ReadAll(log_).find("SQL error"), std::string::npos) << ReadAll(log_);
}

}  // namespace
}  // namespace lumora::core
