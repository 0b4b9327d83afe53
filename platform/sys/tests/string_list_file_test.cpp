/*
 * Checks loading and saving a string list file. The same lines must come out whether the file is
 * UTF-8 with a BOM, Windows-1252, or uses mixed line ends. Saving writes UTF-8 without a BOM, with
 * CR LF after every line. A missing file loads as an empty list, while a folder to load or a path
 * in a missing folder raises ESysFileError.
 */
#include "platform/sys/string_list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/data/strings.h"
#include "platform/sys/sys_error.h"
#include "testing/temp_dir.h"

namespace lumora::sys {
namespace string_list_file_test {

void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Copies the list out so its whole contents compare in one assertion.
std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}

// The trailing blank line must survive as an empty last entry in every form. 'stale' is added
// first to show that loading replaces the list rather than appending to it.
TEST(StringListFileTest, EveryFileFormLoadsTheSameLines) {
  testing::TempDir dir;
  const std::vector<std::string> expected = {"57=Thesis----References", "12=Caf\xC3\xA9 notes----Notes",
                                             "lastRefFldID=57", ""};
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with a BOM", "\xEF\xBB\xBF" "57=Thesis----References\r\n12=Caf\xC3\xA9 notes----Notes\r\nlastRefFldID=57\r\n\r\n"},
      {"Windows-1252", "57=Thesis----References\r\n12=Caf\xE9 notes----Notes\r\nlastRefFldID=57\r\n\r\n"},
      {"mixed line ends", "57=Thesis----References\n12=Caf\xC3\xA9 notes----Notes\rlastRefFldID=57\r\n\n"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("fldHistList.txt");
    Spit(path, c.bytes);
    TStringList list;
    list.Add("stale");
    LoadStringList(path, list);
    EXPECT_EQ(Lines(list), expected) << c.name;
    // The name lookup through Values is expected to ignore case: 'LASTREFFLDID' finds
    // 'lastRefFldID'.
    EXPECT_EQ(list.Values("LASTREFFLDID"), "57") << c.name;
    EXPECT_EQ(list.IndexOfName("57"), 0) << c.name;
    EXPECT_EQ(list.ValueFromIndex(list.IndexOfName("12")), "Caf\xC3\xA9 notes----Notes") << c.name;

    SaveStringList(path, list);
    EXPECT_EQ(Slurp(path),
              "57=Thesis----References\r\n12=Caf\xC3\xA9 notes----Notes\r\nlastRefFldID=57\r\n\r\n")
        << c.name << ": UTF-8 without a BOM, CR LF after every line";
  }
}

TEST(StringListFileTest, MissingFilesLoadEmptyAndFailuresRaise) {
  testing::TempDir dir;
  TStringList list;
  list.Add("stale");
  LoadStringList(dir.file("searchAllMod.txt"), list);
  EXPECT_EQ(list.Count(), 0) << "a missing file is an empty list";

  SaveStringList(dir.file("empty.txt"), list);
  EXPECT_EQ(Slurp(dir.file("empty.txt")), "") << "an emptied list writes an empty file";

  // One line is added so the failed save has content to write, and the folder load below has
  // something to leave in place.
  list.Add("x");
  EXPECT_THROW(SaveStringList(dir.file("no/folder/list.txt"), list), ESysFileError);
  EXPECT_THROW(LoadStringList(dir.path().string(), list), ESysFileError) << "a folder is no list file";
  EXPECT_EQ(Lines(list), std::vector<std::string>{"x"}) << "a failed load leaves the list";
}

}  // namespace string_list_file_test
}  // namespace lumora::sys
