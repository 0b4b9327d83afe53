// The shipped global database schema: every table the data module opens,
// with the field orders that exchange files and copy commands depend on,
// and no rows.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "app/core/tests/settings_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field_defs.h"
#include "testing/temp_dir.h"

namespace {

// Creates a fresh global database, then opens each table and joins its field names with single
// spaces. A renamed, added, dropped or reordered field changes the string and fails the
// comparison.
TEST(GlobalSchema, TablesHaveTheirFieldsInTheFixedOrderAndNoRows) {
  lumora::testing::TempDir dir;
  lumora::core::testing::CreateGlobalDatabase(dir.path().string());
  // Maps each table name to its expected fields in order; std::map visits the tables
  // alphabetically, and SCOPED_TRACE names the table in any failure.
  const std::map<std::string, std::string> tables = {
      {"bib_type", "Ref_type Ref_type_ID"},
      {"journal",
       "Journal_abbr Based_on Favorite Last_update Journal_full Category Comments Publisher Pub_contact "
       "Call_number Cite_note"},
      {"format", "Journal_abbr Ref_type Cit_number Cit_misc Cit_sequence Cit_detail Bib_sort Bib_sequence Bib_detail"},
      {"journal_name", "Journal_original Journal_full Journal_abbr"},
      {"imp_type",
       "Imp_type typeDetail defRefType Favorite Last_update Note Example Category Database_name Provider Based_on"},
      {"imp_filter", "Imp_type Ref_type filterDetail refType_tag"},
      {"term", "Term Shortcut Category Synonyms Related Term_ID Parent"},
      {"web", "Web_ID Title Url Subject Access Organization Imp_filter Tip List"},
      {"fldFilters", "Filter_name Filter_text"},
      {"zConnection",
       "Connection_name Based_on Provider Last_update Comments Import_filter Region Favorite Server_name "
       "Server_address Database_name Database_code Element_set Port_number Batch_download Record_syntax "
       "Text_format Login_user_ID Login_password Login_group_ID Login_custom Login_required Character_set "
       "Search_attributes"},
      {"wSearch", "Search_engine Search_icon Search_tip"},
  };
  for (const auto& [name, fields] : tables) {
    SCOPED_TRACE(name);
    molvex::TMolvexTable table;
    // The trailing slash makes the folder itself the database name.
    table.SetDatabaseName(dir.path().string() + "/");
    table.SetTableName(name);
    table.Open();
    std::string got;
    for (int i = 0; i < table.FieldDefs().Count(); ++i) got += (i ? " " : "") + table.FieldDefs()[i].Name;
    EXPECT_EQ(got, fields);
    EXPECT_EQ(table.RecordCount(), 0);
  }
  // For the two match tables only the first and the last field are pinned. There must be more than
  // two fields, and the fields between are not checked.
  for (const auto& [name, first] : {std::pair<const char*, const char*>{"match_bib", "Ref_ID"}, {"match_note", "Note_ID"}}) {
    SCOPED_TRACE(name);
    molvex::TMolvexTable table;
    table.SetDatabaseName(dir.path().string() + "/");
    table.SetTableName(name);
    table.Open();
    ASSERT_GT(table.FieldDefs().Count(), 2);
    EXPECT_EQ(table.FieldDefs()[0].Name, first);
    EXPECT_EQ(table.FieldDefs()[table.FieldDefs().Count() - 1].Name, "Rank");
    EXPECT_EQ(table.RecordCount(), 0);
  }
  {
    // The web resources are found by title and by import filter.
    molvex::TMolvexTable web;
    web.SetDatabaseName(dir.path().string() + "/");
    web.SetTableName("web");
    // The index name is set before Open, and Open must not throw, so each of the two named indexes
    // has to be usable.
    web.SetIndexName("imp_filter");
    EXPECT_NO_THROW(web.Open());
    // Closed so that the second index name is taken up by a fresh Open.
    web.Close();
    web.SetIndexName("sec_title");
    EXPECT_NO_THROW(web.Open());
  }
  // Deactivates every session the tables used before dir is destroyed at the end of the scope.
  molvex::Sessions().DeactivateAll();
}

}  // namespace
