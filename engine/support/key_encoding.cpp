#include "engine/support/key_encoding.h"

#include <bit>
#include <cstring>

#include "engine/support/data_types.h"
#include "engine/support/collation.h"

namespace molvex {

namespace {

void PutBigEndian(std::uint64_t bits, int bytes, void* dest) {
  auto* out = static_cast<std::uint8_t*>(dest);
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>(bits);
    bits >>= 8;
  }
}

}  // namespace

std::int64_t BCDToCurrency(const void* storedBcd) {
  TBcd bcd;
  std::memcpy(&bcd, storedBcd, sizeof bcd);
  return lumora::BCDToCurrency(bcd);
}

void CurrencyToBCD(int decimals, void* storedBcd, std::int64_t currency) {
  TBcd bcd;
  lumora::CurrencyToBCD(decimals, bcd, currency);
  std::memcpy(storedBcd, &bcd, sizeof bcd);
}

std::uint32_t FieldKeySize(const TFieldDesc& field) {
  return field.DataType() == dtBCD ? 8 : field.PhysicalSize();
}

void CalcFieldPhysicalSize(TFieldDesc& field) {
  // Declared sizes are checked elsewhere (1-250 for strings); a damaged one
  // must still not wrap around to a tiny size.
  const std::uint32_t size = PhysicalSizeOfType(field.DataType(), field.FieldSize());
  field.SetPhysicalSize(static_cast<std::uint8_t>(size > 255 ? 255 : size));
}

void CalcFieldPhysicalDecimals(TFieldDesc& field) { field.SetPhysicalDecimals(field.Decimals()); }

void FieldToKey(const TFieldDesc& field, const void* value, std::uint8_t* key, bool caseInsensitive,
                bool descending, std::uint16_t languageId, std::uint16_t sortId) {
  std::uint8_t* out = key + 1;
  const auto* in = static_cast<const std::uint8_t*>(value);
  const std::uint32_t keySize = FieldKeySize(field);
  switch (field.DataType()) {
    case dtString: {
      // The text, its zero byte and zeros to the end; a value without a zero
      // byte inside its field is cut at the field's end.
      const void* zero = std::memchr(in, 0, keySize);
      const std::size_t textLength =
          zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - in) : keySize;
      std::memcpy(out, in, textLength);
      std::memset(out + textLength, 0, keySize - textLength);
      // Folded in the key, never in the value: the value may be a cursor's
      // current record, which must not change.
      // The table's simple one-to-one mapping keeps every length.
      if (caseInsensitive)
        LocaleUpperCase(languageId, sortId, reinterpret_cast<char*>(out), textLength);
      break;
    }
    case dtDate:
    case dtInteger:
    case dtTime: {
      std::int32_t v;
      std::memcpy(&v, in, sizeof v);
      IntegerToKey(v, out);
      break;
    }
    case dtSmallInt: {
      std::int16_t v;
      std::memcpy(&v, in, sizeof v);
      SmallIntToKey(v, out);
      break;
    }
    case dtBoolean:
    case dtWord: {
      std::uint16_t v;
      std::memcpy(&v, in, sizeof v);
      WordToKey(v, out);
      break;
    }
    case dtLargeInt: {
      std::int64_t v;
      std::memcpy(&v, in, sizeof v);
      LargeIntToKey(v, out);
      break;
    }
    case dtFloat:
    case dtTimestamp: {
      double v;
      std::memcpy(&v, in, sizeof v);
      FloatToKey(v, out);
      break;
    }
    case dtBCD:
      CurrencyToKey(BCDToCurrency(in), out);
      break;
    default:
      std::memcpy(out, in, field.PhysicalSize());
      break;
  }
  if (descending && languageId == 0) {
    // A string's last key byte stays: it is the zero that ends every text.
    // The counts are at most 256, which InvertKeyBytes writes as 0.
    const std::uint32_t count = field.DataType() == dtString ? keySize : keySize + 1;
    InvertKeyBytes(key, static_cast<std::uint8_t>(count));
  }
}

void IntegerToKey(std::int32_t value, void* dest) {
  PutBigEndian(static_cast<std::uint32_t>(value) ^ 0x80000000u, 4, dest);
}

void SmallIntToKey(std::int16_t value, void* dest) {
  PutBigEndian(static_cast<std::uint16_t>(value) ^ 0x8000u, 2, dest);
}

void WordToKey(std::uint16_t value, void* dest) { PutBigEndian(value, 2, dest); }

void LargeIntToKey(std::int64_t value, void* dest) {
  PutBigEndian(static_cast<std::uint64_t>(value) ^ 0x8000000000000000ull, 8, dest);
}

void CurrencyToKey(std::int64_t currency, void* dest) { LargeIntToKey(currency, dest); }

void FloatToKey(double value, void* dest) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  constexpr std::uint64_t kTop = 0x8000000000000000ull;
  // -0.0 compares as zero and its bits differ from 0.0 only in the top bit,
  // which this branch sets anyway.
  PutBigEndian(value >= 0.0 ? (bits | kTop) : ~bits, 8, dest);
}

void InvertKeyBytes(void* buffer, std::uint8_t count) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  const int n = count == 0 ? 256 : count;
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
}

std::uint8_t CommonPrefixLength(const void* a, const void* b, std::uint16_t length) {
  const auto* pa = static_cast<const std::uint8_t*>(a);
  const auto* pb = static_cast<const std::uint8_t*>(b);
  std::uint32_t n = 0;
  while (n < length && n < kMaxCompressedCount && pa[n] == pb[n]) ++n;
  return static_cast<std::uint8_t>(n);
}

std::uint8_t TrailingZeroCount(const void* lastByte, std::uint16_t length) {
  const auto* p = static_cast<const std::uint8_t*>(lastByte);
  std::uint32_t n = 0;
  while (n < length && n < kMaxCompressedCount && *(p - n) == 0) ++n;
  return static_cast<std::uint8_t>(n);
}

}  // namespace molvex
