#pragma once
// Note snapshots: frozen copies of a note stored as note rows under it.
//
//   field          plain note   head ("has snapshots")   snapshot
//   Snapshot       ''           "H"                      "T"
//   Snapshot_ID    ''           ''                       the head's Note_ID
//   Snapshot_num   ''           number of live snapshots ''
//   Parent         its own      its own                  the head's Note_ID
//
// Taking a snapshot marks the head first (Snapshot_num + 1, Snapshot "H",
// posted), then copies every field but Note_ID into a new note. A head
// already marked keeps its raised count when the copy fails. Deleting a
// snapshot is the recycle store's soft delete, which keeps the head's count
// to its live snapshots and makes it plain again after the last one.

#include <optional>
#include <string>

#include "app/notes/note_stores.h"

namespace lumora::notes {

class Snapshots {
 public:
  explicit Snapshots(NoteStore& notes) : notes_(notes) {}

  // Marks the head and copies it; the snapshot's Note_ID. The copy gets
  // the new note's stamps (Created_by, Date_created), empty Modified_by and
  // Date_modified, Parent and Snapshot_ID the head, Snapshot "T".
  int takeSnapshot(int headId);

  // The snapshot list of the edited note: nullopt (closed) for a plain
  // note, the head's live snapshots for "H" and "T", previousSql for any
  // other value.
  static std::optional<std::string> snapshotListSql(const FieldTexts& note, const std::string& previousSql);

  // Copies the snapshot's Note (rich text, by value) into the target;
  // nothing else changes. NoteMessage kOnlyForSnapshot unless the row is a
  // snapshot.
  void rollback(int targetId, int snapshotId);

  // Deletes a snapshot of the edited note. NoteMessage
  // kOnlyForSnapshotOfHead unless the edited note is a head with live
  // snapshots and snapshotId is one of them.
  void deleteSnapshot(int editedNoteId, int snapshotId);

 private:
  FieldTexts Require(int noteId);

  NoteStore& notes_;
};

}  // namespace lumora::notes
