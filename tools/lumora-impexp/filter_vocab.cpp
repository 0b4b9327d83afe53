/*
 * Checks import filter source files against the vocabulary folder. Each sub-filter's reference
 * type needs its label file, and each mapped field and parse-sequence piece must be a line of
 * import/Generic.txt, compared case-insensitively. The default reference type must also match a
 * sub-filter. The first fault throws FilterVocabularyError as "path:line: message", with the line
 * found by SourceLines in the file's raw text. Generic.txt is read once, its UTF-8 byte order mark
 * stripped, and reused for every file.
 */
#include "tools/lumora-impexp/filter_vocab.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "app/importexport/filter_def.h"
#include "app/importexport/filter_source.h"
#include "platform/sys/text_file.h"

namespace lumora::tools {

namespace {

using importexport::FilterDef;

// Splits on '\n' and drops one trailing '\r' per line, and a final newline adds no empty line. So
// "a\r\nb\n" gives {"a","b"}, "\n\n" gives {"",""} and "" gives {}.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

// Compares byte by byte with std::tolower, so only single-byte letters fold. Strings of different
// lengths never match.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool Known(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (SameIgnoringCase(n, name)) return true;
  return false;
}

// The line numbers (from 1) of a filter source file's fields: the filter's
// own, and per sub-filter, so a fault can name the line it stands on.
class SourceLines {
 public:
  // subs_[0] holds the filter's own fields, and each "[Sub-filter]" line opens the next list. A
  // field is the text before the first ':', and lines starting with '|' or '#', or without a
  // colon, are skipped.
  explicit SourceLines(const std::vector<std::string>& lines) {
    subs_.emplace_back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind("[Sub-filter]", 0) == 0) {
        subs_.emplace_back();
        continue;
      }
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos || line.empty() || line[0] == '|' || line[0] == '#') continue;
      subs_.back().emplace_back(line.substr(0, colon), i + 1);
    }
  }
  // The line of field in the filter (sub == -1) or in sub-filter sub.
  std::size_t Of(int sub, std::string_view field) const {
    const auto& fields = subs_.at(static_cast<std::size_t>(sub + 1));
    for (const auto& [name, line] : fields)
      if (name == field) return line;
    return 1;
  }

 private:
  // One list per section, in file order, of (field name, line counted from 1).
  std::vector<std::vector<std::pair<std::string, std::size_t>>> subs_;
};

}  // namespace

void CheckFilterVocabulary(const std::vector<std::string>& filterFiles, const std::string& vocabDir) {
  const std::string dir = vocabDir + "/import/";
  std::string bytes;
  if (!sys::ReadFileBytes(dir + "Generic.txt", bytes))
    throw FilterVocabularyError(dir + "Generic.txt: the vocabulary file cannot be read: " + std::strerror(errno));
  std::vector<std::string> generic = Lines(bytes);
  // Only the first line can carry the three-byte marker, and removing it lets that first name
  // compare equal.
  if (!generic.empty() && generic.front().rfind("\xEF\xBB\xBF", 0) == 0) generic.front().erase(0, 3);

  for (const std::string& path : filterFiles) {
    // The file is parsed by LoadFilterSourceFile and then read again as raw text, only to find
    // line numbers.
    const FilterDef filter = importexport::LoadFilterSourceFile(path);
    std::string text;
    sys::ReadFileBytes(path, text);
    const SourceLines lines(Lines(text));
    // Throws at once, so each call reports only its first fault. Sub -1 looks among the filter's
    // own fields.
    auto fault = [&](int sub, std::string_view field, const std::string& what) {
      throw FilterVocabularyError(path + ":" + std::to_string(lines.Of(sub, field)) + ": " + what);
    };
    bool defaultFound = false;
    for (std::size_t s = 0; s < filter.subFilters.size(); ++s) {
      const auto& sub = filter.subFilters[s];
      const int index = static_cast<int>(s);
      // defaultFound accumulates across all sub-filters and is checked only after the loop.
      defaultFound = defaultFound || sub.refType == filter.defRefType;
      // Generic needs no label file of its own, while any other type needs import/<type>.txt.
      if (sub.refType != "Generic" && !std::filesystem::is_regular_file(dir + sub.refType + ".txt"))
        fault(index, "Ref_type",
              "the reference type \"" + sub.refType + "\" has no label file \"" + dir + sub.refType + ".txt\"");
      for (const auto& m : sub.codes.fieldMap)
        if (!Known(generic, m.field))
          fault(index, "filterDetail", "the field \"" + m.field + "\" of the sub-filter \"" + sub.refType +
                                           "\" is not a line of \"" + dir + "Generic.txt\"");
      for (const auto& key : sub.codes.complex)
        for (const auto& item : key.items)
          if (item.name != "Excluded Text" && !Known(generic, item.name))
            fault(index, "filterDetail", "the piece \"" + item.name + "\" of the parse sequence of \"" + key.key +
                                             "\" is not a line of \"" + dir + "Generic.txt\"");
    }
    // This fault is placed on the defRefType line of the filter's own part.
    if (!defaultFound)
      fault(-1, "defRefType", "the default reference type \"" + filter.defRefType + "\" names no sub-filter of \"" +
                                  filter.impType + "\"");
  }
}

}  // namespace lumora::tools
