/*
 * Implements the two folder stores. MemoryFolderStore keeps folders and record placements in maps,
 * numbering new folders from nextId and stamping them with its fixed now text.
 * DataModuleFolderStore reads a folder through the shared Query_misc and appends folders through
 * Query_folder after handing the parent to RecordRules. It moves records by editing them in place
 * on the module's tables or list queries through MoveOn, so the data sets' own handlers run on
 * each post.
 */
#include "app/notes/commands/folder_store.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/records/record_rules.h"
#include "app/notes/edit_guard.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"

namespace lumora::notes {

std::optional<FolderRow> MemoryFolderStore::folder(int folderId) {
  auto it = folders.find(folderId);
  if (it == folders.end()) return std::nullopt;
  return it->second;
}

int MemoryFolderStore::addFolder(const FolderRow& row) {
  FolderRow stored = row;
  // The row's own id is ignored; IDs run 1, 2, 3 in insert order.
  stored.id = nextId++;
  stored.lastPost = now;
  folders[stored.id] = stored;
  return stored.id;
}

bool MemoryFolderStore::moveRecord(const std::string& kind, int id, int folderId, const std::string& folderName) {
  // Only records put into the records map beforehand can move; any other kind and ID give false.
  auto it = records.find({kind, id});
  if (it == records.end()) return false;
  it->second = {folderId, folderName};
  return true;
}

namespace {

// Edit puts the current record into edit state before the two field writes and the Post, which run
// inside Guarded; true is returned after that block.
bool MoveOn(TDataSet* d, int folderId, const std::string& folderName) {
  d->Edit();
  Guarded(d, [&] {
    d->FieldByName("Folder_ID")->SetAsInteger(folderId);
    d->FieldByName("Folder")->SetAsString(folderName);
    d->Post();
  });
  return true;
}

bool MoveInTable(molvex::TMolvexTable* table, int id, int folderId, const std::string& folderName) {
  // Clearing both index settings leaves the table on its default index, so FindKey matches the
  // single ID against it.
  if (!table->IndexName().empty() || !table->IndexFieldNames().empty()) table->SetIndexName("");
  if (!table->Active()) table->Open();
  // A pending insert or edit is posted before FindKey moves the cursor.
  if (table->State() != TDataSetState::dsBrowse) table->Post();
  if (!table->FindKey({Variant(id)})) return false;
  return MoveOn(table, folderId, folderName);
}

}  // namespace

std::optional<FolderRow> DataModuleFolderStore::folder(int folderId) {
  molvex::TMolvexQuery* misc = module_.Query_misc;
  // Query_misc is shared, so it is closed before its statement is replaced and closed again after
  // reading.
  misc->Close();
  misc->SetSQLText("select * from folder where Folder_ID=" + std::to_string(folderId));
  misc->Open();
  std::optional<FolderRow> out;
  // No matching row gives nullopt.
  if (!misc->IsEmpty()) {
    auto text = [&](const char* name) { return misc->FieldByName(name)->AsString(); };
    auto number = [&](const char* name, int missing) {
      TField* f = misc->FieldByName(name);
      // A null number reads as the given default: -1 for Parent, 0 for Fld_order and Fld_type_ID.
      return f->IsNull() ? missing : f->AsInteger();
    };
    FolderRow row;
    row.id = folderId;
    row.name = text("Folder");
    row.parent = number("Parent", -1);
    row.order = number("Fld_order", 0);
    row.type = text("Fld_type");
    row.typeId = number("Fld_type_ID", 0);
    row.search = text("Fld_search");
    row.sql = text("Fld_sql");
    row.lastPost = text("Last_post");
    out = std::move(row);
  }
  misc->Close();
  return out;
}

int DataModuleFolderStore::addFolder(const FolderRow& row) {
  molvex::TMolvexQuery* folders = module_.Query_folder;
  if (!folders->Active()) folders->Open();
  // The new-record handler takes the parent from the folder tree's shared
  // value and stamps the row.
  rules_.NewRecordParents.Folder = row.parent;
  folders->Append();
  Guarded(folders, [&] {
    folders->FieldByName("Fld_type")->SetAsString(row.type);
    folders->FieldByName("Fld_type_ID")->SetAsInteger(row.typeId);
    // Last_post is set by RecordRules here; row.lastPost is not written.
    rules_.LastPost(folders);
    folders->FieldByName("Fld_order")->SetAsInteger(row.order);
    folders->FieldByName("Fld_search")->SetAsString(row.search);
    folders->FieldByName("Fld_sql")->SetAsString(row.sql);
    folders->FieldByName("Folder")->SetAsString(row.name);
    folders->FieldByName("Deleted")->SetAsString("");
    folders->Post();
  });
  // The ID is read after Post, from the posted record.
  return folders->FieldByName("Folder_ID")->AsInteger();
}

bool DataModuleFolderStore::moveRecord(const std::string& kind, int id, int folderId, const std::string& folderName) {
  if (kind == "reference") return MoveInTable(module_.Table_bib_main, id, folderId, folderName);
  if (kind == "note") return MoveInTable(module_.Table_note_main, id, folderId, folderName);
  molvex::TMolvexQuery* list = nullptr;
  const char* key = nullptr;
  if (kind == "task") list = module_.Query_task, key = "Task_ID";
  if (kind == "chart") list = module_.Query_chart, key = "Chart_ID";
  if (kind == "category") list = module_.Query_cat, key = "Category_ID";
  // Tasks, charts and categories move only if their list query is open and holds the record. An
  // unknown kind leaves list null and gives false.
  if (!list || !list->Active() || !list->Locate(key, Variant(id), 0)) return false;
  return MoveOn(list, folderId, folderName);
}

}  // namespace lumora::notes
