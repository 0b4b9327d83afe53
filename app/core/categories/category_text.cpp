/*
 * Provides pure string functions over a record's "; "-separated Categories text.
 * SplitCategoryNames is the base that the rewrite, colour-mark and link functions all build on,
 * and each maps between the blank and "_" forms of a name as it needs. No dataset or UI state is
 * touched; HTML escaping and SQL quoting come from helper libraries.
 */
#include "app/core/categories/category_text.h"

#include <algorithm>

#include "app/core/records/record_text.h"
#include "platform/data/utf8_text.h"
#include "platform/ui/model/grid/grid_export.h"

namespace lumora::core {

namespace {

constexpr std::string_view kSeparator = "; ";

std::string Replaced(std::string_view text, char from, char to) {
  std::string out(text);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

std::string PercentEncoded(std::string_view text) {
  // Every byte outside A–Z, a–z, 0–9 and "_-.~" becomes "%" plus two upper-case hex digits of its
  // high and low nibble. For example, "<" (0x3C) becomes "%3C".
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> SplitCategoryNames(std::string_view text) {
  std::vector<std::string> names;
  if (text.empty()) return names;
  // Only the exact two-byte "; " splits a name. "a; ; b" gives "a", "" and "b"; "a; " ends with an
  // empty name; "biology;chemistry" stays one name.
  for (;;) {
    const std::size_t at = text.find(kSeparator);
    names.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + kSeparator.size());
  }
  return names;
}

std::optional<std::string> RewriteCategoryName(std::string_view text, std::string_view oldName,
                                               std::string_view newName) {
  // Both sides are compared after Utf8UpperCase on the "_" form. For example, "BIOLOGY" in a text
  // matches oldName "biology".
  const std::string oldKey = Utf8UpperCase(Replaced(oldName, ' ', '_'));
  const std::string replacement = Replaced(newName, ' ', '_');
  bool matched = false;
  std::vector<std::string> kept;
  for (std::string& name : SplitCategoryNames(text)) {
    if (Utf8UpperCase(name) != oldKey) {
      kept.push_back(std::move(name));
      continue;
    }
    matched = true;
    // An empty newName drops the matched name. Rejoining the kept names rebuilds the separators,
    // so "Genetics; Cell_biology" minus "Cell biology" gives "Genetics" with no trailing "; ".
    if (!replacement.empty()) kept.push_back(replacement);
  }
  // A text with no match returns nullopt rather than an unchanged copy, so callers write only rows
  // that really change.
  if (!matched) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += kSeparator;
    out += kept[i];
  }
  return out;
}

bool CategoryTypeID(std::string_view catType, std::optional<int>& id) {
  static constexpr std::string_view kTypes[] = {"Topic Type", "Association Type", "Association Role Type",
                                                "Occurrence Type", "Scope"};
  if (catType.empty()) {
    id.reset();
    return true;
  }
  for (int i = 0; i < 5; ++i) {
    if (catType == kTypes[i]) {
      // The ID is the list position plus one; "Scope", at index 4, gives 5. Matching is exact and
      // case-sensitive.
      id = i + 1;
      return true;
    }
  }
  return false;
}

std::string CategoryColourMarks(std::string_view text, const std::vector<std::string>& names,
                                const std::vector<std::string>& marks) {
  std::vector<std::string> found;
  for (const std::string& name : SplitCategoryNames(text)) {
    // Names are matched in blank form against names, and the index picks the parallel mark. A name
    // whose index has no mark is skipped.
    const auto at = std::find(names.begin(), names.end(), Replaced(name, '_', ' '));
    if (at == names.end()) continue;
    const std::size_t index = static_cast<std::size_t>(at - names.begin());
    if (index >= marks.size()) continue;
    if (std::find(found.begin(), found.end(), marks[index]) == found.end()) found.push_back(marks[index]);
  }
  // Marks are sorted before they are lowered, so the order follows the marks as stored. "R", "B",
  // "R" give "br".
  std::sort(found.begin(), found.end());
  std::string out;
  for (const std::string& mark : found) out += Utf8LowerCase(mark);
  return out;
}

std::vector<std::string> CategoryLinkLines(std::string_view text) {
  std::vector<std::string> lines;
  // The whole text is turned to blank form before splitting. Each target turns blanks back into
  // "_", so "Home_Office" links to Home_Office and is labelled "Home Office".
  const std::vector<std::string> names = SplitCategoryNames(Replaced(text, '_', ' '));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& label = names[i];
    std::string line = "<font><a href=lumora://catname=" + PercentEncoded(Replaced(label, ' ', '_')) + ">" +
                       ui::HtmlEscape(label) + "</a></font>";
    if (i + 1 < names.size()) line += kSeparator;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string CategorySearchCondition(std::string_view name) {
  return "textSearch(" + QuotedLiteral(Replaced(name, ' ', '_')) + " IN Categories)";
}

}  // namespace lumora::core
