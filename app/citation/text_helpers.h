#pragma once
// Text rules of the citation engine over UTF-8 text.
//
// The engine's rules count characters from 1 ("Pos", "Copy", "Delete",
// "the last 6 characters"). Here a character is a code point, so a rule can
// never split a UTF-8 sequence; an ill-formed byte counts as one character.
// The bounds are forgiving, so that no rule reads out of range:
//  - an index below 1 reads from 1, a count past the end stops at the end,
//    a count of 0 or less gives nothing;
//  - Delete outside the text (index below 1 or past the end) changes
//    nothing; Insert below 1 inserts at the front, past the end appends.
// Case mapping is the simple one-to-one map of engine/support, which keeps
// byte lengths: a position found in a folded copy holds in the original.
// On ASCII every function behaves exactly as the single-byte rules say.

#include <string>
#include <string_view>

namespace lumora::citation {

// Number of characters (code points) of s.
int Length(std::string_view s);

// Character position (from 1) of the first occurrence of sub in s; 0 when
// sub is empty or absent.
int Pos(std::string_view sub, std::string_view s);
// As Pos, starting the search at character position from (below 1 reads
// from 1); the result counts from the start of s.
int PosFrom(std::string_view sub, std::string_view s, int from);
// Character position of the last occurrence of sub in s; 0 when absent.
int LastPos(std::string_view sub, std::string_view s);

// count characters of s starting at character index.
std::string Copy(std::string_view s, int index, int count);
// s without count characters starting at index.
std::string Delete(std::string_view s, int index, int count);
// s with sub inserted before character index.
std::string Insert(std::string_view sub, std::string_view s, int index);

// Every occurrence of from replaced by to, left to right, exact match. An
// empty from replaces nothing.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// As ReplaceAll, but letters compare without regard to case and a "?" in
// from matches any one character.
std::string ReplaceAllIgnoreCase(std::string_view s, std::string_view from, std::string_view to);

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// The first character upper-cased and the rest lower-cased.
std::string Capitalise(std::string_view s);
// The characters of s in reverse order.
std::string ReverseText(std::string_view s);
// s without leading and trailing blanks and control characters (bytes up
// to 0x20), as the engine's Trim.
std::string Trim(std::string_view s);

// Whether a and b are equal without regard to case (simple mapping).
bool SameText(std::string_view a, std::string_view b);

}  // namespace lumora::citation
