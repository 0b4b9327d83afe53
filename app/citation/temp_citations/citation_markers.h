#pragma once
// Writing a formatted citation with its hidden raw citation, and turning
// formatted citations back into temporary citations.
//
// The hidden raw citation is the cleaned temporary citation with its start
// symbol made "ref_bf(", its first ID symbol "ref_num" and its end symbol
// ")ref_af" (HTML ")ref_af -->"); further ID symbols of a group stay.

#include <functional>
#include <string>
#include <string_view>

namespace lumora::citation {

struct CitationSymbols;

// The hidden raw citation of citation (HTML closes the comment).
std::string HiddenRawCitation(std::string_view citation, const CitationSymbols& symbols, bool html);

// "{\v cit_bf}" + fontSwitch + formatted + "{\v cit_af " + hidden raw + "}".
// Characters of the raw citation above ASCII are written as \uN?, which the
// cleaning of the next run decodes again.
std::string WriteRtfMarkedCitation(std::string_view formatted, std::string_view fontSwitch,
                                   std::string_view citation, const CitationSymbols& symbols);

struct HtmlMarkedCitation {
  std::string text;
  // False when the raw citation holds "-->" or "--!>", which closes the
  // comment early and leaves text that nothing can restore.
  bool safe = true;
};
// "<!-- cit_bf -->" + formatted + "<!-- cit_af " + hidden raw.
HtmlMarkedCitation WriteHtmlMarkedCitation(std::string_view formatted, std::string_view citation,
                                           const CitationSymbols& symbols);
// The error line of the HTML formatter for such a citation.
std::string UnsafeHtmlCitationError(std::string_view citation);

// The display text that turning back puts in place of the hidden one when
// "format double byte" is on: given the key, the rebuilt text, or nothing.
using DisplayTextRebuild = std::function<std::string(std::string_view key)>;

// Every RTF formatted citation of paragraph turned back into its temporary
// citation, at most kMaxUnformatPerParagraph times; a formatted citation
// with an incomplete marker stays, and turning back ends there. With
// rebuild set, the display text is replaced by what it returns. The marker
// leaves its group behind, "{[Smith 2000 #12]}"; with dropMarkerGroup
// (the formatter, which writes a new marker in its place) that brace pair
// goes too, so that formatting a formatted manuscript again gives the same
// text instead of one more group around every citation.
std::string UnformatRtfParagraph(std::string text, const CitationSymbols& symbols,
                                 const DisplayTextRebuild* rebuild, bool dropMarkerGroup = false);
// The same for HTML (the display text is kept).
std::string UnformatHtmlParagraph(std::string text, const CitationSymbols& symbols);

}  // namespace lumora::citation
