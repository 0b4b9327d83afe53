#pragma once
// The export commands of lumora-impexp (see impexp_tool.h): the tagged-text
// export and the handheld exchange file, on a user database.
//
//   export --db D --format NAME [--ids 1,2,...|--sql "select bib.* ..."]
//          [--keywords K] [--exclude "Label,..."] [--stop-after N]
//          [--encoding utf-8|windows-1252] [--global G] [--locale L]
//          [--vocab-dir V] -o FILE
//   export --db D --global G --format rtf|html|bibtex [--style NAME]
//          [--ids ...|--sql ...] [--summary] [--stop-after N] [--locale L]
//          [--vocab-dir V] -o FILE
//   handheld-export --db D [--ids ...|--sql ...] [--encoding E] -o PATH
//   handheld-import --global G --db D [--overwrite] [--locale L] FILE
//
// The list the export walks: --ids in the order given, the rows of --sql
// (their Ref_ID column) in its order, else every reference outside the
// recycle bin in Ref_ID order. With --global the records are read through
// the data module's scan table, as the desktop program reads them;
// without it through a table opened on D's bib. Dates are shown in the
// short date form of --locale (default en_US).
//
// The formatted exports (rtf, html, bibtex) format through the desktop
// program's citation engine over the data module of G and D: --style names
// the output style of rtf and html ("BibTeX -- LaTeX", the tagged page's
// name, is the same as bibtex, which always uses "BibTeX for HTML");
// --summary adds the HTML page's citation summary. The RTF header is
// "preview_rtf_header.txt" of G (written with the default lines when
// missing). The engine's error lines come back as "errors".

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumora::tools {

// Bad arguments of these commands: exit status 2.
class ExportUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A run that stopped: result on standard output, the error on standard
// error, exit status 1.
class ExportRunError : public std::runtime_error {
 public:
  ExportRunError(const std::string& what, nlohmann::ordered_json result)
      : std::runtime_error(what), result(std::move(result)) {}
  nlohmann::ordered_json result;
};

struct ExportArguments {
  std::map<std::string, std::string> options;  // "--db", "-o", ...; flags as "1"
  std::vector<std::string> files;
};

bool IsExportCommand(const std::string& command);
// Runs export, handheld-export or handheld-import.
nlohmann::ordered_json ExportCommand(const std::string& command, const ExportArguments& a);

}  // namespace lumora::tools
