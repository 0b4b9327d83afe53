#pragma once
// What every command-line program of the system answers alike: --help
// prints its usage on standard output, --version its name and the build's
// version (ProgramVersion), both with exit code 0; wrong arguments (an
// unknown option among them) print "NAME: problem" and the usage on
// standard error with exit code 2 (kUsageExitCode).
//
// The usage text is the program's own: "usage:" lines, one per command,
// then one line per option. Nothing here parses a program's options.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {

inline constexpr int kUsageExitCode = 2;

struct ProgramUsage {
  std::string_view name;  // "molvex-sql"
  std::string_view text;  // the usage, ending in a line end
};

// When args hold "--help" or "--version" before a "--" (a value that
// starts with "--" is never a file or folder name unless after "--"): the
// usage, or "NAME VERSION", printed on out and 0. None otherwise.
std::optional<int> AnswerHelpOrVersion(const ProgramUsage& program, const std::vector<std::string>& args,
                                       std::ostream& out);

// "NAME: problem", then the usage, on err; returns kUsageExitCode.
int RefuseArguments(const ProgramUsage& program, std::string_view problem, std::ostream& err);

// "NAME: unknown option OPTION" and the usage; kUsageExitCode.
int RefuseUnknownOption(const ProgramUsage& program, std::string_view option, std::ostream& err);

// Whether arg is written as an option: "-" and something after it ("-"
// alone names standard input).
bool IsOption(std::string_view arg);

}  // namespace lumora::sys
