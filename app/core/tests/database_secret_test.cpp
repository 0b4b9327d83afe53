// The database password from its configured source, the refusals with
// their reasons (never the value), and the repository check that fails
// when an installation's password has been committed.

#include "app/core/database_secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "platform/sys/install_paths.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

// Each instance owns a temporary folder that takes the file with it; Write truncates, then chmods,
// so the mode tested is exactly the one given, whatever the umask.
struct SecretFile {
  lumora::testing::TempDir dir;
  // Initialised after dir because dir is declared first.
  std::string path = (dir.path() / "db_password").string();

  void Write(const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
  }
};

// The outcome of a read: the password, or "error: " and the message.
std::string Outcome(const DatabaseSecretSources& sources) {
  try {
    return ReadDatabaseSecret(sources);
  } catch (const DatabaseSecretError& e) {
    return std::string("error: ") + e.what();
  }
}

// A non-empty variable wins over the file; an empty string and nullopt both fall through to the
// file; with neither, the message must begin with the fixed text.
TEST(DatabaseSecret, TheEnvironmentComesFirstThenTheFile) {
  SecretFile file;
  file.Write("from-file\n", 0600);
  EXPECT_EQ(Outcome({std::string("from-env"), file.path}), "from-env");
  EXPECT_EQ(Outcome({std::string(""), file.path}), "from-file") << "an empty variable counts as not set";
  EXPECT_EQ(Outcome({std::nullopt, file.path}), "from-file");
  const std::string none = Outcome({std::nullopt, ""});
  // rfind with position 0 equals 0 only when the text is a prefix.
  EXPECT_EQ(none.rfind("error: No database password is configured", 0), 0u) << none;
}

// The installation's own password file comes after both configured
// sources; the instance root's is taken before the program folder's, and
// it follows the rules of every password file.
TEST(DatabaseSecret, TheInstallationsOwnFileComesLast) {
  // Separate temporary folders serve as program folder and instance root.
  lumora::testing::TempDir program, root;
  const sys::InstallPaths paths(program.path().string(), root.path().string());
  const auto write = [](const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
  };
  // Starts from the sources derived from the paths and drops both configured ones, so only the
  // installation's own files can be found.
  const auto own = [&] {
    DatabaseSecretSources sources = DatabaseSecretSourcesFor(paths);
    sources.environment.reset();
    sources.file.clear();
    return sources;
  };
  // With no file in either folder the refusal names the installation password file.
  const std::string none = Outcome(own());
  EXPECT_NE(none.find("No database password is configured"), std::string::npos) << none;
  EXPECT_NE(none.find(kInstallationPasswordFile), std::string::npos) << none;

  write(program.file(kInstallationPasswordFile), "from-program\n", 0600);
  EXPECT_EQ(Outcome(own()), "from-program");
  // The instance root's file, once present, overrides the program folder's.
  write(root.file(kInstallationPasswordFile), "from-root\n", 0600);
  EXPECT_EQ(Outcome(own()), "from-root");

  // A configured file, and then the variable, still come before the installation's files.
  DatabaseSecretSources configured = own();
  SecretFile file;
  file.Write("from-file\n", 0600);
  configured.file = file.path;
  EXPECT_EQ(Outcome(configured), "from-file");
  configured.environment = "from-env";
  EXPECT_EQ(Outcome(configured), "from-env");

  ::chmod(root.file(kInstallationPasswordFile).c_str(), 0644);
  EXPECT_NE(Outcome(own()).find("has mode 0644"), std::string::npos);
}

// In these rows only modes 0600 and 0640 pass; one trailing LF or CRLF is stripped; 15 bytes pass
// and 16 fail; an empty first line counts as more than one line.
TEST(DatabaseSecret, PasswordFileRules) {
  struct Case {
    const char* name;
    std::string text;
    mode_t mode;
    const char* password;  // nullptr: refused with error
    const char* error;
  };
  const Case cases[] = {
      {"owner only", "pw-0600\n", 0600, "pw-0600", nullptr},
      {"group may read", "pw-0640\r\n", 0640, "pw-0640", nullptr},
      {"no line end", "pw-bare", 0600, "pw-bare", nullptr},
      {"fifteen bytes", "123456789012345", 0600, "123456789012345", nullptr},
      {"others may read", "pw-0644\n", 0644, nullptr, "has mode 0644; it must have mode 0600 or 0640"},
      {"group may write", "pw-0660\n", 0660, nullptr, "has mode 0660"},
      {"owner read only", "pw-0400\n", 0400, nullptr, "has mode 0400"},
      {"empty", "", 0600, nullptr, "is empty"},
      {"an empty first line", "\nsecond\n", 0600, nullptr, "more than one line"},
      {"two lines", "pw-two\nmore\n", 0600, nullptr, "more than one line"},
      {"sixteen bytes", "1234567890123456", 0600, nullptr, "longer than 15 bytes"},
      {"outer blank", " pw-blank", 0600, nullptr, "begins or ends with a blank"},
      {"control character", "pw-ctl\tx", 0600, nullptr, "control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecretFile file;
    file.Write(c.text, c.mode);
    const std::string got = Outcome({std::nullopt, file.path});
    if (c.password != nullptr) {
      EXPECT_EQ(got, c.password);
      continue;
    }
    EXPECT_NE(got.find(c.error), std::string::npos) << got;
    EXPECT_NE(got.find(file.path), std::string::npos) << "the error names the file";
    // The leak check uses the text up to the first LF; values of three bytes or fewer are skipped
    // because so short a string could occur in the message anyway.
    const std::string value = c.text.substr(0, c.text.find('\n'));
    if (value.size() > 3) {
      EXPECT_EQ(got.find(value), std::string::npos) << "the error never holds the value";
    }
  }
}

TEST(DatabaseSecret, FilesThatAreNoPasswordFilesAreRefused) {
  lumora::testing::TempDir dir;
  const std::string missing = (dir.path() / "missing").string();
  // A missing path is refused as unopenable.
  EXPECT_NE(Outcome({std::nullopt, missing}).find("cannot be opened"), std::string::npos);
  ::chmod(dir.path().c_str(), 0700);
  // A directory passed as the file is refused as not a regular file.
  EXPECT_NE(Outcome({std::nullopt, dir.path().string()}).find("is not a regular file"), std::string::npos);
  SecretFile big;
  // One byte past the limit triggers the size refusal, whose message names 4096 bytes.
  big.Write(std::string(kDatabasePasswordFileMaxBytes + 1, 'x'), 0600);
  EXPECT_NE(Outcome({std::nullopt, big.path}).find("is larger than 4096 bytes"), std::string::npos);
}

TEST(DatabaseSecret, AnEnvironmentValueFollowsTheSameRules) {
  // Seventeen bytes exceed the 15-byte limit; the message names the variable instead of a file and
  // must not contain the value.
  const std::string got = Outcome({std::string("abcdefghijklmnopq"), ""});
  EXPECT_NE(got.find("the environment variable LUMORA_DB_PASSWORD is longer than 15 bytes"), std::string::npos)
      << got;
  EXPECT_EQ(got.find("abcdefghijklmnopq"), std::string::npos);
}

// ---- scripts/check_secret.sh ----

struct ScriptRun {
  // Stays -1 when popen fails or the script does not exit normally.
  int status = -1;
  std::string output;
};

ScriptRun RunCheck(const std::string& passwordFile, const std::string& root) {
  // The password travels in its file, never on the command line.
  const std::string command = "env -u LUMORA_DB_PASSWORD LUMORA_DB_PASSWORD_FILE='" + passwordFile + "' bash '" +
                              LUMORA_SOURCE_DIR "/scripts/check_secret.sh' '" + root + "' 2>&1";
  ScriptRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  const int status = ::pclose(pipe);
  // Only a normal exit yields the script's own code.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Builds 15 bytes, the longest value the rules accept: a fixed "k" and 14 characters from a
// 32-character alphabet, so random() % 32 reaches every index.
std::string RandomPassword() {
  std::random_device device;
  std::mt19937_64 random(device());
  const char* alphabet = "abcdefghijkmnpqrstuvwxyz23456789";
  std::string password = "k";
  for (int i = 0; i < 14; ++i) password += alphabet[random() % 32];
  return password;
}

TEST(CheckSecretScript, PassesOnTheRepositoryAndFailsOnAFileHoldingThePassword) {
  // The script needs a git work tree, so the test is skipped outside one.
  if (std::system("git -C '" LUMORA_SOURCE_DIR "' rev-parse --is-inside-work-tree > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "the source tree is no git work tree";
  }
  // An installation's password, made for this run and written nowhere else.
  const std::string password = RandomPassword();
  SecretFile secret;
  secret.Write(password + "\n", 0600);

  // The freshly made password is in no file of the source tree, so the script must report success
  // with status 0.
  const ScriptRun clean = RunCheck(secret.path, LUMORA_SOURCE_DIR);
  EXPECT_EQ(clean.status, 0) << clean.output;

  lumora::testing::TempDir scratch;
  const std::string root = scratch.path().string();
  std::ofstream(scratch.path() / "notes.txt") << "nothing here\n";
  // Only config.ini holds the password; notes.txt serves to show that clean files go unnamed.
  std::ofstream(scratch.path() / "config.ini") << "password=" << password << "\n";
  // Both files are staged in a new repository before the script searches it.
  ASSERT_EQ(std::system(("git -C '" + root + "' init -q && git -C '" + root + "' add notes.txt config.ini").c_str()),
            0);
  const ScriptRun found = RunCheck(secret.path, root);
  EXPECT_EQ(found.status, 1) << found.output;
  EXPECT_NE(found.output.find("config.ini"), std::string::npos) << found.output;
  EXPECT_EQ(found.output.find("notes.txt"), std::string::npos) << found.output;
  EXPECT_EQ(found.output.find(password), std::string::npos) << "the script never prints the password";

  // An unreadable password file is its own outcome, status 2, distinct from a finding's 1.
  EXPECT_EQ(RunCheck((scratch.path() / "missing").string(), root).status, 2);
}

}  // namespace
}  // namespace lumora::core
