/*
 * Tests TExpTokenStack, a free list of expression nodes, and the process-wide pool built on it.
 * Pop returns a reset node, either reused or new. Push takes the caller's pointer by reference and
 * sets it to null. Idle nodes are reused last in, first out and are capped at 256. The process
 * pool is reached through NewExpressionNode and ReleaseExpressionNode between initialize and
 * finalize calls.
 */
#include "engine/support/expression_pool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace molvex {
namespace {

TEST(ExpTokenStack, PopGivesResetNodesLastInFirstOut) {
  TExpTokenStack pool;
  TExpToken* fresh = pool.Pop();
  ASSERT_NE(fresh, nullptr);
  // A fresh or reset node has EstimatedCount -1 and a 256-byte value buffer.
  EXPECT_EQ(fresh->EstimatedCount, -1);
  EXPECT_EQ(fresh->ValueCapacity, 256);

  TExpToken* first = pool.Pop();
  TExpToken* second = fresh;
  first->Text = "first";
  second->Text = "second";
  // The value buffer grows to 1000 bytes, and Pop later shrinks it back to 256.
  second->SetValueSize(1000);
  second->Value[999] = 7;
  second->EstimatedCount = 5;
  pool.Push(first);
  TExpToken* keep = second;
  pool.Push(second);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(keep->Text, "second");  // idle nodes keep their content until popped

  // Last in, first out: second was pushed last, so it comes back first, cleared.
  TExpToken* again = pool.Pop();
  EXPECT_EQ(again, keep);
  EXPECT_EQ(again->Text, "");
  EXPECT_EQ(again->EstimatedCount, -1);
  EXPECT_EQ(again->ValueCapacity, 256);
  EXPECT_EQ(pool.IdleCount(), 1u);
  pool.Push(again);
}

TEST(ExpTokenStack, KeepsAtMost256IdleNodes) {
  TExpTokenStack pool;
  std::vector<TExpToken*> nodes;
  for (int i = 0; i < 257; ++i) nodes.push_back(new TExpToken());
  for (auto*& n : nodes) pool.Push(n);
  // Pushes beyond 256 idle nodes destroy the node, and the caller's pointer is still set to null.
  EXPECT_EQ(pool.IdleCount(), 256u);  // the 257th was destroyed (ASan sees no leak)
  for (auto* n : nodes) EXPECT_EQ(n, nullptr);

  TExpToken* none = nullptr;
  // A null push is ignored.
  pool.Push(none);
  EXPECT_EQ(pool.IdleCount(), 256u);
  pool.Clear();
  EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST(ExpTokenStack, SharedByThreads) {
  TExpTokenStack pool;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&pool] {
      for (int i = 0; i < 2000; ++i) {
        TExpToken* a = pool.Pop();
        TExpToken* b = pool.Pop();
        a->Kind = 5;
        pool.Push(b);
        pool.Push(a);
      }
    });
  for (auto& t : threads) t.join();
  // Each of the 4 threads holds at most 2 nodes at a time, so no more than 8 can end up idle.
  EXPECT_LE(pool.IdleCount(), 8u);
}

TEST(ExpressionNodePool, ProcessPoolLivesFromStartUpToShutDown) {
  InitializeExpressionNodePool();
  TExpToken* n = NewExpressionNode();
  n->Text = "x";
  TExpToken* kept = n;
  // Releasing sets the caller's pointer to null, and the next NewExpressionNode reuses the node,
  // cleared.
  ReleaseExpressionNode(n);
  EXPECT_EQ(n, nullptr);
  TExpToken* again = NewExpressionNode();
  EXPECT_EQ(again, kept);
  EXPECT_EQ(again->Text, "");
  ReleaseExpressionNode(again);

  FinalizeExpressionNodePool();  // destroys the idle nodes
  TExpToken* after = NewExpressionNode();  // first use creates the pool again
  ASSERT_NE(after, nullptr);
  ReleaseExpressionNode(after);
  TExpToken* none = nullptr;
  ReleaseExpressionNode(none);
}

}  // namespace
}  // namespace molvex
