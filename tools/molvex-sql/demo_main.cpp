// molvex-sql-demo DIR: makes the demonstration database of scripts/run.sh
// in DIR unless it is there already.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/program_usage.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace {

// The usage text that the help, refusal and error paths all print from.
constexpr lumora::sys::ProgramUsage kUsage{"molvex-sql-demo",
                                           "usage: molvex-sql-demo DIR\n"
                                           "  DIR        the folder of the demonstration database (made when missing)\n"
                                           "  --help     this text\n"
                                           "  --version  the program's version\n"};

}  // namespace

int main(int argc, char** argv) {
  // The program name is left out. When help or version is answered, main returns that status right
  // away.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> answered = lumora::sys::AnswerHelpOrVersion(kUsage, args, std::cout)) return *answered;
  // "--" lets a folder whose name starts with "-" through.
  std::vector<std::string> names;
  bool options = true;
  for (const std::string& arg : args) {
    // After "--", every argument is a name, so "molvex-sql-demo -- -data" makes the folder
    // "-data". Before it, any option is refused.
    if (options && arg == "--") {
      options = false;
    } else if (options && lumora::sys::IsOption(arg)) {
      return lumora::sys::RefuseUnknownOption(kUsage, arg, std::cerr);
    } else {
      names.push_back(arg);
    }
  }
  // Exactly one folder is accepted, and zero or two are refused.
  if (names.size() != 1) return lumora::sys::RefuseArguments(kUsage, "give one folder", std::cerr);
  // An exception from the filesystem or the engine becomes a message and exit status 1.
  try {
    molvex::tools::CreateDemoDatabase(names.front());
  } catch (const std::exception& e) {
    std::cerr << "molvex-sql-demo: " << e.what() << '\n';
    return 1;
  }
  std::cout << "molvex-sql-demo: the demonstration database is in " << names.front() << '\n';
  return 0;
}
