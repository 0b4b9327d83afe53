#pragma once
// The query builder of the Advanced Search pane: lines of field label,
// condition and value, the pickers' rules, and the select statement over
// bib that a list of lines gives. Query files (".lqf") hold the lines.
//
// Values reach the statement through sqlEscape; the number fields take a
// value unquoted only when it reads as an integer, and refuse it
// otherwise, so no typed value can end a literal or add a clause.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/references/statements/search_dates.h"

namespace lumora::references {

class FieldMap;

// "<" + label + "> " + condition + " \"" + value + "\"".
std::string queryLine(std::string_view label, std::string_view condition, std::string_view value);

struct TQueryLineParts {
  std::string Label;
  std::string Condition;
  std::string Value;
};
// The parts of a line: the label from the second character up to the
// first ">", the condition from after "> " up to the blank before the
// first double quote, the value after that quote less the last character.
// Nothing for a line without that shape.
std::optional<TQueryLineParts> parseQueryLine(std::string_view line);

// The value control a field or condition shows.
enum class TQueryValueControl { None, EditBox, Lookup, DropDown };

struct TQueryFieldChoice {
  // "Global\qc_date.txt", "Global\qc_integer.txt", "Global\qc_string.txt"
  // or "Global\qc_indexed.txt".
  std::string ConditionFile;
  TQueryValueControl Control = TQueryValueControl::EditBox;
  // For the lookup: its statement and its list and key field.
  std::string LookupStatement;
  std::string LookupField;
  // "Reference Type": the drop-down of the reference types, second
  // condition selected.
  bool SelectSecondCondition = false;
  // The long-text labels lose the condition "is (exactly)".
  bool RemoveIsExactly = false;
};
// What choosing a field label loads.
TQueryFieldChoice fieldChange(std::string_view label);
// The conditions offered for label from the lines of its condition file.
std::vector<std::string> conditionsForField(std::string_view label, const std::vector<std::string>& fileLines);

// The value control a condition shows: the edit box, the lookup, or None
// (both hidden, the drop-down keeping its visibility).
TQueryValueControl conditionChange(std::string_view condition);

struct TQueryBuild {
  // The statement; empty when a value was refused.
  std::string Statement;
  // "The value of <Year> must be a whole number." when refused.
  std::string Error;
};
// The statement for the lines, today being the day given. An empty list
// builds from currentLine (the pickers' current inputs) alone.
TQueryBuild buildQueryStatement(const std::vector<std::string>& lines, const FieldMap& fields, TDay today,
                                std::string_view currentLine = {});

// Query files: the lines one per line. Loading a missing file gives no
// line; the errors of the string-list files reach the caller.
std::vector<std::string> LoadQueryFile(const std::string& path);
void SaveQueryFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace lumora::references
