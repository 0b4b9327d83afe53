#pragma once
// The composition's search tabs without the window: the list statement of
// a chosen folder per tab and folder kind, the text searches, the notes of
// a category, a reference's linked notes, the search-box history, and
// Quick Add.

#include <optional>
#include <string>
#include <vector>

#include "app/notes/composition/composition_outline.h"
#include "app/notes/composition/outline_operations.h"

namespace lumora::references {
class ITextSearchQueryBuilder;
}

namespace lumora::notes {

inline constexpr const char* kEnterSearchStringFirst = "Please enter your search string on the left first.";
inline constexpr std::size_t kSearchHistoryLimit = 20;

enum class SearchTab { Notes, References, Categories };

// The folder of a folder box: its ID, Fld_search and Fld_sql.
struct TabFolder {
  int id = 0;
  std::string search;  // "" plain, "L" collection, "T" smart collection
  std::string sql;
};
// The statement that lists the folder on the tab; nullopt for another
// Fld_search value (the list keeps its previous statement).
std::optional<std::string> TabFolderListSql(SearchTab tab, const TabFolder& folder);
// The References tab's statements show every column: the text from the
// eighth character up to the first " from " (else " FROM ") becomes "bib.*".
std::string WithAllReferenceColumns(const std::string& sql);
// A smart collection's statement on the Notes tab carries the note text:
// "note.Note, " after the leading "select " unless it names "note.Note".
std::string WithNoteText(const std::string& sql);

// The text search of a tab. An empty text: nullopt on the Notes tab (the
// box is only focused); on the other two a NoteMessage with
// "Please enter your search string on the left first.".
std::optional<std::string> TabTextSearchSql(SearchTab tab, const std::string& text,
                                            references::ITextSearchQueryBuilder& builder);
// The notes that carry a category (quotes in the name doubled).
std::string NotesOfCategorySql(const std::string& category);
// Every note that the reference links to, whatever the relationship.
std::string LinkedNotesSql(int refId);

// A search box's history after a search for text: the text at the top
// (moved, never repeated), at most 20 entries.
void AddToSearchHistory(std::vector<std::string>& history, const std::string& text);

// Quick Add: the note with the typed title in the folder the current
// folder gives (a collection: the last notes folder; a plain folder: the
// folder itself; else none), and its two "Outline" rows after the current
// row as a new outline item gets them. The new Note_ID; nullopt for an
// empty text.
struct QuickAddFolders {
  TabFolder current;            // the main frame's current folder
  std::string currentName;
  std::optional<int> lastNoteFolderId;  // "lastNoteFldID"
  std::string lastNoteFolder;           // "lastNoteFld"
};
std::optional<int> QuickAdd(NoteStore& notes, LinkStore& links, const Composition& composition,
                            const CompositionOutline& outline, std::optional<int> current, const QuickAddFolders& folders,
                            const std::string& text);

}  // namespace lumora::notes
