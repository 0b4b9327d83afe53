#pragma once
// One field class per field type that a dataset's definitions produce.
// Each reads and writes its native form (fields/field_type.h) and converts
// to and from the typed forms; texts of numbers and dates follow the
// framework's format settings.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/bcd.h"
#include "platform/data/fields/field.h"

namespace lumora {

class TStream;

// Strings of at most Size bytes (default 20): a longer text is cut back to
// the start of a UTF-8 sequence. Fixed-length, wide and GUID strings use
// this class too, with their own DataType.
class TStringField : public TField {
 public:
  explicit TStringField(TComponent* AOwner, TFieldType dataType = TFieldType::ftString);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  Variant GetAsVariant() const override;
  void SetAsVariantValue(const Variant& value) override;
  std::int32_t GetAsInteger() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  TDateTime GetAsDateTime() const override;
  int DefaultDisplayWidth() const override { return size_; }
};

// Integers of 16, 32 (also auto-increment), 16 unsigned and 64 bits.
class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* AOwner, TFieldType dataType = TFieldType::ftInteger);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  std::int32_t GetAsInteger() const override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t value) override;
  void SetAsIntegerValue(std::int32_t value) override { SetAsLargeIntValue(value); }
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void SetAsFloatValue(double value) override;
  Variant GetAsVariant() const override;
  void SetAsVariantValue(const Variant& value) override;
  int DefaultDisplayWidth() const override { return 11; }

 private:
  bool Read(std::int64_t& value) const;
  std::int64_t min_, max_;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, TFieldType::ftSmallint) {}
};
class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* AOwner) : TIntegerField(AOwner, TFieldType::ftWord) {}
};
class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner, TFieldType::ftAutoInc) {}
};
class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(TComponent* AOwner) : TIntegerField(AOwner, TFieldType::ftLargeint) {}
};

// Doubles; currency fields hold the value (not x 10,000) as a double too.
class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* AOwner, TFieldType dataType = TFieldType::ftFloat);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  std::int64_t GetAsCurrency() const override;
  void SetAsCurrencyValue(std::int64_t value) override;
  void SetAsIntegerValue(std::int32_t value) override { SetAsFloatValue(value); }
  void SetAsLargeIntValue(std::int64_t value) override { SetAsFloatValue(static_cast<double>(value)); }
  Variant GetAsVariant() const override;
  void SetAsVariantValue(const Variant& value) override;
  int DefaultDisplayWidth() const override { return 10; }

 private:
  bool Read(double& value) const;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* AOwner) : TFloatField(AOwner, TFieldType::ftCurrency) {}
};

// Binary-coded decimals; Size is the number of decimal places, Precision
// the number of digits (32 by default).
class TBCDField : public TField {
 public:
  explicit TBCDField(TComponent* AOwner);
  int Precision = 32;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  std::int64_t GetAsCurrency() const override;
  void SetAsCurrencyValue(std::int64_t value) override;
  void SetAsIntegerValue(std::int32_t value) override { SetAsCurrencyValue(std::int64_t{value} * 10000); }
  Variant GetAsVariant() const override;
  void SetAsVariantValue(const Variant& value) override;
  int DefaultDisplayWidth() const override { return Precision + 2; }

 private:
  bool Read(TBcd& value) const;
  void Store(TBcd value);
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* AOwner);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  Variant GetAsVariant() const override;
  void SetAsVariantValue(const Variant& value) override;
  int DefaultDisplayWidth() const override { return 5; }
};

// Dates, times and date-times; all read and write TDateTime.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* AOwner, TFieldType dataType = TFieldType::ftDateTime);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
  Variant GetAsVariant() const override;
  void SetAsVariantValue(const Variant& value) override;
  int DefaultDisplayWidth() const override { return 19; }

 private:
  bool Read(TDateTime& value) const;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* AOwner) : TDateTimeField(AOwner, TFieldType::ftDate) {}
};
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, TFieldType::ftTime) {}
};

// Size raw bytes (default 16); a shorter value is padded with zero bytes,
// a longer one cut.
class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* AOwner, TFieldType dataType = TFieldType::ftBytes);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  Variant GetAsVariant() const override;
  void SetAsVariantValue(const Variant& value) override;
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* AOwner) : TBytesField(AOwner, TFieldType::ftVarBytes) {}
};

// BLOB kinds: the value is read and written whole through the dataset's
// BLOB stream. Formatted memo, typed binary and the OLE and server kinds
// are BLOB fields of their own DataType.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* AOwner, TFieldType dataType = TFieldType::ftBlob);

  // The whole value; "" for null.
  std::string Bytes() const;
  void SetBytes(const std::string& bytes);
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  std::int64_t BlobSize() const;

 protected:
  std::string GetAsString() const override { return Bytes(); }
  void SetAsStringValue(const std::string& value) override { SetBytes(value); }
  Variant GetAsVariant() const override;
  void SetAsVariantValue(const Variant& value) override;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* AOwner) : TBlobField(AOwner, TFieldType::ftMemo) {}

 protected:
  Variant GetAsVariant() const override;
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* AOwner) : TBlobField(AOwner, TFieldType::ftGraphic) {}
};

}  // namespace lumora
