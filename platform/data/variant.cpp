/*
 * Implements the conversions of Variant. Each As... reader switches on the stored kind and reads
 * the one field that kind uses: int_ for Boolean, integers and currency, double_ for double and
 * date-time, text_ for string and bytes, and array_ for arrays. It then converts the value or
 * raises. Strings are read through the framework's TryStrTo... parsers and written through
 * FloatToStr, CurrToStr and DateTimeToStr. A kind with no conversion ends in CannotConvert, which
 * names both kinds. A value of a convertible kind that does not fit raises the reader's own
 * message instead. AsType builds a new Variant from these readers and recurses into arrays.
 */
#include "platform/data/variant.h"

#include <cmath>
#include <limits>

#include "platform/data/convert_error.h"
#include "platform/data/format_settings.h"
#include "platform/data/utf8_text.h"

namespace lumora {

namespace {

// Wraps text in single quotes for error messages, so abc becomes 'abc'.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Rounds half to even, as the platform's integer conversion of a float
// does; false for a value outside the range.
bool RoundToInt64(double value, std::int64_t& out) {
  if (!std::isfinite(value)) return false;
  // nearbyint follows the current rounding mode, which rounds to nearest with ties to even by
  // default: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  double r = std::nearbyint(value);
  // The bounds are plus and minus 2^63. The upper one is exclusive because 2^63 itself does not
  // fit in int64_t, while -2^63 does.
  if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) return false;
  out = static_cast<std::int64_t>(r);
  return true;
}

}  // namespace

const char* VarTypeName(TVarType type) {
  switch (type) {
    case TVarType::varNull: return "Null";
    case TVarType::varBoolean: return "Boolean";
    case TVarType::varInteger: return "Integer";
    case TVarType::varInt64: return "Int64";
    case TVarType::varDouble: return "Double";
    case TVarType::varCurrency: return "Currency";
    case TVarType::varString: return "String";
    case TVarType::varDate: return "Date";
    case TVarType::varBytes: return "Bytes";
    case TVarType::varArray: return "Array";
  }
  // Reached only for a TVarType value outside the named enumerators.
  return "Unknown";
}

Variant Variant::FromCurrency(std::int64_t currency) {
  Variant v;
  v.type_ = TVarType::varCurrency;
  v.int_ = currency;
  return v;
}

Variant Variant::FromDateTime(TDateTime value) {
  Variant v;
  v.type_ = TVarType::varDate;
  v.double_ = value;
  return v;
}

Variant Variant::FromBytes(std::string_view bytes) {
  Variant v;
  v.type_ = TVarType::varBytes;
  v.text_ = std::string(bytes);
  return v;
}

// Reads the vector's bytes as chars and stores them in text_, as the string_view overload does.
Variant Variant::FromBytes(const std::vector<std::uint8_t>& bytes) {
  return FromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Builds the message from the stored kind and the requested one, so every refused conversion names
// both kinds.
void Variant::CannotConvert(TVarType to) const {
  RaiseConvertError(std::string("Could not convert variant of type (") + VarTypeName(type_) +
                    ") into type (" + VarTypeName(to) + ")");
}

// A string reads "True" or "False" in any case first, then as a number: "0.0" gives false and "2"
// gives true. Any other text raises.
bool Variant::AsBoolean() const {
  switch (type_) {
    case TVarType::varBoolean:
    case TVarType::varInteger:
    case TVarType::varInt64:
    case TVarType::varCurrency: return int_ != 0;
    case TVarType::varDouble:
    case TVarType::varDate: return double_ != 0;
    case TVarType::varString: {
      if (SameNameText(text_, "True")) return true;
      if (SameNameText(text_, "False")) return false;
      double d;
      if (TryStrToFloat(text_, d)) return d != 0;
      RaiseConvertError(Quoted(text_) + " is not a valid boolean value");
    }
    default: CannotConvert(TVarType::varBoolean);
  }
}

std::int64_t Variant::AsInt64() const {
  std::int64_t out;
  switch (type_) {
    case TVarType::varBoolean:
    case TVarType::varInteger:
    case TVarType::varInt64: return int_;
    case TVarType::varCurrency: {
      // Currency to integer rounds half to even like a float would.
      std::int64_t q = int_ / 10000, r = int_ % 10000;
      // Division truncates toward zero, so q and r share the sign of int_. 25000 (2.5) gives q=2,
      // r=5000 and stays 2, while 35000 gives q=3 and rounds to 4. The next line mirrors this for
      // negatives: -35000 gives q=-3, r=-5000 and becomes -4.
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      if (r < -5000 || (r == -5000 && (q & 1))) --q;
      return q;
    }
    case TVarType::varDouble:
    case TVarType::varDate:
      if (RoundToInt64(double_, out)) return out;
      RaiseConvertError(FloatToStr(double_) + " is not a valid integer value");
    case TVarType::varString:
      if (TryStrToInt64(text_, out)) return out;
      RaiseConvertError(Quoted(text_) + " is not a valid integer value");
    default: CannotConvert(TVarType::varInt64);
  }
}

// These kinds are refused here first, so the error names Integer rather than the Int64 that
// AsInt64 would report.
std::int32_t Variant::AsInteger() const {
  if (type_ == TVarType::varNull || type_ == TVarType::varArray || type_ == TVarType::varBytes)
    CannotConvert(TVarType::varInteger);
  std::int64_t v = AsInt64();
  // The 64-bit result must fit in 32 bits; an Int64 of 3000000000, for example, raises.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    RaiseConvertError(std::to_string(v) + " is not a valid integer value");
  return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const {
  switch (type_) {
    case TVarType::varBoolean:
    case TVarType::varInteger:
    case TVarType::varInt64: return static_cast<double>(int_);
    // Currency counts 1/10,000 units, so 12345 reads as 1.2345.
    case TVarType::varCurrency: return static_cast<double>(int_) / 10000.0;
    case TVarType::varDouble:
    case TVarType::varDate: return double_;
    case TVarType::varString: {
      double d;
      if (TryStrToFloat(text_, d)) return d;
      RaiseConvertError(Quoted(text_) + " is not a valid floating point value");
    }
    default: CannotConvert(TVarType::varDouble);
  }
}

std::int64_t Variant::AsCurrency() const {
  switch (type_) {
    case TVarType::varBoolean:
    case TVarType::varInteger:
    case TVarType::varInt64:
      // The range check keeps the multiplication below from overflowing. For example, 7 becomes
      // 70000.
      if (int_ > INT64_MAX / 10000 || int_ < INT64_MIN / 10000)
        RaiseConvertError(std::to_string(int_) + " is not a valid currency value");
      return int_ * 10000;
    case TVarType::varCurrency: return int_;
    case TVarType::varDouble:
    case TVarType::varDate: {
      // The value is scaled and then rounded half away from zero: 1.23456 becomes 12345.6 and then
      // 12346. RoundToInt64 then only checks the range, since the value is already whole.
      double scaled = std::round(double_ * 10000.0);
      std::int64_t out;
      if (RoundToInt64(scaled, out)) return out;
      RaiseConvertError(FloatToStr(double_) + " is not a valid currency value");
    }
    case TVarType::varString: {
      std::int64_t out;
      if (TryStrToCurr(text_, out)) return out;
      RaiseConvertError(Quoted(text_) + " is not a valid currency value");
    }
    default: CannotConvert(TVarType::varCurrency);
  }
}

std::string Variant::AsString() const {
  switch (type_) {
    // Writes the same words that AsBoolean reads back.
    case TVarType::varBoolean: return int_ ? "True" : "False";
    case TVarType::varInteger:
    case TVarType::varInt64: return std::to_string(int_);
    case TVarType::varCurrency: return CurrToStr(int_);
    case TVarType::varDouble: return FloatToStr(double_);
    case TVarType::varDate: return DateTimeToStr(double_);
    case TVarType::varString:
    case TVarType::varBytes: return text_;
    default: CannotConvert(TVarType::varString);
  }
}

// Only date, double, the two integer kinds, currency and string are read here; a Boolean ends in
// CannotConvert.
TDateTime Variant::AsDateTime() const {
  switch (type_) {
    case TVarType::varDate:
    case TVarType::varDouble: return double_;
    case TVarType::varInteger:
    case TVarType::varInt64: return static_cast<double>(int_);
    case TVarType::varCurrency: return static_cast<double>(int_) / 10000.0;
    case TVarType::varString: {
      TDateTime value;
      if (TryStrToDateTime(text_, value)) return value;
      RaiseConvertError(Quoted(text_) + " is not a valid date and time");
    }
    default: CannotConvert(TVarType::varDate);
  }
}

std::string Variant::AsBytes() const {
  // A string's UTF-8 bytes come back unchanged, the same as a bytes value's.
  if (type_ == TVarType::varBytes || type_ == TVarType::varString) return text_;
  CannotConvert(TVarType::varBytes);
}

int Variant::ArrayCount() const {
  if (type_ != TVarType::varArray) CannotConvert(TVarType::varArray);
  return static_cast<int>(array_.size());
}

const Variant& Variant::operator[](int index) const {
  if (type_ != TVarType::varArray) CannotConvert(TVarType::varArray);
  // Indices are 0-based; a negative index or one at or past the count raises rather than reading
  // outside array_.
  if (index < 0 || index >= static_cast<int>(array_.size()))
    RaiseConvertError("Variant array index out of bounds");
  return array_[index];
}

const std::vector<Variant>& Variant::Elements() const {
  if (type_ != TVarType::varArray) CannotConvert(TVarType::varArray);
  return array_;
}

bool Variant::operator==(const Variant& other) const {
  // Kinds must match, so Integer 1 and Int64 1 are not equal.
  if (type_ != other.type_) return false;
  switch (type_) {
    case TVarType::varNull: return true;
    case TVarType::varDouble:
    case TVarType::varDate: return double_ == other.double_;
    case TVarType::varString:
    case TVarType::varBytes: return text_ == other.text_;
    case TVarType::varArray: return array_ == other.array_;
    // Boolean, both integer kinds and currency all keep their value in int_.
    default: return int_ == other.int_;
  }
}

Variant Variant::AsType(TVarType type) const {
  // Null and same-kind requests return a copy of this value without any conversion.
  if (IsNull() || type == type_) return *this;
  if (type_ == TVarType::varArray) {
    std::vector<Variant> converted;
    converted.reserve(array_.size());
    // Each element converts on its own, so nested arrays recurse. An element that cannot convert
    // raises for the whole array.
    for (const Variant& e : array_) converted.push_back(e.AsType(type));
    return Variant(std::move(converted));
  }
  switch (type) {
    case TVarType::varNull: return Variant();
    case TVarType::varBoolean: return Variant(AsBoolean());
    case TVarType::varInteger: return Variant(static_cast<int>(AsInteger()));
    case TVarType::varInt64: return Variant(AsInt64());
    case TVarType::varDouble: return Variant(AsDouble());
    case TVarType::varCurrency: return FromCurrency(AsCurrency());
    case TVarType::varString: return Variant(AsString());
    case TVarType::varDate: return FromDateTime(AsDateTime());
    case TVarType::varBytes: return FromBytes(AsBytes());
    // A value that is not an array cannot become one.
    case TVarType::varArray: CannotConvert(type);
  }
  // Reached only for a type value outside the named enumerators.
  CannotConvert(type);
}

// Returns a copy of def only when v is null; any other kind, even an empty string, is kept.
Variant VarToDefault(const Variant& v, const Variant& def) { return v.IsNull() ? def : v; }

}  // namespace lumora
