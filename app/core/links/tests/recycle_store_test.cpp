/*
 * Tests the recycle store against a real database. A soft delete copies the record into the
 * deleted table (subject, kind, folder, users, dates and a Rec_data dump), marks its links and
 * removes its lookup rows, and Restore reverses each of these steps. Physical deletes go through a
 * table's Delete: they drop the links and lookup rows and ask, through the scripted dialogs,
 * whether to remove an existing attachment file. Other cases cover snapshot counting, kinds that
 * are refused and the show-snapshots setting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/links/recycle_text.h"
#include "app/core/links/tests/links_fixture.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/database_error.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

// Adds helpers that create references and links and read single values back with SQL.
struct RecycleStoreTest : LinksTest {
  // A reference posted through Table_bib_main (so its lookup rows exist),
  // left current there.
  int PostReference(const std::string& authors, const std::string& keywords, const std::string& attachment = "") {
    fulltext::TkxMolvexTable* bib = Module().Table_bib_main;
    if (!bib->Active()) bib->Open();
    bib->Append();
    bib->FieldByName("Authors")->SetAsString(authors);
    bib->FieldByName("Year_pub")->SetAsString("2004");
    bib->FieldByName("Ref_type")->SetAsString("Journal Article");
    bib->FieldByName("Title")->SetAsString("Title");
    bib->FieldByName("Keywords")->SetAsString(keywords);
    bib->FieldByName("Folder")->SetAsString("References");
    bib->FieldByName("Folder_ID")->SetAsInteger(1);
    // The attachment field is set only when one is given, so most references leave it empty.
    if (!attachment.empty()) bib->FieldByName("Attachment")->SetAsString(attachment);
    bib->Post();
    return bib->FieldByName("Ref_ID")->AsInteger();
  }
  void Link(const std::string& from, int fromID, const std::string& to, int toID, const std::string& rel = "") {
    // An empty relationship makes a plain link; "TempCit" is the relationship the tests use for a
    // temporary citation.
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_relationship) values ('" + from +
         "', " + std::to_string(fromID) + ", '" + to + "', " + std::to_string(toID) + ", '" + rel + "')");
  }
  // Counts the link rows that are marked deleted, whatever records they join.
  int Marked() { return Count("select Link_ID from link_rec where Deleted='T'"); }
  std::string Row(const std::string& field, const std::string& table, const std::string& where) {
    return One("select " + field + " from " + table + " where " + where);
  }
};

TEST_F(RecycleStoreTest, SoftDeleteOfAReferenceAndItsRestore) {
  // The reference has two links, one in each direction with note 5; the other reference has one.
  // Only the first two should be marked by the delete.
  const int ref = PostReference("Smith", "ice; rock");
  const int other = PostReference("Jones; Smith", "ice");
  Link("Reference", ref, "Note", 5);
  Link("Note", 5, "Reference", ref, "TempCit");
  Link("Reference", other, "Note", 5);
  ASSERT_TRUE(Module().Table_bib_main->FindKey({Variant(ref)}));
  const std::string id = std::to_string(ref);

  // SoftDelete acts on the table's current row, which is why the FindKey is checked first.
  Recycle->SoftDelete(Module().Table_bib_main, "Reference");

  // The subject is built from the posted authors, year, type and title.
  EXPECT_EQ(Row("Rec_subject", "deleted", "Rec_ID=" + id), "Smith 2004  (Journal Article) Title");
  EXPECT_EQ(Row("Rec_type", "deleted", "Rec_ID=" + id), "Reference");
  EXPECT_EQ(Row("Rec_folder", "deleted", "Rec_ID=" + id), "References");
  EXPECT_EQ(Row("Rec_folder_ID", "deleted", "Rec_ID=" + id), "1");
  EXPECT_EQ(Row("Created_by", "deleted", "Rec_ID=" + id), "tester");
  EXPECT_EQ(Row("Deleted_by", "deleted", "Rec_ID=" + id), "tester");
  // With the fixture's fixed clock, the deletion date equals the copied creation date.
  EXPECT_EQ(Row("Date_deleted", "deleted", "Rec_ID=" + id), Row("Date_created", "deleted", "Rec_ID=" + id));
  const std::string data = Row("Rec_data", "deleted", "Rec_ID=" + id);
  EXPECT_NE(data.find("[Title]: Title<br>\r\n"), std::string::npos);
  // Every entry reads back to the stored field; every non-empty field has
  // its entry (but those that the delete's own post changed).
  const auto changedByDelete = [](const std::string& name) {
    return name == "Deleted" || name == "Last_post" || name == "Date_modified" || name == "Modified_by";
  };
  // A separate query on the data directory reads the row as it was stored, so it is independent of
  // the table's buffer.
  molvex::TMolvexQuery stored;
  stored.SetDatabaseName(DatabaseDir + "/");
  stored.SetSQLText("select * from bib where Ref_ID=" + id);
  stored.Open();
  int nonEmpty = 0;
  for (int i = 1; i <= stored.FieldCount(); ++i) {
    const TField* f = stored.FieldByNumber(i);
    if (changedByDelete(f->FieldName())) continue;
    if (!f->AsString().empty()) ++nonEmpty;
  }
  int entries = 0;
  for (const TRecDataEntry& e : ParseRecData(data)) {
    if (changedByDelete(e.Name)) continue;
    ++entries;
    EXPECT_EQ(e.Value, stored.FieldByName(e.Name)->AsString()) << e.Name;
  }
  // Every other non-empty stored field must have exactly one entry in Rec_data.
  EXPECT_EQ(entries, nonEmpty);

  EXPECT_EQ(Row("Deleted", "bib", "Ref_ID=" + id), "T");
  EXPECT_EQ(Marked(), 2);  // both its links, the temporary citation too
  EXPECT_EQ(Count("select Ref_ID from au_x where Ref_ID=" + id), 0);
  EXPECT_EQ(Count("select Ref_ID from kw_x where Ref_ID=" + id), 0);
  // The other reference, "Jones; Smith", keeps its two author rows.
  EXPECT_EQ(Count("select Ref_ID from au_x"), 2);  // the other reference keeps its rows

  Recycle->Restore("Reference", ref);
  EXPECT_EQ(Row("Deleted", "bib", "Ref_ID=" + id), "");
  EXPECT_EQ(Marked(), 0);
  EXPECT_EQ(Count("select Ref_ID from au_x where Author='Smith' and Ref_ID=" + id), 1);
  // Restore rebuilds the keyword rows, one for each of "ice" and "rock".
  EXPECT_EQ(Count("select Ref_ID from kw_x where Ref_ID=" + id), 2);
}

// writeToDeleted is called twice on the same task row: once with the known table name and once
// with a name that matches no record kind.
TEST_F(RecycleStoreTest, RecycleRowOfABareRecordAndOfAnUnknownTable) {
  const int task = Insert("task", "Deleted", "NULL");
  OpenQuery(Module().Query_task, "select * from task where Task_ID=" + std::to_string(task));
  // The task's Deleted field is NULL and its other fields are empty, so its Rec_data holds only
  // the key entry.
  Recycle->writeToDeleted(Module().Query_task, "task");
  Recycle->writeToDeleted(Module().Query_task, "tasks");
  EXPECT_EQ(Count("select Deleted_ID from deleted"), 2);
  EXPECT_EQ(One("select Rec_data from deleted where Rec_type='Task'"), "[Task_ID]: " + std::to_string(task) + "<br>\r\n");
  // For the unknown table "tasks", a row is still written, but its kind and subject stay null.
  EXPECT_EQ(Count("select Deleted_ID from deleted where Rec_type is null and Rec_subject is null"), 1);

  // A kind outside the table is refused before anything is written.
  EXPECT_THROW(Recycle->SoftDelete(Module().Query_task, "Catalog"), EDatabaseError);
  // A kind containing a quote is refused too; the count after it shows that neither refused call
  // wrote a deleted row.
  EXPECT_THROW(Recycle->markDelLinkRec("Task'", task), EDatabaseError);
  EXPECT_EQ(Count("select Deleted_ID from deleted"), 2);
}

// The source note is marked 'H', and Snapshot_num holds its number of copies. Deleting one copy
// lowers the count: with 3 copies the count becomes 2 and the mark stays; with 1 copy the count
// reaches 0, and both fields are cleared. Restoring the copy brings back the mark and the original
// count.
TEST_F(RecycleStoreTest, SnapshotCountFollowsTheLiveSnapshots) {
  struct Case {
    int snapshots;
    const char* markAfterDelete;
    const char* numberAfterDelete;
  };
  for (const Case& c : std::vector<Case>{{1, "", ""}, {3, "H", "2"}}) {
    SCOPED_TRACE(c.snapshots);
    const int source = Insert("note", "Title, Snapshot, Snapshot_num",
                              "'Source', 'H', " + std::to_string(c.snapshots));
    int last = 0;
    for (int i = 0; i < c.snapshots; ++i)
      last = Insert("note", "Title, Snapshot, Snapshot_ID, Parent",
                    "'Copy', 'T', " + std::to_string(source) + ", " + std::to_string(source));
    Module().Table_note_main->Open();
    Module().Table_note_main->Refresh();
    ASSERT_TRUE(Module().Table_note_main->FindKey({Variant(last)}));
    const std::string where = "Note_ID=" + std::to_string(source);

    Recycle->SoftDelete(Module().Table_note_main, "Note");
    EXPECT_EQ(Row("Snapshot", "note", where), c.markAfterDelete);
    EXPECT_EQ(Row("Snapshot_num", "note", where), c.numberAfterDelete);

    Recycle->Restore("Note", last);
    EXPECT_EQ(Row("Snapshot", "note", where), "H");
    EXPECT_EQ(Row("Snapshot_num", "note", where), std::to_string(c.snapshots));
  }
}

// The note is posted through the table, so its two keywords get kw_n rows; the soft delete removes
// them and marks its one TempCit link.
TEST_F(RecycleStoreTest, SoftDeleteOfANoteMarksItsTemporaryCitationsAndKeywords) {
  Module().Table_note_main->Open();
  Module().Table_note_main->Append();
  Module().Table_note_main->FieldByName("Title")->SetAsString("Memo");
  Module().Table_note_main->FieldByName("Keywords")->SetAsString("ice; rock");
  Module().Table_note_main->Post();
  const int note = Module().Table_note_main->FieldByName("Note_ID")->AsInteger();
  Link("Note", note, "Reference", 3, "TempCit");
  EXPECT_EQ(Count("select Note_ID from kw_n"), 2);

  Recycle->SoftDelete(Module().Table_note_main, "Note");
  EXPECT_EQ(Marked(), 1);
  EXPECT_EQ(Count("select Note_ID from kw_n"), 0);
  EXPECT_EQ(Row("Rec_subject", "deleted", "Rec_type='Note'"), "Memo");

  Recycle->Restore("Note", note);
  EXPECT_EQ(Marked(), 0);
  EXPECT_EQ(Count("select Note_ID from kw_n"), 2);
}

// A folder of type Tasks is made the current folder and the last task folder is set. The
// soft-deleted task must still get no link_rec row at all.
TEST_F(RecycleStoreTest, ASoftDeletedRecordNeverJoinsTheCurrentCollection) {
  const int collection = MakeFolder("Collected", "Tasks", "L");
  OpenFolder(collection);
  LastFolders.SetValue("lastTaskFldID", "1");
  const int task = Insert("task", "Task", "'Call'");
  OpenQuery(Module().Query_task, "select * from task where Task_ID=" + std::to_string(task));
  Recycle->SoftDelete(Module().Query_task, "Task");
  EXPECT_EQ(Row("Deleted", "task", "Task_ID=" + std::to_string(task)), "T");
  EXPECT_EQ(Count("select Link_ID from link_rec"), 0);
  EXPECT_EQ(Row("Rec_subject", "deleted", "Rec_type='Task'"), "Call");
}

// Before the delete, the reference's link is already marked; the soft delete adds the folder's two
// links, which gives 3. Restore clears only the folder's two marks and leaves the reference's mark
// and the reference's own Deleted mark.
TEST_F(RecycleStoreTest, RestoringAFolderClearsOnlyItsOwnMarks) {
  const int folder = MakeFolder("Old", "References", "");
  const int ref = Insert("bib", "Title, Deleted, Folder_ID", "'Gone', 'T', " + std::to_string(folder));
  Link("Folder", folder, "Note", 4);
  Link("Task", 2, "Folder", folder);
  Link("Reference", ref, "Note", 4);
  Exec("update link_rec set Deleted='T' where Link_from='Reference'");
  OpenQuery(Module().Query_folder, "select * from folder where Folder_ID=" + std::to_string(folder));
  Recycle->SoftDelete(Module().Query_folder, "Folder");
  EXPECT_EQ(Marked(), 3);
  EXPECT_EQ(Row("Rec_subject", "deleted", "Rec_type='Folder'"), "Old");

  Recycle->Restore("Folder", folder);
  EXPECT_EQ(Row("Deleted", "folder", "Folder_ID=" + std::to_string(folder)), "");
  EXPECT_EQ(Row("Deleted", "bib", "Ref_ID=" + std::to_string(ref)), "T");
  EXPECT_EQ(Marked(), 1);
  EXPECT_EQ(Row("Link_from", "link_rec", "Deleted='T'"), "Reference");
}

TEST_F(RecycleStoreTest, PhysicalDeleteRemovesEveryLinkAndAsksAboutTheAttachment) {
  const std::filesystem::path attachments = std::filesystem::path(DatabaseDir) / "Attachments";
  // "folder.pdf" is made as a directory, so in its case the path exists without being a file: no
  // question comes, and it remains.
  std::filesystem::create_directories(attachments / "folder.pdf");
  struct Case {
    const char* attachment;
    bool exists;      // the file is made
    bool ask;         // the question comes
    ui::TModalResult answer;
    bool remains;
  };
  for (const Case& c : std::vector<Case>{
           {"Attachments/kept.pdf", true, true, ui::mrNo, true},
           {"Attachments/gone.pdf", true, true, ui::mrYes, false},
           {"Attachments/missing.pdf", false, false, ui::mrNone, false},
           {"Attachments/folder.pdf", false, false, ui::mrNone, true},
       }) {
    SCOPED_TRACE(c.attachment);
    const std::filesystem::path file = std::filesystem::path(DatabaseDir) / c.attachment;
    if (c.exists) std::ofstream(file) << "pdf";
    const int ref = PostReference("Smith; Jones", "ice", c.attachment);
    // Five links are made for each case. The four that name the reference as source or target are
    // removed; the last one, from note 8 to a task whose ID happens to equal ref, stays. Over four
    // cases this leaves the 4 counted below.
    Link("Folder", 1, "Reference", ref);
    Link("Reference", ref, "Folder", 1);
    Link("Note", 8, "Reference", ref, "TempCit");
    Link("Reference", ref, "Task", 2);
    Link("Note", 8, "Task", ref);
    if (c.ask)
      Dialogs.Expect(TPromptKind::kMessage, AttachmentQuestion(file.string(), "Smith; Jones (2004) Title"),
                     TScriptAnswer::Button(c.answer));
    ASSERT_TRUE(Module().Table_bib_main->FindKey({Variant(ref)}));
    Module().Table_bib_main->Delete();
    // No pending answer means that the expected question, when there was one, was asked and
    // consumed.
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_EQ(std::filesystem::exists(file), c.remains);
    const std::string r = std::to_string(ref);
    EXPECT_EQ(Count("select Link_ID from link_rec where (Link_from='Reference' and Link_from_ID=" + r +
                    ") or (Link_to='Reference' and Link_to_ID=" + r + ")"),
              0);
    EXPECT_EQ(Count("select Ref_ID from au_x where Ref_ID=" + r), 0);
    EXPECT_EQ(Count("select Ref_ID from bib where Ref_ID=" + r), 0);
  }
  EXPECT_EQ(Count("select Link_ID from link_rec"), 4);  // the note-to-task links stay

  // A note asks with its title.
  std::ofstream(attachments / "memo.txt") << "memo";
  Module().Table_note_main->Open();
  Module().Table_note_main->Append();
  Module().Table_note_main->FieldByName("Title")->SetAsString("Memo");
  Module().Table_note_main->FieldByName("Attachment")->SetAsString("Attachments/memo.txt");
  Module().Table_note_main->Post();
  // For a note, the question ends with the note's title; answering Yes removes the file.
  Dialogs.Expect(TPromptKind::kMessage, "for the record: \"Memo\"?", TScriptAnswer::Button(ui::mrYes));
  Module().Table_note_main->Delete();
  EXPECT_FALSE(std::filesystem::exists(attachments / "memo.txt"));
  // Each case left one link from note 8 to a task, while its TempCit link to the reference was
  // removed.
  EXPECT_EQ(Count("select Link_ID from link_rec where Link_from='Note' and Link_from_ID=8"), 4);
}

// showSnapshot always sets the module flag, but it writes "yes" or "no" to the ini only when the
// key is already there.
TEST_F(RecycleStoreTest, ShowSnapshotWritesTheSettingOnlyWhenItExists) {
  Settings& ini = Module().IniSettings();
  // The start-up reading inserted the key; without it nothing is written.
  ASSERT_TRUE(ini.find("show snapshots"));
  // Deleting the current ini row removes the key, as the empty read after showSnapshot confirms.
  Module().Table_ini->Delete();
  Recycle->showSnapshot(true);
  EXPECT_TRUE(Module().ShowSnapshots);
  EXPECT_FALSE(ini.read("show snapshots").has_value());
  ini.updateOrInsert("show snapshots", "yes");
  Recycle->showSnapshot(false);
  EXPECT_FALSE(Module().ShowSnapshots);
  EXPECT_EQ(ini.read("show snapshots"), "no");
}

}  // namespace
}  // namespace lumora::core::testing
