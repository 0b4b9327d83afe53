#pragma once
// Services on whole expression trees: release, copy, compare, the small
// rewrites of the condition optimiser, and the two serialised forms in
// which trees cross the remote protocol.
//
// Trees handed out here (CopyExpressionTree, ReadExpressionTree, the node
// AndCondition makes) belong to the caller, who gives them back with
// FreeExpressionTree; TExpTreeGuard does that when an exception passes.
//
// Serialised tree: records of expression_token.cpp laid out pre-order in
// one buffer. The root's record stands at offset 0, then its left subtree,
// its right subtree, then every argument's subtree in argument order
// (argument-list form) or the subtree of Third (linked form). Each record
// stores where its parts start, counted from the buffer's start; 0 means
// absent. The linked form is for servers older than version 30400: before
// it is written, LinkFunctionArguments moves arguments into links.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/support/expression_token.h"

namespace molvex {

// Limits on a tree read from a peer; readers refuse deeper or larger trees.
inline constexpr int kMaxExpressionTreeDepth = 1000;
inline constexpr int kMaxExpressionTreeNodes = 100000;

struct TExpressionTreeLimits {
  int MaxDepth = kMaxExpressionTreeDepth;  // levels, the root being level 1
  int MaxNodes = kMaxExpressionTreeNodes;
};

// Owns a tree and frees it on destruction unless released.
class TExpTreeGuard {
 public:
  explicit TExpTreeGuard(TExpToken* tree = nullptr) : tree_(tree) {}
  ~TExpTreeGuard();
  TExpTreeGuard(const TExpTreeGuard&) = delete;
  TExpTreeGuard& operator=(const TExpTreeGuard&) = delete;

  TExpToken* get() const { return tree_; }
  TExpToken* operator->() const { return tree_; }
  TExpToken*& Ref() { return tree_; }
  // Hands the tree to the caller; the guard then holds nil.
  TExpToken* Release() {
    TExpToken* t = tree_;
    tree_ = nullptr;
    return t;
  }

 private:
  TExpToken* tree_;
};

// Gives back the whole tree (Left, Right, Third and every argument, depth
// first) to the node pool and sets tree to nil; nil does nothing. Works
// without recursion, so no tree is too deep to free.
void FreeExpressionTree(TExpToken*& tree);

// Deep copy into new pool nodes (Assign of every node, then copies of its
// Left, Right and arguments). A copied child whose Parent was its source
// parent gets the copied parent. Nil gives nil.
TExpToken* CopyExpressionTree(const TExpToken* tree);

// Two trees are the same when both are nil, or when their left links,
// right links and argument lists are the same pairwise and the nodes agree
// by SameNode.
bool SameExpression(const TExpToken* a, const TExpToken* b);

// The first column reference met walking unary operands, left before right
// operands, then arguments in order; nil when there is none. Sub-selects
// are not entered.
TExpToken* FirstColumnReference(TExpToken* tree);

// 23 to 28 for SUM, RUNSUM, COUNT, MIN, MAX, AVG in any letter case; 0 for
// any other name.
std::uint8_t AggregateFunctionCode(std::string_view name);

// True when text is not empty, does not start with the wildcard (the first
// character of wildcard), and its first wildcard begins a run of wildcards
// that reaches the end: 'ab*' and 'ab**' yes, 'a*b', '*ab', 'ab' no.
bool IsPrefixPattern(std::string_view text, std::string_view wildcard);

// The comparison for swapped operands: > and < exchange, >= and <=
// exchange; every other code stays.
void ReverseComparison(TExpToken* node);
// Exchanges Left and Right.
void SwapOperands(TExpToken* node);
// The same condition with its operands the other way round (5 < Price
// becomes Price > 5).
void FlipComparison(TExpToken* node);

// In A's Parent the link (Left or Right) that held A takes B, and in B's
// Parent the link that held B takes A; each Parent follows its node. Does
// nothing unless both nodes hang from a parent's Left or Right and neither
// is an ancestor of the other, so a tree is never left with a node in two
// places or in a cycle.
void ExchangeNodes(TExpToken* a, TExpToken* b);

// Joins condition to tree: a nil tree takes the condition itself; otherwise
// tree becomes a new boolean node with the old tree as Left and condition
// as Right. The new node is OR when the condition's Parent is an OR node,
// otherwise AND (with that parent's text when the parent is an AND).
void AndCondition(TExpToken*& tree, TExpToken* condition);

// Rewrites a tree in place for the linked form: function and predicate
// arguments move into Left, Right, Right's Right and Third as the old
// servers expect, and the argument lists are emptied. Use it only on a copy
// made for writing. An argument that would take a link it already uses
// (for instance an IN list item that is itself a binary operation) cannot
// be expressed in that form: that raises 10051 (MOLVEX_INVALIDFILTER) and
// leaves a tree that FreeExpressionTree still frees whole.
void LinkFunctionArguments(TExpToken* tree);

// Writes the tree, argument-list form, into buffer (which afterwards holds
// exactly the tree) and returns its length; nil writes nothing and gives
// 0. Stores the offsets in the nodes. A nil argument entry cannot be
// written and raises 10051.
std::int32_t WriteExpressionTree(TExpToken* tree, std::vector<std::uint8_t>& buffer);
// The same in the linked form (after LinkFunctionArguments).
std::int32_t WriteLinkedExpressionTree(TExpToken* tree, std::vector<std::uint8_t>& buffer);

// Rebuilds an argument-list-form tree from offset 0 of the buffer in new
// pool nodes and returns the length read; nil or empty input gives 0 and
// leaves tree as it is. The buffer comes from a peer: besides the checks of
// ReadRecord, every node must be of a known kind and code with the links
// and argument count its kind asks for, and the tree keeps to the limits.
// Any violation raises 15002 (MOLVEX_UNCOMPRESS) after giving back the
// nodes read so far; tree is then left as it is.
std::int32_t ReadExpressionTree(const std::uint8_t* data, std::size_t size, TExpToken*& tree);
std::int32_t ReadExpressionTree(const std::uint8_t* data, std::size_t size, TExpToken*& tree,
                                const TExpressionTreeLimits& limits);

// The inverse of WriteLinkedExpressionTree after LinkFunctionArguments: a
// linked-form tree is read with the same checks and its links put back
// into argument lists, so that the result is an argument-list-form tree
// (what an old server does with a filter). Links that no argument of the
// node's function could have left, a missing argument, or arguments the
// linked form did not carry (those of functions the linking step does not
// enter) raise 15002 after giving back the nodes read.
std::int32_t ReadLinkedExpressionTree(const std::uint8_t* data, std::size_t size, TExpToken*& tree);

}  // namespace molvex
