/*
 * Checks thin wrappers over POSIX calls: mapping errno values to engine error codes, building
 * language and locale ids, path delimiters, and disk helpers for file age, attributes, renaming,
 * listing and a private temporary directory. The disk helpers match names without regard to case
 * and accept backslashes as delimiters. The fixture's Path() names files inside its directory
 * dir_, and ScopedEnv points XDG_RUNTIME_DIR there so that the temporary directory is made in it
 * too.
 */
#include "engine/support/os_wrappers.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/support/engine_error.h"
#include "engine/support/tests/file_test_fixture.h"
#include "testing/temp_dir.h"

namespace molvex {
namespace {

using filetest::CodeOf;
using filetest::WriteDiskBytes;

TEST(OsWrappers, MapOSErrorTable) {
  const struct {
    int error;
    std::uint16_t code;
  } rows[] = {
      {ENOENT, 11010}, {ENOTDIR, 11010}, {EMFILE, 11012}, {ENFILE, 11012}, {EACCES, 11013},
      {EPERM, 11013},  {EROFS, 11013},   {ETXTBSY, 11013}, {EAGAIN, 11013}, {EBADF, 11014},
      {ENOMEM, 11016}, {ENODEV, 11023},  {ENXIO, 11023},   {EXDEV, 11025},  {EEXIST, 11047},
      {ENOSPC, 11047},
  };
  // Several errno values share one code, so each pairing is listed on its own.
  for (const auto& row : rows) EXPECT_EQ(MapOSError(row.error), row.code) << row.error;
  errno = EXDEV;
  // With no argument, MapOSError reads the current errno.
  EXPECT_EQ(MapOSError(), 11025);
}

TEST(OsWrappers, LanguageAndLocaleIds) {
  // The sub id goes above bit 10, so 0x01 << 10 is 0x0400, and adding 0x09 gives 0x0409.
  EXPECT_EQ(MakeLanguageId(0x09, 0x01), 0x0409);  // English (United States)
  EXPECT_EQ(MakeLanguageId(0x07, 0x02), 0x0807);
  // The locale id puts the sort id in the upper 16 bits.
  EXPECT_EQ(MakeLocaleId(0x0407, 0x0001), 0x00010407u);
}

TEST(OsWrappers, DelimitersAndComputerName) {
  EXPECT_EQ(PathDelimiterText(), "/");
  // SlashText is the backslash, unlike PathDelimiterText.
  EXPECT_EQ(SlashText(), "\\");
  EXPECT_EQ(DriveDelimiterText(), ":");
  EXPECT_EQ(ExtensionDelimiterText(), ".");
  EXPECT_LE(ComputerNameText().size(), 15u);
}

class DiskWrapperTest : public filetest::FileTestBase, public ::testing::Test {
 protected:
  // Sets both the access and the modification time of path to a local wall-clock time; tm_isdst of
  // -1 lets mktime decide whether daylight time applies.
  void SetModificationTime(const std::string& path, int year, int month, int day, int hour,
                           int minute, int second) {
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::mktime(&local);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

TEST_F(DiskWrapperTest, FileAgeAndExistence) {
  WriteDiskBytes(Path("aged.DAT"), "x");
  SetModificationTime(Path("aged.DAT"), 2021, 3, 4, 5, 6, 8);
  // The DOS date packs years since 1980 (2021 gives 41), the month and the day. The DOS time packs
  // hour, minute and seconds in two-second steps, so 8 seconds is stored as 4. The age holds the
  // date in the high 16 bits and the time in the low 16.
  const std::uint32_t date = (41u << 9) | (3u << 5) | 4u;
  const std::uint32_t time = (5u << 11) | (6u << 5) | 4u;
  EXPECT_EQ(static_cast<std::uint32_t>(DiskFileAge(Path("aged.DAT"))), date << 16 | time);
  EXPECT_TRUE(DiskFileExists(Path("AGED.dat")));

  // Before the DOS epoch: no age, but the file still exists.
  WriteDiskBytes(Path("old.DAT"), "x");
  SetModificationTime(Path("old.DAT"), 1975, 1, 1, 12, 0, 0);
  EXPECT_EQ(DiskFileAge(Path("old.DAT")), -1);
  EXPECT_TRUE(DiskFileExists(Path("old.DAT")));

  std::filesystem::create_directory(Path("dir"));
  // A directory has no age and does not count as a file, though FileAttributes still reports it
  // with faDirectory.
  EXPECT_EQ(DiskFileAge(Path("dir")), -1);
  EXPECT_FALSE(DiskFileExists(Path("dir")));
  EXPECT_EQ(FileAttributes(Path("dir")) & faDirectory, faDirectory);
  // A missing path gives -1 and leaves errno set to ENOENT.
  EXPECT_EQ(FileAttributes(Path("missing")), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(FileAttributes(Path("aged.DAT")), faNormal);
  ::chmod(Path("aged.DAT").c_str(), 0444);
  // Removing write permission turns faNormal into faReadOnly.
  EXPECT_EQ(FileAttributes(Path("aged.DAT")), faReadOnly);
}

TEST_F(DiskWrapperTest, RenameRefusesAnExistingTarget) {
  WriteDiskBytes(Path("a.DAT"), "a");
  WriteDiskBytes(Path("b.DAT"), "b");
  EXPECT_FALSE(RenameDiskFile(Path("a.DAT"), Path("b.DAT")));
  EXPECT_EQ(errno, EEXIST);
  // B.dat names the existing b.DAT when case is ignored, so the rename is refused and b.DAT keeps
  // its content.
  EXPECT_FALSE(RenameDiskFile(Path("a.DAT"), Path("B.dat"))) << "a target differing in case";
  EXPECT_EQ(filetest::ReadDiskBytes(Path("b.DAT")), "b");
  // Renaming a file to its own name in a different case is allowed.
  EXPECT_TRUE(RenameDiskFile(Path("a.DAT"), Path("A.dat"))) << "a change of case";
  EXPECT_TRUE(std::filesystem::exists(Path("A.dat")));
  // a.DAT is now A.dat, and the lower-case source name still finds it.
  EXPECT_TRUE(RenameDiskFile(Path("a.dat"), Path("c.DAT"))) << "source found without case";
  EXPECT_EQ(filetest::ReadDiskBytes(Path("c.DAT")), "a");
}

TEST_F(DiskWrapperTest, ListDiskFilesSkipsHiddenEntriesAndDirectories) {
  for (const char* name : {"refs.DAT", "notes.dat", "refs.IDX", ".hidden.DAT", "plain"})
    WriteDiskBytes(Path(name), "");
  std::filesystem::create_directory(Path("folder.DAT"));
  std::filesystem::create_symlink(Path("refs.DAT"), Path("link.DAT"));
  std::vector<std::string> names{"left over"};
  // Passing false drops extensions. The names come back in sorted order, without the hidden file,
  // the directory or other extensions, and the symbolic link to a file counts as a file. The
  // earlier content of names is replaced.
  ListDiskFiles(dir_.path().string() + "/*.DAT", names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"link", "notes", "refs"}));
  std::string backslashed = dir_.path().string() + "/*.*";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  // Backslashes in the mask act as delimiters, and true keeps extensions; "*.*" still lists plain,
  // which has no extension.
  ListDiskFiles(backslashed, names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"link.DAT", "notes.dat", "plain", "refs.DAT", "refs.IDX"}));
  ListDiskFiles(Path("nowhere/*"), names, true);
  // A missing directory gives an empty list rather than an error.
  EXPECT_TRUE(names.empty());
}

// Sets an environment variable for a scope.
class ScopedEnv {
 public:
  // Saves any earlier value so the destructor can put it back, or unset the variable if there was
  // none.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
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

TEST_F(DiskWrapperTest, PrivateTempDirectory) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.path().string());
  const std::string expected = dir_.path().string() + "/lumora/";
  // Fixing the umask at 022 for the call means the 0700 check shows the mode comes from
  // TempDirectoryName and not from the process's mask.
  const mode_t oldMask = ::umask(022);
  EXPECT_EQ(TempDirectoryName(), expected);
  ::umask(oldMask);
  struct stat st {};
  ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(TempDirectoryName(), expected) << "an existing private directory is used";

  ::chmod(expected.c_str(), 0755);
  // Once the directory is open to others, TempDirectoryName refuses it with MOLVEX_OSEACCES
  // instead of using it.
  EXPECT_EQ(CodeOf([] { TempDirectoryName(); }), MOLVEX_OSEACCES);
  std::filesystem::remove(expected);
  std::filesystem::create_directory(Path("elsewhere"));
  ::chmod(Path("elsewhere").c_str(), 0700);
  // A link named lumora is refused too, even though the directory it points to is private.
  std::filesystem::create_directory_symlink(Path("elsewhere"), Path("lumora"));
  EXPECT_EQ(CodeOf([] { TempDirectoryName(); }), MOLVEX_OSEACCES) << "a planted link is not used";
}

}  // namespace
}  // namespace molvex
