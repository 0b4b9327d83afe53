/*
 * Checks path helpers that accept both '/' and '\\' as delimiters. They cover removing and
 * replacing extensions, trimming and adding delimiters, telling a path from a bare name, and
 * MakeUniqueFileName. Extension matches ignore case and look only past the last delimiter.
 * MakeUniqueFileName puts a short prefix and a counter before the extension. It raises the counter
 * until no file by that name exists, on disk or in the in-memory file store chosen by its flag.
 */
#include "engine/support/path_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/support/engine_error.h"
#include "engine/support/file_list.h"
#include "testing/temp_dir.h"

namespace molvex {
namespace {

TEST(PathUtils, Extensions) {
  struct Case {
    const char* name;
    const char* ext;
    const char* result;
  };
  const Case removeCases[] = {
      {"/db/refs.DAT", ".dat", "/db/refs"},
      {"C:\\DB\\refs.DAT", ".dat", "C:\\DB\\refs"},
      {"C:\\DB.OLD\\refs", "", "C:\\DB.OLD\\refs"},  // the dot is in a directory
      {"/db.old/refs", ".old", "/db.old/refs"},
      {"refs.IDX", ".dat", "refs.IDX"},
      {"refs.IDX", "", "refs"},
      {"refs", "", "refs"},
  };
  // An empty ext removes whatever extension the last part has; a non-matching ext leaves the name
  // as it is.
  for (const Case& c : removeCases) EXPECT_EQ(RemoveFileExt(c.name, c.ext), c.result) << c.name;

  EXPECT_EQ(ReplaceFileExt("refs.DAT", ".DAT", ".IDX"), "refs.IDX");
  // Blanks around the name are trimmed first. An extension other than the old one stays, and the
  // new one is appended after it.
  EXPECT_EQ(ReplaceFileExt(" refs.dat ", ".DAT", ".IDX"), "refs.IDX");
  EXPECT_EQ(ReplaceFileExt("refs.TMP", ".DAT", ".IDX"), "refs.TMP.IDX");
  EXPECT_EQ(ReplaceFileExt("db.old/refs", ".DAT", ".IDX"), "db.old/refs.IDX");

  EXPECT_EQ(TableNameFromFileName("/data/lib/refs.DAT", ".DAT"), "refs");
  EXPECT_EQ(TableNameFromFileName("C:\\lib\\refs.dat", ".DAT"), "refs");
  // The directory part of either kind is stripped, and the extension only when it matches.
  EXPECT_EQ(TableNameFromFileName("refs.BLB", ".DAT"), "refs.BLB");
}

TEST(PathUtils, Delimiters) {
  EXPECT_EQ(NormalizePathDelimiters("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(IncludeTrailingBackslash(" /db "), "/db/");
  EXPECT_EQ(IncludeTrailingBackslash("/db/"), "/db/");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\db\\"), "C:\\db\\");
  // A text of blanks only gives the empty string rather than a lone delimiter.
  EXPECT_EQ(IncludeTrailingBackslash("  "), "");
  EXPECT_EQ(ExcludeTrailingBackslash("/db// "), "/db/");
  EXPECT_EQ(ExcludeLeadingBackslash(" //db"), "/db");
  // The singular forms drop one delimiter; the plural forms drop a whole run of mixed '/' and
  // '\\'.
  EXPECT_EQ(ExcludeTrailingBackslashes("/db/\\/"), "/db");
  EXPECT_EQ(ExcludeLeadingBackslashes("\\\\/db/"), "db/");
  // Leading and trailing delimiters go, and backslashes become '/'.
  EXPECT_EQ(NormalizeDirectoryName("\\\\server\\share\\"), "server/share");
  EXPECT_EQ(NormalizeDirectoryName("//"), "");
}

TEST(PathUtils, IsPathName) {
  // Any delimiter or a drive colon makes a path, and the empty string counts as one too.
  EXPECT_TRUE(IsPathName(""));
  EXPECT_TRUE(IsPathName("/db/refs"));
  EXPECT_TRUE(IsPathName("db\\refs"));
  EXPECT_TRUE(IsPathName("C:refs"));
  EXPECT_FALSE(IsPathName("refs"));
  EXPECT_FALSE(IsPathName("refs.DAT"));
}

// The name MakeUniqueFileName gives without the counter and extension.
std::string UniquePrefix(const std::string& first, std::string_view ext) {
  // The first name made must end in the counter 0 followed by ext.
  EXPECT_EQ(first.substr(first.size() - ext.size() - 1), std::string("0") + std::string(ext));
  return first.substr(0, first.size() - ext.size() - 1);
}

TEST(PathUtils, UniqueFileNamesOnDisk) {
  lumora::testing::TempDir dir;
  std::string first = MakeUniqueFileName(dir.path().string(), ".TMP", false);
  std::string prefix = UniquePrefix(first, ".TMP");
  EXPECT_EQ(prefix.substr(0, dir.path().string().size() + 1), dir.path().string() + "/");
  // After the directory and its '/', the prefix part is at most five characters.
  EXPECT_LE(prefix.size() - dir.path().string().size() - 1, 5u);  // at most five digits
  std::ofstream(prefix + "0.TMP").put('x');
  std::ofstream(prefix + "1.TMP").put('x');
  EXPECT_TRUE(FileExistsInStore(prefix + "1.TMP", false));
  // With counters 0 and 1 taken, the next free name ends in 2.
  EXPECT_EQ(MakeUniqueFileName(dir.path().string(), ".TMP", false), prefix + "2.TMP");

  std::vector<std::string> names;
  // The lower-case mask "*.tmp" still finds the .TMP files, and the names come back without their
  // extension.
  GetFileNames(names, dir.path().string() + "/*.tmp", false, false);
  std::sort(names.begin(), names.end());
  std::string bare = prefix.substr(dir.path().string().size() + 1);
  EXPECT_EQ(names, (std::vector<std::string>{bare + "0", bare + "1"}));

  // When every name it may try exists, it stops with 11013.
  try {
    // A limit of 2 leaves only counters 0 and 1, and both were taken above.
    MakeUniqueFileName(dir.path().string(), ".TMP", false, 2);
    FAIL();
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 11013);
  }
}

TEST(PathUtils, UniqueFileNamesInMemory) {
  const std::string dir = "/unique-test-dir";
  std::string prefix = UniquePrefix(MakeUniqueFileName(dir, ".DAT", true), ".DAT");
  TAbstractFile* file = nullptr;
  // The file goes into the FileList store under the first unique name and gets a positive id;
  // CloseFile then returns 0.
  std::int32_t id = FileList().CreateFile(prefix + "0.DAT", true, false, file);
  ASSERT_GT(id, 0);
  ASSERT_EQ(FileList().CloseFile(file, true, id), 0);
  EXPECT_TRUE(FileExistsInStore(prefix + "0.DAT", true));
  EXPECT_FALSE(FileExistsInStore(prefix + "0.DAT", false));
  // In memory counter 0 is taken, so 1 comes next; on disk no such file exists, so the disk side
  // still starts at 0.
  EXPECT_EQ(MakeUniqueFileName(dir, ".DAT", true), prefix + "1.DAT");
  EXPECT_EQ(MakeUniqueFileName(dir, ".DAT", false), prefix + "0.DAT");  // the disk is apart
  // FileList() is shared, so the file is deleted to leave the store as it was.
  EXPECT_EQ(FileList().DeleteFile(prefix + "0.DAT", true), 0);
}

}  // namespace
}  // namespace molvex
