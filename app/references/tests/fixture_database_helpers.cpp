/*
 * Builds the fixture database and reads it back through the query component. The constructor
 * points every query at the temporary folder's absolute path plus a slash. It then creates the bib
 * table with a text index over Title and Abstract and inserts four rows. Exec runs a statement
 * that returns no rows, and Titles opens a select and collects its Title column. Each call
 * creates, uses and closes its own query, so calls share only the database name.
 */
#include "app/references/tests/fixture_database_helpers.h"

#include <filesystem>

#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"

namespace lumora::references::testing {

// name_ is declared after dir_, so members are built in that order and the temporary folder
// already exists when its path is read here.
TFixtureDatabase::TFixtureDatabase() : name_(std::filesystem::absolute(dir_.path()).string() + "/") {
  Exec("CREATE TABLE bib (Ref_ID INTEGER, Authors CHAR(250), Title CHAR(250), Sec_title CHAR(250), "
       "Year_pub INTEGER, Keywords MEMO, Ref_type CHAR(40), Sec_authors CHAR(250), Publisher CHAR(100), "
       "Abstract MEMO, Deleted CHAR(1), PRIMARY KEY (Ref_ID) TEXT INDEX (Title, Abstract))");
  Exec("INSERT INTO bib (Ref_ID, Authors, Title, Sec_title, Year_pub, Keywords, Ref_type, Publisher, Abstract) "
       "VALUES (1, 'Smith, John', 'A memory model', 'Cognition', 1999, 'memory', 'Journal Article', "
       "'Elsevier', 'A model of how working memory holds items')");
  // Each doubled single quote stores one quote, so row 2 holds an author and a publisher whose
  // names contain an apostrophe.
  Exec("INSERT INTO bib (Ref_ID, Authors, Title, Sec_title, Year_pub, Keywords, Ref_type, Publisher, Abstract) "
       "VALUES (2, 'O''Brien, Pat', 'Memory of crowds', 'Crowds', 2001, 'crowds', 'Book', "
       "'O''Reilly', 'A model of crowd behaviour')");
  Exec("INSERT INTO bib (Ref_ID, Authors, Title, Sec_title, Year_pub, Keywords, Ref_type, Publisher, Abstract) "
       "VALUES (3, 'Jones, Ann', 'Sleep and the model brain', 'Nature', 1985, 'sleep', 'Journal Article', "
       "'Nature', 'Consolidation of memory in sleep')");
  Exec("INSERT INTO bib (Ref_ID, Authors, Title, Sec_title, Year_pub, Keywords, Ref_type, Publisher, Abstract) "
       "VALUES (4, 'Smithers, Kim', 'Dogs', 'Pets', 2010, 'dogs', 'Book', 'Acme', 'Cats and dogs at home')");
}

void TFixtureDatabase::Exec(const std::string& statement) const {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(name_);
  query.SetSQLText(statement);
  query.ExecSQL();
  query.Close();
}

std::vector<std::string> TFixtureDatabase::Titles(const std::string& statement) const {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(name_);
  query.SetSQLText(statement);
  query.Open();
  std::vector<std::string> titles;
  // Values are read by field name, so the select must return a Title column. Titles keep the order
  // in which the query gives its rows.
  for (query.First(); !query.Eof(); query.Next()) titles.push_back(query.FieldByName("Title")->AsString());
  query.Close();
  return titles;
}

}  // namespace lumora::references::testing
