#pragma once
// The compile commands of lumora-impexp:
//   compile --db D --global G --composition F --settings NAME (--rtf|--htm)
//           [-o FILE] [--rows a,b]
//       compiles composition F with the settings file G/NAME.lcs into the
//       installation's Temp/ (G's parent), as the Compile tab does, and
//       copies the manuscript to FILE; --rows: the outline rows selected
//       for "Selected in outline".
//   lcs read FILE          the 68 settings of a file and the numeric keys
//                          it could not read
//   lcs write FILE [--from OTHER] [--set "key=value"]...
//                          the settings (the defaults, or OTHER's) with the
//                          given lines applied, written to FILE
//   draft generate --db D --composition F [--mode All|"All Exportable"|
//                  "All UnExportable"|Selected] [--rows a,b] -o FILE.rtf
//   draft save --db D --in FILE.rtf --notes a,b
//       the draft document as RTF with its note list, and that document's
//       notes written back between their markers.
// JSON out; a usage error exits 2, any other error 1 with its message.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lumora::tools {

bool IsCompileCommand(const std::string& command);
// args[0] is the command.
nlohmann::ordered_json CompileCommand(const std::vector<std::string>& args);

}  // namespace lumora::tools
