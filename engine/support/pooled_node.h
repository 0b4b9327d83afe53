#pragma once
// A single expression node owned by a unique_ptr that gives it back to the
// process-wide pool: for nodes without children, such as a result.

#include <memory>

#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"

namespace molvex {

struct TPooledNodeRelease {
  void operator()(TExpToken* node) const { ReleaseExpressionNode(node); }
};
using TPooledNode = std::unique_ptr<TExpToken, TPooledNodeRelease>;

}  // namespace molvex
