#pragma once
// The two mappings between the engine's field types (type and subtype of a
// field descriptor) and the dataset framework's field types.
//
// Engine to framework (field definitions of an open cursor):
// | engine type            | field type         | size taken     |
// |------------------------|--------------------|----------------|
// | 1 string               | string; subtype 31 fixed-length string | declared size |
// | 2 date                 | date               |                |
// | 3 BLOB                 | BLOB; subtype 22 memo, 24 formatted memo, 26 graphic, 28 typed binary | 0 |
// | 4 Boolean              | Boolean            |                |
// | 5 16-bit integer       | small integer      |                |
// | 6 32-bit integer       | integer; subtype 29 auto-increment |  |
// | 7 float                | float; subtype 21 currency |        |
// | 8 BCD                  | BCD (precision 32) | declared decimals |
// | 9 bytes                | bytes              | declared size  |
// | 10 time                | time               |                |
// | 11 timestamp           | date-time          |                |
// | 12 16-bit unsigned     | word               |                |
// | 13 32-bit unsigned     | integer            |                |
// | 15 variable bytes      | variable bytes     | declared size  |
// | 18, 19 64-bit          | large integer      |                |
// | 20 to 23               | ADT, array, reference, dataset |    |
// | 0, 14, 16, 17, 24 on   | none (no definition) |              |

#include <cstdint>

#include "platform/data/fields/field_type.h"

namespace molvex {

inline constexpr std::uint8_t kFixedCharSubType = 31;
inline constexpr std::uint8_t kWideStringSubType = 32;
inline constexpr int kBcdPrecision = 32;

struct TEngineFieldType {
  std::uint8_t Type = 0;
  std::uint8_t SubType = 0;
};

// The field type of an engine type and subtype; ftUnknown when none.
lumora::TFieldType FieldTypeOfEngineType(std::uint8_t type, std::uint8_t subType);
// Whether the field definition takes the descriptor's declared size
// (string, bytes, variable bytes) or its decimals (BCD).
bool EngineTypeTakesSize(std::uint8_t type);
// The engine type and subtype of a field type (new tables, parameters,
// Locate values); (0, 0) for unknown, variant, interface and dispatch.
TEngineFieldType EngineTypeOfFieldType(lumora::TFieldType type);

}  // namespace molvex
