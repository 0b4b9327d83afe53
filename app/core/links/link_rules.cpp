/*
 * Wires the link and collection rules onto the data module's datasets and keeps link_rec in step
 * with them. Bind sets the dataset handlers and the lookup tables' collection hook. Each posted
 * record goes through CollectionRule, which checks the current folder of Query_folder and the
 * module's last folder before it calls addRecToCollection. That call looks up and appends link
 * rows through Table_link_rec with HasLink and AppendLink.
 */
#include "app/core/links/link_rules.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/links/link_text.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/strings.h"
#include "platform/data/utf8_text.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

namespace {

// Writes a text, cut at a character start to a fixed-size field.
void SetText(TDataSet* d, const char* name, std::string value) {
  // Blob fields, and fields whose size is 0, take the whole text.
  TField* field = d->FieldByName(name);
  if (!field->IsBlob() && field->Size() > 0) Utf8Truncate(value, static_cast<std::size_t>(field->Size()));
  field->SetAsString(value);
}

// The current folder of the folder tree: the current row of Query_folder.
struct TCurrentFolder {
  int ID = -1;
  std::string Name, Type, Search;
};

// Returns false, leaving folder untouched, when Query_folder is closed, has no rows, or has a null
// Folder_ID.
bool CurrentFolder(TDataModule1& m, TCurrentFolder& folder) {
  molvex::TMolvexQuery* q = m.Query_folder;
  if (!q->Active() || q->IsEmpty() || q->FieldByName("Folder_ID")->IsNull()) return false;
  folder.ID = q->FieldByName("Folder_ID")->AsInteger();
  folder.Name = q->FieldByName("Folder")->AsString();
  folder.Type = q->FieldByName("Fld_type")->AsString();
  folder.Search = q->FieldByName("Fld_search")->AsString();
  return true;
}

}  // namespace

LinkRules::LinkRules(TDataModule1& module, RecordRules& rules, LookupTables& lookups)
    : module_(module), rules_(rules), lookups_(lookups) {}

void LinkRules::Bind() {
  TDataModule1& m = module_;
  // The hook calls back into this object, so this object must outlive the lookup tables' use of
  // it.
  lookups_.CollectionRule = [this](TDataSet* DataSet, const std::string& kind) { CollectionRule(DataSet, kind); };
  m.Query_task->AfterPost = [this](TDataSet* DataSet) { Query_taskAfterPost(DataSet); };
  m.Query_chart->AfterPost = [this](TDataSet* DataSet) { Query_chartAfterPost(DataSet); };
  // All five link lists share one before-post handler.
  for (TDataSet* list : {static_cast<TDataSet*>(m.Query_bib_link), static_cast<TDataSet*>(m.Query_note_link),
                         static_cast<TDataSet*>(m.Query_task_link), static_cast<TDataSet*>(m.Query_chart_link),
                         static_cast<TDataSet*>(m.Query_cat_link)}) {
    list->BeforePost = [this](TDataSet* DataSet) { Query_bib_linkBeforePost(DataSet); };
  }
}

void LinkRules::Query_bib_linkBeforePost(TDataSet* DataSet) {
  const std::optional<double> number =
      LinkSortNumber(DataSet->FieldByName("Description")->AsString(), rules_.Format, rules_.Now());
  if (number) DataSet->FieldByName("Link_to_number")->SetAsFloat(*number);
}

bool LinkRules::HasLink(const std::string& from, int fromID, const std::string& to, int toID) {
  molvex::TMolvexTable* links = module_.Table_link_rec;
  // The index is cleared whenever either index setting is set, and only then is the table opened.
  if (!links->IndexName().empty() || !links->IndexFieldNames().empty()) {
    // The search below needs the primary index (its first four fields).
    links->SetIndexName("");
  }
  if (!links->Active()) links->Open();
  return links->FindKey({Variant(from), Variant(fromID), Variant(to), Variant(toID)});
}

void LinkRules::AppendLink(const std::string& from, int fromID, const std::string& fromText, const std::string& to,
                           int toID, const std::string& toText, const std::string& relationship) {
  molvex::TMolvexTable* links = module_.Table_link_rec;
  // If filling or posting fails, Cancel drops the half-filled row and the exception goes on to the
  // caller.
  links->Append();
  try {
    SetText(links, "Link_from", from);
    links->FieldByName("Link_from_ID")->SetAsInteger(fromID);
    SetText(links, "Link_from_rec", fromText);
    SetText(links, "Link_to", to);
    links->FieldByName("Link_to_ID")->SetAsInteger(toID);
    SetText(links, "Link_to_rec", toText);
    // An empty relationship leaves the field as the append left it.
    if (!relationship.empty()) SetText(links, "Link_relationship", relationship);
    links->FieldByName("Link_parent")->SetAsInteger(-1);
    links->Post();
  } catch (...) {
    links->Cancel();
    throw;
  }
}

void LinkRules::addRecToCollection(const std::string& kind, const std::string& displayText, int recordID) {
  const TRecordKind& k = RequireRecordKind(kind);
  TCurrentFolder folder;
  if (!CurrentFolder(module_, folder)) return;
  const std::string relationship = folder.Type == "Composition" ? "Outline" : "";
  // Each direction is checked on its own, so a pair with one row missing gets only that row.
  if (!HasLink("Folder", folder.ID, k.Kind, recordID))
    AppendLink("Folder", folder.ID, folder.Name, k.Kind, recordID, displayText, relationship);
  if (!HasLink(k.Kind, recordID, "Folder", folder.ID))
    AppendLink(k.Kind, recordID, displayText, "Folder", folder.ID, folder.Name, relationship);
}

void LinkRules::CollectionRule(TDataSet* DataSet, const std::string& kind) {
  // An unknown kind goes to DatabaseError before any other check is made.
  const TRecordKind& k = RequireRecordKind(kind);
  // A soft delete posts the record too; it never joins a collection.
  if (lookups_.InRecordDelete()) return;
  TCurrentFolder folder;
  if (!CurrentFolder(module_, folder) || folder.Search != "L") return;
  // Compositions add their outline rows themselves.
  if (kind == "Note" && folder.Type == "Composition") return;
  if (const TField* deleted = DataSet->FindField("Deleted"); deleted && deleted->AsString() == "T") return;
  // A kind with no last-folder key, such as Folder, is never added.
  if (!k.LastFolderIDKey) return;
  const std::string lastFolder = LastFolderPerModule ? LastFolderPerModule->Values(k.LastFolderIDKey) : "-1";
  // An empty value is treated like "-1" and shows the same message.
  if (lastFolder == "-1" || lastFolder.empty()) {
    module_.Config().Dialogs->ShowMessage(k.NoFolderMessage);
    return;
  }
  const int id = DataSet->FieldByName(k.KeyField)->AsInteger();
  // Only the folder-to-record row is checked here. When it is missing, addRecToCollection adds
  // whichever rows are missing; when it is present, a missing reverse row is not added here.
  if (!HasLink("Folder", folder.ID, k.Kind, id)) addRecToCollection(k.Kind, RecordDisplayText(DataSet, k), id);
}

}  // namespace lumora::core
