#include "engine/support/expression_evaluator.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_evaluation.h"
#include "engine/support/expression_functions.h"
#include "engine/support/expression_types.h"
#include "engine/support/expression_values.h"
#include "engine/support/number_values.h"
#include "engine/support/utf8_text.h"
#include "engine/support/value_conversion.h"

namespace molvex {

namespace {

bool IsStringOrBlobType(std::uint8_t type) { return type == dtString || type == dtBlob; }

bool IsAndOr(const TExpToken* node) {
  const std::uint8_t code = node->Code & kOperatorCodeMask;
  return node->Kind == nkBinary && (code == ocAnd || code == ocOr);
}

// Binary and partial-comparison nodes: the ones whose left operands form
// the chains that are walked without nesting.
bool IsBinaryKind(const TExpToken* node) {
  return node != nullptr && (node->Kind == nkBinary || node->Kind == nkPartialCompare);
}

// ---- comparisons ----

// How two values compare; unordered when a float is not a number.
enum class TOrder { Less, Equal, Greater, Unordered };

template <typename T>
TOrder OrderOf(T a, T b) {
  if (a < b) return TOrder::Less;
  if (a > b) return TOrder::Greater;
  if (a == b) return TOrder::Equal;
  return TOrder::Unordered;
}

TOrder OrderOfInt(int value) {
  return value < 0 ? TOrder::Less : value > 0 ? TOrder::Greater : TOrder::Equal;
}

bool Holds(std::uint8_t code, TOrder order) {
  switch (code) {
    case ocEqual: return order == TOrder::Equal;
    case ocNotEqual: return order != TOrder::Equal;
    case ocGreater: return order == TOrder::Greater;
    case ocLess: return order == TOrder::Less;
    case ocGreaterOrEqual: return order == TOrder::Greater || order == TOrder::Equal;
    case ocLessOrEqual: return order == TOrder::Less || order == TOrder::Equal;
    default: return false;
  }
}

// Bytes of a bytes value, zero past its buffer.
std::uint8_t ByteAt(const TExpToken& node, std::int32_t index) {
  return index < node.ValueCapacity ? node.Value[index] : 0;
}

// Compares two non-NULL values (or, for strings, possibly NULL ones read as
// empty) by their type pair. False for a pair the type check refuses.
bool CompareValues(std::uint8_t code, const TExpToken& left, const TExpToken& right,
                   std::uint16_t languageId, std::uint16_t sortId, TOrder& order) {
  const std::uint8_t lt = left.DataType;
  const std::uint8_t rt = right.DataType;
  const bool equality = code == ocEqual || code == ocNotEqual;
  if (lt == dtUnknown || rt == dtUnknown) {
    // Only a value of no type (an unbound parameter) gets here: it equals
    // nothing and orders against nothing.
    order = TOrder::Unordered;
    return true;
  }
  if (IsStringOrBlobType(lt) && IsStringOrBlobType(rt)) {
    order = OrderOfInt(LocaleCompareStrings(languageId, sortId, NodeText(left), NodeText(right), 0, false));
    return true;
  }
  if (IsNumericType(lt) && IsNumericType(rt)) {
    if (lt == dtBCD && rt == dtBCD) {
      order = OrderOf(NodeCurrency(left), NodeCurrency(right));
    } else if (lt == dtBCD || rt == dtBCD) {
      // The BCD side as its currency value, the other side scaled to it.
      auto scaled = [](const TExpToken& n) {
        return n.DataType == dtBCD ? static_cast<long double>(NodeCurrency(n)) : NodeNumber(n) * kCurrencyScale;
      };
      order = OrderOf(scaled(left), scaled(right));
    } else if (lt == dtFloat || rt == dtFloat) {
      order = OrderOf(NodeNumber(left), NodeNumber(right));
    } else {
      order = OrderOf(NodeInteger(left), NodeInteger(right));
    }
    return true;
  }
  auto stampOf = [](const TExpToken& n) {
    return n.DataType == dtDate ? static_cast<double>(LoadNodeValue<std::int32_t>(n)) * kMSecsPerDay
                                : LoadNodeValue<double>(n);
  };
  if (lt == dtDate && rt == dtDate) {
    order = OrderOf(LoadNodeValue<std::int32_t>(left), LoadNodeValue<std::int32_t>(right));
    return true;
  }
  if ((lt == dtDate || lt == dtTimestamp) && (rt == dtDate || rt == dtTimestamp)) {
    order = OrderOf(stampOf(left), stampOf(right));
    return true;
  }
  if (lt == dtTime && rt == dtTime) {
    order = OrderOf(LoadNodeValue<std::int32_t>(left), LoadNodeValue<std::int32_t>(right));
    return true;
  }
  if (equality && lt == dtBoolean && rt == dtBoolean) {
    order = NodeBoolean(left) == NodeBoolean(right) ? TOrder::Equal : TOrder::Unordered;
    return true;
  }
  if (equality && lt == dtBytes && rt == dtBytes) {
    order = TOrder::Equal;
    for (std::int32_t i = 0; i < left.ValueSize; ++i) {
      if (ByteAt(left, i) != ByteAt(right, i)) {
        order = TOrder::Unordered;
        break;
      }
    }
    return true;
  }
  return false;
}

void EvaluateComparison(std::uint8_t code, const TExpToken& left, const TExpToken& right,
                        std::uint16_t languageId, std::uint16_t sortId, TExpToken& result) {
  const bool equality = code == ocEqual || code == ocNotEqual;
  if (equality) {
    if (left.IsNull && right.IsNull) return SetNodeBoolean(result, code == ocEqual);
    if (left.IsNull || right.IsNull) return SetNodeBoolean(result, code == ocNotEqual);
  } else if (!(IsStringOrBlobType(left.DataType) && IsStringOrBlobType(right.DataType))) {
    // Strings order a NULL as the empty text; every other type answers here.
    if (left.IsNull && right.IsNull) return SetNodeBoolean(result, code == ocGreaterOrEqual || code == ocLessOrEqual);
    if (left.IsNull || right.IsNull) return SetNodeBoolean(result, false);
  }
  TOrder order;
  if (CompareValues(code, left, right, languageId, sortId, order)) SetNodeBoolean(result, Holds(code, order));
}

// ---- arithmetic ----

// Quotient of two 128-bit integers rounded to the nearest, halves away
// from zero. denominator is not 0.
__int128 RoundedQuotient(__int128 numerator, __int128 denominator) {
  __int128 quotient = numerator / denominator;
  __int128 remainder = numerator % denominator;
  __int128 absRemainder = remainder < 0 ? -remainder : remainder;
  __int128 absDenominator = denominator < 0 ? -denominator : denominator;
  if (2 * absRemainder >= absDenominator) quotient += (numerator < 0) == (denominator < 0) ? 1 : -1;
  return quotient;
}

bool FitsInt64(__int128 value) {
  return value >= std::numeric_limits<std::int64_t>::min() && value <= std::numeric_limits<std::int64_t>::max();
}

void Concatenate(const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const std::string_view a = NodeText(left);
  const std::string_view b = NodeText(right);
  // The type check sized the result to hold both texts; a larger buffer
  // is kept when an operand's text came longer than its declared size.
  const std::int64_t needed = static_cast<std::int64_t>(a.size()) + static_cast<std::int64_t>(b.size()) + 1;
  CheckComputedTextSize(needed);
  const std::int32_t declared = result.ValueSize;
  result.SetValueSize(static_cast<std::int32_t>(needed));
  if (!a.empty()) std::memcpy(result.Value, a.data(), a.size());
  if (!b.empty()) std::memcpy(result.Value + a.size(), b.data(), b.size());
  result.Value[needed - 1] = 0;
  // Padded to a string column's width at most: a long text's declared size
  // is a bound (REPLACE's), not a width.
  if (declared > needed && declared <= static_cast<std::int32_t>(kValueBufferSize)) {
    result.SetValueSize(declared);
    std::memset(result.Value + needed, 0, static_cast<std::size_t>(declared - needed));
  }
  // An empty text is NULL, as the engine stores it.
  result.IsNull = needed == 1;
  // Joined with the untyped NULL the type check left the type open; the
  // value is the text operand's.
  if (!IsStringOrBlobType(result.DataType)) {
    const TExpToken& text = IsStringOrBlobType(left.DataType) ? left : right;
    result.DataType = text.DataType;
    result.SubType = text.SubType;
  }
}

void IntegerArithmetic(std::uint8_t code, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const std::int64_t a = NodeInteger(left);
  const std::int64_t b = NodeInteger(right);
  if (code == ocDivide) {
    if (b == 0) return SetNodeNull(result);
    return StoreNodeValue(result, static_cast<double>(static_cast<long double>(a) / static_cast<long double>(b)));
  }
  // Two's complement wrapping, computed without signed overflow.
  const auto ua = static_cast<std::uint64_t>(a);
  const auto ub = static_cast<std::uint64_t>(b);
  const std::uint64_t value = code == ocAdd ? ua + ub : code == ocSubtract ? ua - ub : ua * ub;
  const bool wide = left.DataType == dtLargeInt || right.DataType == dtLargeInt;
  StoreNodeInteger(result, wide ? dtLargeInt : dtInteger, static_cast<std::int64_t>(value));
}

void FloatArithmetic(std::uint8_t code, long double a, long double b, TExpToken& result) {
  long double value;
  switch (code) {
    case ocAdd: value = a + b; break;
    case ocSubtract: value = a - b; break;
    case ocMultiply: value = a * b; break;
    default:
      if (b == 0) return SetNodeNull(result);
      value = a / b;
      break;
  }
  StoreNodeValue(result, static_cast<double>(value));
}

// BCD with an integer kind or with BCD, on currency values (x 10,000). The
// products and quotients are exact in 128 bits and rounded once.
void BcdArithmetic(std::uint8_t code, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const bool leftBcd = left.DataType == dtBCD;
  const bool rightBcd = right.DataType == dtBCD;
  const __int128 a = leftBcd ? NodeCurrency(left) : NodeInteger(left);
  const __int128 b = rightBcd ? NodeCurrency(right) : NodeInteger(right);
  const __int128 scale = kCurrencyScale;
  __int128 value = 0;
  switch (code) {
    case ocAdd:
    case ocSubtract: {
      const __int128 x = leftBcd ? a : a * scale;
      const __int128 y = rightBcd ? b : b * scale;
      value = code == ocAdd ? x + y : x - y;
      break;
    }
    case ocMultiply:
      value = leftBcd && rightBcd ? RoundedQuotient(a * b, scale) : a * b;
      break;
    default:
      if (b == 0) return SetNodeNull(result);
      if (leftBcd && rightBcd) value = RoundedQuotient(a * scale, b);
      else if (leftBcd) value = RoundedQuotient(a, b);
      else value = RoundedQuotient(a * scale * scale, b);
      break;
  }
  // A result past the currency range has no BCD value to give.
  if (!FitsInt64(value)) return SetNodeNull(result);
  const int decimals = (leftBcd ? left : right).Decimals;
  StoreNodeCurrency(result, static_cast<std::int64_t>(value), decimals);
}

std::int32_t LowInteger(const TExpToken& node) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(NodeInteger(node))));
}

std::int32_t WrappingAdd(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A timestamp moved by whole days, its time of day kept.
void ShiftTimestamp(const TExpToken& stamp, std::int64_t days, TExpToken& result) {
  std::int32_t day, milliseconds;
  if (!TimestampToParts(LoadNodeValue<double>(stamp), day, milliseconds)) return SetNodeNull(result);
  StoreNodeValue(result, static_cast<double>(day + days) * kMSecsPerDay + milliseconds);
}

void DateArithmetic(std::uint8_t code, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const std::uint8_t lt = left.DataType;
  const std::uint8_t rt = right.DataType;
  if (code == ocAdd) {
    const bool dateLeft = IsDateKind(lt);
    const TExpToken& moment = dateLeft ? left : right;
    const TExpToken& count = dateLeft ? right : left;
    if (!IsIntegerKind(count.DataType)) return;
    const std::int32_t n = LowInteger(count);
    if (moment.DataType == dtTimestamp) return ShiftTimestamp(moment, n, result);
    return StoreNodeValue(result, WrappingAdd(LoadNodeValue<std::int32_t>(moment), n));
  }
  if (code != ocSubtract || !IsDateKind(lt)) return;
  if (IsIntegerKind(rt)) {
    const std::int64_t n = LowInteger(right);
    if (lt == dtTimestamp) return ShiftTimestamp(left, -n, result);
    return StoreNodeValue(result, WrappingAdd(LoadNodeValue<std::int32_t>(left), -n));
  }
  if (lt == dtTimestamp) {
    if (rt == dtTimestamp)
      return StoreNodeValue(result, LoadNodeValue<double>(left) - LoadNodeValue<double>(right));
    if (rt != dtDate && rt != dtTime) return;
    std::int32_t day, milliseconds;
    if (!TimestampToParts(LoadNodeValue<double>(left), day, milliseconds)) return SetNodeNull(result);
    const std::int32_t part = rt == dtDate ? day : milliseconds;
    return StoreNodeValue(result, WrappingAdd(part, -static_cast<std::int64_t>(LoadNodeValue<std::int32_t>(right))));
  }
  if (lt == rt)  // date - date in days, time - time in milliseconds
    StoreNodeValue(result, WrappingAdd(LoadNodeValue<std::int32_t>(left),
                                       -static_cast<std::int64_t>(LoadNodeValue<std::int32_t>(right))));
}

void EvaluateArithmetic(std::uint8_t code, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const std::uint8_t lt = left.DataType;
  const std::uint8_t rt = right.DataType;
  if (code == ocAdd && (IsStringOrBlobType(lt) || IsStringOrBlobType(rt))) return Concatenate(left, right, result);
  if (left.IsNull || right.IsNull) return SetNodeNull(result);
  if (IsDateKind(lt) || IsDateKind(rt)) return DateArithmetic(code, left, right, result);
  if (!IsNumericType(lt) || !IsNumericType(rt)) return;
  if (lt == dtBCD || rt == dtBCD) {
    if (lt == dtFloat || rt == dtFloat) return FloatArithmetic(code, NodeNumber(left), NodeNumber(right), result);
    return BcdArithmetic(code, left, right, result);
  }
  if (lt == dtFloat || rt == dtFloat) return FloatArithmetic(code, NodeNumber(left), NodeNumber(right), result);
  IntegerArithmetic(code, left, right, result);
}

// ---- unary ----

void Negate(const TExpToken& operand, TExpToken& result) {
  switch (operand.DataType) {
    case dtSmallInt:
    case dtWord:
    case dtInteger:
    case dtDate:
    case dtTime:
    case dtLargeInt: {
      // Two's complement in the operand's width: the most negative value
      // comes back unchanged.
      const std::uint8_t width =
          operand.DataType == dtDate || operand.DataType == dtTime ? std::uint8_t{dtInteger} : operand.DataType;
      const std::int64_t value = width == dtInteger ? LoadNodeValue<std::int32_t>(operand) : NodeInteger(operand);
      return StoreNodeInteger(result, width, static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(value)));
    }
    case dtFloat:
    case dtTimestamp:
      return StoreNodeValue(result, -LoadNodeValue<double>(operand));
    case dtBCD: {
      const auto currency = static_cast<std::uint64_t>(NodeCurrency(operand));
      return StoreNodeCurrency(result, static_cast<std::int64_t>(0 - currency), operand.Decimals);
    }
    default:
      return;
  }
}

void Identity(const TExpToken& operand, TExpToken& result) {
  if (operand.DataType == dtBCD) return StoreNodeCurrency(result, NodeCurrency(operand), operand.Decimals);
  switch (operand.DataType) {
    case dtSmallInt: case dtWord: case dtInteger: case dtDate: case dtTime: case dtLargeInt:
    case dtFloat: case dtTimestamp:
      CopyNodeValue(result, operand);
      return;
    default:
      return;
  }
}

// ---- converted assignment ----

// A BLOB's value, or a string's into a string (the text whole up to the
// target's room, never through the work buffer below, so that a text of
// any length reaches a result declared wide enough for it).
void AssignFromBlob(TExpToken& target, const TExpToken& source) {
  if (target.DataType == dtString) {
    // As many bytes as fit, ending in a NUL, never half a UTF-8 sequence.
    // A size wider than a string column is a bound, not a width: the text
    // is kept whole, in the room it needs.
    std::string_view bytes(reinterpret_cast<const char*>(source.Value),
                           static_cast<std::size_t>(ReadableValueSize(source)));
    bytes = bytes.substr(0, bytes.find('\0'));
    const bool wide = target.ValueSize > static_cast<std::int32_t>(kValueBufferSize);
    const std::int32_t room = wide ? static_cast<std::int32_t>(bytes.size())
                                   : (target.ValueSize > 0 ? target.ValueSize - 1 : 0);
    const std::size_t keep = Utf8CutLength(bytes, static_cast<std::size_t>(room));
    target.SetValueSize(room + 1);
    std::memcpy(target.Value, bytes.data(), keep);
    std::memset(target.Value + keep, 0, static_cast<std::size_t>(room + 1) - keep);
    target.IsNull = false;
    return;
  }
  CopyNodeValue(target, source);
}

// The size a conversion is told for a node: full width cut to what the
// 251-byte work buffer holds.
std::uint8_t WorkSize(std::int32_t size) {
  if (size < 0) return 0;
  return static_cast<std::uint8_t>(size < static_cast<std::int32_t>(kValueBufferSize) ? size : kValueBufferSize);
}

}  // namespace

// ---- dispatch ----

TResultNode NewResultNode(const TExpToken& node) {
  TResultNode result(NewExpressionNode());
  result->Assign(node);
  // Assign shares the node's children; a result never owns any.
  result->Left = nullptr;
  result->Right = nullptr;
  result->Arguments.clear();
  return result;
}

TResultNode TEvaluation::Evaluate(const TExpToken* node) {
  if (node == nullptr) {
    TResultNode missing(NewExpressionNode());
    missing->Kind = nkConstant;
    missing->IsNull = true;
    return missing;
  }
  if (nesting_ >= kMaxEvaluationNesting)
    RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, {}, {}, {}, {}, "Internal error: Expression nested too deeply");
  struct TLevel {
    int& nesting;
    explicit TLevel(int& n) : nesting(++n) {}
    ~TLevel() { --nesting; }
  } level(nesting_);

  TResultNode result = NewResultNode(*node);
  switch (node->Kind) {
    case nkUnary: {
      TResultNode operand = Evaluate(node->Left);
      EvaluateUnaryOperator(node->Code, operand.get(), result.get());
      break;
    }
    case nkBinary:
    case nkPartialCompare:
      EvaluateBinaryChain(node, result.get());
      break;
    case nkColumn:
      ReadColumn(node, result.get());
      break;
    case nkFunction:
      EvaluateFunction(*this, node, result.get());
      break;
    case nkPredicate:
      EvaluatePredicate(*this, node, result.get());
      break;
    default:  // constants and sub-selects: the copy is the value
      break;
  }
  result->Kind = node->Kind == nkSubSelect ? nkColumn : nkConstant;
  return result;
}

void TEvaluation::ReadColumn(const TExpToken* node, TExpToken* result) {
  if (Callback != nullptr) {
    Callback(Context, Record, result);
    return;
  }
  if (node->BoundValue) return;  // a constant that names a column keeps its value
  RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, {}, {}, {}, {},
                   "Internal error: Column '" + node->ColumnName + "' specified illegally");
}

// Binary operators chain to the left as long as the text is (a + b + c,
// a OR b OR c ...). The chain (its spine) is walked in two loops instead of
// by nesting, keeping the order in which nested evaluation would run:
//   1. Down the spine, each AND and OR evaluates its right operand; where
//      that decides (AND false, OR true) the level's value is that result
//      and nothing below it is evaluated.
//   2. Otherwise the operand at the bottom is evaluated. Up the spine,
//      each level takes the value below it as its left operand, evaluates
//      its right operand unless step 1 already did, and combines the two.
void TEvaluation::EvaluateBinaryChain(const TExpToken* top, TExpToken* topResult) {
  std::vector<const TExpToken*> spine{top};
  while (IsBinaryKind(spine.back()->Left)) spine.push_back(spine.back()->Left);
  std::vector<TResultNode> rights(spine.size());

  std::size_t known = spine.size();  // the level whose value is known; size(): the bottom operand
  TResultNode value;
  for (std::size_t i = 0; i < spine.size(); ++i) {
    const TExpToken* node = spine[i];
    if (!IsAndOr(node)) continue;
    rights[i] = Evaluate(node->Right);
    const bool right = NodeBoolean(*rights[i]);
    if ((node->Code & kOperatorCodeMask) == ocAnd ? right : !right) continue;
    if (i > 0) value = NewResultNode(*node);
    CopyNodeValue(i == 0 ? *topResult : *value, *rights[i]);
    known = i;
    break;
  }
  if (known == spine.size()) value = Evaluate(spine.back()->Left);

  for (std::size_t k = known; k-- > 0;) {
    const TExpToken* node = spine[k];
    TResultNode right = rights[k] ? std::move(rights[k]) : Evaluate(node->Right);
    TResultNode own = k == 0 ? TResultNode() : NewResultNode(*node);
    CombineOperands(node, value.get(), right.get(), k == 0 ? topResult : own.get());
    value = std::move(own);
  }
}

void TEvaluation::CombineOperands(const TExpToken* node, const TExpToken* left, const TExpToken* right,
                                  TExpToken* result) {
  if (node->Kind == nkPartialCompare && IsStringOrBlobType(left->DataType)) {
    ComparePartialStrings(node->Code, node->PartialLength, node->NoCase, left, right, result, LanguageId, SortId);
    return;
  }
  // The operands' actual sizes decide the result's (a concatenation holds
  // both texts).
  if (node->Kind == nkBinary && !IsAndOr(node)) SetBinaryResultType(result, left, right);
  EvaluateBinaryOperator(node->Code, left, right, LanguageId, SortId, result);
}

TExpToken* EvaluateExpression(const TExpToken* node, const std::uint8_t* record, void* context,
                              TColumnValueCallback callback, std::uint16_t languageId,
                              std::uint16_t sortId) {
  TEvaluation evaluation(record, context, callback, languageId, sortId);
  return evaluation.Evaluate(node).release();
}

// ---- public entry points ----

void EvaluateUnaryOperator(std::uint8_t code, const TExpToken* operand, TExpToken* result) {
  code &= kOperatorCodeMask;
  switch (code) {
    case ocIsNull: return SetNodeBoolean(*result, operand->IsNull);
    case ocIsNotNull: return SetNodeBoolean(*result, !operand->IsNull);
    case ocNot: return SetNodeBoolean(*result, !NodeBoolean(*operand));
    case ocNegate:
    case ocUnaryPlus:
      if (operand->IsNull) return SetNodeNull(*result);
      return code == ocNegate ? Negate(*operand, *result) : Identity(*operand, *result);
    default:
      return;
  }
}

void EvaluateBinaryOperator(std::uint8_t code, const TExpToken* left, const TExpToken* right,
                            std::uint16_t languageId, std::uint16_t sortId, TExpToken* result) {
  code &= kOperatorCodeMask;
  if (IsComparisonCode(code)) return EvaluateComparison(code, *left, *right, languageId, sortId, *result);
  if (code == ocAnd) return SetNodeBoolean(*result, NodeBoolean(*left) && NodeBoolean(*right));
  if (code == ocOr) return SetNodeBoolean(*result, NodeBoolean(*left) || NodeBoolean(*right));
  if (code >= ocAdd && code <= ocDivide) EvaluateArithmetic(code, *left, *right, *result);
}

void ComparePartialStrings(std::uint8_t code, std::int32_t partialLength, bool noCase,
                           const TExpToken* left, const TExpToken* right, TExpToken* result,
                           std::uint16_t languageId, std::uint16_t sortId) {
  code &= kOperatorCodeMask;
  if (code != ocEqual && code != ocNotEqual) return;
  if (left->IsNull && right->IsNull) return SetNodeBoolean(*result, code == ocEqual);
  if (left->IsNull || right->IsNull) return SetNodeBoolean(*result, code == ocNotEqual);
  if (left->DataType == dtUnknown || right->DataType == dtUnknown) return SetNodeBoolean(*result, code == ocNotEqual);
  if (!IsStringOrBlobType(left->DataType) || !IsStringOrBlobType(right->DataType)) return;
  const std::size_t length = partialLength > 0 ? static_cast<std::size_t>(partialLength) : 0;
  const bool equal =
      LocaleCompareStrings(languageId, sortId, NodeText(*left), NodeText(*right), length, noCase) == 0;
  SetNodeBoolean(*result, equal == (code == ocEqual));
}

void AssignConvertedValue(TExpToken* target, const TExpToken* source) {
  if (source->IsNull) {
    target->IsNull = true;
    return;
  }
  if (target->DataType == dtBlob || source->DataType == dtBlob ||
      (target->DataType == dtString && source->DataType == dtString)) {
    return AssignFromBlob(*target, *source);
  }

  std::uint8_t work[kValueBufferSize] = {};
  std::uint8_t fromSize = WorkSize(source->ValueSize);
  if (source->DataType == dtString) {
    // A text longer than the work buffer holds is cut at a sequence start.
    const std::string_view text = NodeText(*source);
    const std::size_t keep = Utf8CutLength(text, kValueBufferSize - 1);
    std::memcpy(work, text.data(), keep);
    fromSize = static_cast<std::uint8_t>(keep + 1 > fromSize ? keep + 1 : fromSize);
  } else {
    std::memcpy(work, source->Value, std::min<std::size_t>(fromSize, static_cast<std::size_t>(source->ValueCapacity)));
  }
  const std::uint8_t toSize = WorkSize(target->ValueSize);
  const bool converted = ConvertFieldValue(source->DataType, fromSize, source->Decimals, target->DataType, toSize,
                                           target->Decimals, work);
  const std::int32_t size = target->ValueSize > 0 ? target->ValueSize : 0;
  // The type check writes declared sizes straight into ValueSize (an IF
  // whose branch joins a 250-byte field with text declares more than one
  // value buffer): the buffer is made to hold the size before it is cleared.
  if (size > 0) target->SetValueSize(size);
  if (size > 0) std::memset(target->Value, 0, static_cast<std::size_t>(size));
  if (!converted) {
    target->IsNull = true;
    return;
  }
  std::memcpy(target->Value, work, std::min<std::size_t>(static_cast<std::size_t>(size), kValueBufferSize));
  if (target->DataType == dtString && size > 0) target->Value[size - 1] = 0;
  target->IsNull = false;
}

}  // namespace molvex
