/*
 * Evaluates the function calls and the LIKE, IN and BETWEEN predicates of an expression tree into
 * the caller's result node, whose type, size and decimals the type check already set.
 * EvaluateFunction and EvaluatePredicate switch on the node's code and hand each family to one
 * helper. Helpers evaluate their own arguments through the shared TEvaluation, which also carries
 * the language and sort ids for collation. They hold the evaluated nodes in TResultNode values,
 * scoped so that a node is given back before a later argument is evaluated where the code allows.
 * IN and BETWEEN reuse EvaluateBinaryOperator, with the result node as scratch space for each
 * comparison.
 */
#include "engine/support/expression_functions.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_cursor.h"
#include "engine/support/expression_evaluation.h"
#include "engine/support/expression_types.h"
#include "engine/support/expression_values.h"
#include "engine/support/like_pattern.h"
#include "engine/support/number_values.h"
#include "engine/support/query_services.h"
#include "engine/support/text_utils.h"
#include "engine/support/utf8_text.h"
#include "platform/data/text.h"

namespace molvex {

namespace {

// An integer argument's value; a NULL reads as 0.
std::int64_t IntegerOf(const TExpToken& node) { return node.IsNull ? 0 : NodeInteger(node); }

// Narrows to the 32-bit results of POS, OCCURS, LENGTH, EXTRACT and LASTAUTOINC. Only the low 32
// bits of a wider value are kept.
void StoreInt32(TExpToken& result, std::int64_t value) {
  StoreNodeValue(result, static_cast<std::int32_t>(value));
}

// ---- aggregates, case, text functions ----

// The aggregates give the argument's value for the current record; the SQL
// engine accumulates. Where the type check widened the result (SUM of an
// integer is a largeint, AVG of one a float) the value is converted to it,
// so the bytes always read as the result's type.
void EvaluateAggregate(const TExpToken& node, const TExpToken& argument, TExpToken& result) {
  // COUNT is left out, so its argument is copied unconverted. For SUM of an integer 7 into a
  // largeint result, the value is converted to a 64-bit 7, so the result's bytes are not a 32-bit
  // 7. Non-numeric pairs are copied as they are.
  if (node.Code != fcCount && argument.DataType != result.DataType && IsNumericType(argument.DataType) &&
      IsNumericType(result.DataType)) {
    AssignConvertedValue(&result, &argument);
    return;
  }
  CopyNodeValue(result, argument);
}

// The argument is copied first and then case-mapped in place over its readable bytes, using the
// evaluation's collation. A NULL is returned as the copied NULL.
void EvaluateCase(const TEvaluation& evaluation, std::uint8_t code, const TExpToken& argument,
                  TExpToken& result) {
  CopyNodeValue(result, argument);
  if (result.IsNull) return;
  auto* text = reinterpret_cast<char*>(result.Value);
  const auto size = static_cast<std::size_t>(ReadableValueSize(result));
  if (code == fcUpper)
    LocaleUpperCase(evaluation.LanguageId, evaluation.SortId, text, size);
  else
    LocaleLowerCase(evaluation.LanguageId, evaluation.SortId, text, size);
}

// SUBSTRING(text FROM start [FOR count]), counting characters from 1.
void EvaluateSubstring(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // Evaluated in the order text, start, count; the count only when a FOR argument is present.
  const TResultNode text = evaluation.Evaluate(node.GetArgument(kSubstringText));
  const TResultNode from = evaluation.Evaluate(node.GetArgument(kSubstringFrom));
  TResultNode count;
  if (node.GetArgument(kSubstringFor) != nullptr) count = evaluation.Evaluate(node.GetArgument(kSubstringFor));

  const std::string_view whole = NodeText(*text);
  std::int64_t start = IntegerOf(*from);
  // A start below 1 is taken as 1, so SUBSTRING('abcdef' FROM 0 FOR 2) gives 'ab'.
  if (start < 1) start = 1;
  // This test compares with the byte size, not the character count. A start past the last byte
  // leaves an empty rest without walking the text.
  const std::size_t startOffset = static_cast<std::uint64_t>(start - 1) >= whole.size()
                                      ? whole.size()
                                      : Utf8OffsetOfCodePoint(whole, static_cast<std::size_t>(start - 1));
  std::string_view rest = whole.substr(startOffset);
  if (count) {
    const std::int64_t n = IntegerOf(*count);
    // A count of 0 or less gives empty text. A count is capped at the rest's byte size, which no
    // character count can exceed, so the cast to size_t never overflows.
    const std::size_t chars = n <= 0 ? 0 : static_cast<std::uint64_t>(n) >= rest.size() ? rest.size()
                                                                                          : static_cast<std::size_t>(n);
    rest = rest.substr(0, Utf8OffsetOfCodePoint(rest, chars));
  }
  // The value size is the text's bytes + 1: a count far past the end never
  // sizes a buffer.
  SetNodeText(result, rest, true);
}

// REPLACE(search WITH replacement IN text), evaluated text first.
void EvaluateReplace(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // Evaluated in the order text, replacement, search, which is not the order the arguments are
  // written in SQL.
  const TResultNode text = evaluation.Evaluate(node.GetArgument(kReplaceIn));
  const TResultNode replacement = evaluation.Evaluate(node.GetArgument(kReplaceWith));
  const TResultNode search = evaluation.Evaluate(node.GetArgument(kReplaceSearch));
  const std::string_view source = NodeText(*text);
  const std::string_view sub = NodeText(*search);
  const std::string_view with = NodeText(*replacement);
  // An empty search or one equal to its replacement returns the text unchanged, so ReplaceAll
  // never runs with an empty pattern.
  if (sub == with || sub.empty()) {
    SetNodeText(result, source, true);
    return;
  }
  // The replaced length plus its NUL is checked before the new text is built, so an oversized
  // result raises instead of being allocated.
  CheckComputedTextSize(static_cast<std::int64_t>(ReplacedLength(sub, with, source)) + 1);
  SetNodeText(result, lumora::text::ReplaceAll(source, sub, with), true);
}

// POS and OCCURS: never NULL; 0 for a NULL text or an empty search.
void EvaluateSearch(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // The search is evaluated before the text it is looked for in.
  const TResultNode search = evaluation.Evaluate(node.GetArgument(kPosSearch));
  const TResultNode text = evaluation.Evaluate(node.GetArgument(kPosIn));
  const std::string_view sub = NodeText(*search);
  const std::string_view in = NodeText(*text);
  StoreInt32(result, static_cast<std::int64_t>(node.Code == fcPos ? TextPos(sub, in) : CountOccurrences(sub, in)));
}

// TRIM: the character is the first one of argument 0's stored constant,
// which is not evaluated.
void EvaluateTrim(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  std::string_view character;
  if (const TExpToken* constant = node.GetArgument(kTrimCharacter)) {
    const std::string_view text = NodeText(*constant);
    // Keeps only the first UTF-8 character of the constant; an absent argument 0 leaves the
    // character empty.
    character = text.substr(0, Utf8Next(text, 0));
  }
  const TResultNode text = evaluation.Evaluate(node.GetArgument(kTrimText));
  // The trim works on a copy, because the evaluated text node is only read.
  std::string trimmed(NodeText(*text));
  switch (node.Code) {
    case fcTrimLeading: TrimLeadingChar(trimmed, character); break;
    case fcTrimTrailing: TrimTrailingChar(trimmed, character); break;
    // Reached by fcTrimBoth.
    default: TrimChar(trimmed, character); break;
  }
  SetNodeText(result, trimmed, true);
}

void EvaluateLength(const TExpToken& argument, TExpToken& result) {
  // Unlike POS, a NULL argument gives NULL. The count is in code points, not bytes, so a two-byte
  // character counts 1.
  if (argument.IsNull) return SetNodeNull(result);
  StoreInt32(result, static_cast<std::int64_t>(Utf8CodePointCount(NodeText(argument))));
}

// ---- dates and numbers ----

void EvaluateExtract(std::uint8_t code, const TExpToken& argument, TExpToken& result) {
  if (argument.IsNull) return SetNodeNull(result);
  std::int32_t day = 0;
  std::int32_t milliseconds = 0;
  // A value that yields no day and time parts gives 0, not NULL.
  if (!NodeDateTimeParts(argument, day, milliseconds)) return StoreInt32(result, 0);
  // For a time, the year, month and day parts give 0. Week, day of week and day of year are still
  // computed from its day number.
  const bool time = argument.DataType == dtTime;
  int year = 0, month = 0, dayOfMonth = 0;
  DecodeDayNumber(day, year, month, dayOfMonth);
  int value = 0;
  switch (code) {
    case fcExtractYear: value = time ? 0 : year; break;
    case fcExtractMonth: value = time ? 0 : month; break;
    case fcExtractWeek: value = IsoWeekNumber(day); break;
    case fcExtractDay: value = time ? 0 : dayOfMonth; break;
    case fcExtractDayOfWeek: value = IsoDayOfWeek(day); break;
    case fcExtractDayOfYear: value = DayOfYear(day); break;
    // For 12:34:56.789, milliseconds are 45,296,789. Hour is 45,296,789 / 3,600,000 = 12; minute
    // is 754 % 60 = 34; second is 45,296 % 60 = 56.
    case fcExtractHour: value = milliseconds / 3600000; break;
    case fcExtractMinute: value = milliseconds / 60000 % 60; break;
    // Reached by fcExtractSecond.
    default: value = milliseconds / 1000 % 60; break;
  }
  StoreInt32(result, value);
}

// ABS in the argument's type; the most negative integer stays as it is.
void EvaluateAbs(const TExpToken& argument, TExpToken& result) {
  if (argument.IsNull) return SetNodeNull(result);
  // Negates through unsigned arithmetic, so the most negative value wraps to itself instead of
  // overflowing a signed integer.
  auto magnitude = [](std::int64_t v) {
    return v < 0 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)) : v;
  };
  switch (argument.DataType) {
    case dtSmallInt:
    case dtInteger:
    case dtLargeInt:
    case dtWord:
      // All integer widths are computed as 64-bit and stored back in the argument's own type.
      return StoreNodeInteger(result, argument.DataType, magnitude(NodeInteger(argument)));
    case dtFloat:
      return StoreNodeValue(result, std::fabs(LoadNodeValue<double>(argument)));
    case dtBCD:
      return StoreNodeCurrency(result, magnitude(NodeCurrency(argument)), argument.Decimals);
    // Any other argument type leaves result as it was.
    default:
      return;
  }
}

void EvaluateRound(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  const TResultNode value = evaluation.Evaluate(node.GetArgument(kRoundValue));
  if (value->IsNull) return SetNodeNull(result);
  // An absent places argument rounds to whole units, as does a NULL one, since IntegerOf reads it
  // as 0.
  std::int64_t places = 0;
  if (const TExpToken* placesNode = node.GetArgument(kRoundPlaces)) {
    const TResultNode evaluated = evaluation.Evaluate(placesNode);
    places = IntegerOf(*evaluated);
  }
  // The type check allows 0 to 32; nothing rounds finer or coarser than that.
  if (places < -32) places = -32;
  if (places > 32) places = 32;
  const int d = static_cast<int>(places);
  // Only float and BCD values are rounded; any other type leaves result as it was.
  if (value->DataType == dtFloat) return StoreNodeValue(result, RoundFloat(d, LoadNodeValue<double>(*value)));
  if (value->DataType == dtBCD)
    return StoreNodeCurrency(result, RoundCurrency(d, NodeCurrency(*value)), result.Decimals);
}

// ---- choices ----

void EvaluateIf(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // The condition's node is given back before the chosen branch is evaluated, and the other branch
  // is never evaluated.
  bool condition;
  {
    const TResultNode tested = evaluation.Evaluate(node.GetArgument(kIfCondition));
    condition = NodeBoolean(*tested);
  }
  const TResultNode chosen = evaluation.Evaluate(node.GetArgument(condition ? kIfThen : kIfElse));
  // The chosen value is converted to the IF's result type; a failed conversion makes it NULL.
  AssignConvertedValue(&result, chosen.get());
}

void EvaluateCoalesce(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // Arguments are evaluated left to right, stopping at the first non-NULL one. Later arguments are
  // never evaluated, and a failed conversion still stops the search.
  for (const TExpToken* argument : node.Arguments) {
    const TResultNode value = evaluation.Evaluate(argument);
    if (!value->IsNull) return AssignConvertedValue(&result, value.get());
  }
  SetNodeNull(result);
}

void EvaluateIfNull(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // Only the NULL flag of the tested value is kept; its node is given back before the branch is
  // evaluated.
  bool isNull;
  {
    const TResultNode tested = evaluation.Evaluate(node.GetArgument(kIfNullValue));
    isNull = tested->IsNull;
  }
  const TResultNode chosen = evaluation.Evaluate(node.GetArgument(isNull ? kIfNullThen : kIfNullElse));
  AssignConvertedValue(&result, chosen.get());
}

// ---- cursor services ----

// TEXTSEARCH and TEXTOCCURS ask the cursor the column is read through.
void EvaluateTextSearch(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // The search text is evaluated before the column; the column node must still carry the cursor it
  // was read through.
  const TResultNode search = evaluation.Evaluate(node.GetArgument(kTextSearchText));
  const TResultNode column = evaluation.Evaluate(node.GetArgument(kTextSearchColumn));
  const bool occurs = node.Code == fcTextOccurs;
  TExpressionCursor* cursor = ColumnCursor(*column);
  // Without a cursor, TEXTSEARCH is false and TEXTOCCURS is 0; neither gives NULL.
  if (cursor == nullptr) return occurs ? StoreInt32(result, 0) : SetNodeBoolean(result, false);
  const std::string_view searchText = NodeText(*search);
  const std::string_view fieldText = NodeText(*column);
  if (occurs) return StoreInt32(result, cursor->TextOccurs(column->FieldNumber, searchText, fieldText));
  SetNodeBoolean(result, cursor->TextSearch(column->FieldNumber, searchText, fieldText));
}

void EvaluateLastAutoInc(const TExpToken& node, TExpToken& result) {
  // LASTAUTOINC and fcIdentCurrent share this; without a source table the value is 0.
  TSourceTable* source = AutoIncSourceTable(node);
  StoreInt32(result, source != nullptr ? source->GetLastAutoIncValue() : 0);
}

// ---- predicates ----

bool EvaluateLike(TEvaluation& evaluation, const TExpToken& node) {
  // Both sides are evaluated before the NULL test. NULL LIKE 'a%' is false, so NOT LIKE gives
  // true.
  const TResultNode value = evaluation.Evaluate(node.GetArgument(kTestedValue));
  const TResultNode pattern = evaluation.Evaluate(node.GetArgument(kLikePattern));
  if (value->IsNull || pattern->IsNull) return false;
  return MatchLikePattern(evaluation.LanguageId, evaluation.SortId, NodeText(*value), NodeText(*pattern));
}

// IN with a list: = against each item in turn (so NULL IN (..., NULL) is
// true), stopping at the first match. result serves as the comparison's
// node.
bool EvaluateInList(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // The tested value is evaluated once. Each item is evaluated only when reached and is given back
  // before the next one.
  const TResultNode tested = evaluation.Evaluate(node.GetArgument(kTestedValue));
  for (int i = kInFirstItem; i < node.ArgumentCount(); ++i) {
    const TResultNode item = evaluation.Evaluate(node.GetArgument(i));
    // Result is reset to false before each comparison, because EvaluateBinaryOperator leaves it
    // unchanged for operand types it refuses. Such an item then counts as no match.
    SetNodeBoolean(result, false);
    EvaluateBinaryOperator(ocEqual, tested.get(), item.get(), evaluation.LanguageId, evaluation.SortId, &result);
    if (NodeBoolean(result)) return true;
  }
  return false;
}

// IN with a sub-select: the query's result cursor is filtered to the rows
// whose column equals the tested value, and any row left means true.
bool EvaluateInSubSelect(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  TResultNode tested = evaluation.Evaluate(node.GetArgument(kTestedValue));
  TResultNode column = evaluation.Evaluate(node.GetArgument(kInSubSelect));
  TDataQuery* query = column->Query;
  // Without a query the predicate is false, so NOT IN over it is true.
  if (query == nullptr) return false;

  // For the call, result is the comparison "tested = column"; afterwards it
  // is the predicate again and owns nothing, whatever the call raised.
  struct TComparisonScope {
    TExpToken& node;
    const std::string text;
    const std::uint8_t kind, code;
    explicit TComparisonScope(TExpToken& n) : node(n), text(n.Text), kind(n.Kind), code(n.Code) {}
    ~TComparisonScope() {
      node.Left = nullptr;
      node.Right = nullptr;
      node.Text = text;
      node.Kind = kind;
      node.Code = code;
    }
  } scope(result);
  result.Text = "=";
  result.Kind = nkBinary;
  result.Code = ocEqual;
  result.Left = tested.get();
  result.Right = column.get();
  // The query's one result cursor is refiltered with result as the filter expression. This is why
  // concurrent evaluations of such a tree collide.
  query->SetCursorFilter(&result);
  TExpressionCursor* cursor = query->ResultCursor();
  // A missing cursor or an empty filtered set means false.
  return cursor != nullptr && cursor->GetRecordCount() != 0;
}

// BETWEEN: tested >= low, and only then tested <= high.
bool EvaluateBetween(TEvaluation& evaluation, const TExpToken& node, TExpToken& result) {
  // The tested value is evaluated once. Low is given back before high is evaluated, and high is
  // never evaluated when tested < low.
  const TResultNode tested = evaluation.Evaluate(node.GetArgument(kTestedValue));
  {
    const TResultNode low = evaluation.Evaluate(node.GetArgument(kBetweenLow));
    // Reset for the same reason as in IN: a refused comparison leaves result unchanged and must
    // read as false. For 5 BETWEEN 1 AND 3, 5 >= 1 holds and 5 <= 3 does not, so the result is
    // false and NOT BETWEEN is true.
    SetNodeBoolean(result, false);
    EvaluateBinaryOperator(ocGreaterOrEqual, tested.get(), low.get(), evaluation.LanguageId, evaluation.SortId,
                           &result);
    if (!NodeBoolean(result)) return false;
  }
  const TResultNode high = evaluation.Evaluate(node.GetArgument(kBetweenHigh));
  SetNodeBoolean(result, false);
  EvaluateBinaryOperator(ocLessOrEqual, tested.get(), high.get(), evaluation.LanguageId, evaluation.SortId, &result);
  return NodeBoolean(result);
}

}  // namespace

// Sizes include the terminating NUL. A size equal to kMaxComputedTextBytes passes; only a larger
// one raises.
void CheckComputedTextSize(std::int64_t size) {
  if (size > kMaxComputedTextBytes)
    RaiseEngineError(MOLVEX_OSENOMEM, {}, {}, {}, {}, {}, {}, "Computed text value too long");
}

// Single-argument functions have their argument evaluated here; the others evaluate their own. An
// unknown code leaves result as it was.
void EvaluateFunction(TEvaluation& evaluation, const TExpToken* node, TExpToken* result) {
  const std::uint8_t code = node->Code;
  switch (code) {
    // Each aggregate gives only this record's value; accumulating is left to the SQL engine.
    case fcSum: case fcRunSum: case fcCount: case fcMin: case fcMax: case fcAvg: {
      const TResultNode argument = evaluation.Evaluate(node->GetArgument(kOperandArgument));
      return EvaluateAggregate(*node, *argument, *result);
    }
    case fcUpper:
    case fcLower: {
      const TResultNode argument = evaluation.Evaluate(node->GetArgument(kOperandArgument));
      return EvaluateCase(evaluation, code, *argument, *result);
    }
    case fcSubstring: return EvaluateSubstring(evaluation, *node, *result);
    case fcReplace: return EvaluateReplace(evaluation, *node, *result);
    case fcPos:
    case fcOccurs: return EvaluateSearch(evaluation, *node, *result);
    case fcTrimLeading:
    case fcTrimTrailing:
    case fcTrimBoth: return EvaluateTrim(evaluation, *node, *result);
    case fcLength: {
      const TResultNode argument = evaluation.Evaluate(node->GetArgument(kOperandArgument));
      return EvaluateLength(*argument, *result);
    }
    case fcCast: {
      const TResultNode argument = evaluation.Evaluate(node->GetArgument(kCastValue));
      return AssignConvertedValue(result, argument.get());
    }
    case fcExtractYear: case fcExtractMonth: case fcExtractWeek: case fcExtractDay:
    case fcExtractDayOfWeek: case fcExtractDayOfYear: case fcExtractHour: case fcExtractMinute:
    case fcExtractSecond: {
      const TResultNode argument = evaluation.Evaluate(node->GetArgument(kOperandArgument));
      return EvaluateExtract(code, *argument, *result);
    }
    case fcIf: return EvaluateIf(evaluation, *node, *result);
    case fcCoalesce: return EvaluateCoalesce(evaluation, *node, *result);
    case fcIfNull: return EvaluateIfNull(evaluation, *node, *result);
    case fcAbs: {
      const TResultNode argument = evaluation.Evaluate(node->GetArgument(kOperandArgument));
      return EvaluateAbs(*argument, *result);
    }
    case fcRound: return EvaluateRound(evaluation, *node, *result);
    case fcTextSearch:
    case fcTextOccurs: return EvaluateTextSearch(evaluation, *node, *result);
    case fcLastAutoInc:
    case fcIdentCurrent: return EvaluateLastAutoInc(*node, *result);
    default: return;
  }
}

// Each NOT form sets negated and falls through to its positive form. An unknown code returns
// without touching result.
void EvaluatePredicate(TEvaluation& evaluation, const TExpToken* node, TExpToken* result) {
  bool holds;
  bool negated = false;
  switch (node->Code) {
    case pcNotLike: negated = true; [[fallthrough]];
    case pcLike: holds = EvaluateLike(evaluation, *node); break;
    case pcNotIn: negated = true; [[fallthrough]];
    case pcIn: holds = EvaluateInList(evaluation, *node, *result); break;
    case pcNotInSubSelect: negated = true; [[fallthrough]];
    case pcInSubSelect: holds = EvaluateInSubSelect(evaluation, *node, *result); break;
    case pcNotBetween: negated = true; [[fallthrough]];
    case pcBetween: holds = EvaluateBetween(evaluation, *node, *result); break;
    default: return;
  }
  // Inequality with negated inverts the outcome for the NOT forms, after result has served as
  // scratch space for IN and BETWEEN.
  SetNodeBoolean(*result, holds != negated);
}

}  // namespace molvex
