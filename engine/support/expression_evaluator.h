#pragma once
// The expression evaluator: the value of a typed expression tree for one
// record.
//
// The tree comes from the parser and the type check, which set every
// node's type, subtype, size and decimal places; the evaluator picks its
// routines by them. It knows nothing of where column values come from: a
// column callback, called with the caller's context and record buffer,
// fills them in. Sub-selects are reached through their query object, the
// full-text functions and LASTAUTOINC through the cursor services of
// expression_cursor.h.
//
// The dialect:
//   1. Two-valued logic: a NULL boolean counts as false, so NOT NULL is
//      true; NULL = NULL is true and NULL <> NULL false.
//   2. A NULL string takes part in <, >, <= and >= as the empty text, and in
//      concatenation and the text functions as well; functions whose text
//      comes out empty give NULL (an empty string is stored as NULL).
//   3. Other NULL operands make an arithmetic result NULL and an ordering
//      comparison false (two NULLs: >= and <= true).
//   4. Integer arithmetic wraps in 32 bits, or 64 when a largeint takes
//      part; integer / integer is a float quotient. BCD values compute as
//      currency values (x 10,000, rounded to the nearest unit). Division by
//      zero gives NULL, never an error.
//   5. Dates count in days, times in milliseconds; date - date is whole
//      days, timestamp - timestamp a float of milliseconds.
//   6. AND and OR evaluate their right operand first and leave the left one
//      alone when the right one decides.
//
// Results are fresh nodes of the node pool (expression_pool.h) that the
// caller gives back with ReleaseExpressionNode (they have no children).
// Every intermediate node is given back as soon as it has been used, also
// when an error passes through. The evaluated tree is only read; several
// threads may evaluate one tree at once, except a tree with IN over a
// sub-select, which re-filters the one query cursor on each evaluation.

#include <cstdint>

#include "engine/support/expression_token.h"

namespace molvex {

// Fills node, a copy of a column reference, with the column's value: value
// buffer, ValueSize (a string's counts its NUL) and null flag. A reader
// that knows the cursor stores it with SetColumnCursor when Cursor is nil.
// Errors it raises pass through the evaluation.
using TColumnValueCallback = void (*)(void* context, const std::uint8_t* record, TExpToken* node);

// Evaluations nest at most this deep (operands, arguments); chains of
// binary operators to the left (a + b + c ..., a OR b OR c ...) are
// walked without nesting, at any length. A deeper tree raises 11949.
inline constexpr int kMaxEvaluationNesting = 10000;

// The value of the tree under node as a new constant node (a sub-select
// gives a column reference standing for its result column). record and
// callback may be nil; languageId and sortId choose the collation of
// string comparisons and LIKE (language 0 compares bytes).
//
// A column reference without a callback keeps the value stored in it when
// BoundValue is set; otherwise it raises 11949 (MOLVEX_SQLPARSE) "Internal
// error: Column '<name>' specified illegally".
TExpToken* EvaluateExpression(const TExpToken* node, const std::uint8_t* record, void* context,
                              TColumnValueCallback callback, std::uint16_t languageId,
                              std::uint16_t sortId);

// IS NULL, IS NOT NULL, NOT, unary minus and plus of an evaluated operand
// into result, whose type the type check set. The top bit (128) of code is
// ignored. Negation wraps in the operand's width (the most negative value
// stays as it is).
void EvaluateUnaryOperator(std::uint8_t code, const TExpToken* operand, TExpToken* result);

// A comparison, AND, OR or arithmetic operator over two evaluated
// operands into result, whose type, subtype, size and decimals are those
// of SetBinaryResultType. The top bit (128) of code is ignored. Operand
// types that the type check refuses leave result as it was.
void EvaluateBinaryOperator(std::uint8_t code, const TExpToken* left, const TExpToken* right,
                            std::uint16_t languageId, std::uint16_t sortId, TExpToken* result);

// = or <> of two strings over their first partialLength characters (code
// points; 0 compares the whole texts), ignoring case when noCase is set.
// NULLs as for = and <>. Any other code leaves result as it was.
void ComparePartialStrings(std::uint8_t code, std::int32_t partialLength, bool noCase,
                           const TExpToken* left, const TExpToken* right, TExpToken* result,
                           std::uint16_t languageId, std::uint16_t sortId);

// Puts source's value into target converted to target's type, size and
// decimal places (CAST, and the results of IF, COALESCE and IFNULL). A
// NULL source makes target NULL. A conversion that fails makes target
// NULL; it never raises. A text into a string keeps as much as the
// target's size holds, cut at a UTF-8 sequence start; other conversions
// work in a value buffer of kValueBufferSize (251) bytes, where a longer
// string is cut the same way.
void AssignConvertedValue(TExpToken* target, const TExpToken* source);

}  // namespace molvex
