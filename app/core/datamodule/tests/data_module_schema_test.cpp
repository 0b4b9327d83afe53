// The dataset groups on a user database made by the shipped creation
// script: every design-time and group statement runs against the real
// tables (link_rec encrypted: the module's own password opens it), and the
// groups open and close exactly as the windows ask.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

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
    CopyUserDatabase(dir, kModuleTestPassword);
    molvex::TMolvexQuery first;
    first.SetDatabaseName(dir + "/");
    first.SetSQLText("select Folder_ID, Parent_order from folder where Deleted <> 'T' order by Parent_order");
    first.Open();
    FirstFolder = first.FieldByName("Folder_ID")->AsInteger();
    first.Close();
    const std::string f = std::to_string(FirstFolder);
    RunScript(dir, "INSERT INTO bib (Folder_ID, Title) VALUES (" + f + ", 'Alpha');\n" +
                       "INSERT INTO bib (Folder_ID, Title) VALUES (" + f + ", 'Beta');\n" +
                       "INSERT INTO bib (Folder_ID, Title) VALUES (" + std::to_string(FirstFolder + 1) +
                       ", 'Elsewhere')");
    const std::string path = dir + "/shipped.lsl";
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
  const std::set<std::string> expected = {"Query_folder",   "Table_link_rec",  "Table_cat_x",     "Table_bib_main",
                                          "Table_bib_main_scan", "Query_bib", "Table_author_x", "Table_journal_x",
                                          "Table_keyword_x", "Query_bib_link", "Table_kw_n",      "Table_note_main",
                                          "Query_note",      "Query_note_link"};
  EXPECT_EQ(open, expected);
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
  for (molvex::TMolvexQuery* q : {dm.Query_task, dm.Query_chart, dm.Query_circul, dm.Query_serial_d, dm.Query_cat,
                                  dm.Query_link, dm.Query_deleted, dm.Query_compOutline, dm.Query_compCitation,
                                  dm.Query_compIndex, dm.Query_compGlossary})
    EXPECT_TRUE(q->Active()) << q->Name();
  EXPECT_TRUE(dm.Table_compNote2->Active());
  dm.CloseAllTables();
  for (molvex::TMolvexDBDataSet* d : dm.UserDataSets()) EXPECT_FALSE(d->Active()) << d->Name();
}

}  // namespace
}  // namespace lumora::core::testing
