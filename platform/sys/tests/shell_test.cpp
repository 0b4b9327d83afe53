/*
 * Checks the shell layer. It covers splitting command lines into words, finding URL schemes, and
 * resolving file links against a database file's folder. It also covers the policy that opens,
 * refuses, declines, ignores or fails a target depending on where the request came from. The
 * fixture swaps the shell's spawn, ask and log hooks for recorders, so each policy row can check
 * what would have started, whether the user was asked and whether anything was logged, without
 * starting anything. The remaining tests start a real detached process, map help topics to pages
 * of a help folder, start or raise the web server through an instance guard, and build the system
 * info text.
 */
#include "platform/sys/shell.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/hand_over.h"
#include "platform/sys/help.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/instance_guard.h"
#include "platform/sys/system_info.h"
#include "platform/sys/web_server_start.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace shell_test {

namespace fs = std::filesystem;

// Writes text to path, creating missing parent folders first, then sets the mode. The policy rows
// depend on these modes: script.sh is executable, noexec.sh is not.
void Spit(const std::string& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

// Blanks and tabs separate words. Double quotes group text, blanks included, even in the middle of
// a word. A doubled quote inside quotes stands for one quote. An unclosed quote runs to the end.
// Shell characters such as ';' stay ordinary text.
TEST(SplitCommandLine, BlanksSeparateQuotesGroupDoubledQuoteIsAQuote) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"libreoffice --writer", {"libreoffice", "--writer"}},
      {"  a \t b  ", {"a", "b"}},
      {"\"/opt/my apps/wp\" -n", {"/opt/my apps/wp", "-n"}},
      {"say \"he said \"\"hi\"\"\"", {"say", "he said \"hi\""}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"\"unterminated arg", {"unterminated arg"}},
      {"x; rm -rf ~", {"x;", "rm", "-rf", "~"}},  // no shell: just words
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.text;
  // The static member on IShell must split the same way as the free function.
  EXPECT_EQ(IShell::splitCommandLine("\"/opt/wp\" a"), (std::vector<std::string>{"/opt/wp", "a"}));
}

// The scheme is expected in lowercase, and '+' may appear in it. A drive letter such as 'C:' must
// not count as a scheme. Neither does text whose part before the colon starts with a digit or dash
// or holds a blank, nor text with no colon.
TEST(UrlScheme, SchemesDrivesAndPlainText) {
  const struct {
    const char* text;
    const char* scheme;
  } cases[] = {
      {"https://example.org", "https"}, {"HTTP://x", "http"},     {"mailto:a@b.org", "mailto"},
      {"file:///etc/passwd", "file"},   {"lumora://refid=1", "lumora"}, {"svn+ssh://h/x", "svn+ssh"},
      {"C:\\Windows\\notepad.exe", ""}, {"/bin/sh", ""},          {"hiwords=x", ""},
      {"-x:y", ""},                     {"1ab:x", ""},            {"ref id:3", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlScheme(c.text), c.scheme) << c.text;
}

// Relative targets join the database file's folder, and backslashes become slashes. Absolute paths
// of either style and URLs pass through unchanged. A target that looks like an option is still
// only a relative name under the folder.
TEST(ResolveFileLink, RelativeLinksFollowTheDatabaseFolder) {
  const struct {
    const char* target;
    const char* database;
    const char* path;
  } cases[] = {
      {"docs/a.pdf", "/data/refs/my.lsl", "/data/refs/docs/a.pdf"},
      {"docs\\a.pdf", "C:\\refs\\my.lsl", "C:/refs/docs/a.pdf"},
      {"C:\\papers\\a.pdf", "/data/refs/my.lsl", "C:/papers/a.pdf"},
      {"/home/u/a.pdf", "/data/refs/my.lsl", "/home/u/a.pdf"},
      {"http://example.org/a", "/data/refs/my.lsl", "http://example.org/a"},
      {"-rf", "/data/refs/my.lsl", "/data/refs/-rf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveFileLink(c.target, c.database), c.path) << c.target;
}

class ShellPolicyTest : public ::testing::Test {
 protected:
  // Creates one file for each kind the policy tells apart: an executable script, a file starting
  // with the ELF magic but without exec bit, a non-executable script, a desktop entry, plain text,
  // and a name with a blank.
  void SetUp() override {
    folder_ = dir_.path().string();
    Spit(folder_ + "/script.sh", "#!/bin/sh\necho hi\n", 0755);
    Spit(folder_ + "/elf.bin", std::string("\x7f" "ELF\x02\x01", 6), 0644);
    Spit(folder_ + "/noexec.sh", "#!/bin/sh\n", 0644);
    Spit(folder_ + "/app.desktop", "[Desktop Entry]\n", 0644);
    Spit(folder_ + "/notes.txt", "hello", 0644);
    Spit(folder_ + "/a b.txt", "blank", 0644);
    SystemShellOptions options;
    // Spawn only records the argument vector and reports success, so no process is ever started.
    options.Spawn = [this](const std::vector<std::string>& argv, const std::string&) {
      spawned_.push_back(argv);
      return true;
    };
    // Ask records the question and returns answer_, which each table row sets before its call.
    options.Ask = [this](const std::string& question) {
      questions_.push_back(question);
      return answer_;
    };
    options.Log = [this](const std::string& line) { log_.push_back(line); };
    shell_ = std::make_unique<SystemShell>(options);
  }

  lumora::testing::TempDir dir_;
  std::string folder_;
  std::unique_ptr<SystemShell> shell_;
  std::vector<std::vector<std::string>> spawned_;
  std::vector<std::string> questions_;
  std::vector<std::string> log_;
  // The reply the Ask hook gives; false unless a test sets it.
  bool answer_ = false;
};

// The rows show the policy by origin. External commands open only web and mail URLs through
// xdg-open and refuse and log anything else, while text with no scheme is ignored. Data links to
// program-like files ask first. Yes on the executable script runs it directly, but yes on the
// non-executable ELF file only hands it to xdg-open. Plain documents open without asking, ftp asks
// for data links but not for clicks, and a missing file fails with a log line.
TEST_F(ShellPolicyTest, PolicyByOriginAndTarget) {
  using O = ShellOrigin;
  using R = ShellResult;
  const std::string script = folder_ + "/script.sh";
  const struct Row {
    O origin;
    std::string target;
    bool answer;
    R result;
    std::vector<std::string> spawn;  // empty: nothing started
    bool asked;
    bool logged;
  } rows[] = {
      {O::kExternalCommand, "https://example.org", false, R::kOpened, {"xdg-open", "https://example.org"}, false, false},
      {O::kExternalCommand, "mailto:a@b.org", false, R::kOpened, {"xdg-open", "mailto:a@b.org"}, false, false},
      {O::kExternalCommand, "/bin/sh", true, R::kRefused, {}, false, true},
      {O::kExternalCommand, "file:///etc/passwd", true, R::kRefused, {}, false, true},
      {O::kExternalCommand, "C:\\Windows\\notepad.exe", true, R::kRefused, {}, false, true},
      {O::kExternalCommand, "lumora://refid=1", true, R::kRefused, {}, false, true},
      {O::kExternalCommand, folder_ + "/notes.txt", true, R::kRefused, {}, false, true},
      {O::kExternalCommand, "hiwords=brain", true, R::kIgnored, {}, false, false},
      {O::kDataLink, script, false, R::kDeclined, {}, true, false},
      {O::kDataLink, script, true, R::kOpened, {script}, true, false},
      {O::kUserClick, "file://" + script, true, R::kOpened, {script}, true, false},
      {O::kDataLink, folder_ + "/elf.bin", true, R::kOpened, {"xdg-open", folder_ + "/elf.bin"}, true, false},
      {O::kDataLink, folder_ + "/noexec.sh", false, R::kDeclined, {}, true, false},
      {O::kDataLink, folder_ + "/app.desktop", false, R::kDeclined, {}, true, false},
      {O::kDataLink, folder_ + "/notes.txt", false, R::kOpened, {"xdg-open", folder_ + "/notes.txt"}, false, false},
      {O::kUserClick, "file://" + folder_ + "/a%20b.txt", false, R::kOpened, {"xdg-open", folder_ + "/a b.txt"},
       false, false},
      {O::kUserClick, "file://otherhost/etc/passwd", false, R::kRefused, {}, false, true},
      {O::kDataLink, "https://example.org/x?a=1&b=2", false, R::kOpened,
       {"xdg-open", "https://example.org/x?a=1&b=2"}, false, false},
      {O::kDataLink, "ftp://example.org/x", false, R::kDeclined, {}, true, false},
      {O::kUserClick, "ftp://example.org/x", false, R::kOpened, {"xdg-open", "ftp://example.org/x"}, false, false},
      {O::kDataLink, folder_ + "/missing.pdf", false, R::kFailed, {}, false, true},
  };
  // The recorders are cleared for each row so its expectations see only its own call.
  for (const Row& row : rows) {
    spawned_.clear();
    questions_.clear();
    log_.clear();
    answer_ = row.answer;
    const std::string what = std::string(ShellOriginName(row.origin)) + " " + row.target;
    EXPECT_EQ(OpenShellCommand(*shell_, row.target, row.origin), row.result) << what;
    if (row.spawn.empty()) {
      EXPECT_TRUE(spawned_.empty()) << what;
    } else {
      ASSERT_EQ(spawned_.size(), 1u) << what;
      EXPECT_EQ(spawned_[0], row.spawn) << what;
    }
    EXPECT_EQ(!questions_.empty(), row.asked) << what;
    EXPECT_EQ(!log_.empty(), row.logged) << what;
    // No row may ever start /bin/sh, whatever the target.
    for (const auto& argv : spawned_) EXPECT_NE(argv[0], "/bin/sh") << what;
  }
  // With the answer false the call declines, so only the wording of the question is checked here.
  answer_ = false;
  questions_.clear();
  shell_->openDocument(script, ShellOrigin::kDataLink);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], "\"" + script + "\" is a program. Do you want to run it?");
}

// Relative names resolve against the current folder, and 'sub\..\notes.txt' with backslashes
// collapses to the same absolute path. The old folder is restored before any assertion, so a
// failing ASSERT cannot leave the process in the temp folder.
TEST_F(ShellPolicyTest, DocumentsAreOpenedByAbsolutePath) {
  const fs::path old = fs::current_path();
  fs::current_path(folder_);
  shell_->openDocument("notes.txt", ShellOrigin::kUserClick);
  shell_->openDocument("sub\\..\\notes.txt", ShellOrigin::kUserClick);
  fs::current_path(old);
  ASSERT_EQ(spawned_.size(), 2u);
  EXPECT_EQ(spawned_[0], (std::vector<std::string>{"xdg-open", folder_ + "/notes.txt"}));
  EXPECT_EQ(spawned_[1], spawned_[0]);
  // An empty argument vector fails. Otherwise the vector is expected to be spawned as given, with
  // the word 'a b' kept whole.
  EXPECT_EQ(shell_->startProgram({}, "/"), ShellResult::kFailed);
  EXPECT_EQ(shell_->startProgram({"wp", "-n", "a b"}, "/tmp"), ShellResult::kOpened);
  EXPECT_EQ(spawned_.back(), (std::vector<std::string>{"wp", "-n", "a b"}));
}

// Polls every 10 ms, up to 500 times (about five seconds), because the detached child creates the
// file on its own schedule.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs real processes: touch starts in the given folder, so 'made' must appear there.
TEST(SpawnDetached, StartsInItsFolderAndLeavesNoChildBehind) {
  lumora::testing::TempDir dir;
  ASSERT_TRUE(SpawnDetached({"touch", "made"}, dir.path().string()));
  EXPECT_TRUE(WaitForFile(dir.file("made")));
  int status = 0;
  // waitpid(-1, WNOHANG) failing with ECHILD means this process has no child at all, so the
  // detached start left nothing to reap.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // nothing of ours left to reap
  EXPECT_EQ(errno, ECHILD);
  // An unknown program, a missing start folder and an empty vector must each report false to the
  // caller.
  EXPECT_FALSE(SpawnDetached({"no-such-program-lumora-test"}, {}));
  EXPECT_FALSE(SpawnDetached({"touch", "x"}, dir.file("missing-folder")));
  EXPECT_FALSE(SpawnDetached({}, {}));
}

// A topic of the form 'X.chm::/page.htm' is expected to open that page, matched against the files
// on disk whatever the case and without its '#' fragment. A topic without '::/', an unknown page,
// an empty page or a path leaving the folder opens index.htm. secret.htm sits just outside the
// help folder to catch '..' escapes.
TEST(FolderHelp, TopicsOpenTheirPageOrTheIndex) {
  lumora::testing::TempDir dir;
  const std::string help = dir.file("my help");
  Spit(help + "/Setting_up_Lumolink_server.htm", "<p>x</p>");
  Spit(help + "/Backup_Lumora_Database.htm", "<p>x</p>");
  Spit(help + "/index.htm", "<p>index</p>");
  Spit(dir.file("secret.htm"), "<p>no</p>");
  RecordingShell shell;
  FolderHelp folderHelp(shell, help);
  // Each page is expected as a recorded 'url click' call carrying the help folder's file URL plus
  // the page name.
  const std::string base = "url click " + FileUrl(help) + "/";
  const struct {
    const char* topic;
    const char* page;
  } cases[] = {
      {"Lumora.chm::/Setting_up_Lumolink_server.htm", "Setting_up_Lumolink_server.htm"},
      {"Lumora.chm::/Backup_Lumora_database.htm", "Backup_Lumora_Database.htm"},  // case differs on disk
      {"Lumora.chm::/Setting_up_Lumolink_server.htm#ports", "Setting_up_Lumolink_server.htm"},
      {"Lumonet.htm", "index.htm"},
      {"Lumora.chm::/No_such_topic.htm", "index.htm"},
      {"Lumora.chm::/../secret.htm", "index.htm"},
      {"Lumora.chm::/", "index.htm"},
  };
  for (const auto& c : cases) {
    shell.Calls.clear();
    folderHelp.showTopic(c.topic);
    ASSERT_EQ(shell.Calls.size(), 1u) << c.topic;
    EXPECT_EQ(shell.Calls[0], base + c.page) << c.topic;
  }
  // The blank in the folder name must appear percent-encoded in the file URL.
  EXPECT_NE(base.find("my%20help"), std::string::npos);
}

// With no server running, the recorded call names the Lumonet subfolder and the lumonet program
// inside it.
TEST(StartWebServer, StartsLumonetOrRaisesTheRunningOne) {
  lumora::testing::TempDir dir;
  const std::string runtime = dir.file("run");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string program = dir.file("Lumora 8");
  fs::create_directories(program + "/Lumonet");
  WebServerStartOptions options;
  options.RuntimeFolder = runtime;
  RecordingShell shell;
  EXPECT_EQ(StartWebServer(shell, program, options), WebServerStart::kStarted);
  ASSERT_EQ(shell.Calls.size(), 1u);
  EXPECT_EQ(shell.Calls[0], "program " + program + "/Lumonet " + program + "/Lumonet/lumonet");

  // Holding the web server's instance guard in the same runtime folder makes the next
  // StartWebServer find a running server. The receiver serves one hand-over on a thread, with a
  // limit of 5000, and its callback counts raises.
  InstanceGuard server(kWebServerInstanceName, runtime);
  ASSERT_EQ(server.tryAcquire(), InstanceGuard::TResult::kAcquired);
  int raised = 0;
  HandOverReceiver receiver(server.Listener(), {}, [&] { ++raised; });
  std::thread serve([&] { receiver.serveOnce(5000); });
  shell.Calls.clear();
  // The second start must hand over instead of spawning. The thread is joined before reading
  // raised, so the count is final.
  EXPECT_EQ(StartWebServer(shell, program, options), WebServerStart::kRaised);
  serve.join();
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(shell.Calls.empty());
}

TEST(SystemInfo, NamesVersionsAndFolders) {
  const InstallPaths paths("/opt/lumora", "/home/u/.local/share/Lumora");
  const std::string text = SystemInfoText(paths, "6.4.2");
  for (const char* part : {"Operating system: ", "Qt: 6.4.2\n", "ICU: ", "Engine: ", "Program folder: /opt/lumora\n",
                           "Instance folder: /home/u/.local/share/Lumora\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // An empty Qt version leaves the Qt line out altogether.
  EXPECT_EQ(SystemInfoText(paths, "").find("Qt:"), std::string::npos);
}

}  // namespace shell_test
}  // namespace lumora::sys
