#pragma once
// RecycleStore: deleting records softly into the recycle store `deleted`,
// restoring them, the physical-delete hooks of references and notes, and
// the snapshot bookkeeping of notes.
//
// The soft delete of one record (SoftDelete), the one order every delete
// command follows:
//  1. writeToDeleted: a readable copy appended to `deleted`;
//  2. markDelLinkRec: every link from and to the record marked "T";
//  3. Deleted = "T" set on the record and posted (pending edits of the
//     dataset are posted first);
//  4. the record's lookup rows removed (references: au_x, jn_x, kw_x;
//     notes: kw_n; categories: cat_x), read from the stored row;
//  5. for a snapshot note (Snapshot "T"): checkSnapshotBeforeDel.
// It is not one transaction: a failure after step 1 leaves the copy
// without the mark, and the error reaches the calling command, which
// reports it.
//
// Restore undoes steps 2 to 5: unmarkDelRecTab, unmarkDelLinkRec, the
// lookup rows added again, checkSnapshotAfterRestore for a snapshot. The
// recycle row itself is the recycle-bin window's to remove. A folder
// restores only its own mark and the marks of its links.
//
// Snapshots: a note with live snapshots has Snapshot "H" and in
// Snapshot_num the number of its live snapshots (Deleted = ''); with none
// it has Snapshot '' and no Snapshot_num.
//
// Kinds come from the kind table (link_text.h), IDs from integers; the
// statements carry nothing else from outside.

#include <string>

namespace lumora {
class TDataSet;
}

namespace lumora::core {

class LookupTables;
class RecordRules;
class TDataModule1;

class RecycleStore {
 public:
  RecycleStore(TDataModule1& module, RecordRules& rules, LookupTables& lookups);

  // Sets the physical-delete hooks on Table_bib_main and on the note
  // tables (Table_note_main, Table_compNote1, Table_compNote2). Bind the
  // record rules first.
  void Bind();

  // Appends the recycle row of the record the dataset stands on; tableName
  // is "bib", "note", "task", "chart", "category" or "folder" (any other
  // name leaves Rec_type and Rec_subject empty).
  void writeToDeleted(TDataSet* DataSet, const std::string& tableName);
  void markDelLinkRec(const std::string& kind, int recordID);
  void unmarkDelLinkRec(const std::string& kind, int recordID);
  void unmarkDelRecTab(const std::string& kind, int recordID);
  // The source note's mark and count for its live snapshots other than
  // the one being deleted (whether that one is marked yet or not).
  void checkSnapshotBeforeDel(int sourceNoteID, int deletedSnapshotID);
  // The same after a snapshot was restored (the count includes it).
  void checkSnapshotAfterRestore(int sourceNoteID);
  // Sets the data module's flag and writes "show snapshots" when the
  // settings table holds that key.
  void showSnapshot(bool show);

  void SoftDelete(TDataSet* DataSet, const std::string& kind);
  void Restore(const std::string& kind, int recordID);

  // The physical-delete hooks: every link row of the record (both
  // directions), its lookup rows, and the question whether to delete its
  // attachment file too (asked only for an existing regular file).
  void Table_bib_mainBeforeDelete(TDataSet* DataSet);
  void Table_note_mainBeforeDelete(TDataSet* DataSet);

 private:
  void AskToDeleteAttachment(TDataSet* DataSet, const std::string& recordPart);
  // The live snapshots of a source note, other than exceptID.
  int LiveSnapshots(int sourceNoteID, int exceptID);
  void SetSnapshotCount(int sourceNoteID, int count, bool restoring);
  // Query_misc on the stored row of a record; false when it is not there.
  bool ReadStoredRow(const char* table, const char* keyField, int recordID);

  TDataModule1& module_;
  RecordRules& rules_;
  LookupTables& lookups_;
};

}  // namespace lumora::core
