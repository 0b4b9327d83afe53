#pragma once
// The engine's data type and subtype codes: one byte each, the same in field
// descriptors, expression nodes, conversions and the remote protocol.
//
// Stored value forms, as a value lies in a record after its field's
// null-indicator byte (and as FieldToKey receives it):
//
// | type | name      | physical size | stored form                                   |
// |------|-----------|---------------|-----------------------------------------------|
// |  1   | string    | size + 1      | UTF-8 bytes, a zero byte, the rest zero        |
// |  2   | date      | 4             | int32 day number, day 1 = 1 Jan of year 1      |
// |  3   | BLOB      | 8             | reference to the BLOB                          |
// |  4   | boolean   | 2             | uint16, 0 false, 1 true                        |
// |  5   | smallint  | 2             | int16                                          |
// |  6   | integer   | 4             | int32                                          |
// |  7   | float     | 8             | IEEE 754 double                                |
// |  8   | BCD       | 34            | TBcd (platform/data/bcd.h)                     |
// |  9   | bytes     | size          | raw bytes                                      |
// | 10   | time      | 4             | int32 milliseconds since midnight              |
// | 11   | timestamp | 8             | double: day number x 86,400,000 + milliseconds |
// | 12   | word      | 2             | uint16                                         |
// | 13   | (uint32)  | 4             | stored as given                                |
// | 14   | (80-bit)  | 10            | stored as given                                |
// | 15   | varbytes  | size          | raw bytes                                      |
// | 18   | largeint  | 8             | int64                                          |
//
// Every other code keeps its declared size. Numbers in records are
// little-endian (this platform's order); index keys use the big-endian
// forms of key_encoding.h.

#include <cstdint>

namespace molvex {

enum TEngineDataType : std::uint8_t {
  dtUnknown = 0,
  dtString = 1,
  dtDate = 2,
  dtBlob = 3,
  dtBoolean = 4,
  dtSmallInt = 5,
  dtInteger = 6,
  dtFloat = 7,
  dtBCD = 8,
  dtBytes = 9,
  dtTime = 10,
  dtTimestamp = 11,
  dtWord = 12,
  dtLongWord = 13,
  dtExtended = 14,
  dtVarBytes = 15,
  dtLargeInt = 18,
};

enum TEngineDataSubType : std::uint8_t {
  stNone = 0,
  stMoney = 21,          // float
  stMemo = 22,           // BLOB holding text
  stBinary = 23,         // BLOB
  stFormattedMemo = 24,  // BLOB type argument 3
  stGraphic = 26,        // BLOB
  stTypedBinary = 28,    // BLOB type argument 7
  stAutoInc = 29,        // integer
};

// Bytes of the stored BCD form.
inline constexpr std::uint8_t kBcdStoredSize = 34;

// Bytes a value of the type occupies in a record (its null byte not
// counted). declaredSize counts only for string, bytes, varbytes and codes
// the table does not list.
constexpr std::uint32_t PhysicalSizeOfType(std::uint8_t type, std::uint32_t declaredSize) {
  switch (type) {
    case dtString:
      return declaredSize + 1;
    case dtDate:
    case dtInteger:
    case dtTime:
    case dtLongWord:
      return 4;
    case dtBlob:
    case dtFloat:
    case dtTimestamp:
    case dtLargeInt:
      return 8;
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      return 2;
    case dtBCD:
      return kBcdStoredSize;
    case dtExtended:
      return 10;
    default:
      return declaredSize;
  }
}

}  // namespace molvex
