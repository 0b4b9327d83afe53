#pragma once
// The option pages of "Define Format" as a plain state: the citation
// options of Cit_misc with Cit_number and Bib_sort. displayFields shows a
// sub-style's working copy in the form; chgToVar writes the form back into
// the working copy, rebuilding Cit_misc in place so that codes the editor
// does not know, and the font codes bf, ff and af, keep their place and
// value.
//
// Text boxes hold the text as shown: bp, ap, cs, rd, rt, st and it show
// blanks as middle dots (none while the double-byte format is on); bt, fl
// and hg hold their text as typed. Radio groups and lists hold an item
// number, -1 for nothing selected.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/styles/format_row.h"

namespace lumora::styles {

class TemplateLabels;

// The 30 name forms of the author dialog; "Name format:" of the ambiguous
// citations shows the first 26 with the same numbers.
inline constexpr std::size_t kAuthorNameFormCount = 30;
inline constexpr std::size_t kCitNameFormCount = 26;
extern const std::array<std::string_view, kAuthorNameFormCount> kNameForms;

// "Sort Bibliography by": the stored code and caption of each item.
struct BibSortItem {
  std::string_view code, caption;
};
extern const std::array<BibSortItem, 5> kBibSortItems;
inline constexpr int kBibSortOther = 4;  // "Other...": the sort field bo applies
inline constexpr int kCitSortOther = 5;  // "Other..." of "Sort Multiple in-text Citations by"

// The lists beside "Other...": the display names of Global/fields.txt and,
// line for line, the bib columns of Global/fldFldName.txt.
struct SortFieldList {
  std::vector<std::string> names, columns;

  // Reads both files of the folder (raises sys::ESysFileError when one is
  // missing).
  static SortFieldList Read(const std::string& globalDir);
  // The name shown for a stored column: the name on the column's line, or
  // the stored text when no line holds it (looked up without case).
  std::string NameOf(std::string_view column) const;
  // The column stored for a list text: the column on the line of the name,
  // or empty when the text is not one of the names (compared without case).
  std::string ColumnOf(std::string_view listText) const;
};

struct CitMiscForm {
  // "Number or Text"
  bool useNumber = false;
  // The state "&Use Number" last set its dependent controls for; none until
  // a "yes" or "no" has been loaded or the box clicked.
  std::optional<bool> useNumberRule;
  std::string bp, ap, cs, rd;
  // bibliography "Sort Order"
  int bibSort = -1;  // item of kBibSortItems
  std::string bo;    // text of the sort-field list (a display name)
  bool oe = false;
  int aw = 0;
  bool us = false;
  std::string it;
  // citation "Sort Order"
  int sc = 0;
  std::string co;
  // "Repeated Citations"
  bool cr = false, ts = false;
  int rr = 2;
  std::string rt;
  int sr = 1;
  std::string st;
  bool os = false;
  // "Ambiguous Citations"
  bool ai = false;
  int nf = -1;
  bool ma = false, at = false, as = false, al = false;
  int lf = 1;
  // "Layout"
  std::string bt, fl, hg;
  int ls = 0, sa = 0;

  // A click on "&Use Number": its dependent controls follow.
  void SetUseNumber(bool checked) {
    useNumber = checked;
    useNumberRule = checked;
  }

  bool operator==(const CitMiscForm&) const = default;
};

// Which dependent controls are enabled.
struct CitMiscEnabling {
  // "&Use Number" checked: the number's font button and the range
  // delimiter; unchecked: the citation template list and its buttons. Before
  // the rule has run, both stay as designed (enabled).
  bool numberFont = true, rangeDelimiter = true, citTemplate = true;
  bool nameFormat = false;    // ai
  bool shortTitle = false;    // at: "Include short title"
  bool letterForm = false;    // al
  bool includeTitle = false;  // cr: "Include Title/Short Title"
  bool repeatText = false;    // rr item 0: rt
  bool sourceText = false;    // sr item 0: st and the hidden os
  bool bibSortField = false;  // "Other..." of the bibliography sort
  bool citSortField = false;  // "Other..." of the citation sort
  bool operator==(const CitMiscEnabling&) const = default;
};
CitMiscEnabling Enabling(const CitMiscForm& form);

// Working copy to form. The form keeps what a field leaves untouched (a
// Cit_number other than "yes" or "no" leaves the box and its rule).
void displayFields(const FormatRow& copy, const SortFieldList& sortFields, bool formatDoubleByte, CitMiscForm& form);

// Form to working copy: Cit_number, Cit_misc, Bib_sort (kept when no item
// is selected). Raises CodeValueError, changing nothing, when a value would
// not read back.
void chgToVar(const CitMiscForm& form, const SortFieldList& sortFields, bool formatDoubleByte, FormatRow& copy);

// Cit_sequence or Bib_sequence from a template list's items (labels as
// shown): each item's generic label followed by ", ".
std::string SequenceOfItems(const std::vector<std::string>& items, const TemplateLabels& labels);

// A "Font" button's OK: the code's value in Cit_misc replaced in place (a
// missing font code is added at its place in table order).
std::string SetFontCode(std::string_view citMisc, std::string_view code, std::string_view value);

// The indentation boxes: the text after a change, kept as typed unless it
// is a number out of range, which becomes "0.000".
std::string IndentText(std::string_view typed);

}  // namespace lumora::styles
