#pragma once
// The type rules of expressions: which operand types an operator accepts,
// which types CAST converts between, and the type, subtype, size and
// decimal places of an operator's result.
//
// The type check (expression_checker.h) decides with these tables whether
// an expression is valid; the evaluator sizes its results with
// SetBinaryResultType, so both always agree.
//
// Type groups (codes of data_types.h; 0 is the unknown type of a NULL
// constant or an unbound parameter):
//   integer kinds  smallint, integer, word, largeint
//   numeric        the integer kinds, float, BCD
//   text           string, and BLOB with subtype memo
//   date kinds     date, time, timestamp
//
// Operator codes are those of expression_codes.h; their top bit (128) is
// ignored here, as everywhere operators are evaluated.

#include <cstdint>

namespace molvex {

// The bits of an operator's code that name the operator (the top bit is
// ignored).
inline constexpr std::uint8_t kOperatorCodeMask = 0x7F;

class TExpToken;

bool IsIntegerKind(std::uint8_t type);
bool IsNumericType(std::uint8_t type);
bool IsDateKind(std::uint8_t type);
bool IsTextType(std::uint8_t type, std::uint8_t subType);

// Whether code may join a left operand of leftType to a right operand of
// rightType. A right operand of type 0 is accepted wherever the left
// operand is; a left operand of type 0, and the types 13, 14 and 15, meet
// nothing.
//
// | operators       | left operand            | right operand may be             |
// |-----------------|-------------------------|----------------------------------|
// | = <>            | text                    | 0, string, memo                  |
// |                 | BLOB, not memo          | 0                                |
// |                 | date or timestamp       | 0, date, timestamp               |
// |                 | time                    | 0, time                          |
// |                 | boolean                 | 0, boolean                       |
// |                 | numeric                 | 0, numeric                       |
// |                 | bytes                   | 0, bytes                         |
// | > < >= <=       | as = but boolean and bytes meet nothing                    |
// | AND OR          | boolean                 | 0, boolean                       |
// | +               | text                    | 0, string, memo                  |
// |                 | BLOB, not memo          | 0                                |
// |                 | date kind               | 0, integer kinds                 |
// |                 | integer kind            | 0, numeric, date kinds           |
// |                 | float or BCD            | 0, numeric                       |
// | -               | date                    | 0, date, integer kinds           |
// |                 | time                    | 0, time, integer kinds           |
// |                 | timestamp               | 0, date kinds, integer kinds     |
// |                 | numeric                 | 0, numeric                       |
// | * /             | numeric                 | 0, numeric                       |
bool TypesCompatible(std::uint8_t code, std::uint8_t leftType, std::uint8_t leftSubType,
                     std::uint8_t rightType, std::uint8_t rightSubType);

// Result type of a binary operator over operands of these types:
// comparisons, AND and OR give boolean; an arithmetic operator with a right
// operand of type 0 gives 0; numbers give float when either is float, else
// BCD when either is BCD, else largeint when either is largeint, else
// integer, except that / gives BCD only when one is BCD and neither is
// float and float otherwise; string + string gives string and any other
// text + text BLOB; a date kind + an integer kind (either order) gives the
// date kind; date kind - integer kind gives the date kind; date - date,
// time - time, timestamp - date and timestamp - time give integer;
// timestamp - timestamp gives float. Anything else gives 0.
std::uint8_t BinaryResultType(std::uint8_t code, std::uint8_t leftType, std::uint8_t rightType);

// Result subtype: + with a string on the left gives memo when the right is
// a BLOB; + with a BLOB on the left gives memo; otherwise + and * carry
// money when the left is money and the right numeric, or when the left has
// no subtype and the right is money; - and / carry money when the left is
// money and the right numeric. Everything else gives 0.
std::uint8_t BinaryResultSubType(std::uint8_t code, std::uint8_t leftType, std::uint8_t leftSubType,
                                 std::uint8_t rightType, std::uint8_t rightSubType);

// Sets node's DataType, SubType, ValueSize and Decimals as the result of
// its operator over left and right. A concatenation (+ with string or BLOB
// operands on both sides) gets left size + right size - 1, both sizes
// counting a terminating NUL; otherwise the size follows the result type:
// string the larger operand size, date/integer/time/13 4, BLOB/float/
// timestamp/largeint 8, boolean/smallint/word 2, BCD 34 with the larger
// operand's decimal places, 14 10. Decimal places are 0 for every other
// result. For types 0, bytes and varbytes size and decimal places stay.
// Sizes are full 32-bit numbers, so no concatenation is ever sized short.
void SetBinaryResultType(TExpToken* node, const TExpToken* left, const TExpToken* right);

// Unary operators:
//
// | code            | operand may be                                  | result          |
// |-----------------|-------------------------------------------------|-----------------|
// | IS NULL, IS NOT NULL, NOT | boolean                               | boolean, no subtype |
// | negation        | 0, date, time, timestamp, smallint, integer,    | the operand's type  |
// |                 | largeint, float, BCD (not word)                 | and subtype         |
// | unary plus      | the same and word                               | the same            |
bool UnaryOperandAllowed(std::uint8_t code, std::uint8_t type);
std::uint8_t UnaryResultType(std::uint8_t code, std::uint8_t type);
std::uint8_t UnaryResultSubType(std::uint8_t code, std::uint8_t subType);

// Whether CAST may turn a value of sourceType into targetType. A source of
// type 0 (NULL) is always allowed.
//
// | target                         | source may be                                   |
// |--------------------------------|-------------------------------------------------|
// | string, BLOB, bytes, varbytes  | any type                                        |
// | date                           | string, date, timestamp, bytes, varbytes        |
// | time                           | string, time, timestamp, bytes, varbytes        |
// | timestamp                      | string, date kinds, bytes, varbytes             |
// | boolean                        | string, boolean, smallint, integer, word,       |
// |                                | largeint, BCD, bytes, varbytes (not float)      |
// | smallint, word                 | string, boolean, numeric, bytes, varbytes       |
// | integer, float, BCD, largeint  | string, numeric, bytes, varbytes (not boolean)  |
// | any other                      | nothing                                         |
bool CastAllowed(std::uint8_t targetType, std::uint8_t sourceType);

}  // namespace molvex
