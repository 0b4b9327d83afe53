#pragma once
// The composition commands of lumora-impexp, on a user database (--db)
// through the headless data module, for the composition --composition F:
//   outline [--tree [--text]]      the outline as rows, or as an indented
//                                  tree; rows it cannot place are listed
//   outline add-notes --notes a,b [--after ROW] [--again]
//   outline drop --onto ROW --rows a,b
//   outline remove|delete --rows a,b
//   outline left|right --row ROW
//   chapters list|new --name N|rename --from A --to B|delete --name N
//   sugread drop --refs a,b [--again]
//   glossary drop --categories a,b
//   quickadd --title T [--after ROW]
// --again answers Yes to "already added" questions (else No). A refusal is
// an error (exit 1) and changes nothing.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lumora::tools {

bool IsCompositionCommand(const std::string& command);
// args[0] is the command.
nlohmann::ordered_json CompositionCommand(const std::vector<std::string>& args);

}  // namespace lumora::tools
