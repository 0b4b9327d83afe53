/*
 * Builds the RTF written around copied lines: paragraphs cut into output lines, the document font
 * from the preview header with its font-table entry, and the bibliography block.
 */
#include "app/citation/manuscript/rtf_manuscript_text.h"

#include <algorithm>
#include <cctype>

#include "app/citation/bibliography_text.h"
#include "app/citation/option_codes.h"

namespace lumora::citation {

namespace {

bool IsCutMark(char c) { return c == '\\' || c == '{' || c == '}'; }

// The RTF font size (half points) of a "scanDoc font size" value: twice a
// whole number of points, 24 for anything else.
std::string HalfPoints(std::string_view points) {
  // One to four digits are doubled: "12" gives "24"; empty, longer or non-digit values such as
  // "12.5" give "24", and the length limit keeps stol in range.
  if (points.empty() || points.size() > 4) return "24";
  for (const char c : points) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return "24";
  }
  return std::to_string(2 * std::stol(std::string(points)));
}

// "Single", "1.5 Lines", "Double", "None" of the style editor in twips;
// any other value as it is.
std::string SpacingTwips(const std::string& code) {
  if (code.empty() || code == "0") return "240";
  if (code == "1") return "360";
  if (code == "2") return "480";
  if (code == "3") return "0";
  return code;
}

}  // namespace

std::vector<std::string> WrapRtfParagraph(std::string_view p) {
  std::vector<std::string> lines;
  while (p.size() > kRtfLineLimit) {
    const std::string_view stretch = p.substr(0, kRtfLineLimit);
    std::size_t cut = stretch.rfind(' ');
    // The line keeps the last blank within the limit and the next line starts after it.
    if (cut != std::string_view::npos) {
      lines.emplace_back(p.substr(0, cut + 1));
      p.remove_prefix(cut + 1);
      continue;
    }
    cut = kRtfLineLimit;
    while (cut > 0 && !IsCutMark(stretch[cut - 1])) --cut;
    if (cut > 1) {
      lines.emplace_back(p.substr(0, cut - 1));
      p.remove_prefix(cut - 1);
      continue;
    }
    // Nothing to cut at within the limit: the stretch stays whole up to the
    // next place where a cut is safe.
    std::size_t next = kRtfLineLimit;
    while (next < p.size() && p[next] != ' ' && !IsCutMark(p[next])) ++next;
    if (next >= p.size()) break;
    if (p[next] == ' ') ++next;
    lines.emplace_back(p.substr(0, next));
    p.remove_prefix(next);
  }
  // The rest always becomes a line, so an empty paragraph gives one empty line.
  lines.emplace_back(p);
  return lines;
}

bool DocumentFont::NeedsSwitch() const {
  if (!found) return false;
  long long value = 0;
  bool digits = false;
  for (const char c : charset) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    digits = true;
    // Only leading digits count and growth stops past a million: "0 " needs no switch, "134 "
    // does, and a set starting with a letter does not.
    if (value < 1000000) value = value * 10 + (c - '0');
  }
  return digits && value >= 2;
}

std::string DocumentFont::TableEntry() const { return "{\\f9999\\fcharset" + charset + name + ";}"; }

DocumentFont ReadDocumentFont(std::string_view header) {
  DocumentFont font;
  constexpr std::string_view kMarker = "{\\f3\\fnil";
  const std::size_t at = header.find(kMarker);
  if (at == std::string_view::npos) return font;
  font.found = true;
  const std::string_view rest = header.substr(at + kMarker.size());
  const std::size_t blank = rest.find(' ');
  if (blank != std::string_view::npos) {
    const std::size_t end = rest.find(";}", blank + 1);
    // Without ";}" the name runs to the end; for "\fcharset134 Name;}" the name is "Name" and the
    // set "134 ", its blank kept to end the control word in TableEntry.
    font.name = std::string(rest.substr(blank + 1, end == std::string_view::npos ? end : end - blank - 1));
  }
  constexpr std::string_view kCharset = "\\fcharset";
  const std::size_t set = rest.find(kCharset);
  if (set != std::string_view::npos) {
    const std::string_view after = rest.substr(set + kCharset.size());
    const std::size_t space = after.find(' ');
    font.charset = std::string(space == std::string_view::npos ? after : after.substr(0, space + 1));
  }
  return font;
}

std::vector<std::string> BibliographyBlock(const BibliographyBlockInput& in) {
  std::vector<std::string> lines;
  if (in.entries.empty()) return lines;
  const std::string size = "\\par \\plain\\fs" + HalfPoints(in.fontSize);
  std::string title = codeValue(in.citMisc, "bt");
  if (title.empty()) title = kDefaultBibliographyTitle;
  lines.push_back(size);
  lines.push_back(size + (in.supportUnformat ? "\\b {\\v ref_start}" : "\\b ") + title);
  lines.push_back(size);
  // The indents as the header layout writes them; the spacing codes in
  // twips of the style editor's choices.
  std::string layout = BibLayoutOf(in.citMisc).text;
  // Everything from the first "\sl" on is replaced, so "\li360\sl480\slmult1" keeps only "\li360"
  // before the new spacing.
  layout.erase(std::min(layout.find("\\sl"), layout.size()));
  layout += "\\sl" + SpacingTwips(codeValue(in.citMisc, "ls")) + "\\slmult0\\sa" +
            SpacingTwips(codeValue(in.citMisc, "sa"));
  lines.push_back("\\pard" + layout + "\\plain\\fs" + HalfPoints(in.fontSize) + in.docFontSwitch);
  for (const std::string& entry : in.entries) lines.push_back("\\par " + entry);
  if (in.supportUnformat) lines.push_back("{\\v ref_end}");
  return lines;
}

}  // namespace lumora::citation
