#pragma once
// The Search tab's statements: the fast search run and its history, the
// refine panel's value lists and conditions, the calendar's statements,
// the advanced filter's head and the dynamic tree's fixed views.
//
// Refine values reach their conditions through sqlEscape; a year is used
// only when it reads as an integer and a date only when it reads as one.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/references/statements/search_dates.h"

namespace lumora {
class TStrings;
}
namespace lumora::sys {
class InstallPaths;
}

namespace lumora::references {

class ITextSearchQueryBuilder;
struct TReferencesState;

// Runs a statement in the references list.
using TRunStatement = std::function<void(const std::string&)>;

inline constexpr const char* kFastSearchEmptyMessage = "Please enter your search string first.";
inline constexpr const char* kRefineNeedsFastSearchMessage =
    "Please run fast search first before applying refine condition.";

// The text search of phrase over bib (AND across fields off), run.
void runRefFastSrch(std::string_view phrase, ITextSearchQueryBuilder& builder, const TRunStatement& run);
// The fast tab's run: the message for an empty phrase (nothing else
// happens); else HitWords := phrase, the search runs and the phrase goes
// to the top of history (20 entries at most). "" when it ran.
std::string fastSearchRun(const std::string& phrase, TStrings& history, TReferencesState& state,
                          ITextSearchQueryBuilder& builder, const TRunStatement& run);

// The statement of a refine field's value list; "" for an unknown label.
std::string refineValueListStatement(std::string_view label);
// The picker's entries for the values of that statement: an empty value
// shown as "(Null)"; the date picker gets an empty first entry, the two
// field pickers an empty last one (choosing it removes the condition).
std::vector<std::string> refineValueEntries(const std::vector<std::string>& values, bool datePicker);

// One refine condition for the label's value v; comparison is "<", "="
// or ">" (the date picker's buttons). "" when there is none: an unknown
// label, a year that is no integer, a date that is no date.
std::string addQueryCond(std::string_view label, std::string_view v, std::string_view comparison,
                         const TDateReader& readDate);

struct TRefineInputs {
  std::string Field1, Value1;
  std::string Field2, Value2;
  std::string DateField, DateValue;
  std::string Comparison = "=";
};
// Joins the conditions of the three pickers (empty ones are left out):
// the two field conditions with " OR " when both pickers name the same
// field, else " AND "; the date condition with " AND ". Every module's
// refine panel joins its own conditions so.
std::string joinRefineConditions(std::string_view field1, const std::string& c1, std::string_view field2,
                                 const std::string& c2, const std::string& c3);
// The refine condition R of the three pickers (empty pickers give
// nothing): the two field conditions joined by " OR " when both pickers
// name the same field, else " AND "; the date condition joined by " AND ".
std::string combineRefineConditions(const TRefineInputs& inputs, const TDateReader& readDate);
// The text-search statement narrowed by R: "(" R ") AND (" after " WHERE "
// and ")" at the end; " WHERE " R for a statement without one; the
// statement itself for an empty R.
std::string refineStatement(std::string_view textSearchStatement, std::string_view R);
// The refine run: the message when phrase is empty; else HitWords :=
// phrase and the narrowed text search runs. "" when it ran.
std::string combineQueryCond(const TRefineInputs& inputs, const std::string& phrase, TReferencesState& state,
                             ITextSearchQueryBuilder& builder, const TDateReader& readDate, const TRunStatement& run);

// The calendar: one day (start == end) with "=", several with strict ">"
// and "<"; modified picks Date_modified, else Date_created.
std::string calendarStatement(bool modified, TDay start, TDay end);
// The marks query with its parameter :Date_created (or :Date_modified).
std::string calendarMarksStatement(bool modified);

// The advanced filter box's head and its run: the filter's statement
// through makeSqlCaseIns for bib.
inline constexpr const char* kAdvancedSearchHead = "select bib.* from bib where Deleted=''";
std::string advancedSearchStatement(std::string_view filterStatement, bool caseInsensitive,
                                    const sys::InstallPaths& paths);

// The dynamic tree's fixed views by marker ("All", "Deleted"); "" for the
// others.
std::string dynamicTreeStatement(std::string_view marker);

}  // namespace lumora::references
