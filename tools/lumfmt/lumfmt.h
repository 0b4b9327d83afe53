#pragma once
// lumfmt: the manuscript formatter on the command line, over a JSON fixture
// of styles and references (app/citation/fixture.h).
//
//   lumfmt format [--html [--links yes|no]] --fixtures F.json --style NAME
//                 --in x.rtf --out y.rtf [--header H] [--unformat-support yes|no]
//                 [--answer yes|no] [--stop-at-line N] [--set KEY=VALUE]...
//
//   lumfmt unformat [--html | --wp [--writer-panel]] [--fixtures F.json]
//                   --in x.rtf --out y.rtf [--stop-at-line N] [--set KEY=VALUE]...
//
// In place of --fixtures F.json, [--install-dir DIR] --db MARKER runs
// against real databases: the styles and settings of the installation's
// global database, the references of the user database whose marker file
// is MARKER (--set does not apply; the settings are the table's).
//
// unformat turns the formatted citations of an RTF (or --html) manuscript
// back and drops its bibliography; --wp takes a note written by the RTF
// core's writer (--writer-panel: "}}" where its bibliography ended). The
// fixture gives the symbols, "format double byte" and the references (the
// usual symbols without one).
//
// --html formats an HTML manuscript (hidden comments always; --links: the
// citations link to their entries, no by default; --header and
// --unformat-support do not apply).
// --header: the preview header naming the document font (none by default).
// --unformat-support: hidden markers (yes by default). --answer: the answer
// to every question of the run (no by default); each question is printed on
// err. --stop-at-line: Stop is pressed when line N is read, counting the
// first pass's lines from 1 and the second pass's after them (K + 1 is the
// first line of the second pass). --set: a setting of the fixture put or
// replaced.
//
// An RTF manuscript that does not start with "{\rtf" is refused with
// "FILE is not an RTF document." before anything is written.
//
//   lumfmt --help | --version   the usage, the version, on out
//
// Exit codes (both commands): 0 completed, 1 failed, 2 wrong arguments
// (with the usage), 3 stopped, 4 declined (No to a question), with one
// message on err. The engine's error lines (scanErrorList) go to err.

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::tools {

int Lumfmt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumora::tools
