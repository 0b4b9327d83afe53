#pragma once
// The lookup list of the tabs pane: the distinct values of one field with
// their counts, the find box, retrieving the references of a value, the
// word list, "Lookup Current List", Find All and the hand-over to the
// replace dialog.
//
// Every value from a list row, the find box or the current reference goes
// through sqlEscape; numbers are spliced only when they read as integers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/references/statements/search_dates.h"

namespace lumora::references {

class FieldMap;

// The statement that lists a field's values, or the message shown instead.
struct TLookupStatement {
  std::string Statement;
  std::string Message;
};
// label: the chosen label; field: its field name.
TLookupStatement lookupStatement(std::string_view label, std::string_view field);

// The value column of the list: "Author", "Journal", "Keyword" for the
// three look-up tables, else the field name.
std::string lookupValueColumn(std::string_view field);

// The find box's condition for the typed text, or nothing (the list does
// not move): dates as C = 'yyyy-mm-dd', years and reference IDs as C = n,
// any other field C = 'text*'.
std::optional<std::string> lookupFindCondition(std::string_view label, std::string_view field, std::string_view text,
                                               const TDateReader& readDate);

// The references with value (the current row's value); "" when a date
// field's value is no date or a number field's value no integer.
std::string retrieveStatement(std::string_view field, std::string_view value, const TDateReader& readDate);

// The words of the values: cut at blanks, a leading double quote dropped,
// one trailing '"', ",", ".", "?", ":" or ";" dropped, words of less than
// two characters skipped, each word once (without regard to case), sorted
// without regard to case.
std::vector<std::string> lookupWordList(const std::vector<std::string>& values);

// "Lookup Current List": the base statement of the field narrowed to the
// references of listStatement (the list's statement), ":Folder_ID" in it
// standing for folderId. "" when listStatement has no " where ".
std::string lookupCurrentListStatement(std::string_view base, std::string_view listStatement, int folderId);
inline constexpr const char* kLookupNoFieldMessage = "Please select a lookup field first.";

// Find All, on the current reference's field text.
std::string findAllAuthorsStatement(std::string_view authors);
std::string findAllKeywordsStatement(std::string_view keywords);
std::string findAllJournalStatement(std::string_view secTitle);
std::string findAllSubjectStatement(std::string_view subject);
std::string findAllPublisherStatement(std::string_view publisher);
std::string findAllCrossLinkedStatement(int refId);
inline constexpr const char* kNotCrossLinkedMessage =
    "The current reference is not crossed linked to any other reference";
// The message naming the folders (FoldersOfReferenceStatement gives them).
std::string folderListMessage(const std::vector<std::string>& folders);

// The replace dialog's field-picker index for the value column: 0 for
// "Author"; else the line of "Keywords" (for "Keyword"), "Sec_title" (for
// "Journal") or the column's own name among the field names, plus one.
int replaceFieldIndex(std::string_view column, const FieldMap& fields);

}  // namespace lumora::references
