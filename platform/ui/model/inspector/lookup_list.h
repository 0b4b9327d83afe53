#pragma once
// LookupList: the rows of a source dataset as (key, display) pairs, for
// lookup combos and lookup rows.
//
// The pairs are read by window as the grid reads its rows (DatasetRows:
// pages of rows with the source's controls disabled, the source put back
// on its record), and only when asked for. A change of the source (post,
// refresh, reopen, a record changed) empties what was read and is told
// through OnItemsChanged; the pairs are read again at the next question.
// Reading inside the source's own notification would move a dataset that
// is in the middle of posting, so a listener rebuilds its list later
// (a combo when it next drops down or shows a value).
//
// Keys and display texts are the fields' display texts. Find looks for the
// first display text starting with a prefix, without regard to case (simple
// case mapping over UTF-8).

#include <functional>
#include <string>

#include "platform/ui/model/grid/dataset_rows.h"

namespace lumora {
class TDataSource;
}

namespace lumora::ui {

class LookupList {
 public:
  LookupList();
  LookupList(TDataSource* source, std::string keyField, std::string listField);
  LookupList(const LookupList&) = delete;
  LookupList& operator=(const LookupList&) = delete;

  void SetSource(TDataSource* source, std::string keyField, std::string listField);
  TDataSource* Source() const { return rows_.DataSource(); }
  const std::string& KeyField() const { return keyField_; }
  const std::string& ListField() const { return listField_; }

  // Rows of the source; a source that cannot count is read to its end.
  int Count();
  std::string Key(int index);
  std::string Display(int index);
  // The index of the first item whose display starts with prefix; -1 when none.
  int Find(const std::string& prefix);
  // The index of the item with this key; -1 when none.
  int IndexOfKey(const std::string& key);
  // The display text for a key ("" when the source has no such row).
  std::string DisplayOf(const std::string& key);

  // Told when the source changed and the pairs will be read again.
  std::function<void()> OnItemsChanged;

 private:
  void Changed();
  DatasetRows rows_;
  std::string keyField_, listField_;
};

}  // namespace lumora::ui
