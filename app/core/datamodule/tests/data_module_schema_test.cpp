// The dataset groups on a user database made by the shipped creation
// script: every design-time and group statement runs against the real
// tables (link_rec encrypted: the module's own password opens it), and the
// groups open and close exactly as the windows ask.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/tests/user_database_fixture.h"
#include "app/core/datamodule/tests/data_module_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {
namespace {

struct ShippedSchemaTest : DataModuleTest {
  // A database made by the creation script in root/shipped, with three
  // references, two of them in the first folder of the tree.
  std::string MakeShippedDatabase() {
    const std::string dir = Root() + "/shipped";
    // Copies the shipped user database into dir, made with the same password the fixture gives the
    // module.
    CopyUserDatabase(dir, kModuleTestPassword);
    molvex::TMolvexQuery first;
    first.SetDatabaseName(dir + "/");
    // The first live folder in tree order (by Parent_order) is the one Query_folder is expected to
    // land on. Its ID is kept in FirstFolder.
    first.SetSQLText("select Folder_ID, Parent_order from folder where Deleted <> 'T' order by Parent_order");
    first.Open();
    FirstFolder = first.FieldByName("Folder_ID")->AsInteger();
    first.Close();
    const std::string f = std::to_string(FirstFolder);
    // Alpha and Beta go into the first folder and Elsewhere into FirstFolder + 1, so the first
    // folder's reference list holds exactly two titles.
    RunScript(dir, "INSERT INTO bib (Folder_ID, Title) VALUES (" + f + ", 'Alpha');\n" +
                       "INSERT INTO bib (Folder_ID, Title) VALUES (" + f + ", 'Beta');\n" +
                       "INSERT INTO bib (Folder_ID, Title) VALUES (" + std::to_string(FirstFolder + 1) +
                       ", 'Elsewhere')");
    const std::string path = dir + "/shipped.lsl";
    // Writes a three-line marker like the fixture's own: path, backup folder, 80.
    WriteFile("shipped/shipped.lsl", path + "\r\n" + dir + "/backup\r\n80\r\n");
    return path;
  }
  int FirstFolder = -1;
};

TEST_F(ShippedSchemaTest, OpenAllTablesOpensExactlyTheGroupsOfTheWindowsPresent) {
  const std::string path = MakeShippedDatabase();
  TDataModule1& dm = Module();
  dm.openLastDB(path);
  ASSERT_TRUE(dm.UserDatabaseOpen());
  Forms.Add("form_main");
  Forms.Add("form_note");
  dm.OpenAllTables();
  std::set<std::string> open;
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets())
    if (d->Active()) open.insert(d->Name());
  // The groups for form_main and form_note plus the folder, link and category tables. Datasets of
  // unregistered windows, such as tasks, charts and compositions, must stay closed.
  const std::set<std::string> expected = {"Query_folder",   "Table_link_rec",  "Table_cat_x",     "Table_bib_main",
                                          "Table_bib_main_scan", "Query_bib", "Table_author_x", "Table_journal_x",
                                          "Table_keyword_x", "Query_bib_link", "Table_kw_n",      "Table_note_main",
                                          "Query_note",      "Query_note_link"};
  EXPECT_EQ(open, expected);
  // form_note's load comes last, after the references window has been served.
  EXPECT_EQ(Windows.Calls.back(), "form_note.loadTabCat");
  // Query_bib: the references of the current folder.
  EXPECT_EQ(dm.Query_folder->FieldByName("Folder_ID")->AsInteger(), FirstFolder);
  std::set<std::string> titles;
  for (dm.Query_bib->First(); !dm.Query_bib->Eof(); dm.Query_bib->Next())
    titles.insert(dm.Query_bib->FieldByName("Title")->AsString());
  EXPECT_EQ(titles, (std::set<std::string>{"Alpha", "Beta"}));
  dm.CloseAllTables();
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets()) EXPECT_FALSE(d->Active()) << d->Name();
  EXPECT_FALSE(dm.Table_words_bib->Active());
  EXPECT_FALSE(dm.Table_words_note->Active());
}

TEST_F(ShippedSchemaTest, EveryGroupOpensOnTheShippedTablesAndClosesAgain) {
  const std::string path = MakeShippedDatabase();
  TDataModule1& dm = Module();
  dm.openLastDB(path);
  for (const char* name : {"form_main", "form_note", "form_task", "form_chart", "form_lib", "form_categories",
                           "form_link", "form_deleted", "form_comp"})
    Forms.Add(name);
  // The statements the tasks and charts windows give their lists.
  dm.Query_task->SetSQLText("select * from task");
  dm.Query_chart->SetSQLText("select * from chart");
  dm.OpenAllTables();
  // One query from each window group registered above, plus the three composition queries, must be
  // open.
  for (molvex::TMolvexQuery* q : {dm.Query_task, dm.Query_chart, dm.Query_circul, dm.Query_serial_d, dm.Query_cat,
                                  dm.Query_link, dm.Query_deleted, dm.Query_compOutline, dm.Query_compCitation,
                                  dm.Query_compIndex, dm.Query_compGlossary})
    EXPECT_TRUE(q->Active()) << q->Name();
  EXPECT_TRUE(dm.Table_compNote2->Active());
  dm.CloseAllTables();
  // Every user dataset is closed again, whichever group opened it.
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets()) EXPECT_FALSE(d->Active()) << d->Name();
}

// Rows of a query's column, in the query's order.
std::vector<std::string> Column(molvex::TMolvexQuery* query, const char* field) {
  std::vector<std::string> values;
  // Walks the query from First to Eof, so the query is left positioned past its last row.
  for (query->First(); !query->Eof(); query->Next()) values.push_back(query->FieldByName(field)->AsString());
  return values;
}

// Returns the first column of the last row the statement yields, or 0 when it yields none. Each
// lookup here selects a single row.
int LastID(const std::string& dir, const std::string& sql) {
  molvex::TMolvexQuery q;
  q.SetDatabaseName(dir + "/");
  q.SetSQLText(sql);
  q.Open();
  int id = 0;
  for (q.First(); !q.Eof(); q.Next()) id = q.FieldByNumber(1)->AsInteger();
  q.Close();
  return id;
}

TEST_F(ShippedSchemaTest, CompositionDatasetsFollowTheCurrentCompositionFolder) {
  const std::string path = MakeShippedDatabase();
  const std::string dir = Root() + "/shipped";
  TDataModule1& dm = Module();
  dm.openLastDB(path);
  ASSERT_TRUE(dm.UserDatabaseOpen());
  // Two compositions: "Empty draft" without rows, "Draft" with an outline
  // of a live note and a note in the recycle bin, each citing a reference.
  RunScript(dir,
            "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_order, Parent_order, Deleted) "
            "VALUES ('Empty draft', -1, 12, 'Composition', 8, 18, '');\n"
            "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_order, Parent_order, Deleted) "
            "VALUES ('Draft', -1, 12, 'Composition', 9, 19, '');\n"
            "INSERT INTO note (Title, Deleted) VALUES ('Live note', '');\n"
            "INSERT INTO note (Title, Deleted) VALUES ('Binned note', 'T')");
  const int draft = LastID(dir, "select Folder_ID from folder where Folder = 'Draft'");
  const int live = LastID(dir, "select Note_ID from note where Title = 'Live note'");
  const int binned = LastID(dir, "select Note_ID from note where Title = 'Binned note'");
  const int alpha = LastID(dir, "select Ref_ID from bib where Title = 'Alpha'");
  const int beta = LastID(dir, "select Ref_ID from bib where Title = 'Beta'");
  // Builds one link_rec INSERT. Every link made here has Link_parent -1 and both tags 0; order
  // sets its place in the outline.
  auto link = [](const std::string& from, int fromID, const std::string& to, int toID, const std::string& rel,
                 int order) {
    return "INSERT INTO link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_relationship, Link_parent, "
           "Link_order, Link_from_tag, Link_to_tag, Deleted) VALUES ('" +
           from + "', " + std::to_string(fromID) + ", '" + to + "', " + std::to_string(toID) + ", '" + rel +
           "', -1, " + std::to_string(order) + ", 0, 0, '')";
  };
  // Draft's outline lists the live note at order 1 and the binned note at order 2. Each note cites
  // one reference through a TempCit link.
  RunScript(dir, link("Folder", draft, "Note", live, "Outline", 1) + ";\n" +
                     link("Folder", draft, "Note", binned, "Outline", 2) + ";\n" +
                     link("Note", live, "Reference", alpha, "TempCit", 0) + ";\n" +
                     link("Note", binned, "Reference", beta, "TempCit", 0));
  Forms.Add("form_comp");
  dm.Query_folder->Open();

  molvex::TMolvexQuery* const composition[] = {dm.Query_compLinks,    dm.Query_compOutline, dm.Query_compChart,
                                              dm.Query_compCitation, dm.Query_compSugRead, dm.Query_compIndex,
                                              dm.Query_compGlossary};
  // Empty draft has no links, so every composition query opens with no rows. The three composition
  // tables open regardless.
  ASSERT_TRUE(dm.Query_folder->Locate("Folder", Variant("Empty draft"), 0));
  dm.OpenCompTables();
  for (molvex::TMolvexQuery* q : composition) {
    EXPECT_TRUE(q->Active()) << q->Name();
    EXPECT_TRUE(q->IsEmpty()) << q->Name();
  }
  for (molvex::TMolvexDBDataSet* t : {static_cast<molvex::TMolvexDBDataSet*>(dm.Table_compNote1),
                                      static_cast<molvex::TMolvexDBDataSet*>(dm.Table_compNote2),
                                      static_cast<molvex::TMolvexDBDataSet*>(dm.Table_compLink)})
    EXPECT_TRUE(t->Active()) << t->Name();

  // Opening the next composition replaces every statement; the binned
  // note leaves the outline but its citations stay while its outline link
  // exists.
  ASSERT_TRUE(dm.Query_folder->Locate("Folder", Variant("Draft"), 0));
  dm.OpenCompTables();
  // The binned note (Deleted 'T') is left out of the outline, yet Query_compChart lists both
  // linked notes in link order.
  EXPECT_EQ(Column(dm.Query_compOutline, "Title"), std::vector<std::string>{"Live note"});
  EXPECT_EQ(Column(dm.Query_compChart, "Link_to_ID"),
            (std::vector<std::string>{std::to_string(live), std::to_string(binned)}));
  std::vector<std::string> cited = Column(dm.Query_compCitation, "Title");
  std::sort(cited.begin(), cited.end());
  // Sorted so the check does not depend on row order. Beta is cited only through the binned note.
  EXPECT_EQ(cited, (std::vector<std::string>{"Alpha", "Beta"}));
  // Draft has no links other than its outline and the notes' citations, so Query_compLinks returns
  // nothing.
  EXPECT_TRUE(dm.Query_compLinks->IsEmpty());

  // Clearing the log first means the check below sees only the calls made by CloseCompTables.
  Windows.Calls.clear();
  dm.CloseCompTables();
  for (molvex::TMolvexQuery* q : composition) EXPECT_FALSE(q->Active()) << q->Name();
  EXPECT_FALSE(dm.Table_compNote1->Active());
  EXPECT_FALSE(dm.Table_compLink->Active());
  // Closing the composition group also closes the note word table.
  EXPECT_FALSE(dm.Table_words_note->Active());
  EXPECT_EQ(Windows.Calls, std::vector<std::string>{"form_comp.DetachNoteInspector"});
}

}  // namespace
}  // namespace lumora::core::testing
