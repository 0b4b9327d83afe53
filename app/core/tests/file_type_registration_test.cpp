/*
 * Tests regFileExt, which writes a fixed table of registry keys through a registry backend, then
 * writes a desktop entry, a MIME package and a mimeapps.list entry under the user's data and
 * config folders, and runs two update tools. The fixture gives each call an in-memory registry,
 * its own data and config folders, a tool check that always succeeds and a Run hook that records
 * commands instead of running them. Expected registry writes are read from a test data file whose
 * placeholder is replaced by the program path. Cases cover the full run, a refused key, unusable
 * program paths or data folder, the INI-file backend and the running binary's path.
 */
#include "app/core/file_type_registration.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/sys/registry_file_backend.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/registry_store.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

namespace fs = std::filesystem;

// Binary read keeps line ends exact; an unopenable file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The registry writes expected from a full run, one per line, with
// "<program>" standing for the program path.
std::vector<std::string> ExpectedWrites(const std::string& program) {
  std::ifstream in(std::string(LUMORA_CORE_TEST_DATA) + "/reg_file_ext_writes.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // 9 is the length of "<program>"; every occurrence on the line is replaced.
    for (std::size_t at; (at = line.find("<program>")) != std::string::npos;) line.replace(at, 9, program);
    lines.push_back(line);
  }
  return lines;
}

// Sets a variable for the scope and on destruction restores the earlier value, or unsets it when
// there was none; name is kept as a pointer, so it must outlive the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv can replace it.
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class RegFileExtTest : public ::testing::Test {
 protected:
  RegFileExtOptions Options(const std::string& program) {
    RegFileExtOptions options;
    options.ProgramPath = program;
    options.Registry = &registry_;
    options.DataHome = data_;
    options.ConfigHome = config_;
    options.HasTool = [](const std::string&) { return true; };
    // Records argv and reports success without running anything, so tests compare the recorded
    // commands.
    options.Run = [this](const std::vector<std::string>& argv, const std::string&) {
      runs_.push_back(argv);
      return true;
    };
    return options;
  }

  testing::TempDir dir_;
  std::string data_ = dir_.file("data");
  std::string config_ = dir_.file("config");
  sys::MemoryRegistryBackend registry_;
  std::vector<std::vector<std::string>> runs_;
};

TEST_F(RegFileExtTest, WritesTheTableInOrderThenTheDesktopFiles) {
  // Two folders the program may be started from: every command, icon and
  // trusted-program value follows the one in use.
  for (const std::string program : {"/opt/lumora/bin/lumora", "/home/ann/My Apps/lumora"}) {
    SCOPED_TRACE(program);
    // Logs, recorded runs and the xdg tree are reset so each pass is checked on its own.
    registry_.ClearWriteLog();
    runs_.clear();
    fs::remove_all(dir_.file("xdg"));
    // The user's folders come from the environment when not given.
    ScopedEnv dataHome("XDG_DATA_HOME", dir_.file("xdg/data"));
    ScopedEnv configHome("XDG_CONFIG_HOME", dir_.file("xdg/config"));
    RegFileExtOptions options = Options(program);
    options.DataHome.clear();
    options.ConfigHome.clear();

    const RegFileExtResult result = regFileExt(options);
    ASSERT_TRUE(result.Complete) << result.Error;
    EXPECT_EQ(result.FailedKey, "");
    EXPECT_EQ(registry_.WriteLog(), ExpectedWrites(program));

    const std::string entry = ReadAll(dir_.file("xdg/data/applications/lumora.desktop"));
    // The program is quoted in Exec, so a path with blanks stays one argument.
    EXPECT_TRUE(Contains(entry, "Exec=\"" + program + "\" %u\n")) << entry;
    for (const char* type : {"application/x-lumora-refer;", "application/x-lumora-tag;", "application/x-lumora-localdb;",
                             "application/x-lumora-remotedb;", "x-scheme-handler/lumora;"})
      EXPECT_TRUE(Contains(entry, type)) << type;
    const std::string package = ReadAll(dir_.file("xdg/data/mime/packages/lumora.xml"));
    for (const char* glob : {"\"*.lrf\"", "\"*.ltf\"", "\"*.lsl\"", "\"*.lsr\""}) EXPECT_TRUE(Contains(package, glob)) << glob;
    // Globs without case-sensitive="true" match "DB.LSL" as well.
    EXPECT_FALSE(Contains(package, "case-sensitive"));
    EXPECT_TRUE(Contains(ReadAll(dir_.file("xdg/config/mimeapps.list")), "x-scheme-handler/lumora=lumora.desktop;"));
    // The MIME database is updated before the desktop database, each given its folder.
    EXPECT_EQ(runs_, (std::vector<std::vector<std::string>>{
                         {"update-mime-database", dir_.file("xdg/data/mime")},
                         {"update-desktop-database", dir_.file("xdg/data/applications")}}));
  }
}

// Each case refuses one key and expects the write log to equal the first writtenBefore expected
// lines: earlier writes are kept and nothing after the refusal is attempted.
TEST_F(RegFileExtTest, StopsAtTheFirstRefusedKeyKeepingWhatWasWritten) {
  const std::string program = "/opt/lumora/lumora";
  const std::vector<std::string> all = ExpectedWrites(program);
  const struct {
    const char* name;
    sys::RegistryRoot root;
    const char* refused;
    const char* failedKey;
    std::size_t writtenBefore;
  } cases[] = {
      {"no rights to the classes root", sys::RegistryRoot::kClassesRoot, "", "\\.lrf", 0},
      {"no rights to the first key", sys::RegistryRoot::kClassesRoot, ".LRF", "\\.lrf", 0},
      {"browser keys of the user", sys::RegistryRoot::kCurrentUser, "Software\\Netscape",
       "\\Software\\Netscape\\Netscape Navigator\\Suffixes", 7},
      {"the URL scheme", sys::RegistryRoot::kClassesRoot, "lumora", "\\lumora", 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new registry per case keeps one case's refusal from reaching the next.
    sys::MemoryRegistryBackend registry;
    // An empty path refuses the whole root; ".LRF" shows the refused key matches "\.lrf"
    // regardless of case.
    registry.Refuse(c.root, c.refused);
    registry_.ClearWriteLog();
    fs::remove_all(data_);
    fs::remove_all(config_);
    runs_.clear();
    RegFileExtOptions options = Options(program);
    options.Registry = &registry;

    const RegFileExtResult result = regFileExt(options);
    EXPECT_FALSE(result.Complete);
    EXPECT_EQ(result.FailedKey, c.failedKey);
    EXPECT_TRUE(Contains(result.Error, c.failedKey)) << result.Error;
    EXPECT_EQ(registry.WriteLog(), std::vector<std::string>(all.begin(), all.begin() + c.writtenBefore));
    // The routine ended: no desktop registration either.
    EXPECT_FALSE(fs::exists(data_));
    EXPECT_FALSE(fs::exists(config_));
    EXPECT_TRUE(runs_.empty());
  }
}

TEST_F(RegFileExtTest, UnusableProgramPathOrDataFolderIsReported) {
  // A bare name, a "./" relative path and a path holding a newline are each refused before any
  // registry write.
  for (const std::string bad : {"lumora", "./lumora", "/opt/new\nline/lumora"}) {
    const RegFileExtResult result = regFileExt(Options(bad));
    EXPECT_FALSE(result.Complete) << bad;
    EXPECT_FALSE(result.Error.empty()) << bad;
    EXPECT_TRUE(registry_.WriteLog().empty()) << bad;
  }
  // The data folder is a file: the table is written, the desktop entry is
  // not, and the result says so.
  std::ofstream(data_) << "not a folder";
  const RegFileExtResult result = regFileExt(Options("/opt/lumora/lumora"));
  EXPECT_FALSE(result.Complete);
  EXPECT_EQ(result.FailedKey, "");
  EXPECT_TRUE(Contains(result.Error, data_)) << result.Error;
}

TEST_F(RegFileExtTest, TheIniFileRegistryKeepsEveryValue) {
  // The store the program uses: a path with "=" and blanks survives as a
  // value name and inside the values.
  const std::string program = "/home/ann/a=b apps/lumora";
  sys::FileRegistryBackend files(dir_.file("registry"));
  RegFileExtOptions options = Options(program);
  options.Registry = &files;
  ASSERT_TRUE(regFileExt(options).Complete);
  sys::RegistryStore classes(files, sys::RegistryRoot::kClassesRoot);
  ASSERT_TRUE(classes.OpenKeyReadOnly("\\lumora\\shell\\open\\command"));
  // The open command quotes both the program and "%1".
  EXPECT_EQ(classes.ReadString(""), "\"" + program + "\" \"%1\"");
  ASSERT_TRUE(classes.OpenKeyReadOnly("\\Lumora.LTF"));
  EXPECT_EQ(classes.ReadBinary("EditFlags"), std::string("\x00\x00\x01\x00", 4));
  sys::RegistryStore user(files, sys::RegistryRoot::kCurrentUser);
  // The trusted-program value is named by the full program path, blanks and "=" included.
  ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Netscape\\Netscape Navigator\\User Trusted External Applications"));
  EXPECT_EQ(user.ReadString(program), "Yes");
}

TEST(RunningProgramPathTest, IsTheAbsolutePathOfThisBinary) {
  const std::string path = RunningProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  // equivalent compares the files themselves, so a link or a differently spelled path to this
  // binary still matches.
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

}  // namespace
}  // namespace lumora::core
