#pragma once
// String helpers behind the SQL text functions (TRIM, POS, OCCURS, REPLACE)
// and the expression scanner.
//
// Text is UTF-8. Searching runs on the bytes, which UTF-8 allows: a
// well-formed sequence never matches in the middle of another. Where a
// helper counts characters (positions, widths, counts) a character is one
// code point, and a "character" argument is the bytes of one code point.
// Results are not cut to a short-string size; callers that store a result
// cut it themselves.

#include <cstddef>
#include <string>
#include <string_view>

namespace molvex {

// part = text before the first separator, text = the rest after it. Without
// a separator (or with an empty one) part = the whole text and text = "".
void SplitFirst(std::string& text, std::string_view separator, std::string& part);

// text with fill put in front until it has width characters.
std::string LeftPad(std::string_view text, std::size_t width, std::string_view fill);

// The first / last n characters of text.
std::string LeftStr(std::string_view text, std::size_t n);
std::string RightChars(std::string_view text, std::size_t n);

// 1-based character position of the first / last occurrence of sub in text;
// 0 when there is none or sub is empty.
std::size_t TextPos(std::string_view sub, std::string_view text);
std::size_t LastPos(std::string_view sub, std::string_view text);

// Remove all leading / trailing / leading and trailing occurrences of the
// character ch (the bytes of one code point) from text. An empty ch removes
// nothing.
void TrimLeadingChar(std::string& text, std::string_view ch);
void TrimTrailingChar(std::string& text, std::string_view ch);
void TrimChar(std::string& text, std::string_view ch);

// Non-overlapping occurrences of sub, counted from the left; 0 for an empty sub.
std::size_t CountOccurrences(std::string_view sub, std::string_view text);

// Byte length of text with each occurrence of sub replaced by replacement
// (lumora::text::ReplaceAll in platform/data/text.h, which REPLACE uses).
std::size_t ReplacedLength(std::string_view sub, std::string_view replacement,
                           std::string_view text);

// text without any carriage return or line feed.
std::string RemoveLineBreaks(std::string_view text);

// Scanning from the end, each pair of adjacent equal quote characters
// becomes one. With quote ' or " only that character is a quote character;
// with any other value both are.
std::string UndoubleQuotes(char quote, std::string_view text);

}  // namespace molvex
