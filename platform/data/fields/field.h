#pragma once
// TField: one column of a dataset's current record, read and written in
// typed forms over the native value the dataset keeps (fields/field_type.h
// gives the native forms). A field belongs to one dataset; data fields are
// bound by name to a field definition, calculated and lookup fields live in
// the dataset's calculated-field area.
//
// Reading: GetData asks the dataset for the native value of the record of
// its current state (false for null). While OnValidate runs, the field
// reads the value being assigned instead.
// Writing: SetData hands the native value (none for null) to the dataset,
// which checks its state, calls Validate, stores the value and, outside the
// calculate, filter and new-value states, sends a field change (the field's
// OnChange and the data links).
//
// A null value reads as "" , 0, False or day 0 through the As... readers
// and as a null Variant through AsVariant/Value.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/data/component.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field_type.h"
#include "platform/data/variant.h"

namespace lumora {

class TDataSet;
class TField;

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, std::string& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const std::string& Text)>;

class TField : public TComponent {
 public:
  TField(TComponent* AOwner, TFieldType dataType);
  ~TField() override;

  TDataSet* DataSet() const { return dataSet_; }
  // Moves the field into the dataset's Fields (out of its old one); both
  // datasets must be closed.
  void SetDataSet(TDataSet* dataSet);

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  int FieldNo() const { return fieldNo_; }
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  void SetSize(int size);
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return fieldKind_ == TFieldKind::fkCalculated; }
  bool Lookup() const { return fieldKind_ == TFieldKind::fkLookup; }
  // Bytes of the native value.
  virtual int DataSize() const { return NativeDataSize(dataType_, size_); }
  bool IsBlob() const { return IsBlobType(dataType_); }

  const std::string& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(const std::string& label);
  // The display label, or the field name without one.
  const std::string& DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth(); }
  void SetDisplayWidth(int width);
  TAlignment Alignment = TAlignment::taLeftJustify;
  bool ReadOnly = false;
  bool Visible = true;
  bool Required = false;
  std::string Origin;
  // Whether the field is one of the current index's (the dataset answers).
  bool IsIndexField() const;
  // True when the dataset may write the field now.
  bool CanModify() const;

  // Lookup fields: the key fields of this dataset, the dataset looked in,
  // its key fields and the field whose value is shown.
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* dataSet);
  std::string KeyFields;
  std::string LookupKeyFields;
  std::string LookupResultField;

  // Place of the value in the calculated-field area (its null byte first);
  // set when the dataset binds its fields.
  int Offset() const { return offset_; }

  bool IsNull() const;
  void Clear();
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);
  // Calls OnValidate with the value about to be stored readable through
  // the field.
  void Validate(const void* buffer);
  // Notifies OnChange; the dataset calls it after a value changed.
  void Change();
  // Asks the controls to focus the control showing this field.
  void FocusControl();

  std::string AsString() const { return GetAsString(); }
  void SetAsString(const std::string& value) { SetAsStringValue(value); }
  std::int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(std::int32_t value) { SetAsIntegerValue(value); }
  std::int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(std::int64_t value) { SetAsLargeIntValue(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  // Currency: the value x 10,000.
  std::int64_t AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(std::int64_t value) { SetAsCurrencyValue(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
  Variant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const Variant& value) { SetAsVariantValue(value); }
  Variant Value() const { return GetAsVariant(); }
  void SetValue(const Variant& value) { SetAsVariantValue(value); }

  // The value as it was before editing, as it is in the record being
  // edited, and as it is stored now (the dataset's old-value, new-value and
  // current-value states).
  Variant OldValue() const;
  Variant NewValue() const;
  void SetNewValue(const Variant& value);
  Variant CurValue() const;

  // The text to show or to edit: OnGetText's, else AsString. SetText goes
  // through OnSetText when assigned, else SetAsString.
  std::string Text() const { return GetTextValue(false); }
  std::string DisplayText() const { return GetTextValue(true); }
  void SetText(const std::string& text);

  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The typed readers and writers; the base converts through AsVariant,
  // null reading as the kind's empty value.
  virtual std::string GetAsString() const;
  virtual void SetAsStringValue(const std::string& value);
  virtual std::int32_t GetAsInteger() const;
  virtual void SetAsIntegerValue(std::int32_t value);
  virtual std::int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(std::int64_t value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double value);
  virtual std::int64_t GetAsCurrency() const;
  virtual void SetAsCurrencyValue(std::int64_t value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime value);
  virtual Variant GetAsVariant() const = 0;
  // A null variant clears the field.
  virtual void SetAsVariantValue(const Variant& value) = 0;
  virtual int DefaultDisplayWidth() const { return 10; }

  // For the typed classes: raises "'%s' is not a valid value for field '%s'".
  [[noreturn]] void InvalidValue(const std::string& text) const;
  // Raises the range error unless min <= value <= max.
  void CheckRange(double value, double min, double max) const;
  void CheckInactive() const;

  int size_ = 0;

 private:
  friend class TDataSet;
  std::string GetTextValue(bool display) const;

  TDataSet* dataSet_ = nullptr;
  TDataSet* lookupDataSet_ = nullptr;
  std::string fieldName_;
  std::string displayLabel_;
  TFieldType dataType_;
  TFieldKind fieldKind_ = TFieldKind::fkData;
  int fieldNo_ = 0;
  int offset_ = 0;
  int displayWidth_ = 0;
  const void* validating_ = nullptr;  // the value OnValidate sees
  bool validatingNull_ = false;
};

// A field of the class that holds the type (TStringField for ftString ...),
// owned by owner; none for a type without a field class.
TField* CreateFieldOfType(TFieldType type, TComponent* owner);

}  // namespace lumora
