#pragma once
// lumora-refs commands of the analyzer, sort, filter and report texts:
//
//   lumora-refs analyze ITEM [--list STATEMENT --folder N] [--by-name] [--asc] [--db FOLDER]
//       the analyzer's count statement of ITEM ("Year", "Author" ...) over
//       all records, or over the list STATEMENT with ":Folder_ID" as N
//   lumora-refs sort LABEL[:asc|:desc]... --global DIR
//       the sort text of up to three levels (labels of fields.txt)
//   lumora-refs filter-add FIELD VALUE [--exact] [--to TEXT]
//   lumora-refs filter-add FIELD --range START END [--to TEXT]
//       the filter text with the condition added
//   lumora-refs report GROUP [--list STATEMENT --folder N] [--layout ORDER] [--db FOLDER]
//       the report list statement of a "Group By" layout (the whole
//       table without --list)
//
// A refused value prints its message on standard error with exit code 1.

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::references::tools {

bool IsStatementCommand(const std::vector<std::string>& args);
int RunStatementCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumora::references::tools
