/*
 * Stores statement parameters and rewrites named parameters in SQL text into positional markers. A
 * TParam keeps its value in value_ next to a DataType that each typed setter fixes before calling
 * SetValue, which infers a type only while it is still ftUnknown. GetDataSize and GetData then
 * turn that value into the native byte form of the DataType. TParams owns its parameters through
 * unique_ptr in creation order, finds them through SameNameText and, as a friend, copies values
 * straight into value_. ParseSQL walks the text once, skipping quoted and commented spans, and can
 * create one input parameter per marker it emits.
 */
#include "platform/data/dataset/params.h"

#include <cstring>

#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"

namespace lumora {

namespace {

// Maps a variant's kind to the field type inferred for a parameter whose DataType is still
// unknown; any kind not listed gives ftUnknown, which leaves the type open for a later SetValue.
TFieldType TypeOfVariant(const Variant& v) {
  switch (v.Type()) {
    case TVarType::varBoolean: return TFieldType::ftBoolean;
    case TVarType::varInteger: return TFieldType::ftInteger;
    case TVarType::varInt64: return TFieldType::ftLargeint;
    case TVarType::varDouble: return TFieldType::ftFloat;
    case TVarType::varCurrency: return TFieldType::ftCurrency;
    case TVarType::varString: return TFieldType::ftString;
    case TVarType::varDate: return TFieldType::ftDateTime;
    case TVarType::varBytes: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
  }
}

}  // namespace

// --- TParam ---------------------------------------------------------------------

void TParam::SetValue(const Variant& value) {
  // A type already chosen wins: a parameter typed ftInteger keeps ftInteger even when given a
  // string Variant, and the value is stored as given.
  if (DataType == TFieldType::ftUnknown) DataType = TypeOfVariant(value);
  value_ = value;
  // Any assignment, even of a null Variant, marks the parameter bound.
  Bound = true;
}

void TParam::Clear() {
  // DataType is left as it is, so a cleared parameter keeps its type for GetData and for later
  // SetValue calls.
  value_ = Variant();
  Bound = true;
}

void TParam::SetAsString(const std::string& value) {
  // Each typed setter fixes DataType first so that SetValue keeps it instead of inferring one;
  // string and memo both store a string Variant and differ only in this type.
  DataType = TFieldType::ftString;
  SetValue(Variant(value));
}
void TParam::SetAsMemo(const std::string& value) {
  DataType = TFieldType::ftMemo;
  SetValue(Variant(value));
}
void TParam::SetAsBlob(const std::string& bytes) {
  DataType = TFieldType::ftBlob;
  SetValue(Variant::FromBytes(bytes));
}
void TParam::SetAsBytes(const std::string& bytes) {
  DataType = TFieldType::ftVarBytes;
  SetValue(Variant::FromBytes(bytes));
}
void TParam::SetAsSmallInt(std::int32_t value) {
  // Small and word values are stored as a plain int Variant with no range check; GetData narrows
  // them to 16 bits only when writing.
  DataType = TFieldType::ftSmallint;
  SetValue(Variant(static_cast<int>(value)));
}
void TParam::SetAsWord(std::int32_t value) {
  DataType = TFieldType::ftWord;
  SetValue(Variant(static_cast<int>(value)));
}
void TParam::SetAsInteger(std::int32_t value) {
  DataType = TFieldType::ftInteger;
  SetValue(Variant(static_cast<int>(value)));
}
void TParam::SetAsLargeInt(std::int64_t value) {
  DataType = TFieldType::ftLargeint;
  SetValue(Variant(value));
}
void TParam::SetAsFloat(double value) {
  DataType = TFieldType::ftFloat;
  SetValue(Variant(value));
}
void TParam::SetAsCurrency(std::int64_t value) {
  // The argument is already scaled by 10,000 (12345 means 1.2345); currency and BCD share this
  // stored form and differ only in how GetData writes it.
  DataType = TFieldType::ftCurrency;
  SetValue(Variant::FromCurrency(value));
}
void TParam::SetAsBCD(std::int64_t value) {
  DataType = TFieldType::ftBCD;
  SetValue(Variant::FromCurrency(value));
}
void TParam::SetAsBoolean(bool value) {
  DataType = TFieldType::ftBoolean;
  SetValue(Variant(value));
}
void TParam::SetAsDate(TDateTime value) {
  DataType = TFieldType::ftDate;
  SetValue(Variant::FromDateTime(value));
}
void TParam::SetAsTime(TDateTime value) {
  DataType = TFieldType::ftTime;
  SetValue(Variant::FromDateTime(value));
}
void TParam::SetAsDateTime(TDateTime value) {
  DataType = TFieldType::ftDateTime;
  SetValue(Variant::FromDateTime(value));
}

std::string TParam::AsString() const { return value_.IsNull() ? std::string() : value_.AsString(); }
std::int32_t TParam::AsInteger() const { return value_.IsNull() ? 0 : value_.AsInteger(); }
std::int64_t TParam::AsLargeInt() const { return value_.IsNull() ? 0 : value_.AsInt64(); }
double TParam::AsFloat() const { return value_.IsNull() ? 0 : value_.AsDouble(); }
std::int64_t TParam::AsCurrency() const { return value_.IsNull() ? 0 : value_.AsCurrency(); }
bool TParam::AsBoolean() const { return value_.IsNull() ? false : value_.AsBoolean(); }
TDateTime TParam::AsDateTime() const { return value_.IsNull() ? 0 : value_.AsDateTime(); }

void TParam::AssignField(TField* field) {
  if (field == nullptr) return;
  Name = field->FieldName();
  DataType = field->DataType();
  Size = field->Size();
  // DataType is set first, so SetValue keeps the field's type; the value's kind decides only when
  // the field's type is ftUnknown.
  SetValue(field->Value());
}

void TParam::AssignFieldValue(TField* field, const Variant& value) {
  if (field == nullptr) return;
  // Name is left unchanged; only type, size and value come from the arguments.
  DataType = field->DataType();
  Size = field->Size();
  SetValue(value);
}

void TParam::Assign(const TParam& other) {
  if (&other == this) return;
  Name = other.Name;
  DataType = other.DataType;
  ParamType = other.ParamType;
  // Bound is copied as stored rather than set through SetValue, so an unbound source gives an
  // unbound copy.
  Bound = other.Bound;
  Size = other.Size;
  Precision = other.Precision;
  NumericScale = other.NumericScale;
  value_ = other.value_;
}

int TParam::GetDataSize() const {
  if (value_.IsNull()) return 0;
  // Strings count one extra byte for the terminating zero that GetData writes: "abc" gives 4.
  if (IsStringType(DataType)) return static_cast<int>(value_.AsString().size()) + 1;
  if (IsBlobType(DataType) || DataType == TFieldType::ftBytes || DataType == TFieldType::ftVarBytes)
    return static_cast<int>(value_.AsBytes().size());
  return NativeDataSize(DataType, Size);
}

void TParam::GetData(void* buffer) const {
  // The buffer must hold at least GetDataSize bytes; a null value or a null buffer writes nothing.
  if (value_.IsNull() || buffer == nullptr) return;
  auto put = [buffer](const auto& v) { std::memcpy(buffer, &v, sizeof v); };
  switch (DataType) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid: {
      std::string s = value_.AsString();
      // Copies size()+1 bytes from c_str, so the terminating zero is included, as GetDataSize
      // counts it.
      std::memcpy(buffer, s.c_str(), s.size() + 1);
      break;
    }
    case TFieldType::ftSmallint: put(static_cast<std::int16_t>(value_.AsInteger())); break;
    case TFieldType::ftWord: put(static_cast<std::uint16_t>(value_.AsInteger())); break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: put(value_.AsInteger()); break;
    case TFieldType::ftLargeint: put(value_.AsInt64()); break;
    case TFieldType::ftBoolean: put(static_cast<std::uint16_t>(value_.AsBoolean() ? 1 : 0)); break;
    case TFieldType::ftFloat: put(value_.AsDouble()); break;
    // The x10,000 integer becomes a double: a stored 12345 writes 1.2345.
    case TFieldType::ftCurrency: put(static_cast<double>(value_.AsCurrency()) / 10000.0); break;
    case TFieldType::ftBCD: {
      TBcd bcd;
      CurrencyToBCD(4, bcd, value_.AsCurrency());
      put(bcd);
      break;
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
      std::int32_t day = 0, ms = 0;
      // A value that is not finite or whose day does not fit in 32 bits raises SInvalidFieldValue
      // with the value's text and the parameter name.
      if (!DateTimeToParts(value_.AsDateTime(), day, ms))
        DatabaseErrorFmt(SInvalidFieldValue, {value_.AsString(), Name});
      // A value of 1.5 gives day ZeroDateTimeDay + 1 = 693595 and 43,200,000 ms; ftDate writes
      // 693595, ftTime writes 43,200,000, and ftDateTime writes 693595 x 86,400,000 + 43,200,000.
      if (DataType == TFieldType::ftDate)
        put(day);
      else if (DataType == TFieldType::ftTime)
        put(ms);
      else
        put(TimestampFromParts(day, ms));
      break;
    }
    default:
      // Byte kinds copy their bytes with no terminator; any other type writes nothing.
      if (IsBlobType(DataType) || DataType == TFieldType::ftBytes || DataType == TFieldType::ftVarBytes) {
        std::string b = value_.AsBytes();
        std::memcpy(buffer, b.data(), b.size());
      }
      break;
  }
}

// --- TParams --------------------------------------------------------------------

TParam& TParams::CreateParam(TFieldType dataType, const std::string& name, TParamType paramType) {
  // Parameters live on the heap, so the returned reference stays valid as the vector grows, until
  // Clear or Assign removes the parameter.
  items_.push_back(std::make_unique<TParam>(name, dataType, paramType));
  return *items_.back();
}

TParam* TParams::FindParam(std::string_view name) {
  // Linear search; when names repeat, as ParseSQL creates them for a name used twice, the first in
  // order is returned.
  for (auto& p : items_)
    if (SameNameText(p->Name, name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) {
  TParam* p = FindParam(name);
  // DatabaseErrorFmt throws, so the dereference below runs only for a found parameter.
  if (p == nullptr) DatabaseErrorFmt(SParameterNotFound, {name});
  return *p;
}

void TParams::AssignValues(const TParams& source) {
  // Each target takes the first source of the same name; targets with no match keep their values,
  // and Name, ParamType, Precision and NumericScale are never copied.
  for (auto& p : items_)
    for (const auto& s : source.items_)
      if (SameNameText(p->Name, s->Name)) {
        p->DataType = s->DataType;
        p->Size = s->Size;
        // Writes value_ directly through friendship, so SetValue's type inference is bypassed and
        // Bound comes from the source.
        p->value_ = s->value_;
        p->Bound = s->Bound;
        break;
      }
}

void TParams::Assign(const TParams& source) {
  // Without this check, clearing items_ would destroy the source's parameters before they are
  // copied.
  if (&source == this) return;
  items_.clear();
  for (const auto& s : source.items_) {
    items_.push_back(std::make_unique<TParam>());
    items_.back()->Assign(*s);
  }
}

namespace {

bool IsNameByte(unsigned char c) {
  // Every byte from 0x80 up counts, so all bytes of a UTF-8 letter extend a name.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Copies s[i ..] up to and including the closing text, or to the end.
std::size_t CopyThrough(std::string_view s, std::size_t i, std::string_view close, std::string& out) {
  // With s = "'a:b' x", i = 1 and close "'", the quote is found at 4, "a:b'" is appended and 5 is
  // returned; with no closing text the rest of s is appended and s.size() returned.
  std::size_t end = s.find(close, i);
  end = end == std::string_view::npos ? s.size() : end + close.size();
  out.append(s.substr(i, end - i));
  return end;
}

}  // namespace

std::string TParams::ParseSQL(std::string_view sql, bool doCreate) {
  // Only doCreate clears the collection; without it the collection is left as it is and only the
  // rewritten text is returned.
  if (doCreate) Clear();
  std::string out;
  out.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'') {
      // append returns out, so the opening quote is written before CopyThrough copies the body and
      // the closing quote; in 'it''s' the doubled quote ends one span and at once starts another,
      // so the whole literal is still copied as text.
      i = CopyThrough(sql, i + 1, "'", out.append(1, c));
      continue;
    }
    if (c == '"') {
      i = CopyThrough(sql, i + 1, "\"", out.append(1, c));
      continue;
    }
    if (c == '[') {
      i = CopyThrough(sql, i + 1, "]", out.append(1, c));
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      i = CopyThrough(sql, i + 2, "*/", out.append("/*"));
      continue;
    }
    if (c != ':') {
      out.push_back(c);
      ++i;
      continue;
    }
    // "::" writes one colon and advances past both, so "a::b" becomes "a:b".
    if (i + 1 < sql.size() && sql[i + 1] == ':') {
      out.push_back(':');
      i += 2;
      continue;
    }
    std::string name;
    std::size_t next = i + 1;
    // A quoted name runs to the next matching quote, with no escape for a doubled quote: :"my id"
    // gives the name my id.
    if (next < sql.size() && (sql[next] == '"' || sql[next] == '\'')) {
      std::size_t close = sql.find(sql[next], next + 1);
      if (close == std::string_view::npos) {
        // An unclosed quoted name is text, not a parameter.
        out.append(sql.substr(i));
        break;
      }
      name = std::string(sql.substr(next + 1, close - next - 1));
      next = close + 1;
    } else {
      while (next < sql.size() && IsNameByte(static_cast<unsigned char>(sql[next]))) ++next;
      name = std::string(sql.substr(i + 1, next - i - 1));
      // A colon followed by no name byte, as in ": x", is written as text, and scanning resumes
      // after it.
      if (name.empty()) {
        out.push_back(':');
        ++i;
        continue;
      }
    }
    // Each occurrence emits one marker and, with doCreate, one new parameter, so ":a + :a" becomes
    // "? + ?" with two parameters named a.
    out.push_back('?');
    if (doCreate) CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
    i = next;
  }
  return out;
}

}  // namespace lumora
