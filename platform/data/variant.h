#pragma once
// Variant: a value of one of the framework's kinds, converted on demand.
//
// Kinds: null, Boolean, 32- and 64-bit integers, double, currency (a signed
// 64-bit count of 1/10,000), UTF-8 string, date-time (TDateTime), bytes and
// an array of variants. The As... readers convert; a value that cannot take
// the asked form raises EConvertError: "Could not convert variant of type
// (String) into type (Integer)" for kinds that do not convert (null among
// them), and the reader's text ("'abc' is not a valid integer value") for a
// string that does not read. Strings read and write numbers and dates
// through the framework's format settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/date_time.h"

namespace lumora {

enum class TVarType {
  varNull,
  varBoolean,
  varInteger,
  varInt64,
  varDouble,
  varCurrency,
  varString,
  varDate,
  varBytes,
  varArray
};

// The kind's name as conversion errors give it ("Null", "Integer" ...).
const char* VarTypeName(TVarType type);

class Variant {
 public:
  Variant() = default;  // null
  Variant(bool value) : type_(TVarType::varBoolean), int_(value) {}
  Variant(int value) : type_(TVarType::varInteger), int_(value) {}
  Variant(std::int64_t value) : type_(TVarType::varInt64), int_(value) {}
  Variant(double value) : type_(TVarType::varDouble), double_(value) {}
  Variant(const char* value) : type_(TVarType::varString), text_(value) {}
  Variant(std::string value) : type_(TVarType::varString), text_(std::move(value)) {}
  Variant(std::string_view value) : type_(TVarType::varString), text_(value) {}
  Variant(std::vector<Variant> elements) : type_(TVarType::varArray), array_(std::move(elements)) {}

  static Variant Null() { return Variant(); }
  static Variant FromCurrency(std::int64_t currency);
  static Variant FromDateTime(TDateTime value);
  static Variant FromBytes(std::string_view bytes);
  static Variant FromBytes(const std::vector<std::uint8_t>& bytes);

  TVarType Type() const { return type_; }
  bool IsNull() const { return type_ == TVarType::varNull; }
  bool IsArray() const { return type_ == TVarType::varArray; }

  bool AsBoolean() const;
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  std::int64_t AsCurrency() const;
  std::string AsString() const;
  TDateTime AsDateTime() const;
  // The raw bytes of a bytes value, the UTF-8 bytes of a string.
  std::string AsBytes() const;

  // Array access; EConvertError for a value that is not an array.
  int ArrayCount() const;
  const Variant& operator[](int index) const;
  const std::vector<Variant>& Elements() const;

  // Same kind and same value (arrays element by element); null equals null.
  bool operator==(const Variant& other) const;

  // This value converted to the kind (null stays null; an array converts
  // element by element).
  Variant AsType(TVarType type) const;

 private:
  [[noreturn]] void CannotConvert(TVarType to) const;

  TVarType type_ = TVarType::varNull;
  std::int64_t int_ = 0;  // Boolean, integers, currency
  double double_ = 0;     // double, date-time
  std::string text_;      // string, bytes
  std::vector<Variant> array_;
};

// The value of v, or def when v is null.
Variant VarToDefault(const Variant& v, const Variant& def);

}  // namespace lumora
