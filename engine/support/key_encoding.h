#pragma once
// Index key bytes: field values turned into byte strings whose unsigned
// byte-by-byte comparison (memcmp) orders like the values, and the two
// counts that compress keys on index pages.
//
// Key part of one field, at the position the caller chooses:
//
// | offset | size         | content                                        |
// |--------|--------------|------------------------------------------------|
// | 0      | 1            | null-indicator byte, copied by the caller      |
// | 1      | FieldKeySize | the encoded value                              |
//
// FieldKeySize is 8 for BCD (its currency form) and the PhysicalSize for
// every other type. Numbers are written most significant byte first with
// the sign bit flipped, so that negative values sort before positive ones.
//
// In a table of language 0 a descending key part is stored inverted (each
// byte 255 minus itself), null byte included, so one memcmp serves both
// directions. Tables of other languages compare key parts field by field
// with their collation, which reverses descending fields itself; their key
// bytes are never inverted.

#include <cstdint>

#include "engine/support/field_desc.h"
#include "platform/data/bcd.h"

namespace molvex {

using lumora::TBcd;
using lumora::BCDToCurrency;
using lumora::BCDToFloat;
using lumora::CurrencyToBCD;

// The currency value (x 10,000) of a stored 34-byte BCD at any address; out
// of range values give the nearest 64-bit limit, invalid ones 0.
std::int64_t BCDToCurrency(const void* storedBcd);
// Writes the 34-byte BCD form of currency with precision 32 and the given
// decimal places to any address.
void CurrencyToBCD(int decimals, void* storedBcd, std::int64_t currency);

// Encodes the stored value of field (its PhysicalSize bytes) into key bytes
// 1 onward; key[0] is the null byte the caller has set. A string key holds
// the text up to and including its zero byte, zeros after it, upper-cased
// with the simple mapping of the table's language when caseInsensitive.
// The value is never changed. key must hold 1 + FieldKeySize(field) bytes.
void FieldToKey(const TFieldDesc& field, const void* value, std::uint8_t* key, bool caseInsensitive,
                bool descending, std::uint16_t languageId, std::uint16_t sortId);

// Number of value bytes of the field in a key (the null byte not counted).
std::uint32_t FieldKeySize(const TFieldDesc& field);

// Set PhysicalSize and PhysicalDecimals from the declared type, size and
// decimals.
void CalcFieldPhysicalSize(TFieldDesc& field);
void CalcFieldPhysicalDecimals(TFieldDesc& field);

// The encoders write 2, 4 or 8 bytes to dest.
void IntegerToKey(std::int32_t value, void* dest);
void SmallIntToKey(std::int16_t value, void* dest);
void WordToKey(std::uint16_t value, void* dest);  // unsigned: nothing flipped
void LargeIntToKey(std::int64_t value, void* dest);
void CurrencyToKey(std::int64_t currency, void* dest);
// Zero and above: the IEEE bits with the top bit set. Anything else
// (negative, or a NaN, which is not "zero or greater"): the bits inverted.
// -0.0 gives the key of 0.0.
void FloatToKey(double value, void* dest);

// Each of count bytes becomes 255 minus itself; count 0 stands for 256.
void InvertKeyBytes(void* buffer, std::uint8_t count);

// Leading bytes that a and b share: at most 254 and at most length.
std::uint8_t CommonPrefixLength(const void* a, const void* b, std::uint16_t length);
// Zero bytes at the end of a key of length bytes whose last byte lies at
// lastByte: at most 254 and at most length.
std::uint8_t TrailingZeroCount(const void* lastByte, std::uint16_t length);

// Largest count that CommonPrefixLength and TrailingZeroCount report: both
// go into one-byte fields of compressed index entries.
inline constexpr std::uint8_t kMaxCompressedCount = 254;

}  // namespace molvex
