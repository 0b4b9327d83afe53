#include "engine/support/expression_tree.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// Size of the boolean value of the nodes AndCondition makes.
constexpr std::int32_t kBooleanValueSize = 2;

constexpr std::int64_t kMaxTreePosition = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void RaiseNotLinkable(const char* what) {
  RaiseEngineError(MOLVEX_INVALIDFILTER, {}, {}, {}, {}, {}, {}, what);
}

bool IsAndOrNode(const TExpToken* node) {
  return node != nullptr && node->Kind == nkBinary && (node->Code == ocAnd || node->Code == ocOr);
}

}  // namespace

TExpTreeGuard::~TExpTreeGuard() { FreeExpressionTree(tree_); }

void FreeExpressionTree(TExpToken*& tree) {
  if (tree == nullptr) return;
  // Depth first without recursion or allocation: the nodes waiting to be
  // released are chained through their Parent field, which is no longer
  // needed. A node is released once every child has been detached from it.
  TExpToken* waiting = tree;
  tree = nullptr;
  waiting->Parent = nullptr;
  while (waiting != nullptr) {
    TExpToken* node = waiting;
    TExpToken* child = nullptr;
    if (node->Left != nullptr) {
      child = node->Left;
      node->Left = nullptr;
    } else if (node->Right != nullptr) {
      child = node->Right;
      node->Right = nullptr;
    } else if (node->Third != nullptr) {
      child = node->Third;
      node->Third = nullptr;
    } else {
      while (!node->Arguments.empty() && child == nullptr) {
        child = node->Arguments.back();
        node->Arguments.pop_back();
      }
    }
    if (child != nullptr) {
      child->Parent = node;
      waiting = child;
      continue;
    }
    waiting = node->Parent;
    ReleaseExpressionNode(node);
  }
}

namespace {

TExpToken* CopySubtree(const TExpToken* source) {
  TExpTreeGuard copy(NewExpressionNode());
  copy->Assign(*source);
  // Assign shares the source's children; drop them at once so that the
  // guard never frees a node of the source.
  copy->Left = nullptr;
  copy->Right = nullptr;
  std::fill(copy->Arguments.begin(), copy->Arguments.end(), nullptr);
  auto copyChild = [&](const TExpToken* child) -> TExpToken* {
    if (child == nullptr) return nullptr;
    TExpToken* c = CopySubtree(child);
    if (child->Parent == source) c->Parent = copy.get();
    return c;
  };
  copy->Left = copyChild(source->Left);
  copy->Right = copyChild(source->Right);
  for (std::size_t i = 0; i < source->Arguments.size(); ++i)
    copy->Arguments[i] = copyChild(source->Arguments[i]);
  return copy.Release();
}

}  // namespace

TExpToken* CopyExpressionTree(const TExpToken* tree) {
  return tree == nullptr ? nullptr : CopySubtree(tree);
}

bool SameExpression(const TExpToken* a, const TExpToken* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (!SameExpression(a->Left, b->Left) || !SameExpression(a->Right, b->Right)) return false;
  if (a->Arguments.size() != b->Arguments.size()) return false;
  for (std::size_t i = 0; i < a->Arguments.size(); ++i)
    if (!SameExpression(a->Arguments[i], b->Arguments[i])) return false;
  return a->SameNode(*b);
}

TExpToken* FirstColumnReference(TExpToken* tree) {
  // Depth-first, left to right, with an explicit stack: a long chain such
  // as "a + b + c ..." nests as deep as it is long.
  std::vector<TExpToken*> pending;
  if (tree != nullptr) pending.push_back(tree);
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    switch (node->Kind) {
      case nkColumn:
        return node;
      case nkUnary:
        if (node->Left != nullptr) pending.push_back(node->Left);
        break;
      case nkBinary:
      case nkPartialCompare:
        if (node->Right != nullptr) pending.push_back(node->Right);
        if (node->Left != nullptr) pending.push_back(node->Left);
        break;
      case nkFunction:
      case nkPredicate:
        for (auto it = node->Arguments.rbegin(); it != node->Arguments.rend(); ++it)
          if (*it != nullptr) pending.push_back(*it);
        break;
      default:
        break;
    }
  }
  return nullptr;
}

std::uint8_t AggregateFunctionCode(std::string_view name) {
  struct TAggregate {
    std::string_view Name;
    std::uint8_t Code;
  };
  static constexpr TAggregate kAggregates[] = {
      {"SUM", fcSum}, {"RUNSUM", fcRunSum}, {"COUNT", fcCount},
      {"MIN", fcMin}, {"MAX", fcMax},       {"AVG", fcAvg},
  };
  for (const auto& a : kAggregates)
    if (SameNameText(name, a.Name)) return a.Code;
  return 0;
}

bool IsPrefixPattern(std::string_view text, std::string_view wildcard) {
  if (text.empty() || wildcard.empty()) return false;
  const char w = wildcard.front();
  if (text.front() == w) return false;
  const std::size_t first = text.find(w);
  if (first == std::string_view::npos) return false;
  return text.find_first_not_of(w, first) == std::string_view::npos;
}

void ReverseComparison(TExpToken* node) {
  if (node == nullptr) return;
  const std::uint8_t flag = node->Code & 0x80;
  switch (node->Code & 0x7F) {
    case ocGreater: node->Code = ocLess | flag; break;
    case ocLess: node->Code = ocGreater | flag; break;
    case ocGreaterOrEqual: node->Code = ocLessOrEqual | flag; break;
    case ocLessOrEqual: node->Code = ocGreaterOrEqual | flag; break;
    default: break;
  }
}

void SwapOperands(TExpToken* node) {
  if (node != nullptr) std::swap(node->Left, node->Right);
}

void FlipComparison(TExpToken* node) {
  ReverseComparison(node);
  SwapOperands(node);
}

namespace {

// The link of node's Parent that holds node, or nil.
TExpToken** ParentLinkOf(TExpToken* node) {
  TExpToken* parent = node->Parent;
  if (parent == nullptr) return nullptr;
  if (parent->Left == node) return &parent->Left;
  if (parent->Right == node) return &parent->Right;
  return nullptr;
}

bool IsAncestorOf(const TExpToken* ancestor, const TExpToken* node) {
  for (const TExpToken* p = node->Parent; p != nullptr; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

}  // namespace

void ExchangeNodes(TExpToken* a, TExpToken* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  TExpToken** linkA = ParentLinkOf(a);
  TExpToken** linkB = ParentLinkOf(b);
  if (linkA == nullptr || linkB == nullptr) return;
  if (IsAncestorOf(a, b) || IsAncestorOf(b, a)) return;
  *linkA = b;
  *linkB = a;
  std::swap(a->Parent, b->Parent);
}

void AndCondition(TExpToken*& tree, TExpToken* condition) {
  if (tree == nullptr) {
    tree = condition;
    return;
  }
  TExpToken* join = NewExpressionNode();
  join->Kind = nkBinary;
  // Only an AND or OR parent lends its operator; a condition under any
  // other node (a NOT, say) is joined with AND.
  const TExpToken* parent = condition != nullptr ? condition->Parent : nullptr;
  if (IsAndOrNode(parent)) {
    join->Text = parent->Text;
    join->Code = parent->Code;
  } else {
    join->Text = "AND";
    join->Code = ocAnd;
  }
  join->DataType = dtBoolean;
  join->SetValueSize(kBooleanValueSize);
  join->Left = tree;
  join->Right = condition;
  tree = join;
}

// ---- the linked form ----

namespace {

// Where the arguments of one function or predicate go in the linked form.
// -1: nothing. Recursion into the listed arguments.
struct TLinkPlan {
  int Left = -1;
  int Right = -1;
  int RightRight = -1;  // the Right link of the argument in Right
  int Third = -1;
  std::array<int, 3> Recurse{-1, -1, -1};
  bool Chain = false;  // IN lists: items 1.. chained through Right links
};

bool LinkPlanOf(const TExpToken& node, TLinkPlan& plan) {
  if (node.Kind == nkFunction) {
    switch (node.Code) {
      case fcSum: case fcRunSum: case fcCount: case fcMin: case fcMax: case fcAvg:
      case fcUpper: case fcLower: case fcLength: case fcAbs:
      case fcExtractYear: case fcExtractMonth: case fcExtractWeek: case fcExtractDay:
      case fcExtractDayOfWeek: case fcExtractDayOfYear: case fcExtractHour:
      case fcExtractMinute: case fcExtractSecond:
        plan.Left = 0;
        plan.Recurse = {0, -1, -1};
        return true;
      case fcSubstring:
        plan.Left = kSubstringText;
        plan.Right = kSubstringFrom;
        plan.RightRight = kSubstringFor;
        plan.Recurse = {kSubstringText, -1, -1};
        return true;
      case fcReplace:
        plan.Left = kReplaceIn;
        plan.Right = kReplaceSearch;
        plan.RightRight = kReplaceWith;
        plan.Recurse = {kReplaceIn, -1, -1};
        return true;
      case fcPos: case fcOccurs: case fcTrimLeading: case fcTrimTrailing: case fcTrimBoth:
        plan.Left = 1;
        plan.Right = 0;
        plan.Recurse = {1, -1, -1};
        return true;
      case fcCast:
        plan.Left = kCastValue;
        plan.Right = kCastSize;
        plan.RightRight = kCastSizeExtra;
        plan.Recurse = {kCastValue, -1, -1};
        return true;
      case fcIf:
        plan.Left = kIfCondition;
        plan.Right = kIfThen;
        plan.Third = kIfElse;
        plan.Recurse = {kIfCondition, kIfThen, kIfElse};
        return true;
      case fcRound:
        plan.Left = kRoundValue;
        plan.Right = kRoundPlaces;
        plan.Recurse = {kRoundValue, -1, -1};
        return true;
      default:
        return false;  // COALESCE, IFNULL, TEXTSEARCH and later: left alone
    }
  }
  if (node.Kind == nkPredicate) {
    switch (node.Code) {
      case pcLike: case pcNotLike: case pcInSubSelect: case pcNotInSubSelect:
        plan.Left = kTestedValue;
        plan.Right = 1;
        plan.Recurse = {kTestedValue, -1, -1};
        return true;
      case pcIn: case pcNotIn:
        plan.Left = kTestedValue;
        plan.Chain = true;
        plan.Recurse = {kTestedValue, -1, -1};
        return true;
      case pcBetween: case pcNotBetween:
        plan.Left = kTestedValue;
        plan.Right = kBetweenLow;
        plan.RightRight = kBetweenHigh;
        plan.Recurse = {kTestedValue, -1, -1};
        return true;
      default:
        return false;
    }
  }
  return false;
}

void LinkNode(TExpToken* node);

void LinkArguments(TExpToken* node, const TLinkPlan& plan) {
  auto arg = [&](int i) { return i < 0 ? nullptr : node->GetArgument(i); };
  for (int i : plan.Recurse) LinkNode(arg(i));

  // Check every link first and move afterwards, so that a refusal leaves
  // each node owned exactly once.
  const char* kTaken = "expression cannot be written in the linked form: a link is already in use";
  if (node->Left != nullptr || node->Right != nullptr || node->Third != nullptr) RaiseNotLinkable(kTaken);
  std::vector<TExpToken*> chain;
  if (plan.Chain) {
    for (int i = kInFirstItem; i < node->ArgumentCount(); ++i)
      if (TExpToken* item = node->GetArgument(i)) chain.push_back(item);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
      if (chain[i]->Right != nullptr) RaiseNotLinkable(kTaken);
  }
  TExpToken* right = arg(plan.Right);
  TExpToken* rightRight = arg(plan.RightRight);
  if (rightRight != nullptr && (right == nullptr || right->Right != nullptr)) RaiseNotLinkable(kTaken);

  node->Left = arg(plan.Left);
  node->Third = arg(plan.Third);
  if (plan.Chain) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->Right = chain[i + 1];
    node->Right = chain.empty() ? nullptr : chain.front();
  } else {
    node->Right = right;
    if (rightRight != nullptr) right->Right = rightRight;
  }
  node->Arguments.clear();
}

void LinkNode(TExpToken* node) {
  if (node == nullptr) return;
  switch (node->Kind) {
    case nkUnary:
      LinkNode(node->Left);
      return;
    case nkBinary:
      LinkNode(node->Left);
      LinkNode(node->Right);
      return;
    case nkFunction:
    case nkPredicate: {
      TLinkPlan plan;
      if (LinkPlanOf(*node, plan)) LinkArguments(node, plan);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void LinkFunctionArguments(TExpToken* tree) { LinkNode(tree); }

// ---- writing ----

namespace {

// Writes node's subtree with its record at offset; returns the position
// after the subtree. Parts are laid out behind the record, so the record is
// written last, when its offsets are known.
std::int32_t WriteSubtree(TExpToken* node, std::vector<std::uint8_t>& buffer, std::int32_t offset,
                          bool linked) {
  const std::int64_t end =
      static_cast<std::int64_t>(offset) + (linked ? node->LinkedRecordSize() : node->RecordSize());
  if (end > kMaxTreePosition) RaiseEngineError(MOLVEX_OSENOMEM);
  std::int32_t position = static_cast<std::int32_t>(end);
  node->LeftOffset = 0;
  node->RightOffset = 0;
  node->ThirdOffset = 0;
  node->ArgumentsOffset = 0;
  if (node->Left != nullptr) {
    node->LeftOffset = position;
    position = WriteSubtree(node->Left, buffer, position, linked);
  }
  if (node->Right != nullptr) {
    node->RightOffset = position;
    position = WriteSubtree(node->Right, buffer, position, linked);
  }
  if (linked) {
    if (node->Third != nullptr) {
      node->ThirdOffset = position;
      position = WriteSubtree(node->Third, buffer, position, linked);
    }
    node->WriteLinkedRecord(buffer, offset);
  } else {
    if (!node->Arguments.empty()) {
      // The reader fills every slot it is told of, so an empty slot has no
      // form on the wire.
      if (std::find(node->Arguments.begin(), node->Arguments.end(), nullptr) != node->Arguments.end())
        RaiseEngineError(MOLVEX_INVALIDFILTER, {}, {}, {}, {}, {}, {},
                         "expression cannot be written: an argument is missing");
      node->ArgumentsOffset = position;
      for (TExpToken* argument : node->Arguments) position = WriteSubtree(argument, buffer, position, linked);
    }
    node->WriteRecord(buffer, offset);
  }
  return position;
}

std::int32_t WriteTree(TExpToken* tree, std::vector<std::uint8_t>& buffer, bool linked) {
  buffer.clear();
  if (tree == nullptr) return 0;
  const std::int32_t length = WriteSubtree(tree, buffer, 0, linked);
  buffer.resize(static_cast<std::size_t>(length));
  return length;
}

}  // namespace

std::int32_t WriteExpressionTree(TExpToken* tree, std::vector<std::uint8_t>& buffer) {
  return WriteTree(tree, buffer, false);
}

std::int32_t WriteLinkedExpressionTree(TExpToken* tree, std::vector<std::uint8_t>& buffer) {
  return WriteTree(tree, buffer, true);
}

// ---- reading ----

namespace {

class TTreeReader {
 public:
  TTreeReader(std::span<const std::uint8_t> input, const TExpressionTreeLimits& limits, bool linked = false)
      : input_(input), limits_(limits), linked_(linked) {}

  // Reads the subtree whose record starts at position; position moves past
  // the subtree. In the linked form any node may carry links (the moved
  // arguments): its shape is checked once the arguments are back in their
  // lists (CheckTree).
  TExpToken* ReadSubtree(std::int32_t& position, int depth) {
    if (depth > limits_.MaxDepth) Fail(position, "tree nested too deeply");
    if (++nodes_ > limits_.MaxNodes) Fail(position, "tree has too many nodes");
    TExpTreeGuard node(NewExpressionNode());
    const std::int32_t start = position;
    if (linked_) {
      position = node->ReadLinkedRecord(input_, position);
      if (!IsKnownNodeCode(node->Kind, node->Code)) Fail(start, "unknown node kind or code");
    } else {
      position = node->ReadRecord(input_, position);
      CheckShape(*node.get(), start);
    }
    if (node->LeftOffset != 0) node->Left = ReadSubtree(position, depth + 1);
    if (node->RightOffset != 0) node->Right = ReadSubtree(position, depth + 1);
    if (node->ThirdOffset != 0) node->Third = ReadSubtree(position, depth + 1);
    if (node->ArgumentsOffset != 0)
      for (TExpToken*& argument : node->Arguments) argument = ReadSubtree(position, depth + 1);
    return node.Release();
  }

  // The argument-list shape of every node of a tree rebuilt from the linked
  // form (offset 0: the positions are gone by then).
  void CheckTree(const TExpToken* node) const {
    if (node == nullptr) return;
    if (node->Third != nullptr) Fail(0, "a third link outside IF");
    if (std::find(node->Arguments.begin(), node->Arguments.end(), nullptr) != node->Arguments.end())
      Fail(0, "an argument is missing");
    CheckShape(*node, 0, node->Left != nullptr, node->Right != nullptr);
    CheckTree(node->Left);
    CheckTree(node->Right);
    for (const TExpToken* argument : node->Arguments) CheckTree(argument);
  }

  [[noreturn]] void Fail(std::int32_t position, const char* what) const {
    RaiseEngineError(MOLVEX_UNCOMPRESS, {}, {}, {}, {}, {}, {},
                     "expression record at offset " + std::to_string(position) + ": " + what);
  }

 private:
  // The links and arguments a node of its kind needs, so that nothing
  // later walks into a missing operand.
  void CheckShape(const TExpToken& node, std::int32_t start) const {
    if (!IsKnownNodeCode(node.Kind, node.Code)) Fail(start, "unknown node kind or code");
    if ((node.ArgumentCount() > 0) != (node.ArgumentsOffset != 0)) Fail(start, "arguments without their offset");
    CheckShape(node, start, node.LeftOffset != 0, node.RightOffset != 0);
  }

  void CheckShape(const TExpToken& node, std::int32_t start, bool left, bool right) const {
    const int count = node.ArgumentCount();
    bool valid = false;
    switch (node.Kind) {
      case nkUnary:
        valid = left && !right && count == 0;
        break;
      case nkBinary:
      case nkPartialCompare:
        valid = left && right && count == 0;
        break;
      case nkFunction:
      case nkPredicate: {
        int minimum = 0;
        int maximum = 0;
        ArgumentCountLimits(node.Kind, node.Code, minimum, maximum);
        valid = !left && !right && count >= minimum && (maximum < 0 || count <= maximum);
        break;
      }
      default:  // columns, constants, sub-selects
        valid = !left && !right && count == 0;
        break;
    }
    if (!valid) Fail(start, "operands do not fit the node's kind");
  }

  std::span<const std::uint8_t> input_;
  const TExpressionTreeLimits& limits_;
  bool linked_;
  int nodes_ = 0;
};

// Whether a node uses its Right link for an operand of its own (as opposed
// to the next argument of the linked form hung there).
bool OwnsRightLink(const TExpToken* node) {
  return node->Kind == nkBinary || node->Kind == nkPartialCompare;
}

[[noreturn]] void RaiseNotUnlinkable(const char* what) {
  RaiseEngineError(MOLVEX_UNCOMPRESS, {}, {}, {}, {}, {}, {}, std::string("linked expression: ") + what);
}

void UnlinkNode(TExpToken* node);

// The inverse of LinkArguments: the links go back into the argument list,
// then the arguments the link step recursed into are unlinked in turn.
// Every node stays owned exactly once, also when this raises.
void UnlinkArguments(TExpToken* node, const TLinkPlan& plan) {
  std::vector<TExpToken*> arguments;
  const auto put = [&](int index, TExpToken* argument) {
    if (argument == nullptr) return;
    if (arguments.size() <= static_cast<std::size_t>(index)) arguments.resize(static_cast<std::size_t>(index) + 1);
    arguments[static_cast<std::size_t>(index)] = argument;
  };
  TExpToken* left = node->Left;
  TExpToken* right = node->Right;
  TExpToken* third = node->Third;
  if (left != nullptr && plan.Left < 0) RaiseNotUnlinkable("a left link the function has no use for");
  if (third != nullptr && plan.Third < 0) RaiseNotUnlinkable("a third link outside IF");
  if (!plan.Chain && right != nullptr && plan.Right < 0)
    RaiseNotUnlinkable("a right link the function has no use for");
  if (plan.Chain) {
    // Items hang on each other's Right links; an item with a Right operand
    // of its own can only be the last.
    int index = kInFirstItem;
    std::vector<TExpToken*> items;
    for (TExpToken* item = right; item != nullptr; item = OwnsRightLink(item) ? nullptr : item->Right) {
      items.push_back(item);
    }
    for (TExpToken* item : items) {
      if (!OwnsRightLink(item)) item->Right = nullptr;
      put(index++, item);
    }
  } else {
    if (plan.RightRight >= 0 && right != nullptr && !OwnsRightLink(right) && right->Right != nullptr) {
      put(plan.RightRight, right->Right);
      right->Right = nullptr;
    }
    if (right != nullptr) put(plan.Right, right);
  }
  put(plan.Left, left);
  put(plan.Third, third);
  node->Left = nullptr;
  node->Right = nullptr;
  node->Third = nullptr;
  // An argument the writer left out (a hole before a later one) has no
  // place in the list; the nodes kept are freed with the node.
  node->Arguments = std::move(arguments);
  for (int i : plan.Recurse) {
    if (i >= 0 && static_cast<std::size_t>(i) < node->Arguments.size()) UnlinkNode(node->Arguments[static_cast<std::size_t>(i)]);
  }
}

void UnlinkNode(TExpToken* node) {
  if (node == nullptr) return;
  switch (node->Kind) {
    case nkUnary:
      UnlinkNode(node->Left);
      return;
    case nkBinary:
      UnlinkNode(node->Left);
      UnlinkNode(node->Right);
      return;
    case nkFunction:
    case nkPredicate: {
      TLinkPlan plan;
      if (LinkPlanOf(*node, plan)) UnlinkArguments(node, plan);
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::int32_t ReadExpressionTree(const std::uint8_t* data, std::size_t size, TExpToken*& tree) {
  return ReadExpressionTree(data, size, tree, TExpressionTreeLimits{});
}

std::int32_t ReadExpressionTree(const std::uint8_t* data, std::size_t size, TExpToken*& tree,
                                const TExpressionTreeLimits& limits) {
  if (data == nullptr || size == 0) return 0;
  TTreeReader reader(std::span<const std::uint8_t>(data, size), limits);
  std::int32_t position = 0;
  tree = reader.ReadSubtree(position, 1);
  return position;
}

std::int32_t ReadLinkedExpressionTree(const std::uint8_t* data, std::size_t size, TExpToken*& tree) {
  if (data == nullptr || size == 0) return 0;
  const TExpressionTreeLimits limits{};
  TTreeReader reader(std::span<const std::uint8_t>(data, size), limits, true);
  std::int32_t position = 0;
  TExpTreeGuard read(reader.ReadSubtree(position, 1));
  UnlinkNode(read.get());
  reader.CheckTree(read.get());
  tree = read.Release();
  return position;
}

}  // namespace molvex
