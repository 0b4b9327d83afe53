/*
 * Builds the SQL that fills the Notes, References and Categories search tabs, and adds a typed
 * title to the composition. TabFolderListSql chooses the query by the folder's search kind: a
 * plain folder lists its own records, "L" lists a collection's records through link_rec, and "T"
 * reuses the folder's saved statement. Reference queries are then widened to bib.*, and saved note
 * queries get note.Note. QuickAdd appends a note and links it into the outline after the current
 * row.
 */
#include "app/notes/composition/search_tabs.h"

#include <algorithm>

#include "app/notes/note_messages.h"
#include "app/references/text_search_query.h"

namespace lumora::notes {

namespace {

constexpr const char* kNoteColumns =
    "Note_ID, Parent, Note_order, Parent_order, Title, Note_mark, Date_created, Note_type, Note_type_ID, Priority, "
    "Date_target, Note, Snapshot";
constexpr const char* kRefColumns = "Ref_ID, Authors, Year_pub, Title, Ref_mark, Date_created, Ref_type, Ref_type_ID, Priority, Ref_read";
constexpr const char* kCatColumns = "Category_ID, Parent, Cat_order, Parent_order, Category, Cat_mark, Date_created, Cat_type, Cat_type_ID";

// The leading "select " that the column list follows (seven characters).
constexpr std::size_t kSelectLength = 7;

// With an order, the three link_rec columns are added and used for sorting; an empty order, passed
// only by the References call, sorts by Ref_ID descending without those columns.
std::string Collection(const std::string& columns, const std::string& table, const std::string& kind, int id,
                       const std::string& key, const std::string& order) {
  return "select " + columns + (order.empty() ? "" : ", link_rec.Link_ID, link_rec.Link_parent, link_rec.Link_order") +
         " from " + table + ", link_rec where Deleted='' AND link_rec.Link_from='Folder' AND link_rec.Link_from_ID=" +
         std::to_string(id) + " AND link_rec.Link_to='" + kind + "' AND " + key + "=link_rec.Link_to_ID order by " +
         (order.empty() ? "Ref_ID Desc" : order);
}

}  // namespace

std::string WithAllReferenceColumns(const std::string& sql) {
  std::size_t end = sql.find(" from ");
  if (end == std::string::npos) end = sql.find(" FROM ");
  // A lower- or upper-case " from " ends the column list, and the first match counts. Example:
  // "select Ref_ID, Title from bib where ..." becomes "select bib.* from bib where ...". Text
  // without it, or with it inside the first seven characters, is returned unchanged.
  if (end == std::string::npos || end < kSelectLength) return sql;
  return sql.substr(0, kSelectLength) + "bib.*" + sql.substr(end);
}

std::string WithNoteText(const std::string& sql) {
  // The test is a substring match, so a statement naming note.Note_ID also counts as having the
  // note text and is left as it is.
  if (sql.find("note.Note") != std::string::npos || sql.size() < kSelectLength) return sql;
  return sql.substr(0, kSelectLength) + "note.Note, " + sql.substr(kSelectLength);
}

std::optional<std::string> TabFolderListSql(SearchTab tab, const TabFolder& folder) {
  const std::string id = std::to_string(folder.id);
  std::string sql;
  if (folder.search.empty()) {
    switch (tab) {
      case SearchTab::Notes:
        sql = std::string("select ") + kNoteColumns + " from note where Deleted='' AND Folder_ID = " + id + " order by Parent_order";
        break;
      case SearchTab::References:
        sql = std::string("select ") + kRefColumns + " from bib where Deleted='' AND Folder_ID = " + id + " order by Ref_ID Desc";
        break;
      case SearchTab::Categories:
        sql = std::string("select ") + kCatColumns + " from category where Deleted='' AND Folder_ID = " + id + " order by Parent_order";
        break;
    }
  } else if (folder.search == "L") {
    const std::string outlineOrder = "link_rec.Link_parent, link_rec.Link_order";
    switch (tab) {
      case SearchTab::Notes:
        sql = Collection(kNoteColumns, "note", "Note", folder.id, "note.Note_ID", outlineOrder);
        break;
      case SearchTab::References:
        sql = Collection(kRefColumns, "bib", "Reference", folder.id, "bib.Ref_ID", "");
        break;
      case SearchTab::Categories:
        sql = Collection(kCatColumns, "category", "Category", folder.id, "category.Category_ID", outlineOrder);
        break;
    }
  } else if (folder.search == "T") {
    // Only a Notes statement gets the note text; other tabs take the saved SQL as it is.
    sql = tab == SearchTab::Notes ? WithNoteText(folder.sql) : folder.sql;
  } else {
    // An unknown search kind builds no query.
    return std::nullopt;
  }
  // This applies to every References query, including the plain and collection lists, so the tab
  // always receives bib.* in place of the listed columns.
  if (tab == SearchTab::References) sql = WithAllReferenceColumns(sql);
  return sql;
}

std::optional<std::string> TabTextSearchSql(SearchTab tab, const std::string& text,
                                            references::ITextSearchQueryBuilder& builder) {
  if (text.empty()) {
    // An empty text on Notes builds nothing and raises no error; the other tabs ask for a search
    // string.
    if (tab == SearchTab::Notes) return std::nullopt;
    throw NoteMessage(kEnterSearchStringFirst);
  }
  const char* table = tab == SearchTab::Notes ? "note" : tab == SearchTab::References ? "bib" : "category";
  std::string sql = builder.BuildTextSearchQuery(text, table, false);
  if (tab == SearchTab::References) sql = WithAllReferenceColumns(sql);
  return sql;
}

std::string NotesOfCategorySql(const std::string& category) {
  // The category is quoted so that an apostrophe in its name stays inside the literal.
  return std::string("select ") + kNoteColumns + " from note where Deleted='' AND textSearch('" + SqlQuoted(category) +
         "' IN Categories) order by Parent_order";
}

std::string LinkedNotesSql(int refId) {
  return std::string("select ") + kNoteColumns +
         " from note, link_rec where Deleted='' AND Link_from='Reference' AND Link_from_ID=" + std::to_string(refId) +
         " AND Link_to='Note' AND Link_to_ID=note.Note_ID order by Parent_order";
}

void AddToSearchHistory(std::vector<std::string>& history, const std::string& text) {
  if (text.empty()) return;
  history.erase(std::remove(history.begin(), history.end(), text), history.end());
  history.insert(history.begin(), text);
  // Example: with a limit of 3, adding c to b, c, d gives c, b, d, and adding e gives e, b, c.
  if (history.size() > kSearchHistoryLimit) history.resize(kSearchHistoryLimit);
}

std::optional<int> QuickAdd(NoteStore& notes, LinkStore& links, const Composition& composition,
                            const CompositionOutline& outline, std::optional<int> current, const QuickAddFolders& folders,
                            const std::string& text) {
  // An empty title writes nothing.
  if (text.empty()) return std::nullopt;
  FieldTexts fields = {{"Title", text}};
  // A collection takes the last note folder when one is known; a saved search, or any other kind,
  // leaves the note without folder fields.
  if (folders.current.search == "L") {
    if (folders.lastNoteFolderId) {
      fields.emplace_back("Folder_ID", std::to_string(*folders.lastNoteFolderId));
      fields.emplace_back("Folder", folders.lastNoteFolder);
    }
  } else if (folders.current.search.empty()) {
    fields.emplace_back("Folder_ID", std::to_string(folders.current.id));
    fields.emplace_back("Folder", folders.currentName);
  }
  const int noteId = notes.append(fields);
  // The outline rows a new outline item gets, so that the outline can
  // select the note afterwards.
  const OutlinePosition at = NewOutlineItemContext(outline, current, false).position();
  LinkRow forward;
  forward.from = "Folder";
  forward.fromId = composition.id;
  forward.fromRec = composition.name;
  forward.to = "Note";
  forward.toId = noteId;
  forward.toRec = text;
  forward.relationship = "Outline";
  forward.parent = at.linkParent;
  // Example: a current row at order 4 gives order 5; a current row without an order, or an empty
  // outline, gives 2, since position() then carries order 1.
  forward.order = at.linkOrder + 1;
  forward.stamp = true;
  links.append(forward);
  LinkRow back;
  back.from = "Note";
  back.fromId = noteId;
  back.fromRec = text;
  back.to = "Folder";
  back.toId = composition.id;
  back.toRec = composition.name;
  back.relationship = "Outline";
  back.parent = -1;
  // The back row is appended without checking for an existing one.
  back.stamp = true;
  links.append(back);
  return noteId;
}

}  // namespace lumora::notes
