#pragma once
// One field of a dataset bound to an editor: the link every data-aware
// editor and inspector row writes through.
//
// | call          | does                                                       |
// |---------------|------------------------------------------------------------|
// | Text          | the field's text on the current record ("" when unbound)   |
// | Write         | Edit (AutoEdit and read-only respected), sets the text     |
// | WriteChecked  | writes exactly the mapped text for checked or unchecked   |
// | Checked       | true only for the mapped checked text; any other stored   |
// |               | value shows unchecked and is left as it is                |
// | Post / Cancel | post or cancel the dataset's pending edit                  |
// | StartEdit     | puts the dataset in edit state for typing; false (nothing  |
// |               | raised) when the field or dataset refuses                  |
// | Day/WriteDay  | a date field as a day number; none for a null field        |
// | OnUpdateData  | asked for the control's value when the dataset updates its |
// |               | record (before a post, UpdateRecord)                       |
//
// A read-only field (or link) refuses the edit with the dataset's own
// message ("Field X cannot be modified."); a dataset that cannot enter
// edit state (AutoEdit off, read-only dataset) refuses with "Table is not
// in edit or insert mode.". The dataset's events run as for any other edit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/data/dataset/data_link.h"
#include "platform/ui/model/grid/column_set.h"

namespace lumora::ui {

bool IsMappedChecked(const CheckValues& map, const std::string& stored);

class FieldBinding : public TDataLink {
 public:
  FieldBinding() = default;
  FieldBinding(TDataSource* source, std::string fieldName);
  ~FieldBinding() override;

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  // The bound field, or none when the dataset is closed or lacks it.
  TField* Field() const;

  std::string Text() const;
  void Write(const std::string& text);
  bool Checked(const CheckValues& map) const;
  void WriteChecked(const CheckValues& map, bool checked);
  bool StartEdit();
  std::optional<std::int32_t> Day() const;
  void WriteDay(std::optional<std::int32_t> day);
  // Whether typing may change the field (bound, not read-only).
  bool CanModify() const;
  // Posts when the dataset edits or inserts; false when there was nothing.
  bool Post();
  void Cancel();

  // Told when the record or the bound field changed outside this binding.
  std::function<void()> OnChange;
  std::function<void()> OnUpdateData;

 protected:
  void RecordChanged(TField* field) override;
  void ActiveChanged() override;
  void UpdateData() override;

 private:
  TField& EditableField();
  std::string fieldName_;
  bool writing_ = false;
};

}  // namespace lumora::ui
