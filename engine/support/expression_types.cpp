/*
 * Decides the data types in expression trees: which operand types each operator accepts, what
 * type, subtype and size an operation yields, and which casts are allowed. TypesCompatible strips
 * the flags above kOperatorCodeMask from a binary code and hands the operands to one rule helper
 * per operator family. SetBinaryResultType combines BinaryResultType and BinaryResultSubType, then
 * fills in ValueSize and Decimals for the result node. The unary and cast checks stand on their
 * own and need no call order.
 */
#include "engine/support/expression_types.h"

#include <algorithm>
#include <limits>

#include "engine/support/data_types.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_token.h"

namespace molvex {

namespace {

bool IsBlob(std::uint8_t type) { return type == dtBlob; }
// A memo is a blob with the memo subtype; IsTextType counts it as text, so it follows the string
// rules instead of the blob ones.
bool IsMemo(std::uint8_t type, std::uint8_t subType) { return type == dtBlob && subType == stMemo; }
bool IsStringOrBlob(std::uint8_t type) { return type == dtString || type == dtBlob; }

// The right operands that an equality accepts for a left operand; the
// ordering comparisons use the same rows but drop boolean and bytes.
bool EqualityCompatible(std::uint8_t left, std::uint8_t leftSub, std::uint8_t right,
                        std::uint8_t rightSub, bool ordering) {
  // A text left accepts any text right, so a memo compares with a string. A plain blob left
  // accepts only an untyped right.
  if (IsTextType(left, leftSub)) return right == dtUnknown || IsTextType(right, rightSub);
  if (IsBlob(left)) return right == dtUnknown;
  switch (left) {
    // Dates and timestamps compare with each other, but a time compares only with a time.
    case dtDate:
    case dtTimestamp:
      return right == dtUnknown || right == dtDate || right == dtTimestamp;
    case dtTime:
      return right == dtUnknown || right == dtTime;
    case dtBoolean:
      // With ordering set, booleans and bytes are refused, so they allow = and <> but not < or >=.
      return !ordering && (right == dtUnknown || right == dtBoolean);
    case dtBytes:
      return !ordering && (right == dtUnknown || right == dtBytes);
    default:
      // Left types that no case names (LongWord, for instance) are accepted only if they are
      // numeric.
      return IsNumericType(left) && (right == dtUnknown || IsNumericType(right));
  }
}

// An integer left may add a date kind, but a date-kind left needs an integer right: Integer + Date
// is allowed, while Date + Float and Float + Date are not.
bool AddCompatible(std::uint8_t left, std::uint8_t leftSub, std::uint8_t right, std::uint8_t rightSub) {
  if (right == dtUnknown) return IsTextType(left, leftSub) || IsBlob(left) || IsDateKind(left) ||
                                 IsNumericType(left);
  if (IsTextType(left, leftSub)) return IsTextType(right, rightSub);
  if (IsBlob(left)) return false;
  if (IsDateKind(left)) return IsIntegerKind(right);
  if (IsIntegerKind(left)) return IsNumericType(right) || IsDateKind(right);
  if (IsNumericType(left)) return IsNumericType(right);
  return false;
}

// Subtraction has no text or blob case. A timestamp accepts any date kind, so Timestamp - Time is
// allowed.
bool SubtractCompatible(std::uint8_t left, std::uint8_t right) {
  const bool anyRight = right == dtUnknown;
  switch (left) {
    case dtDate:
      return anyRight || right == dtDate || IsIntegerKind(right);
    case dtTime:
      return anyRight || right == dtTime || IsIntegerKind(right);
    case dtTimestamp:
      return anyRight || IsDateKind(right) || IsIntegerKind(right);
    default:
      return IsNumericType(left) && (anyRight || IsNumericType(right));
  }
}

// Division yields BCD only when a BCD operand meets no float; Integer / Integer gives Float. Other
// operators widen: LargeInt + Integer gives LargeInt, and BCD * Float gives Float.
std::uint8_t NumericResultType(std::uint8_t code, std::uint8_t left, std::uint8_t right) {
  const bool anyFloat = left == dtFloat || right == dtFloat;
  const bool anyBcd = left == dtBCD || right == dtBCD;
  if (code == ocDivide) return anyBcd && !anyFloat ? dtBCD : dtFloat;
  if (anyFloat) return dtFloat;
  if (anyBcd) return dtBCD;
  if (left == dtLargeInt || right == dtLargeInt) return dtLargeInt;
  return dtInteger;
}

}  // namespace

bool IsIntegerKind(std::uint8_t type) {
  return type == dtSmallInt || type == dtInteger || type == dtWord || type == dtLargeInt;
}

bool IsNumericType(std::uint8_t type) { return IsIntegerKind(type) || type == dtFloat || type == dtBCD; }

bool IsDateKind(std::uint8_t type) { return type == dtDate || type == dtTime || type == dtTimestamp; }

bool IsTextType(std::uint8_t type, std::uint8_t subType) { return type == dtString || IsMemo(type, subType); }

bool TypesCompatible(std::uint8_t code, std::uint8_t leftType, std::uint8_t leftSubType,
                     std::uint8_t rightType, std::uint8_t rightSubType) {
  // Types 13, 14 and 15 have no operators at all, on either side.
  for (std::uint8_t type : {leftType, rightType})
    if (type == dtLongWord || type == dtExtended || type == dtVarBytes) return false;
  // An untyped left is refused for every operator, although most operators accept an untyped
  // right.
  if (leftType == dtUnknown) return false;
  switch (code & kOperatorCodeMask) {
    case ocEqual:
    case ocNotEqual:
      return EqualityCompatible(leftType, leftSubType, rightType, rightSubType, false);
    case ocGreater:
    case ocLess:
    case ocGreaterOrEqual:
    case ocLessOrEqual:
      return EqualityCompatible(leftType, leftSubType, rightType, rightSubType, true);
    case ocAnd:
    case ocOr:
      return leftType == dtBoolean && (rightType == dtUnknown || rightType == dtBoolean);
    case ocAdd:
      return AddCompatible(leftType, leftSubType, rightType, rightSubType);
    case ocSubtract:
      return SubtractCompatible(leftType, rightType);
    case ocMultiply:
    case ocDivide:
      return IsNumericType(leftType) && (rightType == dtUnknown || IsNumericType(rightType));
    // Unary and other non-binary codes are never compatible here.
    default:
      return false;
  }
}

std::uint8_t BinaryResultType(std::uint8_t code, std::uint8_t leftType, std::uint8_t rightType) {
  code &= kOperatorCodeMask;
  if (IsComparisonCode(code) || code == ocAnd || code == ocOr) return dtBoolean;
  // Any code outside the range ocAdd..ocDivide that is not a comparison, AND or OR has no result
  // type.
  if (code < ocAdd || code > ocDivide) return dtUnknown;
  // An untyped right leaves arithmetic untyped, while comparisons and boolean operators still give
  // boolean above.
  if (rightType == dtUnknown) return dtUnknown;
  if (IsNumericType(leftType) && IsNumericType(rightType)) return NumericResultType(code, leftType, rightType);
  if (code == ocAdd) {
    if (leftType == dtString && rightType == dtString) return dtString;
    // String + Blob, Blob + String and Blob + Blob all give a blob.
    if (IsStringOrBlob(leftType) && IsStringOrBlob(rightType)) return dtBlob;
    if (IsDateKind(leftType) && IsIntegerKind(rightType)) return leftType;
    if (IsIntegerKind(leftType) && IsDateKind(rightType)) return rightType;
    return dtUnknown;
  }
  if (code == ocSubtract) {
    // Date-kind minus integer keeps the left type, so Timestamp - Integer stays Timestamp.
    if (IsDateKind(leftType) && IsIntegerKind(rightType)) return leftType;
    if ((leftType == dtDate && rightType == dtDate) || (leftType == dtTime && rightType == dtTime) ||
        (leftType == dtTimestamp && (rightType == dtDate || rightType == dtTime)))
      return dtInteger;
    // Only Timestamp - Timestamp gives Float; Timestamp minus a date or a time gives Integer.
    if (leftType == dtTimestamp && rightType == dtTimestamp) return dtFloat;
  }
  return dtUnknown;
}

std::uint8_t BinaryResultSubType(std::uint8_t code, std::uint8_t leftType, std::uint8_t leftSubType,
                                 std::uint8_t rightType, std::uint8_t rightSubType) {
  code &= kOperatorCodeMask;
  // Money carries over only from the left and only onto a numeric right.
  const bool moneyCarried = leftSubType == stMoney && IsNumericType(rightType);
  switch (code) {
    case ocAdd:
      // String + String has no subtype; String + Blob becomes memo, as does any Blob + x.
      if (leftType == dtString) return IsBlob(rightType) ? stMemo : stNone;
      if (IsBlob(leftType)) return stMemo;
      // Non-text addition uses the multiplication rule. A plain left takes money from the right,
      // so Integer * (Float with money subtype) gives money.
      [[fallthrough]];
    case ocMultiply:
      if (leftSubType == stNone) return rightSubType == stMoney ? stMoney : stNone;
      return moneyCarried ? stMoney : stNone;
    case ocSubtract:
    case ocDivide:
      return moneyCarried ? stMoney : stNone;
    default:
      return stNone;
  }
}

void SetBinaryResultType(TExpToken* node, const TExpToken* left, const TExpToken* right) {
  // With any of the three nodes missing, the result node is left unchanged.
  if (node == nullptr || left == nullptr || right == nullptr) return;
  node->DataType = BinaryResultType(node->Code, left->DataType, right->DataType);
  node->SubType = BinaryResultSubType(node->Code, left->DataType, left->SubType, right->DataType, right->SubType);
  // Concatenation: sizes 11 and 6 give 11 + 6 - 1 = 16. The 64-bit sum is clamped to the 32-bit
  // range, so it neither wraps nor goes below 0.
  if ((node->Code & kOperatorCodeMask) == ocAdd && IsStringOrBlob(left->DataType) && IsStringOrBlob(right->DataType)) {
    // Both sizes count a terminating NUL, of which the joined text keeps one.
    const std::int64_t joined = std::int64_t{left->ValueSize} + right->ValueSize - 1;
    node->ValueSize = static_cast<std::int32_t>(std::clamp<std::int64_t>(joined, 0, std::numeric_limits<std::int32_t>::max()));
    node->Decimals = 0;
    return;
  }
  switch (node->DataType) {
    case dtString:
      node->ValueSize = std::max(left->ValueSize, right->ValueSize);
      break;
    case dtBCD:
      // BCD keeps a fixed stored size and the larger of the two scales. Returning here skips the
      // Decimals reset below.
      node->ValueSize = kBcdStoredSize;
      node->Decimals = std::max(left->Decimals, right->Decimals);
      return;
    case dtDate:
    case dtInteger:
    case dtTime:
    case dtLongWord:
    case dtBlob:
    case dtFloat:
    case dtTimestamp:
    case dtLargeInt:
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
    case dtExtended:
      // Fixed-size types take their size from PhysicalSizeOfType with a second argument of 0.
      node->ValueSize = static_cast<std::int32_t>(PhysicalSizeOfType(node->DataType, 0));
      break;
    default:  // 0, bytes, varbytes: size and decimal places stay
      return;
  }
  node->Decimals = 0;
}

bool UnaryOperandAllowed(std::uint8_t code, std::uint8_t type) {
  switch (code & kOperatorCodeMask) {
    case ocIsNull:
    case ocIsNotNull:
    case ocNot:
      return type == dtBoolean;
    case ocUnaryPlus:
      // Unary plus also accepts Word, which negation refuses. Both accept untyped, date-kind,
      // SmallInt, Integer, LargeInt, Float and BCD operands.
      if (type == dtWord) return true;
      [[fallthrough]];
    case ocNegate:
      return type == dtUnknown || IsDateKind(type) || type == dtSmallInt || type == dtInteger ||
             type == dtLargeInt || type == dtFloat || type == dtBCD;
    default:
      return false;
  }
}

// Null tests and NOT give boolean; every other unary code keeps the operand's type.
std::uint8_t UnaryResultType(std::uint8_t code, std::uint8_t type) {
  switch (code & kOperatorCodeMask) {
    case ocIsNull:
    case ocIsNotNull:
    case ocNot:
      return dtBoolean;
    default:
      return type;
  }
}

// Null tests and NOT drop the subtype, so money does not carry onto a boolean; other unary codes
// keep it.
std::uint8_t UnaryResultSubType(std::uint8_t code, std::uint8_t subType) {
  switch (code & kOperatorCodeMask) {
    case ocIsNull:
    case ocIsNotNull:
    case ocNot:
      return stNone;
    default:
      return subType;
  }
}

bool CastAllowed(std::uint8_t targetType, std::uint8_t sourceType) {
  // An untyped source may be cast to anything, even to a target that the switch would refuse.
  if (sourceType == dtUnknown) return true;
  // String, bytes and varbytes sources may be cast to every target the switch lists.
  const bool raw = sourceType == dtString || sourceType == dtBytes || sourceType == dtVarBytes;
  switch (targetType) {
    case dtString:
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
      return true;
    case dtDate:
      return raw || sourceType == dtDate || sourceType == dtTimestamp;
    case dtTime:
      return raw || sourceType == dtTime || sourceType == dtTimestamp;
    case dtTimestamp:
      return raw || IsDateKind(sourceType);
    case dtBoolean:
      // Boolean accepts numeric sources except Float. SmallInt and Word also accept boolean, which
      // Integer, Float, BCD and LargeInt do not.
      return raw || sourceType == dtBoolean || (IsNumericType(sourceType) && sourceType != dtFloat);
    case dtSmallInt:
    case dtWord:
      return raw || sourceType == dtBoolean || IsNumericType(sourceType);
    case dtInteger:
    case dtFloat:
    case dtBCD:
    case dtLargeInt:
      return raw || IsNumericType(sourceType);
    // Targets the switch does not name allow no cast.
    default:
      return false;
  }
}

}  // namespace molvex
