#pragma once
// The texts the RTF manuscript formatter builds around the lines it copies:
// its output lines of at most 400 characters, the document font of the
// preview header, and the bibliography block.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::citation {

inline constexpr std::size_t kRtfLineLimit = 400;

// A paragraph cut into output lines of at most kRtfLineLimit bytes: at the
// last blank within the limit (the blank ends the line); a stretch without
// a blank is cut before its last backslash or brace, so no control word,
// "\'hh" escape or "\uN" word is split (cuts fall on ASCII bytes, so no
// UTF-8 sequence is split either); a stretch with neither stays whole up
// to its next blank, backslash or brace.
std::vector<std::string> WrapRtfParagraph(std::string_view paragraph);

// The font of a document from the preview header: after "{\f3\fnil", the
// name from the first blank up to ";}" and the character set after
// "\fcharset" up to and including the next blank ("0 " without it). A
// header without "{\f3\fnil" has no font.
struct DocumentFont {
  bool found = false;
  std::string name;
  std::string charset = "0 ";
  // True for a character set of 2 or more (a non-Western document).
  bool NeedsSwitch() const;
  // "{\f9999\fcharset" set name ";}", the font-table entry of the switch.
  std::string TableEntry() const;
};
DocumentFont ReadDocumentFont(std::string_view header);
inline constexpr const char* kDocFontSwitch = "\\f9999 ";

// The bibliography block written in front of the placement line.
struct BibliographyBlockInput {
  std::vector<std::string> entries;  // ordered and numbered
  std::string citMisc;               // W: bt, fl, hg, ls, sa
  std::string fontSize;              // "scanDoc font size" (empty when missing)
  std::string docFontSwitch;
  bool supportUnformat = false;
};
// Nothing when there are no entries.
std::vector<std::string> BibliographyBlock(const BibliographyBlockInput& in);
inline constexpr const char* kDefaultBibliographyTitle = "References:";

}  // namespace lumora::citation
