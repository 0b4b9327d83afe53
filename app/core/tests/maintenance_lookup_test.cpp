// The lookup rebuilds of the maintenance commands against the rows the
// real-time upkeep gives, on a database made by the creation script.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/maintenance.h"
#include "app/core/records/tests/record_rules_fixture.h"
#include "engine/components/molvex_db_dataset.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/busy.h"

namespace lumora::core::testing {
namespace {

// The frame hooks do nothing except goToMod, which records each module number so a test can see
// which windows the command showed, and in what order.
struct RecordingFrame : IMaintenanceFrame {
  void FolderTreeClick() override {}
  void ClearFolderHistory() override {}
  void fillLastFldList() override {}
  void goToMod(int module) override { Modules.push_back(module); }
  std::vector<int> Modules;
};

// The lookup tables compared; AllRows lists them in this order.
constexpr const char* kLookupTables[] = {"au_x", "jn_x", "kw_x", "kw_n", "cat_x"};

struct LookupRebuildTest : RecordRulesTest {
  void SetUp() override {
    RecordRulesTest::SetUp();
    // After a fatal failure in the base SetUp, DataModule cannot be relied on, so SetUp stops
    // here.
    if (HasFatalFailure()) return;
    // Real-time upkeep fills the lookup tables as records are posted; those rows are the reference
    // every rebuild is compared to.
    DataModule->RealTimeLookupIndexing = true;
    DataModule->Table_bib_main->Open();
    DataModule->Table_note_main->Open();
    OpenQuery(DataModule->Query_cat, "select * from category");
  }
  // Every row of a lookup table in key order, its fields joined by "|".
  std::string Rows(const std::string& table) {
    molvex::TMolvexQuery query;
    query.SetDatabaseName(DatabaseDir + "/");
    // Ordering by the first two columns makes the string independent of insertion order, so rows
    // rebuilt in another order still compare equal.
    query.SetSQLText("select * from " + table + " order by 1, 2");
    query.Open();
    std::string out;
    for (query.First(); !query.Eof(); query.Next()) {
      out += "[";
      // Fields are numbered from 1; each row becomes "[a|b]".
      for (int i = 1; i <= query.FieldCount(); ++i) out += (i > 1 ? "|" : "") + query.FieldByNumber(i)->AsString();
      out += "]";
    }
    return out;
  }
  std::vector<std::string> AllRows() {
    std::vector<std::string> rows;
    for (const char* table : kLookupTables) rows.push_back(std::string(table) + ": " + Rows(table));
    return rows;
  }
  // Appends and posts one reference, then returns its new Ref_ID as text.
  std::string PostReference(const std::string& authors, const std::string& secAuthors, const std::string& keywords,
                            const std::string& secTitle) {
    TDataSet* bib = DataModule->Table_bib_main;
    bib->Append();
    bib->FieldByName("Authors")->SetAsString(authors);
    bib->FieldByName("Sec_authors")->SetAsString(secAuthors);
    bib->FieldByName("Keywords")->SetAsString(keywords);
    bib->FieldByName("Sec_title")->SetAsString(secTitle);
    bib->Post();
    return bib->FieldByName("Ref_ID")->AsString();
  }
  // Records of every kind posted with the upkeep on.
  void PostRecords() {
    // The edited author and the two-part Sec_title feed au_x and jn_x; "a; b; c" must give three
    // kw_x rows and "a;b" two, with or without a space after the semicolon.
    const std::string first = PostReference("Smith, J.; Jones, K. <ed.>", "Editor, E.", "a; b; c", "J. Biol; Series B");
    const std::string second = PostReference("Hale, A.", "", "a;b", "");
    ASSERT_EQ(Count("select * from kw_x where Ref_ID = " + first), 3);
    ASSERT_EQ(Count("select * from kw_x where Ref_ID = " + second), 2);
    TDataSet* note = DataModule->Table_note_main;
    note->Append();
    note->FieldByName("Keywords")->SetAsString("ice; snow;rain");
    note->Post();
    TDataSet* cat = DataModule->Query_cat;
    cat->Append();
    cat->FieldByName("Category")->SetAsString("Gene");
    cat->FieldByName("Other_names")->SetAsString("Locus : biology; Allele; Gene : own");
    cat->Post();
  }
  // Deleted records (never seen by the upkeep) and stale or missing rows.
  void SpoilTables() {
    // Rows inserted by SQL bypass the upkeep; they are marked Deleted, so a correct rebuild must
    // leave them out.
    Exec("INSERT INTO bib (Authors, Keywords, Sec_title, Deleted) VALUES ('Gone, G.', 'gone', 'Gone J.', 'T')");
    Exec("INSERT INTO note (Keywords, Deleted) VALUES ('gone', 'T')");
    Exec("INSERT INTO category (Category, Other_names, Deleted) VALUES ('Gone', 'Away', 'T')");
    // Emptying two tables and adding rows for ID 999, which no record has, puts the tables wrong
    // in both directions: rows missing and rows extra.
    Exec("DELETE FROM au_x");
    Exec("DELETE FROM cat_x");
    Exec("INSERT INTO kw_x (Keyword, Ref_ID) VALUES ('stale', 999)");
    Exec("INSERT INTO kw_n (Keyword, Note_ID) VALUES ('stale', 999)");
    Exec("INSERT INTO jn_x (Journal, Ref_ID) VALUES ('stale', 999)");
  }
  ui::RecordingBusyUi Busy;
  RecordingFrame Frame;
};

TEST_F(LookupRebuildTest, UpdateLookupIndexGivesTheRowsOfTheRealTimeUpkeep) {
  PostRecords();
  if (HasFatalFailure()) return;
  const std::vector<std::string> upkept = AllRows();
  SpoilTables();
  // Without this guard, the final equality would prove nothing if the spoiling had failed.
  ASSERT_NE(AllRows(), upkept);
  Forms.Add("form_main");
  Maintenance maintenance(*DataModule, Dialogs, &Busy, &Frame);
  maintenance.UpdateLookupIndex();
  EXPECT_TRUE(Dialogs.Prompts().empty());
  EXPECT_EQ(AllRows(), upkept);
  // The windows that did not exist were shown first.
  EXPECT_EQ(Frame.Modules, (std::vector<int>{kModuleNotes, kModuleCategories}));
  EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
  EXPECT_FALSE(Busy.ProgressVisible);
  // The progress bar must reach its maximum, one step for each category.
  EXPECT_EQ(Busy.ProgressPosition, Busy.ProgressMax) << "one step per category";
  EXPECT_TRUE(DataModule->Table_cat_x->Active());
  EXPECT_FALSE(DataModule->Query_misc->Active());
}

TEST_F(LookupRebuildTest, AHeldLookupTableIsReportedAndLeavesItsTableOpen) {
  PostRecords();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(DataModule->Table_author_x->Active());
  // A second session named other_program opens au_x and keeps it held while the command runs.
  molvex::TMolvexSession other;
  other.SetSessionName("other_program");
  molvex::TMolvexTable held;
  held.SetSessionName("other_program");
  held.SetDatabaseName(DatabaseDir + "/");
  held.SetTableName("au_x");
  held.Open();
  Dialogs.Expect(ui::TPromptKind::kMessage, "", ui::TScriptAnswer::Button(ui::mrOk));
  Maintenance maintenance(*DataModule, Dialogs, &Busy, &Frame);
  maintenance.UpdateLookupIndex();
  ASSERT_EQ(Dialogs.Prompts().size(), 1u);
  EXPECT_EQ(Dialogs.Prompts()[0].Caption, "Error");
  EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
  EXPECT_FALSE(Busy.ProgressVisible);
  // After the error, the module's own au_x table is still open.
  EXPECT_TRUE(DataModule->Table_author_x->Active());
  held.Close();
}

TEST_F(LookupRebuildTest, RebuildDatabaseAsksRepairsAndRebuildsTheLookupTables) {
  PostRecords();
  if (HasFatalFailure()) return;
  const std::vector<std::string> upkept = AllRows();
  SpoilTables();
  // As the program has them before a rebuild: the record windows closed,
  // every group closed by the command itself.
  for (molvex::TMolvexDBDataSet* dataset : DataModule->UserDataSets()) dataset->Close();
  DataModule->OpenAllTables();
  Maintenance maintenance(*DataModule, Dialogs, &Busy, &Frame);
  // Answering No to the exclusive-access prompt ends the command: no window is shown and the
  // spoiled rows stay.
  Dialogs.Expect(ui::TPromptKind::kMessage, "Database rebuild needs exlusive access.",
                 ui::TScriptAnswer::Button(ui::mrNo));
  maintenance.RebuildDatabase();
  EXPECT_TRUE(Frame.Modules.empty());
  EXPECT_NE(AllRows(), upkept);

  // With Yes, the rebuild runs and reports no corruption; the lookup rows match the upkept ones
  // again, and the references, notes and categories windows are shown in that order.
  Dialogs.Expect(ui::TPromptKind::kMessage, "Are you ready for the rebuild to start now?",
                 ui::TScriptAnswer::Button(ui::mrYes));
  Dialogs.Expect(ui::TPromptKind::kMessage, "No corruption was found in your database.",
                 ui::TScriptAnswer::Button(ui::mrOk));
  maintenance.RebuildDatabase();
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(AllRows(), upkept);
  EXPECT_EQ(Frame.Modules, (std::vector<int>{kModuleReferences, kModuleNotes, kModuleCategories}));
  EXPECT_TRUE(DataModule->Query_folder->Active());
}

}  // namespace
}  // namespace lumora::core::testing
