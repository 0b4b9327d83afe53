/*
 * Builds the references list's sort and filter texts and applies them to the dataset. Sort choices
 * come from the grid's fields plus two fixed ones, shown by their FieldMap labels; sortText maps
 * chosen labels back to field names. filterAdd grows a filter text one condition at a time;
 * applyFilter installs it and records it in history, and refFilterText holds the applied filter so
 * that filterFind can restore it after a search that finds nothing.
 */
#include "app/references/statements/sort_filter.h"

#include <algorithm>
#include <cctype>

#include "app/references/sql_text.h"
#include "app/references/statements/field_map.h"
#include "platform/data/dataset/dataset.h"

namespace lumora::references {
namespace {

// Returns "" for a field FieldMap has no label line for, which sortItems uses to drop the field.
std::string DisplayOf(std::string_view name, const FieldMap& fields) {
  const int line = fields.LineOfName(name);
  if (line < 0 || line >= static_cast<int>(fields.Labels().size())) return {};
  return fields.Labels()[static_cast<std::size_t>(line)];
}

TFilterOptions OptionsFor(std::string_view text, bool caseSensitive) {
  TFilterOptions options = 0;
  if (!caseSensitive) options |= foCaseInsensitive;
  // Without a "*" in the text, values must match whole rather than by prefix.
  if (text.find('*') == std::string_view::npos) options |= foNoPartialCompare;
  return options;
}

}  // namespace

std::vector<std::string> sortItems(const std::vector<std::string>& gridFields, const FieldMap& fields) {
  std::vector<std::string> names = gridFields;
  // Appended even when already in the grid, so a field can then appear twice.
  names.push_back("Priority");
  names.push_back("Ref_mark");
  std::vector<std::string> items;
  for (const std::string& name : names) {
    std::string display = DisplayOf(name, fields);
    if (!display.empty()) items.push_back(std::move(display));
  }
  std::sort(items.begin(), items.end());
  // Added after sorting so "None" always stays first.
  items.insert(items.begin(), "None");
  return items;
}

bool sortDefaultAscending(std::string_view displayName) {
  // Example: "Year" and "Date modified" default to descending; "Title" to ascending.
  return !(displayName == "Year" || displayName.find("Date") != std::string_view::npos);
}

std::string sortText(const std::vector<TSortLevel>& levels, const FieldMap& fields, std::string_view current) {
  std::string text;
  bool first = true;
  for (const TSortLevel& level : levels) {
    if (level.DisplayName == "None") continue;
    // Levels whose label has no field name are skipped, like "None".
    const std::string field = fields.FieldName(level.DisplayName);
    if (field.empty()) continue;
    if (first) {
      // Example: levels A descending then B ascending give "fa DESC, fb ASC "; if no level is
      // usable, current is returned unchanged.
      text = field + (level.Ascending ? " ASC " : " DESC");
      first = false;
    } else {
      text += ", " + field + (level.Ascending ? " ASC " : " DESC ");
    }
  }
  return first ? std::string(current) : text;
}

bool applySort(TSortList& list, std::string_view refSortField) {
  const std::string id = list.CurrentRefId();
  list.Reopen();
  // Repositions on the previously current reference only for lists under 1000 rows, by a temporary
  // filter on its ID that is then cleared.
  if (!id.empty() && list.RowCount() < 1000) {
    list.SetFilterText("ref_ID = " + id);
    list.FindFirst();
    list.SetFilterText("");
  }
  return !refSortField.empty();
}

bool filterUsesRange(std::string_view displayName) {
  for (const char* name : {"Year", "Date", "Date of Input", "Date Modified", "Reference ID", "Volume", "number"}) {
    if (displayName == name) return true;
  }
  return false;
}

TFilterAddition filterAdd(std::string_view filterText, std::string_view field, const TFilterInput& input) {
  TFilterAddition result{std::string(filterText), {}};
  const std::string f(field);
  std::string lower = f;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const bool year = lower == "year_pub";
  auto number = [&](std::string_view v, std::string& out) {
    const auto n = readInteger(v);
    if (!n) return false;
    out = std::to_string(*n);
    return true;
  };
  std::string add;
  // Exact mode: years must be integers, date fields and non-partial input compare whole, partial
  // input matches by a trailing "*".
  if (!input.Range) {
    if (year) {
      std::string n;
      // A refused year returns the original text untouched with the message.
      if (!number(input.Value, n)) return {std::string(filterText), kFilterYearMessage};
      add = " AND (" + f + " = " + n + ")";
    } else if (lower == "date_created" || lower == "date_pub" || lower == "date_modified" || !input.Partial) {
      add = " AND (" + f + " = " + sqlLiteral(input.Value) + ")";
    } else {
      add = " AND (" + f + " = '" + sqlEscape(input.Value) + "*')";
    }
  } else {
    // Range mode: each non-empty bound adds ">=" or "<="; both empty adds nothing.
    for (const auto& [bound, op] : {std::pair{&input.Start, " >= "}, std::pair{&input.End, " <= "}}) {
      if (bound->empty()) continue;
      if (year) {
        std::string n;
        if (!number(*bound, n)) return {std::string(filterText), kFilterYearMessage};
        add += " AND (" + f + op + n + ")";
      } else {
        add += " AND (" + f + op + sqlLiteral(*bound) + ")";
      }
    }
  }
  result.Text += add;
  // A leading " AND " loses its first four characters: from an empty filter, year "1999" ends as "
  // (Year_pub = 1999)".
  if (result.Text.rfind(" AND ", 0) == 0) result.Text.erase(0, 4);
  return result;
}

bool applyFilter(TDataSet& list, std::string_view text, bool caseSensitive, std::vector<std::string>& history,
                 std::string& refFilterText) {
  // An empty text changes neither the dataset, refFilterText nor history.
  if (text.empty()) return false;
  list.SetFilterOptionsValue(OptionsFor(text, caseSensitive));
  list.SetFilter(std::string(text));
  list.SetFilteredValue(true);
  refFilterText = std::string(text);
  // Newest first with no duplicate check; trimFilterHistory caps the length.
  history.insert(history.begin(), std::string(text));
  return true;
}

void trimFilterHistory(std::vector<std::string>& history) {
  // Drops one entry, so it keeps the list at 20 only when called after each insertion.
  if (history.size() > 20) history.pop_back();
}

void clearFilter(TDataSet& list, std::string& refFilterText) {
  list.SetFilter("");
  list.SetFilteredValue(false);
  refFilterText.clear();
}

std::string filterFind(TDataSet& list, std::string_view text, bool caseSensitive, TFilterFind kind,
                       const std::string& refFilterText) {
  // The find runs under the searched text as a temporary filter; options follow the same "*" rule
  // as applyFilter.
  list.SetFilterOptionsValue(OptionsFor(text, caseSensitive));
  list.SetFilter(std::string(text));
  bool found = false;
  switch (kind) {
    case TFilterFind::First: found = list.FindFirst(); break;
    case TFilterFind::Next: found = list.FindNext(); break;
    case TFilterFind::Prior: found = list.FindPrior(); break;
    case TFilterFind::Last: found = list.FindLast(); break;
  }
  if (found) return {};
  // When nothing is found, the applied filter is restored before the message is returned.
  list.SetFilter(refFilterText);
  return kind == TFilterFind::Prior ? kNoPreviousRecordMessage : kNoRecordMessage;
}

}  // namespace lumora::references
