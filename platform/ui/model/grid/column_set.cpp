/*
 * Keeps a grid's columns in display order, with name and field lookup, header-click sorting and a
 * saved copy for fallback. Names compare through SameName; HeaderClick keeps the sort to one
 * column; RestoreDefaults brings back what MarkDefaults last copied.
 */
#include "platform/ui/model/grid/column_set.h"

#include <stdexcept>

#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::ui {

namespace {

// ASCII letters compare without case ("Name" equals "NAME"); bytes of 128 and above must match
// exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 128 && y < 128 ? std::tolower(x) != std::tolower(y) : x != y) return false;
  }
  return true;
}

}  // namespace

const char* SortStateName(SortState state) {
  switch (state) {
    case SortState::Up: return "up";
    case SortState::Down: return "down";
    case SortState::None: break;
  }
  return "none";
}

bool ParseSortState(const std::string& text, SortState& state) {
  if (text == "none") state = SortState::None;
  else if (text == "up") state = SortState::Up;
  else if (text == "down") state = SortState::Down;
  else return false;
  return true;
}

ColumnClass DefaultColumnClass(const TField& field) {
  // Lookup is tested before the data type, so a Boolean lookup field still gets Lookup; ImageIndex
  // is never chosen here.
  if (field.Lookup()) return ColumnClass::Lookup;
  switch (field.DataType()) {
    case TFieldType::ftBoolean: return ColumnClass::Check;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return ColumnClass::Date;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob: return ColumnClass::Blob;
    case TFieldType::ftTypedBinary: return ColumnClass::Button;
    default: return ColumnClass::Mask;
  }
}

int ColumnSet::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameName(columns_[i].name, name)) return i;
  return -1;
}

int ColumnSet::IndexOfField(const std::string& fieldName) const {
  for (int i = 0; i < Count(); ++i)
    if (!columns_[i].fieldName.empty() && SameName(columns_[i].fieldName, fieldName)) return i;
  return -1;
}

GridColumn& ColumnSet::Add(GridColumn column) {
  if (column.name.empty()) column.name = "Column_" + column.fieldName;
  // The duplicate test runs before anything is stored, so a refused column leaves the set
  // unchanged; two columns without name or field both become "Column_" and the second throws.
  if (IndexOf(column.name) >= 0) throw std::invalid_argument("Duplicate column name '" + column.name + "'");
  if (column.caption.empty()) column.caption = column.fieldName;
  columns_.push_back(std::move(column));
  return columns_.back();
}

GridColumn& ColumnSet::AddForField(const TField& field, const std::string& caption) {
  GridColumn column;
  column.fieldName = field.FieldName();
  column.kind = DefaultColumnClass(field);
  column.caption = caption.empty() ? field.DisplayLabel() : caption;
  return Add(std::move(column));
}

void ColumnSet::AddAllFields(const TDataSet& dataSet) {
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    TField* field = const_cast<TDataSet&>(dataSet).Fields()[i];
    // Fields that already have a column are skipped, so calling this again adds only new fields.
    if (IndexOfField(field->FieldName()) < 0) AddForField(*field);
  }
}

void ColumnSet::Remove(int index) { columns_.erase(columns_.begin() + index); }

void ColumnSet::Clear() { columns_.clear(); }

void ColumnSet::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  GridColumn column = std::move(columns_[from]);
  columns_.erase(columns_.begin() + from);
  // The insert goes into the shortened list, so the column ends at index to: A B C D with Move(0,
  // 2) gives B C A D.
  columns_.insert(columns_.begin() + to, std::move(column));
}

std::vector<int> ColumnSet::VisibleColumns() const {
  std::vector<int> result;
  for (int i = 0; i < Count(); ++i)
    if (columns_[i].visible) result.push_back(i);
  return result;
}

bool ColumnSet::HeaderClick(int column, bool ctrl) {
  if (column < 0 || column >= Count()) return false;
  SortState next = SortState::None;
  if (!ctrl) {
    switch (columns_[column].sort) {
      case SortState::None: next = SortState::Up; break;
      case SortState::Up: next = SortState::Down; break;
      case SortState::Down: next = SortState::None; break;
    }
  }
  // A refusal returns before any state is touched; once accepted, true is returned even when the
  // column already had that state.
  if (OnSortRequest && !OnSortRequest(column, next)) return false;
  // Every other column is reset, so at most one column is sorted after a click.
  for (auto& c : columns_) c.sort = SortState::None;
  columns_[column].sort = next;
  return true;
}

void ColumnSet::ClearSort() {
  for (auto& c : columns_) c.sort = SortState::None;
}

int ColumnSet::SortedColumn() const {
  for (int i = 0; i < Count(); ++i)
    if (columns_[i].sort != SortState::None) return i;
  return -1;
}

void ColumnSet::MarkDefaults() {
  defaults_ = columns_;
  defaultOptions_ = options;
  defaultGroupBy_ = groupBy;
  haveDefaults_ = true;
}

void ColumnSet::RestoreDefaults() {
  // Before any MarkDefaults this does nothing; keyField and OnSortRequest are never part of the
  // saved copy.
  if (!haveDefaults_) return;
  columns_ = defaults_;
  options = defaultOptions_;
  groupBy = defaultGroupBy_;
}

}  // namespace lumora::ui
