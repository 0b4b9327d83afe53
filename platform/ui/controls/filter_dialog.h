#pragma once
// The filter dialog over a list's dataset: a filter box with a default
// field, "Add condition" and "Remove condition", the options "Match any
// part" (new text conditions start with "contains") and "Use % as
// wildcard" (the user's "%" and "_" stay patterns), and OK, which rewrites
// the list's statement as the window's head, the conditions and the
// window's tail.
//
// The dialog edits only statements it wrote: a current statement of
// another shape is not taken apart (the box starts empty, and OK replaces
// it with head and tail around the new conditions). Dates go into the
// condition as 'yyyy-mm-dd', the form the engine reads.

#include <string>
#include <vector>

#include "platform/ui/form_base.h"
#include "platform/ui/model/controls/condition_model.h"

class QCheckBox;

namespace lumora {
class TFieldDefs;
}

namespace lumora::ui {

class FilterBox;

// The condition fields of a dataset's field definitions, labelled with
// their names: strings, integers, floats (and BCD, currency), dates (and
// timestamps), Booleans; memos, BLOBs and bytes are left out.
std::vector<TConditionField> ConditionFieldsOf(const TFieldDefs& defs);

class FilterDialog : public TDialogBase {
 public:
  FilterDialog(const Services& services, std::vector<TConditionField> fields, QWidget* parent = nullptr);

  void SetDefaultField(const std::string& name);
  void SetHeadAndTail(const std::string& head, const std::string& tail);
  void SetMatchAnyPart(bool on);
  void SetWildcards(bool on);
  // Loads the conditions of the list's current statement; false when the
  // statement is not one the dialog wrote (the box then stays empty).
  bool LoadStatement(const std::string& statement);

  FilterBox& Box() { return *box_; }
  // Shows the dialog; true on OK, with the rewritten statement.
  bool Execute(std::string& statement);

 private:
  void AddCondition();
  void RemoveCondition();
  void OptionsChanged();
  void Accept();

  FilterBox* box_ = nullptr;
  QCheckBox* matchAny_ = nullptr;
  QCheckBox* wildcards_ = nullptr;
  std::string statement_;
};

}  // namespace lumora::ui
