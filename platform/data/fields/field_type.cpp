/*
 * Answers the fixed facts of each field type: its name, whether it is a string or BLOB kind, and
 * how many bytes its native value takes in a record buffer, following the native-form table in
 * field_type.h.
 */
#include "platform/data/fields/field_type.h"

#include "platform/data/bcd.h"

namespace lumora {

const char* FieldTypeName(TFieldType type) {
  switch (type) {
    case TFieldType::ftUnknown: return "Unknown";
    case TFieldType::ftString: return "String";
    case TFieldType::ftFixedChar: return "FixedChar";
    case TFieldType::ftWideString: return "WideString";
    case TFieldType::ftGuid: return "Guid";
    case TFieldType::ftSmallint: return "Smallint";
    case TFieldType::ftInteger: return "Integer";
    case TFieldType::ftWord: return "Word";
    case TFieldType::ftAutoInc: return "AutoInc";
    case TFieldType::ftLargeint: return "Largeint";
    case TFieldType::ftBoolean: return "Boolean";
    case TFieldType::ftFloat: return "Float";
    case TFieldType::ftCurrency: return "Currency";
    case TFieldType::ftBCD: return "BCD";
    case TFieldType::ftDate: return "Date";
    case TFieldType::ftTime: return "Time";
    case TFieldType::ftDateTime: return "DateTime";
    case TFieldType::ftBytes: return "Bytes";
    case TFieldType::ftVarBytes: return "VarBytes";
    case TFieldType::ftBlob: return "Blob";
    case TFieldType::ftMemo: return "Memo";
    case TFieldType::ftGraphic: return "Graphic";
    case TFieldType::ftFmtMemo: return "FmtMemo";
    case TFieldType::ftTypedBinary: return "TypedBinary";
    case TFieldType::ftParadoxOle: return "ParadoxOle";
    case TFieldType::ftDBaseOle: return "DBaseOle";
    case TFieldType::ftOraBlob: return "OraBlob";
    case TFieldType::ftOraClob: return "OraClob";
    case TFieldType::ftCursor: return "Cursor";
    case TFieldType::ftADT: return "ADT";
    case TFieldType::ftArray: return "Array";
    case TFieldType::ftReference: return "Reference";
    case TFieldType::ftDataSet: return "DataSet";
    case TFieldType::ftVariant: return "Variant";
    case TFieldType::ftInterface: return "Interface";
    case TFieldType::ftIDispatch: return "IDispatch";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "Unknown";
}

// GUIDs count as strings because their native form is the same zero-terminated text.
bool IsStringType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftGuid;
}

// ftCursor, ftADT and the other object kinds are not BLOBs here, so IsBlob answers false for them.
bool IsBlobType(TFieldType type) {
  switch (type) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob: return true;
    default: return false;
  }
}

int NativeDataSize(TFieldType type, int size) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    // Room for the text plus its zero byte; for example, size 20 needs 21 bytes.
    case TFieldType::ftGuid: return size + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    // Boolean is kept as a 16-bit word of 0 or 1, hence 2 bytes like the small integers.
    case TFieldType::ftBoolean: return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime: return 4;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime: return 8;
    // The size of the TBcd structure, whatever number of places the field keeps.
    case TFieldType::ftBCD: return static_cast<int>(sizeof(TBcd));
    case TFieldType::ftBytes:
    // Raw bytes with no terminator, so exactly size bytes.
    case TFieldType::ftVarBytes: return size;
    // ftUnknown, the BLOB kinds and object kinds such as ftADT have no inline value, so they take
    // 0 bytes.
    default: return 0;
  }
}

}  // namespace lumora
