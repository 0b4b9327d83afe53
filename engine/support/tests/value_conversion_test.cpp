/*
 * Tests ConvertFieldValue, which converts a value held in a zeroed kValueBufferSize buffer from
 * one field type to another in place and returns whether it succeeded. The main test runs a table
 * of rows through the Convert helper and compares the whole buffer against Buffer of the expected
 * bytes. Each row is a source type with its stored bytes and the expected cells for some targets.
 * The same test collects every (from, to) pair it ran and then fails for any listed pair that no
 * row covers. Further tests cover sources the converter leaves untouched, UTF-8-aware cutting of
 * strings, dates and times through timestamps, the user decimal separator, NormalizeBoolean and
 * CheckFieldValueText.
 */
#include "engine/support/value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/number_values.h"
#include "platform/data/bcd.h"

namespace molvex {
namespace value_conversion_test {

using Bytes = std::string;  // a value's stored bytes; the rest of the buffer is zero

// Copies the object representation of v, so the expected bytes follow the host's byte order and
// layout.
template <typename T>
Bytes Of(T v) {
  return Bytes(reinterpret_cast<const char*>(&v), sizeof v);
}
// The typed wrappers fix the width of a literal: I16(12) gives two bytes, where Of(12) would give
// the width of an int.
Bytes I16(std::int16_t v) { return Of(v); }
Bytes U16(std::uint16_t v) { return Of(v); }
Bytes I32(std::int32_t v) { return Of(v); }
Bytes I64(std::int64_t v) { return Of(v); }
Bytes F64(double v) { return Of(v); }
Bytes Text(std::string_view s) { return Bytes(s); }
// Builds expected BCD bytes with lumora::CurrencyToBCD from a currency integer with four implied
// decimals, so 120000 is 12.0000, at the given BCD scale.
Bytes Bcd(std::int64_t currency, int decimals) {
  lumora::TBcd b;
  lumora::CurrencyToBCD(decimals, b, currency);
  return Of(b);
}
// Together with Buffer this gives the all-zero buffer that most refused conversions are expected
// to leave.
Bytes Zero() { return {}; }

// A date that does not exist fails the calling test through EXPECT_TRUE, and the function then
// returns 0.
std::int32_t Day(int y, int m, int d) {
  std::int32_t n = 0;
  EXPECT_TRUE(TryEncodeDayNumber(y, m, d, n));
  return n;
}

// The target decimals that Convert passes by default, which the expected Bcd values are built
// with.
constexpr std::uint8_t kBcdDecimals = 2;
constexpr std::uint8_t kStringSize = 21;  // a string field of 20 bytes
constexpr std::uint8_t kBytesSize = 8;

// Gives the size the converter is told for a field: strings ask PhysicalSizeOfType with
// kStringSize - 1 and every other type with kBytesSize.
std::uint8_t SizeOf(std::uint8_t type) {
  return static_cast<std::uint8_t>(PhysicalSizeOfType(
      type, type == dtString ? kStringSize - 1 : kBytesSize));
}

// One expected outcome: the target type, the success flag, and the bytes the buffer must start
// with, with zeros after them.
struct Cell {
  std::uint8_t to;
  bool ok;
  Bytes value;
};

// Several rows may share a source type; together they must cover every target in the coverage
// check.
struct Row {
  const char* name;
  std::uint8_t from;
  Bytes source;
  std::vector<Cell> cells;
};

// The outcome of one conversion: the result and the whole buffer.
std::pair<bool, std::vector<std::uint8_t>> Convert(std::uint8_t from, const Bytes& source,
                                                   std::uint8_t to, std::uint8_t toDecimals = kBcdDecimals) {
  // The buffer is zero-filled so that the bytes past the source are known and the whole buffer can
  // be compared.
  std::vector<std::uint8_t> buffer(kValueBufferSize, 0);
  // The copy is clamped to the buffer size, so a longer source is cut instead of written past the
  // end.
  std::memcpy(buffer.data(), source.data(), std::min(source.size(), buffer.size()));
  // A BCD source is always read with 4 decimals, whatever scale its bytes were built with; every
  // other source gets 0.
  bool ok = ConvertFieldValue(from, SizeOf(from), from == dtBCD ? 4 : 0, to, SizeOf(to),
                              toDecimals, buffer.data());
  return {ok, buffer};
}

// Expects value to be no longer than kValueBufferSize, because the copy here is not clamped.
std::vector<std::uint8_t> Buffer(const Bytes& value) {
  std::vector<std::uint8_t> buffer(kValueBufferSize, 0);
  std::memcpy(buffer.data(), value.data(), value.size());
  return buffer;
}

// Every (from, to) cell of the conversion matrix, those that convert and
// those that do not, with the exact buffer each leaves behind.
TEST(ValueConversion, EveryCellOfTheMatrix) {
  // This date exists only because 2004 is a leap year; the row "string no such day" checks the
  // 2003 counterpart, which must fail.
  const std::int32_t leapDay = Day(2004, 2, 29);
  // 12:30 as milliseconds since midnight: (12 * 60 + 30) * 60000 = 45,000,000.
  const std::int32_t halfPast12 = (12 * 60 + 30) * 60000;
  // The extra 250 ms show how text drops fractions: this stamp writes as "2004-02-29 12:30", and
  // with 1000 ms more it writes as "12:30:01.250".
  const double stamp = TimestampFromParts(leapDay, halfPast12 + 250);
  // Refused string-to-timestamp conversions are expected to leave this value, not zeros. Refused
  // string-to-date conversions likewise leave ZeroDateTimeDay.
  const double zeroStamp = TimestampFromParts(ZeroDateTimeDay, 0);
  const Bytes raw8 = "\x01\x02\x03\x04\x05\x06\x07\x08";
  const Bytes bcd = Bcd(123456, 4);  // 12.3456
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // Traced expectations in the table. "70000" and 70000 keep their low 16 bits, 70000 - 65536 =
  // 4464, for dtSmallInt and dtWord. "-1" becomes 65535 as a dtWord. Float 2.7 and -2.7 truncate
  // toward zero, and -2 as a word is 65534. A boolean of 7 converts as 1. A dtBytes target of 8
  // keeps "2004-02-" of the date text. (2^40 + 5) keeps 5 in 16 and 32 bits. 2^62 fails as BCD:
  // with four currency decimals, 2^62 * 10000 exceeds 2^63 - 1.
  const std::vector<Row> rows = {
      {"string date", dtString, Text("2004-02-29"),
       {{dtString, true, Text("2004-02-29")}, {dtDate, true, I32(leapDay)},
        {dtBlob, false, Zero()}, {dtBoolean, false, Zero()}, {dtSmallInt, false, Zero()},
        {dtInteger, false, Zero()}, {dtFloat, false, Zero()}, {dtBCD, false, Zero()},
        {dtBytes, true, Text("2004-02-")}, {dtTime, false, Zero()},
        {dtTimestamp, true, F64(TimestampFromParts(leapDay, 0))}, {dtWord, false, Zero()},
        {dtVarBytes, true, Text("2004-02-")}, {dtLargeInt, false, Zero()}}},
      {"string number", dtString, Text("12"),
       {{dtDate, false, I32(ZeroDateTimeDay)}, {dtBoolean, false, Zero()},
        {dtSmallInt, true, I16(12)}, {dtInteger, true, I32(12)}, {dtFloat, true, F64(12)},
        {dtBCD, true, Bcd(120000, kBcdDecimals)}, {dtBytes, true, Text("12")},
        {dtTime, false, Zero()}, {dtTimestamp, false, F64(zeroStamp)}, {dtWord, true, U16(12)},
        {dtLargeInt, true, I64(12)}}},
      {"string wraps", dtString, Text("70000"),
       {{dtSmallInt, true, I16(4464)}, {dtWord, true, U16(4464)}, {dtInteger, true, I32(70000)}}},
      {"string -1", dtString, Text("-1"), {{dtWord, true, U16(65535)}}},
      {"string no such day", dtString, Text("2003-02-29"),
       {{dtDate, false, I32(ZeroDateTimeDay)}, {dtTimestamp, false, F64(zeroStamp)}}},
      {"string boolean", dtString, Text("TRUE"),
       {{dtBoolean, true, U16(1)}, {dtInteger, false, Zero()}}},
      {"string time", dtString, Text("12:05 AM"),
       {{dtTime, true, I32(5 * 60000)},
        {dtTimestamp, true, F64(TimestampFromParts(ZeroDateTimeDay, 5 * 60000))},
        {dtDate, false, I32(ZeroDateTimeDay)}}},
      {"string decimal", dtString, Text("1.5"),
       {{dtFloat, true, F64(1.5)}, {dtBCD, true, Bcd(15000, kBcdDecimals)},
        {dtInteger, false, Zero()}}},
      {"string too big", dtString, Text("99999999999"),
       {{dtInteger, false, Zero()}, {dtLargeInt, true, I64(99999999999)}}},

      {"date", dtDate, I32(leapDay),
       {{dtString, true, Text("2004-02-29")}, {dtDate, true, I32(leapDay)}, {dtBlob, false, Zero()},
        {dtBoolean, false, Zero()}, {dtSmallInt, false, Zero()}, {dtInteger, false, Zero()},
        {dtFloat, false, Zero()}, {dtBCD, false, Zero()}, {dtBytes, true, I32(leapDay)},
        {dtTime, false, Zero()}, {dtTimestamp, true, F64(TimestampFromParts(leapDay, 0))},
        {dtWord, false, Zero()}, {dtVarBytes, true, I32(leapDay)}, {dtLargeInt, false, Zero()}}},

      {"boolean", dtBoolean, U16(1),
       {{dtString, true, Text("True")}, {dtDate, false, Zero()}, {dtBlob, false, Zero()},
        {dtBoolean, true, U16(1)}, {dtSmallInt, true, I16(1)}, {dtInteger, true, I32(1)},
        {dtFloat, false, Zero()}, {dtBCD, true, Bcd(10000, kBcdDecimals)},
        {dtBytes, true, U16(1)}, {dtTime, false, Zero()}, {dtTimestamp, false, Zero()},
        {dtWord, true, U16(1)}, {dtVarBytes, true, U16(1)}, {dtLargeInt, true, I64(1)}}},
      {"boolean 7", dtBoolean, U16(7),
       {{dtString, true, Text("True")}, {dtInteger, true, I32(1)}}},
      {"boolean 0", dtBoolean, U16(0),
       {{dtString, true, Text("False")}, {dtBCD, true, Bcd(0, kBcdDecimals)}}},

      {"smallint -1", dtSmallInt, I16(-1),
       {{dtString, true, Text("-1")}, {dtDate, false, Zero()}, {dtBlob, false, Zero()},
        {dtBoolean, true, U16(1)}, {dtSmallInt, true, I16(-1)}, {dtInteger, true, I32(-1)},
        {dtFloat, true, F64(-1)}, {dtBCD, true, Bcd(-10000, kBcdDecimals)},
        {dtBytes, true, I16(-1)}, {dtTime, false, Zero()}, {dtTimestamp, false, Zero()},
        {dtWord, true, U16(65535)}, {dtVarBytes, true, I16(-1)}, {dtLargeInt, true, I64(-1)}}},

      {"integer 70000", dtInteger, I32(70000),
       {{dtString, true, Text("70000")}, {dtDate, false, Zero()}, {dtBlob, false, Zero()},
        {dtBoolean, false, Zero()}, {dtSmallInt, true, I16(4464)}, {dtInteger, true, I32(70000)},
        {dtFloat, true, F64(70000)}, {dtBCD, true, Bcd(700000000, kBcdDecimals)},
        {dtBytes, true, I32(70000)}, {dtTime, false, Zero()}, {dtTimestamp, false, Zero()},
        {dtWord, true, U16(4464)}, {dtVarBytes, true, I32(70000)},
        {dtLargeInt, true, I64(70000)}}},

      {"float 2.7", dtFloat, F64(2.7),
       {{dtString, true, Text("2.7")}, {dtDate, false, Zero()}, {dtBlob, false, Zero()},
        {dtBoolean, false, Zero()}, {dtSmallInt, true, I16(2)}, {dtInteger, true, I32(2)},
        {dtFloat, true, F64(2.7)}, {dtBCD, true, Bcd(27000, kBcdDecimals)},
        {dtBytes, true, F64(2.7)}, {dtTime, false, Zero()}, {dtTimestamp, false, Zero()},
        {dtWord, true, U16(2)}, {dtVarBytes, true, F64(2.7)}, {dtLargeInt, true, I64(2)}}},
      {"float -2.7", dtFloat, F64(-2.7),
       {{dtInteger, true, I32(-2)}, {dtWord, true, U16(65534)}}},
      {"float 1e30", dtFloat, F64(1e30),
       {{dtInteger, false, Zero()}, {dtLargeInt, false, Zero()}, {dtBCD, false, Zero()},
        {dtString, true, Text("1e+30")}}},
      {"float nan", dtFloat, F64(nan),
       {{dtSmallInt, false, Zero()}, {dtBCD, false, Zero()}}},
      {"float half", dtFloat, F64(0.00005),  // ties to even at the fourth place
       {{dtBCD, true, Bcd(0, kBcdDecimals)}}},

      {"BCD 12.3456", dtBCD, bcd,
       {{dtString, true, Text("12.3456")}, {dtDate, false, Zero()}, {dtBlob, false, Zero()},
        {dtBoolean, false, Zero()}, {dtSmallInt, true, I16(12)}, {dtInteger, true, I32(12)},
        {dtFloat, true, F64(12.3456)}, {dtBCD, true, bcd}, {dtBytes, true, bcd.substr(0, 8)},
        {dtTime, false, Zero()}, {dtTimestamp, false, Zero()}, {dtWord, true, U16(12)},
        {dtVarBytes, true, bcd.substr(0, 8)}, {dtLargeInt, true, I64(12)}}},
      {"BCD -2.5", dtBCD, Bcd(-25000, 1), {{dtInteger, true, I32(-2)}}},

      {"bytes", dtBytes, raw8,
       {{dtString, true, raw8}, {dtDate, true, raw8.substr(0, 4)}, {dtBlob, false, Zero()},
        {dtBoolean, true, raw8.substr(0, 2)}, {dtSmallInt, true, raw8.substr(0, 2)},
        {dtInteger, true, raw8.substr(0, 4)}, {dtFloat, true, raw8}, {dtBCD, true, raw8},
        {dtBytes, true, raw8}, {dtTime, true, raw8.substr(0, 4)}, {dtTimestamp, true, raw8},
        {dtWord, true, raw8.substr(0, 2)}, {dtVarBytes, true, raw8},
        {dtLargeInt, true, raw8}}},
      {"varbytes", dtVarBytes, raw8,
       {{dtString, true, raw8}, {dtDate, true, raw8.substr(0, 4)}, {dtBlob, false, Zero()},
        {dtBoolean, true, raw8.substr(0, 2)}, {dtSmallInt, true, raw8.substr(0, 2)},
        {dtInteger, true, raw8.substr(0, 4)}, {dtFloat, true, raw8}, {dtBCD, true, raw8},
        {dtBytes, true, raw8}, {dtTime, true, raw8.substr(0, 4)}, {dtTimestamp, true, raw8},
        {dtWord, true, raw8.substr(0, 2)}, {dtVarBytes, true, raw8},
        {dtLargeInt, true, raw8}}},

      {"time", dtTime, I32(halfPast12 + 5),
       {{dtString, true, Text("12:30")}, {dtDate, false, Zero()}, {dtBlob, false, Zero()},
        {dtBoolean, false, Zero()}, {dtSmallInt, false, Zero()}, {dtInteger, false, Zero()},
        {dtFloat, false, Zero()}, {dtBCD, false, Zero()}, {dtBytes, true, I32(halfPast12 + 5)},
        {dtTime, true, I32(halfPast12 + 5)},
        {dtTimestamp, true, F64(TimestampFromParts(ZeroDateTimeDay, halfPast12 + 5))},
        {dtWord, false, Zero()}, {dtVarBytes, true, I32(halfPast12 + 5)},
        {dtLargeInt, false, Zero()}}},

      {"timestamp", dtTimestamp, F64(stamp),
       {{dtString, true, Text("2004-02-29 12:30")}, {dtDate, true, I32(leapDay)},
        {dtBlob, false, Zero()}, {dtBoolean, false, Zero()}, {dtSmallInt, false, Zero()},
        {dtInteger, false, Zero()}, {dtFloat, false, Zero()}, {dtBCD, false, Zero()},
        {dtBytes, true, F64(stamp)}, {dtTime, true, I32(halfPast12 + 250)},
        {dtTimestamp, true, F64(stamp)}, {dtWord, false, Zero()}, {dtVarBytes, true, F64(stamp)},
        {dtLargeInt, false, Zero()}}},
      {"timestamp with seconds", dtTimestamp, F64(stamp + 1000),
       {{dtString, true, Text("2004-02-29 12:30:01.250")}}},
      {"timestamp nan", dtTimestamp, F64(nan),
       {{dtDate, false, Zero()}, {dtString, false, Zero()}}},

      {"word 65535", dtWord, U16(65535),
       {{dtString, true, Text("65535")}, {dtDate, false, Zero()}, {dtBlob, false, Zero()},
        {dtBoolean, true, U16(1)}, {dtSmallInt, true, I16(-1)}, {dtInteger, true, I32(65535)},
        {dtFloat, true, F64(65535)}, {dtBCD, true, Bcd(655350000, kBcdDecimals)},
        {dtBytes, true, U16(65535)}, {dtTime, false, Zero()}, {dtTimestamp, false, Zero()},
        {dtWord, true, U16(65535)}, {dtVarBytes, true, U16(65535)},
        {dtLargeInt, true, I64(65535)}}},

      {"largeint", dtLargeInt, I64((std::int64_t{1} << 40) + 5),
       {{dtString, true, Text("1099511627781")}, {dtDate, false, Zero()},
        {dtBlob, false, Zero()}, {dtBoolean, false, Zero()}, {dtSmallInt, true, I16(5)},
        {dtInteger, true, I32(5)}, {dtFloat, true, F64(1099511627781.0)},
        {dtBCD, true, Bcd(10995116277810000, kBcdDecimals)},
        {dtBytes, true, I64((std::int64_t{1} << 40) + 5)}, {dtTime, false, Zero()},
        {dtTimestamp, false, Zero()}, {dtWord, true, U16(5)},
        {dtVarBytes, true, I64((std::int64_t{1} << 40) + 5)},
        {dtLargeInt, true, I64((std::int64_t{1} << 40) + 5)}}},
      {"largeint beyond currency", dtLargeInt, I64(std::int64_t{1} << 62),
       {{dtBCD, false, Zero()}}},
  };

  // Every source type that has conversions; the types that are left alone are tested in the next
  // test.
  const std::uint8_t sources[] = {dtString, dtDate,      dtBoolean, dtSmallInt, dtInteger,
                                  dtFloat,  dtBCD,       dtBytes,   dtTime,     dtTimestamp,
                                  dtWord,   dtVarBytes,  dtLargeInt};
  // dtBlob is a target only: every row expects a conversion to it to be refused.
  const std::uint8_t targets[] = {dtString, dtDate,  dtBlob,      dtBoolean, dtSmallInt,
                                  dtInteger, dtFloat, dtBCD,      dtBytes,   dtTime,
                                  dtTimestamp, dtWord, dtVarBytes, dtLargeInt};
  // Records each pair that has a cell; pairs repeated across rows are harmless.
  std::set<std::pair<int, int>> seen;
  for (const Row& row : rows) {
    for (const Cell& cell : row.cells) {
      seen.insert({row.from, cell.to});
      auto [ok, buffer] = Convert(row.from, row.source, cell.to);
      // The row name and target in each message point a failure to its cell.
      EXPECT_EQ(ok, cell.ok) << row.name << " to type " << int(cell.to);
      EXPECT_EQ(buffer, Buffer(cell.value)) << row.name << " to type " << int(cell.to);
    }
  }
  // Fails for each listed pair that has no cell, so a new source or target cannot go untested.
  for (std::uint8_t from : sources)
    for (std::uint8_t to : targets)
      EXPECT_TRUE(seen.count({from, to})) << "no case for " << int(from) << " to " << int(to);
}

// These source types are expected to report success and keep the source bytes, even though
// dtString is asked for.
TEST(ValueConversion, SourcesWithoutConversionsAreLeftAlone) {
  const std::uint8_t noConversions[] = {dtUnknown, dtBlob, dtLongWord, dtExtended, 16, 17, 19};
  for (std::uint8_t from : noConversions) {
    auto [ok, buffer] = Convert(from, "\x11\x22\x33", dtString);
    EXPECT_TRUE(ok) << int(from);
    EXPECT_EQ(buffer, Buffer("\x11\x22\x33")) << int(from);
  }
  // A target outside the matrix is refused, and the buffer is cleared.
  auto [ok, buffer] = Convert(dtInteger, I32(5), dtExtended);
  // dtExtended is refused as a target, although as a source the loop above saw it left alone.
  EXPECT_FALSE(ok);
  EXPECT_EQ(buffer, Buffer(Zero()));
}

// A string's size counts its terminator, so the room for text is the smaller of the two sizes
// minus one. A cut that would split a UTF-8 sequence stops before that sequence's lead byte.
TEST(ValueConversion, StringsAreCutAtASequenceStart) {
  const std::string e5 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // ééééé, 10 bytes
  struct Case {
    std::uint8_t from, fromSize, toSize;
    std::string source, expected;
  };
  // The dtBytes case has no terminator to count, so 6 bytes hold three é. The last case fills the
  // largest field, with 250 bytes and the zero at index 250.
  const Case cases[] = {
      {dtString, 21, 6, e5, e5.substr(0, 4)},   // 5 bytes of room: two é
      {dtString, 21, 7, e5, e5.substr(0, 6)},   // 6 bytes of room: three é
      {dtString, 6, 21, e5, e5.substr(0, 4)},   // the smaller size counts
      {dtString, 21, 1, e5, ""},
      {dtBytes, 10, 6, e5, e5.substr(0, 4)},
      {dtString, 251, 251, std::string(250, 'x'), std::string(250, 'x')},
  };
  for (const Case& c : cases) {
    // The 0xEE fill makes the zero tail prove that every byte past the result is cleared, not only
    // the terminator.
    std::vector<std::uint8_t> buffer(kValueBufferSize, 0xEE);
    std::memcpy(buffer.data(), c.source.data(), c.source.size());
    // In the 250-byte case this writes the last byte of the buffer.
    buffer[c.source.size()] = 0;
    EXPECT_TRUE(ConvertFieldValue(c.from, c.fromSize, 0, dtString, c.toSize, 0, buffer.data()));
    EXPECT_EQ(buffer, Buffer(c.expected)) << int(c.from) << " " << int(c.toSize);
  }
  // A same-type copy of bytes clears what lies past the smaller size.
  std::vector<std::uint8_t> buffer(kValueBufferSize, 0x41);
  // Going from 8 to 3 bytes keeps "AAA" and zeroes the 0x41 bytes after it.
  EXPECT_TRUE(ConvertFieldValue(dtBytes, 8, 0, dtBytes, 3, 0, buffer.data()));
  EXPECT_EQ(buffer, Buffer("AAA"));
}

// Converts a date to a timestamp and back to the same day. A time converts to a timestamp whose
// day is ZeroDateTimeDay and whose milliseconds are unchanged.
TEST(ValueConversion, DatesAndTimesThroughTimestamps) {
  const std::int32_t day = Day(1999, 12, 31);
  auto [ok, buffer] = Convert(dtDate, I32(day), dtTimestamp);
  ASSERT_TRUE(ok);
  double stamp;
  // The double is read with memcpy because the buffer's bytes need not be aligned for a double.
  std::memcpy(&stamp, buffer.data(), 8);
  auto back = Convert(dtTimestamp, F64(stamp), dtDate);
  ASSERT_TRUE(back.first);
  EXPECT_EQ(back.second, Buffer(I32(day)));

  auto [ok2, fromTime] = Convert(dtTime, I32(1000), dtTimestamp);
  ASSERT_TRUE(ok2);
  std::memcpy(&stamp, fromTime.data(), 8);
  std::int32_t d, ms;
  ASSERT_TRUE(TimestampToParts(stamp, d, ms));
  EXPECT_EQ(d, ZeroDateTimeDay);  // a time lies on 30 December 1899
  EXPECT_EQ(ms, 1000);
}

TEST(ValueConversion, BcdTextFollowsTheUserDecimalSeparator) {
  // The separator is global state, so the destructor puts '.' back on any exit from the test, and
  // later tests do not depend on this one.
  struct Restore {
    ~Restore() { SetUserDecimalSeparator('.'); }
  } restore;
  SetUserDecimalSeparator(',');
  auto [ok, buffer] = Convert(dtString, Text("1.5"), dtBCD);
  EXPECT_FALSE(ok);  // the locale's reader knows only its own separator
  EXPECT_EQ(buffer, Buffer(Zero()));
  auto [ok2, bcd] = Convert(dtString, Text("1,5"), dtBCD);
  EXPECT_TRUE(ok2);
  EXPECT_EQ(bcd, Buffer(Bcd(15000, kBcdDecimals)));
  // 1.5 at BCD scale 2 is written with the user separator, while the float case below keeps '.'.
  auto [ok3, text] = Convert(dtBCD, Bcd(15000, 2), dtString);
  EXPECT_TRUE(ok3);
  EXPECT_EQ(text, Buffer("1,5"));
  auto [ok4, floatText] = Convert(dtFloat, F64(1.5), dtString);
  EXPECT_TRUE(ok4);
  EXPECT_EQ(floatText, Buffer("1.5"));  // floats always with '.'
}

// Any nonzero value maps to 1, as 65535 shows.
TEST(ValueConversion, NormalizeBoolean) {
  EXPECT_EQ(NormalizeBoolean(0), 0);
  EXPECT_EQ(NormalizeBoolean(1), 1);
  EXPECT_EQ(NormalizeBoolean(65535), 1);
}

// CURRENT_TIMESTAMP passes only for timestamps here, CURRENT_DATE for dates and timestamps, and
// CURRENT_TIME for times, all without regard to case. Empty text passes for dtDate and dtInteger.
// "false" is a boolean but "0" is not. Range follows the type: 40000 fits dtWord but not
// dtSmallInt.
TEST(ValueConversion, CheckFieldValueText) {
  struct Case {
    const char* text;
    std::uint8_t type;
    bool ok;
  };
  const Case cases[] = {
      {"current_timestamp", dtTimestamp, true}, {"CURRENT_TIMESTAMP", dtDate, false},
      {"Current_Date", dtDate, true},            {"CURRENT_TIME", dtTime, true},
      {"CURRENT_DATE", dtTime, false},           {"current_date", dtTimestamp, true},
      {"2004-02-29 10:00", dtTimestamp, true},   {"10:00", dtTimestamp, true},
      {"2004-02-29", dtTimestamp, true},         {"2003-02-29", dtDate, false},
      {"", dtDate, true},                        {"", dtInteger, true},
      {"anything", dtString, true},              {"anything", dtBytes, true},
      {"anything", dtVarBytes, true},            {"false", dtBoolean, true},
      {"0", dtBoolean, false},                   {"40000", dtSmallInt, false},
      {"40000", dtWord, true},                   {"-1", dtWord, false},
      {"3000000000", dtInteger, false},          {"3000000000", dtLargeInt, true},
      {"1.5e3", dtFloat, true},                  {"1.5e3", dtBCD, true},
      {"1e300", dtBCD, false},                   {"x", dtBlob, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckFieldValueText(c.text, c.type), c.ok) << c.text << " for " << int(c.type);
}

}  // namespace value_conversion_test
}  // namespace molvex
