#pragma once
// The table listing and the table description of molvex-sql (--tables,
// --describe): what a table is made of, as text that two databases can be
// compared by.

#include <iosfwd>
#include <string>

namespace molvex {
class TDataCursor;
}

namespace molvex::tools {

// The table names of the database folder (database: the session's name
// for it), sorted without regard to case, one a line.
void PrintTableNames(const std::string& database, std::ostream& out);

// The description of the open cursor's table:
//   table: NAME
//   user version: MAJOR.MINOR
//   encrypted: yes|no
//   field N: NAME TYPE[ NOT NULL]     (in field order; TYPE in the dialect's
//                                      words: CHAR(40), INTEGER, AUTOINC ...)
//   primary key: F1, F2 ...[ (options)]  ("none" without one)
//   index NAME: F1, F2 ...[ (options)]   (sorted by name)
//   text index: F1, F2 ...            ("none" without one)
// Index options: descending, case-insensitive, unique.
void PrintTableDescription(TDataCursor& cursor, const std::string& table, std::ostream& out);

// An encrypted table that could not be opened without its password.
void PrintLockedTableDescription(const std::string& table, std::ostream& out);

}  // namespace molvex::tools
