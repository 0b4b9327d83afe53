#pragma once
// "Define Format" without its widgets: the working copy of one sub-style
// (fields 2 to 8 of its format row), the option pages (CitMiscForm), the
// two template lists (TemplateEditor), and the writes of "&Update", OK and
// a change of the reference type.
//
// Writes, in the order they happen:
//   1. updateRow ("&Update", OK steps 1-2): chgToVar, then fields 2 to 8
//      of the working copy written to the shown sub-style and posted.
//   2. propagate (OK step 3): the style's rows first to last; per row
//      Bib_sort set and posted when it differs, then Cit_misc likewise,
//      then, when Cit_number differs, Cit_number, Cit_sequence and
//      Cit_detail together. A bibliography template is never copied, nor
//      the citation template of a row whose numbering already agrees.
//   3. switchType (a new type chosen in the type list): chgToVar, the
//      shown row written as in 1, then the new type's row loaded.
// Each returns the posts it made. An error while writing leaves the rows
// posted before it as they are, and the working copy keeps the edits;
// "Cancel" writes nothing, so what "&Update" or a type change posted stays.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/styles/cit_misc_form.h"
#include "app/styles/format_row.h"
#include "app/styles/template_editor.h"
#include "app/styles/template_labels.h"

namespace lumora::styles {

class FormatStore;

// One post: the sub-style and the fields written.
struct RowWrite {
  std::string refType;
  std::vector<FormatField> fields;
  bool operator==(const RowWrite&) const = default;
};

// Writes fields 2 to 8 of copy into the row of its style and type.
RowWrite writeRow(FormatStore& store, const FormatRow& copy);
std::vector<RowWrite> propagate(FormatStore& store, const FormatRow& edited);

class SubStyleEditor {
 public:
  // Labels made with a reference-type folder load each type's label file;
  // labels made from lists keep their lists for every type.
  SubStyleEditor(FormatStore& store, TemplateLabels labels, SortFieldList sortFields, bool formatDoubleByte);
  // The template lists refer to the labels held here.
  SubStyleEditor(const SubStyleEditor&) = delete;
  SubStyleEditor& operator=(const SubStyleEditor&) = delete;

  // Opens the sub-style: the working copy from its row, the type list from
  // the style's rows, the template lists, displayFields. Raises when the
  // sub-style does not exist, or a label file or template cannot be read.
  void Open(std::string_view style, std::string_view refType);

  const std::string& Style() const { return copy_[kJournalAbbr]; }
  const std::string& ShownType() const { return copy_[kRefType]; }
  const std::vector<std::string>& Types() const { return types_; }
  const FormatRow& WorkingCopy() const { return copy_; }
  CitMiscForm& Form() { return form_; }
  const CitMiscForm& Form() const { return form_; }
  TemplateEditor& Templates() { return *templates_; }
  const TemplateLabels& Labels() const { return labels_; }

  // Controls to working copy, with both sequences from the template lists
  // and both details from their templates.
  void chgToVar();
  // A "Font" button's OK on bf, ff or af: the value in the working copy's
  // Cit_misc at once.
  void SetFont(std::string_view code, std::string_view value);

  std::vector<RowWrite> updateRow();
  // OK: updateRow, propagate, and the shown sub-style made current.
  std::vector<RowWrite> OK();
  // A type chosen in the type list. Raises, after writing the shown row,
  // when the style has no sub-style of that type.
  std::vector<RowWrite> switchType(std::string_view newType);

 private:
  void Load(const FormatRow& row);

  FormatStore& store_;
  TemplateLabels labels_;
  SortFieldList sortFields_;
  bool doubleByte_;
  FormatRow copy_;
  std::vector<std::string> types_;
  CitMiscForm form_;
  std::unique_ptr<TemplateEditor> templates_;
};

}  // namespace lumora::styles
