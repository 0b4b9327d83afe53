/*
 * Gives the references window's commands their go or no-go answers. These are a message when Empty
 * Recycle Bin is used outside the recycle list, a program start or options prompt for a configured
 * program, and a refusal when importing into a smart collection.
 */
#include "app/references/statements/command_preconditions.h"

#include "app/references/statements/current_table_statements.h"
#include "platform/sys/shell.h"

namespace lumora::references {

std::string emptyRecycleBinMessage(std::string_view listStatement) {
  if (listStatement.find(kRecycledReferencesStatement) != std::string_view::npos) return {};
  if (listStatement.find("select bib_del.") != std::string_view::npos) return {};
  return kGoToRecycleBinMessage;
}

TProgramCommand runConfiguredProgram(const std::optional<std::string>& setting, bool browser, sys::IShell& shell,
                                     std::string& message) {
  message.clear();
  // A missing key does nothing and leaves message empty.
  if (!setting) return TProgramCommand::Nothing;
  const std::vector<std::string> argv = sys::SplitCommandLine(*setting);
  // A setting that splits into no words asks for Options with the browser or word-processor
  // message.
  if (argv.empty()) {
    message = browser ? kNoBrowserMessage : kNoWordProcessorMessage;
    return TProgramCommand::AskOptions;
  }
  shell.startProgram(argv, "");
  return TProgramCommand::Started;
}

std::string importRefusal(std::string_view fldSearch) {
  return fldSearch == "T" ? kSmartCollectionImportMessage : "";
}

}  // namespace lumora::references
