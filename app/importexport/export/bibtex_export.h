#pragma once
// The BibTeX export ("BibTeX -- LaTeX" on the tagged page): the HTML
// export in the output style "BibTeX for HTML", whose bibliography
// templates write one BibTeX record per entry, turned into plain text.
//   1. Without that style in table "journal" nothing is written and the
//      caller shows kMissingBibTeXStyleMessage.
//   2. The HTML page is made in memory (no summary, each entry followed by
//      <p> whatever the separator setting says, so records never run
//      together) and converted by HtmlToText: no work file in temp/ that
//      two programs could share.
//   3. Its first line (the "References:" heading) is dropped.
//   4. The records are tidied (BibTeXLines): empty lines inside a record
//      (the style's line breaks around empty fields) and fields with an
//      empty value ("year = {}" of a reference without a year) go, records
//      are parted by one empty line, a field line reads "  name = {value},",
//      and braces of a value that close nothing or are never closed are
//      dropped, so no value can end its record early or swallow the next.
//   5. The text is saved to the target like the other exports.

#include <string>
#include <string_view>
#include <vector>

#include "app/importexport/export/formatted_export.h"

namespace lumora::importexport {

inline constexpr std::string_view kBibTeXStyle = "BibTeX for HTML";
inline constexpr std::string_view kMissingBibTeXStyleMessage =
    "Output style \"BibTeX for HTML\" does not exist. Lumora needs that style to export in BibTeX format.";

struct BibTeXExportReport : FormattedExportReport {
  bool styleMissing = false;  // nothing was written
};

BibTeXExportReport expSaveBibTeX(const std::string& path, Selection& selection, const ExportFormatter& formatter,
                                 RunObserver& observer);

// Steps 3 and 4 on the page's text.
std::vector<std::string> BibTeXLines(std::string_view text);

// A value with the braces that close nothing, and those never closed,
// removed.
std::string BalanceBraces(std::string_view value);

}  // namespace lumora::importexport
