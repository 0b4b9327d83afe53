#pragma once
// The link picker's statements: its folder list and the filter per target
// kind, the records of a clicked folder, the deleted-record condition put
// on every records statement before it opens, the text search's table and
// status texts, the advanced search's heads and the search history.
//
// Folder IDs are written from integers; a smart collection's statement is
// the user's own and runs as stored.

#include <optional>
#include <string>
#include <string_view>

namespace lumora {
class TStrings;
}

namespace lumora::notes {

inline constexpr const char* kPickerFolderSql =
    "select * from folder where (Deleted<>'T') and (Fld_type<>'Deleted') order by Parent_order";
// The folder list's filter for a target kind ("Reference" ... "Category");
// empty for "Folder" (every folder) and the typed kinds.
std::string PickerFolderFilter(std::string_view kind);

// The columns the records pages show, per kind (notes of a composition
// without Label).
std::string PickerColumns(std::string_view kind, bool composition = false);

struct PickerFolder {
  int id = 0;
  std::string type;    // Fld_type
  std::string search;  // Fld_search
  std::string sql;     // Fld_sql
};
// The records of a clicked folder for the kind: a plain folder's rows, a
// smart collection's stored statement, a collection's members through
// link_rec, and the notes of a "Composition" folder. nullopt for the typed
// kinds and "Folder".
std::optional<std::string> PickerFolderRecordsSql(std::string_view kind, const PickerFolder& folder);

// Before every open of the records statement: the deleted-record
// condition, added every time (app/core/lists' rule).
std::string PickerRecordsSql(const std::string& sql);

// The text search: the table handed to the text-search builder ("bib" ...
// "category", "folder") and the status line while it runs ("Searching
// References module..."); empty for the typed kinds, which search nothing.
std::string PickerSearchTable(std::string_view kind);
std::string PickerSearchStatus(std::string_view kind);
// The status line after a list is filled: count + " items found. ".
std::string ItemsFoundText(int count);
// global/searchCrossLink.txt keeps this many entries.
inline constexpr int kCrossLinkHistoryLimit = 20;
// A search with at least one hit moves its text to the top of the history.
void PromoteCrossLinkSearch(TStrings& history, const std::string& text);

// The advanced search's head for kinds "Reference" ... "Category"
// ("select bib.* from bib" ...); empty for the others.
std::string AdvancedSearchHead(std::string_view kind);

}  // namespace lumora::notes
