/*
 * Tests snapshot handling. The plain test covers the statement that lists a note's snapshots,
 * chosen by the note's Snapshot mark. The backend tests take snapshots of a head note, delete them
 * and roll back. A head carries "H" and a count in Snapshot_num. Each snapshot carries "T", has
 * the head's id in Snapshot_ID and Parent, and holds copies of the head's fields.
 */
#include "app/notes/snapshots.h"

#include <gtest/gtest.h>

#include "app/notes/note_messages.h"
#include "app/notes/tests/note_backends.h"

namespace lumora::notes::testing {
namespace {

TEST(SnapshotList, StatementByTheEditedNotesMark) {
  struct Case {
    const char* name;
    FieldTexts note;
    std::optional<std::string> sql;
  };
  // This statement comes back unchanged when the mark is neither empty, H nor T.
  const std::string kPrevious = "select note.* from note where Deleted='' and Snapshot_ID=3";
  // A head (H) lists by its own Note_ID and a snapshot (T) by its Snapshot_ID, so head 5 and its
  // snapshot 8 give the same statement; an empty mark gives no statement.
  const std::vector<Case> cases = {
      {"plain note closes the list", {{"Note_ID", "5"}, {"Snapshot", ""}}, std::nullopt},
      {"head lists its snapshots",
       {{"Note_ID", "5"}, {"Snapshot", "H"}},
       "select note.* from note where Deleted='' and Snapshot_ID=5"},
      {"snapshot lists its head's",
       {{"Note_ID", "8"}, {"Snapshot", "T"}, {"Snapshot_ID", "5"}},
       "select note.* from note where Deleted='' and Snapshot_ID=5"},
      {"other mark keeps the list", {{"Note_ID", "5"}, {"Snapshot", "X"}}, kPrevious},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Snapshots::snapshotListSql(c.note, kPrevious), c.sql);
  }
}

using Snapshot = NoteBackendTest;

TEST_P(Snapshot, TakeTwoThenDeleteThemOneByOne) {
  const int head = Notes().append(
      {{"Title", "Draft"}, {"Keywords", "ice"}, {"Note", "{\\rtf1 v1}"}, {"Target_wc", "500"}});
  // A date in the store's own text form travels through the copy.
  Notes().update(head, {{"Date_target", NoteField(head, "Date_created")}});
  ASSERT_NE(NoteField(head, "Date_target"), "");
  Snapshots snapshots(Notes());
  const int first = snapshots.takeSnapshot(head);
  const int second = snapshots.takeSnapshot(head);
  EXPECT_EQ(NoteField(head, "Snapshot"), "H");
  EXPECT_EQ(NoteField(head, "Snapshot_num"), "2");
  for (int id : {first, second}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(NoteField(id, "Snapshot"), "T");
    EXPECT_EQ(NoteField(id, "Snapshot_ID"), std::to_string(head));
    EXPECT_EQ(NoteField(id, "Parent"), std::to_string(head));
    EXPECT_EQ(NoteField(id, "Snapshot_num"), "");
    EXPECT_EQ(NoteField(id, "Title"), "Draft");
    EXPECT_EQ(NoteField(id, "Keywords"), "ice");
    EXPECT_EQ(NoteField(id, "Date_target"), NoteField(head, "Date_target"));
    EXPECT_EQ(NoteField(id, "Target_wc"), "500");
    EXPECT_EQ(NoteField(id, "Note"), "{\\rtf1 v1}");
    EXPECT_EQ(NoteField(id, "Created_by"), "tester");
    EXPECT_EQ(NoteField(id, "Date_created"), NoteField(head, "Date_created"));
    EXPECT_EQ(NoteField(id, "Modified_by"), "");
    EXPECT_EQ(NoteField(id, "Date_modified"), "");
  }
  // liveSnapshots gives the ids in the order they were taken.
  EXPECT_EQ(Notes().liveSnapshots(head), (std::vector<int>{first, second}));

  // Only a head with live snapshots deletes them, and only its own.
  for (auto [edited, snapshot] : {std::pair{first, second}, std::pair{head, head}}) {
    try {
      snapshots.deleteSnapshot(edited, snapshot);
      ADD_FAILURE() << "deleted " << snapshot << " from " << edited;
    } catch (const NoteMessage& m) {
      EXPECT_STREQ(m.what(), kOnlyForSnapshotOfHead);
    }
  }
  snapshots.deleteSnapshot(head, first);
  EXPECT_EQ(NoteField(first, "Deleted"), "T");
  EXPECT_EQ(NoteField(head, "Snapshot"), "H");
  // Deleting one of two snapshots marks it deleted ("T") and counts the head down to 1; deleting
  // the last one clears both the head's mark and its count.
  EXPECT_EQ(NoteField(head, "Snapshot_num"), "1");
  snapshots.deleteSnapshot(head, second);
  EXPECT_EQ(NoteField(head, "Snapshot"), "");
  EXPECT_EQ(NoteField(head, "Snapshot_num"), "");
  // Once the head has no live snapshots, another delete raises.
  EXPECT_THROW(snapshots.deleteSnapshot(head, second), NoteMessage);
}

TEST_P(Snapshot, RollbackCopiesOnlyTheRichText) {
  const int head = Notes().append({{"Title", "Draft"}, {"Keywords", "ice"}, {"Note", "{\\rtf1 old text}"}});
  Snapshots snapshots(Notes());
  const int snap = snapshots.takeSnapshot(head);
  Notes().update(head, {{"Title", "Final"}, {"Keywords", "rock"}, {"Note", "{\\rtf1 new text}"}});

  // The arguments are the head, then the snapshot; swapped, the call raises and the snapshot keeps
  // its text.
  EXPECT_THROW(snapshots.rollback(snap, head), NoteMessage);
  EXPECT_EQ(NoteField(snap, "Note"), "{\\rtf1 old text}");
  snapshots.rollback(head, snap);
  EXPECT_EQ(NoteField(head, "Note"), "{\\rtf1 old text}");
  // Title and Keywords keep their edited values after the rollback.
  EXPECT_EQ(NoteField(head, "Title"), "Final");
  EXPECT_EQ(NoteField(head, "Keywords"), "rock");
  EXPECT_EQ(NoteField(head, "Snapshot"), "H");
}

INSTANTIATE_TEST_SUITE_P(, Snapshot, ::testing::Bool(), BackendName);

}  // namespace
}  // namespace lumora::notes::testing
