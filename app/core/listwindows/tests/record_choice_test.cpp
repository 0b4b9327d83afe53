/*
 * Tests the relationship lists and the bi-direction setting against a data-module fixture. When
 * the relationship files are missing, loading writes them with eight default pairs and returns
 * their names. Files that already exist are read back as written. The bi-direction key is added as
 * "yes" on first read and can be stored as false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/listwindows/record_choice.h"
#include "app/core/settings.h"
#include "platform/sys/text_file.h"

namespace lumora::core::testing {
namespace {

struct RecordChoiceTest : DataModuleTest {
  // Reads a file under the fixture's Root() line by line, so a test can check what the code wrote
  // to disk.
  std::vector<std::string> Lines(const std::string& relative) {
    std::vector<std::string> lines;
    sys::ReadTextFileLines(Root() + "/" + relative, lines);
    return lines;
  }
};

TEST_F(RecordChoiceTest, MissingRelationshipFilesAreWrittenWithTheDefaults) {
  const TRelationshipLists lists = LoadRelationshipLists(*Paths);
  ASSERT_EQ(lists.Names.size(), 8u);
  EXPECT_EQ(lists.Names.front(), "Cites");
  EXPECT_EQ(lists.Reverses.front(), "Cited By");
  const std::vector<std::string> pairs = Lines("Global/link_relationship.txt");
  ASSERT_EQ(pairs.size(), 8u);
  EXPECT_EQ(pairs[0], "Cites=Cited By");
  EXPECT_EQ(pairs[5], "Reprint Of=Reprinted As");
  EXPECT_EQ(Lines("Global/linkrev_relationship.txt")[3], "Included In");

  // Files that exist are read as they stand: the part before "=".
  WriteFile("Global/link_relationship.txt", "Related=Related\r\n\r\nCited=Cited\r\n");
  // The blank line between the two pairs gives no name: only "Related" and "Cited" come back.
  const TRelationshipLists read = LoadRelationshipLists(*Paths);
  EXPECT_EQ(read.Names, (std::vector<std::string>{"Related", "Cited"}));
}

TEST_F(RecordChoiceTest, BiDirectionIsInsertedAsYesAndStored) {
  Settings& ini = Module().IniSettings();
  EXPECT_TRUE(ReadBiDirection(ini));
  EXPECT_EQ(ini.read(kBiDirectionKey), "yes");
  StoreBiDirection(ini, false);
  EXPECT_FALSE(ReadBiDirection(ini));
  EXPECT_EQ(RecordChoiceWidth(400), 424);
}

}  // namespace
}  // namespace lumora::core::testing
