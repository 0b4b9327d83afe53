#pragma once
// One parsed name written in one of the thirty name formats.
//
// The composition of every format is one table (name_formats.cpp): a row
// per group of formats, a column per case of the parsed name, chosen in
// this order: no surname; no first given name; no middle names; middle
// names beginning with "-" (hyphenated); middle names holding a blank
// (several); one middle name. Around the table:
//  - formats 12 to 23 upper-case the surname first;
//  - with a surname but no first given name every format gives the
//    surname;
//  - formats 11 and 23 give the surname in every case;
//  - formats 24 and 25 upper-case the whole result, format 29 writes every
//    ", " as " ";
//  - a suffix follows as ", " + suffix.
// Case mapping is the simple map; initials are code points.

#include <optional>
#include <string>
#include <string_view>

namespace lumora::citation {

inline constexpr int kNameFormatCount = 30;
// The formats that write the surname alone.
inline constexpr int kSurnameOnlyFormat = 11;
inline constexpr int kUpperSurnameOnlyFormat = 23;

// The format of a code's value: a whole number from 0 to 29; none for
// anything else.
std::optional<int> NameFormatNumber(std::string_view value);

// The name in format (0 to 29; any other number is read as 0).
std::string ComposeName(int format, std::string_view surname, std::string_view first, std::string_view middle,
                        std::string_view suffix);

}  // namespace lumora::citation
