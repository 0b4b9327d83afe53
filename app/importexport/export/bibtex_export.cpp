/*
 * Builds the BibTeX export from the HTML export in the BibTeX style: the page is made in memory,
 * converted to text, tidied line by line by BibTeXLines (with brace repair by BalanceBraces), then
 * written as UTF-8 with CR LF endings. If the style is missing, only the report flag is set.
 */
#include "app/importexport/export/bibtex_export.h"

#include <cctype>
#include <vector>

#include "app/citation/formatting_engine.h"
#include "app/citation/stores.h"
#include "app/importexport/export/export_file.h"
#include "app/importexport/export/html_text.h"
#include "platform/sys/disk_names.h"

namespace lumora::importexport {

namespace {

// Only blanks, tabs and CR are trimmed; LF never reaches here because lines are split on it.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool IsFieldNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
}

// A field line "name = {value}" with an optional trailing ",": its parts;
// false for any other line.
bool SplitFieldLine(std::string_view line, std::string_view& name, std::string_view& value, bool& comma) {
  // The first "=" separates name and value, so a value may itself contain "=". Example: "  title =
  // {A {B}}," gives the name "title", the value "A {B}" and comma true.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  name = TrimBlanks(line.substr(0, eq));
  // A name must start with a letter and contain only letters, digits, "_", "-", ":" and "."; any
  // other line is kept as it stands.
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (const char c : name)
    if (!IsFieldNameChar(c)) return false;
  std::string_view rest = TrimBlanks(line.substr(eq + 1));
  comma = !rest.empty() && rest.back() == ',';
  if (comma) rest = TrimBlanks(rest.substr(0, rest.size() - 1));
  // The value must be wrapped in braces after the comma is removed; "{}" gives an empty value.
  if (rest.size() < 2 || rest.front() != '{' || rest.back() != '}') return false;
  value = rest.substr(1, rest.size() - 2);
  return true;
}

}  // namespace

std::string BalanceBraces(std::string_view value) {
  // Opening braces go on a stack and each "}" pops one; a "}" with an empty stack, and every "{"
  // still open at the end, is dropped. Example: "a}b{c" loses both braces and becomes "abc".
  std::vector<bool> drop(value.size(), false);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '{') {
      open.push_back(i);
    } else if (value[i] == '}') {
      if (open.empty())
        drop[i] = true;
      else
        open.pop_back();
    }
  }
  for (const std::size_t i : open) drop[i] = true;
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i)
    if (!drop[i]) out.push_back(value[i]);
  return out;
}

std::vector<std::string> BibTeXLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = text.find('\n');
  // The first line is the page's heading.
  at = at == std::string_view::npos ? text.size() : at + 1;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimBlanks(text.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    std::string_view name, value;
    bool comma = false;
    if (line.front() == '@') {
      // Each "@" line begins a record; every record after the first is preceded by one empty line.
      if (!lines.empty()) lines.emplace_back();
      lines.emplace_back(line);
    } else if (SplitFieldLine(line, name, value, comma)) {
      const std::string balanced = BalanceBraces(value);
      // A field the reference does not fill (the templates write the names
      // and the year always) is no line of the record.
      if (TrimBlanks(balanced).empty()) continue;
      // A value that balancing empties, such as "}", also drops the line; the comma is kept
      // exactly as it was found.
      lines.push_back("  " + std::string(name) + " = {" + balanced + "}" + (comma ? "," : ""));
    } else {
      lines.emplace_back(line);
    }
  }
  return lines;
}

BibTeXExportReport expSaveBibTeX(const std::string& path, Selection& selection, const ExportFormatter& formatter,
                                 RunObserver& observer) {
  BibTeXExportReport report;
  // A styleExists callback, when given, replaces the lookup in the engine's style table.
  const bool exists = formatter.styleExists ? formatter.styleExists(kBibTeXStyle)
                                            : formatter.engine.Styles().FindStyle(kBibTeXStyle);
  if (!exists) {
    report.styleMissing = true;
    return report;
  }
  FormattedExportRequest request;
  request.style = std::string(kBibTeXStyle);
  request.path = path;
  request.summary = false;
  // Each record on lines of its own, whatever the HTML export's separator
  // setting says (without one the records would run together).
  request.separator = "<p>";
  std::vector<std::string> html;
  // Only the base part of the report is assigned, so styleMissing stays false.
  static_cast<FormattedExportReport&>(report) = HtmlExportLines(request, selection, formatter, observer, html);
  std::string page;
  for (const std::string& line : html) page += line + "\n";
  const std::vector<std::string> lines = BibTeXLines(HtmlToText(page));
  // With UTF-8, ExportFileBytes never changes report.unencodable.
  SaveExportFile(sys::NormalizePathDelimiters(path), ExportFileBytes(lines, ExportEncoding::kUtf8, report.unencodable));
  return report;
}

}  // namespace lumora::importexport
