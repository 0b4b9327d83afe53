#pragma once
// The record kinds that links, collections and the recycle store name, and
// the texts built from records for them, as plain functions over values
// (and one reader over a dataset's fields).
//
// | kind        | table      | key field     | display text                   |
// |-------------|------------|---------------|--------------------------------|
// | "Reference" | bib        | Ref_ID        | first author + " " + Year_pub  |
// |             |            |               | + "  (" + Ref_type + ") " +    |
// |             |            |               | Title                          |
// | "Note"      | note       | Note_ID       | Title                          |
// | "Task"      | task       | Task_ID       | Task                           |
// | "Chart"     | chart      | Chart_ID      | Chart_name                     |
// | "Category"  | category   | Category_ID   | Category                       |
// | "Folder"    | folder     | Folder_ID     | Folder                         |
//
// Kinds and tables come only from this table: SQL that names a table or a
// kind takes them from here, never from a caller's text.

#include <optional>
#include <string>
#include <string_view>

#include "platform/data/date_time.h"

namespace lumora {
class TDataSet;
class TStrings;
}  // namespace lumora
namespace lumora::sys {
class Clock;
class FormatSettings;
}  // namespace lumora::sys

namespace lumora::core {

struct TRecordKind {
  const char* Kind;       // "Reference" ...
  const char* Table;      // "bib" ...
  const char* KeyField;   // "Ref_ID" ...
  const char* TextField;  // the display field; nullptr for references
  // The keys of LastFolderPerModule ("lastRefFld", "lastRefFldID") and the
  // message of the collection rule; nullptr for folders.
  const char* LastFolderKey;
  const char* LastFolderIDKey;
  const char* NoFolderMessage;
};

// The kind of that name, or of that table ("bib" ...); nullptr for any
// other text (names compare exactly).
const TRecordKind* FindRecordKind(std::string_view kind);
const TRecordKind* FindRecordKindByTable(std::string_view table);
// The kind of that name; any other text raises EDatabaseError.
const TRecordKind& RequireRecordKind(std::string_view kind);

// The text of Authors before its first ";", or all of it.
std::string FirstAuthor(std::string_view authors);
// A reference as links and the recycle store show it.
std::string ReferenceDisplayText(std::string_view authors, std::string_view year, std::string_view refType,
                                 std::string_view title);
// The display text of the record the dataset stands on, by its kind.
std::string RecordDisplayText(TDataSet* DataSet, const TRecordKind& kind);

// The sort number of a link's Description: the text read as a date and
// time in the user's format (days since 30 December 1899 and the time as
// fraction) when it holds the format's date or time separator, else as a
// floating-point number; nullopt when it is empty, neither, or not a
// finite number.
std::optional<double> LinkSortNumber(std::string_view description, const sys::FormatSettings& format,
                                     sys::Clock& clock);

// Empties list and gives it exactly the ten keys of the last plain folder
// per module, each module with "None" and -1.
void ResetLastFolderPerModule(TStrings& list);

}  // namespace lumora::core
