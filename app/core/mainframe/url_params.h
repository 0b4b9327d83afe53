#pragma once
// The URL-aware argument reader of the command line: when the first
// argument is a lumora:// address, the arguments are its "&"-separated
// parts; otherwise they are the command-line arguments themselves. Start-up
// reads its arguments only through UrlParamCount and UrlParamStr, and the
// single-instance decision reads the first argument through UrlParamStr.
//
// Rules:
//  1. A text is an address when the first "://" in it stands directly
//     behind a first part exactly as long as the scheme word "lumora"; the
//     letters of that first part are not compared.
//  2. The address is trimmed, everything up to and including its first
//     "://" is deleted, and one trailing "/".
//  3. Count: 0 for an empty rest, else 1 plus the number of "&".
//  4. Argument i (from 1): the rest cut at every "&"; the text after the
//     last "&" is a piece only when it is not empty; fewer pieces than i
//     give an empty text. Further command-line arguments are not looked at.
// args never holds the program's own name.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::core {

inline constexpr std::string_view kSchemeWord = "lumora";

bool IsUrlText(std::string_view text);
// Rule 2 on an address.
std::string StripUrl(std::string_view text);
int UrlParamCount(const std::vector<std::string>& args);
std::string UrlParamStr(const std::vector<std::string>& args, int index);
// Every argument as the reader gives it, from 1 to UrlParamCount.
std::vector<std::string> UrlParams(const std::vector<std::string>& args);
// A database argument: its extension, without regard to case, is ".lsl"
// (a local marker) or ".lsr" (a remote description).
bool IsDatabaseArgument(std::string_view arg);

}  // namespace lumora::core
