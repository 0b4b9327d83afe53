// The creation script of a new user database: the encryption clause added
// in the one right place, and the shipped script run on our engine,
// checked table by table against the schema it must create.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/creation_script.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_defs.h"
#include "platform/data/strings.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

using testing::CreateUserDatabase;
using testing::kCreationTestPassword;
using testing::ReadCreationScript;

// The clause must go immediately before the first USER MAJOR VERSION after the link_rec drop
// statement. Table a's earlier clause and table b's later one stay bare, so only link_rec becomes
// encrypted.
TEST(CreationScript, EncryptionClauseGoesBeforeTheFirstVersionAfterTheLinkTableDrop) {
  const std::string script =
      "CREATE TABLE a (x INTEGER USER MAJOR VERSION 8);\r\n"
      "DROP TABLE IF EXISTS \"link_rec\";\r\n"
      "CREATE TABLE \"link_rec\" (y INTEGER\r\n"
      "  USER MAJOR VERSION 8 USER MINOR VERSION 0);\r\n"
      "CREATE TABLE b (z INTEGER USER MAJOR VERSION 7);";
  struct Case {
    const char* name;
    std::string password;
    std::string clause;
  };
  // The password goes inside a double-quoted literal: an embedded double quote is doubled, while a
  // single quote needs no escaping and stays as written.
  const Case cases[] = {
      {"plain", "s3cret", "ENCRYPTED WITH \"s3cret\"\r\n"},
      {"a double quote is doubled", "a\"b", "ENCRYPTED WITH \"a\"\"b\"\r\n"},
      {"a single quote stays", "O'Brien", "ENCRYPTED WITH \"O'Brien\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected script is the input with the clause and its CRLF inserted after link_rec's
    // two-space indent, in front of "USER MAJOR VERSION 8 USER MINOR VERSION 0".
    const std::string expected =
        "CREATE TABLE a (x INTEGER USER MAJOR VERSION 8);\r\n"
        "DROP TABLE IF EXISTS \"link_rec\";\r\n"
        "CREATE TABLE \"link_rec\" (y INTEGER\r\n"
        "  " + c.clause + "USER MAJOR VERSION 8 USER MINOR VERSION 0);\r\n"
        "CREATE TABLE b (z INTEGER USER MAJOR VERSION 7);";
    EXPECT_EQ(AddLinkRecEncryption(script, c.password), expected);
  }
}

TEST(CreationScript, AScriptThatWouldLeaveTheLinkTableUnencryptedIsRefused) {
  // The first script has no drop statement. The second has the drop, but no USER MAJOR VERSION
  // after it. Both must raise invalid_argument.
  const char* scripts[] = {
      "CREATE TABLE \"link_rec\" (y INTEGER USER MAJOR VERSION 8)",
      "CREATE TABLE a (x INTEGER USER MAJOR VERSION 8); DROP TABLE IF EXISTS \"link_rec\"; CREATE TABLE "
      "\"link_rec\" (y INTEGER)",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    try {
      AddLinkRecEncryption(script, "pw-not-in-message");
      // This is reached only when AddLinkRecEncryption returned normally.
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      // The error text must not carry the password it was given.
      EXPECT_EQ(std::string(e.what()).find("pw-not-in-message"), std::string::npos);
    }
  }
}

TEST(CreationScript, TheShippedScriptHoldsNoPasswordAndOneLinkTableDrop) {
  const std::string script = ReadCreationScript();
  // The shipped script must not already hold a clause or the test password; AddLinkRecEncryption
  // adds the clause at run time.
  EXPECT_EQ(script.find("ENCRYPTED WITH \""), std::string::npos);
  EXPECT_EQ(script.find(kCreationTestPassword), std::string::npos);
  const std::size_t drop = script.find(kLinkRecDropStatement);
  ASSERT_NE(drop, std::string::npos);
  // Searching again from one past the first match finds any second drop, which would make the
  // insertion point ambiguous.
  EXPECT_EQ(script.find(kLinkRecDropStatement, drop + 1), std::string::npos);
  // The first CREATE TABLE after the drop makes link_rec, and the first
  // USER MAJOR VERSION after the drop belongs to it.
  const std::size_t create = script.find("CREATE TABLE", drop);
  const std::string head = "CREATE TABLE \"link_rec\" (";
  // The first CREATE TABLE after the drop must start exactly with link_rec's name and its opening
  // parenthesis.
  EXPECT_EQ(script.compare(create, head.size(), head), 0);
  // The first version clause after the drop lies before the ");" that ends link_rec's CREATE, so
  // the clause lands inside link_rec and not in a later table.
  EXPECT_LT(script.find("USER MAJOR VERSION", drop), script.find(");", create));
}

// ---- the database the shipped script makes ----

// A field as "Name TYPE" in the SQL words the schema is written in.
std::string Describe(const TFieldDef& field) {
  // Maps the engine's field types to the SQL words of the expected lists. For example, an ftString
  // of Size 50 gives "CHAR(50)", and an ftAutoInc gives "AUTOINC". Any other type falls back to
  // FieldTypeName.
  std::string type;
  switch (field.DataType) {
    case TFieldType::ftString: type = "CHAR(" + std::to_string(field.Size) + ")"; break;
    case TFieldType::ftSmallint: type = "SMALLINT"; break;
    case TFieldType::ftInteger: type = "INTEGER"; break;
    case TFieldType::ftAutoInc: type = "AUTOINC"; break;
    case TFieldType::ftBoolean: type = "BOOLEAN"; break;
    case TFieldType::ftFloat: type = "FLOAT"; break;
    case TFieldType::ftCurrency: type = "MONEY"; break;
    case TFieldType::ftDate: type = "DATE"; break;
    case TFieldType::ftDateTime: type = "TIMESTAMP"; break;
    case TFieldType::ftMemo: type = "MEMO"; break;
    case TFieldType::ftBlob: type = "BLOB"; break;
    default: type = FieldTypeName(field.DataType);
  }
  return field.Name + " " + type;
}

// Splits text on separator and trims spaces at both ends of each piece, dropping pieces that are
// all spaces. For example, "a, b ,  " gives {"a", "b"}. Only the separator splits, so "Ref_ID
// AUTOINC" stays one piece.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) {
    const std::size_t start = part.find_first_not_of(' ');
    if (start != std::string::npos) parts.push_back(part.substr(start, part.find_last_not_of(' ') - start + 1));
  }
  return parts;
}

// One database is created once for the whole suite, and every test opens its own tables or queries
// on it through the shared session.
class CreatedDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory and session are static so they live across the suite's tests;
    // TearDownTestSuite deletes both.
    dir_ = new lumora::testing::TempDir();
    session_ = new molvex::TMolvexSession();
    // Open and the folder query reach this session by its name. The password test shows link_rec
    // opens through it.
    session_->SetSessionName("CreationScript");
    CreateUserDatabase(dir_->path().string(), *session_);
  }
  static void TearDownTestSuite() {
    // The session is deleted and all sessions are deactivated before the temporary folder goes, so
    // nothing still holds the database's files.
    delete session_;
    session_ = nullptr;
    molvex::Sessions().DeactivateAll();
    delete dir_;
    dir_ = nullptr;
  }

  static std::unique_ptr<molvex::TMolvexTable> Open(const std::string& name) {
    auto table = std::make_unique<molvex::TMolvexTable>();
    table->SetSessionName(session_->SessionName());
    // The database name is the folder path ending in "/", the same form GetTableNames is given.
    table->SetDatabaseName(dir_->path().string() + "/");
    table->SetTableName(name);
    table->Open();
    return table;
  }

  // Fields are keyed by name, so the checks do not depend on field order. Fields that a test does
  // not list are never looked at.
  static std::map<std::string, std::string> Fields(molvex::TMolvexTable& table) {
    std::map<std::string, std::string> fields;
    for (int i = 0; i < table.FieldDefs().Count(); ++i) {
      fields[table.FieldDefs()[i].Name] = Describe(table.FieldDefs()[i]);
    }
    return fields;
  }

  static lumora::testing::TempDir* dir_;
  static molvex::TMolvexSession* session_;
};

lumora::testing::TempDir* CreatedDatabase::dir_ = nullptr;
molvex::TMolvexSession* CreatedDatabase::session_ = nullptr;

TEST_F(CreatedDatabase, HoldsExactlyTheTablesOfAUserDatabase) {
  lumora::TStringList names;
  session_->GetTableNames(dir_->path().string() + "/", names);
  std::set<std::string> got;
  for (int i = 0; i < names.Count(); ++i) got.insert(names[i]);
  const std::set<std::string> expected = {"au_x",   "bib",     "borrower", "cat_x",   "catalog",  "category",
                                          "chart",  "circul",  "deleted",  "folder",  "interlib", "jn_x",
                                          "kw_n",   "kw_x",    "lender",   "link_rec", "note",    "serial",
                                          "supplier", "task"};
  // The comparison is between whole sets, so any extra or missing table fails.
  EXPECT_EQ(got, expected);
}

// The fields whose type the upgrade steps fix, each table's list as those
// steps leave it, and every ID that counts by itself.
TEST_F(CreatedDatabase, FieldsHaveTheTypesTheUpgradeGivesThem) {
  // Each list names only fields to check. A table may hold more fields, but every listed one must
  // exist with exactly this type and size.
  const std::map<std::string, std::string> expected = {
      {"bib",
       "Ref_ID AUTOINC, Folder_ID INTEGER, Folder CHAR(50), File_as CHAR(40), Created_by CHAR(20), "
       "Date_created DATE, Modified_by CHAR(20), Categories MEMO, Deleted CHAR(1), LUPalmId INTEGER, "
       "LUPrivate BOOLEAN, LUModified BOOLEAN, LUDeleted BOOLEAN, LUArchived BOOLEAN, LUCategory INTEGER, "
       "LUSyncAction INTEGER, DOI CHAR(50), Original_pub CHAR(100), DB_name CHAR(20), DB_provider CHAR(20), "
       "Custom_7 CHAR(20), Custom_8 CHAR(20), Custom_date DATE, Custom_number FLOAT, Ref_order INTEGER, "
       "Parent INTEGER, Parent_order INTEGER, gRelatedID CHAR(12), gCitedID CHAR(20), gCitedCnt INTEGER, "
       "Accession_num CHAR(50)"},
      {"note",
       "Note_ID AUTOINC, Format_type CHAR(1), Title CHAR(250), Deleted CHAR(1), Folder_ID INTEGER, "
       "Folder CHAR(50), Note_type CHAR(30), Note_order INTEGER, Categories MEMO, Label CHAR(20), Shape INTEGER, "
       "Color INTEGER, Note_mark CHAR(1), Priority CHAR(10), Date_target DATE, Web_url CHAR(200), "
       "Attachment CHAR(200), Created_by CHAR(20), Modified_by CHAR(20), Parent_order INTEGER, Note_misc MEMO, "
       "Height INTEGER, Width INTEGER, Abstract CHAR(250), Date_content DATE, Status CHAR(20), "
       "Wordcount INTEGER, Target_wc INTEGER, Progress_wc INTEGER, Snapshot CHAR(1), Snapshot_ID INTEGER, "
       "Snapshot_num INTEGER"},
      {"task",
       "Task_ID AUTOINC, Task_order INTEGER, Parent INTEGER, Folder_ID INTEGER, Folder CHAR(50), "
       "Categories MEMO, Task_type CHAR(30), Task_mark CHAR(1), Parent_order INTEGER, Created_by CHAR(20), "
       "Modified_by CHAR(20), Deleted CHAR(1)"},
      {"chart",
       "Chart_ID AUTOINC, Chart_order INTEGER, Folder_ID INTEGER, Folder CHAR(50), Chart_mark CHAR(1), "
       "Categories MEMO, Web_post_hide CHAR(1), Chart_type CHAR(30), Created_by CHAR(20), Date_created DATE, "
       "Modified_by CHAR(20), Date_modified DATE, Chart_text MEMO, Parent_order INTEGER, Deleted CHAR(1), "
       "Priority CHAR(10), Chart_type_ID SMALLINT"},
      {"category",
       "Category_ID AUTOINC, Parent INTEGER, Category CHAR(40), Other_names CHAR(120), Cat_type CHAR(40), "
       "Cat_type_ID SMALLINT, Last_post CHAR(22), Rec_count INTEGER, Refs_count INTEGER, Notes_count INTEGER, "
       "Tasks_count INTEGER, Charts_count INTEGER"},
      {"cat_x", "Cat_name CHAR(40), Category_ID INTEGER, Name_scope CHAR(40)"},
      {"deleted",
       "Deleted_ID AUTOINC, Rec_ID INTEGER, Rec_type CHAR(10), Rec_subject CHAR(150), Rec_data MEMO, "
       "Rec_folder CHAR(50), Rec_folder_ID INTEGER, Created_by CHAR(20), Deleted_by CHAR(20), "
       "Date_created DATE, Date_deleted DATE, Time_deleted TIMESTAMP"},
      {"folder",
       "Folder_ID AUTOINC, Folder CHAR(50), Parent INTEGER, Fld_order INTEGER, Fld_type CHAR(12), "
       "Fld_search CHAR(1), Web_post_hide CHAR(1), Modified_by CHAR(20), Created_by CHAR(20), "
       "Date_created DATE, Description CHAR(250), Fld_sql MEMO, Fld_mark CHAR(1), Date_modified DATE, "
       "Parent_order INTEGER, Deleted CHAR(1), Rec_count INTEGER"},
      {"link_rec",
       "Link_ID AUTOINC, Link_from_ID INTEGER, Link_to_ID INTEGER, Link_from_rec CHAR(150), "
       "Link_to_rec CHAR(250), Link_relationship CHAR(40), Description CHAR(150), Link_to_number FLOAT, "
       "Link_from_role CHAR(40), Link_to_role CHAR(40), Link_scope CHAR(40), Link_to_text MEMO, "
       "Link_from_tag INTEGER, Link_to_tag INTEGER, Link_parent INTEGER, Link_order INTEGER, "
       "Link_parent_order INTEGER, Link_mark CHAR(1), Exclude_exp CHAR(1), Page_break CHAR(1), "
       "Preserve_fmt CHAR(1), Created_by CHAR(20), Modified_by CHAR(20), Date_created DATE, "
       "Date_modified DATE, Last_post CHAR(22)"},
      {"catalog", "Catalog_ID AUTOINC, Year_pub INTEGER"},
      {"circul", "Circul_ID AUTOINC"},
      {"interlib", "Request_ID AUTOINC"},
      {"serial", "Serial_ID AUTOINC"},
      {"au_x", "Author CHAR(250), Ref_ID INTEGER"},
      {"jn_x", "Journal CHAR(250), Ref_ID INTEGER"},
      {"kw_x", "Keyword CHAR(250), Ref_ID INTEGER"},
      {"kw_n", "Keyword CHAR(250), Note_ID INTEGER"},
  };
  for (const auto& [name, list] : expected) {
    SCOPED_TRACE(name);
    auto table = Open(name);
    const auto fields = Fields(*table);
    for (const std::string& field : Split(list, ',')) {
      // The field name is the text before the first space; for example, "Ref_ID AUTOINC" gives
      // "Ref_ID".
      const std::string fieldName = field.substr(0, field.find(' '));
      auto it = fields.find(fieldName);
      if (it == fields.end()) {
        ADD_FAILURE() << "missing " << fieldName;
      } else {
        // The full "Name TYPE" strings are compared, so a CHAR(40) field where CHAR(50) is
        // expected fails.
        EXPECT_EQ(it->second, field);
      }
    }
  }
}

TEST_F(CreatedDatabase, TextIndexesAndSecondaryIndexesAreThoseOfTheUpgrade) {
  struct TableIndexes {
    const char* table;
    const char* textFields;
    std::set<std::string> indexes;  // secondary, by name
  };
  // Text-index fields are compared as one semicolon-separated string, so their order matters.
  // Secondary indexes are compared as a set of names, in any order. folder's "" means it has no
  // text-indexed fields.
  const TableIndexes cases[] = {
      {"bib",
       "Authors;Title;Keywords;Sec_authors;Sec_title;Notes;Publisher;Tert_authors;Tert_title;Abstract;Language;"
       "File_as;Accession_num;Categories;Ref_doc",
       {"LUPalmIdIndex", "sec_Deleted", "sec_Folder_ID", "sec_Ref_ID", "sec_Date_created", "sec_Date_modified",
        "sec_Parent_order"}},
      {"note", "Title;Note;Keywords;Created_by;Modified_by;Categories;Label;Folder;Priority;Note_misc;Abstract",
       {"sec_Parent_order", "sec_Deleted", "sec_Folder_ID", "sec_Date_created", "sec_Date_modified",
        "sec_Date_target", "sec_Date_content", "sec_Snapshot"}},
      {"task", "Task;Priority;Status;Task_misc;Created_by;Modified_by;Description;Categories;Folder",
       {"sec_Parent_order", "sec_Folder_ID", "sec_Deleted", "sec_Date_created", "sec_Date_modified",
        "sec_Date_start", "sec_Date_due"}},
      {"chart", "Chart_name;Folder;Categories;Chart_text",
       {"sec_Parent_order", "sec_Deleted", "sec_Folder_ID", "sec_Date_created", "sec_Date_modified"}},
      {"category", "Category;Definition;Other_names;Created_by;Modified_by;Folder;Cat_type",
       {"sec_Parent_order", "sec_Deleted", "sec_Folder_ID", "sec_Folder", "sec_Date_created",
        "sec_Date_modified"}},
      {"deleted", "Rec_type;Rec_subject;Rec_data;Rec_folder;Created_by;Deleted_by", {}},
      {"folder", "", {"sec_Deleted", "sec_Parent_order"}},
      {"link_rec",
       "Link_relationship;Link_from_rec;Link_to_rec;Description;Created_by;Modified_by;Link_from_role;"
       "Link_to_role;Link_to_text",
       {"sec_Link_order", "sec_Deleted", "sec_Link_parent_order", "Link_to", "Link_to_ID", "Link_relationship"}},
  };
  for (const TableIndexes& c : cases) {
    SCOPED_TRACE(c.table);
    auto table = Open(c.table);
    EXPECT_EQ(table->TextIndexFields(), c.textFields);
    // IndexDefs is refreshed from the table before it is read.
    table->UpdateIndexDefs();
    std::set<std::string> secondary;
    for (int i = 0; i < table->IndexDefs().Count(); ++i) {
      const TIndexDef& index = table->IndexDefs()[i];
      // The primary index is left out by its option bit; everything else counts as secondary.
      if (!(index.Options & ixPrimary)) secondary.insert(index.Name);
    }
    EXPECT_EQ(secondary, c.indexes);
  }
}

TEST_F(CreatedDatabase, KeysServeTheLookupsOfTheDataModule) {
  // Each entry is the primary index's field list, in key order and separated by semicolons.
  const std::map<std::string, std::string> primary = {
      {"bib", "Ref_ID"},
      {"note", "Note_ID"},
      {"link_rec", "Link_from;Link_from_ID;Link_to;Link_to_ID;Link_from_tag;Link_to_tag"},
      {"cat_x", "Cat_name;Category_ID"},
      {"au_x", "Author;Ref_ID"},
      {"kw_n", "Keyword;Note_ID"},
      {"borrower", "Borrower"},
      {"circul", "Circul_ID"},
  };
  for (const auto& [name, fields] : primary) {
    SCOPED_TRACE(name);
    auto table = Open(name);
    table->UpdateIndexDefs();
    std::string got;
    for (int i = 0; i < table->IndexDefs().Count(); ++i) {
      // If the table has no primary index, got stays empty and the comparison fails.
      if (table->IndexDefs()[i].Options & ixPrimary) got = table->IndexDefs()[i].Fields;
    }
    EXPECT_EQ(got, fields);
  }
}

TEST_F(CreatedDatabase, RootFoldersAreListedInTreeOrder) {
  molvex::TMolvexQuery query;
  query.SetSessionName(session_->SessionName());
  query.SetDatabaseName(dir_->path().string() + "/");
  // Rows come in Parent_order order, so the six root folders come first, then Places, then its
  // three children.
  query.SetSQLText(
      "select Folder, Parent, Fld_type_ID, Fld_type, Fld_order, Parent_order, Date_created from folder "
      "order by Parent_order");
  query.Open();
  std::vector<std::string> rows;
  for (query.First(); !query.Eof(); query.Next()) {
    // Every folder row must carry a creation date.
    EXPECT_FALSE(query.FieldByName("Date_created")->IsNull());
    rows.push_back(query.FieldByName("Folder")->AsString() + " " + query.FieldByName("Parent")->AsString() + " " +
                   query.FieldByName("Fld_type_ID")->AsString() + " " + query.FieldByName("Fld_type")->AsString() +
                   " " + query.FieldByName("Fld_order")->AsString() + " " +
                   query.FieldByName("Parent_order")->AsString());
  }
  // Places gets the seventh ID, as the upgrade's later step gives it.
  const std::vector<std::string> expected = {
      "References -1 0 References 1 11", "Notes -1 1 Notes 2 12",     "Tasks -1 2 Tasks 3 13",
      "Charts -1 3 Charts 4 14",         "Categories -1 7 Categories 5 15", "Deleted -1 11 Deleted 6 16",
      "Places -1 5 Container 7 17",      "Links 7 9 Links 1 71",      "Library 7 6 Library 2 72",
      "Internet 7 4 Internet 3 73",
  };
  EXPECT_EQ(rows, expected);
}

// The link table opens only with the database password; the others open
// without it.
TEST_F(CreatedDatabase, TheLinkTableNeedsTheDatabasePassword) {
  // Through the fixture's session, link_rec opens.
  EXPECT_NO_THROW(Open("link_rec"));
  // A second session that is given no password at all.
  molvex::TMolvexSession stranger;
  stranger.SetSessionName("NoPassword");
  auto open = [&](const std::string& name) {
    // The table finds the stranger session through its name.
    molvex::TMolvexTable table;
    table.SetSessionName("NoPassword");
    table.SetDatabaseName(dir_->path().string() + "/");
    table.SetTableName(name);
    table.Open();
  };
  // RaisedCode returns the code of the error the lambda raised. Without any password, opening
  // link_rec must raise exactly this code.
  EXPECT_EQ(lumora::testing::RaisedCode([&] { open("link_rec"); }), 10498);
  // bib opens in the same session without a password, so the encryption applies to link_rec alone.
  EXPECT_NO_THROW(open("bib"));
  stranger.AddPassword("not-the-password");
  // A wrong password must give the same code as having none.
  EXPECT_EQ(lumora::testing::RaisedCode([&] { open("link_rec"); }), 10498);
}

}  // namespace
}  // namespace lumora::core
