/*
 * Checks the text readers, writers and arithmetic for numbers: integer range tests, float and
 * currency parsing, booleans, rounding, truncation and powers. Currency values are 64-bit integers
 * scaled by 10000, so 1.5 is 15000 and one unit is 0.0001. The Try readers report failure by their
 * result, while the StrTo forms throw EConvertError. The decimal separator is process-wide state
 * that SetUserDecimalSeparator changes, so a test that sets it restores '.' afterwards.
 */
#include "engine/support/number_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/support/convert_error.h"
#include "engine/support/engine_error.h"

namespace molvex {
namespace {

// As currency, kMax is 922337203685477.5807 and kMin is -922337203685477.5808.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Restores the default decimal separator after a test that changes it.
struct SeparatorGuard {
  // The destructor runs even when an assertion ends the test early, so later tests still see '.'.
  ~SeparatorGuard() { SetUserDecimalSeparator('.'); }
};

TEST(NumberValues, IntegerChecks) {
  struct Case {
    const char* text;
    bool word, smallint, integer, largeint;
  };
  // Word covers 0 to 65535, small int -32768 to 32767, integer the 32-bit range and large int the
  // 64-bit range. Blanks around the number and one sign are allowed, but decimals, letters and hex
  // are not.
  const Case cases[] = {
      {"0", true, true, true, true},
      {" +42 ", true, true, true, true},
      {"-1", false, true, true, true},
      {"65535", true, false, true, true},
      {"65536", false, false, true, true},
      {"32768", true, false, true, true},
      {"-32768", false, true, true, true},
      {"2147483647", false, false, true, true},
      {"2147483648", false, false, false, true},
      {"9223372036854775807", false, false, false, true},
      {"9223372036854775808", false, false, false, false},
      {"", false, false, false, false},
      {"+-1", false, false, false, false},
      {"1.0", false, false, false, false},
      {"12a", false, false, false, false},
      {"0x10", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWordText(c.text), c.word) << c.text;
    EXPECT_EQ(IsSmallIntText(c.text), c.smallint) << c.text;
    EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text;
    EXPECT_EQ(IsLargeIntText(c.text), c.largeint) << c.text;
  }
}

TEST(NumberValues, FloatReader) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Overflow such as 1e400 fails, as do inf and nan, while 1e-400 underflows to 0 and is accepted;
  // with '.' as the separator, a comma is rejected.
  const Case cases[] = {
      {"1.5", true, 1.5},     {"-2.5e3", true, -2500},  {" .5 ", true, 0.5},
      {"5.", true, 5},        {"+1E-2", true, 0.01},    {"0.1", true, 0.1},
      {"1e400", false, 0},    {"1e-400", true, 0},      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"inf", false, 0},      {"nan", false, 0},        {"1,5", false, 0},
      {"1.5.2", false, 0},    {"e5", false, 0},         {"1e", false, 0},
      {"", false, 0},         {".", false, 0},          {"1e99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(TryTextToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  try {
    StrToFloatValue("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
    EXPECT_EQ(ExceptionErrorCode(e), 11047);  // a foreign exception to the engine
  }
}

TEST(NumberValues, UserDecimalSeparator) {
  SeparatorGuard guard;
  EXPECT_EQ(UserDecimalSeparator(), '.');
  SetUserDecimalSeparator(',');
  EXPECT_EQ(StrToFloatValue("1,5"), 1.5);
  EXPECT_EQ(StrToFloatValue("1.5"), 1.5);  // '.' always works
  // With ',' set, "2,25" reads as 2.25 and is stored as 22500.
  EXPECT_EQ(StrToCurrencyValue("2,25"), 22500);
  EXPECT_EQ(CurrencyToText(22500, UserDecimalSeparator()), "2,25");
  EXPECT_EQ(FloatToText(1.5), "1.5");  // the float writer always writes '.'
}

TEST(NumberValues, CurrencyReader) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  };
  // A fifth decimal is rounded half to even: 0.00005 is half a unit and goes to 0, 0.00015 is 1.5
  // units and goes to 2, and 0.000051 is past half and goes to 1. The value 1e15 would be 1e19
  // units, which is beyond kMax.
  const Case cases[] = {
      {"1.5", true, 15000},
      {"-0.0001", true, -1},
      {"0.00005", true, 0},    // ties go to even
      {"0.00015", true, 2},
      {"0.000051", true, 1},
      {"-0.00015", true, -2},
      {"1e2", true, 1000000},
      {"12345e-8", true, 1},
      {"922337203685477.5807", true, kMax},
      {"-922337203685477.5808", true, kMin},
      {"922337203685477.5808", false, 0},
      {"1e15", false, 0},
      {"0e99999", true, 0},
      {"0.0000000000000000000000001", true, 0},
      {"abc", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t v = -99;
    EXPECT_EQ(TryTextToCurrency(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_THROW(StrToCurrencyValue("x"), EConvertError);
}

TEST(NumberValues, BooleanTexts) {
  EXPECT_EQ(StrToBooleanValue("true"), 1);
  EXPECT_EQ(StrToBooleanValue("FaLsE"), 0);
  EXPECT_FALSE(IsBooleanText("yes"));
  EXPECT_FALSE(IsBooleanText("1"));
  try {
    StrToBooleanValue("maybe");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'maybe' is not a valid boolean");
  }
  EXPECT_EQ(BooleanToText(true), "True");
  EXPECT_EQ(BooleanToText(false), "False");
}

TEST(NumberValues, Writers) {
  // Each written text must read back to the same double, down to 5e-324, the smallest subnormal.
  for (double v : {0.1, 1.0 / 3, 1e20, -2.5e-300, 123456789.125, 5e-324}) {
    std::string text = FloatToText(v);
    double back;
    ASSERT_TRUE(TryTextToFloat(text, back)) << text;
    EXPECT_EQ(back, v) << text;
  }
  EXPECT_EQ(FloatToText(0.1), "0.1");
  EXPECT_EQ(FloatToText(2), "2");
  EXPECT_EQ(CurrencyToText(0, '.'), "0");
  // Trailing zero decimals are dropped: 125000 is 12.5000 and is written as 12.5.
  EXPECT_EQ(CurrencyToText(125000, '.'), "12.5");
  EXPECT_EQ(CurrencyToText(-1, '.'), "-0.0001");
  EXPECT_EQ(CurrencyToText(kMin, '.'), "-922337203685477.5808");
}

TEST(NumberValues, Rounding) {
  struct Case {
    int decimals;
    double value, rounded;
  };
  // RoundFloat rounds halves away from zero, and negative decimals round to tens, hundreds and so
  // on, so -2 takes 1250 to 1300. A very large decimal count leaves the value alone, and a very
  // small one gives 0.
  const Case cases[] = {
      {0, 2.5, 3},      {0, -2.5, -3},      {0, 2.4999, 2},  {2, 1.236, 1.24},
      {2, -1.235, -1.24}, {1, 0.05, 0.1},   {-2, 1250, 1300}, {-2, -1249, -1200},
      {0, 0, 0},        {400, 1.5, 1.5},    {-5000, 123, 0},  {20000, 2.75, 2.75},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(RoundFloat(c.decimals, c.value), c.rounded) << c.decimals << " " << c.value;

  // 25000 is 2.5, which rounds away from zero to 3, stored as 30000.
  EXPECT_EQ(RoundCurrency(0, 25000), 30000);
  EXPECT_EQ(RoundCurrency(0, -25000), -30000);
  EXPECT_EQ(RoundCurrency(2, 12350), 12400);
  EXPECT_EQ(RoundCurrency(2, 12349), 12300);
  EXPECT_EQ(RoundCurrency(6, 12345), 12345);  // more than 4 decimals count as 4
  EXPECT_EQ(RoundCurrency(-1, 150000), 200000);
  // Rounding to -40 decimals takes even kMax to 0.
  EXPECT_EQ(RoundCurrency(-40, kMax), 0);
  // kMax ends in .5807, and rounding it to 0 decimals would step past the limit, so the result
  // drops to the whole part, which is kMax minus 5807.
  EXPECT_EQ(RoundCurrency(0, kMax), kMax - 5807);  // rounding up would leave the range

  EXPECT_EQ(TruncFloat(-2.7), -2);
  EXPECT_EQ(TruncCurrency(-27000), -20000);
}

TEST(NumberValues, Powers) {
  // PowerOfFloat takes the exponent first and the base second: 0.1 to the 3rd is 0.001, and 0.1 to
  // the -2nd is 100.
  EXPECT_NEAR(static_cast<double>(PowerOfFloat(3, 0.1L)), 0.001, 1e-18);
  EXPECT_EQ(PowerOfFloat(0, 7.0L), 1.0L);
  EXPECT_EQ(PowerOfFloat(-2, 0.1L), 100.0L);
  EXPECT_EQ(PowerOfFloat(1000000000, 0.5L), 0.0L);  // large exponents answer at once

  // PowerOfCurrency also takes the exponent first; its base is a currency value, so 1000 stands
  // for 0.1.
  EXPECT_EQ(PowerOfCurrency(2, 1000), 100);  // 0.1^2 = 0.01
  EXPECT_EQ(PowerOfCurrency(5, 1000), 0);    // below 0.0001
  EXPECT_EQ(PowerOfCurrency(0, 123), 10000);
  // 0.1 to the -1st is 10, stored as 100000, and -2 cubed is -8, stored as -80000.
  EXPECT_EQ(PowerOfCurrency(-1, 1000), 100000);
  EXPECT_EQ(PowerOfCurrency(3, -20000), -80000);
  // 2 to the 100th saturates at kMax, and -2 to the 101st saturates at kMin.
  EXPECT_EQ(PowerOfCurrency(100, 20000), kMax);
  EXPECT_EQ(PowerOfCurrency(101, -20000), kMin);
  // -1 to an odd power stays -1, while 0.9999 to a huge power falls below one unit and gives 0.
  EXPECT_EQ(PowerOfCurrency(2147483647, -10000), -10000);
  EXPECT_EQ(PowerOfCurrency(2147483647, 9999), 0);
}

}  // namespace
}  // namespace molvex
