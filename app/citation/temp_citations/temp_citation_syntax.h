#pragma once
// Temporary citations and the hidden markers of formatted manuscripts: the
// one definition of their texts.
//
// A temporary citation is the start symbol, a body and the end symbol
// ("[Smith 2000 #12]"). The body is one piece, or pieces joined by " / "
// (multiple citation: every piece cited and listed) or " | " (combined
// reference: the first piece cited, all listed in one entry); a body with a
// "/" anywhere is multiple. A piece is display text and modifiers, the ID
// symbol and a key: a Ref_ID, or words a text search resolves (a natural
// citation). Modifiers: "@" pages "#", "(" prefix/suffix ")", "((" entry
// prefix/suffix "))", "^na", "^ny", "^np".
//
// A formatted citation keeps its raw citation beside it in hidden form:
//   RTF   {\v cit_bf}<font switch><formatted>{\v cit_af ref_bf(Smith 2000 ref_num12)ref_af}
//   HTML  <!-- cit_bf --><formatted><!-- cit_af ref_bf(Smith 2000 ref_num12)ref_af -->
// and the bibliography lies between {\v ref_start} and {\v ref_end}, or
// <!-- ref_start --> and <!-- ref_end -->.

#include <string>
#include <string_view>

namespace lumora::citation {

class SettingsStore;

// The settings keys of the three symbols.
inline constexpr std::string_view kStartSymbolKey = "startSymbol";
inline constexpr std::string_view kEndSymbolKey = "endSymbol";
inline constexpr std::string_view kNumberSymbolKey = "numberSymbol";

struct CitationSymbols {
  std::string start;
  std::string end;
  std::string id;  // one character

  // Reads the three symbols of a run; a missing key keeps the symbol held
  // (empty before the first run), no default is inserted. The ID symbol is
  // the first character of its setting.
  void Read(const SettingsStore& settings);
  bool Complete() const { return !start.empty() && !end.empty() && !id.empty(); }
};

// Markers written into formatted manuscripts.
inline constexpr std::string_view kRtfCitBefore = "{\\v cit_bf}";
inline constexpr std::string_view kRtfCitAfter = "{\\v cit_af ";
inline constexpr std::string_view kRtfRefStart = "{\\v ref_start}";
inline constexpr std::string_view kRtfRefEnd = "{\\v ref_end}";
inline constexpr std::string_view kHtmlCitBefore = "<!-- cit_bf -->";
inline constexpr std::string_view kHtmlCitAfter = "<!-- cit_af ";
inline constexpr std::string_view kHtmlRefStart = "<!-- ref_start -->";
inline constexpr std::string_view kHtmlRefEnd = "<!-- ref_end -->";
// What stands in place of the symbols in the hidden raw citation.
inline constexpr std::string_view kRawStart = "ref_bf(";
inline constexpr std::string_view kRawNumber = "ref_num";
inline constexpr std::string_view kRawEnd = ")ref_af";
inline constexpr std::string_view kHtmlRawEnd = ")ref_af -->";

// Texts by which readers find the markers.
inline constexpr std::string_view kFindRtfCitBefore = "cit_bf}";
inline constexpr std::string_view kFindNoteRtfCitBefore = "\\v cit_bf";
inline constexpr std::string_view kFindHtmlCitBefore = "cit_bf";
inline constexpr std::string_view kFindRtfCitAfter = " cit_af ref_bf(";
inline constexpr std::string_view kFindHtmlCitAfter = "cit_af ref_bf(";
inline constexpr std::string_view kHtmlCommentOpen = "<!--";
inline constexpr std::string_view kFindRtfRefStart = " ref_start}";
inline constexpr std::string_view kFindRtfRefEnd = "ref_end}";
inline constexpr std::string_view kFindNoteRefStart = " ref_start";
inline constexpr std::string_view kFindNoteRefEnd = "ref_end";
// A hyperlink that an earlier citation of the paragraph wrote (HTML).
inline constexpr std::string_view kHtmlRefIdLink = "#ref_ID_";

// Words that protect stray symbols while a paragraph is scanned.
inline constexpr std::string_view kQuoteBegin = "cit_quote_begin";
inline constexpr std::string_view kQuoteEnd = "cit_quote_end";
inline constexpr std::string_view kQuoteNumber = "cit_quote_number";

// Modifiers.
inline constexpr std::string_view kPagesOpen = "@";
inline constexpr std::string_view kPagesClose = "#";
inline constexpr std::string_view kNoAuthors = "^na";
inline constexpr std::string_view kNoYear = "^ny";
inline constexpr std::string_view kNoBeforeAfter = "^np";

// Group separators: the character with a blank on each side.
inline constexpr std::string_view kMultipleSeparator = "/";
inline constexpr std::string_view kCombinedSeparator = "|";

// Turning back stops after this many formatted citations in one paragraph.
inline constexpr int kMaxUnformatPerParagraph = 500;

}  // namespace lumora::citation
