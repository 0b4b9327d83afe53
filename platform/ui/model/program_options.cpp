/*
 * Splits a command line in one pass into the harness flags of TProgramOptions and the program's
 * own arguments. A flag takes its value after '=' or from the next argument, which is then used
 * up. An error does not stop the scan, and Error keeps the last one set.
 */
#include "platform/ui/model/program_options.h"

namespace lumora::ui {

TProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  TProgramOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--quit-after-show") {
      options.QuitAfterShow = true;
      continue;
    }
    std::string* target = nullptr;
    std::string answer;
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    // Only arguments starting with "--" are split, at the first '=': "--screenshot=a=b.png" gives
    // value "a=b.png". An unknown "--x=1" is kept whole, since arg rather than name is pushed.
    if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    if (name == "--install-dir") target = &options.InstallDir;
    else if (name == "--dialog-log") target = &options.DialogLog;
    else if (name == "--screenshot") target = &options.Screenshot;
    else if (name == "--auto-answer") target = &answer;
    if (target == nullptr) {
      options.Arguments.push_back(arg);
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        options.Error = "The option " + name + " needs a value.";
        continue;
      }
      // The next argument is taken even when it looks like a flag: "--install-dir
      // --quit-after-show" sets InstallDir to "--quit-after-show".
      value = args[++i];
    }
    *target = value;
    // --auto-answer goes into a local string first so that the word can be parsed; a bad word
    // leaves AutoAnswer as it was.
    if (target == &answer) {
      TAutoAnswer parsed;
      if (ParseAutoAnswer(answer, parsed)) options.AutoAnswer = parsed;
      else options.Error = "The option --auto-answer takes ok, yes, no or cancel, not \"" + answer + "\".";
    }
  }
  return options;
}

}  // namespace lumora::ui
