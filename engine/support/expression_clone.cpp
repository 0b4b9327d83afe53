/*
 * Copies a typed expression tree for one cursor or query. While copying, it folds operands that
 * read no column into constants of the type they are compared with, and turns wildcard string
 * comparisons into partial comparisons. CloneExpression builds a TCloner that carries the context,
 * callback, options and collation, and Clone dispatches on node kind. CopyNode copies a node's
 * fields without its children, and each kind's routine clones or folds the operands and sets their
 * Parent. Folding goes through BindExpressionValue, which converts a value with
 * ConvertNumericValue only when converting it back gives the same stored value. Each copy under
 * construction is held by a TExpTreeGuard until its parent owns it.
 */
#include "engine/support/expression_clone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_types.h"
#include "engine/support/expression_values.h"
#include "engine/support/number_values.h"
#include "engine/support/utf8_text.h"
#include "platform/data/bcd.h"

namespace molvex {

namespace {

// UPPER(column) or LOWER(column) against UPPER(...) of the same function:
// a comparison that ignores case in effect.
bool SameCaseFunctions(const TExpToken* column, const TExpToken* value) {
  // Both sides must be the same function (matching Code), so LOWER(column) = UPPER('x') is not
  // marked NoCase.
  return TExpressionParser::IsCaseFunctionOfColumn(column) && TExpressionParser::IsUpperFunction(value) &&
         column->Code == value->Code;
}

// ---- converting numbers ----

template <typename T>
T LoadRaw(const void* p) {
  // memcpy reads and writes the stored bytes at any alignment, which a cast through a pointer
  // would not allow.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void StoreRaw(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Only word widens as unsigned; any type not listed here is read as the 64 bits of a largeint.
std::int64_t LoadRawInteger(std::uint8_t type, const void* p) {
  switch (type) {
    case dtSmallInt: return LoadRaw<std::int16_t>(p);
    case dtWord: return LoadRaw<std::uint16_t>(p);
    case dtInteger: return LoadRaw<std::int32_t>(p);
    default: return LoadRaw<std::int64_t>(p);
  }
}

// A double truncated toward zero into 64 bits; the ends of the range for
// values beyond them, 0 for a value that is not a number.
std::int64_t TruncatedInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double while the int64 maximum is not, so the comparison is made against
  // 2^63 itself and anything from there up saturates.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

std::int64_t CurrencyOf(const void* p) { return lumora::BCDToCurrency(LoadRaw<lumora::TBcd>(p)); }

// The whole part of a number source (integer kinds, float, BCD), truncated.
bool WholeNumber(std::uint8_t type, const void* p, std::int64_t& value) {
  if (IsIntegerKind(type)) {
    value = LoadRawInteger(type, p);
    return true;
  }
  if (type == dtFloat) {
    value = TruncatedInt64(LoadRaw<double>(p));
    return true;
  }
  if (type == dtBCD) {
    // Integer division truncates toward zero: a currency value of -69000 gives -6, not -7.
    value = CurrencyOf(p) / kCurrencyScale;
    return true;
  }
  return false;
}

}  // namespace

bool ConvertNumericValue(const TExpToken* source, const void* sourceValue, const TExpToken* target,
                         void* output) {
  const std::uint8_t from = source->DataType;
  const std::uint8_t to = target->DataType;
  std::int64_t whole = 0;
  switch (to) {
    case dtDate: {
      if (from != dtTimestamp) return false;
      std::int32_t day, milliseconds;
      if (!TimestampToParts(LoadRaw<double>(sourceValue), day, milliseconds)) return false;
      StoreRaw(output, day);
      return true;
    }
    case dtTimestamp:
      if (from != dtDate) return false;
      StoreRaw(output, TimestampFromParts(LoadRaw<std::int32_t>(sourceValue), 0));
      return true;
    case dtSmallInt:
    case dtWord:
    case dtInteger:
    case dtLargeInt:
      // A same-type pair is refused here; BindExpressionValue never asks for one because it
      // returns early when the types already match.
      if (from == to || !WholeNumber(from, sourceValue, whole)) return false;
      switch (to) {
        // The casts keep the low bits: a whole value of 70000 stored as smallint becomes 4464
        // (70000 - 65536).
        case dtSmallInt: StoreRaw(output, static_cast<std::int16_t>(whole)); break;
        case dtWord: StoreRaw(output, static_cast<std::uint16_t>(whole)); break;
        case dtInteger: StoreRaw(output, static_cast<std::int32_t>(whole)); break;
        default: StoreRaw(output, whole); break;
      }
      return true;
    case dtFloat:
      if (IsIntegerKind(from)) {
        StoreRaw(output, static_cast<double>(LoadRawInteger(from, sourceValue)));
        return true;
      }
      if (from == dtBCD) {
        // The division is done in long double so that a 64-bit currency value loses less precision
        // before it is rounded to double.
        StoreRaw(output, static_cast<double>(static_cast<long double>(CurrencyOf(sourceValue)) / kCurrencyScale));
        return true;
      }
      return false;
    case dtBCD: {
      std::int64_t currency;
      if (IsIntegerKind(from)) {
        // The product is formed in 128 bits so that an overflow can be detected: a largeint of
        // 2^62 times the scale does not fit in 64 bits and is refused.
        const __int128 scaled = static_cast<__int128>(LoadRawInteger(from, sourceValue)) * kCurrencyScale;
        if (scaled > std::numeric_limits<std::int64_t>::max() || scaled < std::numeric_limits<std::int64_t>::min())
          return false;
        currency = static_cast<std::int64_t>(scaled);
      } else if (from == dtFloat) {
        // Rounded half to even, as the float-to-currency conversion of the
        // value conversions rounds.
        const double scaled = std::nearbyint(LoadRaw<double>(sourceValue) * kCurrencyScale);
        // The comparison is written in its negated form so that a NaN product also fails it and is
        // refused.
        if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return false;
        currency = static_cast<std::int64_t>(scaled);
      } else {
        return false;
      }
      lumora::TBcd bcd;
      // The BCD takes the target column's decimal places, so the same currency value is stored
      // with the scale the column expects.
      lumora::CurrencyToBCD(target->Decimals, bcd, currency);
      StoreRaw(output, bcd);
      return true;
    }
    default:
      return false;
  }
}

namespace {

// Whether two stored values of one type are the same value.
bool SameStoredValue(std::uint8_t type, const void* a, const void* b) {
  switch (type) {
    case dtFloat:
    case dtTimestamp:
      return LoadRaw<double>(a) == LoadRaw<double>(b);
    case dtBCD:
      return CurrencyOf(a) == CurrencyOf(b);
    case dtDate:
      return LoadRaw<std::int32_t>(a) == LoadRaw<std::int32_t>(b);
    default:
      return IsIntegerKind(type) && LoadRawInteger(type, a) == LoadRawInteger(type, b);
  }
}

}  // namespace

TExpToken* BindExpressionValue(const TExpToken* target, const TExpToken* node, void* context,
                               TColumnValueCallback callback, std::uint16_t languageId,
                               std::uint16_t sortId) {
  // The operand is evaluated without a record (nil), which is why only operands that read no
  // column are passed here.
  TExpTreeGuard value(EvaluateExpression(node, nullptr, context, callback, languageId, sortId));
  if (value->IsNull || value->DataType == dtString || value->DataType == target->DataType) return value.Release();
  std::uint8_t converted[255] = {};
  if (!ConvertNumericValue(value.get(), value->Value, target, converted)) return value.Release();
  // A value the compared type cannot hold (6.9 for an integer column, noon
  // for a date, 10.005 for a BCD of two places) keeps its own type: the
  // evaluator compares mixed types exactly, while the converted value
  // would select other records than the condition as written.
  std::uint8_t back[255] = {};
  // A round trip proves the conversion exact: an integer 7 meeting a float column becomes 7.0,
  // which converts back to 7 and matches, so the node takes the float type.
  if (!ConvertNumericValue(target, converted, value.get(), back) ||
      !SameStoredValue(value->DataType, back, value->Value))
    return value.Release();
  const auto stored = static_cast<std::int32_t>(PhysicalSizeOfType(target->DataType, 0));
  value->DataType = target->DataType;
  value->SubType = target->SubType;
  value->Decimals = target->Decimals;
  // The value buffer is at least the type's physical size even when the target declares less, and
  // is zeroed before the converted bytes go in, so no stale bytes remain past them.
  value->SetValueSize(std::max(target->ValueSize, stored));
  std::memset(value->Value, 0, static_cast<std::size_t>(value->ValueSize));
  std::memcpy(value->Value, converted, static_cast<std::size_t>(std::min<std::int32_t>(stored, sizeof converted)));
  return value.Release();
}

namespace {

class TCloner {
 public:
  TCloner(void* context, TColumnValueCallback callback, const TCloneOptions& options, std::uint16_t languageId,
          std::uint16_t sortId)
      : context_(context), callback_(callback), options_(options), languageId_(languageId), sortId_(sortId) {}

  TExpToken* Clone(const TExpToken* node);

 private:
  // A copy of node alone: no links, no arguments (room kept for them).
  static TExpToken* CopyNode(const TExpToken* node);
  // Clones an operand, or binds it to target when it reads no column.
  TExpToken* CloneOrBind(const TExpToken* target, const TExpToken* operand);
  // Without a target the operand is its own target, so its value is folded and its type stays as
  // evaluated.
  TExpToken* Bind(const TExpToken* target, const TExpToken* operand);
  TExpToken* CloneChain(const TExpToken* node);
  void CloneComparison(const TExpToken* node, TExpToken* copy);
  void CloneFunction(const TExpToken* node, TExpToken* copy);
  void ClonePredicate(const TExpToken* node, TExpToken* copy);
  void CloneLinks(const TExpToken* node, TExpToken* copy);
  static void Adopt(TExpToken* parent, TExpToken* child) {
    if (child != nullptr) child->Parent = parent;
  }

  // The context, callback and collation are passed unchanged to every BindExpressionValue call of
  // one clone.
  void* context_;
  TColumnValueCallback callback_;
  TCloneOptions options_;
  std::uint16_t languageId_;
  std::uint16_t sortId_;
};

TExpToken* TCloner::CopyNode(const TExpToken* node) {
  // The guard frees the new node if Assign throws.
  TExpTreeGuard copy(NewExpressionNode());
  copy->Assign(*node);
  // Assign shares the source's children; the clone makes its own.
  copy->Left = nullptr;
  copy->Right = nullptr;
  copy->Arguments.clear();
  copy->Arguments.reserve(node->Arguments.size());
  return copy.Release();
}

TExpToken* TCloner::Bind(const TExpToken* target, const TExpToken* operand) {
  if (operand == nullptr) return nullptr;
  return BindExpressionValue(target != nullptr ? target : operand, operand, context_, callback_, languageId_,
                             sortId_);
}

TExpToken* TCloner::CloneOrBind(const TExpToken* target, const TExpToken* operand) {
  if (operand == nullptr) return nullptr;
  // An operand that reads a column must be evaluated per record, so it is copied; any other
  // operand is evaluated once here.
  return ReferencesColumn(operand) ? Clone(operand) : Bind(target, operand);
}

// Cuts every trailing wildcard from a string constant and returns the
// number of characters before them; 0 (whole texts) when there is none.
std::int32_t CutTrailingWildcards(TExpToken* constant, char wildcard) {
  const std::string_view text = NodeText(*constant);
  std::size_t keep = text.size();
  while (keep > 0 && text[keep - 1] == wildcard) --keep;
  const auto cut = static_cast<std::int32_t>(text.size() - keep);
  if (cut == 0) return 0;
  // The returned length counts code points, not bytes: for 'éa*' the two kept characters take
  // three bytes and the function returns 2.
  const auto characters = static_cast<std::int32_t>(Utf8CodePointCount(text.substr(0, keep)));
  std::memset(constant->Value + keep, 0, static_cast<std::size_t>(cut));
  // ValueSize shrinks by the cut, but never below the kept bytes plus one zero byte: 'abc**' keeps
  // 3 bytes and at least size 4.
  constant->SetValueSize(std::max(constant->ValueSize - cut, static_cast<std::int32_t>(keep) + 1));
  return characters;
}

bool IsStringConstant(const TExpToken* node) {
  return node != nullptr && node->Kind == nkConstant && node->DataType == dtString;
}

void TCloner::CloneComparison(const TExpToken* node, TExpToken* copy) {
  const TExpToken* left = node->Left;
  const TExpToken* right = node->Right;
  // NoCase is decided from the source operands, before folding can replace UPPER('x') with a plain
  // constant.
  copy->NoCase = SameCaseFunctions(left, right);
  copy->Left = Clone(left);
  Adopt(copy, copy->Left);
  // The right operand is folded against the left one's type, so Price = 10 becomes a constant of
  // Price's type when that conversion is exact.
  copy->Right = CloneOrBind(left, right);
  Adopt(copy, copy->Right);

  const std::uint8_t code = node->Code & kOperatorCodeMask;
  TExpToken* value = copy->Right;
  if (!IsStringConstant(value) || (code != ocEqual && code != ocNotEqual)) return;
  // Without the case-insensitive option, only a prefix pattern such as 'Sm*' makes a partial
  // comparison; a plain constant stays an ordinary comparison.
  if (!options_.CaseInsensitive && !IsPrefixPattern(NodeText(*value), "*")) return;
  copy->Kind = nkPartialCompare;
  copy->NoCase = options_.CaseInsensitive;
  // Name = 'Sm*' compares the first 2 characters; with NoPartialCompare the length is 0 and the
  // "*" stays in the text.
  copy->PartialLength = options_.NoPartialCompare ? 0 : CutTrailingWildcards(value, '*');
}

void TCloner::CloneFunction(const TExpToken* node, TExpToken* copy) {
  for (const TExpToken* argument : node->Arguments) {
    // The argument is its own target: evaluated once, its type unchanged.
    TExpToken* cloned = argument == nullptr ? nullptr : CloneOrBind(argument, argument);
    copy->Arguments.push_back(cloned);  // room was reserved: cannot throw
    Adopt(copy, cloned);
  }
}

void TCloner::ClonePredicate(const TExpToken* node, TExpToken* copy) {
  const TExpToken* tested = node->GetArgument(kTestedValue);
  auto add = [copy](TExpToken* cloned) {
    copy->Arguments.push_back(cloned);
    Adopt(copy, cloned);
  };
  switch (node->Code) {
    case pcLike:
    case pcNotLike: {
      const TExpToken* pattern = node->GetArgument(kLikePattern);
      copy->NoCase = SameCaseFunctions(tested, pattern);
      add(Clone(tested));
      add(CloneOrBind(tested, pattern));
      // LIKE 'abc%' compares a prefix: the form an index range serves.
      TExpToken* value = copy->GetArgument(kLikePattern);
      if (!IsStringConstant(value)) return;
      const std::string_view text = NodeText(*value);
      // A "_" anywhere stands for one unknown character, which a leading-text range cannot serve.
      if (!IsPrefixPattern(text, "%") || text.find('_') != std::string_view::npos) return;
      copy->Kind = nkPartialCompare;
      // The predicate is rebuilt as a comparison: NOT LIKE becomes <>. Its two cloned arguments
      // move to Left and Right, already adopted by add, and the argument list is emptied.
      copy->Code = node->Code == pcLike ? ocEqual : ocNotEqual;
      copy->Left = copy->Arguments[kTestedValue];
      copy->Right = value;
      copy->Arguments.clear();
      copy->PartialLength = CutTrailingWildcards(value, '%');
      return;
    }
    case pcIn:
    case pcNotIn:
    case pcBetween:
    case pcNotBetween: {
      // NoCase holds only when the tested value is a case function of a column and every other
      // argument is UPPER with the same function code; the loop stops at the first one that is
      // not.
      bool noCase = TExpressionParser::IsCaseFunctionOfColumn(tested);
      for (int i = 1; i < node->ArgumentCount() && noCase; ++i)
        noCase = TExpressionParser::IsUpperFunction(node->Arguments[i]) && node->Arguments[i]->Code == tested->Code;
      copy->NoCase = noCase;
      add(Clone(tested));
      // Every IN list value and BETWEEN bound is folded against the tested value's type.
      for (int i = 1; i < node->ArgumentCount(); ++i) add(CloneOrBind(tested, node->Arguments[i]));
      return;
    }
    default:  // IN and NOT IN with a sub-select, and anything else
      for (const TExpToken* argument : node->Arguments) add(Clone(argument));
      return;
  }
}

void TCloner::CloneLinks(const TExpToken* node, TExpToken* copy) {
  copy->Left = Clone(node->Left);
  Adopt(copy, copy->Left);
  copy->Right = Clone(node->Right);
  Adopt(copy, copy->Right);
  // Arguments were reserved by CopyNode, so these push_backs do not reallocate.
  for (const TExpToken* argument : node->Arguments) {
    TExpToken* cloned = Clone(argument);
    copy->Arguments.push_back(cloned);
    Adopt(copy, cloned);
  }
}

// Binary operators other than comparisons chain to the left as long as the
// text is (a AND b AND c ...); their left operands are cloned in a loop,
// from the bottom up, rather than by nesting.
TExpToken* TCloner::CloneChain(const TExpToken* node) {
  auto isChainLink = [](const TExpToken* n) {
    return n != nullptr && n->Kind == nkBinary && !IsComparisonCode(n->Code & kOperatorCodeMask);
  };
  // ((a AND b) AND c) gives the spine [top, inner]. a is cloned first, then inner's copy takes a'
  // and b', then top's copy takes inner' and c.
  std::vector<const TExpToken*> spine{node};
  while (isChainLink(spine.back()->Left)) spine.push_back(spine.back()->Left);
  TExpTreeGuard value(Clone(spine.back()->Left));
  for (std::size_t k = spine.size(); k-- > 0;) {
    TExpTreeGuard copy(CopyNode(spine[k]));
    // Moving the finished part into the new copy hands its ownership over, so the copy's guard
    // frees the whole chain if cloning the right operand raises.
    copy->Left = value.Release();
    Adopt(copy.get(), copy->Left);
    copy->Right = Clone(spine[k]->Right);
    Adopt(copy.get(), copy->Right);
    value.Ref() = copy.Release();
  }
  return value.Release();
}

TExpToken* TCloner::Clone(const TExpToken* node) {
  if (node == nullptr) return nullptr;
  // Comparisons are not chain links: their operands are folded by CloneComparison rather than only
  // copied.
  if (node->Kind == nkBinary && !IsComparisonCode(node->Code & kOperatorCodeMask)) return CloneChain(node);
  TExpTreeGuard copy(CopyNode(node));
  switch (node->Kind) {
    case nkBinary:
      CloneComparison(node, copy.get());
      break;
    case nkFunction:
      CloneFunction(node, copy.get());
      break;
    case nkPredicate:
      ClonePredicate(node, copy.get());
      break;
    case nkColumn:
    case nkConstant:
    case nkSubSelect:
      break;
    default:  // unary operators, and partial comparisons made before
      CloneLinks(node, copy.get());
      break;
  }
  return copy.Release();
}

}  // namespace

TExpToken* CloneExpression(const TExpToken* tree, void* context, TColumnValueCallback callback,
                           const TCloneOptions& options, std::uint16_t languageId, std::uint16_t sortId) {
  // A cloner lives for one call, so the options and collation given apply to every node of this
  // tree.
  TCloner cloner(context, callback, options, languageId, sortId);
  return cloner.Clone(tree);
}

}  // namespace molvex
