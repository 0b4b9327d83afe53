/*
 * Checks the global batch files in a temporary install folder: the duplicate-field ticks default
 * to Authors, Title and Year when no file exists, round-trip through save and load, and an
 * all-unticked save reads back as all unticked rather than the defaults. Saved case words lose
 * their empty lines, and a missing last-find file loads as empty.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/references/batch/batch_files.h"
#include "platform/sys/install_paths.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

TEST(BatchFilesTest, DuplicateFieldsDefaultAndRoundTripAndCaseWords) {
  lumora::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Global");
  const sys::InstallPaths paths(dir.path().string(), dir.path().string());
  const std::vector<std::string> names = {"Authors", "Title", "Year", "Keywords"};
  EXPECT_EQ(TickedDuplicateFields(paths, names), (std::vector<bool>{true, true, true, false}));
  SaveTickedDuplicateFields(paths, names, {false, false, false, true});
  EXPECT_EQ(TickedDuplicateFields(paths, names), (std::vector<bool>{false, false, false, true}));
  // No ticked field: the file exists and stays empty, not the defaults.
  SaveTickedDuplicateFields(paths, names, {false, false, false, false});
  EXPECT_EQ(TickedDuplicateFields(paths, names), (std::vector<bool>{false, false, false, false}));
  SaveCaseWords(paths, {"of", "", "the", ""});
  EXPECT_EQ(LoadGlobalLines(paths, kCaseWordFile), (std::vector<std::string>{"of", "the"}));
  EXPECT_TRUE(LoadGlobalLines(paths, kLastFindFile).empty());
}

}  // namespace
}  // namespace lumora::references
