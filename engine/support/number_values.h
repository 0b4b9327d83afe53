#pragma once
// Numbers as text and the numeric helpers of the SQL functions ROUND and
// the BCD conversions.
//
// The readers accept one fixed, locale-independent form: optional blanks
// around the number, an optional sign, decimal digits and, for float and
// currency, '.' as decimal point and an optional exponent ("1.5e3"). The
// user's decimal separator, a process setting that defaults to '.', is
// accepted by the float and currency readers too, and the currency writer
// (BCD as text) uses it. The float writer always writes '.' and the
// shortest text that reads back as the same double.
//
// A currency value is the platform's 64-bit fixed-point number: the value
// times 10,000 held in a signed 64-bit integer.

#include <cstdint>
#include <string>
#include <string_view>

namespace molvex {

// Scale of a currency value: 1.0 is held as 10,000.
inline constexpr std::int64_t kCurrencyScale = 10000;

// The user's decimal separator (default '.'). Set once at start-up; reads
// and writes are atomic.
char UserDecimalSeparator();
void SetUserDecimalSeparator(char separator);

// Readers that answer false instead of raising.
bool TryTextToInt32(std::string_view text, std::int32_t& value);
bool TryTextToInt64(std::string_view text, std::int64_t& value);
bool TryTextToBoolean(std::string_view text, std::uint16_t& value);
// Finite doubles only; a value too small for a double reads as 0.
bool TryTextToFloat(std::string_view text, double& value);
// Rounded to 4 decimals (ties to even); false outside the currency range.
bool TryTextToCurrency(std::string_view text, std::int64_t& currency);
// The same with the user's decimal separator as the only decimal point,
// as text in the user's locale is read into BCD fields.
bool TryLocaleTextToCurrency(std::string_view text, std::int64_t& currency);

// Readers that raise EConvertError with the text in the message.
std::uint16_t StrToBooleanValue(std::string_view text);  // "TRUE"/"FALSE", any case: 1/0
double StrToFloatValue(std::string_view text);
std::int64_t StrToCurrencyValue(std::string_view text);

// "True" or "False".
std::string BooleanToText(bool value);
// The shortest text that reads back as the same double, with '.'.
std::string FloatToText(double value);
// Plain decimal without trailing zeros ("12.5", "-0.0001", "3"), with the
// given decimal separator.
std::string CurrencyToText(std::int64_t currency, char separator);

// Whether the matching reader accepts text (never raising).
bool IsWordText(std::string_view text);      // integer 0 to 65,535
bool IsSmallIntText(std::string_view text);  // integer -32,768 to 32,767
bool IsIntegerText(std::string_view text);   // 32-bit integer
bool IsLargeIntText(std::string_view text);  // 64-bit integer
bool IsBooleanText(std::string_view text);
bool IsFloatText(std::string_view text);
bool IsCurrencyText(std::string_view text);

// value to the power exponent by repeated multiplication in extended
// precision (a negative exponent gives the reciprocal).
long double PowerOfFloat(int exponent, long double value);
// The same in currency arithmetic (each product rounded towards zero to 4
// decimals); saturates at the ends of the currency range.
std::int64_t PowerOfCurrency(int exponent, std::int64_t currency);

// value rounded to d decimals, half away from zero (a negative d rounds to
// tens, hundreds ...). RoundFloat(0, 2.5) is 3, RoundFloat(0, -2.5) is -3.
double RoundFloat(int decimals, double value);
// The same for a currency value; more than 4 decimals count as 4.
std::int64_t RoundCurrency(int decimals, std::int64_t currency);
// The integer part, towards zero.
double TruncFloat(double value);
std::int64_t TruncCurrency(std::int64_t currency);

}  // namespace molvex
