#pragma once
// What the batch tools of the references window (find and replace, global
// edit, move or copy field, duplicate finder) see of the list, the table
// and the user. The windows bind the data module's list and Table_bib_main;
// the tests bind a recording fake or a table adapter.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/citation/stores.h"

namespace lumora::references {

// One field of a located reference: its name and its value as text.
using TFieldText = std::pair<std::string, std::string>;

class BatchRows {
 public:
  virtual ~BatchRows();
  // The Ref_IDs of the list, in list order.
  virtual std::vector<long long> ListIds() const = 0;
  // The Ref_IDs of the rows selected in the active list view, in selection
  // order.
  virtual std::vector<long long> SelectedIds() const = 0;
  // The number of records of bib, those marked deleted included.
  virtual long long TableRecordCount() const = 0;
  // The list's current row (0-based) and moving it.
  virtual int CurrentRow() const = 0;
  virtual void GoToRow(int row) = 0;
  // Locates the reference in the table; false when it is gone.
  virtual bool Locate(long long refId) = 0;
  // The located reference's fields in table order.
  virtual std::vector<TFieldText> Fields() const = 0;
  // Edit state, a field written, and the post (the table's post handlers
  // run; a failure raises).
  virtual void Edit() = 0;
  virtual void SetField(const std::string& name, const std::string& text) = 0;
  virtual void Post() = 0;
  // Removes the located reference the way every delete of the module does
  // (into the recycle store), never physically.
  virtual void SoftDelete() = 0;
};

// Messages (information, OK) and the progress display.
class BatchFeedback {
 public:
  virtual ~BatchFeedback();
  virtual void Inform(const std::string& text) = 0;
  virtual void Progress(long long position, long long maximum) = 0;
};

// The settings table read as the citation engine reads it, plus writes.
class EditableSettings : public citation::SettingsStore {
 public:
  // Sets the value of an existing key; Insert creates a key.
  virtual void Write(std::string_view key, const std::string& value) = 0;
  virtual void Insert(std::string_view key, const std::string& value) = 0;
};

// The value of field name among fields (exact name), or none.
std::optional<std::string> FieldValue(const std::vector<TFieldText>& fields, std::string_view name);

}  // namespace lumora::references
