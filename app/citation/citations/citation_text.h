#pragma once
// Text rules of the citation builder that need no engine: trimming the
// ends of a citation text, the marks of a multiple citation's sort keys,
// and the groups of a formatted piece.
//
// Positions and counts are code points (text_helpers.h). Every search
// ends: a mark that is missing leaves the text as it is.

#include <string>
#include <string_view>

#include "app/citation/fields/field_wrap.h"

namespace lumora::citation {

// text with every occurrence of search replaced by replacement in its last
// n characters (the whole text when it is shorter); the characters before
// them stay as they are. An empty search replaces nothing.
std::string replaceFromEnd(std::string_view text, std::string_view search, int n, bool ignoreCase,
                           std::string_view replacement);

// text without blanks and control characters at both ends and then without
// a final "{ }".
std::string trimRtfHtml(std::string_view text);

// A separator group left at either end of a citation text removed (the
// before-text of a field whose predecessors were skipped, the after-text of
// a last field). RTF: "{, }", "{; }", "{. }", else "{,}", "{;}", "{ }".
// HTML: the same texts between the two marks of a group ("<!>, <!>"), else
// bare: ", ", "; ", ". ", else ",", ";", " ". One test at each end.
std::string TrimSeparatorGroups(std::string_view text, TextKind kind);

// The marks around the sort key of a piece of a " / " group:
// "multCitSortTxt(" key ")multCitSortTxt" piece.
inline constexpr std::string_view kMultSortOpen = "multCitSortTxt(";
inline constexpr std::string_view kMultSortClose = ")multCitSortTxt";
// The piece with its key: open + key + close + piece.
std::string WithMultSortKey(std::string_view key, std::string_view piece);
// text without everything through the first ")multCitSortTxt"; unchanged
// without that mark.
std::string StripMultSortKey(std::string_view text);
// An appearance-order key: the counter in decimal, with leading zeros to a
// fixed width, so that keys compared as text keep the order of the counter
// however many pieces a group has ("11" < "100" would not).
std::string AppearanceKey(int counter);

// The parts of a formatted piece of a " / " group: its prefix is the text
// before the first group (RTF "{", HTML "<!>"), its suffix the text after
// the last (RTF "}", HTML "<!>"); without such a mark the part is empty.
std::string PiecePrefix(std::string_view piece, TextKind kind);
std::string PieceSuffix(std::string_view piece, TextKind kind);

// A field text without its first group, its before-text: RTF from the
// first "{" through the next "}"; HTML from the first "<!>" through the
// first "<!>" of the next "<!><!>". Unchanged when the group is not closed.
std::string WithoutFirstGroup(std::string_view text, TextKind kind);

// The HTML mark that frames the groups of a citation being built.
inline constexpr std::string_view kHtmlGroupMark = "<!>";

}  // namespace lumora::citation
