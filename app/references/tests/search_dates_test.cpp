// Today from the clock, the ISO date reader and the field lists of an
// installation.

#include "app/references/statements/search_dates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/references/statements/field_map.h"
#include "platform/data/date_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/install_paths.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

TEST(SearchDatesTest, TodayAndReader) {
  std::int32_t day = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2024, 3, 15, day));
  sys::SteppingClock clock(DateTimeFromParts(day, 23 * 3600 * 1000));  // late in the evening
  EXPECT_EQ(DayText(Today(clock)), "2024-03-15");
  EXPECT_EQ(ReadIsoDate("2024-02-29"), day - 15);
  for (const char* bad : {"", "2023-02-29", "2024-3-15", "2024-03-15x", "15.03.2024", "2024-13-01"}) {
    EXPECT_FALSE(ReadIsoDate(bad)) << bad;
  }
}

TEST(SearchDatesTest, FieldMapOfAnInstallation) {
  lumora::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Global");
  std::ofstream(dir.path() / "Global" / "fields.txt", std::ios::binary) << "Authors\r\nYear\r\nTitle\r\n";
  std::ofstream(dir.path() / "Global" / "fldFldName.txt", std::ios::binary) << "Authors\r\nYear_pub\r\n";
  const std::string root = dir.path().string();
  const FieldMap fields = FieldMap::Load(sys::InstallPaths(root, root));
  EXPECT_EQ(fields.FieldName("Year"), "Year_pub");
  EXPECT_EQ(fields.FieldName("year"), "");   // labels are matched as the picker lists them
  EXPECT_EQ(fields.FieldName("Title"), "");  // past the end of the name list
  EXPECT_EQ(fields.LineOfName("YEAR_PUB"), 1);
  EXPECT_EQ(fields.LineOfName("Nothing"), -1);
}

}  // namespace
}  // namespace lumora::references
