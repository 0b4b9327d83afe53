#pragma once
// The expression node pool: idle TExpToken nodes kept for reuse, so that
// parsing and evaluating allocate no node objects in the steady state.
//
// One pool serves the whole process. Engine start-up creates it
// (InitializeExpressionNodePool) and shut-down destroys it
// (FinalizeExpressionNodePool); until start-up has run, the first
// NewExpressionNode creates it. Engine code takes and gives back nodes only
// through NewExpressionNode and ReleaseExpressionNode.
//
// Lock: the pool's mutex guards its idle list and is held while Pop creates
// or resets a node. It is a leaf lock: nothing else is taken under it.

#include <cstddef>
#include <mutex>
#include <vector>

#include "engine/support/expression_token.h"

namespace molvex {

// At most this many idle nodes are kept; further ones are destroyed.
inline constexpr std::size_t kExpressionPoolCapacity = 256;

class TExpTokenStack final {
 public:
  TExpTokenStack();
  // Destroys the idle nodes; nodes in use are never touched.
  ~TExpTokenStack();
  TExpTokenStack(const TExpTokenStack&) = delete;
  TExpTokenStack& operator=(const TExpTokenStack&) = delete;

  // The most recently pushed idle node, reset; a new node when none is idle.
  TExpToken* Pop();
  // Keeps node as idle (its children are not looked at), or destroys it when
  // 256 nodes are already idle. Nil does nothing. node becomes nil.
  void Push(TExpToken*& node);
  // Destroys every idle node.
  void Clear();
  std::size_t IdleCount();

 private:
  std::mutex lock_;
  std::vector<TExpToken*> idle_;  // guarded by lock_
};

// A node in the reset state from the process-wide pool.
TExpToken* NewExpressionNode();
// Gives node back to the process-wide pool and sets it to nil; nil does
// nothing. Its children are not touched (FreeExpressionTree releases trees).
void ReleaseExpressionNode(TExpToken*& node);

// Engine start-up and shut-down. Initialize does nothing when the pool
// exists; Finalize destroys the idle nodes and the pool. No node may be
// taken or released while either runs.
void InitializeExpressionNodePool();
void FinalizeExpressionNodePool();

}  // namespace molvex
