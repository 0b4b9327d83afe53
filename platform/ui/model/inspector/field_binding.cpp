/*
 * Binds one named field of the link's dataset to an editor. Reads (Text, Checked, Day) look the
 * field up afresh on each call and give nothing while the dataset is closed, lacks the field, or
 * browses an empty set. Writes go through EditableField, which puts the dataset in edit state
 * first. Each write, and UpdateData, holds writing_ while it runs, so RecordChanged ignores the
 * notices the binding's own change causes; changes made elsewhere to the bound field reach
 * OnChange.
 */
#include "platform/ui/model/inspector/field_binding.h"

#include "platform/data/database_error.h"
#include "platform/data/db_consts.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"

namespace lumora::ui {

// Byte-exact comparison: a stored value that differs even in case or spacing reads as unchecked.
bool IsMappedChecked(const CheckValues& map, const std::string& stored) { return stored == map.checked; }

FieldBinding::FieldBinding(TDataSource* source, std::string fieldName) : fieldName_(std::move(fieldName)) {
  SetDataSource(source);
}

FieldBinding::~FieldBinding() { SetDataSource(nullptr); }

void FieldBinding::SetFieldName(const std::string& name) {
  fieldName_ = name;
  // A new name points the editor at another field, so it is told to read again.
  if (OnChange) OnChange();
}

TField* FieldBinding::Field() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || fieldName_.empty()) return nullptr;
  return ds->FindField(fieldName_);
}

std::string FieldBinding::Text() const {
  TField* f = Field();
  TDataSet* ds = DataSet();
  // An empty dataset in browse state has no current record, so nothing is shown; while a record is
  // being inserted into an empty dataset its text is shown.
  if (!f || (ds->IsEmpty() && ds->State() == TDataSetState::dsBrowse)) return {};
  return f->AsString();
}

TField& FieldBinding::EditableField() {
  TField* f = Field();
  // The checks run in the order missing field, read-only, edit state, so the first that fails
  // decides the message.
  if (!f) DatabaseErrorFmt(SFieldNotFound, {fieldName_});
  if (ReadOnly || f->ReadOnly) DatabaseErrorFmt(SFieldReadOnly, {f->DisplayName()});
  TDataSet* ds = DataSet();
  if (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert) {
    // Edit may report success and still leave the state unchanged, so the state is checked again;
    // only dsEdit or dsInsert lets the value be set.
    if (!Edit() || (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert))
      DatabaseError(SNotEditing);
  }
  return *f;
}

namespace {
// Holds a flag for the length of a write, so the binding's own edit is not
// reported back to it as a record change.
struct FlagScope {
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  bool& flag_;
};
}  // namespace

void FieldBinding::Write(const std::string& text) {
  // Set before EditableField, so the record change caused by entering edit state is ignored as
  // well.
  FlagScope scope(writing_);
  EditableField().SetText(text);
}

bool FieldBinding::Checked(const CheckValues& map) const { return IsMappedChecked(map, Text()); }

void FieldBinding::WriteChecked(const CheckValues& map, bool checked) {
  FlagScope scope(writing_);
  EditableField().SetAsString(checked ? map.checked : map.unchecked);
}

bool FieldBinding::CanModify() const {
  TField* f = Field();
  return f && !ReadOnly && !f->ReadOnly;
}

bool FieldBinding::StartEdit() {
  if (!CanModify()) return false;
  TDataSet* ds = DataSet();
  if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert) return true;
  try {
    // The refusals EditableField raises become false here, for callers that only ask whether
    // typing may start.
    return Edit() && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
  } catch (const std::exception&) {
    return false;  // the dataset refused (a locked record, an empty table)
  }
}

std::optional<std::int32_t> FieldBinding::Day() const {
  TField* f = Field();
  TDataSet* ds = DataSet();
  if (!f || f->IsNull() || (ds->IsEmpty() && ds->State() == TDataSetState::dsBrowse)) return std::nullopt;
  std::int32_t day = 0, ms = 0;
  // The day is the date part of the field's date-time; the time part is dropped, and a value that
  // cannot be split also gives none.
  if (!DateTimeToParts(f->AsDateTime(), day, ms)) return std::nullopt;
  return day;
}

void FieldBinding::WriteDay(std::optional<std::int32_t> day) {
  FlagScope scope(writing_);
  // A day is written as midnight (ms 0), so a time stored before is lost; no day clears the field
  // to null.
  TField& f = EditableField();
  if (day)
    f.SetAsDateTime(DateTimeFromParts(*day, 0));
  else
    f.Clear();
}

void FieldBinding::UpdateData() {
  if (!OnUpdateData) return;
  // The writes OnUpdateData makes are not echoed back through OnChange.
  FlagScope scope(writing_);
  OnUpdateData();
}

bool FieldBinding::Post() {
  TDataSet* ds = DataSet();
  // Errors raised by the dataset's Post are not caught here.
  if (!ds || (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert)) return false;
  ds->Post();
  return true;
}

void FieldBinding::Cancel() {
  TDataSet* ds = DataSet();
  if (ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)) ds->Cancel();
}

void FieldBinding::RecordChanged(TField* field) {
  if (writing_) return;
  // A null field is passed on; only a change named for another field is filtered out.
  if (field && field->FieldName() != fieldName_) return;
  if (OnChange) OnChange();
}

void FieldBinding::ActiveChanged() {
  if (OnChange) OnChange();
}

}  // namespace lumora::ui
