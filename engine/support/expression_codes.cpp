/*
 * Checks expression node codes against their kinds. ArgumentCountLimits gives the allowed argument
 * count range for each function and predicate code. IsKnownNodeCode accepts operator codes by
 * kind, ignoring the top bit, and passes functions and predicates to ArgumentCountLimits, so both
 * agree on which of those codes exist.
 */
#include "engine/support/expression_codes.h"

namespace molvex {

bool ArgumentCountLimits(std::uint8_t kind, std::uint8_t code, int& minimum, int& maximum) {
  // Sets both bounds and returns true, so each known case ends in a single return.
  auto limits = [&](int lo, int hi) {
    minimum = lo;
    maximum = hi;
    return true;
  };
  if (kind == nkFunction) {
    switch (code) {
      case fcSum: case fcRunSum: case fcCount: case fcMin: case fcMax: case fcAvg:
      case fcUpper: case fcLower: case fcLength: case fcAbs:
      case fcExtractYear: case fcExtractMonth: case fcExtractWeek: case fcExtractDay:
      case fcExtractDayOfWeek: case fcExtractDayOfYear: case fcExtractHour:
      case fcExtractMinute: case fcExtractSecond:
      case fcLastAutoInc: case fcIdentCurrent:
        return limits(1, 1);
      case fcSubstring: return limits(2, 3);
      case fcReplace: return limits(3, 3);
      case fcPos: case fcOccurs: return limits(2, 2);
      case fcTrimLeading: case fcTrimTrailing: case fcTrimBoth: return limits(2, 2);
      case fcCast: return limits(1, 3);
      case fcIf: case fcIfNull: return limits(3, 3);
      case fcCoalesce: return limits(1, -1);
      case fcRound: return limits(1, 2);
      case fcTextSearch: case fcTextOccurs: return limits(2, 2);
      default: return false;
    }
  }
  if (kind == nkPredicate) {
    switch (code) {
      case pcLike: case pcNotLike: return limits(2, 2);
      // At least two arguments: the tested value and one list item, so x IN (5) has two.
      case pcIn: case pcNotIn: return limits(2, -1);
      case pcInSubSelect: case pcNotInSubSelect: return limits(2, 2);
      case pcBetween: case pcNotBetween: return limits(3, 3);
      default: return false;
    }
  }
  return false;
}

bool IsKnownNodeCode(std::uint8_t kind, std::uint8_t code) {
  // Only operators use op; functions and predicates are checked with the full code, so for them a
  // code with bit 128 set, such as 153, is refused.
  const std::uint8_t op = code & 0x7F;
  switch (kind) {
    case nkUnary:
      return op == ocIsNull || op == ocIsNotNull || op == ocNot || op == ocNegate ||
             op == ocUnaryPlus;
    case nkBinary:
      return IsComparisonCode(op) || op == ocAnd || op == ocOr ||
             (op >= ocAdd && op <= ocDivide);
    case nkPartialCompare:
      return op == ocEqual || op == ocNotEqual;
    case nkFunction:
    case nkPredicate: {
      int lo = 0;
      int hi = 0;
      return ArgumentCountLimits(kind, code, lo, hi);
    }
    case nkColumn:
    case nkConstant:
    case nkSubSelect:
      // Folded constants keep the code of the operation they came from, so
      // any code is accepted here.
      return true;
    default:
      return false;
  }
}

}  // namespace molvex
