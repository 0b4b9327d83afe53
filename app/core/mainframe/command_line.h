#pragma once
// The command line of the desktop program lumora, read before any window
// or database: --help (the usage on standard output), --version ("lumora"
// and the build's version), and every other argument written as an option
// ("-x", "--x") that the window flags do not take refused as an unknown
// option with the usage on standard error (exit code 2). What remains are
// the program's own arguments: database files, import files, commands and
// lumora:// addresses. After "--" nothing is an option any more, so a file
// whose name begins with "-" can still be named.
//
// Then the installation folder of --install-dir: one that does not exist,
// is no folder or cannot be read stops the program with its own message
// (exit code 1) before anything is opened or written.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/model/program_options.h"

namespace lumora::core {

inline constexpr int kCommandLineExitCode = 2;

// The usage of lumora, ending in a line end.
const std::string& LumoraUsage();

// The window flags of args (ui::ParseProgramOptions) with "--" taken out of
// the arguments. When the program must not start, what it prints is
// written to out (help, version) or err (a refusal) and the exit code
// returned; none when it starts.
std::optional<int> ReadLumoraCommandLine(const std::vector<std::string>& args, ui::TProgramOptions& options,
                                         std::ostream& out, std::ostream& err);

// The message for an installation folder that cannot be used: missing, no
// folder, not readable; empty when it can.
std::string InstallFolderProblem(const std::string& folder);

}  // namespace lumora::core
