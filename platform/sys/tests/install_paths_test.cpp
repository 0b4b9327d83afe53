/*
 * Tests how InstallPaths maps a relative name with backslashes to a real file, given a read-only
 * program folder and an instance root that InstanceRoot::Seed fills from it. Reads match each path
 * part in any case and look in the instance root before the program folder, while writes resolve
 * into the instance root and create its folders. Seed copies shipped files only when the recorded
 * version is older, and keeps files already present. InstanceRoot::Choose picks the root from the
 * environment and the program folder's writability, and ScopedEnv restores each variable it
 * changes.
 */
#include "platform/sys/install_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/sys/sys_error.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace install_paths_test {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can place a file at any depth in one call.
void Spit(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ScopedEnv {
 public:
  // Saves any old value before setting or clearing the variable so the destructor can put it back;
  // a nullopt value unsets it.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // Restores the saved value, or unsets a variable that did not exist before.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the caller's string must outlive this object, as string literals
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

class InstallPathsTest : public ::testing::Test {
 protected:
  // Each test starts with shipped files under Global, refTypes and Help in the program folder, and
  // an instance root that does not exist yet.
  void SetUp() override {
    program_ = dir_.path() / "opt" / "lumora";
    instance_ = dir_.path() / "data" / "Lumora";
    Spit(program_ / "Global" / "webAddr.txt", "http://example.org\r\n");
    Spit(program_ / "Global" / "fldHistList.txt", "shipped\r\n");
    Spit(program_ / "refTypes" / "genFldName.txt", "Generic\r\n");
    Spit(program_ / "Help" / "index.htm", "<p>help</p>");
    // Read-only, as an installed program folder is.
    for (const auto& entry : fs::recursive_directory_iterator(program_)) {
      // Write bits for owner, group and others are removed from every entry below the program
      // folder and then from the folder itself, so writes there fail as in an installation.
      fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
    fs::permissions(program_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  void AddShipped(const fs::path& relative, const std::string& text) {
    // Only the owner write bit is given back, on the one target folder, so a shipped file can be
    // added while the rest stays read-only.
    fs::permissions(program_ / relative.parent_path(), fs::perms::owner_write, fs::perm_options::add);
    Spit(program_ / relative, text);
  }

  testing::TempDir dir_;
  fs::path program_, instance_;
};

TEST_F(InstallPathsTest, ReadsFindAnyCaseAndWritesGoToTheInstanceRoot) {
  // "8.0" is the program version that Seed records in the instance root.
  ASSERT_TRUE(InstanceRoot::Seed(program_, instance_, "8.0"));
  const InstallPaths paths(program_, instance_);
  // The seeded copy in the instance root is found although both the folder and the file are
  // spelled in another case.
  EXPECT_EQ(paths.resolve("global\\WEBADDR.TXT", InstallPaths::Read), (instance_ / "Global" / "webAddr.txt").string());
  EXPECT_EQ(paths.resolve("HELP\\Index.htm", InstallPaths::Read), (program_ / "Help" / "index.htm").string())
      << "what was not seeded is read from the program folder";
  // ProgramFile looks only in the program folder and accepts "/" as a separator.
  EXPECT_EQ(paths.ProgramFile("help/index.HTM"), (program_ / "Help" / "index.htm").string());

  const std::string history = paths.resolve("Global\\fldHistList.txt", InstallPaths::Write);
  EXPECT_EQ(history, (instance_ / "Global" / "fldHistList.txt").string());
  // The test writes through the path it got, and the read below finds that instance-root file.
  Spit(history, "57=Thesis----References\r\n");
  EXPECT_EQ(Slurp(paths.resolve("GLOBAL\\fldhistlist.txt", InstallPaths::Read)), "57=Thesis----References\r\n");

  const std::string page = paths.resolve("temp\\linkHypLnks.htm", InstallPaths::Write);
  EXPECT_EQ(page, (instance_ / "temp" / "linkHypLnks.htm").string());
  EXPECT_TRUE(fs::is_directory(instance_ / "temp")) << "the folder of a written file is made";
  // A read of a missing file does not fail but names the place a write would go.
  EXPECT_EQ(paths.resolve("Reports\\missing.QR2", InstallPaths::Read), (instance_ / "Reports" / "missing.QR2").string())
      << "a missing file names its place in the instance root";

  // Parent steps that leave the root, absolute paths and a drive letter are each refused, for
  // reads and writes alike.
  for (const char* bad : {"..\\..\\etc\\passwd", "Global\\..\\..\\x", "/etc/passwd", "\\etc\\passwd", "C:\\x.txt"}) {
    EXPECT_THROW(paths.resolve(bad, InstallPaths::Write), ESysFileError) << bad;
    EXPECT_THROW(paths.resolve(bad, InstallPaths::Read), ESysFileError) << bad;
  }
  // The length 11 keeps the embedded NUL byte in the string, and a name holding it is refused.
  EXPECT_THROW(paths.resolve(std::string("Global\\a\0b", 11), InstallPaths::Read), ESysFileError);
}

TEST_F(InstallPathsTest, SeveralSpellingsOfAFolderTakeTheSmallest) {
  // Three folders whose names differ only in case, each holding b.txt.
  Spit(instance_ / "global" / "b.txt", "lower");
  Spit(instance_ / "Global" / "b.txt", "upper");
  Spit(instance_ / "GLOBAL" / "b.txt", "caps");
  const InstallPaths paths(program_, instance_);
  // With no exact match, the spelling that sorts smallest byte-wise wins; upper case sorts before
  // lower case, so "GLOBAL" < "Global" < "global".
  EXPECT_EQ(paths.resolve("gLoBaL\\B.TXT", InstallPaths::Read), (instance_ / "GLOBAL" / "b.txt").string());
  EXPECT_EQ(paths.resolve("global\\b.txt", InstallPaths::Read), (instance_ / "global" / "b.txt").string())
      << "an exact name comes first";
}

TEST_F(InstallPathsTest, ANewerProgramAddsFilesAndOverwritesNone) {
  ASSERT_TRUE(InstanceRoot::Seed(program_, instance_, "8.0"));
  EXPECT_EQ(Slurp((instance_ / "refTypes" / "genFldName.txt").string()), "Generic\r\n");
  // Help is kept out of the instance root, and reads of it fall back to the program folder.
  EXPECT_FALSE(fs::exists(instance_ / "Help")) << "program-only folders are not copied";
  // A user edit that later seeding must keep.
  Spit(instance_ / "Global" / "fldHistList.txt", "changed by the user\r\n");

  AddShipped("Global/newList.txt", "new\r\n");
  ASSERT_TRUE(InstanceRoot::Seed(program_, instance_, "8.0"));
  // Equal versions copy nothing, so the file added since stays unseeded.
  EXPECT_FALSE(fs::exists(instance_ / "Global" / "newList.txt")) << "the same version seeds nothing";

  AddShipped("Global/fldHistList.txt", "shipped anew\r\n");
  // "8.10" must count as newer than "8.9" below, so versions compare part by part as numbers; as
  // text "8.10" would sort first.
  ASSERT_TRUE(InstanceRoot::Seed(program_, instance_, "8.10"));
  EXPECT_EQ(Slurp((instance_ / "Global" / "newList.txt").string()), "new\r\n");
  EXPECT_EQ(Slurp((instance_ / "Global" / "fldHistList.txt").string()), "changed by the user\r\n");
  // The version file now holds the new version with a "\r\n" ending.
  EXPECT_EQ(Slurp((instance_ / InstanceRoot::kVersionFileName).string()), "8.10\r\n");

  AddShipped("Global/older.txt", "x");
  ASSERT_TRUE(InstanceRoot::Seed(program_, instance_, "8.9"));
  EXPECT_FALSE(fs::exists(instance_ / "Global" / "older.txt")) << "an older program leaves a newer root";
}

TEST_F(InstallPathsTest, TheInstanceRootIsChosenByTheRules) {
  const fs::path xdg = dir_.path() / "xdg";
  // XDG_DATA_HOME points into the temp folder, so the fallback root is created there.
  ScopedEnv data("XDG_DATA_HOME", xdg.string());
  {
    ScopedEnv home("LUMORA_HOME", (dir_.path() / "home").string());
    // A set LUMORA_HOME is returned as the root; here the program folder is read-only.
    EXPECT_EQ(InstanceRoot::Choose(program_, "8.0"), (dir_.path() / "home").string());
  }
  ScopedEnv noHome("LUMORA_HOME", std::nullopt);
  const fs::path writable = dir_.path() / "portable";
  fs::create_directories(writable);
  // A writable program folder serves as its own root.
  EXPECT_EQ(InstanceRoot::Choose(writable, "8.0"), writable.string());
  const fs::path gone = dir_.path() / "not-there";  // never writable, even for root
  // A program folder that does not exist falls back to Lumora under XDG_DATA_HOME, and Choose
  // writes the version file there.
  EXPECT_EQ(InstanceRoot::Choose(gone, "8.0"), (xdg / "Lumora").string());
  EXPECT_TRUE(fs::exists(xdg / "Lumora" / InstanceRoot::kVersionFileName));

  // This instance root does not exist yet.
  const InstallPaths fresh(program_, dir_.path() / "new-home");
  EXPECT_EQ(fresh.resolve("Global\\dbReOpen.txt", InstallPaths::Write),
            (dir_.path() / "new-home" / "Global" / "dbReOpen.txt").string());
  EXPECT_TRUE(fs::is_directory(dir_.path() / "new-home" / "Global")) << "a new instance root is made";
}

TEST(InstallationFolderTest, EachProgramFindsTheSharedFolder) {
  // kDesktop takes the folder as given, while kWebServer and kCompanion step up one level, with a
  // trailing slash ignored.
  EXPECT_EQ(InstallationFolderFor("/opt/lumora", ProgramKind::kDesktop), "/opt/lumora");
  EXPECT_EQ(InstallationFolderFor("/opt/lumora/Lumonet", ProgramKind::kWebServer), "/opt/lumora");
  EXPECT_EQ(InstallationFolderFor("/opt/lumora/Tools/", ProgramKind::kCompanion), "/opt/lumora");
  EXPECT_FALSE(RunningProgramFolder().empty());
}

}  // namespace install_paths_test
}  // namespace lumora::sys
