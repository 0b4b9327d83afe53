/*
 * Tests the fixed byte layout of the table header and the bounds on its length-prefixed text
 * slots. It also tests the arithmetic that places records and their lock bytes in the file, and
 * the conversion of a Unix time into the stored last-update value.
 */
#include "engine/storage/data_header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/support/little_endian.h"

namespace molvex {
namespace {

TEST(DataHeader, EveryFieldLiesAtItsOffset) {
  TDataHeader h;
  h.SetChangeCount(0x01020304);
  h.SetBlobBlockSize(1024);
  h.SetVersion(5);
  h.SetFreeHead(-7);
  h.SetNextRecordNumber(501);
  h.SetLastAutoIncValue(2147483647);
  h.SetRecordSize(0xFFFF);
  h.SetFieldCount(1024);
  h.SetBlobFieldCount(128);
  h.SetLastUpdate(-657068.5);
  h.SetRawDescription("desc");
  h.SetEncrypted(true);
  h.SetRawPassword("pw");
  h.SetLanguageId(0x0407);
  h.SetSortId(1);
  h.SetUserMajorVersion(3);
  h.SetUserMinorVersion(4);
  h.SetModified(true);
  h.SetLastBlobId(99);
  h.SetEngineVersion(kEngineVersion);

  // Multi-byte values are little-endian. The description is a length byte at 35 with up to 50
  // bytes from 36, and the password is a length byte at 87 with up to 15 bytes from 88, so the
  // language id starts at 103.
  const std::uint8_t* b = h.Data();
  EXPECT_EQ(GetLE32(b + 0), 0x01020304u);
  EXPECT_EQ(GetLE32(b + 4), 1024u);
  EXPECT_EQ(b[8], 5);
  EXPECT_EQ(GetLEInt32(b + 9), -7);
  EXPECT_EQ(GetLEInt32(b + 13), 501);
  EXPECT_EQ(GetLEInt32(b + 17), 2147483647);
  EXPECT_EQ(GetLE16(b + 21), 0xFFFF);
  EXPECT_EQ(GetLE16(b + 23), 1024);
  EXPECT_EQ(GetLE16(b + 25), 128);
  EXPECT_EQ(GetLEDouble(b + 27), -657068.5);
  EXPECT_EQ(b[35], 4);
  EXPECT_EQ(b[36], 'd');
  EXPECT_EQ(b[86], 1);
  EXPECT_EQ(b[87], 2);
  EXPECT_EQ(b[88], 'p');
  EXPECT_EQ(GetLE16(b + 103), 0x0407);
  EXPECT_EQ(GetLE16(b + 105), 1);
  EXPECT_EQ(GetLE16(b + 107), 3);
  EXPECT_EQ(GetLE16(b + 109), 4);
  EXPECT_EQ(b[111], 1);
  EXPECT_EQ(GetLEInt32(b + 112), 99);
  EXPECT_EQ(GetLE32(b + 116), 33000u);
}

// A length byte beyond its slot makes the slot invalid, and reads and writes are cut to 50
// description bytes and 15 password bytes.
TEST(DataHeader, TextSlotsNeverReadPastTheirRoom) {
  TDataHeader h;
  h.Data()[TDataHeader::kDescriptionAt] = 200;
  h.Data()[TDataHeader::kPasswordAt] = 16;
  EXPECT_FALSE(h.DescriptionLengthValid());
  EXPECT_FALSE(h.PasswordLengthValid());
  EXPECT_EQ(h.RawDescription().size(), 50u);
  EXPECT_EQ(h.RawPassword().size(), 15u);
  h.SetRawPassword("0123456789abcdefgh");
  EXPECT_EQ(h.RawPassword(), "0123456789abcde");
}

TEST(DataHeader, LayoutArithmetic) {
  // Records are numbered from 1, after 127 header bytes and 768 bytes per field. Record 3 of size
  // 100 in a 2-field table therefore lies at 127 + 1536 + 200.
  EXPECT_EQ(RecordOffset(0, 9, 1), 127u);
  EXPECT_EQ(RecordOffset(2, 100, 3), 127u + 1536 + 200);
  // Record 1's lock byte is at 2^32 − 3, the top of the table lock range.
  EXPECT_EQ(RecordLockOffset(1), 4294967293u);
  // The table lock covers the lock byte of every record 1 to 200,000,001.
  EXPECT_EQ(RecordLockOffset(200000001), kTableLockOffset);
  EXPECT_EQ(kTableLockOffset + kTableLockLength - 1, RecordLockOffset(1));
}

TEST(DataHeader, LastUpdateKeepsTheOldDayCountLessItsBias) {
  // Setting TZ and calling tzset makes the conversion use that zone. The result is the local day
  // count since 1899-12-30 minus 693594, so CET adds one hour, 1/24 of a day.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2000-01-01 12:00 is day 36,526.5 after 1899-12-30.
  EXPECT_DOUBLE_EQ(LastUpdateFromUnixTime(946728000), 36526.5 - 693594.0);
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_DOUBLE_EQ(LastUpdateFromUnixTime(946728000), 36526.5 + 1.0 / 24 - 693594.0);
}

}  // namespace
}  // namespace molvex
