#include "engine/support/path_utils.h"

#include <gtest/gtest.h>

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
  for (const Case& c : removeCases) EXPECT_EQ(RemoveFileExt(c.name, c.ext), c.result) << c.name;

  EXPECT_EQ(ReplaceFileExt("refs.DAT", ".DAT", ".IDX"), "refs.IDX");
  EXPECT_EQ(ReplaceFileExt(" refs.dat ", ".DAT", ".IDX"), "refs.IDX");
  EXPECT_EQ(ReplaceFileExt("refs.TMP", ".DAT", ".IDX"), "refs.TMP.IDX");
  EXPECT_EQ(ReplaceFileExt("db.old/refs", ".DAT", ".IDX"), "db.old/refs.IDX");

  EXPECT_EQ(TableNameFromFileName("/data/lib/refs.DAT", ".DAT"), "refs");
  EXPECT_EQ(TableNameFromFileName("C:\\lib\\refs.dat", ".DAT"), "refs");
  EXPECT_EQ(TableNameFromFileName("refs.BLB", ".DAT"), "refs.BLB");
}

TEST(PathUtils, Delimiters) {
  EXPECT_EQ(NormalizePathDelimiters("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(IncludeTrailingBackslash(" /db "), "/db/");
  EXPECT_EQ(IncludeTrailingBackslash("/db/"), "/db/");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\db\\"), "C:\\db\\");
  EXPECT_EQ(IncludeTrailingBackslash("  "), "");
  EXPECT_EQ(ExcludeTrailingBackslash("/db// "), "/db/");
  EXPECT_EQ(ExcludeLeadingBackslash(" //db"), "/db");
  EXPECT_EQ(ExcludeTrailingBackslashes("/db/\\/"), "/db");
  EXPECT_EQ(ExcludeLeadingBackslashes("\\\\/db/"), "db/");
  EXPECT_EQ(NormalizeDirectoryName("\\\\server\\share\\"), "server/share");
  EXPECT_EQ(NormalizeDirectoryName("//"), "");
}

TEST(PathUtils, IsPathName) {
  EXPECT_TRUE(IsPathName(""));
  EXPECT_TRUE(IsPathName("/db/refs"));
  EXPECT_TRUE(IsPathName("db\\refs"));
  EXPECT_TRUE(IsPathName("C:refs"));
  EXPECT_FALSE(IsPathName("refs"));
  EXPECT_FALSE(IsPathName("refs.DAT"));
}

}  // namespace
}  // namespace molvex
