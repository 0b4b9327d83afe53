#pragma once
// Reading and writing the value of an expression node (TExpToken) in the
// form its data type gives it, for the evaluator, its functions and the
// constant folding of CloneExpression.
//
// | type      | value buffer                                               |
// |-----------|------------------------------------------------------------|
// | string    | UTF-8 text and a NUL; ValueSize counts the NUL             |
// | date      | int32 day number (day 1 is 1 January of year 1)            |
// | BLOB      | the bytes as the column reader delivered them; a memo's    |
// |           | text ends in a NUL                                         |
// | boolean   | uint16, 0 or 1                                             |
// | smallint  | int16           | integer  | int32    | word  | uint16    |
// | float     | double          | largeint | int64    |                   |
// | BCD       | the 34-byte stored BCD                                     |
// | bytes     | raw bytes; ValueSize is the length                         |
// | time      | int32 milliseconds since midnight                          |
// | timestamp | double: day number x 86,400,000 + milliseconds             |
//
// Reads never go past the node's buffer (ValueCapacity) whatever ValueSize
// claims, and missing bytes read as zero; a value written grows the buffer
// first. A NULL value's buffer means nothing, so a NULL string reads as the
// empty text.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "engine/support/expression_token.h"

namespace molvex {

// The first n bytes of the buffer, n being ValueSize cut to the capacity.
inline std::int32_t ReadableValueSize(const TExpToken& node) {
  std::int32_t size = node.ValueSize < node.ValueCapacity ? node.ValueSize : node.ValueCapacity;
  return size > 0 ? size : 0;
}

// A fixed-size value at the start of the buffer; zero bytes where the
// buffer is shorter.
template <typename T>
T LoadNodeValue(const TExpToken& node) {
  static_assert(std::is_trivially_copyable_v<T>);
  unsigned char bytes[sizeof(T)] = {};
  if (node.Value != nullptr && node.ValueCapacity > 0) {
    std::size_t n = static_cast<std::size_t>(node.ValueCapacity);
    std::memcpy(bytes, node.Value, n < sizeof(T) ? n : sizeof(T));
  }
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// Writes a fixed-size value at the start of the buffer, growing it as
// needed, and clears the null flag. ValueSize is left as the type check set
// it unless it is too small for the value.
template <typename T>
void StoreNodeValue(TExpToken& node, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (node.ValueSize < static_cast<std::int32_t>(sizeof(T))) node.SetValueSize(sizeof(T));
  if (node.ValueCapacity < static_cast<std::int32_t>(sizeof(T))) node.SetValueCapacity(sizeof(T));
  std::memcpy(node.Value, &value, sizeof(T));
  node.IsNull = false;
}

// The text of a string or BLOB value: its bytes up to the first NUL within
// ValueSize; empty for a NULL value.
std::string_view NodeText(const TExpToken& node);

// Sets a text result: ValueSize becomes the text's length + 1, the text and
// a NUL are written, and the null flag is set exactly when the text is
// empty and emptyIsNull asks for it.
void SetNodeText(TExpToken& node, std::string_view text, bool emptyIsNull);

// Makes node NULL with its ValueSize bytes zero-filled.
void SetNodeNull(TExpToken& node);

// A boolean result: 1 or 0, not NULL.
void SetNodeBoolean(TExpToken& node, bool value);
// A boolean value as a condition reads it: non-zero is true, and a NULL
// is false whatever its buffer holds.
bool NodeBoolean(const TExpToken& node);

// Copies source's value (its ValueSize bytes, cut to its buffer) and null
// flag into node; type and decimals stay node's.
void CopyNodeValue(TExpToken& node, const TExpToken& source);

// The value of an integer kind (smallint and integer sign-extended, word
// zero-extended); 0 for any other type.
std::int64_t NodeInteger(const TExpToken& node);
// Stores value in the width of type (smallint, word 16 bits; integer,
// date, time 32 bits; largeint 64 bits: the low bits are kept).
void StoreNodeInteger(TExpToken& node, std::uint8_t type, std::int64_t value);

// The currency value (x 10,000) of a BCD value.
std::int64_t NodeCurrency(const TExpToken& node);
// Stores currency as BCD of precision 32 with the given decimal places.
void StoreNodeCurrency(TExpToken& node, std::int64_t currency, int decimals);

// A numeric value as an extended-precision number: integer kinds, float,
// and BCD (its currency value / 10,000). 0 for other types.
long double NodeNumber(const TExpToken& node);

// The day number and milliseconds of a date, time or timestamp value. A
// date gives 0 milliseconds, a time the day 30 December 1899; a timestamp
// is rounded to a whole millisecond. False for a timestamp that is not a
// finite number within the 32-bit days, and for every other type.
bool NodeDateTimeParts(const TExpToken& node, std::int32_t& day, std::int32_t& milliseconds);

}  // namespace molvex
