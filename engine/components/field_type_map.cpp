/*
 * Translates in both directions between the engine's field type codes, a type plus a subtype, and
 * the framework's TFieldType, and tells which engine types carry a declared size.
 * FieldTypeOfEngineType reads the subtype only for strings, BLOBs, 32-bit integers and floats;
 * EngineTypeOfFieldType writes a subtype only for the framework types that need one. The two maps
 * are not inverses: several framework types fold into one engine type, so a round trip can come
 * back as a different framework type.
 */
#include "engine/components/field_type_map.h"

#include "engine/support/data_types.h"

namespace molvex {

using lumora::TFieldType;

TFieldType FieldTypeOfEngineType(std::uint8_t type, std::uint8_t subType) {
  switch (type) {
    // Only subtype kFixedCharSubType gives a fixed-length string; any other subtype,
    // kWideStringSubType included, comes back as ftString.
    case dtString: return subType == kFixedCharSubType ? TFieldType::ftFixedChar : TFieldType::ftString;
    case dtDate: return TFieldType::ftDate;
    case dtBlob:
      switch (subType) {
        case stMemo: return TFieldType::ftMemo;
        case stFormattedMemo: return TFieldType::ftFmtMemo;
        case stGraphic: return TFieldType::ftGraphic;
        case stTypedBinary: return TFieldType::ftTypedBinary;
        // An unrecognised BLOB subtype still gives a plain BLOB, not ftUnknown.
        default: return TFieldType::ftBlob;
      }
    case dtBoolean: return TFieldType::ftBoolean;
    case dtSmallInt: return TFieldType::ftSmallint;
    case dtInteger: return subType == stAutoInc ? TFieldType::ftAutoInc : TFieldType::ftInteger;
    case dtFloat: return subType == stMoney ? TFieldType::ftCurrency : TFieldType::ftFloat;
    case dtBCD: return TFieldType::ftBCD;
    case dtBytes: return TFieldType::ftBytes;
    case dtTime: return TFieldType::ftTime;
    case dtTimestamp: return TFieldType::ftDateTime;
    case dtWord: return TFieldType::ftWord;
    // dtLongWord has no framework type of its own and reads as ftInteger, so writing that
    // ftInteger back gives dtInteger.
    case dtLongWord: return TFieldType::ftInteger;
    case dtVarBytes: return TFieldType::ftVarBytes;
    case 18:
    case 19: return TFieldType::ftLargeint;
    case 20: return TFieldType::ftADT;
    case 21: return TFieldType::ftArray;
    case 22: return TFieldType::ftReference;
    case 23: return TFieldType::ftDataSet;
    default: return TFieldType::ftUnknown;
  }
}

bool EngineTypeTakesSize(std::uint8_t type) {
  return type == dtString || type == dtBytes || type == dtVarBytes || type == dtBCD;
}

TEngineFieldType EngineTypeOfFieldType(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
    // ftGuid is stored as a plain string, so it reads back as ftString.
    case TFieldType::ftGuid: return {dtString, 0};
    case TFieldType::ftFixedChar: return {dtString, kFixedCharSubType};
    case TFieldType::ftWideString: return {dtString, kWideStringSubType};
    case TFieldType::ftSmallint: return {dtSmallInt, 0};
    case TFieldType::ftInteger: return {dtInteger, 0};
    case TFieldType::ftAutoInc: return {dtInteger, stAutoInc};
    case TFieldType::ftWord: return {dtWord, 0};
    case TFieldType::ftBoolean: return {dtBoolean, 0};
    case TFieldType::ftFloat: return {dtFloat, 0};
    case TFieldType::ftCurrency: return {dtFloat, stMoney};
    case TFieldType::ftBCD: return {dtBCD, 0};
    case TFieldType::ftDate: return {dtDate, 0};
    case TFieldType::ftTime: return {dtTime, 0};
    case TFieldType::ftDateTime: return {dtTimestamp, 0};
    case TFieldType::ftBytes: return {dtBytes, 0};
    case TFieldType::ftVarBytes: return {dtVarBytes, 0};
    // Every OLE and Oracle large-object type becomes a subtype-0 BLOB and reads back as ftBlob.
    case TFieldType::ftBlob:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob: return {dtBlob, 0};
    case TFieldType::ftMemo: return {dtBlob, stMemo};
    case TFieldType::ftGraphic: return {dtBlob, stGraphic};
    case TFieldType::ftFmtMemo: return {dtBlob, stFormattedMemo};
    case TFieldType::ftTypedBinary: return {dtBlob, stTypedBinary};
    case TFieldType::ftCursor: return {17, 0};
    case TFieldType::ftLargeint: return {dtLargeInt, 0};
    case TFieldType::ftADT: return {20, 0};
    case TFieldType::ftArray: return {21, 0};
    case TFieldType::ftReference: return {22, 0};
    case TFieldType::ftDataSet: return {23, 0};
    default: return {0, 0};
  }
}

}  // namespace molvex
