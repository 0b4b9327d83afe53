#pragma once
// The platform's binary-coded decimal: a 34-byte value that BCD fields store
// in records as it stands, so its layout is a file format.
//
// | offset | size | meaning                                                   |
// |--------|------|-----------------------------------------------------------|
// | 0      | 1    | precision: number of digits in Fraction, 0 means zero     |
// | 1      | 1    | bit 7 sign (1 negative), bit 6 unused, bits 0-5 places    |
// | 2      | 32   | digits packed two per byte, high nibble first, the most   |
// |        |      | significant digit first; nibbles past precision unused    |
//
// The value is the Precision digits read as an integer, divided by
// 10^places. A value with more places than digits has leading zeros after
// the decimal point (digits "5", places 2 is 0.05).
//
// The engine computes with BCD values through their currency form: the
// value x 10,000 as a signed 64-bit integer (four decimal places).

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

struct TBcd {
  std::uint8_t Precision = 0;
  std::uint8_t SignSpecialPlaces = 0;
  std::uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34, "TBcd is a stored 34-byte form");

inline constexpr int kBcdMaxPrecision = 64;
inline constexpr std::uint8_t kBcdSignBit = 0x80;
inline constexpr std::uint8_t kBcdPlacesMask = 0x3F;

// Digit i (0-based from the most significant) of the packed digits.
inline int BcdDigit(const TBcd& bcd, int i) {
  const std::uint8_t b = bcd.Fraction[i / 2];
  return (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
}
inline int BcdPlaces(const TBcd& bcd) { return bcd.SignSpecialPlaces & kBcdPlacesMask; }
inline bool BcdIsNegative(const TBcd& bcd) { return (bcd.SignSpecialPlaces & kBcdSignBit) != 0; }

// True when the precision is at most 64 and every used nibble is a digit.
bool IsValidBcd(const TBcd& bcd);

// The currency value (value x 10,000). Digits past the fourth decimal place
// round half away from zero. False, and currency 0, for a value that is not
// valid or does not fit into 64 bits.
bool TryBCDToCurrency(const TBcd& bcd, std::int64_t& currency);

// The currency value, never failing: a value beyond the 64-bit range gives
// the nearest limit (so order is kept), an invalid value 0.
std::int64_t BCDToCurrency(const TBcd& bcd);

// The currency value / 10,000 as a double.
double BCDToFloat(const TBcd& bcd);

// Writes currency / 10,000 with the given decimal places (clamped to 0-32)
// and precision 32; the currency's fourth-place digits round half away
// from zero when fewer places are asked for. The precision grows past 32
// only when the integer digits and the places do not fit into 32 digits.
void CurrencyToBCD(int decimals, TBcd& dest, std::int64_t currency);

// The value as text: "-" for a negative value, the integer digits (at least
// "0"), then, when the fraction is not zero, the separator and the fraction
// without trailing zeros. False for an invalid value.
bool BCDToText(const TBcd& bcd, std::string& text, char decimalSeparator = '.');

// Reads an optional sign, digits and at most one separator (at least one
// digit in all), with blanks around allowed. Every fraction digit becomes a
// decimal place; leading integer zeros are dropped and zero is stored as
// precision 0. False, and dest zero, for other text or more than 64
// significant digits.
bool TextToBCD(std::string_view text, TBcd& dest, char decimalSeparator = '.');

}  // namespace lumora
