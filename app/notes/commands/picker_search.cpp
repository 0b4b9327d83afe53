/*
 * Runs the link picker's text search and builds the contents of the Topic Maps boxes from category
 * rows. PickerTextSearch takes the table and status text from the picker statements and has the
 * builder write the statement. It adds the deleted-record condition for record kinds and opens the
 * statement through the caller's opener. When anything is found, it promotes the search text in
 * the history. For Topic Maps, TopicMapCategoriesSql gives the statement, ReadTopicMapCategories
 * runs it on the data module's Query_misc, and TopicMapBoxesForFolder or TopicMapBoxesForPage sort
 * the rows into the boxes.
 */
#include "app/notes/commands/picker_search.h"

#include "app/core/datamodule/data_module.h"
#include "app/notes/commands/link_writer.h"
#include "app/notes/commands/picker_statements.h"
#include "app/references/sql_text.h"
#include "app/references/text_search_query.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"

namespace lumora::notes {

std::optional<PickerSearchResult> PickerTextSearch(std::string_view kind, const std::string& text,
                                                   references::ITextSearchQueryBuilder& builder,
                                                   const TListOpener& open, TStrings& history,
                                                   const std::function<void(const std::string&)>& status) {
  // Returns before the status callback or the opener runs, so an empty text leaves the list, the
  // status line and the history untouched.
  if (text.empty()) return std::nullopt;
  PickerSearchResult result;
  const std::string table = PickerSearchTable(kind);
  // Kinds that Find does not know, such as the typed kinds, get an empty table; the result then
  // has an empty statement, count 0 and "0 items found. ", and no open happens.
  if (table.empty()) {
    result.status = ItemsFoundText(0);
    return result;
  }
  // The status callback defaults to an empty std::function, which is skipped rather than called.
  if (status) status(PickerSearchStatus(kind));
  result.statement = builder.BuildTextSearchQuery(text, table, false);
  // The records list gets the deleted-record condition before it opens;
  // the folder list of "Folder" shows what the search finds.
  if (kind != "Folder") result.statement = PickerRecordsSql(result.statement);
  // If the opener throws, the exception leaves this function and the history is not touched.
  result.count = open(result.statement);
  result.status = ItemsFoundText(result.count);
  // Only a search with at least one row reorders the history; a search with zero hits leaves it as
  // it was.
  if (result.count > 0) {
    PromoteCrossLinkSearch(history, text);
    result.historyChanged = true;
  }
  return result;
}

std::vector<std::string> TopicMapFolderItems(const std::vector<std::string>& categoryFolders) {
  // For example, folders {"Maps", "People"} give {"All Folders", separator, "Maps", "People"}.
  std::vector<std::string> items{kAllFolders, kTopicMapSeparator};
  items.insert(items.end(), categoryFolders.begin(), categoryFolders.end());
  return items;
}

std::string TopicMapCategoriesSql(std::string_view folder) {
  std::string sql = "select Category, Cat_type from category where Deleted<>'T'";
  // "All Folders", the separator and an empty name all mean no folder condition; any other name,
  // such as "Maps", adds the folder test before the order by.
  if (!folder.empty() && folder != kAllFolders && folder != kTopicMapSeparator)
    sql += " and Folder = " + references::sqlLiteral(folder);
  return sql + " order by Cat_type, Category";
}

namespace {

// Matches the type exactly and keeps the input's order and any duplicates.
std::vector<std::string> OfType(const std::vector<TopicMapCategory>& categories, std::string_view type) {
  std::vector<std::string> names;
  for (const TopicMapCategory& c : categories)
    if (c.type == type) names.push_back(c.name);
  return names;
}

void FillRolesAndScopes(const std::vector<TopicMapCategory>& categories, TopicMapBoxes& boxes) {
  boxes.fromRoles = OfType(categories, kAssociationRoleType);
  // The to-roles box starts as a copy of the from-roles box.
  boxes.toRoles = boxes.fromRoles;
  boxes.scopes = OfType(categories, kScopeType);
}

}  // namespace

TopicMapBoxes TopicMapBoxesForFolder(const std::vector<TopicMapCategory>& categories) {
  TopicMapBoxes boxes;
  // In the statement's order, so the association types come first; the
  // separator goes where the kind changes.
  std::string lastType;
  for (const TopicMapCategory& c : categories) {
    // Only occurrence and association types become link types; role and scope rows skip this loop
    // and do not change lastType.
    if (c.type != kOccurrenceType && c.type != kAssociationType) continue;
    // For example, rows (A, Association Type), (B, Association Type), (C, Occurrence Type) give A,
    // B, separator, C; lastType is empty for the first row, so no separator leads the list, and a
    // single kind gets none.
    if (!lastType.empty() && c.type != lastType) boxes.linkTypes.push_back(kTopicMapSeparator);
    boxes.linkTypes.push_back(c.name);
    lastType = c.type;
  }
  FillRolesAndScopes(categories, boxes);
  return boxes;
}

TopicMapBoxes TopicMapBoxesForPage(const std::vector<TopicMapCategory>& allCategories, bool categoriesPageShown) {
  TopicMapBoxes boxes;
  // Unlike the folder case, only one kind is listed, so no separator is ever added.
  boxes.linkTypes = OfType(allCategories, categoriesPageShown ? kAssociationType : kOccurrenceType);
  boxes.rolesEnabled = categoriesPageShown;
  FillRolesAndScopes(allCategories, boxes);
  return boxes;
}

namespace {

template <typename Row>
std::vector<Row> ReadRows(core::TDataModule1& module, const std::string& statement,
                          Row (*read)(molvex::TMolvexQuery&)) {
  // Every caller shares the data module's single Query_misc; closing it first drops whatever
  // statement it held, and closing it at the end leaves it free for the next caller.
  molvex::TMolvexQuery* q = module.Query_misc;
  q->Close();
  q->SetSQLText(statement);
  q->Open();
  std::vector<Row> rows;
  // read is called once per row, in the statement's order; an empty result gives an empty vector.
  for (q->First(); !q->Eof(); q->Next()) rows.push_back(read(*q));
  q->Close();
  return rows;
}

}  // namespace

std::vector<TopicMapCategory> ReadTopicMapCategories(core::TDataModule1& module, const std::string& statement) {
  // The capture-less lambda converts to the function pointer ReadRows takes; column 0 is the name
  // and column 1 the type, the order TopicMapCategoriesSql selects them in.
  return ReadRows<TopicMapCategory>(module, statement, [](molvex::TMolvexQuery& q) {
    return TopicMapCategory{q.Fields()[0]->AsString(), q.Fields()[1]->AsString()};
  });
}

std::vector<std::string> ReadFirstColumn(core::TDataModule1& module, const std::string& statement) {
  // Only column 0 is read, so kTopicMapFoldersSql yields folder names without their Parent_order.
  return ReadRows<std::string>(module, statement,
                               [](molvex::TMolvexQuery& q) { return q.Fields()[0]->AsString(); });
}

}  // namespace lumora::notes
