/*
 * Reads and writes the line-based *.filter format. SourceReader walks the text one line at a time
 * and collects the head fields and each [Sub-filter] block's fields into string maps. It joins "|
 * " lines onto the field whose value was empty, then hands the maps to SetFilterField and
 * SetSubFilterField. WriteFilterSource goes the other way, through FilterToRows and WriteField: it
 * quotes values with outer blanks or outer quotes and spreads values with line breaks over "| "
 * lines, so reading the output gives the values back. A SourceReader keeps the state of one read.
 */
#include "app/importexport/filter_source.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "app/importexport/table_fields.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {

namespace {

constexpr std::string_view kSubFilterLine = "[Sub-filter]";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool Contains(const std::vector<std::string>& list, std::string_view s) {
  for (const std::string& item : list)
    if (item == s) return true;
  return false;
}

// Each CR, LF or CR LF ends a line. A break at the end yields a final empty line, so "a\r\nb\n"
// gives "a", "b" and "". Empty input gives one empty line.
std::vector<std::string> SplitBreaks(std::string_view value) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = value.find_first_of("\r\n", pos);
    lines.emplace_back(value.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (value[end] == '\r' && pos < value.size() && value[pos] == '\n') ++pos;
  }
  return lines;
}

void WriteField(std::string& out, std::string_view field, std::string_view value) {
  out.append(field);
  out += ':';
  // An empty line of the value is written as a bare "|"; the reader strips at most one blank after
  // "|", so lines with leading blanks survive.
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    out += '\n';
    for (const std::string& line : SplitBreaks(value)) {
      out += line.empty() ? "|" : "| " + line;
      out += '\n';
    }
    return;
  }
  if (!value.empty()) {
    const bool outerBlank = IsBlank(value.front()) || IsBlank(value.back());
    // A value such as "x" with its own quotes would lose them on reading, so it gets a second
    // pair. An empty value is written as the field name alone and reads back empty.
    const bool looksQuoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    out += ' ';
    if (outerBlank || looksQuoted) {
      out += '"';
      out.append(value);
      out += '"';
    } else {
      out.append(value);
    }
  }
  out += '\n';
}

class SourceReader {
 public:
  explicit SourceReader(std::string_view path) : path_(path) {}

  [[noreturn]] void Fault(std::size_t line, const std::string& what) const {
    throw FilterSourceError(path_ + ":" + std::to_string(line) + ": " + what);
  }

  FilterDef Read(std::string_view text) {
    // A UTF-8 byte order mark at the start is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    std::string* multi = nullptr;  // the value being continued by "| " lines
    bool multiStarted = false;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      ++lineNo;
      // Only a CR directly before the LF is removed; any other CR is refused below, since
      // multi-line values are carried only by "| " lines.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!sys::IsWellFormedUtf8(line)) Fault(lineNo, "the line is not UTF-8 text");
      if (line.find('\r') != std::string_view::npos) Fault(lineNo, "a carriage return inside the line");
      // Tested before trimming, so "|" must stand in the first column. The first continuation line
      // adds no break and later ones are joined with CR LF, so "| a", "|", "| b" give
      // "a\r\n\r\nb".
      if (!line.empty() && line.front() == '|') {
        if (!multi) Fault(lineNo, "a \"| \" line that follows no field");
        std::string_view rest = line.substr(1);
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (multiStarted) *multi += "\r\n";
        multi->append(rest);
        multiStarted = true;
        continue;
      }
      // Any other line ends the continuation, blank and comment lines included, so a "| " line
      // after a comment is a fault.
      multi = nullptr;
      const std::string_view trimmed = TrimBlanks(line);
      if (trimmed.empty() || trimmed.front() == '#') continue;
      // Each [Sub-filter] line opens a new field map and resets the duplicate check. inSub_ never
      // goes back to false, so head fields must all come before the first sub-filter.
      if (trimmed == kSubFilterLine) {
        inSub_ = true;
        subs_.emplace_back();
        seen_.clear();
        continue;
      }
      if (trimmed.front() == '[') Fault(lineNo, "unknown section " + std::string(trimmed));
      // The first colon splits the line, so values may hold colons.
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) Fault(lineNo, "a line that is neither \"Field: value\" nor a comment");
      const std::string field(TrimBlanks(line.substr(0, colon)));
      const auto& known = inSub_ ? ImpFilterFields() : ImpTypeFields();
      // A sub-filter's Imp_type is refused because it is always taken from the head.
      if (!Contains(known, field) || (inSub_ && field == "Imp_type"))
        Fault(lineNo, "unknown field \"" + field + "\"" + (inSub_ ? " of a sub-filter" : " of a filter"));
      if (!seen_.insert(field).second) Fault(lineNo, "the field \"" + field + "\" is given twice");
      std::string_view value = TrimBlanks(line.substr(colon + 1));
      // One pair of outer quotes is removed after trimming, undoing WriteField's quoting.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      std::map<std::string, std::string>& values = inSub_ ? subs_.back() : head_;
      std::string& slot = values[field];
      slot.assign(value);
      // Only an empty value can be continued; multiStarted is false, so the first "| " line adds
      // no break.
      if (value.empty()) {
        multi = &slot;
        multiStarted = false;
      }
    }
    auto name = head_.find("Imp_type");
    if (name == head_.end() || name->second.empty()) Fault(lineNo, "the filter has no Imp_type");

    FilterDef filter;
    // The fields go in map order, that is field name order. Every name was already checked against
    // the known lists, so the results of the setters are not looked at.
    for (const auto& [field, value] : head_) SetFilterField(filter, field, value);
    for (const auto& values : subs_) {
      SubFilterDef sub;
      // Each sub-filter takes the filter's name before its own fields are set.
      sub.impType = filter.impType;
      for (const auto& [field, value] : values) SetSubFilterField(sub, field, value);
      filter.subFilters.push_back(std::move(sub));
    }
    return filter;
  }

 private:
  std::string path_;
  bool inSub_ = false;
  std::set<std::string> seen_;
  std::map<std::string, std::string> head_;
  std::vector<std::map<std::string, std::string>> subs_;
};

}  // namespace

FilterDef ReadFilterSource(std::string_view text, std::string_view path) { return SourceReader(path).Read(text); }

// A read failure becomes a FilterSourceError that carries the strerror text.
FilterDef LoadFilterSourceFile(const std::string& path) {
  std::string bytes;
  if (!sys::ReadFileBytes(path, bytes))
    throw FilterSourceError("The file \"" + path + "\" cannot be read: " + std::strerror(errno));
  return ReadFilterSource(bytes, path);
}

std::string WriteFilterSource(const FilterDef& filter) {
  // FilterToRows raises CodeStringError before any text is built. The sub loop starts at 1 and
  // leaves out each sub row's first field; the reader fills a sub-filter's Imp_type from the head.
  const RowGroup rows = FilterToRows(filter, ImpTypeFields(), ImpFilterFields());
  std::string out;
  for (std::size_t i = 0; i < rows.head.size(); ++i) WriteField(out, ImpTypeFields()[i], rows.head[i]);
  for (const Row& sub : rows.subs) {
    out += '\n';
    out += kSubFilterLine;
    out += '\n';
    for (std::size_t i = 1; i < sub.size(); ++i) WriteField(out, ImpFilterFields()[i], sub[i]);
  }
  return out;
}

}  // namespace lumora::importexport
