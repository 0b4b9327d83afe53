#pragma once
// The texts of bibliography entries: joining a field to an entry with the
// punctuation clean-up at the seam, the sort key mark every consumer
// removes, and the paragraph layout of the bibliography in an RTF header.

#include <string>
#include <string_view>

namespace lumora::citation {

// The marks around an entry's sort key: "sort_bf(" key ")sort_af" entry.
inline constexpr std::string_view kSortKeyOpen = "sort_bf(";
inline constexpr std::string_view kSortKeyClose = ")sort_af";

// entry without everything through ")sort_af" when it holds that mark; the
// one function that shows, exports and manuscripts use.
std::string StripSortKey(std::string_view entry);
// The key between "sort_bf(" and ")sort_af"; empty when the marks are absent.
std::string SortKeyOf(std::string_view entry);

// Names as they enter a sort key: every "{" and "}" removed, "," written
// " 9," and " and " (ignoring case) a blank; the multiple-citation sort key
// uses the same rule.
std::string SortKeyNames(std::string_view names);

// The bibliography prefix and suffix of a raw piece: "((" P "))" directly
// after the start symbol (first, when the piece does not begin with it),
// then the next "((" S "))" anywhere; "justForExport" has neither.
struct EntryAffixes {
  std::string prefix;
  std::string suffix;
};
EntryAffixes BibEntryAffixes(std::string_view rawPiece, std::string_view startSymbol);

// L and R joined (RTF groups in braces):
//  1. empty groups "{}" dropped from L's end and R's start, repeatedly;
//  2. L ending "(}" (or " (}") and R beginning "{)": the "(" (and its
//     blank) leaves L and R loses its first group;
//  3. both longer than 2: L ending "(}" and R beginning "{, " or "{. "
//     loses those two characters of R; the marks either side of the seam:
//     "," then "." keeps the period, "." then "," keeps both, equal marks
//     once;
//  4. L ending "(}" and R beginning "{ }": that group leaves R; L ending
//     " }" and R beginning "{)}": the blank leaves L;
//  5. L + R.
std::string accumBibRTF(std::string_view left, std::string_view right);
// The same rules over HTML whose groups are framed by "<!>" marks: the
// empty group is "<!><!>", the lengths must pass 4, and step 4 acts on a
// "(" before L's last mark with a blank after R's first, and on a blank
// before L's last mark with a ")" after R's first.
std::string accumBibHTML(std::string_view left, std::string_view right);

// The bibliography layout of the indent and spacing codes of a Cit_misc
// text: "\fi" first-line "\li" hanging "\sl" ls "\sa" sa.
struct BibLayout {
  std::string text;
  // The codes (of "fl" and "hg") whose value was no number and gave way to
  // the default.
  std::string badCodes;
};
BibLayout BibLayoutOf(std::string_view citMisc);

}  // namespace lumora::citation
