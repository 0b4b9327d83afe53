#pragma once
// The textual rewrites that every module list statement gets before it
// opens, and the small text rules of the references list's history and
// preview. Pure functions from text to text.
//
// The rewrites work on the statement's text, not on a parse: a position is
// the first occurrence of a fixed text in the statement (or in its
// lower-cased copy), also when that occurrence stands inside a sub-select
// or a literal. Every statement the program builds is written so that its
// first " where " and " order by " belong to the outer select; a statement
// that is not (text typed by a user) may get a condition in the wrong
// place and then fails in the engine. Text from outside is guarded where it
// enters (command links, smart collections, filter texts), not here.
//
// Every rewrite first tests whether its own text is already there, so
// running it again on its own output changes nothing.

#include <optional>
#include <string>
#include <vector>

namespace lumora::core {

// The key columns of the references list, behind the table prefix.
inline constexpr const char* kBibKeyColumns =
    "Ref_ID, Priority, Ref_Type, Ref_Type_ID, Ref_mark, Date_created, Ref_Read, Categories, Deleted, Ref_order, "
    "Parent, Parent_order";
// The columns of the notes list: everything but the large text fields.
inline constexpr const char* kNoteListColumns =
    "Note_ID, Parent, Title, Note_type_ID, Date_created, Date_modified, Created_by, Modified_by, Folder_ID, "
    "Folder, Note_type, Note_order, Categories, Label, Color, Shape, Note_mark, Priority, Date_target, Snapshot, "
    "Snapshot_ID, Parent_order, Deleted";
inline constexpr const char* kSnapshotCondition = "Snapshot<>'T' and ";
inline constexpr const char* kCompletedCondition = "Complete <> 'Y' and ";
// The most statements the references list's history keeps.
inline constexpr std::size_t kMaxListHistory = 10;

// Hides soft-deleted rows: "Deleted='' AND (" + the own condition + ")" or
// " where Deleted=''", placed before the first " order by ". A statement
// that already filters on Deleted comes back unchanged; otherwise CR LF
// become single blanks.
std::string AddDeletedCondition(const std::string& sql);
// The link picker's form: the condition is added every time (the picker's
// statements never carry one), CR LF become single blanks first.
std::string AddDeletedConditionAlways(const std::string& sql);
// The Links list's form: CR LF go first, and any " deleted" in the
// statement (a column, a table name) leaves it unchanged.
std::string AddLinkDeletedCondition(const std::string& sql);

// Whether the statement is a full-text result ("WHERE (TEXTSEARCH", exact
// case): only then keeps a list its highlight words.
bool IsTextSearchStatement(const std::string& sql);

// The first line of a references list statement with the list's columns
// and order.
struct TBibListLine {
  // " bib.*", "bib_del.*" or "match_bib.*" (the first found, in this order)
  // replaced by the key and grid columns; any " ORDER BY " tail cut and the
  // user's sort, or the newest first, appended.
  std::string Line;
  // False when the line holds its own lower-case " order by ": then the
  // statement keeps its first line, columns and order as they were.
  bool WriteBack = false;
};
TBibListLine RewriteBibListLine(const std::string& line, const std::string& gridColumns,
                                const std::string& sortClause);

// "note.*" after a blank replaced by the fixed note columns.
std::string NoteListColumns(const std::string& sql);
// Hidden snapshots: the snapshot condition right after the first " where "
// (any letter case); shown: the condition taken out again.
std::string ApplySnapshotRule(const std::string& sql, bool showSnapshots);
// Completed tasks are hidden unless the "Completed Tasks" toggle is down or
// the statement speaks of " complete" itself (its own hiding condition does
// not count, so a reopened list keeps hiding them).
std::string ApplyCompletedTaskRule(const std::string& sql, bool completedToggleDown);
// Whether the list is a collection joined through link_rec; its tree then
// hangs on Link_ID / Link_parent.
bool JoinsCollectionLinks(const std::string& sql);

// The history text of a references list line: ":Folder_ID" replaced by the
// folder's ID, and "fts(" + search text + ")fts " in front of a full-text
// result (one that runs on the global database).
std::string ListHistoryEntry(const std::string& firstLine, const std::string& folderID, bool onGlobalDatabase,
                             const std::string& searchText);
// Puts the entry first when it differs from the newest, and keeps at most
// kMaxListHistory entries. An empty history stays empty: its first entry
// comes from the window when it opens its first folder.
void PushListHistory(std::vector<std::string>& history, const std::string& entry);

// The grid column list: ", " before each non-empty line of the grid field
// file (CR LF or LF lines).
std::string GridColumnList(const std::string& fileText);
// The first address of a Url field: the text before the first "; ", else
// before the first blank, else all of it.
std::string FirstUrl(const std::string& url);
// The PDF tab's caption for an attachment: "PDF*" for a ".pdf" file (any
// letter case), "PDF" for none; other files keep the caption it had
// (nullopt).
std::optional<std::string> PdfTabCaption(const std::string& attachment);
// "Links (" + n + ")" for n > 0, else "Links".
std::string LinksTabCaption(int links);

}  // namespace lumora::core
