#pragma once
// Small tests and rewrites of condition trees shared by the join planning,
// the condition distribution and the row enumeration (join_*.cpp).

#include <string_view>

#include "engine/support/expression_codes.h"
#include "engine/support/expression_token.h"

namespace molvex::sql {

class TDataQuery;

// The operator code without the top bit the evaluator ignores.
inline std::uint8_t OperatorCode(const TExpToken* node) { return node->Code & 0x7F; }

inline bool IsAndNodeOnly(const TExpToken* node) {
  return node != nullptr && node->Kind == nkBinary && OperatorCode(node) == ocAnd;
}
inline bool IsOrNodeOnly(const TExpToken* node) {
  return node != nullptr && node->Kind == nkBinary && OperatorCode(node) == ocOr;
}
inline bool IsNotNode(const TExpToken* node) {
  return node != nullptr && node->Kind == nkUnary && OperatorCode(node) == ocNot;
}
inline bool IsComparisonNode(const TExpToken* node) {
  return node != nullptr && (node->Kind == nkBinary || node->Kind == nkPartialCompare) &&
         IsComparisonCode(OperatorCode(node));
}
inline bool IsColumnNode(const TExpToken* node) { return node != nullptr && node->Kind == nkColumn; }
// A comparison of two column references.
inline bool IsColumnComparison(const TExpToken* node) {
  return IsComparisonNode(node) && IsColumnNode(node->Left) && IsColumnNode(node->Right);
}

// ANDs condition (detached from any tree first) into tree; a nil tree takes
// the condition itself.
void AndInto(TExpToken*& tree, TExpToken* condition);

// Every comparison in the tree gets its operands swapped and its operator
// reversed (a join turned round).
void FlipComparisons(TExpToken* tree);

// In a copy prepared for one execution, every "?" holds the value bound
// for that execution: it becomes a plain constant, which a cursor can serve
// from an index (it never serves an unbound marker).
void MarkParametersBound(TExpToken* tree);

// In a condition's AND chain, column >= a and column <= b of one column
// (not text) with constant bounds become column BETWEEN a AND b: a cursor
// serves that from one index range, where it would take each comparison
// from its own range (a to the index's end, its start to b) and intersect
// them. BETWEEN is evaluated as exactly those two comparisons, and an AND
// chain keeps a record only when every part holds, so the records kept are
// the same. Nothing else in the tree changes.
void MergeRangeBounds(TExpToken*& tree);

// Raises 11949 with message for query.
[[noreturn]] void RaiseJoinError(const TDataQuery& query, std::string_view message);

// "<prefix>"<name>"<suffix>" as the join messages quote table names.
std::string QuotedTableMessage(std::string_view prefix, std::string_view name, std::string_view suffix);

}  // namespace molvex::sql
