/*
 * Builds the text the HTML formatter writes around the lines it copies: a paragraph cut into
 * output lines, the line written after each bibliography entry, and the bibliography block
 * assembled from the entries and separator it is given.
 */
#include "app/citation/manuscript/html_manuscript_text.h"

#include "app/citation/manuscript/rtf_manuscript_text.h"
#include "app/citation/option_codes.h"
#include "app/citation/temp_citations/temp_citation_syntax.h"

namespace lumora::citation {

namespace {

// Only blanks are trimmed; tabs stay.
std::string_view WithoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> WrapHtmlParagraph(std::string_view p) {
  std::vector<std::string> lines;
  while (p.size() > kHtmlLineLimit) {
    // Searching the first 99 bytes lets a blank at index 98 end a full 98-byte line; e.g. a
    // 150-byte paragraph whose last blank within those bytes is at 90 gives a 90-byte line and a
    // 59-byte rest.
    std::size_t cut = p.substr(0, kHtmlLineLimit + 1).rfind(' ');
    if (cut == std::string_view::npos) {
      cut = p.find(' ', kHtmlLineLimit);
      // No blank after the limit either: the rest is one word and becomes the last line whole.
      if (cut == std::string_view::npos) break;
    }
    // cut is 0 for a leading blank, which is dropped without adding an empty line.
    if (cut > 0) lines.emplace_back(p.substr(0, cut));
    p.remove_prefix(cut + 1);
  }
  lines.emplace_back(WithoutTrailingBlanks(p));
  return lines;
}

std::string HtmlEntrySeparator(const std::optional<std::string>& setting) {
  if (!setting) return {};
  return *setting == "new line" ? "<br clear=\"right\">" : "<p>";
}

std::vector<std::string> HtmlBibliographyBlock(const std::vector<std::string>& entries, const std::string& citMisc,
                                               const std::string& separator) {
  std::vector<std::string> lines;
  if (entries.empty()) return lines;
  std::string title = codeValue(citMisc, "bt");
  if (title.empty()) title = kDefaultBibliographyTitle;
  lines.push_back("<P>");
  lines.push_back(std::string(kHtmlRefStart) + " <b>" + title + "</b><p></p>");
  for (const std::string& entry : entries) {
    lines.push_back(entry);
    // The separator follows the last entry too; with no setting every entry is followed by an
    // empty line.
    lines.push_back(separator);
  }
  lines.push_back(std::string(kHtmlRefEnd));
  return lines;
}

}  // namespace lumora::citation
