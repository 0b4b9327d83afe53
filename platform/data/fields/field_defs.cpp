/*
 * Keeps the lists of field and index definitions and finds entries by name without regard to case,
 * raising the database errors for duplicates and misses. Field definitions are filled by the
 * dataset's InitFieldDefs when Update runs. Index lookups split ";"-separated field lists with
 * SplitFieldNames and match them against each index's own list.
 */
#include "platform/data/fields/field_defs.h"

#include "platform/data/dataset/dataset.h"
#include "platform/data/db_consts.h"
#include "platform/data/utf8_text.h"

namespace lumora {

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required,
                           int fieldNo) {
  // The duplicate check uses the same case-blind comparison as IndexOf, so "ID" and "id" clash.
  if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name});
  auto def = std::make_unique<TFieldDef>();
  def->Name = name;
  def->DataType = dataType;
  def->Size = size;
  def->Required = required;
  // The default number counts the definitions, not the highest FieldNo given: after Add("A", ...,
  // 5) the next default is 2.
  def->FieldNo = fieldNo > 0 ? fieldNo : Count() + 1;
  items_.push_back(std::move(def));
  return *items_.back();
}

void TFieldDefs::Clear() { items_.clear(); }

int TFieldDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameNameText(items_[i]->Name, name)) return i;
  return -1;
}

TFieldDef& TFieldDefs::Find(std::string_view name) {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name});
  return *items_[i];
}

void TFieldDefs::Update() {
  // InitFieldDefs runs once until SetUpdated(false). Without a dataset nothing happens and Updated
  // stays false. If InitFieldDefs raises, updated_ is not set, so the next call tries again.
  if (updated_ || dataSet_ == nullptr) return;
  dataSet_->InitFieldDefs();
  updated_ = true;
}

std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Using <= visits the piece after a final ';'. For example, "A; B;" gives "A", "B" and an empty
  // piece that is dropped. Empty input yields no names. Only spaces are trimmed.
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) out.emplace_back(name);
    start = end + 1;
  }
  return out;
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  auto def = std::make_unique<TIndexDef>();
  def->Name = name;
  def->Fields = fields;
  def->Options = options;
  items_.push_back(std::move(def));
  return *items_.back();
}

void TIndexDefs::Clear() { items_.clear(); }

int TIndexDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameNameText(items_[i]->Name, name)) return i;
  return -1;
}

TIndexDef& TIndexDefs::Find(std::string_view name) {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(SIndexNotFound, {name});
  return *items_[i];
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) {
  std::vector<std::string> wanted = SplitFieldNames(fields);
  // An empty or all-blank list matches no index, so FindIndexForFields raises for it.
  if (wanted.empty()) return nullptr;
  auto usable = [&](const TIndexDef& def) {
    // Expression indexes are never used. When caseInsensitive is asked for, only indexes with
    // ixCaseInsensitive qualify. FindIndexForFields passes false, so any non-expression index will
    // do.
    if (def.Options & ixExpression) return false;
    return !caseInsensitive || (def.Options & ixCaseInsensitive);
  };
  // Two passes: an index over exactly these fields is better than one
  // that merely starts with them.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& def : items_) {
      if (!usable(*def)) continue;
      std::vector<std::string> own = SplitFieldNames(def->Fields);
      // Pass 0 wants the same count and pass 1 a longer list with the same leading names. For
      // "Name", an index on "Name" wins over "Name;City", which is taken only when none equals.
      if (pass == 0 ? own.size() != wanted.size() : own.size() <= wanted.size()) continue;
      bool fits = true;
      for (std::size_t i = 0; i < wanted.size() && fits; ++i) fits = SameNameText(own[i], wanted[i]);
      if (fits) return def.get();
    }
  }
  return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(std::string_view fields) {
  TIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, {fields});
  return *def;
}

}  // namespace lumora
