/*
 * Checks the helpers that match stored paths against the disk. SamePath treats the two delimiters
 * as equal and nothing else. FindEntryIgnoringCase chooses among folder entries that differ only
 * in case. ResolveDiskFileName combines both to turn a given path into the name found on disk.
 */
#include "platform/sys/disk_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace lumora::sys {
namespace {

TEST(DiskNamesTest, StoredPathsReadEitherDelimiter) {
  EXPECT_EQ(NormalizePathDelimiters("Global\\view_ref_Mine.ini"), "Global/view_ref_Mine.ini");
  EXPECT_TRUE(SamePath("D:\\old\\db.lsl", "D:/old/db.lsl"));
  EXPECT_TRUE(SamePath("a/b\\c", "a\\b/c"));
  EXPECT_FALSE(SamePath("a/b", "a/B")) << "the delimiter is all that may differ";
  EXPECT_FALSE(SamePath("a/b", "a/b/"));
}

TEST(DiskNamesTest, EntriesAreFoundWithoutRegardToCase) {
  testing::TempDir dir;
  // These three names differ only in case, so the test needs a filesystem that keeps them apart.
  for (const char* name : {"webAddr.txt", "WEBADDR.TXT", "webaddr.TXT", "Other.txt"}) {
    std::ofstream(dir.file(name)) << name;
  }
  const std::string folder = dir.path().string();
  EXPECT_EQ(FindEntryIgnoringCase(folder, "webaddr.TXT"), "webaddr.TXT") << "the exact name first";
  // Neither spelling matches exactly, so byte order breaks the tie: uppercase sorts before
  // lowercase, and WEBADDR.TXT wins.
  EXPECT_EQ(FindEntryIgnoringCase(folder, "WebAddr.Txt"), "WEBADDR.TXT") << "else the smallest in byte order";
  EXPECT_EQ(FindEntryIgnoringCase(folder, "other.TXT"), "Other.txt");
  EXPECT_EQ(FindEntryIgnoringCase(folder, "missing.txt"), "");
  // A missing folder gives the empty result, as a missing entry does.
  EXPECT_EQ(FindEntryIgnoringCase(folder + "/nowhere", "x"), "");
  // The backslash before the name is read as a delimiter; the result uses a forward slash and the
  // name's spelling on disk.
  EXPECT_EQ(ResolveDiskFileName(folder + "\\OTHER.txt"), folder + "/Other.txt");
  EXPECT_EQ(ResolveDiskFileName(folder + "/new.txt"), folder + "/new.txt") << "a new name stays as given";
}

}  // namespace
}  // namespace lumora::sys
