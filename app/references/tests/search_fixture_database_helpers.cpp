/*
 * Builds a small references database in a temporary folder and reads it back, all through the
 * query component. The constructor creates bib and its look-up, folder, link and recycle tables,
 * then fills them one statement at a time through Exec. RefIDs and Column run a select and collect
 * one column per row. Exec and Column each open their own query on name_ and close it before
 * returning, so no query outlives a call. The only state they share is the database name.
 */
#include "app/references/tests/search_fixture_database_helpers.h"

#include <algorithm>
#include <filesystem>

#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"

namespace lumora::references::testing {

// folder_ is built from dir_ and name_ from folder_, so this relies on the header declaring dir_,
// folder_ and name_ in that order; name_ is folder_ plus "/", for example "/tmp/x" becomes
// "/tmp/x/".
TSearchFixtureDatabase::TSearchFixtureDatabase()
    : folder_(std::filesystem::absolute(dir_.path()).string()), name_(folder_ + "/") {
  // The text index over Title and Abstract is what lets the search tests run text searches against
  // bib; Ref_read is declared here but left out of the insert's column list below.
  Exec("CREATE TABLE bib (Ref_ID INTEGER, Authors CHAR(250), Title CHAR(250), Sec_title CHAR(250), "
       "Year_pub INTEGER, Keywords MEMO, Subject CHAR(100), Publisher CHAR(100), Country CHAR(50), "
       "Type_work CHAR(100), Abstract MEMO, Date_created DATE, Date_modified DATE, Categories MEMO, "
       "Folder_ID INTEGER, Folder CHAR(50), Deleted CHAR(1), Ref_read CHAR(1), PRIMARY KEY (Ref_ID) TEXT INDEX (Title, Abstract))");
  Exec("CREATE TABLE au_x (Author CHAR(250), Ref_ID INTEGER)");
  Exec("CREATE TABLE jn_x (Journal CHAR(250), Ref_ID INTEGER)");
  Exec("CREATE TABLE kw_x (Keyword CHAR(250), Ref_ID INTEGER)");
  Exec("CREATE TABLE folder (Folder_ID INTEGER, Folder CHAR(50), Fld_type CHAR(20), Fld_search CHAR(1), "
       "Deleted CHAR(1), PRIMARY KEY (Folder_ID))");
  Exec("CREATE TABLE category (Category_ID INTEGER, Category CHAR(100), Deleted CHAR(1), PRIMARY KEY (Category_ID))");
  Exec("CREATE TABLE link_rec (Link_ID INTEGER, Link_from CHAR(20), Link_from_ID INTEGER, Link_to CHAR(20), "
       "Link_to_ID INTEGER, Link_relationship CHAR(30), Deleted CHAR(1), PRIMARY KEY (Link_ID))");
  Exec("CREATE TABLE deleted (Deleted_ID INTEGER, Rec_ID INTEGER, Rec_type CHAR(10), Time_deleted TIMESTAMP, "
       "PRIMARY KEY (Deleted_ID))");
  // Each row gives exactly the 17 values of the insert's column list, in order. A doubled
  // apostrophe is the SQL escape, so 'O''Brien, J.' stores O'Brien, J. Row 4 carries Deleted 'T',
  // and row 5 points at Folder_ID 99, for which no folder row is added.
  const char* bibRows[] = {
      "1, 'Smith, J.; Doe, A.', 'A memory model', 'Cognition', 1999, 'memory', 'Cell''s growth', 'Elsevier', "
      "'USA', 'Thesis', 'How working memory holds items', '2024-03-15', '2024-03-10', 'Research_Methods', 7, 'F1', ''",
      "2, 'O''Brien, J.', 'Memory of crowds', 'Child''s World', 2001, 'crowds', 'Cell''s growth', 'O''Reilly', "
      "NULL, 'Book', 'Crowd behaviour', '2024-03-10', '2024-03-14', NULL, 7, 'F2', ''",
      "3, 'Doe, A.', 'Sleep', 'Nature', 1985, NULL, 'sleep', 'Nature', 'UK', NULL, 'Consolidation in sleep', "
      "'2024-03-01', '2024-03-01', NULL, NULL, NULL, ''",
      "4, 'Smith, J.', 'Dogs and memory', NULL, 2010, NULL, NULL, NULL, NULL, NULL, NULL, '2024-03-15', NULL, NULL, "
      "8, NULL, 'T'",
      "5, 'Smith, J.', 'Cats', NULL, NULL, NULL, NULL, NULL, 'UK', NULL, NULL, '2024-02-01', NULL, NULL, 99, NULL, ''",
  };
  for (const char* row : bibRows) {
    Exec(std::string("INSERT INTO bib (Ref_ID, Authors, Title, Sec_title, Year_pub, Keywords, Subject, Publisher, "
                     "Country, Type_work, Abstract, Date_created, Date_modified, Categories, Folder_ID, Folder, "
                     "Deleted) VALUES (") + row + ")");
  }
  // Only reference 3 is given Ref_read 'F', the single reference the unread glance test expects.
  Exec("UPDATE bib SET Ref_read='F' WHERE Ref_ID=3");
  // There is one au_x row per author per reference, so reference 1 has two rows and Smith, J.
  // appears under references 1, 4 and 5; joins through au_x give a row per author.
  for (const char* row : {"'Smith, J.', 1", "'Doe, A.', 1", "'O''Brien, J.', 2", "'Doe, A.', 3", "'Smith, J.', 4",
                          "'Smith, J.', 5"}) {
    Exec(std::string("INSERT INTO au_x VALUES (") + row + ")");
  }
  for (const char* row : {"'Cognition', 1", "'Child''s World', 2", "'Nature', 3"}) {
    Exec(std::string("INSERT INTO jn_x VALUES (") + row + ")");
  }
  for (const char* row : {"'memory', 1", "'crowds', 2"}) Exec(std::string("INSERT INTO kw_x VALUES (") + row + ")");
  // Folders 7 and 8 match the Folder_ID values in bib. Folder 9 differs only in its Fld_search 'L'
  // and is reached only through link_rec, never through bib.Folder_ID.
  for (const char* row : {"7, 'F1', 'References', '', ''", "8, 'F2', 'References', '', ''",
                          "9, 'C9', 'References', 'L', ''"}) {
    Exec(std::string("INSERT INTO folder VALUES (") + row + ")");
  }
  Exec("INSERT INTO category VALUES (1, 'Research_Methods', '')");
  // These rows link folder 9 and reference 1 in both directions and reference 1 to reference 3.
  // That gives reference 1 a second folder and two links whose Link_from is a reference.
  for (const char* row : {"1, 'Folder', 9, 'Reference', 1, '', ''", "2, 'Reference', 1, 'Folder', 9, '', ''",
                          "3, 'Reference', 1, 'Reference', 3, '', ''"}) {
    Exec(std::string("INSERT INTO link_rec VALUES (") + row + ")");
  }
  // Records reference 4 in the recycle store, matching the Deleted 'T' it was inserted with.
  Exec("INSERT INTO deleted VALUES (1, 4, 'Reference', '2024-03-15 10:00')");
}

// A fresh query per statement means nothing stays open between the constructor's many calls or
// between test steps.
void TSearchFixtureDatabase::Exec(const std::string& statement) const {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(name_);
  query.SetSQLText(statement);
  query.ExecSQL();
  query.Close();
}

// Sorting lets tests compare IDs without caring about the statement's row order; duplicates are
// kept, so a statement that returns reference 1 twice yields {1, 1}. std::stoi throws if a row's
// Ref_ID text is not a number.
std::vector<int> TSearchFixtureDatabase::RefIDs(const std::string& statement) const {
  std::vector<int> ids;
  for (const std::string& id : Column(statement, "Ref_ID")) ids.push_back(std::stoi(id));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Rows are read from First until Eof, so the result keeps the statement's own order; an empty
// result gives an empty vector.
std::vector<std::string> TSearchFixtureDatabase::Column(const std::string& statement, const std::string& column) const {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(name_);
  query.SetSQLText(statement);
  query.Open();
  std::vector<std::string> values;
  for (query.First(); !query.Eof(); query.Next()) values.push_back(query.FieldByName(column)->AsString());
  query.Close();
  return values;
}

}  // namespace lumora::references::testing
