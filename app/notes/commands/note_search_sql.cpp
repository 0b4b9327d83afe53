/*
 * Builds the notes list's search statements from fixed tables of refine fields and lookup choices.
 * A field's label picks its column and value-list statement, and helpers turn values into
 * literals, "(Null)" into Null and dates into day text before splicing them into SQL. Dates go
 * through the caller's date reader; a missing reader or an unreadable date yields empty text.
 * Calendar fields are checked against their own list, and an unknown one raises a database error,
 * while unknown refine fields or lookup choices give empty text.
 */
#include "app/notes/commands/note_search_sql.h"

#include <algorithm>

#include "app/notes/note_messages.h"
#include "app/references/sql_text.h"
#include "app/references/statements/refine_search.h"
#include "platform/data/db_consts.h"

namespace lumora::notes {

namespace {

// The pickers' text for an empty value; Literal and the date branch compare the column with Null
// instead.
constexpr std::string_view kNull = "(Null)";

struct RefineField {
  const char* label;
  const char* column;
  const char* valuesSql;
};
// Word fields search the text index of their memo.
constexpr RefineField kWordFields[] = {
    {"Category", "Categories", "select Category from category where Deleted=''"},
    {"Keyword", "Keywords", "select distinct Keyword from kw_n"},
};
// Each of these fields is compared for equality with the value as a literal.
constexpr RefineField kValueFields[] = {
    {"Created by", "Created_by", "select distinct Created_by from note"},
    {"Folder", "Folder", "select Folder from folder where Fld_type = 'Notes'"},
    {"Label", "Label", "select distinct Label from note"},
    {"Note mark", "Note_mark", "select distinct Note_mark from note"},
    {"Note type", "Note_type", "select distinct Note_type from note"},
    {"Modified by", "Modified_by", "select distinct Modified_by from note"},
    {"Priority", "Priority", "select distinct Priority from note"},
    {"Web post hide", "Web_post_hide", "select distinct Web_post_hide from note"},
};
// Value lists come newest first; the date buttons' operator picks the comparison.
constexpr RefineField kDateFields[] = {
    {"Date created", "Date_created", "select distinct Date_created from note order by Date_created DESC"},
    {"Date modified", "Date_modified", "select distinct Date_modified from note order by Date_modified DESC"},
    {"Date target", "Date_target", "select distinct Date_target from note order by Date_target DESC"},
};

template <std::size_t N>
const RefineField* Find(const RefineField (&fields)[N], std::string_view label) {
  for (const RefineField& f : fields)
    if (label == f.label) return &f;
  return nullptr;
}

// A value as a literal; the empty value "(Null)" as Null.
std::string Literal(std::string_view value) {
  return value == kNull ? std::string("Null") : references::sqlLiteral(value);
}

constexpr const char* kCalendarFields[] = {"Date_created", "Date_modified", "Date_target", "Date_content"};

const char* CalendarField(std::string_view field) {
  for (const char* f : kCalendarFields)
    if (field == f) return f;
  // Any other field raises EDatabaseError here, so no statement is built on an unchecked column
  // name.
  DatabaseError("Not a calendar date field: \"" + std::string(field) + "\"");
}

// A lookup choice as its column: blanks as "_".
std::string LookupColumn(std::string_view choice) {
  std::string column(choice);
  // "Created by" becomes Created_by and "Date modified" becomes Date_modified.
  std::replace(column.begin(), column.end(), ' ', '_');
  return column;
}

bool IsLookupChoice(std::string_view choice) {
  return std::find(kNoteLookupChoices.begin(), kNoteLookupChoices.end(), choice) != kNoteLookupChoices.end();
}

}  // namespace

std::string NoteRefineValueListSql(std::string_view field) {
  // Word fields are tried first, then value fields, then date fields; the first label that matches
  // gives the statement.
  for (const RefineField* f : {Find(kWordFields, field), Find(kValueFields, field), Find(kDateFields, field)})
    if (f) return f->valuesSql;
  return {};
}

std::string NoteRefineCondition(std::string_view field, std::string_view value, std::string_view comparison,
                                const references::TDateReader& readDate) {
  if (const RefineField* f = Find(kWordFields, field))
    return "textsearch(" + Literal(value) + " IN " + f->column + ")";
  if (const RefineField* f = Find(kValueFields, field)) return std::string(f->column) + " = " + Literal(value);
  if (const RefineField* f = Find(kDateFields, field)) {
    // The Null check comes before the date reader, so "(Null)" is not refused as no date.
    if (value == kNull) return std::string(f->column) + " = null";
    const std::optional<references::TDay> day = readDate ? readDate(value) : std::nullopt;
    if (!day) return {};
    // Any comparison other than < or > becomes =, so ">" on Date target gives Date_target>
    // followed by the quoted day.
    const std::string op = comparison == "<" || comparison == ">" ? std::string(comparison) : "=";
    return std::string(f->column) + op + "'" + references::DayText(*day) + "'";
  }
  return {};
}

std::string NoteRefineStatement(std::string_view textSearchStatement, const NoteRefineInputs& inputs,
                                const references::TDateReader& readDate) {
  auto condition = [&](const std::string& field, const std::string& value) {
    // An empty picker value yields an empty condition, which is passed to joinRefineConditions
    // like any other.
    return value.empty() ? std::string() : NoteRefineCondition(field, value, inputs.comparison, readDate);
  };
  return references::refineStatement(
      textSearchStatement,
      references::joinRefineConditions(inputs.field1, condition(inputs.field1, inputs.value1), inputs.field2,
                                       condition(inputs.field2, inputs.value2),
                                       condition(inputs.dateField, inputs.dateValue)));
}

std::optional<std::string> IndexedHitsMessage(int hits) {
  // Exactly 1000 hits are still shown; 1001 gives the message.
  if (hits <= kIndexedHitLimit) return std::nullopt;
  return "There are more than " + std::to_string(kIndexedHitLimit) +
         " hits of your search, please increase the maximum number of hits to show, or narrow your search.";
}

std::string NoteCalendarSql(std::string_view field, references::TDay first, references::TDay last) {
  const std::string F = CalendarField(field);
  // Reversed ends are swapped, so a selection made backwards gives the same range.
  if (last < first) std::swap(first, last);
  if (first == last)
    return "select note.* from note where " + F + " = '" + references::DayText(first) + "' order by Parent_order";
  // Both ends belong to the selection: a selection of 1 to 3 March lists
  // the notes of all three days.
  return "select note.* from note where (" + F + " >= '" + references::DayText(first) + "') AND (" + F + " <= '" +
         references::DayText(last) + "') order by Parent_order";
}

std::string NoteCalendarMarksSql(std::string_view field) {
  const std::string F = CalendarField(field);
  // Date_created gives select Date_created from note where Date_created=:Date_created AND
  // Deleted=''; deleted notes get no mark.
  return "select " + F + " from note where " + F + "=:" + F + " AND Deleted=''";
}

bool CalendarMarksShown(std::string_view databaseMarkerPath) {
  std::string lower(databaseMarkerPath);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::size_t slash = lower.find_last_of('/');
  return lower.find(".lsl", slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

const std::vector<std::string> kNoteLookupChoices = {"Created by", "Date created", "Date modified", "Folder",
                                                     "Keywords",   "Modified by",  "Note type"};

std::string NoteLookupSql(std::string_view choice) {
  // Keywords live in kw_n rather than in note, so they need their own count query instead of the
  // column form below.
  if (choice == "Keywords") return "select distinct Keyword, count(*) from kw_n group by keyword order by keyword NOCASE";
  if (!IsLookupChoice(choice)) return {};
  const std::string F = LookupColumn(choice);
  return "select distinct " + F + ", count(*) from note where Deleted = '' group by " + F + " order by " + F +
         " NOCASE";
}

std::optional<std::string> NoteLookupFilter(std::string_view choice, std::string_view typed) {
  // Date choices and unknown choices get no type-ahead filter.
  if (choice.find("Date") != std::string_view::npos || !IsLookupChoice(choice)) return std::nullopt;
  const std::string F = choice == "Keywords" ? "Keyword" : LookupColumn(choice);
  // The typed text is escaped and followed by *: typing O'B on Folder gives Folder = 'O''B*'.
  return F + " = '" + references::sqlEscape(typed) + "*'";
}

std::string NoteLookupDateMessage(std::string_view choice) {
  return "Can not search field \"" + std::string(choice) + "\"";
}

std::string NoteLookupRetrieveSql(std::string_view choice, std::string_view value,
                                  const references::TDateReader& readDate) {
  if (!IsLookupChoice(choice)) return {};
  if (choice == "Keywords")
    return "select note.*, kw_n.* from note, kw_n where kw_n.Keyword=" + references::sqlLiteral(value) +
           " and note.Note_ID=kw_n.Note_ID";
  const std::string F = LookupColumn(choice);
  // For any choice but Keywords, an empty value selects the notes whose column is null, before any
  // date is read.
  if (value.empty()) return "select note.* from note where note." + F + " is null order by Parent_order";
  if (choice.find("Date") != std::string_view::npos) {
    const std::optional<references::TDay> day = readDate ? readDate(value) : std::nullopt;
    if (!day) return {};
    return "select note.* from note where note." + F + "= '" + references::DayText(*day) + "' order by Parent_order";
  }
  return "select note.* from note where note." + F + "= " + references::sqlLiteral(value) + " order by Parent_order";
}

void RequireSearchResultSet(std::string_view listSql) {
  // Only a list whose statement lacks the :Folder_ID parameter, that is a search list, may become
  // a smart collection.
  if (listSql.find(":Folder_ID") != std::string_view::npos) throw NoteMessage(kFolderOpenedNotSearch);
}

}  // namespace lumora::notes
