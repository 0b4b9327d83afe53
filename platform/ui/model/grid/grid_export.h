#pragma once
// Exports of a grid: the visible columns in display order, and either every
// row or the selected ones in selection order.
//
// | form              | cells                                             |
// |-------------------|---------------------------------------------------|
// | HTML table        | every text escaped (& < > " ')                    |
// | CSV (UTF-8)       | RFC 4180: "," separated, CR LF, quoted when a text |
// |                   | holds a comma, quote or line break; a text that a |
// |                   | spreadsheet would take as a formula (=, +, -, @,  |
// |                   | tab, CR first, and not a number) gets a leading ' |
// | SpreadsheetML 2003| XML; every cell of type String, so never a formula|

#include <string>
#include <vector>

namespace lumora::ui {

class ColumnSet;
class DatasetRows;

struct ExportTable {
  std::vector<std::string> captions;
  std::vector<std::vector<std::string>> rows;
};

ExportTable GridTable(const ColumnSet& columns, DatasetRows& rows, bool selectedOnly);

// Text for an HTML table cell: escaped, each line break as <br>, CR dropped.
std::string HtmlEscape(const std::string& text);
std::string ExportHtml(const ExportTable& table, const std::string& title = {});
std::string ExportCsv(const ExportTable& table);
std::string ExportSpreadsheetXml(const ExportTable& table, const std::string& sheetName = "Sheet1");

}  // namespace lumora::ui
