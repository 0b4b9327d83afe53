/*
 * Turns the query dialog's lines, each of the form <label> condition "value", into one select over
 * bib. queryLine writes such a line and parseQueryLine reads it back. fieldChange, conditionChange
 * and conditionsForField tell the dialog which conditions and value control to offer.
 * buildQueryStatement parses each line, checks integers for number labels, forms V through
 * ValueForm and lets AddFragment add "(...) AND " pieces. Index-table matches go in front and set
 * the flags that add au_x, jn_x or kw_x to the from list; the trailing " AND " is trimmed at the
 * end.
 */
#include "app/references/statements/query_builder.h"

#include <initializer_list>

#include "app/citation/text_helpers.h"
#include "app/references/statements/field_map.h"
#include "app/references/sql_text.h"
#include "platform/data/strings.h"
#include "platform/sys/string_list_file.h"

namespace lumora::references {

namespace {

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (text == name) return true;
  }
  return false;
}

bool IsAuthorLabel(std::string_view label) {
  return IsOneOf(label, {"Authors", "Editor", "Series Editor", "Translator"});
}
// The long texts compared as typed (no upper-casing), in the label forms
// the builder has always known.
bool IsLongTextLabel(std::string_view label) {
  return IsOneOf(label, {"Notes", "Abstract", "Document", "Keywords", "Ref_Misc"});
}
bool IsNumberLabel(std::string_view label) { return IsOneOf(label, {"Year", "Reference ID", "Reference Type ID"}); }

// Conditions whose fragment holds V.
bool UsesValue(std::string_view condition) {
  return IsOneOf(condition, {"is (exactly)", "equals", "on", "not equal", "is at most", "on or before", "is at least",
                             "on or after", "is more than", "is less than", "is between", "between"});
}

// Upper-cases the last five characters, so a trailing " and " in any case counts.
bool EndsWithAndUpper(const std::string& text) {
  return text.size() >= 5 && citation::UpperCase(text.substr(text.size() - 5)) == " AND ";
}

// A number value for V: an integer, or for "is between" two integers
// joined by " and ".
bool IsNumberValue(std::string_view condition, std::string_view v) {
  if (condition == "is between") {
    const std::size_t cut = v.find(" and ");
    return cut != std::string_view::npos && readsAsInteger(v.substr(0, cut)) && readsAsInteger(v.substr(cut + 5));
  }
  return readsAsInteger(v);
}

// Contains conditions wrap the value in '%...%', upper-cased unless the label is a long text, so
// "war" under Title gives '%WAR%'. "between" quotes and escapes both halves, leaving the second
// empty when " and " is missing. Number labels pass the value raw, after buildQueryStatement's
// integer check; everything else goes through sqlLiteral.
std::string ValueForm(std::string_view label, std::string_view condition, std::string_view v) {
  if (condition == "contains" || condition == "does not contain") {
    return "'%" + sqlEscape(IsLongTextLabel(label) ? std::string(v) : citation::UpperCase(v)) + "%'";
  }
  if (condition == "between") {
    const std::size_t cut = v.find(" and ");
    const std::string_view a = cut == std::string_view::npos ? v : v.substr(0, cut);
    const std::string_view b = cut == std::string_view::npos ? std::string_view() : v.substr(cut + 5);
    return "'" + sqlEscape(a) + "' and '" + sqlEscape(b) + "'";
  }
  if (IsNumberLabel(label)) return std::string(v);
  return sqlLiteral(v);
}

// Records which index tables the fragments referred to, so buildQueryStatement adds them to the
// from list.
struct TFrontJoins {
  bool Authors = false;
  bool Journals = false;
  bool Keywords = false;
};

// Appends the line's fragment to text (or puts it in front).
void AddFragment(const TQueryLineParts& line, const std::string& F, const std::string& V, TDay today,
                 std::string& text, TFrontJoins& joins) {
  const std::string& c = line.Condition;
  const std::string& label = line.Label;
  const std::string f = "(bib." + F;
  const auto day = [&](int offset) { return DayText(today + offset); };
  if (c == "contains exactly") {
    if (IsAuthorLabel(label)) {
      text = "(au_x.author = " + V + " and bib.ref_ID = au_x.ref_ID) AND " + text;
      joins.Authors = true;
    } else if (label == "Journal, Book etc.") {
      text = "(jn_x.journal = " + V + " and bib.ref_ID=jn_x.ref_ID) AND " + text;
      joins.Journals = true;
    } else if (label == "Keywords") {
      text = "(kw_x.keyword = " + V + " and bib.ref_ID=kw_x.ref_ID) AND " + text;
      joins.Keywords = true;
    }
  } else if (IsOneOf(c, {"is (exactly)", "equals", "on"})) {
    const std::string fragment = f + " = " + V + ") AND ";
    // Equality goes in front until text holds "bib.ref_ID=", as the journal and keyword joins
    // write it; after that it is appended.
    text = text.find("bib.ref_ID=") == std::string::npos ? fragment + text : text + fragment;
  } else if (IsOneOf(c, {"exists", "is not empty", "anytime"})) {
    text += f + " is not NUll) AND ";
  } else if (IsOneOf(c, {"does not exist", "is empty"})) {
    text += f + " is NUll) AND ";
  } else if (c == "contains") {
    text += IsLongTextLabel(label) ? f + " like " + V + ") AND " : "(upper(bib." + F + ") like " + V + ") AND ";
  } else if (c == "does not contain") {
    text += IsLongTextLabel(label) ? f + " not like " + V + ") AND " : "(upper(bib." + F + ") not like " + V + ") AND ";
  } else if (c == "is true") {
    text += f + " = true) AND ";
  } else if (c == "is false") {
    text += f + " = false) AND ";
  } else if (c == "not equal") {
    text += f + " <> " + V + ") AND ";
  } else if (IsOneOf(c, {"is at most", "on or before"})) {
    text += f + " <= " + V + ") AND ";
  } else if (IsOneOf(c, {"is at least", "on or after"})) {
    text += f + " >= " + V + ") AND ";
  } else if (c == "is more than") {
    text += f + ">" + V + ") AND ";
  } else if (c == "is less than") {
    text += f + "<" + V + ") AND ";
  } else if (IsOneOf(c, {"is between", "between"})) {
    text += f + " between " + V + ") AND ";
  } else if (c == "yesterday") {
    text += f + " = '" + day(-1) + "' ) AND ";
  } else if (c == "today") {
    text += f + " = '" + day(0) + "') AND ";
  } else if (c == "tomorrow") {
    text += f + " = '" + day(1) + "' ) AND ";
  } else if (c == "in the last 7 days") {
    text += f + " between '" + day(-7) + "' and '" + day(0) + "') AND ";
  } else if (c == "in the next 7 days") {
    text += f + " between '" + day(0) + "' and '" + day(7) + "' ) AND ";
  } else if (c == "in the last 30 days") {
    text += f + " between '" + day(-30) + "' and '" + day(0) + "') AND ";
  } else if (c == "in the next 30 days") {
    text += f + " between '" + day(0) + "' and '" + day(30) + "' ) AND ";
  }
}

}  // namespace

// "Year", "is at least", "1990" gives <Year> is at least "1990", the form parseQueryLine reads.
std::string queryLine(std::string_view label, std::string_view condition, std::string_view value) {
  std::string line = "<";
  line += label;
  line += "> ";
  line += condition;
  line += " \"";
  line += value;
  line += '"';
  return line;
}

// Splits at the first '>' and the first '"'. The label lies between '<' and '>', the condition
// between "> " and the space before the quote, and the value between that quote and the final
// character, so the value may itself hold quotes. For <Year> is at least "1990", close is 5 and
// quote is 19, giving "is at least" and "1990". A label holding '"' puts the quote before close
// and is rejected.
std::optional<TQueryLineParts> parseQueryLine(std::string_view line) {
  const std::size_t close = line.find('>');
  const std::size_t quote = line.find('"');
  if (line.size() < 2 || line[0] != '<' || close == std::string_view::npos || quote == std::string_view::npos ||
      quote < close + 3 || line[close + 1] != ' ' || line[quote - 1] != ' ' || line.back() != '"' ||
      quote + 1 >= line.size()) {
    return std::nullopt;
  }
  TQueryLineParts parts;
  parts.Label = std::string(line.substr(1, close - 1));
  parts.Condition = std::string(line.substr(close + 2, quote - 1 - (close + 2)));
  parts.Value = std::string(line.substr(quote + 1, line.size() - quote - 2));
  return parts;
}

// Picks the condition file and value control by label. Date labels show no value control, index
// labels get a lookup list counting their index table's values, and "Reference Type" gets a
// drop-down with the second condition preselected. RemoveIsExactly is set after the branches, for
// every label.
TQueryFieldChoice fieldChange(std::string_view label) {
  TQueryFieldChoice choice;
  if (IsOneOf(label, {"Date", "Date Created", "Date Modified", "Custom Date"})) {
    choice.ConditionFile = "Global\\qc_date.txt";
    choice.Control = TQueryValueControl::None;
  } else if (IsOneOf(label, {"Year", "Reference ID", "Custom Number"})) {
    choice.ConditionFile = "Global\\qc_integer.txt";
  } else if (IsAuthorLabel(label) || label == "Journal, Book etc." || label == "Keywords") {
    choice.ConditionFile = "Global\\qc_indexed.txt";
    choice.Control = TQueryValueControl::Lookup;
    const char* column = IsAuthorLabel(label) ? "Author" : label == "Keywords" ? "Keyword" : "Journal";
    const char* table = IsAuthorLabel(label) ? "au_x" : label == "Keywords" ? "kw_x" : "jn_x";
    const std::string lower = citation::LowerCase(column);
    choice.LookupStatement = std::string("select distinct ") + column + ", count(*) from " + table + " group by " +
                             lower + " order by " + lower + " NOCASE";
    choice.LookupField = column;
  } else if (label == "Reference Type") {
    choice.ConditionFile = "Global\\qc_string.txt";
    choice.Control = TQueryValueControl::DropDown;
    choice.SelectSecondCondition = true;
  } else {
    choice.ConditionFile = "Global\\qc_string.txt";
  }
  choice.RemoveIsExactly = IsOneOf(label, {"Notes", "Abstract", "Document", "Keywords", "Miscellaneous"});
  return choice;
}

// Drops only lines equal to "is (exactly)", and only for labels whose RemoveIsExactly is set.
std::vector<std::string> conditionsForField(std::string_view label, const std::vector<std::string>& fileLines) {
  const bool remove = fieldChange(label).RemoveIsExactly;
  std::vector<std::string> conditions;
  for (const std::string& line : fileLines) {
    if (!(remove && line == "is (exactly)")) conditions.push_back(line);
  }
  return conditions;
}

// Conditions that take no typed value, such as "today" or "is empty", give None.
TQueryValueControl conditionChange(std::string_view condition) {
  if (condition == "contains exactly") return TQueryValueControl::Lookup;
  if (IsOneOf(condition, {"on", "on or after", "on or before", "between", "equals", "not equal", "is at most",
                          "is at least", "is more than", "is less than", "is between", "contains", "is (exactly)",
                          "does not contain"})) {
    return TQueryValueControl::EditBox;
  }
  return TQueryValueControl::None;
}

// With no saved lines, currentLine alone is run, and lines that do not parse are skipped. The
// first number label whose value condition holds a non-integer stops the build with a message and
// an empty statement. "between" is exempt because ValueForm quotes it.
TQueryBuild buildQueryStatement(const std::vector<std::string>& lines, const FieldMap& fields, TDay today,
                                std::string_view currentLine) {
  std::vector<std::string> run = lines;
  if (run.empty()) run.emplace_back(currentLine);
  std::string text;
  TFrontJoins joins;
  for (const std::string& raw : run) {
    const std::optional<TQueryLineParts> line = parseQueryLine(raw);
    if (!line) continue;
    if (IsNumberLabel(line->Label) && UsesValue(line->Condition) && line->Condition != "between" &&
        !IsNumberValue(line->Condition, line->Value)) {
      return {"", "The value of <" + line->Label + "> must be a whole number."};
    }
    const std::string F = fields.FieldName(line->Label);
    AddFragment(*line, F, ValueForm(line->Label, line->Condition, line->Value), today, text, joins);
  }
  // Drops the final " AND ". The single line <Year> is at least "1990" yields "(bib.F >= 1990) AND
  // ", then "select bib.* from bib where (bib.F >= 1990)", where F is the field name of "Year".
  if (EndsWithAndUpper(text)) text.resize(text.size() - 5);
  std::string statement = "select bib.* from bib";
  if (joins.Authors) statement += ", au_x";
  if (joins.Journals) statement += ", jn_x";
  if (joins.Keywords) statement += ", kw_x";
  return {statement + " where " + text, ""};
}

// One vector entry per line of the string-list file.
std::vector<std::string> LoadQueryFile(const std::string& path) {
  TStringList list;
  sys::LoadStringList(path, list);
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

void SaveQueryFile(const std::string& path, const std::vector<std::string>& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  sys::SaveStringList(path, list);
}

}  // namespace lumora::references
