// Mutated and truncated serialised trees through ReadExpressionTree and
// ReadLinkedExpressionTree: no crash, leak or out-of-bounds read, and every
// refusal is 15002.
#include <gtest/gtest.h>

#include <random>

#include "engine/support/engine_error.h"
#include "engine/support/expression_tree.h"
#include "engine/support/tests/expression_tree_helpers.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

std::size_t accepted = 0;
std::size_t refused = 0;

using TTreeReader = std::int32_t (*)(const std::uint8_t* data, std::size_t size, TExpToken*& tree);

// Reads data with reader; a refusal is 15002 and leaves no tree, and
// whatever is accepted is a sound argument-list tree: it writes and reads
// back as the same tree.
void CheckRead(TTreeReader reader, const std::uint8_t* data, std::size_t size) {
  TExpToken* tree = nullptr;
  try {
    reader(data, size, tree);
  } catch (const EMolvexEngineError& e) {
    ++refused;
    ASSERT_EQ(e.ErrorCode(), MOLVEX_UNCOMPRESS);
    ASSERT_EQ(tree, nullptr);
    return;
  }
  ++accepted;
  TExpTreeGuard guard(tree);
  std::vector<std::uint8_t> again;
  WriteExpressionTree(tree, again);
  TExpTreeGuard reread;
  ReadExpressionTree(again.data(), again.size(), reread.Ref());
  ASSERT_TRUE(SameExpression(tree, reread.get()));
}

void ReadTree(const std::uint8_t* data, std::size_t size) { CheckRead(&ReadExpressionTree, data, size); }

// The linked form of servers before 30400.
void ReadLinkedTree(const std::uint8_t* data, std::size_t size) {
  CheckRead(&ReadLinkedExpressionTree, data, size);
}

}  // namespace
}  // namespace molvex

namespace lumora::fuzz {
int ExpressionTree(const std::uint8_t* data, std::size_t size) {
  molvex::ReadTree(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace {

TEST(ExpressionTreeFuzz, ReadExpressionTreeSurvivesMutatedBuffers) {
  std::vector<std::vector<std::uint8_t>> seeds;
  std::mt19937_64 rng(99);
  while (seeds.size() < 8) {
    TExpTreeGuard tree(lumora::testing::RandomExpressionTree(rng, 4));
    auto bytes = lumora::testing::SerializedTree(tree.get());
    if (bytes.size() < 4096) seeds.push_back(std::move(bytes));
  }
  accepted = refused = 0;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("expression_tree", seeds, lumora::fuzz::ExpressionTree);
  EXPECT_EQ(accepted + refused, fed);
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace molvex

namespace molvex {
namespace {

TEST(ExpressionTreeFuzz, ReadLinkedExpressionTreeSurvivesMutatedBuffers) {
  std::vector<std::vector<std::uint8_t>> seeds;
  std::mt19937_64 rng(31);
  while (seeds.size() < 8) {
    TExpTreeGuard tree(lumora::testing::RandomExpressionTree(rng, 4));
    try {
      LinkFunctionArguments(tree.get());
    } catch (const EMolvexEngineError&) {
      continue;
    }
    std::vector<std::uint8_t> bytes;
    WriteLinkedExpressionTree(tree.get(), bytes);
    if (bytes.size() < 4096) seeds.push_back(std::move(bytes));
  }
  accepted = refused = 0;
  const std::size_t fed = lumora::testing::RunMutationFuzz(seeds, [](const std::uint8_t* data, std::size_t size) {
    ReadLinkedTree(data, size);
  });
  EXPECT_EQ(accepted + refused, fed);
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace molvex
