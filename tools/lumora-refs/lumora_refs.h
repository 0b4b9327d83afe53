#pragma once
// lumora-refs: the references module's search texts on the command line.
//
//   lumora-refs smart TEXT [--db FOLDER]
//       the smart search box's statement for TEXT
//   lumora-refs fast PHRASE (--fields F1,F2 | --db FOLDER) [--table T] [--and]
//       the text-search statement over the fields named, or over the
//       text-indexed fields of table T (bib by default) of the database
//   lumora-refs caseins STATEMENT --fields F1,F2
//       the statement made case-insensitive over those fields
//   lumora-refs mark-html PHRASE [FILE]
//   lumora-refs mark-rtf PHRASE [FILE]
//       the document (FILE, else standard input) with the phrase's words
//       marked
//
// Each prints its result and a line end. With --db the statement is also
// run through the query component and its rows printed as molvex-sql
// prints them. Exit codes: 0 done, 1 an engine error (its message on
// standard error), 2 wrong arguments (the usage on standard error).

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::references::tools {

int RunLumoraRefs(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace lumora::references::tools
