/*
 * Turns a grid's visible columns and rows into an ExportTable of texts, then writes that table as
 * an HTML page, CSV or SpreadsheetML. GridTable gets each cell's text through DatasetRows::Text,
 * which may read and evict pages, and for a selection export finds each selected bookmark's row by
 * loading pages until it appears. The three writers only escape and join the captions and rows.
 */
#include "platform/ui/model/grid/grid_export.h"

#include <cstdlib>

#include "platform/data/dataset/dataset.h"
#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/grid/dataset_rows.h"
#include "platform/sys/html_escape.h"

namespace lumora::ui {

namespace {

std::vector<std::string> RowTexts(const ColumnSet& columns, const std::vector<int>& visible, DatasetRows& rows,
                                  int row) {
  std::vector<std::string> texts;
  for (int c : visible) {
    const GridColumn& column = columns.At(c);
    // A column with no field name exports as an empty cell.
    texts.push_back(column.fieldName.empty() ? std::string() : rows.Text(row, column.fieldName));
  }
  return texts;
}

bool LooksNumeric(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod must consume the whole text, e.g. "-5" is numeric while "-A1" and "=1" are not.
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

std::string XmlEscape(const std::string& text, bool keepBreaks) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // CR is dropped; with keepBreaks a line feed becomes a character reference so it survives
      // inside attribute values and cell data.
      case '\r': break;
      case '\n': out += keepBreaks ? "&#10;" : "\n"; break;
      default:
        // Control characters other than tab and line breaks are not XML.
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t') break;
        out += ch;
    }
  }
  return out;
}

}  // namespace

ExportTable GridTable(const ColumnSet& columns, DatasetRows& rows, bool selectedOnly) {
  ExportTable table;
  std::vector<int> visible = columns.VisibleColumns();
  for (int c : visible) table.captions.push_back(columns.At(c).caption);
  if (selectedOnly) {
    for (const auto& bookmark : rows.Selection()) {
      int row = rows.RowOf(bookmark);
      // A selected row whose page is not cached is sought by touching the first row of each page
      // in turn, which reads that page, until its bookmark turns up; a bookmark never found adds
      // no row.
      if (row < 0) {
        rows.LoadAll();
        // Rows further on are read by their page when asked.
        for (int r = 0; r < rows.RowCount() && row < 0; r += DatasetRows::kPageRows) {
          rows.Bookmark(r);
          row = rows.RowOf(bookmark);
        }
      }
      if (row >= 0) table.rows.push_back(RowTexts(columns, visible, rows, row));
    }
  } else {
    rows.LoadAll();
    int n = rows.RowCount();
    for (int r = 0; r < n; ++r) table.rows.push_back(RowTexts(columns, visible, rows, r));
  }
  return table;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  // at runs one past the end so the last segment is flushed, e.g. "a\r\nb" gives "a", an empty
  // segment, "<br>" and "b", that is "a<br>b".
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != '\r' && text[at] != '\n') continue;
    out += sys::EscapeHtml(std::string_view(text).substr(start, at - start));
    if (at < text.size() && text[at] == '\n') out += "<br>";
    start = at + 1;
  }
  return out;
}

std::string ExportHtml(const ExportTable& table, const std::string& title) {
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscape(title) + "</title>\n</head>\n"
      "<body>\n<table border=\"1\">\n<tr>";
  for (const auto& caption : table.captions) out += "<th>" + HtmlEscape(caption) + "</th>";
  out += "</tr>\n";
  for (const auto& row : table.rows) {
    out += "<tr>";
    for (const auto& cell : row) out += "<td>" + HtmlEscape(cell) + "</td>";
    out += "</tr>\n";
  }
  out += "</table>\n</body>\n</html>\n";
  return out;
}

std::string ExportCsv(const ExportTable& table) {
  auto cell = [](const std::string& text) {
    std::string value = text;
    // The apostrophe is added before the quoting test, so "-x,y" becomes '-x,y and is then quoted;
    // a number such as -5 keeps its sign with no prefix.
    if (!value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos &&
        !LooksNumeric(value))
      value.insert(value.begin(), '\'');
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char ch : value) {
      // Embedded quotes are doubled inside a quoted cell.
      if (ch == '"') quoted += '"';
      quoted += ch;
    }
    return quoted + '"';
  };
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) out += ',';
      out += cell(cells[i]);
    }
    out += "\r\n";
  };
  line(table.captions);
  for (const auto& row : table.rows) line(row);
  return out;
}

std::string ExportSpreadsheetXml(const ExportTable& table, const std::string& sheetName) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
      "<Worksheet ss:Name=\"" + XmlEscape(sheetName, true) + "\">\n<Table>\n";
  // Every cell, captions included, is written as a String cell of escaped text, line feeds kept as
  // references.
  auto row = [&](const std::vector<std::string>& cells) {
    out += "<Row>";
    for (const auto& c : cells) out += "<Cell><Data ss:Type=\"String\">" + XmlEscape(c, true) + "</Data></Cell>";
    out += "</Row>\n";
  };
  row(table.captions);
  for (const auto& r : table.rows) row(r);
  out += "</Table>\n</Worksheet>\n</Workbook>\n";
  return out;
}

}  // namespace lumora::ui
