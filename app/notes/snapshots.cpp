/*
 * Snapshot operations over a NoteStore. takeSnapshot first raises the head's Snapshot_num and
 * marks it "H" through an update, then reads the head again and appends a copy that points back to
 * it. snapshotListSql picks the list statement from the Snapshot mark, and rollback copies only
 * the Note text. deleteSnapshot soft-deletes a snapshot only when it is one of the edited head's
 * live snapshots. Notes looked up by id go through Require, which throws runtime_error when one is
 * missing.
 */
#include "app/notes/snapshots.h"

#include <algorithm>

#include "app/core/settings.h"
#include "app/notes/note_messages.h"

namespace lumora::notes {

namespace {

// Fields the copy leaves to the new note's stamps or sets itself.
bool CopiedField(const std::string& name) {
  return name != "Note_ID" && name != "Created_by" && name != "Date_created";
}

}  // namespace

FieldTexts Snapshots::Require(int noteId) {
  std::optional<FieldTexts> row = notes_.note(noteId);
  if (!row) throw std::runtime_error("Note " + std::to_string(noteId) + " not found");
  return *row;
}

int Snapshots::takeSnapshot(int headId) {
  FieldTexts head = Require(headId);
  int count = 0;
  const std::string& num = FieldText(head, "Snapshot_num");
  // An empty count, or one that does not parse, restarts at zero, so the head's count becomes 1
  // either way.
  if (!num.empty() && !core::Settings::ParseInteger(num, count)) count = 0;
  notes_.update(headId, {{"Snapshot_num", std::to_string(count + 1)}, {"Snapshot", "H"}});

  // The head is read again so the copy carries the row as the handlers posted it, not the row read
  // before the update.
  head = Require(headId);
  FieldTexts copy;
  for (const auto& [name, value] : head)
    if (CopiedField(name)) copy.emplace_back(name, value);
  const std::string id = std::to_string(headId);
  SetFieldText(copy, "Modified_by", "");
  SetFieldText(copy, "Date_modified", "");
  SetFieldText(copy, "Parent", id);
  SetFieldText(copy, "Snapshot_ID", id);
  SetFieldText(copy, "Snapshot", "T");
  SetFieldText(copy, "Snapshot_num", "");
  return notes_.append(copy);
}

std::optional<std::string> Snapshots::snapshotListSql(const FieldTexts& note, const std::string& previousSql) {
  const std::string& mark = FieldText(note, "Snapshot");
  if (mark.empty()) return std::nullopt;
  const std::string head = mark == "H" ? FieldText(note, "Note_ID") : FieldText(note, "Snapshot_ID");
  int id = 0;
  // Only a stored number goes into the statement.
  if ((mark == "H" || mark == "T") && core::Settings::ParseInteger(head, id))
    return "select note.* from note where Deleted='' and Snapshot_ID=" + std::to_string(id);
  return previousSql;
}

void Snapshots::rollback(int targetId, int snapshotId) {
  const FieldTexts snapshot = Require(snapshotId);
  if (FieldText(snapshot, "Snapshot") != "T") throw NoteMessage(kOnlyForSnapshot);
  Require(targetId);
  notes_.update(targetId, {{"Note", FieldText(snapshot, "Note")}});
}

void Snapshots::deleteSnapshot(int editedNoteId, int snapshotId) {
  const FieldTexts edited = Require(editedNoteId);
  const std::vector<int> live =
      FieldText(edited, "Snapshot") == "H" ? notes_.liveSnapshots(editedNoteId) : std::vector<int>();
  // When the edited note is plain or is itself a snapshot, the list is empty, so every snapshotId
  // throws here.
  if (std::find(live.begin(), live.end(), snapshotId) == live.end()) throw NoteMessage(kOnlyForSnapshotOfHead);
  notes_.softDelete(snapshotId);
}

}  // namespace lumora::notes
