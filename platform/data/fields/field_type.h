#pragma once
// Field types of the dataset framework and their fixed properties: which
// kind of field class holds them and how many bytes their native value
// takes. Native values are the forms the engine's record buffers hold:
//
// | type                     | native form                               |
// |--------------------------|-------------------------------------------|
// | string, fixed, wide, GUID| UTF-8 bytes, a zero byte (size + 1 bytes) |
// | small integer            | int16                                     |
// | integer, auto-increment  | int32                                     |
// | word                     | uint16                                    |
// | large integer            | int64                                     |
// | Boolean                  | uint16 0 or 1                             |
// | float, currency          | double (currency as its value, not x 10^4)|
// | BCD                      | the 34-byte TBcd                          |
// | date                     | int32 day number (day 1 = 1 January 1)    |
// | time                     | int32 milliseconds since midnight         |
// | date-time                | double: day number x 86,400,000 + ms      |
// | bytes, variable bytes    | size raw bytes                            |
// | BLOB kinds               | none: read and written through streams    |

#include <cstdint>

namespace lumora {

enum class TFieldType {
  ftUnknown,
  ftString,
  ftFixedChar,
  ftWideString,
  ftGuid,
  ftSmallint,
  ftInteger,
  ftWord,
  ftAutoInc,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftTypedBinary,
  ftParadoxOle,
  ftDBaseOle,
  ftOraBlob,
  ftOraClob,
  ftCursor,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftVariant,
  ftInterface,
  ftIDispatch,
};

// The type's name without its "ft" ("String", "Integer" ...).
const char* FieldTypeName(TFieldType type);

bool IsStringType(TFieldType type);  // string, fixed, wide, GUID
bool IsBlobType(TFieldType type);    // BLOB, memo, graphic, formatted memo, typed binary, OLE, server BLOBs

// Bytes of the native value of a field of the type and size; 0 for the
// BLOB kinds and the types no field class holds.
int NativeDataSize(TFieldType type, int size);

}  // namespace lumora
