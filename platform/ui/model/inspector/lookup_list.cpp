/*
 * Serves a source dataset's rows as (key, display) pairs through a DatasetRows reader set to the
 * key and list fields. Every reset, row change or growth of that reader, and every SetSource, is
 * passed on as OnItemsChanged. Find, IndexOfKey and DisplayOf scan from index 0 through Count, Key
 * and Display, so one question may read every row of the source.
 */
#include "platform/ui/model/inspector/lookup_list.h"

#include "platform/data/dataset/data_link.h"
#include "platform/data/utf8_text.h"

namespace lumora::ui {

LookupList::LookupList() {
  rows_.OnReset = [this] { Changed(); };
  rows_.OnRowChanged = [this](int) { Changed(); };
  rows_.OnCountGrown = [this](int, int) { Changed(); };
}

LookupList::LookupList(TDataSource* source, std::string keyField, std::string listField) : LookupList() {
  SetSource(source, std::move(keyField), std::move(listField));
}

void LookupList::SetSource(TDataSource* source, std::string keyField, std::string listField) {
  keyField_ = std::move(keyField);
  listField_ = std::move(listField);
  rows_.SetFieldNames({keyField_, listField_});
  rows_.SetDataSource(source);
  Changed();
}

void LookupList::Changed() {
  if (OnItemsChanged) OnItemsChanged();
}

int LookupList::Count() {
  if (!rows_.DataSet() || !rows_.Active()) return 0;
  // A reader that does not know its count yet is loaded to the end first, so RowCount covers every
  // row.
  if (!rows_.CountKnown()) rows_.LoadAll();
  return rows_.RowCount();
}

std::string LookupList::Key(int index) { return rows_.Text(index, keyField_); }

std::string LookupList::Display(int index) { return rows_.Text(index, listField_); }

int LookupList::Find(const std::string& prefix) {
  const std::string want = Utf8LowerCase(prefix);
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (Utf8LowerCase(Display(i)).compare(0, want.size(), want) == 0) return i;
  return -1;
}

int LookupList::IndexOfKey(const std::string& key) {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (Key(i) == key) return i;
  return -1;
}

std::string LookupList::DisplayOf(const std::string& key) {
  int i = IndexOfKey(key);
  return i < 0 ? std::string() : Display(i);
}

}  // namespace lumora::ui
