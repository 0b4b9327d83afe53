#pragma once
// Case-insensitive advanced searches: the LIKE conditions of a statement
// made to compare upper-cased texts, as the setting "advanced srch case
// insensitive" asks.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {
class InstallPaths;
}

namespace lumora::references {

// The field list file of a table: "global\fldFldName.txt" for bib,
// "global\noteFldName.txt", "global\taskFldName.txt",
// "global\chartFldName.txt", "global\catFldName.txt" for note, task, chart
// and category; "" for any other table.
std::string CaseInsensitiveFieldFile(std::string_view tableName);

// The pure core: for each field f in order, every "f LIKE " (without regard
// to case, f a whole name: the character before it is no letter, digit,
// "_", "." or byte from 0x80 up) becomes "UPPER(f) LIKE "; then every
// quoted pattern with "%" at its start or end is wrapped in UPPER( ), so
// '%abc%' reads UPPER('%abc%'), and 'abc%' UPPER('abc%').
std::string makeSqlCaseIns(std::string_view statement, const std::vector<std::string>& fields);

// statement unchanged when caseInsensitive is off; else the core over the
// table's field list read through paths (a missing list uses no field).
std::string makeSqlCaseIns(std::string_view statement, std::string_view tableName, bool caseInsensitive,
                           const sys::InstallPaths& paths);

}  // namespace lumora::references
