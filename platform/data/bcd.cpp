/*
 * Converts the stored BCD form to and from the engine's currency form (value x 10,000 in a signed
 * 64-bit integer), a double and text. ToCurrency does the reading for both currency readers, which
 * differ only in how they answer invalid and overflowing values. CurrencyToBCD and TextToBCD pack
 * digits two per byte, high nibble first.
 */
#include "platform/data/bcd.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumora {

namespace {

constexpr int kCurrencyPlaces = 4;
constexpr int kMaxWrittenPlaces = 32;
constexpr int kWrittenPrecision = 32;

enum class TCurrencyStatus { Ok, Invalid, Overflow };

// Appends a digit to a decimal magnitude (value x 10 + digit); false when either step overflows 64
// bits.
bool MulAdd10(std::uint64_t& value, unsigned digit) {
  return !__builtin_mul_overflow(value, 10u, &value) && !__builtin_add_overflow(value, digit, &value);
}

TCurrencyStatus ToCurrency(const TBcd& bcd, std::int64_t& currency) {
  currency = 0;
  if (!IsValidBcd(bcd)) return TCurrencyStatus::Invalid;
  const int precision = bcd.Precision;
  if (precision == 0) return TCurrencyStatus::Ok;
  const int places = BcdPlaces(bcd);

  // Digit i stands for 10^(precision - 1 - i - places + 4) currency units.
  std::uint64_t magnitude = 0;
  bool roundUp = false;
  for (int i = 0; i < precision; ++i) {
    // Example: precision 3, places 2 (digits 125 = 1.25). Every digit has exponent 2 to 4, so the
    // loop gives 125, and the scaling loop below adds two zeros, making 12500.
    const int exponent = precision - 1 - i - places + kCurrencyPlaces;
    const unsigned digit = static_cast<unsigned>(BcdDigit(bcd, i));
    if (exponent >= 0) {
      if (!MulAdd10(magnitude, digit)) return TCurrencyStatus::Overflow;
    } else {
      // Only the first dropped digit decides rounding. With digits 123456 and places 6 (0.123456),
      // digits with exponents 3 down to 0 give 1234, and digit 5 has exponent -1, so the result is
      // 1235.
      roundUp = exponent == -1 && digit >= 5;  // half away from zero
      break;
    }
  }
  // With fewer than four places the last digit is not yet in currency units.
  for (int e = kCurrencyPlaces - places; e > 0; --e)
    if (!MulAdd10(magnitude, 0)) return TCurrencyStatus::Overflow;
  if (roundUp && __builtin_add_overflow(magnitude, 1u, &magnitude)) return TCurrencyStatus::Overflow;

  const bool negative = BcdIsNegative(bcd);
  // A negative value may reach 2^63, whose negation is the int64 minimum; a positive one stops at
  // 2^63 - 1.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (magnitude > limit) return TCurrencyStatus::Overflow;
  currency = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return TCurrencyStatus::Ok;
}

}  // namespace

bool IsValidBcd(const TBcd& bcd) {
  if (bcd.Precision > kBcdMaxPrecision) return false;
  for (int i = 0; i < bcd.Precision; ++i)
    if (BcdDigit(bcd, i) > 9) return false;
  return true;
}

bool TryBCDToCurrency(const TBcd& bcd, std::int64_t& currency) {
  const bool ok = ToCurrency(bcd, currency) == TCurrencyStatus::Ok;
  if (!ok) currency = 0;
  return ok;
}

std::int64_t BCDToCurrency(const TBcd& bcd) {
  std::int64_t currency = 0;
  // An invalid value keeps the 0 that ToCurrency wrote; only overflow is turned into a limit.
  if (ToCurrency(bcd, currency) == TCurrencyStatus::Overflow)
    return BcdIsNegative(bcd) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  return currency;
}

double BCDToFloat(const TBcd& bcd) { return static_cast<double>(BCDToCurrency(bcd)) / 10000.0; }

void CurrencyToBCD(int decimals, TBcd& dest, std::int64_t currency) {
  const int places = std::clamp(decimals, 0, kMaxWrittenPlaces);
  const bool negative = currency < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(currency)
                                     : static_cast<std::uint64_t>(currency);
  // With fewer than four places the currency is divided down, rounding on the remainder. Decimals
  // 2 and currency 12350 (1.2350) give factor 100 and rest 50; since 50 >= 50 the result is 124
  // (1.24).
  if (places < kCurrencyPlaces) {
    std::uint64_t factor = 1;
    for (int i = places; i < kCurrencyPlaces; ++i) factor *= 10;
    const std::uint64_t rest = magnitude % factor;
    magnitude /= factor;
    if (rest >= factor - rest) ++magnitude;  // half away from zero
  }
  // The digits of the scaled integer, then zeros for places past four.
  std::string digits = std::to_string(magnitude);
  if (places > kCurrencyPlaces) digits.append(static_cast<std::size_t>(places - kCurrencyPlaces), '0');
  // Example: places 6 and currency 15000 give "15000" + "00" = "1500000", left-padded to 32 digits
  // and read as 1.500000.
  const int precision = std::max<int>(kWrittenPrecision, static_cast<int>(digits.size()));
  digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');

  dest = TBcd{};
  dest.Precision = static_cast<std::uint8_t>(precision);
  dest.SignSpecialPlaces = static_cast<std::uint8_t>(places);
  // A negative value that rounds to zero is stored without sign, so it reads back as 0.
  if (negative && magnitude != 0) dest.SignSpecialPlaces |= kBcdSignBit;
  for (int i = 0; i < precision; ++i) {
    const auto d = static_cast<std::uint8_t>(digits[static_cast<std::size_t>(i)] - '0');
    dest.Fraction[i / 2] |= (i % 2 == 0) ? static_cast<std::uint8_t>(d << 4) : d;
  }
}

bool BCDToText(const TBcd& bcd, std::string& text, char decimalSeparator) {
  text.clear();
  if (!IsValidBcd(bcd)) return false;
  const int precision = bcd.Precision;
  const int places = BcdPlaces(bcd);
  std::string integer;
  std::string fraction;
  // With more places than digits, every digit falls into the fraction after these leading zeros:
  // digits 5 with places 2 give fraction "05".
  if (places > precision) fraction.assign(static_cast<std::size_t>(places - precision), '0');
  for (int i = 0; i < precision; ++i) {
    const char c = static_cast<char>('0' + BcdDigit(bcd, i));
    (i < precision - places ? integer : fraction) += c;
  }
  // Leading integer zeros and trailing fraction zeros are stripped; the sign is written only when
  // a digit remains, so a signed zero prints as "0".
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  const std::size_t lastNonZero = fraction.find_last_not_of('0');
  fraction.resize(lastNonZero == std::string::npos ? 0 : lastNonZero + 1);

  if (BcdIsNegative(bcd) && !(integer.empty() && fraction.empty())) text += '-';
  text += integer.empty() ? "0" : integer;
  if (!fraction.empty()) {
    text += decimalSeparator;
    text += fraction;
  }
  return true;
}

bool TextToBCD(std::string_view text, TBcd& dest, char decimalSeparator) {
  dest = TBcd{};
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);

  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string integer;
  std::string fraction;
  bool seenSeparator = false;
  bool seenDigit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      seenDigit = true;
      if (seenSeparator) {
        fraction += c;
      } else if (!(integer.empty() && c == '0')) {
        integer += c;  // leading zeros dropped
      }
    } else if (c == decimalSeparator && !seenSeparator) {
      seenSeparator = true;
    } else {
      return false;
    }
  }
  if (!seenDigit) return false;
  // Trailing fraction zeros carry scale only; give them up before failing.
  while (integer.size() + fraction.size() > kBcdMaxPrecision && !fraction.empty() &&
         fraction.back() == '0')
    fraction.pop_back();
  const std::string digits = integer + fraction;
  // kBcdPlacesMask (63) is also the largest place count the six place bits hold.
  if (digits.size() > kBcdMaxPrecision || fraction.size() > kBcdPlacesMask) return false;
  if (digits.find_first_not_of('0') == std::string::npos) return true;  // zero: precision 0

  dest.Precision = static_cast<std::uint8_t>(digits.size());
  dest.SignSpecialPlaces = static_cast<std::uint8_t>(fraction.size());
  if (negative) dest.SignSpecialPlaces |= kBcdSignBit;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const auto d = static_cast<std::uint8_t>(digits[i] - '0');
    dest.Fraction[i / 2] |= (i % 2 == 0) ? static_cast<std::uint8_t>(d << 4) : d;
  }
  return true;
}

}  // namespace lumora
