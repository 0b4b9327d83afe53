#pragma once
// The one normalisation that both sides of the conformance comparison go
// through, so that only what a reader sees is compared:
//  1. markup dropped: HTML comments, tags and our "<!>" group marks; a
//     block tag (div, p, br, li, tr, td) counts as a blank;
//  2. entities decoded (named ones of HTML's basic set, &#N; and &#xH;);
//  3. en and em dashes become "-", typographic quotes straight ones;
//  4. no-break spaces become blanks, white space is collapsed to one blank
//     and trimmed at both ends.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::citation::conformance {

std::string Normalise(std::string_view htmlOrText);
// An HTML text as a reader sees its lines: comments and tags dropped, "<br>"
// and "</p>" line breaks, entities decoded; white space kept.
std::string HtmlToText(std::string_view html);
// The italic spans ("<i>" to "</i>") of an HTML text, each normalised.
std::vector<std::string> ItalicSpans(std::string_view html);

}  // namespace lumora::citation::conformance
