#pragma once
// The texts the HTML manuscript formatter builds around the lines it
// copies: its output lines of at most 98 characters and the bibliography
// block.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::citation {

inline constexpr std::size_t kHtmlLineLimit = 98;

// A paragraph cut into lines of at most kHtmlLineLimit bytes at the last
// blank within the limit, the cutting blank dropped; a stretch without a
// blank stays whole up to its next blank, so no tag, entity or UTF-8
// sequence is split. The last line (the only one of a short paragraph)
// loses its trailing blanks.
std::vector<std::string> WrapHtmlParagraph(std::string_view paragraph);

// The setting naming the line written after each bibliography entry.
inline constexpr const char* kHtmlEntrySeparatorKey = "htmlToHtml separate scan";
// "new line" gives <br clear="right">, any other value "<p>", no setting
// an empty line.
std::string HtmlEntrySeparator(const std::optional<std::string>& setting);

// "<P>", the title line, each entry followed by the separator,
// "<!-- ref_end -->"; nothing without entries. title: bt of the citation
// options, "References:" when empty.
std::vector<std::string> HtmlBibliographyBlock(const std::vector<std::string>& entries, const std::string& citMisc,
                                               const std::string& separator);

}  // namespace lumora::citation
