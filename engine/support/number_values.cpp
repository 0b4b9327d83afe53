#include "engine/support/number_values.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/support/convert_error.h"
#include "platform/data/text.h"

namespace molvex {

namespace {

std::atomic<char> userDecimalSeparator{'.'};

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number split into its parts: value = (negative ? -1 : 1) x
// digits x 10^exponent, digits without leading zeros (empty for zero).
struct DecimalNumber {
  bool negative = false;
  std::string digits;
  long exponent = 0;
};

// Exponents beyond this are far outside every range and are clamped, so
// that long runs of exponent digits cannot overflow.
constexpr long kExponentClamp = 100000;

// Reads [blanks] [+|-] digits [point digits] [e|E [+|-] digits] [blanks],
// where point is the user's decimal separator or, with dotToo, '.' as
// well; at least one mantissa digit is needed.
bool ParseDecimal(std::string_view text, DecimalNumber& number, bool dotToo = true) {
  std::string_view s = lumora::text::TrimmedOf(text, " \t");
  char separator = UserDecimalSeparator();
  std::size_t i = 0;
  number = DecimalNumber();
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number.negative = s[i++] == '-';
  bool anyDigit = false, point = false;
  long fractionDigits = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (IsAsciiDigit(c)) {
      anyDigit = true;
      if (!number.digits.empty() || c != '0') number.digits.push_back(c);
      if (point) ++fractionDigits;
    } else if (((dotToo && c == '.') || c == separator) && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
    if (i == s.size() || !IsAsciiDigit(s[i])) return false;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i)
      exponent = std::min(kExponentClamp, exponent * 10 + (s[i] - '0'));
    if (negativeExponent) exponent = -exponent;
  }
  if (i != s.size()) return false;
  // Trailing zeros of the digits move into the exponent.
  std::size_t significant = number.digits.find_last_not_of('0');
  long trailing = 0;
  if (significant == std::string::npos) {
    number.digits.clear();
  } else {
    trailing = static_cast<long>(number.digits.size() - significant - 1);
    number.digits.resize(significant + 1);
  }
  number.exponent = exponent - fractionDigits + trailing;
  return true;
}

template <typename Int>
bool ParseInteger(std::string_view text, Int& value) {
  std::string_view s = lumora::text::TrimmedOf(text, " \t");
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty()) return false;
  Int v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = v;
  return true;
}

std::string QuotedNumber(std::string_view text) {
  std::string message = "'";
  message.append(text);
  message.push_back('\'');
  return message;
}

}  // namespace

char UserDecimalSeparator() { return userDecimalSeparator.load(std::memory_order_relaxed); }

void SetUserDecimalSeparator(char separator) {
  userDecimalSeparator.store(separator, std::memory_order_relaxed);
}

bool TryTextToInt32(std::string_view text, std::int32_t& value) { return ParseInteger(text, value); }
bool TryTextToInt64(std::string_view text, std::int64_t& value) { return ParseInteger(text, value); }

bool TryTextToBoolean(std::string_view text, std::uint16_t& value) {
  std::string_view s = lumora::text::TrimmedOf(text, " \t");
  auto same = [s](std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (same("TRUE")) {
    value = 1;
    return true;
  }
  if (same("FALSE")) {
    value = 0;
    return true;
  }
  return false;
}

bool TryTextToFloat(std::string_view text, double& value) {
  DecimalNumber number;
  if (!ParseDecimal(text, number)) return false;
  if (number.digits.empty()) {
    value = number.negative ? -0.0 : 0.0;
    return true;
  }
  // Past these bounds the value is surely out of a double's range; inside
  // them from_chars decides, correctly rounded.
  long magnitude = number.exponent + static_cast<long>(number.digits.size());
  if (magnitude > 400) return false;
  if (magnitude < -400) {
    value = number.negative ? -0.0 : 0.0;
    return true;
  }
  std::string normal;
  if (number.negative) normal.push_back('-');
  normal += number.digits;
  normal += 'e';
  normal += std::to_string(number.exponent);
  double v = 0;
  auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return false;
    v = number.negative ? -0.0 : 0.0;  // too small for a double: zero
  } else if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(v)) {
    return false;
  }
  value = v;
  return true;
}

namespace {

bool DecimalToCurrency(const DecimalNumber& number, std::int64_t& currency) {
  // The currency value is digits x 10^(exponent + 4), rounded to an integer.
  const std::string& d = number.digits;
  long shift = number.exponent + 4;
  if (d.empty()) {
    currency = 0;
    return true;
  }
  // 19 digits hold every currency value; more cannot fit.
  if (static_cast<long>(d.size()) + shift > 20) return false;
  __int128 magnitude = 0;
  if (shift >= 0) {
    for (char c : d) magnitude = magnitude * 10 + (c - '0');
    for (long k = 0; k < shift; ++k) magnitude *= 10;
  } else {
    long keep = static_cast<long>(d.size()) + shift;  // digits before the cut
    for (long k = 0; k < keep; ++k) magnitude = magnitude * 10 + (d[k] - '0');
    // Ties to even, as the platform's currency conversion rounds.
    if (keep >= 0) {
      char first = d[keep];
      bool rest = d.find_first_not_of('0', keep + 1) != std::string::npos;
      if (first > '5' || (first == '5' && (rest || (magnitude & 1)))) ++magnitude;
    }
    // keep < 0: the value lies below 0.00005 and rounds to 0.
  }
  __int128 signedValue = number.negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<std::int64_t>::max() ||
      signedValue < std::numeric_limits<std::int64_t>::min())
    return false;
  currency = static_cast<std::int64_t>(signedValue);
  return true;
}

}  // namespace

bool TryTextToCurrency(std::string_view text, std::int64_t& currency) {
  DecimalNumber number;
  return ParseDecimal(text, number) && DecimalToCurrency(number, currency);
}

bool TryLocaleTextToCurrency(std::string_view text, std::int64_t& currency) {
  DecimalNumber number;
  return ParseDecimal(text, number, false) && DecimalToCurrency(number, currency);
}

std::uint16_t StrToBooleanValue(std::string_view text) {
  std::uint16_t value;
  if (!TryTextToBoolean(text, value)) RaiseConvertError(QuotedNumber(text) + " is not a valid boolean");
  return value;
}

double StrToFloatValue(std::string_view text) {
  double value;
  if (!TryTextToFloat(text, value))
    RaiseConvertError(QuotedNumber(text) + " is not a valid floating point value");
  return value;
}

std::int64_t StrToCurrencyValue(std::string_view text) {
  std::int64_t value;
  if (!TryTextToCurrency(text, value))
    RaiseConvertError(QuotedNumber(text) + " is not a valid currency value");
  return value;
}

std::string BooleanToText(bool value) { return value ? "True" : "False"; }

std::string FloatToText(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string CurrencyToText(std::int64_t currency, char separator) {
  std::uint64_t magnitude = currency < 0 ? 0 - static_cast<std::uint64_t>(currency)
                                         : static_cast<std::uint64_t>(currency);
  std::string text = currency < 0 ? "-" : "";
  text += std::to_string(magnitude / kCurrencyScale);
  auto fraction = static_cast<unsigned>(magnitude % kCurrencyScale);
  if (fraction != 0) {
    char digits[5] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                      char('0' + fraction / 10 % 10), char('0' + fraction % 10), 0};
    std::string_view f(digits, 4);
    text += separator;
    text += f.substr(0, f.find_last_not_of('0') + 1);
  }
  return text;
}

bool IsWordText(std::string_view text) {
  std::int32_t v;
  return TryTextToInt32(text, v) && v >= 0 && v <= 65535;
}
bool IsSmallIntText(std::string_view text) {
  std::int32_t v;
  return TryTextToInt32(text, v) && v >= -32768 && v <= 32767;
}
bool IsIntegerText(std::string_view text) {
  std::int32_t v;
  return TryTextToInt32(text, v);
}
bool IsLargeIntText(std::string_view text) {
  std::int64_t v;
  return TryTextToInt64(text, v);
}
bool IsBooleanText(std::string_view text) {
  std::uint16_t v;
  return TryTextToBoolean(text, v);
}
bool IsFloatText(std::string_view text) {
  double v;
  return TryTextToFloat(text, v);
}
bool IsCurrencyText(std::string_view text) {
  std::int64_t v;
  return TryTextToCurrency(text, v);
}

long double PowerOfFloat(int exponent, long double value) {
  long double base = value;
  long long count = exponent;
  if (count < 0) {
    base = 1.0L / value;
    count = -count;
  }
  // Small exponents (all that ROUND uses) multiply step by step, as the
  // rounding helpers are specified; larger ones need not loop for long.
  if (count > 64) return std::pow(base, static_cast<long double>(count));
  long double result = 1.0L;
  for (long long k = 0; k < count; ++k) result *= base;
  return result;
}

std::int64_t PowerOfCurrency(int exponent, std::int64_t currency) {
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
  constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
  constexpr __int128 kOne = kCurrencyScale;
  __int128 base = currency;
  long long count = exponent;
  if (count < 0) {
    if (currency == 0) return static_cast<std::int64_t>(kMax);
    base = kOne * kOne / currency;
    if (base > kMax) base = kMax;
    count = -count;
  }
  __int128 result = kOne;
  // Bounded: with |base| below 1.0 the result falls by at least one unit a
  // step, above 1.0 it grows by a factor of at least 1.0001 until it
  // saturates, and |base| = 1.0 is answered at once.
  for (long long k = 0; k < count && result != 0; ++k) {
    if (base == kOne) break;
    if (base == -kOne) {
      if ((count - k) % 2 == 1) result = -result;
      break;
    }
    __int128 next = result * base / kOne;
    if (next > kMax || next < kMin) {
      // |base| > 1.0: the value stays out of range, only its sign changes.
      bool negative = next < 0;
      if (base < 0 && (count - k - 1) % 2 == 1) negative = !negative;
      return static_cast<std::int64_t>(negative ? kMin : kMax);
    }
    result = next;
  }
  return static_cast<std::int64_t>(result);
}

double RoundFloat(int decimals, double value) {
  if (value == 0) return 0;
  long double x = value;
  long double half = value < 0 ? -0.5L : 0.5L;
  if (decimals == 0) return static_cast<double>(std::trunc(x + half));
  long double p = PowerOfFloat(decimals, 0.1L);
  if (std::isinf(p)) return 0;  // rounding to a place above every value
  long double rounded = std::trunc(x / p + half) * p;
  // So many decimals that x / p overflows, or so few that p is 0: the value
  // has nothing to round at that place.
  if (!std::isfinite(rounded) || p == 0) return value;
  return static_cast<double>(rounded);
}

std::int64_t RoundCurrency(int decimals, std::int64_t currency) {
  if (decimals > 4) decimals = 4;
  if (currency == 0) return 0;
  // 10^(4 - decimals) currency units make one step of the result.
  long long places = 4LL - decimals;
  if (places > 30) return 0;  // far beyond the currency range
  __int128 unit = 1;
  for (long long k = 0; k < places; ++k) unit *= 10;
  __int128 c = currency;
  __int128 q = c / unit, r = c % unit;
  if (2 * (r < 0 ? -r : r) >= unit) q += c < 0 ? -1 : 1;
  __int128 result = q * unit;
  if (result > std::numeric_limits<std::int64_t>::max() ||
      result < std::numeric_limits<std::int64_t>::min())
    result = c - r;  // rounding away would leave the range: cut instead
  return static_cast<std::int64_t>(result);
}

double TruncFloat(double value) { return std::trunc(value); }

std::int64_t TruncCurrency(std::int64_t currency) {
  return currency / kCurrencyScale * kCurrencyScale;
}

}  // namespace molvex
