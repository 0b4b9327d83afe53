/*
 * Builds the link picker's SQL and status texts from kKinds, a table of the five record kinds with
 * their folder type, shown columns, tree ordering and search status. Each function looks the kind
 * up with Find and returns empty or nullopt for kinds not in the table, with "Folder" handled
 * separately where it applies. Table names and key fields come from core::RequireRecordKind, which
 * is called only after Find has accepted the kind. History promotion and the deleted-record
 * condition are handed to the references and core list helpers.
 */
#include "app/notes/commands/picker_statements.h"

#include "app/core/links/link_text.h"
#include "app/core/lists/list_sql.h"
#include "app/notes/commands/link_writer.h"
#include "app/references/search_history.h"

namespace lumora::notes {

namespace {

// Each columns list is separated by exactly ", "; Qualified and PickerColumns both rely on that
// separator.
struct PickerKind {
  const char* kind;
  const char* folderType;  // Fld_type of its folders
  const char* columns;
  bool tree;               // listed in tree order
  const char* status;
};
constexpr PickerKind kKinds[] = {
    {"Reference", "References",
     "Ref_ID, Priority, Ref_type, Ref_type_ID, Ref_mark, Ref_read, Authors, Year_pub, Title, Folder, Date_created, "
     "Sec_title, Volume, Number, Page_start, Page_end, Publisher",
     false, "Searching References module..."},
    {"Note", "Notes",
     "Note_ID, Parent, Parent_order, Priority, Note_type, Note_type_ID, Note_mark, Date_created, Title, Folder, Label",
     true, "Searching Notes module..."},
    {"Task", "Tasks",
     "Task_ID, Task, Parent, Parent_order, Priority, Complete, Date_due, Folder, Date_created, Task_type, Date_start, "
     "Status",
     true, "Searching Tasks module..."},
    {"Chart", "Charts", "Chart_ID, Chart_name, Parent, Parent_order, Chart_mark, Folder, Date_created", true,
     "Searching Charts module..."},
    {"Category", "Categories",
     "Category_ID, Category, Parent, Parent_order, Cat_type, Cat_type_ID, Cat_mark, Folder, Date_created", true,
     "Searching Categories module..."},
};

// A linear, exact, case-sensitive match over the five entries, so "note" or "Notes" give nullptr.
const PickerKind* Find(std::string_view kind) {
  for (const PickerKind& k : kKinds)
    if (kind == k.kind) return &k;
  return nullptr;
}

// The columns with the table's name before each, for statements that join
// link_rec (which has Date_created and Deleted too).
std::string Qualified(const std::string& table, std::string_view columns) {
  std::string out;
  std::size_t start = 0;
  // For example, table "note" with "Note_ID, Title" gives "note.Note_ID, note.Title"; the step of
  // 2 skips the separator, and after the last column start passes the size and ends the loop.
  while (start < columns.size()) {
    std::size_t end = columns.find(", ", start);
    if (end == std::string_view::npos) end = columns.size();
    if (!out.empty()) out += ", ";
    out += table + "." + std::string(columns.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

}  // namespace

std::string PickerFolderFilter(std::string_view kind) {
  const PickerKind* k = Find(kind);
  if (!k) return {};
  // For example, "Task" gives "Fld_type = 'Tasks' OR Fld_type = 'Container'", so containers stay
  // listed beside the kind's own folders.
  return std::string("Fld_type = '") + k->folderType + "' OR Fld_type = 'Container'";
}

std::string PickerColumns(std::string_view kind, bool composition) {
  const PickerKind* k = Find(kind);
  if (!k) return {};
  std::string columns = k->columns;
  // Relies on Label being the last Note column: cutting the length of ", Label" from the end
  // removes it, and the flag does nothing for other kinds.
  if (composition && kind == "Note") columns.resize(columns.size() - std::string_view(", Label").size());
  return columns;
}

std::optional<std::string> PickerFolderRecordsSql(std::string_view kind, const PickerFolder& folder) {
  const PickerKind* k = Find(kind);
  if (!k) return std::nullopt;
  const core::TRecordKind& record = core::RequireRecordKind(kind);
  const std::string table = record.Table;
  const std::string id = std::to_string(folder.id);
  // The composition test comes first, so a composition folder lists notes whatever kind was asked
  // for and whatever its search flag.
  if (folder.type == "Composition" || folder.search == "L") {
    // Members through their link rows; a composition lists its notes.
    const bool composition = folder.type == "Composition";
    // Find("Note") cannot fail here, because "Note" is an entry of kKinds.
    const PickerKind& members = composition ? *Find("Note") : *k;
    const std::string memberTable = composition ? "note" : table;
    const char* memberKey = composition ? "Note_ID" : record.KeyField;
    // Columns are qualified because link_rec shares names such as Date_created. For kind Note and
    // folder 7, it picks link rows with Link_from_ID=7 and Link_to='Note', joined on
    // note.Note_ID=link_rec.Link_to_ID.
    return "select " + Qualified(memberTable, PickerColumns(members.kind, composition)) + " from " + memberTable +
           ", link_rec where link_rec.Link_from='Folder' AND link_rec.Link_from_ID=" + id +
           " AND link_rec.Link_to='" + members.kind + "' AND " + memberTable + "." + memberKey +
           "=link_rec.Link_to_ID";
  }
  // A smart collection's stored statement is returned as it is, and an empty stored statement
  // gives an empty string.
  if (folder.search == "T") return folder.sql;
  // Any other search flag lists the folder's own rows; tree kinds are ordered by Parent_order, and
  // References get no order by.
  std::string sql = "select " + std::string(k->columns) + " from " + table + " where Folder_ID = " + id;
  if (k->tree) sql += " order by Parent_order";
  return sql;
}

// PickerTextSearch applies this to every kind except "Folder" before the statement opens.
std::string PickerRecordsSql(const std::string& sql) { return core::AddDeletedConditionAlways(sql); }

std::string PickerSearchTable(std::string_view kind) {
  // "Folder" is tested before Find because it is not an entry of kKinds.
  if (kind == "Folder") return "folder";
  if (!Find(kind)) return {};
  return core::RequireRecordKind(kind).Table;
}

std::string PickerSearchStatus(std::string_view kind) {
  if (kind == "Folder") return "Searching Folder module...";
  const PickerKind* k = Find(kind);
  return k ? k->status : std::string();
}

// For example, 3 gives "3 items found. " with its trailing space.
std::string ItemsFoundText(int count) { return std::to_string(count) + " items found. "; }

void PromoteCrossLinkSearch(TStrings& history, const std::string& text) {
  // The history is capped at kCrossLinkHistoryLimit, which is 20 entries.
  references::PromoteHistory(history, text, kCrossLinkHistoryLimit);
}

std::string AdvancedSearchHead(std::string_view kind) {
  if (!Find(kind)) return {};
  // For example, a kind whose table is "note" gives "select note.* from note".
  const std::string table = core::RequireRecordKind(kind).Table;
  return "select " + table + ".* from " + table;
}

}  // namespace lumora::notes
