/*
 * Tests of day numbers and the floating date-time, text formats driven by the global
 * FormatSettings, and Variant conversions between kinds, with their error messages and
 * element-wise array conversion.
 */
#include "platform/data/variant.h"

#include <gtest/gtest.h>

#include "platform/data/convert_error.h"
#include "platform/data/date_time.h"
#include "platform/data/format_settings.h"

namespace lumora {
namespace {

TEST(DateTime, DayNumbersAndTheFloatingZero) {
  std::int32_t day = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2004, 2, 29, day));
  EXPECT_EQ(day, 731640);
  ASSERT_TRUE(TryEncodeDayNumber(1899, 12, 30, day));
  EXPECT_EQ(day, ZeroDateTimeDay);
  // 2003 is not a leap year, so February 29 is rejected.
  EXPECT_FALSE(TryEncodeDayNumber(2003, 2, 29, day));
  // The whole part is a difference of day numbers and the time is a fraction of a day: 43200000 ms
  // is half a day, giving .5.
  EXPECT_DOUBLE_EQ(DateTimeFromParts(731640, 43200000), 731640 - 693594 + 0.5);
  std::int32_t ms;
  // A timestamp splits back into the same day number and milliseconds.
  ASSERT_TRUE(TimestampToParts(TimestampFromParts(731640, 1234), day, ms));
  EXPECT_EQ(day, 731640);
  EXPECT_EQ(ms, 1234);
}

TEST(FormatSettings, DatesTimesAndNumbersReadBackWhatTheyWrite) {
  TDateTime leap = DateTimeFromParts(731640, (13 * 3600 + 5 * 60 + 9) * 1000);
  EXPECT_EQ(DateToStr(leap), "2004-02-29");
  EXPECT_EQ(TimeToStr(leap), "13:05:09");
  EXPECT_EQ(DateTimeToStr(leap), "2004-02-29 13:05:09");
  // A time part of midnight is left out of DateTimeToStr.
  EXPECT_EQ(DateTimeToStr(DateTimeFromParts(731640, 0)), "2004-02-29");
  TDateTime back;
  ASSERT_TRUE(TryStrToDateTime("2004-02-29 13:05:09", back));
  EXPECT_DOUBLE_EQ(back, leap);
  ASSERT_TRUE(TryStrToTime("13:05", back));
  // A time alone is a fraction of the 1440 minutes in a day.
  EXPECT_DOUBLE_EQ(back, (13 * 60 + 5) / 1440.0);
  EXPECT_FALSE(TryStrToDate("2004-02-30", back));
  EXPECT_FALSE(TryStrToDate("2004-02-29x", back));
  // Reads are strict: a day past the end of the month, trailing text and hour 24 all fail.
  EXPECT_FALSE(TryStrToTime("24:00", back));

  // FloatToStr writes enough digits that each of these values, tiny and huge ones included, reads
  // back exactly.
  for (double d : {0.1, 1.0 / 3, -2.5e-300, 12.34, 1e21}) {
    double r;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(d), r)) << FloatToStr(d);
    EXPECT_EQ(r, d);
  }
  EXPECT_EQ(FloatToStr(12.5), "12.5");
  EXPECT_EQ(CurrToStr(-1), "-0.0001");
  std::int64_t c;
  ASSERT_TRUE(TryStrToCurr("12.34", c));
  // Currency is an integer in ten-thousandths, so 12.34 gives 123400.
  EXPECT_EQ(c, 123400);

  // The settings are global, so they are saved here and put back at the end for later tests.
  TFormatSettings saved = FormatSettings();
  FormatSettings().ShortDateFormat = "dd.mm.yyyy";
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(DateToStr(leap), "29.02.2004");
  EXPECT_EQ(FloatToStr(12.5), "12,5");
  // The short form with a two-digit year reads as 2004 and is written back with dd.mm.yyyy
  // padding.
  ASSERT_TRUE(TryStrToDate("1.3.04", back));
  EXPECT_EQ(DateToStr(back), "01.03.2004");
  ASSERT_TRUE(TryStrToDate("2004-03-01", back));  // the ISO form always reads
  FormatSettings() = saved;
}

TEST(Variant, ConversionTable) {
  struct Case {
    Variant v;
    const char* asString;
    std::int64_t asCurrency;
  };
  // Each case gives a variant, its text and its currency in ten-thousandths. The date converts
  // through its day count: 731640 - 693594 = 38046, times 10000 gives 380460000.
  const Case cases[] = {
      {Variant(true), "True", 10000},
      {Variant(42), "42", 420000},
      {Variant(std::int64_t{-7}), "-7", -70000},
      {Variant(2.5), "2.5", 25000},
      {Variant::FromCurrency(123456), "12.3456", 123456},
      {Variant("42"), "42", 420000},
      {Variant::FromDateTime(DateTimeFromParts(731640, 0)), "2004-02-29", 380460000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.AsString(), c.asString);
    EXPECT_EQ(c.v.AsCurrency(), c.asCurrency) << c.asString;
  }
  EXPECT_EQ(Variant("42").AsInteger(), 42);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  // Currency 25000 is 2.5, and it also rounds half to even, to 2.
  EXPECT_EQ(Variant::FromCurrency(25000).AsInteger(), 2);
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_DOUBLE_EQ(Variant("2004-02-29").AsDateTime(), 731640 - 693594);
  EXPECT_EQ(Variant::FromBytes(std::string_view("\0a", 2)).AsBytes(), std::string("\0a", 2));
}

TEST(Variant, FailedConversionsRaiseAClearError) {
  // Runs f and returns the EConvertError message, or "no error" if nothing was raised, so each
  // case checks the exact text.
  auto message = [](auto f) {
    try {
      f();
    } catch (const EConvertError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([] { Variant().AsInteger(); }),
            "Could not convert variant of type (Null) into type (Integer)");
  EXPECT_EQ(message([] { Variant("abc").AsInteger(); }), "'abc' is not a valid integer value");
  // A 64-bit value beyond the 32-bit range fails as an integer.
  EXPECT_EQ(message([] { Variant(std::int64_t{1} << 40).AsInteger(); }),
            "1099511627776 is not a valid integer value");
  EXPECT_EQ(message([] { Variant("x").AsDateTime(); }), "'x' is not a valid date and time");
  EXPECT_EQ(message([] { Variant(1e300).AsCurrency(); }), "1e+300 is not a valid currency value");
  EXPECT_EQ(message([] { Variant(std::vector<Variant>{}).AsString(); }),
            "Could not convert variant of type (Array) into type (String)");
}

TEST(Variant, ArrayConvertsElementByElement) {
  Variant a(std::vector<Variant>{Variant(7), Variant("8"), Variant()});
  ASSERT_EQ(a.ArrayCount(), 3);
  // AsType converts each element separately, and null elements stay null.
  Variant s = a.AsType(TVarType::varString);
  EXPECT_EQ(s[0], Variant("7"));
  EXPECT_EQ(s[1], Variant("8"));
  EXPECT_TRUE(s[2].IsNull());
  Variant i = a.AsType(TVarType::varInteger);
  EXPECT_EQ(i[1], Variant(8));
  EXPECT_TRUE(i[2].IsNull());
  // Indexing past the end, and asking a non-array for its count, both raise EConvertError.
  EXPECT_THROW(a[3], EConvertError);
  EXPECT_THROW(Variant(1).ArrayCount(), EConvertError);
}

}  // namespace
}  // namespace lumora
