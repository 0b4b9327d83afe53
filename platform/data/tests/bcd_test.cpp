/*
 * Checks conversions between TBcd packed decimals, scaled 64-bit currency integers and text.
 * Across the cases a currency holds the value times 10000, so 123400 is 12.34. A TBcd keeps its
 * digit count in Precision, a sign bit and the number of fraction places in SignSpecialPlaces, and
 * its digits two per byte in Fraction. The tests cover the byte layout, exact round trips,
 * rounding, saturation at the int64 limits, refusal of malformed values and text parsing.
 */
#include "platform/data/bcd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace lumora {
namespace {

constexpr std::int64_t kMaxCurrency = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinCurrency = std::numeric_limits<std::int64_t>::min();

TBcd FromText(const std::string& text) {
  TBcd bcd;
  // This uses EXPECT rather than ASSERT, so a failed parse is reported with its text and the test
  // goes on with whatever bcd holds.
  EXPECT_TRUE(TextToBCD(text, bcd)) << text;
  return bcd;
}

std::string ToText(const TBcd& bcd, char separator = '.') {
  std::string text;
  EXPECT_TRUE(BCDToText(bcd, text, separator));
  return text;
}

TEST(Bcd, LayoutOfAWrittenCurrencyValue) {
  TBcd bcd;
  CurrencyToBCD(2, bcd, -123400);  // -12.34
  const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&bcd);
  EXPECT_EQ(bytes[0], 32);           // precision
  // The top bit is the sign and the low bits are the places. The 32 digits are right-aligned, so
  // 1234 fills the last four nibbles and bytes 2 to 15 stay zero.
  EXPECT_EQ(bytes[1], 0x80 | 2);     // sign, two places
  for (int i = 2; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[16], 0x12);        // digits 29-32: "1234"
  EXPECT_EQ(bytes[17], 0x34);
  for (int i = 18; i < 34; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(Bcd, CurrencyRoundTripsWithZeroToFourPlaces) {
  struct Case {
    std::int64_t currency;
    int places;
  };
  // No currency here has nonzero digits past its places, so nothing is lost: 123000 at one place
  // is 12.3. The value 90000000 at 32 places is 9000 followed by 32 fraction digits.
  const Case cases[] = {
      {0, 0},          {0, 4},          {120000, 0},  {123000, 1},  {123400, 2},
      {123450, 3},     {123456, 4},     {-123456, 4}, {-10000, 0},  {-5, 4},
      {kMaxCurrency, 4}, {kMinCurrency, 4}, {90000000, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.currency) + " places " + std::to_string(c.places));
    TBcd bcd;
    CurrencyToBCD(c.places, bcd, c.currency);
    EXPECT_EQ(BcdPlaces(bcd), c.places);
    std::int64_t back = 1;
    EXPECT_TRUE(TryBCDToCurrency(bcd, back));
    EXPECT_EQ(back, c.currency);
    EXPECT_FALSE(c.currency == 0 && BcdIsNegative(bcd));
  }
  // 32 places leave no room for a large integer part: the precision grows.
  TBcd wide;
  CurrencyToBCD(32, wide, kMinCurrency);
  // The integer part of kMinCurrency, 922337203685477, has 15 digits, so 32 places need a
  // precision of 47.
  EXPECT_EQ(wide.Precision, 15 + 32);
  EXPECT_EQ(BCDToCurrency(wide), kMinCurrency);
}

TEST(Bcd, ZeroAndItsForms) {
  TBcd zero;
  zero.SignSpecialPlaces = 0x82;
  std::memset(zero.Fraction, 0x99, sizeof zero.Fraction);
  zero.Precision = 0;  // precision 0 means zero whatever the other bytes hold
  EXPECT_EQ(BCDToCurrency(zero), 0);
  EXPECT_EQ(ToText(zero), "0");

  TBcd fromText = FromText("-0.000");
  // Negative zero is stored as plain zero, with precision 0 and no sign.
  EXPECT_EQ(fromText.Precision, 0);
  EXPECT_FALSE(BcdIsNegative(fromText));
}

TEST(Bcd, DigitsPastTheFourthPlaceRoundHalfAwayFromZero) {
  struct Case {
    const char* text;
    std::int64_t currency;
  };
  // Past the fourth place, the fifth digit rounds half away from zero: 12.34565 becomes 123457 and
  // -0.00005 becomes -1, while 12.34564999 stays at 123456.
  const Case cases[] = {
      {"12.34565", 123457}, {"12.34564999", 123456}, {"-0.00005", -1},
      {"0.00004", 0},       {"0.05", 500},           {"-12.3400", -123400},
      {"922337203685477.5807", kMaxCurrency},        {"-922337203685477.5808", kMinCurrency},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BCDToCurrency(FromText(c.text)), c.currency);
  }
  // Fewer places than the currency holds: the written value rounds too.
  TBcd bcd;
  CurrencyToBCD(2, bcd, -123450);
  EXPECT_EQ(ToText(bcd), "-12.35");
  CurrencyToBCD(0, bcd, kMaxCurrency);
  // With no places, the .5807 of the maximum rounds the integer part up to ...478.
  EXPECT_EQ(ToText(bcd), "922337203685478");
}

TEST(Bcd, ValuesBeyondTheCurrencyRangeSaturateAndInvalidOnesAreRefused) {
  std::int64_t currency = 5;
  TBcd big = FromText("922337203685477.5808");
  EXPECT_FALSE(TryBCDToCurrency(big, currency));
  // A failed TryBCDToCurrency still writes 0 to its output, while BCDToCurrency clamps the same
  // value to the nearest limit.
  EXPECT_EQ(currency, 0);
  EXPECT_EQ(BCDToCurrency(big), kMaxCurrency);
  EXPECT_EQ(BCDToCurrency(FromText("-1" + std::string(40, '0'))), kMinCurrency);

  TBcd badDigit = FromText("12.34");
  // The low nibble of 0x1A is above 9, so it is not a decimal digit.
  badDigit.Fraction[0] = 0x1A;
  TBcd badPrecision = FromText("1");
  // 65 digits exceed the 64 that the text case below shows as the limit.
  badPrecision.Precision = 65;
  for (const TBcd* bad : {&badDigit, &badPrecision}) {
    EXPECT_FALSE(IsValidBcd(*bad));
    EXPECT_FALSE(TryBCDToCurrency(*bad, currency));
    EXPECT_EQ(BCDToCurrency(*bad), 0);
    std::string text = "x";
    EXPECT_FALSE(BCDToText(*bad, text));
    EXPECT_EQ(text, "");
  }
}

TEST(Bcd, Text) {
  struct Case {
    const char* in;
    char separator;
    const char* out;  // nullptr: refused
  };
  // Leading signs, surrounding spaces, leading zeros and a bare trailing separator are accepted.
  // Output drops trailing fraction zeros and writes a zero before a leading separator. Only the
  // separator passed in is recognised, so "1.5" under ',' is refused.
  const Case cases[] = {
      {"12.34", '.', "12.34"},   {"12.3400", '.', "12.34"}, {"-0.05", '.', "-0.05"},
      {"+7", '.', "7"},          {"  3  ", '.', "3"},       {"007.", '.', "7"},
      {".5", '.', "0.5"},        {"1,5", ',', "1,5"},       {"1.5", ',', nullptr},
      {"", '.', nullptr},        {"-", '.', nullptr},       {".", '.', nullptr},
      {"1.2.3", '.', nullptr},   {"1e5", '.', nullptr},     {"1 2", '.', nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    TBcd bcd;
    const bool ok = TextToBCD(c.in, bcd, c.separator);
    ASSERT_EQ(ok, c.out != nullptr);
    if (ok) {
      EXPECT_EQ(ToText(bcd, c.separator), c.out);
    }
  }
  TBcd scaled = FromText("12.3400");
  EXPECT_EQ(BcdPlaces(scaled), 4);
  // The stored value keeps all four written places, so "12.3400" has precision 6 even though its
  // text is "12.34".
  EXPECT_EQ(scaled.Precision, 6);
  EXPECT_DOUBLE_EQ(BCDToFloat(scaled), 12.34);

  // 64 significant digits fit, 65 do not; trailing fraction zeros give way.
  TBcd bcd;
  EXPECT_TRUE(TextToBCD(std::string(64, '9'), bcd));
  EXPECT_EQ(bcd.Precision, 64);
  EXPECT_FALSE(TextToBCD(std::string(65, '9'), bcd));
  // 70 digits are too many, but dropping six of the ten trailing fraction zeros brings the
  // precision to 64.
  EXPECT_TRUE(TextToBCD(std::string(60, '9') + "." + std::string(10, '0'), bcd));
  EXPECT_EQ(bcd.Precision, 64);
}

TEST(Bcd, MorePlacesThanDigitsMeansLeadingFractionZeros) {
  TBcd bcd;
  bcd.Precision = 1;
  bcd.SignSpecialPlaces = 2;
  // One stored digit with two places reads as 0.05, because the missing leading fraction digit is
  // zero.
  bcd.Fraction[0] = 0x50;  // digit 5, places 2: 0.05
  EXPECT_EQ(BCDToCurrency(bcd), 500);
  EXPECT_EQ(ToText(bcd), "0.05");
}

}  // namespace
}  // namespace lumora
