#pragma once
// The report designer's data preparation for the references list: the
// statement a layout's list dataset runs, the database it runs on and the
// message shown first, and the path of a layout file.

#include <string>
#include <string_view>

namespace lumora::references {

struct TReportData {
  std::string Statement;
  std::string Database;  // "Database_data" when a full-text list moves to the whole database, else ""
  std::string Message;   // shown before the report runs, or ""
};
// listIsTable: the list shows the whole table; groupName: ReportGroupName;
// listStatement: the list's statement; layoutOrder: the layout dataset's
// own statement (its " ORDER BY" part is kept for query lists).
TReportData reportStatement(bool listIsTable, std::string_view groupName, std::string_view listStatement, int folderId,
                            std::string_view layoutOrder);

// programFolder + "Reports\References\" + name + ".QR2" (with the path
// separator of this system).
std::string reportLayoutPath(std::string_view programFolder, std::string_view name);
// "File \"" + path + "\" does not exist."
std::string reportMissingMessage(std::string_view path);

}  // namespace lumora::references
