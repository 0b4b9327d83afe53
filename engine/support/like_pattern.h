#pragma once
// The SQL and filter predicate LIKE.

#include <cstdint>
#include <string_view>

namespace molvex {

// Whether value matches pattern: "%" stands for any run of characters, "_"
// for exactly one character (code point), and every other pattern character
// must equal the value's character under the collation of the language and
// sort (accents ignored, case counted; language 0 compares the bytes). There
// is no escape character and no trimming: trailing blanks count. Each text
// ends at its first NUL or at the end of its view.
//
// The match keeps one backtrack point, the last "%" met, so its work is
// bounded by the product of the two lengths and it allocates nothing.
bool MatchLikePattern(std::uint16_t languageId, std::uint16_t sortId, std::string_view value,
                      std::string_view pattern);

}  // namespace molvex
