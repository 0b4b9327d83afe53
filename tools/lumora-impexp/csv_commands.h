#pragma once
// The delimited-text commands of lumora-impexp (see impexp_tool.h):
//
//   lumora-impexp csv-import --global G --db D [--sep comma|tab|X]
//                            [--delim '"'] [--error-file F] [--annotate]
//                            [--locale L] FILE
//       the Import/Export dialog's "Delimited" import of FILE into the
//       references of the user database D (names in the first record; a
//       "REF_ID" column skipped, the file left as it is); dates and numbers
//       in the forms of --locale (default en_US). Prints {"code", "message",
//       "lines_read", "appended", "record_errors", "error_line",
//       "error_field", "log"}; a run that ends with a code other than 0 still
//       exits 0 (the code says how it went).
//   lumora-impexp csv-export --db D [--sep comma|tab]
//                            [--delimit-mode as-needed|always|non-numbers|never]
//                            -o FILE
//       the "Delimited" export of every reference of D in Ref_ID order, a
//       first line of names; under tab a FILE ending ".csv" is written
//       ending ".txt". Prints {"code", "records", "file"}.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumora::tools {

// Bad arguments of these commands: exit status 2.
class CsvUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsCsvCommand(const std::string& command);
// args: the arguments after the command's name.
nlohmann::ordered_json CsvCommand(const std::string& command, const std::vector<std::string>& args);

}  // namespace lumora::tools
