/*
 * Implements the note services' note, link, reference and settings stores on the data module's
 * shared datasets. Before a key lookup, each table is switched to its primary index and opened, so
 * FindKey values line up with the primary key fields. Writes start with Append or Edit and then
 * run inside Guarded, so a failing field write or Post cancels the pending record instead of
 * leaving the shared dataset in edit state. Selects share the one scratch query Query_misc, so
 * each Select discards the previous result, and every lookup leaves its table's cursor on the
 * record it found.
 */
#include "app/notes/data_module_stores.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/links/recycle_store.h"
#include "app/core/settings.h"
#include "app/notes/edit_guard.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "app/core/records/record_text.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/database_error.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/sys/clock.h"

namespace lumora::notes {

// Callers call Append or Edit first, so the body runs in insert or edit state; any exception, of
// any type, cancels that pending record and is then rethrown unchanged.
void Guarded(TDataSet* d, const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    if (d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert) d->Cancel();
    throw;
  }
}

namespace {

// Runs a select on the data module's scratch query.
molvex::TMolvexQuery* Select(core::TDataModule1& module, const std::string& sql) {
  // The query is closed before its text changes; the returned pointer is the same shared query, so
  // its rows must be read before the next Select.
  molvex::TMolvexQuery* misc = module.Query_misc;
  misc->Close();
  misc->SetSQLText(sql);
  misc->Open();
  return misc;
}

void WriteFields(TDataSet* d, const FieldTexts& fields) {
  for (const auto& [name, value] : fields) {
    // The key is never written from the caller's fields; append reads it back from the posted
    // record instead.
    if (name == "Note_ID") continue;
    TField* field = d->FieldByName(name);
    // An empty text clears the field to null rather than storing an empty string.
    if (value.empty())
      field->Clear();
    else
      field->SetAsString(value);
  }
}

void OnPrimaryIndex(molvex::TMolvexTable* table) {
  // Clearing both the index name and the index fields selects the primary index, so FindKey
  // matches against the primary key.
  if (!table->IndexName().empty() || !table->IndexFieldNames().empty()) table->SetIndexName("");
  if (!table->Active()) table->Open();
}

}  // namespace

// --- Notes -------------------------------------------------------------------------------

bool DataModuleNoteStore::Find(int noteId) {
  auto* notes = module_.Table_note_main;
  OnPrimaryIndex(notes);
  // A pending edit on the shared table is posted before FindKey moves the cursor.
  if (notes->State() != TDataSetState::dsBrowse) notes->Post();
  return notes->FindKey({Variant(noteId)});
}

std::optional<FieldTexts> DataModuleNoteStore::note(int noteId) {
  if (!Find(noteId)) return std::nullopt;
  auto* notes = module_.Table_note_main;
  FieldTexts row;
  // Every field is copied as text, in the table's field order.
  for (int i = 0; i < notes->FieldCount(); ++i) {
    TField* f = notes->Fields()[i];
    row.emplace_back(f->FieldName(), f->AsString());
  }
  return row;
}

int DataModuleNoteStore::append(const FieldTexts& fields) {
  auto* notes = module_.Table_note_main;
  OnPrimaryIndex(notes);
  notes->Append();
  Guarded(notes, [&] {
    WriteFields(notes, fields);
    notes->Post();
  });
  // After Post the cursor still stands on the new record, so its assigned Note_ID can be read
  // here.
  return notes->FieldByName("Note_ID")->AsInteger();
}

void DataModuleNoteStore::update(int noteId, const FieldTexts& fields) {
  // Unlike note(), an unknown ID is an error here, thrown before any edit begins.
  if (!Find(noteId)) throw EDatabaseError("Record not found");
  auto* notes = module_.Table_note_main;
  notes->Edit();
  Guarded(notes, [&] {
    WriteFields(notes, fields);
    notes->Post();
  });
}

void DataModuleNoteStore::softDelete(int noteId) {
  if (!Find(noteId)) throw EDatabaseError("Record not found");
  // Find leaves Table_note_main on the note, which is the record the recycle store's routine acts
  // on.
  recycle_.SoftDelete(module_.Table_note_main, "Note");
}

std::vector<int> DataModuleNoteStore::liveSnapshots(int headId) {
  // Only notes whose Deleted field is empty and whose Snapshot_ID is headId are listed, in
  // ascending Note_ID order.
  auto* q = Select(module_, "select Note_ID from note where Deleted = '' and Snapshot_ID=" + std::to_string(headId) +
                                " order by Note_ID");
  std::vector<int> ids;
  for (q->First(); !q->Eof(); q->Next()) ids.push_back(q->FieldByNumber(1)->AsInteger());
  return ids;
}

// --- Links -------------------------------------------------------------------------------

std::vector<LinkRow> DataModuleLinkStore::linksFrom(const std::string& from, int fromId) {
  // from is quoted as an SQL literal, while the number is written as digits.
  auto* q = Select(module_, "select * from link_rec where Link_from=" + core::QuotedLiteral(from) +
                                " and Link_from_ID=" + std::to_string(fromId) + " order by Link_ID");
  std::vector<LinkRow> rows;
  for (q->First(); !q->Eof(); q->Next()) {
    LinkRow r;
    r.linkId = q->FieldByName("Link_ID")->AsInteger();
    r.from = q->FieldByName("Link_from")->AsString();
    r.fromId = q->FieldByName("Link_from_ID")->AsInteger();
    r.to = q->FieldByName("Link_to")->AsString();
    r.toId = q->FieldByName("Link_to_ID")->AsInteger();
    r.fromRec = q->FieldByName("Link_from_rec")->AsString();
    r.toRec = q->FieldByName("Link_to_rec")->AsString();
    r.relationship = q->FieldByName("Link_relationship")->AsString();
    r.description = q->FieldByName("Description")->AsString();
    r.deleted = q->FieldByName("Deleted")->AsString();
    TField* parent = q->FieldByName("Link_parent");
    // A null parent is read as -1, the same value append writes when a row has no parent.
    r.parent = parent->IsNull() ? -1 : parent->AsInteger();
    auto optionalInt = [&](const char* name) -> std::optional<int> {
      TField* f = q->FieldByName(name);
      if (f->IsNull()) return std::nullopt;
      return f->AsInteger();
    };
    r.order = optionalInt("Link_order");
    r.fromTag = optionalInt("Link_from_tag");
    r.toTag = optionalInt("Link_to_tag");
    r.fromRole = q->FieldByName("Link_from_role")->AsString();
    r.toRole = q->FieldByName("Link_to_role")->AsString();
    r.scope = q->FieldByName("Link_scope")->AsString();
    r.createdBy = q->FieldByName("Created_by")->AsString();
    rows.push_back(std::move(r));
  }
  return rows;
}

bool DataModuleLinkStore::exists(const std::string& from, int fromId, const std::string& to, int toId) {
  auto* links = module_.Table_link_rec;
  OnPrimaryIndex(links);
  // The four values must match the leading primary index fields in this order.
  return links->FindKey({Variant(from), Variant(fromId), Variant(to), Variant(toId)});
}

std::optional<int> DataModuleLinkStore::find(const std::string& from, int fromId, const std::string& to, int toId,
                                             std::optional<int> fromTag) {
  auto* links = module_.Table_link_rec;
  OnPrimaryIndex(links);
  std::vector<Variant> key = {Variant(from), Variant(fromId), Variant(to), Variant(toId)};
  // With a tag the key grows to five values, narrowing the match to that tag.
  if (fromTag) key.push_back(Variant(*fromTag));
  if (!links->FindKey(key)) return std::nullopt;
  return links->FieldByName("Link_ID")->AsInteger();
}

int DataModuleLinkStore::append(const LinkRow& row) {
  auto* links = module_.Table_link_rec;
  OnPrimaryIndex(links);
  links->Append();
  Guarded(links, [&] {
    links->FieldByName("Link_from")->SetAsString(row.from);
    links->FieldByName("Link_from_ID")->SetAsInteger(row.fromId);
    links->FieldByName("Link_from_rec")->SetAsString(row.fromRec);
    links->FieldByName("Link_to")->SetAsString(row.to);
    links->FieldByName("Link_to_ID")->SetAsInteger(row.toId);
    links->FieldByName("Link_to_rec")->SetAsString(row.toRec);
    // Empty texts and absent optional values leave their fields unset, while Link_parent is always
    // written, so -1 is stored for a top-level row.
    if (!row.relationship.empty()) links->FieldByName("Link_relationship")->SetAsString(row.relationship);
    if (!row.description.empty()) links->FieldByName("Description")->SetAsString(row.description);
    links->FieldByName("Link_parent")->SetAsInteger(row.parent);
    if (row.order) links->FieldByName("Link_order")->SetAsInteger(*row.order);
    if (!row.fromRole.empty()) links->FieldByName("Link_from_role")->SetAsString(row.fromRole);
    if (!row.toRole.empty()) links->FieldByName("Link_to_role")->SetAsString(row.toRole);
    if (!row.scope.empty()) links->FieldByName("Link_scope")->SetAsString(row.scope);
    if (row.fromTag) links->FieldByName("Link_from_tag")->SetAsInteger(*row.fromTag);
    if (row.toTag) links->FieldByName("Link_to_tag")->SetAsInteger(*row.toTag);
    if (row.stamp) {
      links->FieldByName("Created_by")->SetAsString(module_.CurrentUserName);
      // The injected clock supplies today's date when given; otherwise the default clock does.
      links->FieldByName("Date_created")->SetAsDateTime((clock_ ? *clock_ : sys::DefaultClock()).Date());
    }
    links->Post();
  });
  return links->FieldByName("Link_ID")->AsInteger();
}

bool DataModuleLinkStore::remove(int linkId) {
  const std::string id = std::to_string(linkId);
  // The check comes first, so an unknown ID returns false without running the delete.
  if (Select(module_, "select Link_ID from link_rec where Link_ID=" + id)->IsEmpty()) return false;
  molvex::TMolvexQuery* misc = module_.Query_misc;
  misc->Close();
  misc->SetSQLText("delete from link_rec where Link_ID=" + id);
  misc->ExecSQL();
  // The delete went through the scratch query, so the table, when open, is refreshed to drop the
  // removed row.
  if (module_.Table_link_rec->Active()) module_.Table_link_rec->Refresh();
  return true;
}

bool DataModuleLinkStore::setRelationship(int linkId, const std::string& relationship,
                                          const std::string& description) {
  auto* links = module_.Table_link_rec;
  OnPrimaryIndex(links);
  // Link_ID is not the index key, so the row is found with Locate.
  if (!links->Locate("Link_ID", Variant(linkId), 0)) return false;
  links->Edit();
  Guarded(links, [&] {
    links->FieldByName("Link_relationship")->SetAsString(relationship);
    links->FieldByName("Description")->SetAsString(description);
    links->Post();
  });
  return true;
}

// --- References and settings --------------------------------------------------------------

std::optional<Reference> DataModuleReferenceStore::reference(int refId) {
  auto* scan = module_.Table_bib_main_scan;
  // The scan table is closed again when this call opened it.
  const bool opened = !scan->Active();
  OnPrimaryIndex(scan);
  std::optional<Reference> out;
  if (scan->FindKey({Variant(refId)})) {
    Reference r;
    r.refId = refId;
    r.refType = scan->FieldByName("Ref_type")->AsString();
    r.authors = scan->FieldByName("Authors")->AsString();
    r.yearPub = scan->FieldByName("Year_pub")->AsString();
    r.title = scan->FieldByName("Title")->AsString();
    r.fileAs = scan->FieldByName("File_as")->AsString();
    r.categories = scan->FieldByName("Categories")->AsString();
    out = std::move(r);
  }
  // A scan table that was already open stays open, with its cursor left on the reference.
  if (opened) scan->Close();
  return out;
}

void DataModuleReferenceStore::setCategories(int refId, const std::string& categories) {
  auto* bib = module_.Table_bib_main;
  OnPrimaryIndex(bib);
  // The write goes through Table_bib_main, and the scan table is refreshed afterwards so a later
  // reference() sees the new categories.
  if (!bib->FindKey({Variant(refId)})) throw EDatabaseError("Record not found");
  bib->Edit();
  Guarded(bib, [&] {
    bib->FieldByName("Categories")->SetAsString(categories);
    bib->Post();
  });
  if (module_.Table_bib_main_scan->Active()) module_.Table_bib_main_scan->Refresh();
}

std::optional<std::string> DataModuleSettingsStore::read(const std::string& key) {
  // The settings table is opened on demand and left open for later reads.
  if (!module_.Table_ini->Active()) module_.Table_ini->Open();
  core::Settings settings(*module_.Table_ini);
  return settings.read(key);
}

}  // namespace lumora::notes
