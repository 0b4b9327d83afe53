// TMolvexDataSet: Locate and Lookup through the record search.
//
// A search takes the framework's temporary buffer as its search buffer.
// An index that serves the key fields (the dataset's own current index, or
// a lookup cursor a table offers) is searched with a key built from the
// values assigned to the key fields in the filter state; otherwise an
// expression of "=" comparisons joined by AND becomes a filter of the own
// cursor for the search, evaluated and served by indexes like any filter.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/molvex_dataset.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/filter.h"
#include "engine/support/data_types.h"
#include "engine/support/expression_clone.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/field_desc.h"
#include "engine/support/utf8_text.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"

namespace molvex {

using lumora::DatabaseErrorFmt;
using lumora::TDataSetState;
using lumora::TField;
using lumora::TFieldType;
using lumora::TRecordBuffer;
using lumora::Variant;

namespace {

bool IsStringField(const TField* field) {
  return field->DataType() == TFieldType::ftString || field->DataType() == TFieldType::ftFixedChar ||
         field->DataType() == TFieldType::ftWideString;
}

// The value of key field i: the single value for one field, else element i
// of the array (element 0 of an array for one field).
Variant KeyValue(const Variant& values, std::size_t i, std::size_t count) {
  if (count == 1 && !values.IsArray()) return values;
  return values[static_cast<int>(i)];
}

TExpToken* NewNode(std::uint8_t kind, std::uint8_t code, const std::string& text) {
  TExpToken* node = NewExpressionNode();
  node->Kind = kind;
  node->Code = code;
  node->Text = text;
  return node;
}

void Link(TExpToken* parent, TExpToken* left, TExpToken* right) {
  parent->Left = left;
  parent->Right = right;
  if (left) left->Parent = parent;
  if (right) right->Parent = parent;
}

void SetBooleanResult(TExpToken* node) {
  node->DataType = dtBoolean;
  node->ValueSize = static_cast<std::int32_t>(PhysicalSizeOfType(dtBoolean, 0));
}

}  // namespace

bool TMolvexDataSet::Locate(const std::string& keyFields, const Variant& keyValues, lumora::TLocateOptions options) {
  DoBeforeScroll();
  const bool found = LocateRecord(keyFields, keyValues, options, true);
  if (found) {
    Resync(lumora::rmExact | lumora::rmCenter);
    DoAfterScroll();
  }
  return found;
}

Variant TMolvexDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                               const std::string& resultFields) {
  Variant result;
  if (!LocateRecord(keyFields, keyValues, 0, false)) return result;
  // The found record is in the temporary buffer: its calculated fields
  // computed, its values read there.
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  try {
    CalculateFields(TempBuffer());
    result = FieldValues(resultFields);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return result;
}

bool TMolvexDataSet::CursorFitsKeys(const std::vector<TField*>& fields, bool caseInsensitive) const {
  if (static_cast<int>(fields.size()) > indexFieldCount_) return false;
  bool stringKey = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]->FieldNo() != indexFields_[i]) return false;
    if (IsStringField(fields[i])) stringKey = true;
  }
  return !stringKey || keyCaseInsensitive_ == caseInsensitive;
}

bool TMolvexDataSet::LocateRecord(const std::string& keyFields, const Variant& keyValues,
                                  lumora::TLocateOptions options, bool follow) {
  CheckBrowseMode();
  CursorPosChanged();
  TRecordBuffer buffer = TempBuffer();
  const std::vector<TField*> fields = GetFieldList(keyFields);
  if (fields.empty()) DatabaseErrorFmt(lumora::SFieldNotFound, {keyFields});
  const bool caseInsensitive = (options & lumora::loCaseInsensitive) != 0;
  TDataCursor* cursor = CursorFitsKeys(fields, caseInsensitive) ? cursor_ : GetLookupCursor(keyFields, caseInsensitive);
  if (cursor) return FindOnCursor(*cursor, fields, keyValues, options, follow, buffer);
  return FindByExpression(fields, keyValues, options, buffer);
}

bool TMolvexDataSet::FindOnCursor(TDataCursor& cursor, const std::vector<TField*>& fields, const Variant& keyValues,
                                  lumora::TLocateOptions options, bool follow, TRecordBuffer buffer) {
  TRecordBuffer saved = filterRecord_;
  filterRecord_ = buffer;
  const TDataSetState state = SetTempState(TDataSetState::dsFilter);
  bool found = false;
  try {
    cursor.ClearRecordBuffer(buffer);
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(KeyValue(keyValues, i, fields.size()));
    auto fullFields = static_cast<std::int32_t>(fields.size());
    std::uint8_t partialLength = 0;
    if ((options & lumora::loPartialKey) != 0 && IsStringField(fields.back())) {
      // The last field is a prefix: as many characters as it holds.
      --fullFields;
      const std::string text = fields.back()->AsString();
      partialLength = static_cast<std::uint8_t>(std::min<std::size_t>(Utf8CodePointCount(text), 255));
    }
    found = cursor.Find(false, buffer, buffer, partialLength, false, fullFields);
  } catch (...) {
    RestoreState(state);
    filterRecord_ = saved;
    throw;
  }
  RestoreState(state);
  filterRecord_ = saved;
  if (found && follow && &cursor != cursor_) cursor_->CheckResult(cursor_->SetToCursor(cursor), {});
  return found;
}

TExpToken* TMolvexDataSet::LocateComparison(TField* field, const Variant& value, lumora::TLocateOptions options,
                                            TRecordBuffer buffer) {
  TFieldDesc desc;
  const std::uint16_t number = cursor_->PhysicalFieldNumber(field->FieldName());
  if (number == 0) DatabaseErrorFmt(lumora::SFieldNotFound, {field->FieldName()});
  cursor_->GetPhysicalFieldDescriptor(number, desc);

  TExpTreeGuard comparison(NewNode(nkBinary, ocEqual, "="));
  SetBooleanResult(comparison.get());
  TExpToken* column = NewNode(nkColumn, 0, std::string(desc.FieldName()));
  Link(comparison.get(), column, nullptr);
  column->ColumnName = column->Text;
  column->FieldNumber = number;
  column->DataType = desc.DataType();
  column->SubType = desc.SubType();
  column->ValueSize = desc.PhysicalSize();
  column->Decimals = desc.PhysicalDecimals();

  TExpToken* constant = NewNode(nkConstant, 0, "NULL");
  Link(comparison.get(), column, constant);
  constant->DataType = desc.DataType();
  constant->SubType = desc.SubType();
  constant->Decimals = desc.PhysicalDecimals();
  const bool text = desc.DataType() == dtString || desc.DataType() == dtBlob;
  if (value.IsNull()) {
    constant->IsNull = true;
    constant->SetValueSize(desc.PhysicalSize());
  } else if (text) {
    std::string chars = value.AsString();
    const bool partial = (options & lumora::loPartialKey) != 0;
    if (partial && !chars.empty() && chars.back() == '*') chars.pop_back();
    const bool withNul = desc.DataType() == dtString || desc.SubType() == stMemo;
    const auto size = static_cast<std::int32_t>(chars.size() + (withNul ? 1 : 0));
    constant->SetValueSize(std::max(size, 1));
    std::memset(constant->Value, 0, static_cast<std::size_t>(constant->ValueSize));
    std::memcpy(constant->Value, chars.data(), chars.size());
    constant->ValueSize = size;
    constant->Text = chars;
    constant->IsNull = chars.empty();
    const bool caseInsensitive = (options & lumora::loCaseInsensitive) != 0;
    if (!constant->IsNull && (partial || caseInsensitive)) {
      comparison->Kind = nkPartialCompare;
      comparison->NoCase = caseInsensitive;
      comparison->PartialLength = partial ? static_cast<std::int32_t>(Utf8CodePointCount(chars)) : 0;
    }
  } else {
    // Every other type as the field stores it: the field's own conversion
    // into the search buffer, read back in the engine's form, so that the
    // constant compares exactly like the column.
    cursor_->ClearRecordBuffer(buffer);
    TRecordBuffer saved = filterRecord_;
    filterRecord_ = buffer;
    const TDataSetState state = SetTempState(TDataSetState::dsFilter);
    try {
      field->SetValue(value);
    } catch (...) {
      RestoreState(state);
      filterRecord_ = saved;
      throw;
    }
    RestoreState(state);
    filterRecord_ = saved;
    constant->SetValueSize(desc.PhysicalSize());
    bool isNull = true;
    cursor_->GetPhysicalFieldValue(number, buffer, constant->Value, isNull);
    constant->IsNull = isNull;
    constant->Text = value.AsString();
  }
  return comparison.Release();
}

bool TMolvexDataSet::FindByExpression(const std::vector<TField*>& fields, const Variant& keyValues,
                                      lumora::TLocateOptions options, TRecordBuffer buffer) {
  // Each comparison becomes the right side of an AND over the ones before.
  TExpTreeGuard tree;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    TExpToken* comparison = LocateComparison(fields[i], KeyValue(keyValues, i, fields.size()), options, buffer);
    if (!tree.get()) {
      tree.Ref() = comparison;
      continue;
    }
    TExpToken* joined = NewNode(nkBinary, ocAnd, "AND");
    SetBooleanResult(joined);
    Link(joined, tree.Release(), comparison);
    tree.Ref() = joined;
  }
  TCloneOptions clone;
  clone.NoPartialCompare = true;
  TExpToken* bound = CloneExpression(tree.get(), cursor_, &TDataCursor::FetchColumnValue, clone, cursor_->LanguageId,
                                     cursor_->SortId);
  TFilter* filter = cursor_->AddFilter({}, std::nullopt, bound, true, false, true, true, false, false);
  bool found = false;
  try {
    cursor_->ActivateFilter(filter);
    cursor_->SetToBegin();
    found = cursor_->GetNextRecord(buffer) == 0;
  } catch (...) {
    try {
      cursor_->DropFilter(filter);
    } catch (...) {
    }
    throw;
  }
  cursor_->DropFilter(filter);
  return found;
}

}  // namespace molvex
