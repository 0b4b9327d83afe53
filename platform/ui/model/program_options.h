#pragma once
// The flags every window program takes besides its own arguments, so that
// acceptance checks can run the real programs headless:
//   --install-dir DIR     the installation folder (instead of the program's)
//   --dialog-log FILE     write every prompt to FILE, one line each
//   --auto-answer WORD    answer every prompt: ok, yes, no or cancel
//   --screenshot FILE     write a PNG of the main window once it is shown
//   --quit-after-show     leave once the main window has been shown
// Each takes "--flag value" or "--flag=value". Everything else is kept, in
// order, as the program's arguments.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::ui {

struct TProgramOptions {
  std::string InstallDir;
  std::string DialogLog;
  std::optional<TAutoAnswer> AutoAnswer;
  std::string Screenshot;
  bool QuitAfterShow = false;
  std::vector<std::string> Arguments;
  std::string Error;  // a flag without its value, an unknown answer word
};

TProgramOptions ParseProgramOptions(const std::vector<std::string>& args);

}  // namespace lumora::ui
