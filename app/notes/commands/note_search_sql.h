#pragma once
// The notes list's search statements: Retrieve All, the refine panel's
// value lists and conditions over a fast search, the indexed search's hit
// limit, the calendar and its marks, the lookup tab, and the refusal to
// store a folder's list as a smart collection. The window runs them
// through runNoteSQL.
//
// Every value put into a statement has its quotes doubled (refine values,
// lookup values and typed lookup text); dates are written 'yyyy-mm-dd'
// from a day the caller's date reader gave.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/references/statements/search_dates.h"

namespace lumora::notes {

inline constexpr const char* kRetrieveAllNotesSql = "select note.* from note order by Parent_order";
inline constexpr const char* kNoteAdvancedSearchHead = "select note.* from note where Deleted=''";
inline constexpr const char* kNoteAdvancedSearchTail = "order by Parent_order";
inline constexpr const char* kSelectSearchConditionFirst = "Please select a search condition first.";
inline constexpr const char* kFolderOpenedNotSearch =
    "A folder is currently opened. Please run a search first before adding a search to the folder tree.";
// The fast-search histories keep this many entries.
inline constexpr int kNoteSearchHistoryLimit = 20;

// fillFsFldData: the statement that lists a refine field's values
// ("Category" ... "Date target"); empty for an unknown field.
std::string NoteRefineValueListSql(std::string_view field);

// addQueryCond: one refine condition for the field's value; comparison is
// the date buttons' "<", "=" or ">". "(Null)" is the empty value: the
// column compared with Null. Empty for an unknown field or a date value
// that is no date.
std::string NoteRefineCondition(std::string_view field, std::string_view value, std::string_view comparison,
                                const references::TDateReader& readDate);

struct NoteRefineInputs {
  std::string field1 = "Folder", value1;
  std::string field2 = "Category", value2;
  std::string dateField = "Date created", dateValue;
  std::string comparison = "=";
};
// combineQueryCond: the fast search's text-search statement narrowed by
// the pickers' conditions ("(" R ") AND (" after its first " WHERE ", ")"
// at the end). The fast search's text must not be empty (the window shows
// "Please run fast search first before applying refine condition.").
std::string NoteRefineStatement(std::string_view textSearchStatement, const NoteRefineInputs& inputs,
                                const references::TDateReader& readDate);

// The indexed search shows at most this many hits; past it the message
// below and no hits.
inline constexpr int kIndexedHitLimit = 1000;
// nullopt when the hits may be shown; else the message.
std::optional<std::string> IndexedHitsMessage(int hits);

// The calendar's date fields: "Date_created", "Date_modified",
// "Date_target", "Date_content"; any other raises EDatabaseError.
// One day: F = 'day'; several days: first to last, both included.
std::string NoteCalendarSql(std::string_view field, references::TDay first, references::TDay last);
// The marks query of a field, parameter :<field>.
std::string NoteCalendarMarksSql(std::string_view field);
// The marks are painted for local databases only (the marker's name holds
// ".lsl", without regard to case).
bool CalendarMarksShown(std::string_view databaseMarkerPath);

// The lookup tab: the choices, the list of a choice's values with their
// counts, the type-ahead filter (nullopt for a date choice: the window
// shows LookupDateMessage) and the retrieve statement of a value (empty
// for a date value that is no date).
extern const std::vector<std::string> kNoteLookupChoices;
std::string NoteLookupSql(std::string_view choice);
std::optional<std::string> NoteLookupFilter(std::string_view choice, std::string_view typed);
std::string NoteLookupDateMessage(std::string_view choice);
std::string NoteLookupRetrieveSql(std::string_view choice, std::string_view value,
                                  const references::TDateReader& readDate);

// "Add search as Smart Collection": refused (NoteMessage) while the list is
// a folder's (its statement holds ":Folder_ID").
void RequireSearchResultSet(std::string_view listSql);

}  // namespace lumora::notes
