#pragma once
// The functions (kind 10) and extended predicates (kind 12) of the
// expression evaluator: aggregates per record, the text functions, CAST,
// EXTRACT, IF, COALESCE, IFNULL, ABS, ROUND, the full-text functions,
// LASTAUTOINC; LIKE, IN with a list or a sub-select, BETWEEN and their NOT
// forms. Part of the evaluator; callers use EvaluateExpression.
//
// Text is UTF-8: SUBSTRING positions and counts, LENGTH and POS count
// characters (code points), value sizes count bytes. A NULL text takes part
// as the empty text, and a text function whose result is empty gives NULL.

#include <cstdint>

namespace molvex {

class TEvaluation;
class TExpToken;

// No computed text grows past this many bytes (a concatenation, REPLACE);
// one that would raises 11016 (MOLVEX_OSENOMEM) instead of exhausting
// memory.
inline constexpr std::int64_t kMaxComputedTextBytes = std::int64_t{256} * 1024 * 1024;

// Raises 11016 when a computed text of size bytes would be too long.
void CheckComputedTextSize(std::int64_t size);

// A function (kind 10) or extended predicate (kind 12) node into result,
// its arguments evaluated through evaluation.
void EvaluateFunction(TEvaluation& evaluation, const TExpToken* node, TExpToken* result);
void EvaluatePredicate(TEvaluation& evaluation, const TExpToken* node, TExpToken* result);

}  // namespace molvex
