/*
 * Builds the SQL text behind the Search tab: the fast text search, the refine panel's per-field
 * conditions and their join, the calendar's day queries, the advanced filter and the dynamic
 * tree's fixed views. A refine run flows through addQueryCond for each filled picker, then
 * joinRefineConditions, then refineStatement, which splices the result into the text-search
 * statement the builder produced. The static tables below tie each picker label to its value-list
 * query and to the bib column it tests. State is touched only through HitWords, which both runs
 * set to the phrase before running, and the fast search's history.
 */
#include "app/references/statements/refine_search.h"

#include "app/references/case_insensitive_sql.h"
#include "app/references/statements/current_table_statements.h"
#include "app/references/references_state.h"
#include "app/references/search_history.h"
#include "app/references/sql_text.h"
#include "app/references/text_search_query.h"

namespace lumora::references {

namespace {

// One row per refine label: the statement that fills that label's value picker.
struct TValueList {
  const char* Label;
  const char* Statement;
};

// Looked up by exact, case-sensitive label in refineValueListStatement; the four author roles all
// list from au_x, and the date and year rows sort newest first.
const TValueList kValueLists[] = {
    {"Author", "select distinct Author from au_x"},
    {"Editor", "select distinct Author from au_x"},
    {"Series editor", "select distinct Author from au_x"},
    {"Translator", "select distinct Author from au_x"},
    {"Availability", "select distinct Availability from bib"},
    {"Category", "select Category from category where Deleted=''"},
    {"Country", "select distinct Country from bib"},
    {"Created by", "select distinct Created_by from bib"},
    {"Date freeform", "select distinct Date_freeform from bib"},
    {"Folder", "select Folder from folder where Fld_type = 'References'"},
    {"Journal / Secondary title", "select distinct Sec_title from bib"},
    {"Keyword", "select distinct Keyword from kw_x"},
    {"Language", "select distinct Language from bib"},
    {"Location", "select distinct Location from bib"},
    {"Modified by", "select distinct Modified_by from bib"},
    {"Place published", "select distinct Place_pub from bib"},
    {"Priority", "select distinct Priority from bib"},
    {"Publisher", "select distinct Publisher from bib"},
    {"Reference mark", "select distinct Ref_mark from bib"},
    {"Reference read", "select distinct Ref_read from bib"},
    {"Reference type", "select distinct Ref_type from bib"},
    {"Subject", "select distinct Subject from bib"},
    {"Type of work", "select distinct Type_work from bib"},
    {"Web post hide", "select distinct Web_post_hide from bib"},
    {"Date created", "select distinct Date_created from bib order by Date_created DESC"},
    {"Date modified", "select distinct Date_modified from bib order by Date_modified DESC"},
    {"Date published", "select distinct Date_pub from bib order by Date_pub DESC"},
    {"Year published", "select distinct Year_pub from bib order by Year_pub DESC"},
};

// Maps a refine picker label to the bib column its condition tests.
struct TRefineField {
  const char* Label;
  const char* Field;
};

// Fields searched in their text: textsearch('v' IN field).
const TRefineField kWordFields[] = {
    {"Author", "Authors"},       {"Editor", "Sec_authors"},  {"Series editor", "Tert_authors"},
    {"Translator", "Quat_authors"}, {"Category", "Categories"}, {"Keyword", "Keywords"},
};

// Fields compared whole: field = 'v'.
const TRefineField kValueFields[] = {
    {"Availability", "Availability"},
    {"Country", "Country"},
    {"Created by", "Created_by"},
    {"Date freeform", "Date_freeform"},
    {"Folder", "Folder"},
    {"Journal / Secondary title", "Sec_title"},
    {"Language", "Language"},
    {"Location", "Location"},
    {"Modified by", "Modified_by"},
    {"Place published", "Place_pub"},
    {"Priority", "Priority"},
    {"Publisher", "Publisher"},
    {"Reference mark", "Ref_mark"},
    {"Reference read", "Ref_read"},
    {"Reference type", "Ref_type"},
    {"Subject", "Subject"},
    {"Type of work", "Type_work"},
    {"Web post hide", "Web_post_hide"},
};

// Date labels, the only ones besides "Year published" for which the comparison button matters.
const TRefineField kDateFields[] = {
    {"Date created", "Date_created"}, {"Date modified", "Date_modified"}, {"Date published", "Date_pub"}};

// The picker's text for an empty value; addQueryCond turns it back into a Null test.
constexpr std::string_view kNull = "(Null)";

// Only these three operators pass; any other comparison text falls back to "=".
bool IsComparison(std::string_view o) { return o == "<" || o == "=" || o == ">"; }

}  // namespace

// The final false is the builder's "AND across fields" switch, so the phrase's fields are not all
// required.
void runRefFastSrch(std::string_view phrase, ITextSearchQueryBuilder& builder, const TRunStatement& run) {
  run(builder.BuildTextSearchQuery(phrase, "bib", false));
}

// The empty check comes first so that an empty phrase leaves HitWords, the list and the history
// untouched.
std::string fastSearchRun(const std::string& phrase, TStrings& history, TReferencesState& state,
                          ITextSearchQueryBuilder& builder, const TRunStatement& run) {
  if (phrase.empty()) return kFastSearchEmptyMessage;
  state.HitWords = phrase;
  runRefFastSrch(phrase, builder, run);
  // Promoted only after the run, so history gains only phrases that were searched.
  PromoteHistory(history, phrase, kFastTabHistoryLimit);
  return {};
}

// Linear scan of kValueLists; the first exact match wins.
std::string refineValueListStatement(std::string_view label) {
  for (const TValueList& list : kValueLists) {
    if (label == list.Label) return list.Statement;
  }
  return {};
}

// Example: values {"UK", ""} with datePicker false give {"UK", "(Null)", ""}; with datePicker
// true, {"", "UK", "(Null)"}.
std::vector<std::string> refineValueEntries(const std::vector<std::string>& values, bool datePicker) {
  std::vector<std::string> entries;
  if (datePicker) entries.emplace_back();
  for (const std::string& value : values) entries.push_back(value.empty() ? std::string(kNull) : value);
  if (!datePicker) entries.emplace_back();
  return entries;
}

std::string addQueryCond(std::string_view label, std::string_view v, std::string_view comparison,
                         const TDateReader& readDate) {
  // "(Null)" stands for the empty value: the quoted '(Null)' becomes Null
  // (Country = Null). Only that whole value is replaced, so a value that
  // merely holds the text keeps its quotes.
  const auto literal = [&] { return v == kNull ? std::string("Null") : sqlLiteral(v); };
  // Tables are searched in order word fields, value fields, dates, then year; a label in none of
  // them yields "". Word and value conditions ignore comparison.
  for (const TRefineField& f : kWordFields) {
    if (label == f.Label) return std::string("textsearch(") + literal() + " IN " + f.Field + ")";
  }
  for (const TRefineField& f : kValueFields) {
    if (label == f.Label) return std::string(f.Field) + " = " + literal();
  }
  // Example: comparison "<>" is not accepted and becomes "=".
  const std::string o = IsComparison(comparison) ? std::string(comparison) : "=";
  for (const TRefineField& f : kDateFields) {
    if (label != f.Label) continue;
    if (v == kNull) return std::string(f.Field) + " = null";
    // With no reader passed, every typed date is refused and the condition is dropped.
    const std::optional<TDay> day = readDate ? readDate(v) : std::nullopt;
    if (!day) return {};
    return std::string(f.Field) + o + "'" + DayText(*day) + "'";
  }
  // A year such as "1999" with ">" gives "Year_pub>1999"; text that readInteger rejects gives ""
  // rather than an unquoted value.
  if (label == "Year published") {
    if (v == kNull) return "Year_pub = null";
    const std::optional<std::int32_t> year = readInteger(v);
    if (!year) return {};
    return "Year_pub" + o + std::to_string(*year);
  }
  return {};
}

// Each picker is consulted only when its value is non-empty; one comparison is shared by all three
// pickers.
std::string combineRefineConditions(const TRefineInputs& inputs, const TDateReader& readDate) {
  const std::string c1 = inputs.Value1.empty() ? "" : addQueryCond(inputs.Field1, inputs.Value1, inputs.Comparison, readDate);
  const std::string c2 = inputs.Value2.empty() ? "" : addQueryCond(inputs.Field2, inputs.Value2, inputs.Comparison, readDate);
  const std::string c3 =
      inputs.DateValue.empty() ? "" : addQueryCond(inputs.DateField, inputs.DateValue, inputs.Comparison, readDate);
  return joinRefineConditions(inputs.Field1, c1, inputs.Field2, c2, c3);
}

// Example: Field1 and Field2 both "Author" with c1 "A", c2 "B", c3 "C" give "A OR B AND C";
// different fields give "A AND B AND C"; only c2 gives "B".
std::string joinRefineConditions(std::string_view field1, const std::string& c1, std::string_view field2,
                                 const std::string& c2, const std::string& c3) {
  std::string R;
  if (!c1.empty() && !c2.empty()) {
    R = c1 + (field1 == field2 ? " OR " : " AND ") + c2;
  } else {
    R = c1.empty() ? c2 : c1;
  }
  if (!c3.empty()) R = R.empty() ? c3 : R + " AND " + c3;
  return R;
}

std::string refineStatement(std::string_view textSearchStatement, std::string_view R) {
  std::string statement(textSearchStatement);
  if (R.empty()) return statement;
  // The search is case-sensitive and finds only the first " WHERE ".
  const std::size_t where = statement.find(" WHERE ");
  if (where == std::string::npos) return statement + " WHERE " + std::string(R);
  // Offset 7 is the length of " WHERE "; "select x from bib WHERE p" with R "q" becomes "select x
  // from bib WHERE (q) AND (p)".
  statement.insert(where + 7, "(" + std::string(R) + ") AND (");
  return statement + ")";
}

std::string combineQueryCond(const TRefineInputs& inputs, const std::string& phrase, TReferencesState& state,
                             ITextSearchQueryBuilder& builder, const TDateReader& readDate, const TRunStatement& run) {
  // Refining needs the phrase because the conditions narrow the text search, not the whole table.
  if (phrase.empty()) return kRefineNeedsFastSearchMessage;
  state.HitWords = phrase;
  run(refineStatement(builder.BuildTextSearchQuery(phrase, "bib", false), combineRefineConditions(inputs, readDate)));
  return {};
}

// For a range, the bounds are strict, so the start and end days themselves are not matched.
std::string calendarStatement(bool modified, TDay start, TDay end) {
  const std::string F = modified ? "Date_modified" : "Date_created";
  if (start == end) return "select bib.* from bib where " + F + " = '" + DayText(start) + "'";
  return "select bib.* from bib where (" + F + " > '" + DayText(start) + "') AND (" + F + " < '" + DayText(end) + "')";
}

// The parameter keeps the Deleted='' test, so marks show only for references that are not deleted.
std::string calendarMarksStatement(bool modified) {
  return modified ? "select Date_modified from bib where Date_modified=:Date_modified AND Deleted=''"
                  : "select Date_created from bib where Date_created=:Date_created AND Deleted=''";
}

std::string advancedSearchStatement(std::string_view filterStatement, bool caseInsensitive,
                                    const sys::InstallPaths& paths) {
  return makeSqlCaseIns(filterStatement, "bib", caseInsensitive, paths);
}

// Any other marker returns "", leaving the caller to build its own statement.
std::string dynamicTreeStatement(std::string_view marker) {
  if (marker == "All") return "select bib.* from bib";
  if (marker == "Deleted") return kRecycledReferencesStatement;
  return {};
}

}  // namespace lumora::references
