#pragma once
// lumcite: the citation engine on the command line, over a JSON fixture of
// styles and references (app/citation/fixture.h).
//
//   lumcite --fixtures F.json --style NAME --ref ID [--format rtf|html|text]
//           [--entry|--citation|--preview-citation|--both] [--cite RAW]
//           [--number N|--no-number]
//   lumcite --fixtures F.json --style NAME --refs 3,1,2 [--format ...]
//   lumcite --fixtures F.json --list-styles
//
// In place of --fixtures F.json, [--install-dir DIR] --db MARKER formats
// against real databases: the styles and settings of the installation's
// global database (DIR, else LUMORA_HOME, else the program's folder), the
// references of the user database whose marker file is MARKER, the labels
// of its reference-type folder. --list-styles then lists the styles of
// table "journal".
//
//   lumcite --help | --version
//
// Results go to out, the engine's error lines (scanErrorList) to err, and
// the exit code is 0. A fixture that cannot be read, a missing style or
// reference: one message on err and exit code 1. Wrong arguments: the
// message and the usage on err, exit code 2.

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::tools {

int Lumcite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumora::tools
