#pragma once
// Converting a field value from one engine data type to another: SQL CAST,
// the IF, COALESCE and IFNULL results, INSERT and UPDATE values bound to
// columns, and table restructure when a field changes its type. Also the
// checks of default, minimum and maximum texts.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace molvex {

// Size of the value buffer ConvertFieldValue works in. A string in it holds
// at most 250 bytes and its zero byte.
inline constexpr std::size_t kValueBufferSize = 251;

// Converts the value in buffer (at least kValueBufferSize bytes, owned by
// the caller) from one type to another, in place. Sizes are physical sizes
// (a string's counts its zero byte, so a string of physical size n keeps
// at most n - 1 bytes of text); decimals matter only for a BCD target.
//
// True when the value was converted or needed no change; false when the
// pair of types does not convert or the value does not fit, the buffer then
// holding the target's zero value (for date, time and timestamp targets of
// a text: the zero date-time, day ZeroDateTimeDay and 0 milliseconds). A
// source type that has no conversions (unknown, BLOB, 13, 14 ...) gives
// true and leaves the buffer untouched. Strings cut to a size never end in
// half a UTF-8 sequence. Conversions never raise.
bool ConvertFieldValue(std::uint8_t fromType, std::uint8_t fromSize, std::uint8_t fromDecimals,
                       std::uint8_t toType, std::uint8_t toSize, std::uint8_t toDecimals,
                       void* buffer);

// A stored boolean: the value itself when 0 or 1, else 1.
std::uint16_t NormalizeBoolean(std::uint16_t value);

// Whether a default, minimum or maximum text suits a field type. An empty
// text always does; string, bytes and varbytes take any text; date, time
// and timestamp fields also take the keywords CURRENT_DATE, CURRENT_TIME
// and CURRENT_TIMESTAMP (any case) where they fit the type.
bool CheckFieldValueText(std::string_view text, std::uint8_t type);

}  // namespace molvex
