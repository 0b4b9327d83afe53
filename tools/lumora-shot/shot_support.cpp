/*
 * Keeps the text of the last prompt logged in one function-local string. The log from
 * ShotPromptLog writes that string, and RequireDataModule reads it, so a data module that fails to
 * be created reports the prompt shown just before the failure.
 */
#include "tools/lumora-shot/shot_support.h"

#include <stdexcept>

#include "platform/sys/install_paths.h"

namespace {

std::string& LastPrompt() {
  static std::string text;
  return text;
}

}  // namespace

std::string ShotDatabasePassword(const lumora::sys::InstallPaths& paths) {
  return lumora::core::ReadDatabaseSecret(lumora::core::DatabaseSecretSourcesFor(paths));
}

std::function<void(const std::string&)> ShotPromptLog() {
  // A line is kind, caption, text, buttons and answer, separated by tabs.
  return [](const std::string& line) {
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    const std::size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
    // The text is the third field, between the second and third tabs. For "warn\tTitle\tNo
    // file\tOK\tOK", a=4, b=10 and c=18, so substr(11, 7) gives "No file". With fewer than two
    // tabs, the whole line is kept. With no third tab, the text runs to the end.
    LastPrompt() = b == std::string::npos ? line : line.substr(b + 1, c == std::string::npos ? c : c - b - 1);
  };
}

void RequireDataModule(bool created) {
  if (!created) throw std::runtime_error("the installation's databases cannot be opened: " + LastPrompt());
}
