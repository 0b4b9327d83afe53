// The lookup tables kept in step with references, notes and categories.

#include "app/core/records/lookup_tables.h"

#include <gtest/gtest.h>

#include "app/core/records/tests/record_rules_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/convert_error.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {
namespace {

// Before each test, real-time lookup upkeep is switched on and the references table is opened, so
// PostReference can append to it at once and every post here updates the lookup tables.
struct LookupTablesTest : RecordRulesTest {
  void SetUp() override {
    RecordRulesTest::SetUp();
    // A fatal assertion in the base SetUp ends it early, and stopping here keeps this setup away
    // from a module that may not be open.
    if (HasFatalFailure()) return;
    DataModule->RealTimeLookupIndexing = true;
    DataModule->Table_bib_main->Open();
  }
  // The values of a lookup table for one record, in key order, each
  // between brackets so that blanks show.
  std::string Values(const std::string& table, const std::string& idField, const std::string& id) {
    // Values opens its own query on the database folder rather than a dataset of the module, so it
    // reads the lookup rows whatever the module's datasets hold or where their cursors stand.
    molvex::TMolvexQuery query;
    query.SetDatabaseName(DatabaseDir + "/");
    // "order by 1" sorts by the first column, the lookup value, so "Smith, J.; Jones, K." reads
    // back as "[Jones, K.][Smith, J.]".
    query.SetSQLText("select * from " + table + " where " + idField + " = " + id + " order by 1");
    query.Open();
    std::string out;
    for (query.First(); !query.Eof(); query.Next()) {
      out += "[" + query.FieldByNumber(1)->AsString() + "]";
      // For cat_x the third column, the scope, follows the bracketed name: "Locus : biology" shows
      // as "[Locus]biology", and an entry without a scope shows only its brackets.
      if (table == "cat_x") out += query.FieldByNumber(3)->AsString();
    }
    return out;
  }
  // PostReference appends one reference and reads Ref_ID only after Post, when the record holds
  // the ID its lookup rows are stored under.
  std::string PostReference(const std::string& authors, const std::string& keywords = {},
                            const std::string& secTitle = {}) {
    TDataSet* bib = DataModule->Table_bib_main;
    bib->Append();
    bib->FieldByName("Authors")->SetAsString(authors);
    bib->FieldByName("Keywords")->SetAsString(keywords);
    bib->FieldByName("Sec_title")->SetAsString(secTitle);
    bib->Post();
    return bib->FieldByName("Ref_ID")->AsString();
  }
};

TEST_F(LookupTablesTest, ReferenceAuthorsKeywordsAndJournalFollowPostsEditsAndDeletes) {
  TDataSet* bib = DataModule->Table_bib_main;
  // Authors and keywords are split at ";" into one row per value, while the secondary title fills
  // a single jn_x row even though it holds a ";".
  const std::string id = PostReference("Smith, J.; Jones, K.", "a;b", "J. Biol; Series B");
  EXPECT_EQ(Values("au_x", "Ref_ID", id), "[Jones, K.][Smith, J.]");
  EXPECT_EQ(Values("kw_x", "Ref_ID", id), "[a][b]");
  EXPECT_EQ(Values("jn_x", "Ref_ID", id), "[J. Biol; Series B]");
  // No rows sit under Ref_ID 0, so the rows above are keyed by the posted ID and not by an unset
  // one.
  EXPECT_EQ(Values("au_x", "Ref_ID", "0"), "");

  // Edited down to the first author: only the second author's row goes.
  bib->Edit();
  bib->FieldByName("Authors")->SetAsString("Smith, J.");
  // The edit adds a secondary author with a "<ed.>" annotation, cuts the keywords to "b" and
  // empties the secondary title, whose jn_x row must then go.
  bib->FieldByName("Sec_authors")->SetAsString("Editor, E. <ed.>");
  bib->FieldByName("Keywords")->SetAsString("b");
  bib->FieldByName("Sec_title")->SetAsString("");
  bib->Post();
  // The annotation is gone; the blank before it is part of the value, and
  // the CHAR field stores the value without its trailing blanks.
  EXPECT_EQ(Values("au_x", "Ref_ID", id), "[Editor, E.][Smith, J.]");
  EXPECT_EQ(Values("kw_x", "Ref_ID", id), "[b]");
  EXPECT_EQ(Values("jn_x", "Ref_ID", id), "");
  // Once the post has run, the lookup tables no longer hold an open reference edit, so the next
  // Edit starts from the record as then stored.
  EXPECT_FALSE(Lookups->ReferenceEdit().Editing);

  // The annotated author is removed by the value it was added with.
  bib->Edit();
  // AuthorLookupValue strips "<ed.>" both when the row is added and when it is removed, so
  // clearing the field finds "Editor, E.".
  bib->FieldByName("Sec_authors")->SetAsString("");
  bib->Post();
  EXPECT_EQ(Values("au_x", "Ref_ID", id), "[Smith, J.]");

  bib->Edit();
  bib->FieldByName("Keywords")->SetAsString("a;b");
  bib->Post();
  // The delete removes every row of the record, including the "a" row that the edit just before it
  // added back.
  bib->Delete();
  EXPECT_EQ(Values("au_x", "Ref_ID", id), "");
  EXPECT_EQ(Values("kw_x", "Ref_ID", id), "");
}

TEST_F(LookupTablesTest, BulkChangesAndUpkeepOffLeaveTheTablesAlone) {
  {
    // While the TBulkChange object lives, posts add no lookup rows; the braces end its life before
    // upkeep is switched off.
    LookupTables::TBulkChange bulk(*Lookups);
    const std::string id = PostReference("Bulk, B.");
    EXPECT_EQ(Values("au_x", "Ref_ID", id), "");
  }
  DataModule->RealTimeLookupIndexing = false;
  const std::string id = PostReference("Off, O.", "k");
  EXPECT_EQ(Values("au_x", "Ref_ID", id), "");
  DataModule->RealTimeLookupIndexing = true;
  // "Kept" is posted with upkeep on and then edited and deleted with it off; its rows stay, so
  // neither the edit nor the delete touched the tables.
  const std::string kept = PostReference("Kept, K.", "k");
  DataModule->RealTimeLookupIndexing = false;
  TDataSet* bib = DataModule->Table_bib_main;
  bib->Edit();
  bib->FieldByName("Authors")->SetAsString("Other, O.");
  bib->Post();
  bib->Delete();
  EXPECT_EQ(Values("au_x", "Ref_ID", kept), "[Kept, K.]");
  EXPECT_EQ(Values("kw_x", "Ref_ID", kept), "[k]");
}

TEST_F(LookupTablesTest, AfterPostClearsTheSpellCheckMarksAndReopensTheCompositionReferences) {
  TReferencesWindowValues& values = Windows.Main.Values();
  values.SpellCheckEdit = values.SpellCheckEditMain = true;
  std::vector<std::string> kinds;
  // The collection rule is replaced by a recorder, so the test sees each record kind it is called
  // with.
  Lookups->CollectionRule = [&](TDataSet*, const std::string& kind) { kinds.push_back(kind); };
  // Query_compRefs is opened while bib is still empty; once the post is done it holds the new row,
  // which shows that the query was opened again.
  OpenQuery(DataModule->Query_compRefs, "select * from bib");
  ASSERT_TRUE(DataModule->Query_compRefs->IsEmpty());
  // Registering form_comp as an open form is what makes a post reopen the composition references.
  Forms.Add("form_comp");
  PostReference("Comp, C.");
  EXPECT_FALSE(DataModule->Query_compRefs->IsEmpty());  // reopened
  EXPECT_FALSE(values.SpellCheckEdit);
  EXPECT_FALSE(values.SpellCheckEditMain);
  EXPECT_EQ(kinds, std::vector<std::string>{"Reference"});
  // An edit is no new record: no collection rule.
  DataModule->Table_bib_main->Edit();
  DataModule->Table_bib_main->Post();
  EXPECT_EQ(kinds.size(), 1u);
}

TEST_F(LookupTablesTest, NoteKeywordsFollowTheirEdits) {
  TDataSet* note = DataModule->Table_note_main;
  note->Open();
  note->Append();
  // The blank after ";" is dropped, giving "ice" and "snow"; the edit to "snow;rain" then removes
  // "ice", adds "rain" and keeps "snow".
  note->FieldByName("Keywords")->SetAsString("ice; snow");
  note->Post();
  const std::string id = note->FieldByName("Note_ID")->AsString();
  EXPECT_EQ(Values("kw_n", "Note_ID", id), "[ice][snow]");
  note->Edit();
  note->FieldByName("Keywords")->SetAsString("snow;rain");
  note->Post();
  EXPECT_EQ(Values("kw_n", "Note_ID", id), "[rain][snow]");
  note->Delete();
  EXPECT_EQ(Values("kw_n", "Note_ID", id), "");
}

TEST_F(LookupTablesTest, CategoryNamesAndScopesAndTheMarkedLists) {
  TDataModule1& dm = *DataModule;
  OpenQuery(dm.Query_cat, "select * from category");
  TDataSet* cat = dm.Query_cat;
  cat->Append();
  cat->FieldByName("Category")->SetAsString("Gene");
  cat->FieldByName("Other_names")->SetAsString("Locus : biology; Allele");
  cat->FieldByName("Cat_mark")->SetAsString("R");
  cat->Post();
  const std::string id = cat->FieldByName("Category_ID")->AsString();
  // The category's own name and each Other_names entry become rows; "Locus : biology" is split at
  // " : " into name and scope.
  EXPECT_EQ(Values("cat_x", "Category_ID", id), "[Allele][Gene][Locus]biology");

  // A changed scope updates the row; a renamed category moves its own row.
  cat->Edit();
  cat->FieldByName("Other_names")->SetAsString("Locus : genetics; Allele");
  cat->FieldByName("Category")->SetAsString("Genes");
  cat->Post();
  EXPECT_EQ(Values("cat_x", "Category_ID", id), "[Allele][Genes][Locus]genetics");

  // In place: the same name with another scope edits its row.
  Lookups->checkAuKwAfterPost(dm.Table_cat_x, "Allele : variants", id);
  EXPECT_EQ(Values("cat_x", "Category_ID", id), "[Allele]variants[Genes][Locus]genetics");
  // Removal matches the name only, so the row goes even though "whatever" is not its scope
  // "variants".
  Lookups->checkAuKwBeforeDel(dm.Table_cat_x, "Allele : whatever", id);
  EXPECT_EQ(Values("cat_x", "Category_ID", id), "[Genes][Locus]genetics");
  // An ID that is no whole number raises EConvertError, so only a number reaches the SQL.
  EXPECT_THROW(Lookups->checkAuKwAfterPost(dm.Table_cat_x, "X", id + " or 1=1"), EConvertError);

  // A name longer than the lookup field is cut the same way for adding and
  // removing, so removing finds it.
  const std::string longName(60, 'n');
  Lookups->checkAuKwAfterPost(dm.Table_cat_x, longName, id);
  // Adding the same long name twice leaves one row (2 rows become 3, not 4), and one removal finds
  // it and takes the count back to 2.
  Lookups->checkAuKwAfterPost(dm.Table_cat_x, longName, id);
  EXPECT_EQ(Count("select * from cat_x where Category_ID = " + id), 3);
  Lookups->checkAuKwBeforeDel(dm.Table_cat_x, longName, id);
  EXPECT_EQ(Count("select * from cat_x where Category_ID = " + id), 2);

  cat->Append();
  cat->FieldByName("Category")->SetAsString("Plain");
  cat->Post();
  cat->Append();
  cat->FieldByName("Category")->SetAsString("Marked");
  cat->FieldByName("Cat_mark")->SetAsString("B");
  cat->Post();
  OpenQuery(dm.Query_catTab, "select * from category order by Category");
  dm.Query_catTab->Locate("Category", Variant("Plain"), 0);
  // updateCatTabLists gathers the names and marks of the marked categories in Query_catTab's order
  // ("Plain" has no mark), then leaves the query on the row it was on, with its controls enabled
  // again.
  Lookups->updateCatTabLists();
  EXPECT_EQ(Lookups->MarkedCatNames, (std::vector<std::string>{"Genes", "Marked"}));
  EXPECT_EQ(Lookups->MarkedCatMarks, (std::vector<std::string>{"R", "B"}));
  EXPECT_EQ(dm.Query_catTab->FieldByName("Category")->AsString(), "Plain");
  EXPECT_FALSE(dm.Query_catTab->ControlsDisabled());

  cat->Locate("Category", Variant("Genes"), 0);
  // Deleting the category removes all its cat_x rows, its name and its other names alike.
  cat->Delete();
  EXPECT_EQ(Values("cat_x", "Category_ID", id), "");
}

}  // namespace
}  // namespace lumora::core::testing
