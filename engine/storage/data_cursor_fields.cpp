// TDataCursor: field values inside record buffers, new records with their
// defaults, and the required, minimum and maximum checks.
//
// A record buffer as the cursor hands it out:
//
// | bytes            | meaning                                                  |
// |------------------|----------------------------------------------------------|
// | 0                | status: 0 active, 1 deleted                              |
// | 1-4              | the record's number (deleted: the next free record)      |
// | 5-8              | the record id; the auto-increment field's value          |
// | field offset     | null byte (0 null, 1 present) of a stored field          |
// | field offset + 1 | the value: physical size bytes (a BLOB: its reference,   |
// |                  | 4 bytes, then its 4-byte BLOB id)                        |
//
// A BLOB reference is the first block number (0: none) while the value is
// closed, and a negative handle of one of the cursor's open BLOB buffers
// while it is open. An auto-increment field has no null byte and is never
// null. Computed fields lie after the table's record.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/support/collation.h"
#include "engine/support/convert_error.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"
#include "engine/support/number_values.h"
#include "engine/support/utf8_text.h"
#include "engine/support/value_conversion.h"

namespace molvex {

namespace {

// Room for any field's value: physical sizes are single bytes.
constexpr std::size_t kValueAreaSize = 256;
using TValueArea = std::array<std::uint8_t, kValueAreaSize>;

// The least physical size the value forms below read or write.
std::uint32_t FormBytes(const TFieldDesc& field) {
  switch (field.DataType()) {
    case dtBlob: return 4;
    case dtBoolean: return 2;
    default: return 0;
  }
}

bool IsKeyword(std::string_view text, std::string_view keyword) {
  return text.size() == keyword.size() &&
         std::equal(text.begin(), text.end(), keyword.begin(),
                    [](char a, char b) { return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b; });
}

// The clock, read once when a keyword first asks for it.
class TClockOnce {
 public:
  explicit TClockOnce(const TExpressionParser* parser) : parser_(parser) {}
  const TExpressionClockReading& Now() {
    if (!reading_) {
      reading_ = parser_ != nullptr && parser_->Clock ? parser_->Clock() : LocalClockReading();
    }
    return *reading_;
  }

 private:
  const TExpressionParser* parser_;
  std::optional<TExpressionClockReading> reading_;
};

// The readers of default and limit texts; a text that does not read raises
// the conversion error (the raising readers give its message).
std::int64_t ReadInteger(std::string_view text, std::int64_t low, std::int64_t high) {
  std::int64_t value = 0;
  if (!TryTextToInt64(text, value) || value < low || value > high) {
    RaiseConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

// A date, time or timestamp text as a day number and milliseconds. The
// keywords read the clock: CURRENT_DATE today at midnight, CURRENT_TIME the
// time now (on the floating date-time's day zero for a timestamp),
// CURRENT_TIMESTAMP now.
void ReadDateTime(std::uint8_t type, std::string_view text, TClockOnce& clock, std::int32_t& day,
                  std::int32_t& ms) {
  day = 0;
  ms = 0;
  if (IsKeyword(text, "CURRENT_DATE") && (type == dtDate || type == dtTimestamp)) {
    day = clock.Now().Day;
    return;
  }
  if (IsKeyword(text, "CURRENT_TIME") && (type == dtTime || type == dtTimestamp)) {
    day = ZeroDateTimeDay;
    ms = clock.Now().Milliseconds;
    return;
  }
  if (IsKeyword(text, "CURRENT_TIMESTAMP") && type == dtTimestamp) {
    day = clock.Now().Day;
    ms = clock.Now().Milliseconds;
    return;
  }
  bool read = false;
  switch (type) {
    case dtDate:
      read = TryTextToDate(text, day);
      if (!read) StrToDateValue(text);
      break;
    case dtTime:
      read = TryTextToTime(text, ms);
      if (!read) StrToTimeValue(text);
      break;
    default:
      read = TryTextToDateTime(text, day, ms);
      if (!read) StrToDateTimeValue(text);
      break;
  }
  if (!read) RaiseConvertError("'" + std::string(text) + "' is not a valid date and time");
}

// The stored form of a default text; false for the types that take none.
bool DefaultToValue(const TFieldDesc& field, std::string_view text, TClockOnce& clock, std::uint8_t* value) {
  std::int32_t day = 0;
  std::int32_t ms = 0;
  switch (field.DataType()) {
    case dtString:
      std::memcpy(value, text.data(), std::min(text.size(), kValueAreaSize - 1));
      return true;
    case dtDate:
      ReadDateTime(dtDate, text, clock, day, ms);
      PutLEInt32(value, day);
      return true;
    case dtTime:
      ReadDateTime(dtTime, text, clock, day, ms);
      PutLEInt32(value, ms);
      return true;
    case dtTimestamp: {
      ReadDateTime(dtTimestamp, text, clock, day, ms);
      PutLEDouble(value, TimestampFromParts(day, ms));
      return true;
    }
    case dtBoolean:
      PutLE16(value, NormalizeBoolean(StrToBooleanValue(text)));
      return true;
    case dtSmallInt:
      PutLEInt16(value, static_cast<std::int16_t>(ReadInteger(text, INT16_MIN, INT16_MAX)));
      return true;
    case dtInteger:
      PutLEInt32(value, static_cast<std::int32_t>(ReadInteger(text, INT32_MIN, INT32_MAX)));
      return true;
    case dtWord:
      PutLE16(value, static_cast<std::uint16_t>(ReadInteger(text, 0, UINT16_MAX)));
      return true;
    case dtLargeInt:
      PutLE64(value, static_cast<std::uint64_t>(ReadInteger(text, INT64_MIN, INT64_MAX)));
      return true;
    case dtFloat: {
      PutLEDouble(value, StrToFloatValue(text));
      return true;
    }
    case dtBCD:
      CurrencyToBCD(field.PhysicalDecimals(), value, StrToCurrencyValue(text));
      return true;
    default:
      return false;
  }
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The value reads and writes by field number through the descriptors: the
// view's entry, or in restructure mode (local cursors) the field numbered so.
[[gnu::noinline]] void ReadByDescriptor(const TDataCursor& cursor, std::uint16_t fieldNumber,
                                        const std::uint8_t* record, void* value, bool& isNull) {
  if (!cursor.RestructureMode || cursor.IsRemote()) {
    cursor.ReadFieldValue(cursor.FieldDesc(fieldNumber), record, value, isNull);
    return;
  }
  TFieldDesc field;
  cursor.GetFieldDescriptor(fieldNumber, field);
  cursor.ReadFieldValue(field, record, value, isNull);
}

[[gnu::noinline]] void WriteByDescriptor(TDataCursor& cursor, std::uint16_t fieldNumber, std::uint8_t* record,
                                         const void* value, bool force, bool emptyBlob) {
  if (!cursor.RestructureMode || cursor.IsRemote()) {
    cursor.WriteFieldValue(cursor.FieldDesc(fieldNumber), record, value, force, emptyBlob);
    return;
  }
  TFieldDesc field;
  cursor.GetFieldDescriptor(fieldNumber, field);
  cursor.WriteFieldValue(field, record, value, force, emptyBlob);
}

}  // namespace

// --- Field values -------------------------------------------------------------------

TDataCursor::TFieldSlot TDataCursor::MakeFieldSlot(const TFieldDesc& field) const {
  TFieldSlot slot;
  slot.Offset = field.FieldOffset();
  slot.Size = field.PhysicalSize();
  slot.Type = field.DataType();
  slot.ValueBytes = slot.Type == dtBlob ? 4 : slot.Size;
  slot.CharCase = field.CharCase();
  slot.AutoInc = field.IsAutoInc();
  slot.Calculated = field.Calculated();
  const std::uint32_t offset = slot.Offset;
  const std::uint32_t size = std::max<std::uint32_t>(slot.Size, FormBytes(field));
  slot.Fits = slot.AutoInc ? offset + size <= RecordSize
                           : offset >= kRecordHeaderSize && offset + 1 + size <= RecordSize;
  return slot;
}

void TDataCursor::BuildFieldSlots() {
  FieldSlots.clear();
  FieldSlots.reserve(FieldDescs.size());
  for (const TFieldDesc& desc : FieldDescs) FieldSlots.push_back(MakeFieldSlot(desc));
  FieldSlotsRecordSize = RecordSize;
}

const TDataCursor::TFieldSlot* TDataCursor::ViewFieldSlot(std::uint16_t n) const {
  // Restructure finds fields by number; a record size the table was not
  // built for is read through the descriptors.
  if (RestructureMode || FieldSlotsRecordSize != RecordSize || std::size_t(n) - 1 >= FieldSlots.size()) return nullptr;
  return &FieldSlots[n - 1];
}

void TDataCursor::CheckFieldPlace(const TFieldDesc& field) const {
  if (!MakeFieldSlot(field).Fits) RaiseTableError(MOLVEX_INVALIDFLDTYPE, field.FieldName());
}

void TDataCursor::ReadSlotValue(const TFieldSlot& slot, const std::uint8_t* record, void* value,
                                bool& isNull) const {
  const std::uint8_t* at = record + slot.Offset;
  if (slot.AutoInc) {
    isNull = false;
    if (value != nullptr) std::memcpy(value, at, slot.Size);
    return;
  }
  isNull = at[0] == 0;
  if (value == nullptr) return;
  // The common sizes as fixed copies, which compile to single moves.
  switch (slot.ValueBytes) {
    case 4: std::memcpy(value, at + 1, 4); break;
    case 8: std::memcpy(value, at + 1, 8); break;
    case 2: std::memcpy(value, at + 1, 2); break;
    default: std::memcpy(value, at + 1, slot.ValueBytes); break;
  }
}

void TDataCursor::WriteSlotValue(const TFieldSlot& slot, std::uint8_t* record, const void* value,
                                 bool emptyBlob) {
  const auto* in = static_cast<const std::uint8_t*>(value);
  const std::uint32_t size = slot.Size;
  std::uint8_t* at = record + slot.Offset;

  if (slot.AutoInc) {
    // The record id: nil leaves it alone.
    if (in != nullptr) std::memcpy(at, in, size);
  } else if (in == nullptr) {
    at[0] = 0;
    std::memset(at + 1, 0, slot.ValueBytes);
  } else {
    switch (slot.Type) {
      case dtString: {
        // The text up to its zero byte, at most size - 1 bytes without
        // half a character, then without trailing blanks.
        const char* text = reinterpret_cast<const char*>(in);
        std::size_t length = strnlen(text, size);
        length = Utf8CutLength(std::string_view(text, length), size == 0 ? 0 : size - 1);
        while (length > 0 && text[length - 1] == ' ') --length;
        char* data = reinterpret_cast<char*>(at + 1);
        std::memset(data, 0, size);
        std::memcpy(data, text, length);
        // Simple case mapping keeps every length, so it maps in place.
        if (slot.CharCase == ccLower) LocaleLowerCase(LanguageId, SortId, data, length);
        if (slot.CharCase == ccUpper) LocaleUpperCase(LanguageId, SortId, data, length);
        at[0] = length > 0 ? 1 : 0;
        break;
      }
      case dtBlob: {
        const std::int32_t reference = GetLEInt32(in);
        PutLEInt32(at + 1, reference);
        // A block number is a value unless 0; a handle unless its buffer
        // is empty.
        at[0] = reference < 0 ? (emptyBlob ? 0 : 1) : (reference != 0 ? 1 : 0);
        break;
      }
      case dtBoolean:
        PutLE16(at + 1, NormalizeBoolean(GetLE16(in)));
        at[0] = 1;
        break;
      default:
        std::memcpy(at + 1, in, size);
        at[0] = 1;
        break;
    }
  }
  if (!slot.Calculated) ComputeFields(record);
}

void TDataCursor::ReadFieldValue(const TFieldDesc& field, const std::uint8_t* record, void* value,
                                 bool& isNull) const {
  const TFieldSlot slot = MakeFieldSlot(field);
  if (!slot.Fits) RaiseTableError(MOLVEX_INVALIDFLDTYPE, field.FieldName());
  ReadSlotValue(slot, record, value, isNull);
}

void TDataCursor::WriteFieldValue(const TFieldDesc& field, std::uint8_t* record, const void* value, bool force,
                                  bool emptyBlob) {
  const TFieldSlot slot = MakeFieldSlot(field);
  if (slot.Calculated && !force) return;
  if (!slot.Fits) RaiseTableError(MOLVEX_INVALIDFLDTYPE, field.FieldName());
  WriteSlotValue(slot, record, value, emptyBlob);
}

// The view's fields are read and written through the field table; a field
// the table does not serve (restructure, a field that does not fit, an
// unknown number) goes through its descriptor, which raises as it should.
// That way lies out of line, so that the table's way keeps a small frame.

void TDataCursor::GetFieldValue(std::uint16_t fieldNumber, const std::uint8_t* record, void* value,
                                bool& isNull) const {
  if (const TFieldSlot* slot = ViewFieldSlot(fieldNumber); slot != nullptr && slot->Fits) {
    ReadSlotValue(*slot, record, value, isNull);
    return;
  }
  ReadByDescriptor(*this, fieldNumber, record, value, isNull);
}

void TDataCursor::GetPhysicalFieldValue(std::uint16_t fieldNumber, const std::uint8_t* record, void* value,
                                        bool& isNull) const {
  ReadFieldValue(PhysicalFieldDesc(fieldNumber), record, value, isNull);
}

void TDataCursor::SetFieldValue(std::uint16_t fieldNumber, std::uint8_t* record, const void* value, bool force,
                                bool emptyBlob) {
  if (const TFieldSlot* slot = ViewFieldSlot(fieldNumber)) {
    if (slot->Calculated && !force) return;
    if (slot->Fits) {
      WriteSlotValue(*slot, record, value, emptyBlob);
      return;
    }
  }
  WriteByDescriptor(*this, fieldNumber, record, value, force, emptyBlob);
}

void TDataCursor::SetPhysicalFieldValue(std::uint16_t fieldNumber, std::uint8_t* record, const void* value,
                                        bool emptyBlob) {
  WriteFieldValue(PhysicalFieldDesc(fieldNumber), record, value, false, emptyBlob);
}

// --- New records ----------------------------------------------------------------------

void TDataCursor::ClearRecordBuffer(std::uint8_t* record) const { std::memset(record, 0, RecordSize); }

void TDataCursor::InitRecord(std::uint8_t* record) {
  ClearRecordBuffer(record);
  if (!HasDefaults || Table == nullptr) return;
  const TDataFile& data = Table->DataFile();
  TClockOnce clock(Parser.get());
  for (std::uint16_t n = 1; n <= data.GetFieldCount(); ++n) {
    const TFieldDesc* at = data.FieldDescAt(n);
    if (at == nullptr) RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(n));
    const TFieldDesc& field = *at;
    const std::string_view text = field.DefaultValue();
    if (text.empty()) continue;
    TValueArea value{};
    if (!DefaultToValue(field, text, clock, value.data())) continue;
    // Not forced: a field marked not stored keeps its zeros.
    WriteFieldValue(field, record, value.data(), false, false);
  }
}

// --- Required, minimum and maximum ---------------------------------------------------------

void TDataCursor::CheckFieldValues(const std::uint8_t* record) {
  if (!HasChecks || Table == nullptr) return;
  const TDataFile& data = Table->DataFile();
  for (std::uint16_t n = 1; n <= data.GetFieldCount(); ++n) {
    const TFieldDesc* at = data.FieldDescAt(n);
    if (at == nullptr) RaiseTableError(MOLVEX_OUTOFRANGE, std::to_string(n));
    const TFieldDesc& field = *at;
    const std::string_view minimum = field.MinValue();
    const std::string_view maximum = field.MaxValue();
    if (field.Calculated() || (!field.Required() && minimum.empty() && maximum.empty())) continue;
    bool isNull = false;
    ReadFieldValue(field, record, nullptr, isNull);
    if (field.Required() && isNull) RaiseTableError(MOLVEX_REQDERR, field.FieldName());
    if (!minimum.empty() && CheckFieldLimit(field, record, minimum, true))
      RaiseTableError(MOLVEX_MINVALERR, field.FieldName());
    if (!maximum.empty() && CheckFieldLimit(field, record, maximum, false))
      RaiseTableError(MOLVEX_MAXVALERR, field.FieldName());
  }
}

bool TDataCursor::CheckFieldLimit(const TFieldDesc& field, const std::uint8_t* record, std::string_view limit,
                                  bool minimum) const {
  TValueArea value{};
  bool isNull = false;
  // A null value keeps its stored zeros and is compared as them.
  ReadFieldValue(field, record, value.data(), isNull);
  const std::uint8_t* v = value.data();
  TClockOnce clock(Parser.get());
  std::int32_t day = 0;
  std::int32_t ms = 0;
  int order = 0;
  switch (field.DataType()) {
    case dtString: {
      const std::size_t length = strnlen(reinterpret_cast<const char*>(v), field.PhysicalSize());
      order = LocaleCompareStrings(LanguageId, SortId, std::string_view(reinterpret_cast<const char*>(v), length),
                                   limit, 0, false);
      break;
    }
    case dtDate:
      ReadDateTime(dtDate, limit, clock, day, ms);
      order = Order(GetLEInt32(v), day);
      break;
    case dtTime:
      ReadDateTime(dtTime, limit, clock, day, ms);
      order = Order(GetLEInt32(v), ms);
      break;
    case dtTimestamp: {
      ReadDateTime(dtTimestamp, limit, clock, day, ms);
      order = Order(GetLEDouble(v), TimestampFromParts(day, ms));
      break;
    }
    case dtSmallInt:
      order = Order<std::int64_t>(GetLEInt16(v), ReadInteger(limit, INT64_MIN, INT64_MAX));
      break;
    case dtInteger:
      order = Order<std::int64_t>(GetLEInt32(v), ReadInteger(limit, INT64_MIN, INT64_MAX));
      break;
    case dtLargeInt:
      order = Order<std::int64_t>(static_cast<std::int64_t>(GetLE64(v)), ReadInteger(limit, INT64_MIN, INT64_MAX));
      break;
    case dtWord:
      order = Order<std::int64_t>(GetLE16(v), ReadInteger(limit, INT64_MIN, INT64_MAX));
      break;
    case dtFloat:
      order = Order(GetLEDouble(v), StrToFloatValue(limit));
      break;
    case dtBCD:
      order = Order(BCDToCurrency(static_cast<const void*>(v)), StrToCurrencyValue(limit));
      break;
    default:
      // BLOB, boolean, bytes and the rest take only the required check.
      return false;
  }
  return minimum ? order < 0 : order > 0;
}

}  // namespace molvex
