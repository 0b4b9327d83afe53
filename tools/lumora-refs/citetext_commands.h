#pragma once
// lumora-refs commands of the citation texts, the word-processor bridge and
// the note citation scan:
//
//   lumora-refs tempcit (--db FOLDER --ids ID,ID... | --ref ID|AUTHORS|YEAR|TITLE|FILE_AS ...)
//                       [--symbols "S E N"] [--order ORDER] [--latex PREFIX] [--file-as] [--prefix TEXT]
//       the temporary citation (or with --latex the LaTeX cite command) of
//       the references in that order; --order is "multCitOrder"
//   lumora-refs bibtexkey AUTHORS YEAR ID
//       the LaTeX key
//   lumora-refs dde-parse TEXT
//       a poked request with its arguments, or a command with its target,
//       command, argument and, for a file, the backup, "_tmp" and reopen
//       macros
//   lumora-refs note-scan --db FOLDER --note ID [--symbols "S E N"] [--user NAME]
//       the note's TempCit rows rebuilt from its text in the note table;
//       prints the rows written
//
// --symbols defaults to "[ ] #". Exit codes as for the other commands.

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::references::tools {

bool IsCiteTextCommand(const std::vector<std::string>& args);
int RunCiteTextCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumora::references::tools
