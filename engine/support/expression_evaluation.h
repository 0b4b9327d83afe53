#pragma once
// The state of one evaluation, shared by the evaluator (operators) and its
// functions and predicates (expression_functions.h). Not for callers
// outside the evaluator: they use expression_evaluator.h.

#include <cstdint>
#include <memory>

#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"

namespace molvex {

// A result node that goes back to the pool unless handed on. Results have
// no children, so releasing the node alone is right.
struct TResultNodeRelease {
  void operator()(TExpToken* node) const { ReleaseExpressionNode(node); }
};
using TResultNode = std::unique_ptr<TExpToken, TResultNodeRelease>;

class TEvaluation {
 public:
  TEvaluation(const std::uint8_t* record, void* context, TColumnValueCallback callback,
              std::uint16_t languageId, std::uint16_t sortId)
      : Record(record), Context(context), Callback(callback), LanguageId(languageId), SortId(sortId) {}

  const std::uint8_t* const Record;
  void* const Context;
  const TColumnValueCallback Callback;
  const std::uint16_t LanguageId;
  const std::uint16_t SortId;

  // The value of the tree under node (nil gives an untyped NULL).
  TResultNode Evaluate(const TExpToken* node);

 private:
  void EvaluateBinaryChain(const TExpToken* top, TExpToken* topResult);
  void CombineOperands(const TExpToken* node, const TExpToken* left, const TExpToken* right,
                       TExpToken* result);
  void ReadColumn(const TExpToken* node, TExpToken* result);

  int nesting_ = 0;
};

// A new result node for node: a copy of it (value, type, names, cursor,
// query) without its links or arguments.
TResultNode NewResultNode(const TExpToken& node);

}  // namespace molvex
