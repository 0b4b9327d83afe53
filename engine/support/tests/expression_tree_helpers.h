#pragma once
// Test helpers for expression trees: a generator of random well-formed
// trees, and a tiny builder for hand-made ones.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/support/expression_token.h"

namespace lumora::testing {

// A random tree of at most maxDepth levels in pool nodes, shaped as the
// tree reader demands (every kind with its operands, every function and
// predicate with an allowed number of arguments). Only fields that the
// node record carries are set, so a tree survives a write and a read as the
// same tree. The caller frees it with FreeExpressionTree.
molvex::TExpToken* RandomExpressionTree(std::mt19937_64& rng, int maxDepth);

// Pool nodes for hand-built trees.
molvex::TExpToken* ColumnNode(const std::string& name);
molvex::TExpToken* IntegerConstant(std::int32_t value);  // integer
molvex::TExpToken* StringConstant(const std::string& text);  // string, NUL counted
molvex::TExpToken* OperatorNode(std::uint8_t kind, std::uint8_t code, molvex::TExpToken* left,
                                molvex::TExpToken* right = nullptr);
molvex::TExpToken* CallNode(std::uint8_t kind, std::uint8_t code,
                            const std::vector<molvex::TExpToken*>& arguments);

// Serialised bytes of a tree (argument-list form).
std::vector<std::uint8_t> SerializedTree(molvex::TExpToken* tree);

}  // namespace lumora::testing
