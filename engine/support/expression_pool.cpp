/*
 * Implements the process-wide node pool as a mutex-guarded stack of idle nodes, capped at
 * kExpressionPoolCapacity and created on first use by double-checked locking. Every take and
 * release goes through NodePool.
 */
#include "engine/support/expression_pool.h"

#include <atomic>

namespace molvex {

TExpTokenStack::TExpTokenStack() { idle_.reserve(kExpressionPoolCapacity); }

TExpTokenStack::~TExpTokenStack() { Clear(); }

TExpToken* TExpTokenStack::Pop() {
  std::lock_guard guard(lock_);
  if (idle_.empty()) return new TExpToken();
  TExpToken* node = idle_.back();
  // Reset can only fail for want of memory; the node then stays idle.
  node->Reset();
  idle_.pop_back();
  return node;
}

void TExpTokenStack::Push(TExpToken*& node) {
  if (node == nullptr) return;
  // The caller's pointer is cleared before locking, so it ends nil whether the node is kept or
  // deleted.
  TExpToken* taken = node;
  node = nullptr;
  {
    std::lock_guard guard(lock_);
    if (idle_.size() < kExpressionPoolCapacity) {
      idle_.push_back(taken);  // never reallocates: capacity reserved up front
      return;
    }
  }
  // Deletion happens after the lock is dropped, so no destructor runs under the leaf lock.
  delete taken;
}

void TExpTokenStack::Clear() {
  std::vector<TExpToken*> nodes;
  nodes.reserve(kExpressionPoolCapacity);
  {
    std::lock_guard guard(lock_);
    // The swap hands idle_ the freshly reserved vector, so Push still never reallocates after
    // Clear.
    nodes.swap(idle_);
  }
  for (TExpToken* n : nodes) delete n;
}

std::size_t TExpTokenStack::IdleCount() {
  std::lock_guard guard(lock_);
  return idle_.size();
}

namespace {

std::atomic<TExpTokenStack*> gNodePool{nullptr};
std::mutex gNodePoolCreation;

TExpTokenStack& NodePool() {
  // The acquire load pairs with the release store below, so a pool seen here is fully built.
  TExpTokenStack* pool = gNodePool.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  std::lock_guard guard(gNodePoolCreation);
  // Checked again under the creation mutex, so two first callers build only one pool.
  pool = gNodePool.load(std::memory_order_relaxed);
  if (pool == nullptr) {
    pool = new TExpTokenStack();
    gNodePool.store(pool, std::memory_order_release);
  }
  return *pool;
}

}  // namespace

TExpToken* NewExpressionNode() { return NodePool().Pop(); }

void ReleaseExpressionNode(TExpToken*& node) {
  if (node == nullptr) return;
  NodePool().Push(node);
}

void InitializeExpressionNodePool() { NodePool(); }

void FinalizeExpressionNodePool() {
  std::lock_guard guard(gNodePoolCreation);
  // The pointer is cleared as it is deleted, so a later NodePool call builds a new pool.
  delete gNodePool.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace molvex
