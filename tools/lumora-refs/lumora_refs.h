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
//   lumora-refs query FILE.lqf [--global DIR] [--today DATE]
//       the query builder's statement for the lines of a query file
//   lumora-refs glance PARENT [CHILD] [--today DATE]
//       the glance tree's statement of a child, or of a top-level node
//   lumora-refs lookup LABEL [--retrieve VALUE] [--global DIR]
//       the lookup list's statement for a field label, or the references
//       holding VALUE
//   lumora-refs refine PHRASE [--by LABEL=VALUE]... [--date LABEL=VALUE]
//                      [--cmp <|=|>] (--fields F1,F2 | --db FOLDER)
//       the fast search over bib narrowed by up to two field values and a
//       date condition
//   lumora-refs analyze, sort, filter-add, report: see statement_commands.h
//   lumora-refs tempcit, bibtexkey, dde-parse, note-scan: see citetext_commands.h
//   lumora-refs repair-categories TEXT
//       the category text repaired
//
// --global names the folder with fields.txt and fldFldName.txt (else the
// installation's Global folder); --today fixes today (yyyy-mm-dd, else the
// system clock); dates typed as values are read as yyyy-mm-dd. A refused
// value or a node that runs nothing prints its message on standard error
// with exit code 1.
//
//   lumora-refs --help | --version
//       every command, one a line, or the program's version.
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
