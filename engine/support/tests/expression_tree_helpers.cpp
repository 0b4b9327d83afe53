/*
 * Builds expression trees for the tests from pool nodes, using a recursive random generator and
 * small constructors for columns, integer and string constants, operator nodes and call nodes.
 * RandomNode first fills the recorded fields at random. It then picks a node kind and grows the
 * operands or arguments that kind needs until depthLeft runs out. Every constructor returns a node
 * that the caller must free with its tree.
 */
#include "engine/support/tests/expression_tree_helpers.h"

#include <cstring>

#include "engine/support/data_types.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"

namespace lumora::testing {

using namespace molvex;

namespace {

// A modulo of one 64-bit draw; n must be at least 1, or the modulo divides by zero.
int Pick(std::mt19937_64& rng, int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }

// Appends whole pieces until the next one would pass a target drawn from 0 to maxBytes. The result
// therefore never exceeds maxBytes and never splits a multi-byte piece, though it may stop short
// of the target.
std::string RandomText(std::mt19937_64& rng, std::size_t maxBytes) {
  static const char* const kPieces[] = {"a", "Z", "_", " ", "7", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::string s;
  const std::size_t target = static_cast<std::size_t>(Pick(rng, static_cast<int>(maxBytes) + 1));
  while (true) {
    const char* piece = kPieces[Pick(rng, std::size(kPieces))];
    if (s.size() + std::strlen(piece) > target) break;
    s += piece;
  }
  return s;
}

// Only fields the node record carries are set, so a tree that is written and read back compares
// equal to the original.
void FillRecordFields(TExpToken* node, std::mt19937_64& rng) {
  node->Text = RandomText(rng, 24);
  node->OptimizeLevel = static_cast<std::uint8_t>(Pick(rng, 3));
  node->FieldNumber = static_cast<std::uint16_t>(rng());
  node->IsNull = Pick(rng, 4) == 0;
  node->PartialLength = Pick(rng, 3) == 0 ? Pick(rng, 40) : 0;
  node->NoCase = Pick(rng, 2) == 0;
  node->DataType = static_cast<std::uint8_t>(Pick(rng, 19));
  node->SubType = static_cast<std::uint8_t>(Pick(rng, 30));
  node->Decimals = static_cast<std::uint8_t>(Pick(rng, 5));
  // Sizes past one granule exercise buffer growth.
  const int size = Pick(rng, 5) == 0 ? Pick(rng, 700) : Pick(rng, 12);
  node->SetValueSize(size);
  for (int i = 0; i < size; ++i) node->Value[i] = static_cast<std::uint8_t>(rng());
}

const std::uint8_t kUnaryCodes[] = {ocIsNull, ocIsNotNull, ocNot, ocNegate, ocUnaryPlus};
const std::uint8_t kBinaryCodes[] = {ocEqual, ocNotEqual, ocGreater, ocLess, ocGreaterOrEqual,
                                     ocLessOrEqual, ocAnd, ocOr, ocAdd, ocSubtract, ocMultiply,
                                     ocDivide};

TExpToken* RandomNode(std::mt19937_64& rng, int depthLeft) {
  TExpTreeGuard node(NewExpressionNode());
  FillRecordFields(node.get(), rng);
  // At depth 1 or less only choices 0 to 2, the leaf kinds, can be drawn, which ends the
  // recursion.
  const int choice = depthLeft <= 1 ? Pick(rng, 3) : Pick(rng, 8);
  switch (choice) {
    case 0:
      node->Kind = nkColumn;
      // One column name in ten may reach 255 bytes, the largest length the record reader accepts.
      node->ColumnName = RandomText(rng, Pick(rng, 10) == 0 ? 255 : 16);
      return node.Release();
    case 1:
      node->Kind = nkConstant;
      return node.Release();
    case 2:
      node->Kind = nkSubSelect;
      return node.Release();
    case 3:
      node->Kind = nkUnary;
      node->Code = kUnaryCodes[Pick(rng, std::size(kUnaryCodes))];
      node->Left = RandomNode(rng, depthLeft - 1);
      return node.Release();
    case 4:
    case 5:
      node->Kind = Pick(rng, 4) == 0 ? nkPartialCompare : nkBinary;
      // A partial compare draws only ocEqual or the code right after it.
      node->Code = node->Kind == nkPartialCompare ? ocEqual + Pick(rng, 2)
                                                  : kBinaryCodes[Pick(rng, std::size(kBinaryCodes))];
      node->Left = RandomNode(rng, depthLeft - 1);
      node->Right = RandomNode(rng, depthLeft - 1);
      return node.Release();
    default: {
      node->Kind = choice == 6 ? nkFunction : nkPredicate;
      int minimum = 0;
      int maximum = 0;
      // Codes are redrawn until ArgumentCountLimits accepts the kind and code; that call also
      // supplies the allowed argument range.
      do {
        node->Code = static_cast<std::uint8_t>(Pick(rng, 80));
      } while (!ArgumentCountLimits(node->Kind, node->Code, minimum, maximum));
      // A negative maximum is replaced by minimum + 3, which keeps the drawn count finite and
      // trees small.
      if (maximum < 0) maximum = minimum + 3;
      const int count = minimum + Pick(rng, maximum - minimum + 1);
      for (int i = 0; i < count; ++i) node->SetArgument(i, RandomNode(rng, depthLeft - 1));
      return node.Release();
    }
  }
}

}  // namespace

TExpToken* RandomExpressionTree(std::mt19937_64& rng, int maxDepth) { return RandomNode(rng, maxDepth); }

TExpToken* ColumnNode(const std::string& name) {
  TExpToken* node = NewExpressionNode();
  node->Kind = nkColumn;
  node->Text = name;
  node->ColumnName = name;
  return node;
}

TExpToken* IntegerConstant(std::int32_t value) {
  TExpToken* node = NewExpressionNode();
  node->Kind = nkConstant;
  node->Text = std::to_string(value);
  node->DataType = dtInteger;
  node->SetValueSize(4);
  std::memcpy(node->Value, &value, 4);
  return node;
}

TExpToken* StringConstant(const std::string& text) {
  TExpToken* node = NewExpressionNode();
  node->Kind = nkConstant;
  node->Text = text;
  node->DataType = dtString;
  // The size counts one byte past the text, and that byte is left zero in the fresh node's buffer.
  node->SetValueSize(static_cast<std::int32_t>(text.size()) + 1);
  std::memcpy(node->Value, text.data(), text.size());
  return node;
}

TExpToken* OperatorNode(std::uint8_t kind, std::uint8_t code, TExpToken* left, TExpToken* right) {
  TExpToken* node = NewExpressionNode();
  node->Kind = kind;
  node->Code = code;
  node->Left = left;
  node->Right = right;
  return node;
}

TExpToken* CallNode(std::uint8_t kind, std::uint8_t code, const std::vector<TExpToken*>& arguments) {
  TExpToken* node = NewExpressionNode();
  node->Kind = kind;
  node->Code = code;
  // The node takes the argument pointers as given, null slots included.
  node->Arguments = arguments;
  return node;
}

// Writes the argument-list form into a fresh buffer.
std::vector<std::uint8_t> SerializedTree(TExpToken* tree) {
  std::vector<std::uint8_t> buffer;
  WriteExpressionTree(tree, buffer);
  return buffer;
}

}  // namespace lumora::testing
