/*
 * Gives the shared command-line answers: a scan for --help or --version, and refusals that print
 * the problem and the usage and return kUsageExitCode.
 */
#include "platform/sys/program_usage.h"

#include <ostream>

#include "platform/sys/install_paths.h"

namespace lumora::sys {

std::optional<int> AnswerHelpOrVersion(const ProgramUsage& program, const std::vector<std::string>& args,
                                       std::ostream& out) {
  for (const std::string& arg : args) {
    // Arguments after "--" are operands, so the scan stops there; whichever of --help or --version
    // comes first wins.
    if (arg == "--") break;
    if (arg == "--help") {
      out << program.text;
      return 0;
    }
    if (arg == "--version") {
      out << program.name << ' ' << ProgramVersion() << '\n';
      return 0;
    }
  }
  return std::nullopt;
}

int RefuseArguments(const ProgramUsage& program, std::string_view problem, std::ostream& err) {
  err << program.name << ": " << problem << '\n' << program.text;
  return kUsageExitCode;
}

int RefuseUnknownOption(const ProgramUsage& program, std::string_view option, std::ostream& err) {
  return RefuseArguments(program, "unknown option " + std::string(option), err);
}

// "-x" and "--x" count as options; "-" alone does not.
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

}  // namespace lumora::sys
