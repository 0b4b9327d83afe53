/*
 * Implements the field classes for each native form: strings, integers, floats, BCD, Booleans,
 * dates and times, fixed bytes and BLOBs. Each reader fetches the native value through GetData
 * into a local of the native type and treats a false answer (null) as the empty result. Each
 * writer builds the native value and passes it to SetData, or, for BLOBs, writes through a stream
 * the dataset creates. SetAsVariantValue is the shared entry for Value: a null variant clears the
 * field, a string variant goes through the text parser, and other kinds go to the typed writer.
 */
#include "platform/data/fields/field_types.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/data/dataset/dataset.h"
#include "platform/data/db_consts.h"
#include "platform/data/format_settings.h"
#include "platform/data/stream.h"
#include "platform/data/utf8_text.h"

namespace lumora {

namespace {

// GetData fills value with the native form, so T has to be the type the field_type.h table lists
// for the field's data type.
template <typename T>
bool ReadNative(const TField& field, T& value) {
  return field.GetData(&value);
}

}  // namespace

// --- Strings ---------------------------------------------------------------

TStringField::TStringField(TComponent* AOwner, TFieldType dataType) : TField(AOwner, dataType) {
  // By default the field holds 20 bytes of text, so DataSize is 21 with the zero byte.
  size_ = 20;
}

std::string TStringField::GetAsString() const {
  // The buffer is one byte larger than DataSize, and strnlen stops at size_, so the result never
  // exceeds size_ bytes. For example, size 20 gives a 22-byte buffer and at most 20 bytes of text.
  std::vector<char> buffer(DataSize() + 1, '\0');
  if (!GetData(buffer.data())) return std::string();
  return std::string(buffer.data(), strnlen(buffer.data(), size_));
}

void TStringField::SetAsStringValue(const std::string& value) {
  std::vector<char> buffer(DataSize(), '\0');
  // The text is cut to at most size_ bytes as Utf8CutLength measures. The bytes after it stay
  // zero, so the native value ends in its zero byte.
  std::size_t n = Utf8CutLength(value, static_cast<std::size_t>(size_));
  std::memcpy(buffer.data(), value.data(), n);
  SetData(buffer.data());
}

Variant TStringField::GetAsVariant() const {
  std::vector<char> buffer(DataSize() + 1, '\0');
  if (!GetData(buffer.data())) return Variant();
  return Variant(std::string(buffer.data(), strnlen(buffer.data(), size_)));
}

void TStringField::SetAsVariantValue(const Variant& value) {
  if (value.IsNull())
    Clear();
  else
    SetAsStringValue(value.AsString());
}

std::int32_t TStringField::GetAsInteger() const {
  std::string s = GetAsString();
  // Empty or null text reads as 0 without conversion. Other text is converted by Variant, which
  // decides what happens with non-numeric text.
  return s.empty() ? 0 : Variant(s).AsInteger();
}

double TStringField::GetAsFloat() const {
  std::string s = GetAsString();
  return s.empty() ? 0 : Variant(s).AsDouble();
}

bool TStringField::GetAsBoolean() const {
  std::string s = GetAsString();
  return s.empty() ? false : Variant(s).AsBoolean();
}

TDateTime TStringField::GetAsDateTime() const {
  std::string s = GetAsString();
  return s.empty() ? 0 : Variant(s).AsDateTime();
}

// --- Integers ----------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* AOwner, TFieldType dataType) : TField(AOwner, dataType) {
  Alignment = TAlignment::taRightJustify;
  // The limits follow the native form: 16-bit signed or unsigned, 64-bit for ftLargeint, and
  // 32-bit for integer, auto-increment and any other type.
  switch (dataType) {
    case TFieldType::ftSmallint: min_ = -32768; max_ = 32767; break;
    case TFieldType::ftWord: min_ = 0; max_ = 65535; break;
    case TFieldType::ftLargeint:
      min_ = std::numeric_limits<std::int64_t>::min();
      max_ = std::numeric_limits<std::int64_t>::max();
      break;
    default:
      min_ = std::numeric_limits<std::int32_t>::min();
      max_ = std::numeric_limits<std::int32_t>::max();
      break;
  }
}

// Every native integer form is widened to int64, so all readers share one path; false means null.
bool TIntegerField::Read(std::int64_t& value) const {
  switch (DataType()) {
    case TFieldType::ftSmallint: {
      std::int16_t v;
      if (!ReadNative(*this, v)) return false;
      value = v;
      return true;
    }
    case TFieldType::ftWord: {
      std::uint16_t v;
      if (!ReadNative(*this, v)) return false;
      value = v;
      return true;
    }
    case TFieldType::ftLargeint: return ReadNative(*this, value);
    default: {
      std::int32_t v;
      if (!ReadNative(*this, v)) return false;
      value = v;
      return true;
    }
  }
}

std::int64_t TIntegerField::GetAsLargeInt() const {
  std::int64_t v = 0;
  return Read(v) ? v : 0;
}

std::int32_t TIntegerField::GetAsInteger() const {
  std::int64_t v = GetAsLargeInt();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return Variant(v).AsInteger();  // raises the range error
  return static_cast<std::int32_t>(v);
}

std::string TIntegerField::GetAsString() const {
  std::int64_t v;
  return Read(v) ? std::to_string(v) : std::string();
}

void TIntegerField::SetAsLargeIntValue(std::int64_t value) {
  // Values are checked against the type's limits before narrowing, so the casts below keep the
  // value. For example, 70000 into ftSmallint raises with 70000, the display name, -32768 and
  // 32767 as the message's arguments.
  if (value < min_ || value > max_)
    DatabaseErrorFmt(SFieldRangeError,
                     {std::to_string(value), DisplayName(), std::to_string(min_), std::to_string(max_)});
  switch (DataType()) {
    case TFieldType::ftSmallint: {
      auto v = static_cast<std::int16_t>(value);
      SetData(&v);
      break;
    }
    case TFieldType::ftWord: {
      auto v = static_cast<std::uint16_t>(value);
      SetData(&v);
      break;
    }
    case TFieldType::ftLargeint: SetData(&value); break;
    default: {
      auto v = static_cast<std::int32_t>(value);
      SetData(&v);
      break;
    }
  }
}

void TIntegerField::SetAsFloatValue(double value) {
  // The double goes the variant path, so it reaches SetAsLargeIntValue through Variant's AsInt64
  // conversion and meets the same range check.
  SetAsVariantValue(Variant(value));
}

void TIntegerField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  std::int64_t v;
  // Text that TryStrToInt64 rejects raises the invalid-value error with the text. Accepted text
  // still meets the range check in SetAsLargeIntValue.
  if (!TryStrToInt64(value, v)) InvalidValue(value);
  SetAsLargeIntValue(v);
}

Variant TIntegerField::GetAsVariant() const {
  std::int64_t v;
  if (!Read(v)) return Variant();
  // Only ftLargeint answers a 64-bit variant; the narrower types always fit an int.
  if (DataType() == TFieldType::ftLargeint) return Variant(v);
  return Variant(static_cast<int>(v));
}

void TIntegerField::SetAsVariantValue(const Variant& value) {
  if (value.IsNull())
    Clear();
  else if (value.Type() == TVarType::varString)
    SetAsStringValue(value.AsString());
  else
    SetAsLargeIntValue(value.AsInt64());
}

// --- Floats ------------------------------------------------------------------

TFloatField::TFloatField(TComponent* AOwner, TFieldType dataType) : TField(AOwner, dataType) {
  Alignment = TAlignment::taRightJustify;
}

bool TFloatField::Read(double& value) const { return ReadNative(*this, value); }

double TFloatField::GetAsFloat() const {
  double v = 0;
  return Read(v) ? v : 0;
}

void TFloatField::SetAsFloatValue(double value) {
  // Infinities and NaN are refused before storing, with their text in the message.
  if (!std::isfinite(value)) InvalidValue(FloatToStr(value));
  SetData(&value);
}

std::int64_t TFloatField::GetAsCurrency() const {
  double v;
  if (!Read(v)) return 0;
  // The currency form is the value times 10,000, as Variant's currency conversion produces it.
  return Variant(v).AsCurrency();
}

void TFloatField::SetAsCurrencyValue(std::int64_t value) {
  // For example, 12345 becomes 1.2345 before the float checks.
  SetAsFloatValue(static_cast<double>(value) / 10000.0);
}

std::string TFloatField::GetAsString() const {
  double v;
  return Read(v) ? FloatToStr(v) : std::string();
}

void TFloatField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  double v;
  if (!TryStrToFloat(value, v)) InvalidValue(value);
  SetAsFloatValue(v);
}

Variant TFloatField::GetAsVariant() const {
  double v;
  if (!Read(v)) return Variant();
  // ftCurrency fields keep a double natively but answer a currency variant, so Value and AsVariant
  // go through the four-place form.
  if (DataType() == TFieldType::ftCurrency) return Variant::FromCurrency(Variant(v).AsCurrency());
  return Variant(v);
}

void TFloatField::SetAsVariantValue(const Variant& value) {
  if (value.IsNull())
    Clear();
  else if (value.Type() == TVarType::varString)
    SetAsStringValue(value.AsString());
  else
    SetAsFloatValue(value.AsDouble());
}

// --- BCD ---------------------------------------------------------------------

TBCDField::TBCDField(TComponent* AOwner) : TField(AOwner, TFieldType::ftBCD) {
  // For BCD, size_ is the number of decimal places kept, four by default.
  size_ = 4;
  Alignment = TAlignment::taRightJustify;
}

bool TBCDField::Read(TBcd& value) const { return ReadNative(*this, value); }

void TBCDField::Store(TBcd value) {
  // More places than the field keeps round at its last place (through the
  // currency form, which holds four places).
  if (BcdPlaces(value) > size_ && size_ <= 4) {
    std::int64_t c;
    if (!TryBCDToCurrency(value, c)) {
      std::string text;
      BCDToText(value, text);
      InvalidValue(text);
    }
    CurrencyToBCD(size_, value, c);
  }
  SetData(&value);
}

std::string TBCDField::GetAsString() const {
  TBcd v;
  if (!Read(v)) return std::string();
  std::string text;
  BCDToText(v, text, FormatSettings().DecimalSeparator);
  return text;
}

void TBCDField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  TBcd v;
  // The locale's decimal separator is tried first, then a point, so "1.5" parses under a comma
  // locale too.
  if (!TextToBCD(value, v, FormatSettings().DecimalSeparator) && !TextToBCD(value, v, '.'))
    InvalidValue(value);
  Store(v);
}

double TBCDField::GetAsFloat() const {
  TBcd v;
  return Read(v) ? BCDToFloat(v) : 0;
}

void TBCDField::SetAsFloatValue(double value) {
  if (!std::isfinite(value)) InvalidValue(FloatToStr(value));
  char text[64];
  // %.17g keeps enough digits for the double to round-trip and always writes a point, matching the
  // '.' given to TextToBCD. Store then rounds to the field's places.
  std::snprintf(text, sizeof text, "%.17g", value);
  TBcd v;
  if (!TextToBCD(text, v, '.')) InvalidValue(text);
  Store(v);
}

std::int64_t TBCDField::GetAsCurrency() const {
  TBcd v;
  return Read(v) ? BCDToCurrency(v) : 0;
}

void TBCDField::SetAsCurrencyValue(std::int64_t value) {
  TBcd v;
  // Places are capped at four, the most the currency form holds; for example, size 2 builds a BCD
  // with two places.
  CurrencyToBCD(size_ < 4 ? size_ : 4, v, value);
  Store(v);
}

Variant TBCDField::GetAsVariant() const {
  TBcd v;
  if (!Read(v)) return Variant();
  // Value answers through the currency form, so it carries at most four places.
  return Variant::FromCurrency(BCDToCurrency(v));
}

void TBCDField::SetAsVariantValue(const Variant& value) {
  // Doubles and dates go through the float writer to keep their fraction. Every other kind,
  // integers among them, goes through AsCurrency.
  switch (value.Type()) {
    case TVarType::varNull: Clear(); break;
    case TVarType::varString: SetAsStringValue(value.AsString()); break;
    case TVarType::varDouble:
    case TVarType::varDate: SetAsFloatValue(value.AsDouble()); break;
    default: SetAsCurrencyValue(value.AsCurrency()); break;
  }
}

// --- Booleans ----------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner, TFieldType::ftBoolean) {}

bool TBooleanField::GetAsBoolean() const {
  std::uint16_t v = 0;
  // Any nonzero native word reads as true, and null reads as false.
  return ReadNative(*this, v) && v != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  std::uint16_t v = value ? 1 : 0;
  SetData(&v);
}

std::string TBooleanField::GetAsString() const {
  std::uint16_t v;
  if (!ReadNative(*this, v)) return std::string();
  return v ? "True" : "False";
}

void TBooleanField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  // The spellings compare without regard to case. Anything else, such as "maybe", raises the
  // invalid-value error.
  for (const char* t : {"True", "T", "Yes", "Y", "1"})
    if (SameNameText(value, t)) return SetAsBooleanValue(true);
  for (const char* f : {"False", "F", "No", "N", "0"})
    if (SameNameText(value, f)) return SetAsBooleanValue(false);
  InvalidValue(value);
}

Variant TBooleanField::GetAsVariant() const {
  std::uint16_t v;
  if (!ReadNative(*this, v)) return Variant();
  return Variant(v != 0);
}

void TBooleanField::SetAsVariantValue(const Variant& value) {
  if (value.IsNull())
    Clear();
  else if (value.Type() == TVarType::varString)
    SetAsStringValue(value.AsString());
  else
    SetAsBooleanValue(value.AsBoolean());
}

// --- Dates and times ---------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType dataType) : TField(AOwner, dataType) {}

// Builds a TDateTime from the native form: a date gets time 0, a time sits on ZeroDateTimeDay, and
// a timestamp is split into day and milliseconds. A timestamp that TimestampToParts rejects reads
// as null.
bool TDateTimeField::Read(TDateTime& value) const {
  switch (DataType()) {
    case TFieldType::ftDate: {
      std::int32_t day;
      if (!ReadNative(*this, day)) return false;
      value = DateTimeFromParts(day, 0);
      return true;
    }
    case TFieldType::ftTime: {
      std::int32_t ms;
      if (!ReadNative(*this, ms)) return false;
      value = DateTimeFromParts(ZeroDateTimeDay, ms);
      return true;
    }
    default: {
      double stamp;
      if (!ReadNative(*this, stamp)) return false;
      std::int32_t day, ms;
      if (!TimestampToParts(stamp, day, ms)) return false;
      value = DateTimeFromParts(day, ms);
      return true;
    }
  }
}

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime v = 0;
  return Read(v) ? v : 0;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
  std::int32_t day, ms;
  // Values that DateTimeToParts rejects raise. After that, a date field keeps only the day and a
  // time field only the milliseconds, dropping the other part.
  if (!DateTimeToParts(value, day, ms)) InvalidValue(FloatToStr(value));
  switch (DataType()) {
    case TFieldType::ftDate: SetData(&day); break;
    case TFieldType::ftTime: SetData(&ms); break;
    default: {
      double stamp = TimestampFromParts(day, ms);
      SetData(&stamp);
      break;
    }
  }
}

std::string TDateTimeField::GetAsString() const {
  TDateTime v;
  if (!Read(v)) return std::string();
  switch (DataType()) {
    case TFieldType::ftDate: return DateToStr(v);
    case TFieldType::ftTime: return TimeToStr(v);
    default: return DateTimeToStr(v);
  }
}

void TDateTimeField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  TDateTime v;
  // The parser follows the field's type, so a date field takes date text and a time field takes
  // time text.
  bool ok = DataType() == TFieldType::ftDate   ? TryStrToDate(value, v)
            : DataType() == TFieldType::ftTime ? TryStrToTime(value, v)
                                               : TryStrToDateTime(value, v);
  if (!ok) InvalidValue(value);
  SetAsDateTimeValue(v);
}

Variant TDateTimeField::GetAsVariant() const {
  TDateTime v;
  if (!Read(v)) return Variant();
  return Variant::FromDateTime(v);
}

void TDateTimeField::SetAsVariantValue(const Variant& value) {
  if (value.IsNull())
    Clear();
  else if (value.Type() == TVarType::varString)
    SetAsStringValue(value.AsString());
  else
    SetAsDateTimeValue(value.AsDateTime());
}

// --- Bytes -------------------------------------------------------------------

TBytesField::TBytesField(TComponent* AOwner, TFieldType dataType) : TField(AOwner, dataType) {
  // Fixed-bytes fields default to 16 bytes.
  size_ = 16;
}

std::string TBytesField::GetAsString() const {
  // Returns all DataSize bytes, zero bytes included, rather than stopping at the first zero.
  std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
  if (!GetData(buffer.data())) return std::string();
  return buffer;
}

void TBytesField::SetAsStringValue(const std::string& value) {
  std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
  // Longer input is cut to the field size, and shorter input is padded with zero bytes. Empty text
  // therefore stores all zeros, not null.
  std::memcpy(buffer.data(), value.data(), std::min(value.size(), buffer.size()));
  SetData(buffer.data());
}

Variant TBytesField::GetAsVariant() const {
  std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
  if (!GetData(buffer.data())) return Variant();
  return Variant::FromBytes(buffer);
}

void TBytesField::SetAsVariantValue(const Variant& value) {
  if (value.IsNull())
    Clear();
  else
    SetAsStringValue(value.AsBytes());
}

// --- BLOBs -------------------------------------------------------------------

TBlobField::TBlobField(TComponent* AOwner, TFieldType dataType) : TField(AOwner, dataType) {}

std::string TBlobField::Bytes() const {
  // A BLOB's bytes are reached only through the dataset's stream, so a field without a dataset
  // raises.
  if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
  // When the dataset gives no read stream, the BLOB reads as empty bytes.
  if (!stream) return std::string();
  std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

void TBlobField::SetBytes(const std::string& bytes) {
  if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, TBlobStreamMode::bmWrite);
  // Unlike reading, a missing write stream raises.
  if (!stream) DatabaseError(SBlobStreamMode);
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TBlobField::LoadFromStream(TStream& stream) {
  // Takes the rest of the source from its current position, not the whole stream.
  std::string bytes(static_cast<std::size_t>(stream.Size() - stream.Position()), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  SetBytes(bytes);
}

void TBlobField::SaveToStream(TStream& stream) const {
  std::string bytes = Bytes();
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Reads all the bytes just to measure them.
std::int64_t TBlobField::BlobSize() const { return static_cast<std::int64_t>(Bytes().size()); }

Variant TBlobField::GetAsVariant() const {
  // A null field answers a null variant without opening a stream.
  if (IsNull()) return Variant();
  return Variant::FromBytes(Bytes());
}

void TBlobField::SetAsVariantValue(const Variant& value) {
  if (value.IsNull())
    Clear();
  else
    SetBytes(value.AsBytes());
}

// Memo fields answer their bytes as a string variant rather than as bytes.
Variant TMemoField::GetAsVariant() const {
  if (IsNull()) return Variant();
  return Variant(Bytes());
}

}  // namespace lumora
