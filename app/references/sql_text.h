#pragma once
// The one way the references module puts outside text into SQL.
//
// Every builder of this module writes values between single quotes: a
// whole literal through sqlLiteral, or the inside of a literal whose
// quote marks the builder writes itself ("'%" + sqlEscape(v) + "%'")
// through sqlEscape. Numbers are spliced only when the text reads as an
// integer, so no typed text can end a literal or add a clause.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::references {

// "'" + v with every "'" doubled + "'".
std::string sqlLiteral(std::string_view v);
// v with every "'" doubled, for a value spliced between quote marks.
std::string sqlEscape(std::string_view v);

// Whether text reads as an integer: optional leading blanks, an optional
// sign, one or more digits, nothing after, inside the 32-bit range.
bool readsAsInteger(std::string_view text);
// The integer text reads as, or nothing.
std::optional<std::int32_t> readInteger(std::string_view text);

}  // namespace lumora::references
