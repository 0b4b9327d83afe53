#pragma once
// hyperStrReplaceSC: replace every occurrence of a search text in a source
// text (the import filters' replace-all).
//
// Matching runs left to right without overlap, and a replacement is never
// scanned again, so a replacement that holds the search text cannot loop.
// With ignoreCase set, code points are compared by the simple case mapping
// (one code point to one code point) and a "?" in the search text matches
// any one code point; without it the comparison is by bytes and "?" is an
// ordinary character. An empty search text returns the source unchanged
// (a replace-all of nothing would never end).

#include <string>
#include <string_view>

namespace lumora::core {

std::string hyperStrReplaceSC(std::string_view source, std::string_view search, std::string_view replacement,
                              bool ignoreCase);

}  // namespace lumora::core
