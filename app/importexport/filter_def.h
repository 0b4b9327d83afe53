#pragma once
// Import filters as records: an imp_type row with its parsed typeDetail, and
// its imp_filter rows with their parsed filterDetail.
//
// typeDetail, as the filter dialog writes it (every element followed by one
// blank but the last):
//   sr(.)sr ts(.)ts ft(.)ft lt(.)lt df(.)df fd(.)fd sd(.)sd sa(.)sa af(.)af
//   sk(.)sk ap(.)ap pf(.)pf vg(.)vg vt(.)vt dg(.)dg dt(.)dt rs(K; ...)rs
//   repDetail[ K{ fw(find)fw rw(replacement)rw cc(case)cc }K; ...]repDetail
// vg, vt, dg and dt stand together in this order: the import finds a filter
// by a LIKE pattern over the four.
//
// filterDetail, as the sub-filter editor writes it:
//   mf(Field:TAGS/\...)mf ef(TAG; ...)ef fs(KEY; ...)fs
//   comDetail[ KEY{ sq(I; ...)sq I( bp(before)bp ap(after)ap )I; ...}KEY; ...]comDetail
//
// Codes that neither writer knows (the "tc" of a new filter's seed string)
// are dropped when a record is written again.
//
// Writing refuses a value that would read back differently (it holds a
// marker of a code of the same string, a list item holds "; ", a section
// body holds "}" and its key ...), naming the filter, the sub-filter and the
// code, so nothing is stored that the import would read wrongly.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/row_store.h"

namespace lumora::importexport {

// A value that cannot be written into a code string, or a code string that
// cannot be turned into rows.
class CodeStringError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One replace-or-remove rule of a filter.
struct ReplaceRule {
  std::string key;  // a tag, or a data field label
  std::string fw;   // find text ("RE(...)RE" for a regular expression)
  std::string rw;   // replacement
  std::string cc;   // "", "Title case", "Sentence case", "Lower case", "Upper case"
  bool operator==(const ReplaceRule&) const = default;
};

// The codes of typeDetail.
struct TypeCodes {
  std::string sr, ts, ft, lt, df, fd, sd, sa, af, sk, ap, pf, vg, vt, dg, dt;
  std::vector<ReplaceRule> rules;  // rs and repDetail, in rule order
  bool operator==(const TypeCodes&) const = default;
};

// The codes as the filter dialog saves them: a missing or non-numeric ap
// becomes "0" (the dialog shows it as Discard), an empty pf "Miscellaneous"
// (what the dialog shows for it).
TypeCodes AsFilterDialogSaves(TypeCodes codes);
// The codes of a new filter confirmed without changes.
TypeCodes NewFilterCodes();
// The string that the manager's "New" seeds a filter with.
inline constexpr std::string_view kNewFilterSeed =
    "dt()dt sr(0)sr ts()ts ft()ft lt()lt tc(no)tc sa()sa af(Smart Parsing)af sk()sk df(3)df ";

TypeCodes ParseTypeDetail(std::string_view typeDetail);
// The string in the dialog's order; no check (see CheckTypeCodes).
std::string WriteTypeDetail(const TypeCodes& codes);
// The name of the first code whose value would read back differently
// ("ts", "rs", "fw of TI" ...); empty when all read back as written.
std::string UnfaithfulTypeCode(const TypeCodes& codes);

// One pair of the field map: a generic field name and its tag text (tags
// joined by "^[+]^").
struct FieldMapping {
  std::string field;
  std::string tags;
  bool operator==(const FieldMapping&) const = default;
};

// One piece of a parse sequence: a generic field name or "Excluded Text",
// with the ID texts before and after it.
struct SequenceItem {
  std::string name, bp, ap;
  bool operator==(const SequenceItem&) const = default;
};

// A complex key: a tag text whose value a parse sequence splits.
struct ComplexKey {
  std::string key;
  std::vector<SequenceItem> items;
  bool operator==(const ComplexKey&) const = default;
};

// The codes of filterDetail.
struct SubFilterCodes {
  std::vector<FieldMapping> fieldMap;  // mf
  std::vector<std::string> excluded;   // ef
  std::vector<ComplexKey> complex;     // fs and comDetail
  bool operator==(const SubFilterCodes&) const = default;
};

SubFilterCodes ParseFilterDetail(std::string_view filterDetail);
std::string WriteFilterDetail(const SubFilterCodes& codes);
std::string UnfaithfulFilterCode(const SubFilterCodes& codes);

// An imp_filter row.
struct SubFilterDef {
  std::string impType;     // Imp_type
  std::string refType;     // Ref_type
  SubFilterCodes codes;    // filterDetail
  std::string refTypeTag;  // refType_tag
  bool operator==(const SubFilterDef&) const = default;
};

// An imp_type row with its sub-filters in table order.
struct FilterDef {
  std::string impType;  // Imp_type
  TypeCodes codes;      // typeDetail
  std::string defRefType, favorite, lastUpdate, note, example, category, databaseName, provider, basedOn;
  std::vector<SubFilterDef> subFilters;
  bool operator==(const FilterDef&) const = default;
};

// The text of a named field of the head row (typeDetail written out); empty
// for an unknown name.
std::string FilterFieldText(const FilterDef& filter, std::string_view field);
// Sets a named head field (typeDetail parsed); false for an unknown name.
bool SetFilterField(FilterDef& filter, std::string_view field, std::string_view text);
std::string SubFilterFieldText(const SubFilterDef& sub, std::string_view field);
bool SetSubFilterField(SubFilterDef& sub, std::string_view field, std::string_view text);

// The record of rows in the given field orders.
FilterDef FilterFromRows(const RowGroup& rows, const std::vector<std::string>& headFields,
                         const std::vector<std::string>& subFields);
// The rows of a record; raises CodeStringError, naming filter, sub-filter
// and code, for a value that would read back differently. Every sub row
// takes the filter's name.
RowGroup FilterToRows(const FilterDef& filter, const std::vector<std::string>& headFields,
                      const std::vector<std::string>& subFields);

}  // namespace lumora::importexport
