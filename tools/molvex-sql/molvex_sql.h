#pragma once
// molvex-sql: runs SQL statements on a database folder or the in-memory
// store through the query component (TMolvexQuery) of the default session,
// as application code does, and prints what they give:
//
//   molvex-sql (--db DIR | --memory) [--live] [--max-rows N] [--verbose]
//              [--param NAME=VALUE ...] (-e TEXT | -f FILE) ...
//   molvex-sql (--db DIR | --memory) [--password-file FILE]
//              (--tables | --describe TABLE)
//
// --tables lists the database's tables, one a line; --describe prints what
// a table is made of (describe.h): user version, encryption, fields with
// their types, primary key, indexes and text index. --password-file gives
// the session the password on the file's first line (encrypted tables);
// it is never printed.
//
// Named parameters (":name") become the engine's markers; --param gives
// each name its string value (the first statement of a script takes
// them). A value over 250 bytes goes as a memo; an empty or all-blank one
// is NULL; a name without a value ends the run.
//
// Each text (-e, or a whole file with -f) runs as one script: its
// statements, separated by ";", one after the other. When the last is a
// SELECT it prints a tab-separated header of the result names, one line
// per row (NULL as \N) and "rows: N" (with --verbose then "live: yes" or
// "live: no"); otherwise "rows affected: N", the script's total. Tab, line
// feed, carriage return and backslash inside a name or value print as
// \t, \n, \r and \\; bytes and binary BLOBs as lower-case hex. The first
// engine error prints its message on standard error and ends the run with
// exit code 1; wrong arguments print the usage and give 2.
//
// The work is a function so that tests run it without a process.

#include <iosfwd>
#include <string>
#include <vector>

namespace molvex::tools {

int RunMolvexSql(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A small demonstration database in directory (made when it has no table
// "refs" yet): the table refs (ID, Title, Author, Year) with a few rows and
// an index on Year, written through the engine's cursor API.
void CreateDemoDatabase(const std::string& directory);

}  // namespace molvex::tools
