#pragma once
// Preparing a parsed and typed expression tree for one cursor or query:
// CloneExpression makes a private copy in which
//   1. every operand of a comparison, predicate or function that reads no
//      column is evaluated once and becomes a constant of the type it is
//      compared with (BindExpressionValue), so that evaluating a record
//      converts nothing;
//   2. comparisons that an index ignoring case could serve are marked
//      NoCase: UPPER(column) compared with UPPER(...), and the same for the
//      values of IN and BETWEEN;
//   3. filter comparisons column = 'abc*' (and <>) and LIKE 'abc%' become
//      partial comparisons (kind 3) of the first PartialLength characters,
//      which the filter optimiser serves from index ranges.
// The tree cloned is not changed; the clone belongs to the caller, who
// frees it with FreeExpressionTree. An error raised while a constant is
// evaluated passes through and no partial clone is left behind.

#include <cstdint>

#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_token.h"

namespace molvex {

// The options of CloneExpression.
struct TCloneOptions {
  // A trailing "*" is an ordinary character: string comparisons with the
  // case-insensitive option compare whole texts (PartialLength 0).
  bool NoPartialCompare = false;
  // Every = and <> with a string constant becomes a partial comparison
  // that ignores case.
  bool CaseInsensitive = false;
};

// The prepared copy of tree (nil gives nil). Constants are folded with the
// context, callback and collation given and without a record.
TExpToken* CloneExpression(const TExpToken* tree, void* context, TColumnValueCallback callback,
                           const TCloneOptions& options, std::uint16_t languageId, std::uint16_t sortId);

// node evaluated once (without a record) as a new constant node. Unless
// the value is NULL, a string, or already of target's type, it is
// converted to target's type, subtype, size and decimal places by
// ConvertNumericValue. It is returned as evaluated when the pair does not
// convert, and when the conversion would change the value (converted back
// it differs): 6.9 compared with an integer column stays 6.9, so that
// folding never changes which records a condition selects.
TExpToken* BindExpressionValue(const TExpToken* target, const TExpToken* node, void* context,
                               TColumnValueCallback callback, std::uint16_t languageId,
                               std::uint16_t sortId);

// Converts sourceValue, a value in the stored form of source's type, to
// target's type into output (at least 34 bytes). The integer kinds are
// smallint, integer, word and largeint; "cut" keeps the low bits,
// "truncated" rounds toward zero (a float beyond the 64-bit range gives its
// nearest end), a BCD value counts as its currency value (x 10,000):
//
// | target         | source                           | conversion                      |
// |----------------|----------------------------------|---------------------------------|
// | date           | timestamp                        | its day number                  |
// | smallint, word | another integer kind             | the low 16 bits                 |
// | smallint, word | float; BCD                       | truncated, then the low 16 bits |
// | integer        | smallint, word, largeint         | widened (word unsigned) or cut  |
// | integer        | float; BCD                       | truncated, then the low 32 bits |
// | float          | integer kinds; BCD               | exact; currency / 10,000        |
// | BCD            | integer kinds, float             | x 10,000 rounded (half to even) |
// |                |                                  | with target's decimal places    |
// | timestamp      | date                             | its midnight                    |
// | largeint       | smallint, integer, word          | widened (word unsigned)         |
// | largeint       | float; BCD                       | truncated                       |
//
// True when converted. Any other pair, a timestamp that is not a finite
// day, and a number beyond the BCD range leave output unchanged and give
// false.
bool ConvertNumericValue(const TExpToken* source, const void* sourceValue, const TExpToken* target,
                         void* output);

}  // namespace molvex
