// The program itself on a fresh installation tree, offscreen: the first
// run's message before the frame shows, the picture of the frame, the
// last-database record and the settings written at show; and a second
// start on the database the first has open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "app/core/tests/settings_fixture.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "testing/install_tree.h"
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

class LumoraProgramTest : public ::testing::Test {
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
  // Runs the program with the tree, its own runtime and configuration
  // folders and the test password; its exit status.
  int Run(const std::string& args, const std::string& out = "/dev/null") {
    const int status = std::system(Command(args, out).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Command(const std::string& args, const std::string& out) {
    return "env -u LUMORA_HOME QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + root_ + "/run XDG_CONFIG_HOME=" +
                                root_ + "/config XDG_DATA_HOME=" + root_ + "/data HOME=" + root_ +
                                " LUMORA_DB_PASSWORD=" + testing::kCreationTestPassword + " '" +
                                LUMORA_LUMORA_BINARY + "' --install-dir '" + install_ + "' " + args + " >'" + out +
                                "' 2>&1";
  }

  lumora::testing::TempDir dir_;
  std::string root_, install_;
};

TEST_F(LumoraProgramTest, FirstRunShowsTheFrameAndRecordsTheDatabase) {
  const std::string log = root_ + "/dialogs.txt", shot = root_ + "/s.png", out = root_ + "/out.txt";
  ASSERT_EQ(Run("--dialog-log '" + log + "' --auto-answer ok --screenshot '" + shot + "' --quit-after-show", out), 0)
      << ReadAll(out);
  const std::string prompts = ReadAll(log);
  EXPECT_NE(prompts.find("For the first time use, a sample database will be opened."), std::string::npos) << prompts;
  ASSERT_TRUE(fs::exists(shot)) << ReadAll(out);
  EXPECT_GT(fs::file_size(shot), 0u);
  EXPECT_NE(ReadAll(out).find(" - Lumora\" is in " + shot), std::string::npos) << ReadAll(out);
  const std::string reopen = ReadAll(install_ + "/Global/dbReOpen.txt");
  EXPECT_NE(reopen.find("Sample/sample.lsl"), std::string::npos) << reopen;
  EXPECT_NE(reopen.find("\n80"), std::string::npos) << reopen;

  molvex::TMolvexTable ini;
  ini.SetDatabaseName(install_ + "/Global/");
  ini.SetTableName("ini");
  ini.Open();
  std::map<std::string, std::string> keys;
  for (ini.First(); !ini.Eof(); ini.Next()) keys[ini.Fields()[0]->AsString()] = ini.Fields()[1]->AsString();
  ini.Close();
  molvex::Sessions().DeactivateAll();
  EXPECT_EQ(keys["form_center left"], "202");
  EXPECT_EQ(keys["form_center top"], "110");
  EXPECT_EQ(keys["form_center windowstate"], "wsNormal");
  EXPECT_EQ(keys["last module"], "References");

  // A second run keeps what the first wrote and shows no first-run message.
  fs::remove(log);
  ASSERT_EQ(Run("--dialog-log '" + log + "' --auto-answer ok --quit-after-show", out), 0) << ReadAll(out);
  EXPECT_EQ(ReadAll(log).find("For the first time use"), std::string::npos);
}

TEST_F(LumoraProgramTest, LaterStartsWhileAnInstanceRuns) {
  const std::string pid = root_ + "/first.pid", firstOut = root_ + "/first.txt";
  // The first instance, left running until the end of the test.
  struct Stop {
    std::string PidFile;
    ~Stop() {
      std::ifstream in(PidFile);
      long id = 0;
      if (in >> id && id > 0) ::kill(static_cast<pid_t>(id), SIGTERM);
    }
  } stop{pid};
  ASSERT_EQ(std::system(("sh -c \"" + Command("--auto-answer ok", firstOut) + " & echo \\$! >'" + pid + "'\"").c_str()), 0);
  // It owns the name once its socket is there (bounded: a start under the
  // sanitizers takes seconds).
  const std::string socket = root_ + "/run/lumora/{EE91AFF3-E651-48D7-B5BC-1773060F23B5}.sock";
  for (int i = 0; i < 600 && !fs::exists(socket); ++i) ::usleep(100'000);
  ASSERT_TRUE(fs::exists(socket)) << ReadAll(firstOut);
  const std::string sample = install_ + "/Sample/sample.lsl";
  const std::string out = root_ + "/second.txt";

  // The database the first has open: exits at once with one line.
  EXPECT_EQ(Run("'" + sample + "'", out), 0);
  EXPECT_NE(ReadAll(out).find("is already open in the running Lumora."), std::string::npos) << ReadAll(out);
  // An import file and a command: handed over, exits 0 without a word.
  EXPECT_EQ(Run("x.ris 'lumora://refid=1'", out), 0);
  EXPECT_EQ(ReadAll(out).find("dropped"), std::string::npos) << ReadAll(out);
  // No arguments: exits at once.
  EXPECT_EQ(Run("", out), 0);
}

// The program's command line without a display: nothing waits for one.
TEST_F(LumoraProgramTest, HelpVersionAndRefusalsNeedNoDisplay) {
  const std::string out = root_ + "/out.txt";
  const auto run = [&](const std::string& args) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + root_ + " '" +
                                LUMORA_LUMORA_BINARY + "' " + args + " >'" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--help"), 0);
  EXPECT_EQ(ReadAll(out).rfind("usage: lumora", 0), 0u) << ReadAll(out);
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(ReadAll(out).rfind("lumora ", 0), 0u) << ReadAll(out);
  EXPECT_EQ(run("--frobnicate"), 2);
  EXPECT_EQ(ReadAll(out).rfind("lumora: unknown option --frobnicate\nusage: lumora", 0), 0u) << ReadAll(out);
  EXPECT_EQ(run("--install-dir /nonexistent"), 1);
  EXPECT_EQ(ReadAll(out), "lumora: The installation folder \"/nonexistent\" does not exist.\n");
  EXPECT_EQ(run("--install-dir '" + install_ + "'"), 1);
  EXPECT_NE(ReadAll(out).find("there is no display"), std::string::npos) << ReadAll(out);
}

// Offscreen and without --auto-answer nobody can answer: the first run's
// message goes to the dialog log and the program goes on. A database named
// on the command line that does not exist has its own message and is never
// remembered.
TEST_F(LumoraProgramTest, OffscreenPromptsAreLoggedAndMissingDatabasesNamed) {
  const std::string log = root_ + "/dialogs.txt", out = root_ + "/out.txt";
  ASSERT_EQ(Run("--dialog-log '" + log + "' --quit-after-show '" + root_ + "/gone/x.lsl'", out), 0) << ReadAll(out);
  const std::string prompts = ReadAll(log);
  EXPECT_NE(prompts.find("For the first time use"), std::string::npos) << prompts;
  EXPECT_NE(prompts.find("The database \"" + root_ + "/gone/x.lsl\" does not exist, the template database"),
            std::string::npos)
      << prompts;
  fs::remove(log);
  ASSERT_EQ(Run("--dialog-log '" + log + "' --quit-after-show", out), 0) << ReadAll(out);
  EXPECT_EQ(ReadAll(log).find("x.lsl"), std::string::npos) << "a missing database is not remembered";
}

// A used installation tree copied elsewhere opens its own sample, and the
// copy leaves the original as it was. Both run as one user, with one
// registry, and with the password of the tree's own file.
TEST(LumoraTreeProgramTest, ACopiedTreeOpensItsOwnDatabases) {
  lumora::testing::TempDir dir;
  const std::string root = dir.path().string();
  const std::string first = lumora::testing::CopyInstallTree(dir.path() / "first");
  fs::create_directories(root + "/run");
  fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
  const std::string out = root + "/out.txt";
  const auto run = [&](const std::string& tree) {
    const std::string command = "env -u LUMORA_HOME -u LUMORA_DB_PASSWORD -u LUMORA_DB_PASSWORD_FILE "
                                "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + root + "/run XDG_CONFIG_HOME=" +
                                root + "/config XDG_DATA_HOME=" + root + "/data HOME=" + root + " '" +
                                LUMORA_LUMORA_BINARY + "' --install-dir '" + tree + "' --auto-answer ok --screenshot '" +
                                root + "/s.png' --quit-after-show >'" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run(first), 0) << ReadAll(out);
  EXPECT_NE(ReadAll(out).find("\"" + first + "/Sample/sample.lsl - Lumora\""), std::string::npos) << ReadAll(out);
  EXPECT_EQ(ReadAll(first + "/Global/dbReOpen.txt").rfind("Sample/sample.lsl\r\nSample/Backup\r\n", 0), 0u)
      << ReadAll(first + "/Global/dbReOpen.txt");

  const std::string second = root + "/second";
  fs::copy(first, second, fs::copy_options::recursive);
  const std::string reopen = ReadAll(first + "/Global/dbReOpen.txt");
  const std::string marker = ReadAll(first + "/Sample/sample.lsl");
  ASSERT_EQ(run(second), 0) << ReadAll(out);
  EXPECT_NE(ReadAll(out).find("\"" + second + "/Sample/sample.lsl - Lumora\""), std::string::npos) << ReadAll(out);
  EXPECT_EQ(ReadAll(first + "/Global/dbReOpen.txt"), reopen);
  EXPECT_EQ(ReadAll(first + "/Sample/sample.lsl"), marker);
  // And the first tree still opens its own.
  ASSERT_EQ(run(first), 0) << ReadAll(out);
  EXPECT_NE(ReadAll(out).find("\"" + first + "/Sample/sample.lsl - Lumora\""), std::string::npos) << ReadAll(out);
}

}  // namespace
}  // namespace lumora::core
