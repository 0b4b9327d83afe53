/*
 * Builds a throwaway database in a temporary folder through the query component and gives two
 * helpers to run and read statements. The constructor creates bib with six references, an empty
 * link_rec and an empty note table. Each Exec or Rows call makes its own query on the database
 * name and closes it, so no query stays open between calls. Rows flattens each result row into one
 * string.
 */
#include "app/references/tests/citetext_fixture_helpers.h"

#include <filesystem>

#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"

namespace lumora::references::testing {

// dir_ is declared before folder_ and name_, so the temporary folder exists before folder_ is
// built from its path; name_ is folder_ plus "/".
TCiteTextDatabase::TCiteTextDatabase()
    : folder_(std::filesystem::absolute(dir_.path()).string()), name_(folder_ + "/") {
  Exec("CREATE TABLE bib (Ref_ID INTEGER, Priority CHAR(1), Ref_Type CHAR(40), Ref_Type_ID INTEGER, "
       "Ref_mark CHAR(1), Date_created DATE, Ref_Read CHAR(1), Deleted CHAR(1), Authors CHAR(250), "
       "Title CHAR(250), Year_pub INTEGER, File_as CHAR(100), Categories MEMO, "
       "PRIMARY KEY (Ref_ID) TEXT INDEX (Authors, Title))");
  // Each row fills Ref_ID, Ref_Type, Authors, Title, Year_pub and Deleted in that order; only
  // reference 30 has Deleted set to 'T'.
  const char* rows[] = {
      "12, 'Journal Article', 'Smith, J.; Jones, K.', 'Growth', 2000, NULL",
      "7, 'Book', 'Jones, K.', 'Sleep', 1999, NULL",
      "20, 'Journal Article', 'Brown, A.', 'Growth rate of cells', 2001, NULL",
      "21, 'Journal Article', 'Green, B.', 'Growth rate in plants', 2002, NULL",
      "30, 'Book', 'Black, C.', 'An obsolete idea', 1990, 'T'",
      "31, 'Book', 'White, D.', 'A singular topic', 2003, NULL",
  };
  for (const char* row : rows) {
    Exec(std::string("INSERT INTO bib (Ref_ID, Ref_Type, Authors, Title, Year_pub, Deleted) VALUES (") + row + ")");
  }
  Exec("CREATE TABLE link_rec (Link_ID AUTOINC, Link_from CHAR(20), Link_from_ID INTEGER, Link_to CHAR(20), "
       "Link_to_ID INTEGER, Link_from_tag INTEGER, Link_to_tag INTEGER, Link_relationship CHAR(40), "
       "Link_from_rec CHAR(150), Link_to_rec CHAR(250), \"Description\" CHAR(150), Created_by CHAR(20), "
       "Date_created DATE, Link_parent INTEGER, "
       "PRIMARY KEY (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_from_tag, Link_to_tag))");
  Exec("CREATE TABLE note (Note_ID INTEGER, Title CHAR(100), Note MEMO, PRIMARY KEY (Note_ID))");
}

// A fresh query for each statement; ExecSQL is used because nothing is read back.
void TCiteTextDatabase::Exec(const std::string& statement) const {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(name_);
  query.SetSQLText(statement);
  query.ExecSQL();
  query.Close();
}

std::vector<std::string> TCiteTextDatabase::Rows(const std::string& statement) const {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(name_);
  query.SetSQLText(statement);
  // Open rather than ExecSQL, because this path walks the result rows.
  query.Open();
  std::vector<std::string> rows;
  for (query.First(); !query.Eof(); query.Next()) {
    std::string row;
    // The separator goes before every field but the first, so Ref_ID 12 and Title "Growth" read
    // "12|Growth".
    for (int i = 0; i < query.FieldCount(); ++i) row += (i ? "|" : "") + query.Fields()[i]->AsString();
    rows.push_back(row);
  }
  query.Close();
  return rows;
}

}  // namespace lumora::references::testing
