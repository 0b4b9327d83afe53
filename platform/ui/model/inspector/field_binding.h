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
//
// A read-only field (or link) refuses the edit with the dataset's own
// message ("Field X cannot be modified."); a dataset that cannot enter
// edit state (AutoEdit off, read-only dataset) refuses with "Table is not
// in edit or insert mode.". The dataset's events run as for any other edit.

#include <functional>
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
  // Posts when the dataset edits or inserts; false when there was nothing.
  bool Post();
  void Cancel();

  // Told when the record or the bound field changed outside this binding.
  std::function<void()> OnChange;

 protected:
  void RecordChanged(TField* field) override;
  void ActiveChanged() override;

 private:
  TField& EditableField();
  std::string fieldName_;
  bool writing_ = false;
};

}  // namespace lumora::ui
