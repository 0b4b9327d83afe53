// The record rules on a user database in a temporary folder: the
// before-post rules of each table, the new-record defaults, the links of a
// deleted record, the library tables and the shared routines.

#include "app/core/records/record_rules.h"

#include <gtest/gtest.h>

#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_text.h"
#include "app/core/records/tests/record_rules_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/convert_error.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {
namespace {

// S reads a field of the current record as text.
std::string S(TDataSet* d, const char* field) { return d->FieldByName(field)->AsString(); }

TEST_F(RecordRulesTest, ANewDocumentGetsItsDefaultsTypeAndFileAs) {
  TDataModule1& dm = *DataModule;
  // With AutoUpdateFileAs on, every post builds File_as again from authors, year and title.
  dm.AutoUpdateFileAs = true;
  TDataSet* bib = dm.Table_bib_main;
  bib->Open();
  bib->Append();
  // Created_by is already filled on Append, before any post.
  EXPECT_EQ(S(bib, "Created_by"), "tester");
  bib->FieldByName("Ref_type")->SetAsString("Document");
  bib->FieldByName("Title")->SetAsString(std::string(70, 'T'));
  bib->Post();
  // The empty Authors takes the user name, the empty year takes the clock's year, and Priority
  // defaults to "Normal".
  EXPECT_EQ(S(bib, "Authors"), "tester");
  EXPECT_EQ(S(bib, "Year_pub"), "2026");
  EXPECT_EQ(S(bib, "Priority"), "Normal");
  EXPECT_EQ(bib->FieldByName("Ref_type_ID")->AsInteger(), DocumentTypeID);
  EXPECT_TRUE(bib->FieldByName("LUModified")->AsBoolean());
  EXPECT_EQ(bib->FieldByName("Date_created")->AsDateTime(), Today());
  EXPECT_EQ(S(bib, "Last_post"), "12/14/2026 10:00:00 AM");
  const std::string fileAs = S(bib, "File_as");
  // "tester 2026  " takes 13 characters, so the 70-character title is cut to 24 and "..." ends the
  // 40-character key.
  EXPECT_EQ(fileAs.size(), 40u);
  EXPECT_EQ(fileAs.substr(0, 13), "tester 2026  ");
  EXPECT_EQ(fileAs.substr(37), "...");
  // A new record is no edit, so Modified_by stays empty.
  EXPECT_TRUE(dm.Table_bib_main->FieldByName("Modified_by")->IsNull());

  // An unknown type, a long first author, an edit: the edited stamps, the
  // author cut, -1 for the type; Url trimmed; LUDeleted keeps LUModified.
  bib->Edit();
  bib->FieldByName("Ref_type")->SetAsString("Nonesuch");
  bib->FieldByName("Authors")->SetAsString("Abcdefghijklmnopqrst; Second");
  bib->FieldByName("Title")->SetAsString("Short");
  bib->FieldByName("Url")->SetAsString("  http://example.org/a  ");
  bib->FieldByName("LUModified")->SetAsBoolean(false);
  bib->FieldByName("LUDeleted")->SetAsBoolean(true);
  bib->Post();
  EXPECT_EQ(bib->FieldByName("Ref_type_ID")->AsInteger(), -1);
  // The first author, "Abcdefghijklmnopqrst", 20 characters, is cut to 14 plus "..."; "Short"
  // fits, so the title gets no "...".
  EXPECT_EQ(S(bib, "File_as"), "Abcdefghijklmn... 2026  Short");
  EXPECT_EQ(S(bib, "Modified_by"), "tester");
  EXPECT_EQ(bib->FieldByName("Date_modified")->AsDateTime(), Today());
  EXPECT_EQ(S(bib, "Url"), "http://example.org/a");
  EXPECT_FALSE(bib->FieldByName("LUModified")->AsBoolean());

  // With "auto update File_as" off the key stays; a typed year stays.
  dm.AutoUpdateFileAs = false;
  bib->Edit();
  bib->FieldByName("Title")->SetAsString("Changed");
  bib->Post();
  EXPECT_EQ(S(bib, "File_as"), "Abcdefghijklmn... 2026  Short");
}

TEST_F(RecordRulesTest, TreeRecordsGetParentOrderAndOverflowStoresTheLargestKey) {
  TDataModule1& dm = *DataModule;
  OpenQuery(dm.Query_task, "select * from task");
  OpenQuery(dm.Query_chart, "select * from chart");
  dm.Query_folder->Open();
  dm.Table_note_main->Open();
  dm.Table_link_rec->Open();
  // Expected keys follow ParentOrder: -1 and 3 give 13, -1 and 0 give 10; 123456 and 78901 give
  // 12345678901, beyond the 32-bit field, so 2147483647 is stored.
  struct Case {
    const char* name;
    TDataSet* dataset;
    const char *parent, *order, *key;
    int parentValue, orderValue, expected;
  } cases[] = {
      {"note at top", dm.Table_note_main, "Parent", "Note_order", "Parent_order", -1, 3, 13},
      {"note child", dm.Table_note_main, "Parent", "Note_order", "Parent_order", 12, 3, 123},
      {"first note", dm.Table_note_main, "Parent", "Note_order", "Parent_order", -1, 0, 10},
      {"note overflow", dm.Table_note_main, "Parent", "Note_order", "Parent_order", 123456, 78901, 2147483647},
      {"task", dm.Query_task, "Parent", "Task_order", "Parent_order", 4, 21, 421},
      {"chart overflow", dm.Query_chart, "Parent", "Chart_order", "Parent_order", 99999, 999999, 2147483647},
      {"folder", dm.Query_folder, "Parent", "Fld_order", "Parent_order", -1, 9, 19},
      {"link", dm.Table_link_rec, "Link_parent", "Link_order", "Link_parent_order", 30, 2, 302},
  };
  // Each link row gets its own Link_to_ID, so the link case's row differs from any link row
  // already in the table.
  int linkTo = 1;
  for (const Case& c : cases) {
    c.dataset->Append();
    c.dataset->FieldByName(c.parent)->SetAsInteger(c.parentValue);
    c.dataset->FieldByName(c.order)->SetAsInteger(c.orderValue);
    // Only the link table needs its from and to fields filled; the other tables post with just a
    // parent and an order.
    if (c.dataset == dm.Table_link_rec) {
      for (const char* f : {"Link_from", "Link_to"}) c.dataset->FieldByName(f)->SetAsString("Note");
      c.dataset->FieldByName("Link_from_ID")->SetAsInteger(1);
      c.dataset->FieldByName("Link_to_ID")->SetAsInteger(linkTo++);
      c.dataset->FieldByName("Link_from_tag")->SetAsInteger(0);
      c.dataset->FieldByName("Link_to_tag")->SetAsInteger(0);
    }
    c.dataset->Post();
    EXPECT_EQ(c.dataset->FieldByName(c.key)->AsInteger(), c.expected) << c.name;
  }
  // The largest stored key equals the largest 32-bit value, so the clamped key reached the table
  // and not only the field.
  EXPECT_EQ(One("select max(Parent_order) from note"), "2147483647");
}

TEST_F(RecordRulesTest, NewRecordsTakeTheirModulesParentAndTheFolderStamps) {
  TDataModule1& dm = *DataModule;
  // Notes take 7, tasks 8, charts 9 and folders the fifth entry, 11, so these four tables never
  // read the fourth.
  Rules->NewRecordParents = {7, 8, 9, -1, 11};
  OpenQuery(dm.Query_task, "select * from task");
  OpenQuery(dm.Query_chart, "select * from chart");
  dm.Query_folder->Open();
  dm.Table_note_main->Open();
  struct Case {
    TDataSet* dataset;
    int parent;
  } cases[] = {{dm.Table_note_main, 7}, {dm.Query_task, 8}, {dm.Query_chart, 9}, {dm.Query_folder, 11}};
  for (const Case& c : cases) {
    c.dataset->Append();
    EXPECT_EQ(c.dataset->FieldByName("Parent")->AsInteger(), c.parent) << c.dataset->Name();
    // Cancel discards each appended record, so only the defaults are checked and no rows are
    // stored.
    c.dataset->Cancel();
  }
  dm.Table_note_main->Append();
  EXPECT_EQ(dm.Table_note_main->FieldByName("Note_type_ID")->AsInteger(), 0);
  EXPECT_EQ(S(dm.Table_note_main, "Created_by"), "tester");
  dm.Table_note_main->Cancel();
  dm.Query_folder->Append();
  EXPECT_EQ(S(dm.Query_folder, "Created_by"), "tester");
  EXPECT_EQ(dm.Query_folder->FieldByName("Date_created")->AsDateTime(), Today());
  dm.Query_folder->FieldByName("Folder")->SetAsString("Fresh");
  dm.Query_folder->Post();
  // Last_post only for an edited folder.
  EXPECT_TRUE(dm.Query_folder->FieldByName("Last_post")->IsNull());
  dm.Query_folder->Edit();
  dm.Query_folder->Post();
  EXPECT_FALSE(dm.Query_folder->FieldByName("Last_post")->IsNull());
}

TEST_F(RecordRulesTest, TasksGetDefaultsCompletionDateAndTypeID) {
  TDataModule1& dm = *DataModule;
  OpenQuery(dm.Query_task, "select * from task");
  TDataSet* task = dm.Query_task;
  task->Append();
  EXPECT_EQ(task->FieldByName("Task_type_ID")->AsInteger(), 0);
  EXPECT_EQ(S(task, "Created_by"), "tester");
  EXPECT_EQ(task->FieldByName("Date_created")->AsDateTime(), Today());
  EXPECT_EQ(S(task, "Priority"), "Normal");
  EXPECT_EQ(S(task, "Status"), "Not Started");
  EXPECT_EQ(task->FieldByName("Date_start")->AsDateTime(), Today());
  EXPECT_EQ(S(task, "Complete"), "N");
  task->FieldByName("Complete")->SetAsString("Y");
  task->FieldByName("Task_type")->SetAsString("Call");
  // PostBeforeCloseForm posts the pending append, leaving the task browsing; Complete "Y" sets
  // Date_completed to today, and "Call" gets ID 1 from the task-type list.
  Rules->PostBeforeCloseForm(task);
  EXPECT_EQ(task->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(task->FieldByName("Date_completed")->AsDateTime(), Today());
  EXPECT_EQ(task->FieldByName("Task_type_ID")->AsInteger(), 1);
  EXPECT_EQ(S(task, "Last_post"), "12/14/2026 10:00:00 AM");

  task->Edit();
  task->FieldByName("Complete")->SetAsString("N");
  task->FieldByName("Task_type")->SetAsString("Unlisted");
  task->Post();
  EXPECT_TRUE(task->FieldByName("Date_completed")->IsNull());
  // A type missing from the list leaves Task_type_ID null, unlike a reference, which stores -1,
  // and Complete "N" clears the completion date.
  EXPECT_TRUE(task->FieldByName("Task_type_ID")->IsNull());
  EXPECT_EQ(S(task, "Modified_by"), "tester");
  Rules->PostBeforeCloseForm(task);  // browsing: nothing to post
}

// The rules shared by the record tables: the web publishing flag of the
// folder, the import target, the attachment path and the categories.
TEST_F(RecordRulesTest, CommonRulesOfFolderImportAttachmentAndCategories) {
  TDataModule1& dm = *DataModule;
  // The folders are inserted directly, one with the web hide flag 'T' and one with it empty.
  Exec("INSERT INTO folder (Folder, Parent, Fld_order, Web_post_hide) VALUES ('Hidden', -1, 20, 'T')");
  Exec("INSERT INTO folder (Folder, Parent, Fld_order, Web_post_hide) VALUES ('Open', -1, 21, '')");
  const int hidden = std::stoi(One("select Folder_ID from folder where Folder = 'Hidden'"));
  const int open = std::stoi(One("select Folder_ID from folder where Folder = 'Open'"));
  dm.Table_bib_main->Open();
  dm.Table_note_main->Open();
  OpenQuery(dm.Query_task, "select * from task");
  OpenQuery(dm.Query_chart, "select * from chart");
  std::vector<std::string> addCatCalls;
  // The category check is replaced by a recorder and switched on, so each post's normalised
  // categories are collected.
  Rules->addCatIfNeeded = [&](const std::string& text) { addCatCalls.push_back(text); };
  Rules->AddCategoryIfMissing = true;
  struct Case {
    TDataSet* dataset;
    bool attachment;
  } cases[] = {{dm.Table_bib_main, true}, {dm.Table_note_main, true}, {dm.Query_task, false}, {dm.Query_chart, false}};
  for (const Case& c : cases) {
    TDataSet* d = c.dataset;
    d->Append();
    d->FieldByName("Folder_ID")->SetAsInteger(hidden);
    d->FieldByName("Categories")->SetAsString("Cell biology; Genetics");
    if (c.attachment) {
      d->FieldByName("Attachment")->SetAsString(DatabaseDir + "/pdf/paper.pdf");
    }
    d->Post();
    // A record in the hidden folder takes the folder's flag "T".
    EXPECT_EQ(S(d, "Web_post_hide"), "T") << d->Name();
    EXPECT_EQ(S(d, "Categories"), "Cell_biology; Genetics") << d->Name();
    if (c.attachment) {
      EXPECT_EQ(S(d, "Attachment"), "pdf/paper.pdf") << d->Name();
    }
    // A folder that shows its records never clears the flag; a path
    // outside the database folder stays whole.
    d->Edit();
    d->FieldByName("Folder_ID")->SetAsInteger(open);
    if (c.attachment) d->FieldByName("Attachment")->SetAsString(DatabaseDir + "x/paper.pdf");
    d->Post();
    EXPECT_EQ(S(d, "Web_post_hide"), "T") << d->Name();
    if (c.attachment) {
      EXPECT_EQ(S(d, "Attachment"), DatabaseDir + "x/paper.pdf") << d->Name();
    }
  }
  // Four tables each posted twice give 8 calls, all with the stored form "Cell_biology; Genetics".
  EXPECT_EQ(addCatCalls, std::vector<std::string>(8, "Cell_biology; Genetics"));

  // During an import the target's folder is written to every table and its
  // categories to notes, tasks and charts, not to references.
  dm.ImportFolderName = "Imported";
  dm.ImportFolderID = open;
  dm.ImportTarget.Categories = "Imported cats";
  for (const Case& c : cases) {
    TDataSet* d = c.dataset;
    d->Append();
    d->FieldByName("Categories")->SetAsString("Own");
    d->Post();
    EXPECT_EQ(S(d, "Folder"), "Imported") << d->Name();
    EXPECT_EQ(d->FieldByName("Folder_ID")->AsInteger(), open) << d->Name();
    // References keep their own categories; the others take the target's "Imported cats",
    // normalised to "Imported_cats".
    EXPECT_EQ(S(d, "Categories"), d == dm.Table_bib_main ? "Own" : "Imported_cats") << d->Name();
  }
}

TEST_F(RecordRulesTest, NotesAreRescannedForTemporaryCitations) {
  TDataModule1& dm = *DataModule;
  const std::vector<std::string>& scans = Scans;
  dm.Table_note_main->Open();
  dm.Table_note_main->Append();
  dm.Table_note_main->FieldByName("Title")->SetAsString("Plan");
  dm.Table_note_main->FieldByName("Note")->SetAsString("see {Hale, 1999}");
  dm.Table_note_main->Post();
  ASSERT_EQ(scans.size(), 1u);
  // The first 17 characters cover the note text and the "|" after it, without depending on the new
  // note's ID.
  EXPECT_EQ(scans[0].substr(0, 17), "see {Hale, 1999}|");
  EXPECT_EQ(S(dm.Table_note_main, "Last_post"), "12/14/2026 10:00:00 AM");
}

TEST_F(RecordRulesTest, DeletingATaskChartOrFolderRemovesItsLinksBothWays) {
  TDataModule1& dm = *DataModule;
  OpenQuery(dm.Query_task, "select * from task");
  dm.Query_task->Append();
  dm.Query_task->Post();
  const std::string task = S(dm.Query_task, "Task_ID");
  const auto link = [&](const std::string& from, const std::string& fromID, const std::string& to,
                        const std::string& toID) {
    Exec("INSERT INTO link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_from_tag, Link_to_tag) VALUES ('" +
         from + "', " + fromID + ", '" + to + "', " + toID + ", 0, 0)");
  };
  // The task's links in both directions go when it is deleted.
  link("Task", task, "Note", "1");
  link("Note", "1", "Task", task);
  // This row shares the task's number but not its kind, and survives: kind and ID must both match.
  link("Chart", task, "Note", "1");  // another kind with the same number
  link("Folder", "3", "Task", "99");
  dm.Query_task->Delete();
  // What is left is the Folder 3 to Task 99 link, which names another task, and the Chart row.
  EXPECT_EQ(Count("select * from link_rec where Link_from = 'Task' or Link_to = 'Task'"), 1);
  EXPECT_EQ(Count("select * from link_rec"), 2);

  // UpdLinkTable removes the links of one kind and ID in both directions, here the Folder 3 row.
  Rules->UpdLinkTable("Folder", "3");
  EXPECT_EQ(Count("select * from link_rec"), 1);
  // Kinds are literals and IDs whole numbers: nothing else reaches the SQL.
  Rules->UpdLinkTable("Chart' or 'x'='x", task);
  // The whole kind text is compared as one value, and no row's kind equals it, so nothing is
  // removed.
  EXPECT_EQ(Count("select * from link_rec"), 1);
  EXPECT_THROW(Rules->UpdLinkTable("Chart", task + " or 1=1"), EConvertError);
  EXPECT_EQ(Count("select * from link_rec"), 1);
}

TEST_F(RecordRulesTest, CatalogueTypeLastPostAndItsSerialsOnDelete) {
  TDataModule1& dm = *DataModule;
  // bib_type is not open before the catalogue post; the type lookup opens it and must close it
  // again.
  ASSERT_FALSE(dm.Table_bib_type->Active());
  for (molvex::TMolvexQuery* q : {dm.Query_catalog, dm.Query_serial_m, dm.Query_serial_d, dm.Query_borrower,
                                  dm.Query_supplier, dm.Query_lender})
    q->Open();
  TDataSet* catalog = dm.Query_catalog;
  catalog->Append();
  catalog->FieldByName("Cat_type")->SetAsString("Document");
  catalog->Post();
  EXPECT_EQ(catalog->FieldByName("Cat_type_ID")->AsInteger(), DocumentTypeID);
  EXPECT_EQ(S(catalog, "Last_post"), "12/14/2026 10:00:00 AM");
  EXPECT_FALSE(dm.Table_bib_type->Active());  // closed again, as it was
  catalog->Edit();
  catalog->FieldByName("Cat_type")->SetAsString("Nonesuch");
  catalog->Post();
  EXPECT_EQ(catalog->FieldByName("Cat_type_ID")->AsInteger(), -1);

  const std::string id = S(catalog, "Catalog_ID");
  Exec("INSERT INTO serial (Catalog_ID) VALUES (" + id + ")");
  Exec("INSERT INTO serial (Catalog_ID) VALUES (" + id + ")");
  // This serial's Catalog_ID is the catalogue ID with a "0" added (5 gives 50): the same leading
  // digits but another number, so it must survive.
  Exec("INSERT INTO serial (Catalog_ID) VALUES (" + id + "0)");
  Exec("INSERT INTO link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_from_tag, Link_to_tag) "
       "VALUES ('Catalog', " + id + ", 'Reference', 1, 0, 0)");
  catalog->Delete();
  // Only the serial of the other number is left, and the catalogue's link row is gone too.
  EXPECT_EQ(Count("select * from serial"), 1);
  EXPECT_EQ(Count("select * from link_rec"), 0);
  EXPECT_TRUE(dm.Query_serial_d->Active());
  // After the delete, the detail query is open again on the serials of a catalogue, taken by the
  // Catalog_ID parameter.
  EXPECT_EQ(dm.Query_serial_d->SQL().Text().find("select * from serial where catalog_ID=:Catalog_ID"), 0u);

  for (TDataSet* d : {static_cast<TDataSet*>(dm.Query_borrower), static_cast<TDataSet*>(dm.Query_supplier),
                      static_cast<TDataSet*>(dm.Query_lender)}) {
    d->Append();
    // Any text in the first field is enough to post, and each of the three tables gets its
    // Last_post stamp.
    d->FieldByNumber(1)->SetAsString("Someone");
    d->Post();
    EXPECT_EQ(S(d, "Last_post"), "12/14/2026 10:00:00 AM") << d->Name();
  }
}

TEST_F(RecordRulesTest, GoToTabRecQuotesTextAndRefusesNonNumbersForNumericFields) {
  TDataModule1& dm = *DataModule;
  Exec("INSERT INTO folder (Folder, Parent, Fld_order, Deleted) VALUES ('O''Brien', -1, 30, '')");
  dm.Query_folder->Open();
  // The filter text is set but not switched on, and goToTabRec must leave both as they were.
  dm.Query_folder->SetFilter("Parent = -1");
  dm.Query_folder->First();
  const std::string first = S(dm.Query_folder, "Folder");
  // The quote in "O'Brien" is doubled in the filter literal, so the row is found and the cursor
  // moves to it.
  Rules->goToTabRec(dm.Query_folder, "Folder", "O'Brien");
  EXPECT_EQ(S(dm.Query_folder, "Folder"), "O'Brien");
  EXPECT_EQ(dm.Query_folder->Filter(), "Parent = -1");
  EXPECT_FALSE(dm.Query_folder->Filtered());

  dm.Query_folder->First();
  // A value holding operators is one literal: it finds nothing.
  Rules->goToTabRec(dm.Query_folder, "Folder", "x' or Folder<>'");
  // Without a match the cursor stays on the first record.
  EXPECT_EQ(S(dm.Query_folder, "Folder"), first);
  EXPECT_EQ(dm.Query_folder->Filter(), "Parent = -1");

  dm.Table_note_main->Open();
  dm.Table_note_main->Append();
  dm.Table_note_main->Post();
  dm.Table_note_main->Append();
  dm.Table_note_main->Post();
  dm.Table_note_main->First();
  const std::string note = S(dm.Table_note_main, "Note_ID");
  // "x" is no number for Note_ID, so no filter is built: nothing is thrown, the cursor stays put
  // and the filter stays empty.
  EXPECT_NO_THROW(Rules->goToTabRec(dm.Table_note_main, "Note_ID", "x"));
  EXPECT_EQ(S(dm.Table_note_main, "Note_ID"), note);
  EXPECT_EQ(dm.Table_note_main->Filter(), "");
  dm.Table_note_main->Last();
  // From the last record, the ID as a number finds the first note again.
  Rules->goToTabRec(dm.Table_note_main, "Note_ID", note);
  EXPECT_EQ(S(dm.Table_note_main, "Note_ID"), note);
}

TEST_F(RecordRulesTest, RunQueryMiscAndMyStrToDateUseTheProgramsForms) {
  // runQueryMisc leaves Query_misc open on the result, here the "Notes" folder of the created
  // database.
  Rules->runQueryMisc("select Folder from folder where Folder = 'Notes'");
  EXPECT_EQ(DataModule->Query_misc->FieldByNumber(1)->AsString(), "Notes");
  std::int32_t day = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2005, 3, 12, day));
  // A short date with "mmm" sends myStrToDate down the path that reads month names.
  Rules->Format = Rules->Format.withShortDate("dd-mmm-yyyy", '-');
  // "Mar" matches the third short month name, giving that day at 0 ms, midnight.
  EXPECT_EQ(Rules->myStrToDate("12-Mar-2005"), DateTimeFromParts(day, 0));
  // "Foo" matches no month name, so EConvertError is raised.
  EXPECT_THROW(Rules->myStrToDate("12-Foo-2005"), EConvertError);
}

}  // namespace
}  // namespace lumora::core::testing
