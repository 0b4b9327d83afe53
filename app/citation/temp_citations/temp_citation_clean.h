#pragma once
// Cleaning a temporary citation found in a manuscript paragraph, before it
// is split and processed.
//
// RTF:
//  1. Braces: with "{" but no "}", the first "{" is removed and one put
//     after the citation; with "}" but no "{", the first "}" is removed and
//     one put before it; otherwise every brace is removed. An unbalanced
//     brace thus moves just outside and the document's groups stay balanced.
//  2. \'hh and \uN (with its fallback character) are decoded to the
//     characters they stand for, in the document's code page.
//  3. Control words: the first backslash is taken; in the first pass a
//     "(" ... ")" pair around it or wholly before it is set aside with its
//     backslashes (a prefix or suffix keeps its formatting); otherwise the
//     backslash and the text through the next blank are removed. With no
//     blank after it, the removal ends before the next backslash or brace,
//     at the end symbol, or at the end. Repeat; then restore what was set
//     aside. The second pass sets nothing aside.
// HTML, once: when the first "=" comes after the first "<" and the first
// ">" after that "=", the opening tag (that "<" through the next ">") and
// the first closing tag ("</" through the next ">") are removed.

#include <string>
#include <string_view>

namespace lumora::citation {

struct CitationSymbols;

enum class ScanPass { First, Second };

struct CleanedCitation {
  std::string before;    // "}" moved out in front, or empty
  std::string citation;  // the cleaned citation
  std::string after;     // "{" moved out behind, or empty
};

CleanedCitation CleanRtfCitation(std::string_view citation, ScanPass pass, const CitationSymbols& symbols,
                                 int codePage);
std::string CleanHtmlCitation(std::string_view citation);

// \'hh runs (in codePage) and \uN with its fallback decoded to UTF-8;
// everything else, escaped backslashes included, kept.
std::string DecodeRtfCharacterEscapes(std::string_view text, int codePage);

}  // namespace lumora::citation
