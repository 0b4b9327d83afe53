#include "engine/support/value_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/number_values.h"
#include "engine/support/utf8_text.h"
#include "platform/data/bcd.h"

namespace molvex {

// The conversion matrix (from down, to across). Letters name the rules
// below; an empty cell does not convert (false, zero value).
//
// | from \ to   | str | date | bool | small | int | float | BCD | bytes | time | stamp | word | large |
// |-------------|-----|------|------|-------|-----|-------|-----|-------|------|-------|------|-------|
// | string      |  =  |  R1  |  R1  |  R1   | R1  |  R1   | R2  |   C   |  R1  |  R1   |  R1  |  R1   |
// | date        |  T  |  =   |      |       |     |       |     |   C   |      |   D   |      |       |
// | boolean     |  T  |      |  =   |   B   |  B  |       |  B  |   C   |      |       |  B   |   B   |
// | smallint    |  T  |      |  N   |   =   |  W  |   W   |  M  |   C   |      |       |  W   |   W   |
// | integer     |  T  |      |      |   W   |  =  |   W   |  M  |   C   |      |       |  W   |   W   |
// | float       |  T  |      |      |   F   |  F  |   =   |  M  |   C   |      |       |  F   |   F   |
// | BCD         |  T  |      |      |   F   |  F  |   Q   |  =  |   C   |      |       |  F   |   F   |
// | bytes, var  |  C  |  C   |  C   |   C   |  C  |   C   |  C  |   C   |  C   |   C   |  C   |   C   |
// | time        |  T  |      |      |       |     |       |     |   C   |  =   |   D   |      |       |
// | timestamp   |  T  |  S   |      |       |     |       |     |   C   |  S   |   =   |      |       |
// | word        |  T  |      |  N   |   W   |  W  |   W   |  M  |   C   |      |       |  =   |   W   |
// | largeint    |  T  |      |      |   W   |  W  |   W   |  M  |   C   |      |       |  W   |   =   |
//
// R1 text read by the target's reader; R2 text read as currency in the
//    user's locale, then BCD; T value written as text; C raw copy;
// D date or time to timestamp; S timestamp to date or time; B boolean to
//    0 or 1; N smallint or word to boolean; W integer kinds to each other
//    and to float (narrowing keeps the low bits); F float or BCD cut towards
//    zero to an integer kind; M number to BCD; Q BCD to float.

namespace {

using Bytes = std::uint8_t*;

template <typename T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(Bytes p, T v) {
  std::memcpy(p, &v, sizeof v);
}

bool IsIntegerKind(std::uint8_t type) {
  return type == dtSmallInt || type == dtInteger || type == dtWord || type == dtLargeInt;
}

bool IsRawBytes(std::uint8_t type) { return type == dtBytes || type == dtVarBytes; }

// Types that a conversion may start from; any other source is left alone.
bool IsConvertibleSource(std::uint8_t type) {
  switch (type) {
    case dtString: case dtDate: case dtBoolean: case dtSmallInt: case dtInteger: case dtFloat:
    case dtBCD: case dtBytes: case dtVarBytes: case dtTime: case dtTimestamp: case dtWord:
    case dtLargeInt:
      return true;
    default:
      return false;
  }
}

// Signed sources are sign-extended, word zero-extended.
std::int64_t LoadInteger(std::uint8_t type, const std::uint8_t* p) {
  switch (type) {
    case dtSmallInt: return Load<std::int16_t>(p);
    case dtInteger: return Load<std::int32_t>(p);
    case dtWord: return Load<std::uint16_t>(p);
    default: return Load<std::int64_t>(p);
  }
}

// Narrowing keeps the low 16 or 32 bits, with no range check.
void StoreInteger(std::uint8_t type, Bytes p, std::int64_t v) {
  switch (type) {
    case dtSmallInt: Store(p, static_cast<std::int16_t>(v)); break;
    case dtInteger: Store(p, static_cast<std::int32_t>(v)); break;
    case dtWord: Store(p, static_cast<std::uint16_t>(v)); break;
    default: Store(p, v); break;
  }
}

// The text at the start of a value buffer: up to its zero byte.
std::string_view TextIn(const std::uint8_t* p, std::size_t size) {
  std::string_view s(reinterpret_cast<const char*>(p), size);
  return s.substr(0, s.find('\0'));
}

// Writes at most maxBytes of text, cut back to a sequence start, and a
// zero byte after it (the buffer is zero already).
void StoreText(Bytes p, std::string_view text, std::size_t maxBytes) {
  maxBytes = std::min(maxBytes, kValueBufferSize - 1);
  std::memcpy(p, text.data(), Utf8CutLength(text, maxBytes));
}

// Room for text in a string of the given physical size.
std::size_t TextRoom(std::size_t physicalSize) { return physicalSize > 0 ? physicalSize - 1 : 0; }

bool StoreCurrencyAsBcd(Bytes p, std::uint8_t decimals, std::int64_t currency) {
  lumora::TBcd bcd;
  lumora::CurrencyToBCD(decimals, bcd, currency);
  Store(p, bcd);
  return true;
}

// Half to even, as the platform's float-to-currency conversion rounds.
double RoundHalfEven(double v) {
  double f = std::floor(v);
  double diff = v - f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0)) f += 1;
  return f;
}

// A double as a 64-bit integer when it lies within the range.
bool DoubleFitsInt64(double v) { return v >= -9223372036854775808.0 && v < 9223372036854775808.0; }

// T: the value written as text.
bool ToText(std::uint8_t fromType, const std::uint8_t* src, Bytes out) {
  std::string text;
  switch (fromType) {
    case dtDate:
      text = DateToText(Load<std::int32_t>(src));
      break;
    case dtTime:
      text = TimeToText(Load<std::int32_t>(src));
      break;
    case dtTimestamp: {
      std::int32_t day, ms;
      if (!TimestampToParts(Load<double>(src), day, ms)) return false;
      text = DateTimeToText(day, ms);
      break;
    }
    case dtBoolean:
      text = BooleanToText(Load<std::uint16_t>(src) != 0);
      break;
    case dtFloat:
      text = FloatToText(Load<double>(src));
      break;
    case dtBCD: {
      auto bcd = Load<lumora::TBcd>(src);
      std::int64_t currency;
      if (lumora::TryBCDToCurrency(bcd, currency)) {
        text = CurrencyToText(currency, UserDecimalSeparator());
      } else if (!lumora::BCDToText(bcd, text, UserDecimalSeparator())) {
        return false;  // not a valid BCD value
      }
      break;
    }
    default:
      text = std::to_string(LoadInteger(fromType, src));
      break;
  }
  StoreText(out, text, kValueBufferSize - 1);
  return true;
}

void StoreZeroDateTime(std::uint8_t type, Bytes out) {
  if (type == dtDate) Store(out, ZeroDateTimeDay);
  if (type == dtTimestamp) Store(out, TimestampFromParts(ZeroDateTimeDay, 0));
}

// R1: text read by the reader of the target type.
bool FromText(std::string_view text, std::uint8_t toType, Bytes out) {
  switch (toType) {
    case dtDate: case dtTime: case dtTimestamp: {
      std::int32_t day = ZeroDateTimeDay, ms = 0;
      bool ok = toType == dtDate   ? TryTextToDate(text, day)
                : toType == dtTime ? TryTextToTime(text, ms)
                                   : TryTextToDateTime(text, day, ms);
      if (!ok) {
        StoreZeroDateTime(toType, out);
        return false;
      }
      if (toType == dtDate) Store(out, day);
      if (toType == dtTime) Store(out, ms);
      if (toType == dtTimestamp) Store(out, TimestampFromParts(day, ms));
      return true;
    }
    case dtBoolean: {
      std::uint16_t v;
      if (!TryTextToBoolean(text, v)) return false;
      Store(out, NormalizeBoolean(v));
      return true;
    }
    case dtSmallInt: case dtInteger: case dtWord: {
      // The text is read as a 32-bit integer and kept in the low 16 bits for
      // smallint and word, so "70000" becomes 4,464 without complaint. This
      // is the engine's long-standing behaviour and kept on purpose, although
      // it means restructure converts such values without asking its
      // data-loss callback.
      std::int32_t v;
      if (!TryTextToInt32(text, v)) return false;
      StoreInteger(toType, out, v);
      return true;
    }
    case dtLargeInt: {
      std::int64_t v;
      if (!TryTextToInt64(text, v)) return false;
      Store(out, v);
      return true;
    }
    case dtFloat: {
      double v;
      if (!TryTextToFloat(text, v)) return false;
      Store(out, v);
      return true;
    }
    default:
      return false;
  }
}

// C: the first bytes of the source copied as they are.
bool RawCopy(std::uint8_t fromType, std::uint8_t fromSize, const std::uint8_t* src,
             std::uint8_t toType, std::uint8_t toSize, Bytes out) {
  std::string_view bytes(reinterpret_cast<const char*>(src),
                         std::min<std::size_t>(fromSize, kValueBufferSize));
  if (fromType == dtString) bytes = TextIn(src, kValueBufferSize);
  if (toType == dtString) {
    StoreText(out, bytes, TextRoom(toSize));
  } else {
    std::memcpy(out, bytes.data(), std::min<std::size_t>(bytes.size(), toSize));
  }
  return true;
}

// M: a currency value (x 10,000) as BCD.
bool NumberToBcd(std::uint8_t fromType, const std::uint8_t* src, std::uint8_t decimals, Bytes out) {
  std::int64_t currency;
  if (fromType == dtFloat) {
    double scaled = RoundHalfEven(Load<double>(src) * kCurrencyScale);
    if (!DoubleFitsInt64(scaled)) return false;
    currency = static_cast<std::int64_t>(scaled);
  } else {
    __int128 scaled = static_cast<__int128>(LoadInteger(fromType, src)) * kCurrencyScale;
    if (scaled > INT64_MAX || scaled < INT64_MIN) return false;
    currency = static_cast<std::int64_t>(scaled);
  }
  return StoreCurrencyAsBcd(out, decimals, currency);
}

// F: float or BCD cut towards zero, then narrowed as integers are.
bool ToIntegerKind(std::uint8_t fromType, const std::uint8_t* src, std::uint8_t toType, Bytes out) {
  std::int64_t whole;
  if (fromType == dtFloat) {
    double t = std::trunc(Load<double>(src));
    if (!DoubleFitsInt64(t)) return false;  // also not a number
    whole = static_cast<std::int64_t>(t);
  } else {
    std::int64_t currency;
    if (!lumora::TryBCDToCurrency(Load<lumora::TBcd>(src), currency)) return false;
    whole = currency / kCurrencyScale;
  }
  StoreInteger(toType, out, whole);
  return true;
}

}  // namespace

std::uint16_t NormalizeBoolean(std::uint16_t value) { return value <= 1 ? value : 1; }

bool ConvertFieldValue(std::uint8_t fromType, std::uint8_t fromSize, std::uint8_t fromDecimals,
                       std::uint8_t toType, std::uint8_t toSize, std::uint8_t toDecimals,
                       void* buffer) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (!IsConvertibleSource(fromType)) return true;

  // 1. The same type: strings and bytes are cut to the smaller size.
  if (fromType == toType) {
    std::size_t keep;
    if (fromType == dtString)
      keep = Utf8CutLength(TextIn(out, kValueBufferSize), TextRoom(std::min(fromSize, toSize)));
    else if (IsRawBytes(fromType))
      keep = std::min<std::size_t>(std::min(fromSize, toSize), kValueBufferSize);
    else
      return true;
    std::memset(out + keep, 0, kValueBufferSize - keep);
    return true;
  }

  // 2. Take the source out and write the target into the zeroed buffer.
  std::uint8_t src[kValueBufferSize];
  std::memcpy(src, out, kValueBufferSize);
  std::memset(out, 0, kValueBufferSize);

  if (IsRawBytes(fromType)) {
    if (!IsConvertibleSource(toType)) return false;  // BLOB among others
    return RawCopy(fromType, fromSize, src, toType, toSize, out);
  }
  if (IsRawBytes(toType)) return RawCopy(fromType, fromSize, src, toType, toSize, out);
  if (toType == dtString) return ToText(fromType, src, out);

  switch (fromType) {
    case dtString:
      if (toType == dtBCD) {
        // R2: read in the user's locale, its decimal separator only.
        std::int64_t currency;
        if (!TryLocaleTextToCurrency(TextIn(src, kValueBufferSize), currency)) return false;
        return StoreCurrencyAsBcd(out, toDecimals, currency);
      }
      return FromText(TextIn(src, kValueBufferSize), toType, out);

    case dtDate:
      if (toType != dtTimestamp) return false;
      Store(out, TimestampFromParts(Load<std::int32_t>(src), 0));  // D
      return true;

    case dtTime:
      if (toType != dtTimestamp) return false;
      Store(out, TimestampFromParts(ZeroDateTimeDay, Load<std::int32_t>(src)));  // D
      return true;

    case dtTimestamp: {
      if (toType != dtDate && toType != dtTime) return false;
      std::int32_t day, ms;
      // S: a stamp that is not a number or lies beyond every 32-bit day
      // has no date or time to give.
      if (!TimestampToParts(Load<double>(src), day, ms)) return false;
      Store(out, toType == dtDate ? day : ms);
      return true;
    }

    case dtBoolean: {
      bool set = Load<std::uint16_t>(src) != 0;  // B
      if (IsIntegerKind(toType)) {
        StoreInteger(toType, out, set ? 1 : 0);
        return true;
      }
      if (toType == dtBCD) return StoreCurrencyAsBcd(out, toDecimals, set ? kCurrencyScale : 0);
      return false;
    }

    case dtSmallInt: case dtInteger: case dtWord: case dtLargeInt: {
      std::int64_t v = LoadInteger(fromType, src);
      if (toType == dtBoolean) {
        // N: only the 16-bit kinds; smallint -1 is true.
        if (fromType != dtSmallInt && fromType != dtWord) return false;
        Store(out, NormalizeBoolean(static_cast<std::uint16_t>(v)));
        return true;
      }
      if (IsIntegerKind(toType)) {
        StoreInteger(toType, out, v);  // W
        return true;
      }
      if (toType == dtFloat) {
        Store(out, static_cast<double>(v));  // W
        return true;
      }
      if (toType == dtBCD) return NumberToBcd(fromType, src, toDecimals, out);  // M
      return false;
    }

    case dtFloat:
      if (IsIntegerKind(toType)) return ToIntegerKind(fromType, src, toType, out);  // F
      if (toType == dtBCD) return NumberToBcd(fromType, src, toDecimals, out);     // M
      return false;

    case dtBCD:
      if (IsIntegerKind(toType)) return ToIntegerKind(fromType, src, toType, out);  // F
      if (toType == dtFloat) {
        std::int64_t currency;  // Q
        if (!lumora::TryBCDToCurrency(Load<lumora::TBcd>(src), currency)) return false;
        Store(out, static_cast<double>(currency) / kCurrencyScale);
        return true;
      }
      return false;

    default:
      return false;
  }
}

bool CheckFieldValueText(std::string_view text, std::uint8_t type) {
  if (text.empty() || type == dtString || IsRawBytes(type)) return true;
  auto keyword = [&](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    return true;
  };
  switch (type) {
    case dtDate: return keyword("CURRENT_DATE") || IsDateText(text);
    case dtTime: return keyword("CURRENT_TIME") || IsTimeText(text);
    case dtTimestamp:
      return keyword("CURRENT_TIMESTAMP") || keyword("CURRENT_DATE") || keyword("CURRENT_TIME") ||
             IsDateText(text) || IsDateTimeText(text) || IsTimeText(text);
    case dtBoolean: return IsBooleanText(text);
    case dtSmallInt: return IsSmallIntText(text);
    case dtInteger: return IsIntegerText(text);
    case dtFloat: return IsFloatText(text);
    case dtBCD: return IsCurrencyText(text);
    case dtWord: return IsWordText(text);
    case dtLargeInt: return IsLargeIntText(text);
    default: return true;
  }
}

}  // namespace molvex
