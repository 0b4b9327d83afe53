/*
 * Builds the list statements and conditions for each folder module, and keeps the recent-folder
 * and last-folder-per-module lists. FolderModules is the one table the rest reads:
 * FolderModuleOfType finds a module by type text, and the builders splice a Folder_ID between its
 * collection pieces or into condition text. SplitSmartCollection cuts a stored statement at its
 * first WHERE and the next ORDER BY so its condition can be combined, and JoinConditions brackets
 * each part. History entries read "id=name----type", newest first, one per id, at most
 * kMaxFolderHistory.
 */
#include "app/core/folders/folder_statements.h"

#include <algorithm>

#include "platform/data/strings.h"

namespace lumora::core {

namespace {

std::string UpperAscii(std::string text) {
  // ASCII only, so that every position of the copy is one of the original.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c); });
  return text;
}

// The collection statement is these two pieces with the Folder_ID between them: the first ends
// with "Link_from_ID=", and the second adds the link type, the join on the key and the link order.
#define LUMORA_COLLECTION_FIRST(table)                                                                          \
  "select " table ".*, link_rec.Link_ID, link_rec.Link_parent, link_rec.Link_order from " table ", link_rec " \
  "where link_rec.Link_from='Folder' AND link_rec.Link_from_ID="
#define LUMORA_COLLECTION_SECOND(table, link, key)                                               \
  " AND link_rec.Link_to='" link "' AND " table "." key "=link_rec.Link_to_ID order by link_rec.Link_parent, " \
  "link_rec.Link_order"
// Keeps the :Folder_ID parameter, which IsFolderStatementOf looks for to tell whether a list
// already holds this statement.
#define LUMORA_FOLDER_STATEMENT(table) "select " table ".* from " table " where Folder_ID = :Folder_ID order by Parent_order"

}  // namespace

// Built once on first call, so the pointers FolderModuleOfType hands out stay valid for the rest
// of the run.
const std::vector<FolderModule>& FolderModules() {
  // The references collection has no order: the references list's
  // before-open puts the user's sort in.
  static const std::vector<FolderModule> modules = {
      {"References", 0, GoItem::kReference, "bib", "Ref_ID", LUMORA_COLLECTION_FIRST("bib"),
       " AND link_rec.Link_to='Reference' AND bib.Ref_ID=link_rec.Link_to_ID",
       "select bib.* from bib where Folder_ID = :Folder_ID", "reference", "lastRefFld", "lastRefFldID"},
      {"Notes", 1, GoItem::kNotes, "note", "Note_ID", LUMORA_COLLECTION_FIRST("note"),
       LUMORA_COLLECTION_SECOND("note", "Note", "Note_ID"), LUMORA_FOLDER_STATEMENT("note"), "note", "lastNoteFld",
       "lastNoteFldID"},
      {"Tasks", 2, GoItem::kTask, "task", "Task_ID", LUMORA_COLLECTION_FIRST("task"),
       LUMORA_COLLECTION_SECOND("task", "Task", "Task_ID"), LUMORA_FOLDER_STATEMENT("task"), "task", "lastTaskFld",
       "lastTaskFldID"},
      {"Charts", 3, GoItem::kChart, "chart", "Chart_ID", LUMORA_COLLECTION_FIRST("chart"),
       LUMORA_COLLECTION_SECOND("chart", "Chart", "Chart_ID"), LUMORA_FOLDER_STATEMENT("chart"), "chart", "lastChartFld",
       "lastChartFldID"},
      {"Categories", 7, GoItem::kCategories, "category", "Category_ID", LUMORA_COLLECTION_FIRST("category"),
       LUMORA_COLLECTION_SECOND("category", "Category", "Category_ID"), LUMORA_FOLDER_STATEMENT("category"),
       "category", "lastCatFld", "lastCatFldID"},
  };
  return modules;
}

#undef LUMORA_COLLECTION_FIRST
#undef LUMORA_COLLECTION_SECOND
#undef LUMORA_FOLDER_STATEMENT

// Exact, case-sensitive match on the type text; nullptr for types without a module, such as
// "Container".
const FolderModule* FolderModuleOfType(std::string_view fldType) {
  for (const FolderModule& m : FolderModules())
    if (fldType == m.FldType) return &m;
  return nullptr;
}

// e.g. Notes and folder 7 give "...link_rec.Link_from_ID=7 AND link_rec.Link_to='Note' AND
// note.Note_ID=link_rec.Link_to_ID order by ...".
std::string CollectionStatement(const FolderModule& module, std::int64_t folderID) {
  return module.CollectionFirst + std::to_string(folderID) + module.CollectionSecond;
}

// Compared upper-case, so "select note.* from note where folder_id = :folder_id" matches Notes;
// the spaces must stand exactly as in " FROM note WHERE " and "= :".
bool IsFolderStatementOf(const FolderModule& module, const std::string& present) {
  const std::string upper = UpperAscii(present);
  return upper.find(" FROM " + UpperAscii(module.Table) + " WHERE ") != std::string::npos &&
         upper.find("FOLDER_ID = :FOLDER_ID") != std::string::npos;
}

// e.g. folder 7 gives "Deleted='' AND Folder_ID = 7".
std::string FolderCondition(std::int64_t folderID) { return "Deleted='' AND Folder_ID = " + std::to_string(folderID); }

// Selects the records linked from the folder with an empty Link_relationship; e.g. Notes and
// folder 7 give "Deleted='' AND Note_ID in (select Link_to_ID ... Link_from_ID = 7 AND
// Link_relationship='')".
std::string CollectionCondition(const FolderModule& module, std::int64_t folderID) {
  return std::string("Deleted='' AND ") + module.KeyField +
         " in (select Link_to_ID from link_rec where Link_from='Folder' AND Link_from_ID = " + std::to_string(folderID) +
         " AND Link_relationship='')";
}

std::optional<SmartCollectionPieces> SplitSmartCollection(const std::string& sql) {
  const std::string upper = UpperAscii(sql);
  static constexpr std::string_view kWhere = " WHERE ";
  static constexpr std::string_view kOrderBy = " ORDER BY ";
  // Positions found in the upper-case copy cut the original, so the pieces keep their case; e.g.
  // "select * from note where Deleted='' order by Note_ID" gives Head "select * from note where ",
  // Condition "Deleted=''" and Tail " order by Note_ID". Only the first WHERE counts, and nullopt
  // comes when either word is missing or the ORDER BY does not follow it.
  const std::size_t where = upper.find(kWhere);
  if (where == std::string::npos) return std::nullopt;
  const std::size_t order = upper.find(kOrderBy, where + kWhere.size());
  if (order == std::string::npos) return std::nullopt;
  SmartCollectionPieces p;
  p.Head = sql.substr(0, where + kWhere.size());
  p.Condition = sql.substr(where + kWhere.size(), order - where - kWhere.size());
  p.Tail = sql.substr(order);
  return p;
}

// Each part is bracketed so that an OR inside one cannot bind across the separator; e.g. {"a=1",
// "b=2 OR c=3"} with " AND " gives "(a=1) AND (b=2 OR c=3)", and an empty list gives empty text.
std::string JoinConditions(const std::vector<std::string>& conditions, std::string_view separator) {
  std::string out;
  for (const std::string& c : conditions) {
    if (!out.empty()) out += separator;
    out += "(" + c + ")";
  }
  return out;
}

std::string UnrunnableSmartCollectionMessage(const std::string& name) {
  return "The smart collection \"" + name + "\" holds a statement that cannot be run: only a single SELECT is allowed.";
}

std::string UncombinableSmartCollectionMessage(const std::string& name) {
  return "The smart collection \"" + name + "\" cannot be combined with other folders.";
}

// Single quotes are doubled so the text stays inside the literal; e.g. O'Neil gives "Folder =
// 'O''Neil*'".
std::string TypeAheadFilter(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return "Folder = '" + quoted + "*'";
}

// --- Recent folders -----------------------------------------------------------------

namespace {
constexpr std::string_view kTypeSeparator = "----";

// The text after the first '='; empty when there is none.
std::string ValueOf(const std::string& entry) {
  const std::size_t eq = entry.find('=');
  return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}
}  // namespace

// e.g. 7, "Drafts", "Notes" gives "7=Drafts----Notes".
std::string FolderHistoryEntry(std::int64_t folderID, const std::string& name, const std::string& fldType) {
  return std::to_string(folderID) + "=" + name + std::string(kTypeSeparator) + fldType;
}

// A text without '=' counts whole as its id.
std::string FolderHistoryID(const std::string& entry) {
  const std::size_t eq = entry.find('=');
  return eq == std::string::npos ? entry : entry.substr(0, eq);
}

// Removing every entry of the same id first means a reopened folder moves to the front and never
// appears twice; the list is then cut to the maximum.
void PushFolderHistory(std::vector<std::string>& history, const std::string& entry) {
  const std::string id = FolderHistoryID(entry);
  history.erase(std::remove_if(history.begin(), history.end(),
                               [&id](const std::string& e) { return FolderHistoryID(e) == id; }),
                history.end());
  history.insert(history.begin(), entry);
  if (history.size() > kMaxFolderHistory) history.resize(kMaxFolderHistory);
}

std::string FolderHistoryTabText(const std::string& entry) {
  const std::string value = ValueOf(entry);
  // Without the separator, find gives npos and the whole value becomes the tab text.
  return value.substr(0, value.find(kTypeSeparator));
}

// Module types give their Fld_type_ID (e.g. "Charts" 3); "Container" and "Folder" share 5; an
// entry with no type part or an unknown type gives -1.
int FolderHistoryTabImage(const std::string& entry) {
  const std::string value = ValueOf(entry);
  const std::size_t sep = value.find(kTypeSeparator);
  if (sep == std::string::npos) return -1;
  const std::string type = value.substr(sep + kTypeSeparator.size());
  if (const FolderModule* m = FolderModuleOfType(type)) return m->FldTypeID;
  if (type == "Container" || type == "Folder") return 5;
  if (type == "Composition") return 12;
  return -1;
}

namespace {
// A Folder_ID as the list writes it: digits, a minus sign at most before
// them, nothing else (the name is compared as text when entries replace
// each other).
bool IsFolderIDText(const std::string& text) {
  // An optional minus, then one to nine digits, so the value fits in an int; "" and "-" fail.
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (start == text.size() || text.size() - start > 9) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// Drops entries without '=' or whose id is not such a number, then cuts to the maximum as
// PushFolderHistory does.
void DropMalformedHistoryEntries(std::vector<std::string>& history) {
  history.erase(std::remove_if(history.begin(), history.end(),
                               [](const std::string& e) {
                                 return e.find('=') == std::string::npos || !IsFolderIDText(FolderHistoryID(e));
                               }),
                history.end());
  if (history.size() > kMaxFolderHistory) history.resize(kMaxFolderHistory);
}

// --- Last folder per module ---------------------------------------------------------

void FillLastFolderList(TStrings& list, const std::vector<FolderRowText>& rows) {
  list.BeginUpdate();
  list.Clear();
  // Two lines per module in module order, e.g. "lastNoteFld=None" and "lastNoteFldID=-1" when no
  // row has that type; only the first matching row counts.
  for (const FolderModule& m : FolderModules()) {
    const auto it = std::find_if(rows.begin(), rows.end(), [&m](const FolderRowText& r) { return r.FldType == m.FldType; });
    list.Add(std::string(m.LastFolderKey) + "=" + (it == rows.end() ? std::string("None") : it->Folder));
    list.Add(std::string(m.LastFolderIDKey) + "=" + (it == rows.end() ? std::string("-1") : it->FolderID));
  }
  list.EndUpdate();
}

bool UpdateLastFolderList(TStrings& list, const std::string& fldType, const std::string& fldSearch,
                          const std::string& folder, const std::string& folderID) {
  const FolderModule* m = FolderModuleOfType(fldType);
  // Only plain folders of a module type are remembered; a collection or smart collection
  // (non-empty Fld_search) or another type leaves the list unchanged and answers false.
  if (!m || !fldSearch.empty()) return false;
  // SetValue deletes a line given an empty value; a folder without a name
  // still keeps its key.
  const auto set = [&list](const char* key, const std::string& value) {
    // An existing key's line is replaced in place; a missing key is appended at the end.
    const int i = list.IndexOfName(key);
    const std::string line = std::string(key) + "=" + value;
    if (i < 0)
      list.Add(line);
    else
      list.Put(i, line);
  };
  set(m->LastFolderKey, folder);
  set(m->LastFolderIDKey, folderID);
  return true;
}

}  // namespace lumora::core
