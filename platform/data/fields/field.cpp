/*
 * Implements the base field, a component attached to at most one dataset, whose reads and writes
 * go to that dataset's GetFieldData and SetFieldData. Structural setters call CheckInactive first,
 * and each change of dataset or layout is reported through DataEvent. While Validate runs, GetData
 * serves the buffer under validation instead of the dataset, so OnValidate handlers see the
 * proposed value. The typed base readers and writers convert through GetAsVariant and
 * SetAsVariantValue, and CreateFieldOfType picks the field class for a data type.
 */
#include "platform/data/fields/field.h"

#include <cmath>
#include <cstring>

#include "platform/data/database_error.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field_types.h"
#include "platform/data/format_settings.h"

namespace lumora {

TField::TField(TComponent* AOwner, TFieldType dataType) : TComponent(AOwner), dataType_(dataType) {}

TField::~TField() {
  // The field leaves its dataset's field list and drops the free notification on its lookup
  // dataset, so neither keeps a pointer to it.
  BeginDestroy();
  if (dataSet_ != nullptr) {
    dataSet_->Fields().Remove(this);
    dataSet_ = nullptr;
  }
  if (lookupDataSet_ != nullptr) RemoveFreeNotification(lookupDataSet_);
}

void TField::CheckInactive() const {
  if (dataSet_ != nullptr && dataSet_->Active()) DatabaseError(SDataSetOpen);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Every check runs before anything changes: both datasets must be closed and the new one must
  // not already hold this name, so a failure leaves the field where it was.
  CheckInactive();
  if (dataSet != nullptr && dataSet->Active()) DatabaseError(SDataSetOpen);
  if (dataSet != nullptr && !fieldName_.empty() && dataSet->FindField(fieldName_) != nullptr)
    DatabaseErrorFmt(SDuplicateFieldName, {fieldName_});
  if (dataSet_ != nullptr) {
    dataSet_->Fields().Remove(this);
    // Each DataEvent follows its own list change, so listeners see the updated field list.
    dataSet_->DataEvent(TDataEvent::deFieldListChange, 0);
  }
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) {
    dataSet_->Fields().Add(this);
    dataSet_->DataEvent(TDataEvent::deFieldListChange, 0);
  }
}

void TField::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  CheckInactive();
  if (dataSet_ != nullptr) {
    TField* same = dataSet_->FindField(name);
    // The field itself is excluded, so only a different field of the same name is rejected.
    if (same != nullptr && same != this) DatabaseErrorFmt(SDuplicateFieldName, {name});
  }
  fieldName_ = name;
}

void TField::SetSize(int size) {
  CheckInactive();
  // Negative sizes are stored as 0.
  size_ = size < 0 ? 0 : size;
}

void TField::SetFieldKind(TFieldKind kind) {
  CheckInactive();
  fieldKind_ = kind;
}

void TField::SetDisplayLabel(const std::string& label) {
  // A label equal to the field name is stored empty.
  displayLabel_ = label == fieldName_ ? std::string() : label;
  if (dataSet_ != nullptr) dataSet_->DataEvent(TDataEvent::deLayoutChange, 0);
}

void TField::SetDisplayWidth(int width) {
  displayWidth_ = width;
  if (dataSet_ != nullptr) dataSet_->DataEvent(TDataEvent::deLayoutChange, 0);
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  CheckInactive();
  // The free notification is kept only on the current lookup dataset, so Notification can clear
  // the pointer when that dataset is removed.
  if (lookupDataSet_ != nullptr) RemoveFreeNotification(lookupDataSet_);
  lookupDataSet_ = dataSet;
  if (lookupDataSet_ != nullptr) FreeNotification(lookupDataSet_);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == lookupDataSet_) lookupDataSet_ = nullptr;
}

bool TField::IsIndexField() const {
  // Only data fields of an attached dataset qualify, and the dataset decides which of them are
  // index fields.
  return dataSet_ != nullptr && fieldKind_ == TFieldKind::fkData && dataSet_->GetIsIndexField(const_cast<TField*>(this));
}

bool TField::CanModify() const {
  if (ReadOnly || dataSet_ == nullptr || !dataSet_->Active()) return false;
  // Lookup fields are never modifiable; for other fields the dataset's CanModify decides.
  if (fieldKind_ == TFieldKind::fkLookup) return false;
  return dataSet_->CanModify();
}

bool TField::GetData(void* buffer) const {
  // During Validate the proposed value is copied from validating_ (DataSize bytes) instead of the
  // dataset; a null proposal reads as null, and a null buffer only asks whether a value exists.
  if (validating_ != nullptr || validatingNull_) {
    if (validatingNull_) return false;
    if (buffer != nullptr) std::memcpy(buffer, validating_, DataSize());
    return true;
  }
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  dataSet_->SetFieldData(this, buffer);
}

// GetData with no buffer only reports presence, so IsNull copies no data.
bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

void TField::Validate(const void* buffer) {
  // With no handler, GetData is never redirected.
  if (!OnValidate) return;
  // Both members are reset on every exit; the catch clears them before rethrowing, so a failed
  // validation leaves GetData reading the dataset again.
  validating_ = buffer;
  validatingNull_ = buffer == nullptr;
  try {
    OnValidate(this);
  } catch (...) {
    validating_ = nullptr;
    validatingNull_ = false;
    throw;
  }
  validating_ = nullptr;
  validatingNull_ = false;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  if (dataSet_ != nullptr && dataSet_->Active())
    dataSet_->DataEvent(TDataEvent::deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

std::string TField::GetTextValue(bool display) const {
  std::string text;
  // An OnGetText handler replaces the default text completely; display reaches only the handler,
  // and the default is GetAsString either way.
  if (OnGetText) {
    OnGetText(const_cast<TField*>(this), text, display);
    return text;
  }
  return GetAsString();
}

Variant TField::OldValue() const {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  // Old, new and current values are read from the dataset in the matching state, and all three
  // need an attached dataset.
  return dataSet_->GetStateFieldValue(TDataSetState::dsOldValue, const_cast<TField*>(this));
}

Variant TField::NewValue() const {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  return dataSet_->GetStateFieldValue(TDataSetState::dsNewValue, const_cast<TField*>(this));
}

void TField::SetNewValue(const Variant& value) {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  dataSet_->SetStateFieldValue(TDataSetState::dsNewValue, this, value);
}

Variant TField::CurValue() const {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  return dataSet_->GetStateFieldValue(TDataSetState::dsCurValue, const_cast<TField*>(this));
}

void TField::SetText(const std::string& text) {
  if (OnSetText)
    OnSetText(this, text);
  else
    SetAsStringValue(text);
}

void TField::InvalidValue(const std::string& text) const {
  DatabaseErrorFmt(SInvalidFieldValue, {text, DisplayName()});
}

void TField::CheckRange(double value, double min, double max) const {
  // Bounds are inclusive: 300 against -128 to 127 raises SFieldRangeError with the value, display
  // name, minimum and maximum.
  if (value < min || value > max)
    DatabaseErrorFmt(SFieldRangeError,
                     {FloatToStr(value), DisplayName(), FloatToStr(min), FloatToStr(max)});
}

// The base readers and writers go through the variant form.
std::string TField::GetAsString() const {
  Variant v = GetAsVariant();
  // A null variant gives the type's default in each reader below: empty text, 0, false or day 0.
  return v.IsNull() ? std::string() : v.AsString();
}
void TField::SetAsStringValue(const std::string& value) { SetAsVariantValue(Variant(value)); }
std::int32_t TField::GetAsInteger() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsInteger();
}
void TField::SetAsIntegerValue(std::int32_t value) { SetAsVariantValue(Variant(static_cast<int>(value))); }
std::int64_t TField::GetAsLargeInt() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsInt64();
}
void TField::SetAsLargeIntValue(std::int64_t value) { SetAsVariantValue(Variant(value)); }
double TField::GetAsFloat() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsDouble();
}
void TField::SetAsFloatValue(double value) { SetAsVariantValue(Variant(value)); }
std::int64_t TField::GetAsCurrency() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsCurrency();
}
void TField::SetAsCurrencyValue(std::int64_t value) { SetAsVariantValue(Variant::FromCurrency(value)); }
bool TField::GetAsBoolean() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? false : v.AsBoolean();
}
void TField::SetAsBooleanValue(bool value) { SetAsVariantValue(Variant(value)); }
TDateTime TField::GetAsDateTime() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsDateTime();
}
void TField::SetAsDateTimeValue(TDateTime value) { SetAsVariantValue(Variant::FromDateTime(value)); }

TField* CreateFieldOfType(TFieldType type, TComponent* owner) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    // All four string kinds share TStringField, which receives the exact type; the blob kinds
    // below share TBlobField the same way.
    case TFieldType::ftGuid: return new TStringField(owner, type);
    case TFieldType::ftSmallint: return new TSmallintField(owner);
    case TFieldType::ftInteger: return new TIntegerField(owner);
    case TFieldType::ftWord: return new TWordField(owner);
    case TFieldType::ftAutoInc: return new TAutoIncField(owner);
    case TFieldType::ftLargeint: return new TLargeintField(owner);
    case TFieldType::ftBoolean: return new TBooleanField(owner);
    case TFieldType::ftFloat: return new TFloatField(owner);
    case TFieldType::ftCurrency: return new TCurrencyField(owner);
    case TFieldType::ftBCD: return new TBCDField(owner);
    case TFieldType::ftDate: return new TDateField(owner);
    case TFieldType::ftTime: return new TTimeField(owner);
    case TFieldType::ftDateTime: return new TDateTimeField(owner);
    case TFieldType::ftBytes: return new TBytesField(owner);
    case TFieldType::ftVarBytes: return new TVarBytesField(owner);
    case TFieldType::ftMemo: return new TMemoField(owner);
    case TFieldType::ftGraphic: return new TGraphicField(owner);
    case TFieldType::ftBlob:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob: return new TBlobField(owner, type);
    // Any other type yields nullptr, so callers must check the result.
    default: return nullptr;
  }
}

}  // namespace lumora
