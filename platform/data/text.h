#pragma once
// The program's one set of text helpers over UTF-8 text: trimming, compares
// without regard to case, replacing, reversing, splitting and joining, and
// the percent coding of URLs, form fields and registry names.
//
// Searching runs on the bytes, but a match never starts inside a character:
// a well-formed sequence never matches in the middle of another, and a
// search text that begins with a stray continuation byte matches only where
// that byte stands alone. Reversing and counting go by code points, an
// ill-formed byte counting as one (utf8_text.h).

#include <string>
#include <string_view>
#include <vector>

namespace lumora::text {

// The bytes trimmed by default: blanks and control characters (up to 0x20).
// Trimmed and Trim remove them at both ends; TrimmedOf removes the bytes of
// chars instead (" \t" for spaces and tabs).
std::string_view Trimmed(std::string_view s);
std::string_view TrimmedLeft(std::string_view s);
std::string_view TrimmedRight(std::string_view s);
std::string_view TrimmedOf(std::string_view s, std::string_view chars);
std::string Trim(std::string_view s);

// Whether a and b are equal without regard to case: the simple case mapping
// (as SameNameText), or ASCII letters only.
bool SameText(std::string_view a, std::string_view b);
bool SameAsciiText(std::string_view a, std::string_view b);
// ASCII letters mapped; every other byte kept.
std::string AsciiLowerCase(std::string_view s);
std::string AsciiUpperCase(std::string_view s);

// text with every occurrence of from replaced by to, left to right, not
// overlapping. An empty from replaces nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The characters (code points) of s in reverse order.
std::string ReverseText(std::string_view s);

// The pieces of text between separators (one piece for a text without one,
// an empty piece where two separators meet); Join puts them back.
std::vector<std::string> Split(std::string_view text, char separator);
std::string Join(const std::vector<std::string>& pieces, std::string_view separator);

// 0-15 for a hexadecimal digit of either case, -1 for any other byte.
int HexDigitValue(char c);
// Each "%" with two hexadecimal digits as the byte they give; every other
// byte, a lone "%" too, as it is (paths, links, cookie values, registry
// names).
std::string PercentDecoded(std::string_view text);
// A form field or query value: as PercentDecoded, and "+" is a blank and
// "%%" one "%".
std::string FormFieldDecoded(std::string_view text);
// Every byte but the letters, digits and "-._~" and the bytes of keep as
// "%" with two upper-case hexadecimal digits.
std::string PercentEncoded(std::string_view text, std::string_view keep = {});

}  // namespace lumora::text
