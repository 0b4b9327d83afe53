/*
 * Reads the program's command line before anything opens. Arguments before the first "--" go
 * through ui::ParseProgramOptions. --help and --version print and end with 0, while a parse error
 * or a leftover argument starting with "-" prints the usage on the error stream and ends with
 * kCommandLineExitCode. Arguments after "--" are appended untouched. InstallFolderProblem checks a
 * folder path through the filesystem and access() and returns a message, or empty when the folder
 * can be used.
 */
#include "app/core/mainframe/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "platform/sys/install_paths.h"

namespace lumora::core {

namespace {

// A lone "-" is no option because the size must be above 1, so it passes as an ordinary argument.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg.front() == '-'; }

}  // namespace

const std::string& LumoraUsage() {
  static const std::string usage =
      "usage: lumora [OPTION]... [DATABASE.lsl | DATABASE.lsr] [FILE | COMMAND]...\n"
      "Opens the database named (else the one opened last, else the sample database\n"
      "at the first start) and runs each further argument once the window shows:\n"
      "an import file (.ris .enw .lrf .ltf .ciw .ovd), a lumora:// address or a\n"
      "command such as refid=12, notefastsearch=word or foldername=Thesis.\n"
      "  --install-dir DIR    the installation folder (default: the program's own)\n"
      "  --dialog-log FILE    write every message and question to FILE, one a line\n"
      "  --auto-answer WORD   answer every message and question: ok, yes, no or cancel\n"
      "  --screenshot FILE    write a PNG picture of the main window once it shows\n"
      "  --quit-after-show    leave once the main window has shown\n"
      "  --help               show this help and exit\n"
      "  --version            show the version and exit\n"
      "  --                   the arguments after it are no options\n"
      "Without a display (QT_QPA_PLATFORM=offscreen) nothing waits for an answer:\n"
      "a message goes to the dialog log (else to standard error) and is answered\n"
      "\"cancel\" unless --auto-answer says otherwise.\n";
  return usage;
}

std::optional<int> ReadLumoraCommandLine(const std::vector<std::string>& args, ui::TProgramOptions& options,
                                         std::ostream& out, std::ostream& err) {
  // Only the first "--" splits. A later "--" stays among the trailing arguments. When there is
  // none, end is args.end().
  const auto end = std::find(args.begin(), args.end(), "--");
  options = ui::ParseProgramOptions(std::vector<std::string>(args.begin(), end));
  // --help and --version win over any parse error or unknown option, and the first of them in
  // argument order decides: "--version --help" prints the version.
  for (const std::string& arg : options.Arguments) {
    if (arg == "--help") {
      out << LumoraUsage();
      return 0;
    }
    if (arg == "--version") {
      out << "lumora " << sys::ProgramVersion() << '\n';
      return 0;
    }
  }
  if (!options.Error.empty()) {
    err << "lumora: " << options.Error << '\n' << LumoraUsage();
    return kCommandLineExitCode;
  }
  // Only arguments from before "--" are checked here, since the trailing ones are appended after
  // this loop.
  for (const std::string& arg : options.Arguments) {
    if (IsOption(arg)) {
      err << "lumora: unknown option " << arg << '\n' << LumoraUsage();
      return kCommandLineExitCode;
    }
  }
  // end + 1 skips the "--" itself: for {"a", "--", "-x"} the parsed arguments are followed by
  // "-x".
  if (end != args.end()) options.Arguments.insert(options.Arguments.end(), end + 1, args.end());
  return std::nullopt;
}

std::string InstallFolderProblem(const std::string& folder) {
  // An empty folder means none was given, so there is nothing to check.
  if (folder.empty()) return {};
  namespace fs = std::filesystem;
  // With ec, fs::status does not throw. Any failure leaves a status that fs::exists reports as
  // absent, so it ends in the does-not-exist message.
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) return "The installation folder \"" + folder + "\" does not exist.";
  if (!fs::is_directory(status)) return "The installation folder \"" + folder + "\" is not a folder.";
  // Both read and execute permission are needed: a folder that can be listed but not entered is
  // refused too.
  if (::access(folder.c_str(), R_OK | X_OK) != 0)
    return "The installation folder \"" + folder + "\" cannot be read.";
  return {};
}

}  // namespace lumora::core
