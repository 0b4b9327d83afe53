#pragma once
// Parameters of a statement: TParam holds one named value with its data
// type, TParams the collection in order of appearance, and ParseSQL turns
// a statement's named parameters (":name") into positional markers ("?").
//
// A value set through a typed setter takes that setter's data type; one
// set as a Variant keeps the parameter's data type, or takes the variant's
// kind when the type is still unknown. Setting any value marks the
// parameter Bound. GetData writes the native form of the data type (the
// forms of fields/field_type.h; BLOB kinds and strings write their bytes,
// strings with their terminating zero).
//
// Names compare without regard to case through the simple case mapping.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/bcd.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field_type.h"
#include "platform/data/variant.h"

namespace lumora {

class TField;

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam() = default;
  TParam(std::string name, TFieldType dataType, TParamType paramType)
      : Name(std::move(name)), DataType(dataType), ParamType(paramType) {}

  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  TParamType ParamType = TParamType::ptUnknown;
  bool Bound = false;
  int Size = 0;
  int Precision = 0;
  int NumericScale = 0;

  const Variant& Value() const { return value_; }
  void SetValue(const Variant& value);
  bool IsNull() const { return value_.IsNull(); }
  // A null value; the parameter stays bound.
  void Clear();

  void SetAsString(const std::string& value);
  void SetAsMemo(const std::string& value);
  void SetAsBlob(const std::string& bytes);
  void SetAsBytes(const std::string& bytes);
  void SetAsSmallInt(std::int32_t value);
  void SetAsWord(std::int32_t value);
  void SetAsInteger(std::int32_t value);
  void SetAsLargeInt(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(std::int64_t value);  // value x 10,000
  void SetAsBCD(std::int64_t value);       // value x 10,000
  void SetAsBoolean(bool value);
  void SetAsDate(TDateTime value);
  void SetAsTime(TDateTime value);
  void SetAsDateTime(TDateTime value);

  // Null reads as "", 0, False or day 0.
  std::string AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  std::int64_t AsCurrency() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;

  // Takes the field's name, data type and value.
  void AssignField(TField* field);
  // Takes the field's data type and the value given.
  void AssignFieldValue(TField* field, const Variant& value);
  // Copies name, types, value and bound mark.
  void Assign(const TParam& other);

  // Bytes of the native form of the value (0 for null).
  int GetDataSize() const;
  // Writes the native form (GetDataSize bytes) into buffer.
  void GetData(void* buffer) const;

 private:
  friend class TParams;
  Variant value_;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TParam& operator[](int index) { return *items_.at(index); }
  const TParam& operator[](int index) const { return *items_.at(index); }
  TParam& CreateParam(TFieldType dataType, const std::string& name, TParamType paramType);
  void Clear() { items_.clear(); }
  // The first parameter of that name, or none.
  TParam* FindParam(std::string_view name);
  // The same, raising EDatabaseError "Parameter '%s' not found".
  TParam& ParamByName(std::string_view name);
  // For each parameter of this collection, copies the value, data type and
  // bound mark of the first parameter of the same name in source.
  void AssignValues(const TParams& source);
  // Makes this collection a copy of source.
  void Assign(const TParams& source);

  // The statement with every parameter replaced by "?". With doCreate the
  // collection is cleared and gets one input parameter per occurrence, in
  // order (a name used twice gives two). A colon inside a quoted literal,
  // a double-quoted or bracketed name or a /* */ comment is text; "::" is
  // one colon; a colon followed by no name byte stays. A name runs over
  // letters, digits, "_" and bytes from 0x80, or is quoted (:"my id").
  std::string ParseSQL(std::string_view sql, bool doCreate);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace lumora
