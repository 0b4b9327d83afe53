/*
 * Soft-deletes records into the recycle query, restores them, and keeps snapshot counts and lookup
 * rows in step with both. SoftDelete writes the readable copy, marks the links, posts Deleted =
 * "T" under a LookupTables::TRecordDelete guard, then reads the stored row back through Query_misc
 * to drop lookup rows and recount the source note's snapshots; Restore clears the marks and
 * re-adds lookups from the same read. Bind installs BeforeDelete hooks so a physical delete of a
 * reference or note drops its link and lookup rows and offers to remove the attachment file.
 * Query_misc is shared by ReadStoredRow and LiveSnapshots, so each use is closed before the next
 * query runs.
 */
#include "app/core/links/recycle_store.h"

#include <filesystem>
#include <system_error>

#include "app/core/datamodule/data_module.h"
#include "app/core/links/link_text.h"
#include "app/core/links/recycle_text.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "app/core/records/record_text.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

namespace {

// A fixed-size text field gets the value cut by Utf8Truncate to the field's Size first, so a long
// display text fits the column; a blob, or a field reporting size 0, takes the whole text.
void SetText(TField* field, std::string value) {
  if (!field->IsBlob() && field->Size() > 0) Utf8Truncate(value, static_cast<std::size_t>(field->Size()));
  field->SetAsString(value);
}

// The source note of a snapshot note, -1 for any other note.
int SnapshotSource(TDataSet* note) {
  const TField* source = note->FieldByName("Snapshot_ID");
  // A note with Snapshot "T" but a null Snapshot_ID also gives -1, so no recount of a source note
  // follows for it.
  return note->FieldByName("Snapshot")->AsString() == "T" && !source->IsNull() ? source->AsInteger() : -1;
}

// Used after a failed Post: Cancel is called only while the dataset is still editing or inserting.
bool Editing(TDataSet* d) {
  return d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert;
}

}  // namespace

// The three objects are held by reference, so they must outlive the store.
RecycleStore::RecycleStore(TDataModule1& module, RecordRules& rules, LookupTables& lookups)
    : module_(module), rules_(rules), lookups_(lookups) {}

// Each assignment replaces any BeforeDelete handler already on the dataset, and the three note
// datasets share one hook; the lambdas capture this, so the store must outlive these datasets'
// deletes.
void RecycleStore::Bind() {
  TDataModule1& m = module_;
  m.Table_bib_main->BeforeDelete = [this](TDataSet* DataSet) { Table_bib_mainBeforeDelete(DataSet); };
  for (TDataSet* note : {static_cast<TDataSet*>(m.Table_note_main), static_cast<TDataSet*>(m.Table_compNote1),
                         static_cast<TDataSet*>(m.Table_compNote2)}) {
    note->BeforeDelete = [this](TDataSet* DataSet) { Table_note_mainBeforeDelete(DataSet); };
  }
}

// --- The recycle row ------------------------------------------------------------------

void RecycleStore::writeToDeleted(TDataSet* DataSet, const std::string& tableName) {
  // Opened on first use; the row is appended, filled and posted, and any exception cancels the
  // half-filled row and is rethrown to the caller.
  molvex::TMolvexQuery* recycle = module_.Query_deleted;
  if (!recycle->Active()) recycle->Open();
  recycle->Append();
  try {
    // The first field is taken as the record's ID; a null one leaves Rec_ID unset.
    const TField* first = DataSet->FieldByNumber(1);
    if (!first->IsNull()) recycle->FieldByName("Rec_ID")->SetAsInteger(first->AsInteger());
    if (const TRecordKind* kind = FindRecordKindByTable(tableName)) {
      SetText(recycle->FieldByName("Rec_type"), kind->Kind);
      SetText(recycle->FieldByName("Rec_subject"), RecordDisplayText(DataSet, *kind));
    }
    // Optional fields are looked up with FindField and copied only when the dataset has them; a
    // null folder ID or creation date is skipped.
    if (const TField* folder = DataSet->FindField("Folder")) SetText(recycle->FieldByName("Rec_folder"), folder->AsString());
    if (const TField* folderID = DataSet->FindField("Folder_ID"); folderID && !folderID->IsNull())
      recycle->FieldByName("Rec_folder_ID")->SetAsInteger(folderID->AsInteger());
    if (const TField* createdBy = DataSet->FindField("Created_by"))
      SetText(recycle->FieldByName("Created_by"), createdBy->AsString());
    if (const TField* created = DataSet->FindField("Date_created"); created && !created->IsNull())
      recycle->FieldByName("Date_created")->SetAsDateTime(created->AsDateTime());
    SetText(recycle->FieldByName("Deleted_by"), module_.CurrentUserName);
    // Date_deleted takes the date part of the rules' clock, Time_deleted its full date and time.
    recycle->FieldByName("Date_deleted")->SetAsDateTime(rules_.Now().Date());
    recycle->FieldByName("Time_deleted")->SetAsDateTime(rules_.Now().Now());
    recycle->FieldByName("Rec_data")->SetAsString(BuildRecData(DataSet));
    recycle->Post();
  } catch (...) {
    recycle->Cancel();
    throw;
  }
}

// --- Marks -------------------------------------------------------------------------------

void RecycleStore::markDelLinkRec(const std::string& kind, int recordID) {
  // The kind written into the SQL is the table's own text, quoted, not the caller's; an unknown
  // kind raises EDatabaseError before any statement runs. For "Note" and 12 the update marks rows
  // with Link_from 'Note' and ID 12 as well as rows with Link_to 'Note' and ID 12.
  const std::string k = QuotedLiteral(RequireRecordKind(kind).Kind);
  const std::string id = std::to_string(recordID);
  rules_.ExecMisc("update link_rec set Deleted='T' where ((Link_from=" + k + ") AND (Link_from_ID=" + id + ")) " +
                  "OR ((Link_to=" + k + ") AND (Link_to_ID=" + id + "))");
}

void RecycleStore::unmarkDelLinkRec(const std::string& kind, int recordID) {
  const std::string k = QuotedLiteral(RequireRecordKind(kind).Kind);
  const std::string id = std::to_string(recordID);
  // The mark is cleared to '' rather than null, the value LiveSnapshots treats as live.
  rules_.ExecMisc("update link_rec set Deleted='' where ((Link_from=" + k + ") AND (Link_from_ID=" + id + ")) " +
                  "OR ((Link_to=" + k + ") AND (Link_to_ID=" + id + "))");
}

// Only the record's own mark is cleared; its recycle row stays.
void RecycleStore::unmarkDelRecTab(const std::string& kind, int recordID) {
  const TRecordKind& k = RequireRecordKind(kind);
  rules_.ExecMisc(std::string("update ") + k.Table + " set Deleted='' where " + k.KeyField + "=" +
                  std::to_string(recordID));
}

// --- Snapshots -----------------------------------------------------------------------------

int RecycleStore::LiveSnapshots(int sourceNoteID, int exceptID) {
  // Live snapshots of a source are notes with Deleted = '' whose Snapshot_ID names it. With
  // exceptID, that note is left out whether or not it is marked yet: a source 5 with live
  // snapshots 8 and 9, when 9 is deleted, counts 1.
  std::string sql = "select Note_ID, Snapshot_num from note where Deleted = '' and Snapshot_ID=" +
                    std::to_string(sourceNoteID);
  if (exceptID >= 0) sql += " and Note_ID <> " + std::to_string(exceptID);
  rules_.runQueryMisc(sql);
  molvex::TMolvexQuery* misc = module_.Query_misc;
  int count = 0;
  // The rows are counted by walking Query_misc, which is closed afterwards.
  for (misc->First(); !misc->Eof(); misc->Next()) ++count;
  misc->Close();
  return count;
}

void RecycleStore::SetSnapshotCount(int sourceNoteID, int count, bool restoring) {
  const std::string id = std::to_string(sourceNoteID);
  // Zero clears both the mark and the number. One while restoring sets "H" and 1, because the
  // restored snapshot may be the source's only one. Any other case changes only Snapshot_num and
  // keeps the mark: a delete leaving 1 writes 1, and a restore reaching 3 writes 3.
  if (count == 0)
    rules_.ExecMisc("update note set Snapshot='', Snapshot_num=Null where Note_ID=" + id);
  else if (count == 1 && restoring)
    rules_.ExecMisc("update note set Snapshot='H', Snapshot_num=1 where Note_ID=" + id);
  else
    rules_.ExecMisc("update note set Snapshot_num=" + std::to_string(count) + " where Note_ID=" + id);
}

void RecycleStore::checkSnapshotBeforeDel(int sourceNoteID, int deletedSnapshotID) {
  // A delete never passes restoring, so it never sets "H".
  SetSnapshotCount(sourceNoteID, LiveSnapshots(sourceNoteID, deletedSnapshotID), false);
}

void RecycleStore::checkSnapshotAfterRestore(int sourceNoteID) {
  SetSnapshotCount(sourceNoteID, LiveSnapshots(sourceNoteID, -1), true);
}

void RecycleStore::showSnapshot(bool show) {
  module_.ShowSnapshots = show;
  module_.IniSettings().updateIfPresent("show snapshots", show ? "yes" : "no");
}

// --- Soft delete and restore ------------------------------------------------------------------

bool RecycleStore::ReadStoredRow(const char* table, const char* keyField, int recordID) {
  // Query_misc is left open on the row, and each caller closes it.
  rules_.runQueryMisc(std::string("select * from ") + table + " where " + keyField + "=" + std::to_string(recordID));
  return !module_.Query_misc->IsEmpty();
}

void RecycleStore::SoftDelete(TDataSet* DataSet, const std::string& kind) {
  const TRecordKind& k = RequireRecordKind(kind);
  rules_.PostBeforeCloseForm(DataSet);
  const TField* key = DataSet->FieldByName(k.KeyField);
  // A record without a key raises before anything is written, so no recycle row is left behind.
  if (key->IsNull()) DatabaseError(std::string("The record to delete has no ") + k.KeyField);
  const int id = key->AsInteger();

  writeToDeleted(DataSet, k.Table);
  markDelLinkRec(k.Kind, id);
  {
    // The guard is held only across Edit and Post and is released at the end of the block, also
    // when Post throws.
    LookupTables::TRecordDelete deleting(lookups_);
    DataSet->Edit();
    try {
      DataSet->FieldByName("Deleted")->SetAsString("T");
      DataSet->Post();
    } catch (...) {
      // If Post threw after the dataset had already left edit state, there is nothing to cancel.
      if (Editing(DataSet)) DataSet->Cancel();
      throw;
    }
  }

  // The lookup rows and the snapshot are read from the stored row: the
  // post may have moved the dataset off it (a list without deleted rows).
  const std::string name = k.Kind;
  // Only these three kinds have lookup rows or snapshots; the other kinds stop once their record
  // and links are marked.
  if (name != "Reference" && name != "Note" && name != "Category") return;
  if (!ReadStoredRow(k.Table, k.KeyField, id)) return;
  molvex::TMolvexQuery* row = module_.Query_misc;
  // The source is read before the row is closed below.
  const int snapshotSource = name == "Note" ? SnapshotSource(row) : -1;
  if (name == "Reference")
    lookups_.Table_bib_mainBeforeDelete(row);
  else if (name == "Note")
    lookups_.Table_note_mainBeforeDelete(row);
  else
    lookups_.Query_catBeforeDelete(row);
  row->Close();
  // The recount runs only after row->Close(), because LiveSnapshots reruns Query_misc.
  if (snapshotSource >= 0) checkSnapshotBeforeDel(snapshotSource, id);
}

void RecycleStore::Restore(const std::string& kind, int recordID) {
  const TRecordKind& k = RequireRecordKind(kind);
  // Restore clears the record's mark, then its links' marks; the recycle row is left in place.
  unmarkDelRecTab(k.Kind, recordID);
  unmarkDelLinkRec(k.Kind, recordID);
  const std::string name = k.Kind;
  if (name != "Reference" && name != "Note" && name != "Category") return;
  if (!ReadStoredRow(k.Table, k.KeyField, recordID)) return;
  molvex::TMolvexQuery* row = module_.Query_misc;
  const int snapshotSource = name == "Note" ? SnapshotSource(row) : -1;
  // The lookup rows are added again from the stored row, with the kind's name choosing which rows.
  lookups_.AddRecordLookups(row, name);
  row->Close();
  if (snapshotSource >= 0) checkSnapshotAfterRestore(snapshotSource);
}

// --- Physical delete ---------------------------------------------------------------------------

void RecycleStore::AskToDeleteAttachment(TDataSet* DataSet, const std::string& recordPart) {
  // An empty attachment resolves to an empty path, and no question is asked.
  const std::string path = ResolveAttachmentPath(DataSet->FieldByName("Attachment")->AsString(),
                                                 module_.CurrentDatabasePath);
  if (path.empty()) return;
  std::error_code error;
  // The error_code overloads keep a missing or unreadable path from throwing; such a path just
  // returns.
  if (!std::filesystem::is_regular_file(path, error)) return;
  // Any answer other than Yes keeps the file.
  if (module_.Config().Dialogs->MessageDlg(AttachmentQuestion(path, recordPart), ui::TMsgDlgType::mtConfirmation,
                                           ui::mbYesNo) != ui::mrYes)
    return;
  // A file that cannot be deleted stays, without a message.
  std::filesystem::remove(path, error);
}

void RecycleStore::Table_bib_mainBeforeDelete(TDataSet* DataSet) {
  // The key is passed as text, so a null Ref_ID arrives as whatever AsString gives for it.
  rules_.UpdLinkTable("Reference", DataSet->FieldByName("Ref_ID")->AsString());
  lookups_.Table_bib_mainBeforeDelete(DataSet);
  const auto text = [&](const char* name) { return DataSet->FieldByName(name)->AsString(); };
  // The question shows all of Authors rather than the first author: "Smith; Jones", 2004 and
  // "Title" give "Smith; Jones (2004) Title".
  AskToDeleteAttachment(DataSet, text("Authors") + " (" + text("Year_pub") + ") " + text("Title"));
}

void RecycleStore::Table_note_mainBeforeDelete(TDataSet* DataSet) {
  rules_.UpdLinkTable("Note", DataSet->FieldByName("Note_ID")->AsString());
  lookups_.Table_note_mainBeforeDelete(DataSet);
  AskToDeleteAttachment(DataSet, DataSet->FieldByName("Title")->AsString());
}

}  // namespace lumora::core
