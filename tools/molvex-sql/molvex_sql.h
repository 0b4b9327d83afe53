#pragma once
// molvex-sql: runs SQL statements on a database folder or the in-memory
// store through the query component (TMolvexQuery) of the default session,
// as application code does, and prints what they give:
//
//   molvex-sql (--db DIR | --memory) [--live] [--max-rows N] [--verbose]
//              [--param NAME=VALUE ...] [--stop-on-error | --continue]
//              (-e TEXT | -f FILE) ...
//   molvex-sql (--db DIR | --memory) [--password-file FILE]
//              (--tables | --describe TABLE)
//   molvex-sql --help | --version
//
// --tables lists the database's tables, one a line; --describe prints what
// a table is made of (describe.h): user version, encryption, fields with
// their types, primary key, indexes and text index. --password-file gives
// the session the password on the file's first line (encrypted tables);
// it is never printed. A database folder that does not exist or cannot be
// read is named as such before anything runs (exit code 1).
//
// Named parameters (":name") become the engine's markers; --param gives
// each name its string value (every statement that names it takes it). A
// value over 250 bytes goes as a memo; an empty or all-blank one is NULL; a
// name without a value fails its statement.
//
// Each text (-e, or a whole file with -f) is split into its statements at
// the ";" the engine's scanner finds (not inside strings, quoted names or
// comments), and every statement runs on its own and prints its result at
// once, in order: for a SELECT a tab-separated header of the result names,
// one line per row (NULL as \N) and "rows: N" (with --verbose then "live:
// yes" or "live: no"); otherwise "rows affected: N". Each result so ends in
// a line of its own kind, which is what tells one from the next. Tab, line
// feed, carriage return and backslash inside a name or value print as \t,
// \n, \r and \\; bytes and binary BLOBs as lower-case hex.
//
// A statement that fails prints the engine's message on standard error
// (after "molvex-sql: statement N: " when the run has several, N counting
// from 1 over all texts) and ends the run with exit code 1; with --continue
// the next statements still run and the exit code is 1 at the end. Wrong
// arguments print the usage and give 2; --help and --version print on
// standard output and give 0.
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
