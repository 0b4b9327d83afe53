/*
 * Keeps a dataset's field pointers in order, each at most once, and finds fields by position, by
 * name ignoring case, or by field number. Only operator[] and FieldByName raise an error; IndexOf
 * returns -1, and FindField and FieldByNumber return nullptr.
 */
#include "platform/data/fields/fields.h"

#include <algorithm>

#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"

namespace lumora {

TField* TFields::operator[](int index) const {
  if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError);
  return items_[index];
}

void TFields::Add(TField* field) {
  // A field already in the list is not added again, so IndexOf gives the one position of each
  // field.
  if (IndexOf(field) < 0) items_.push_back(field);
}

void TFields::Remove(TField* field) {
  items_.erase(std::remove(items_.begin(), items_.end(), field), items_.end());
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(items_.begin(), items_.end(), field);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TField* TFields::FindField(std::string_view name) const {
  for (TField* f : items_)
    if (SameNameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (f == nullptr) DatabaseErrorFmt(SFieldNotFound, {name});
  return f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* f : items_)
    if (f->FieldNo() == fieldNo && f->FieldKind() == TFieldKind::fkData) return f;
  return nullptr;
}

}  // namespace lumora
