#include "engine/support/expression_checker.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_functions.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_types.h"
#include "engine/support/query_services.h"
#include "engine/support/utf8_text.h"

namespace molvex {

namespace {

// Limits of the size arguments of CHAR(n), BYTES(n) and DECIMAL(p, s).
constexpr std::int32_t kMaxDeclaredLength = 250;
constexpr std::string_view kMaxDeclaredLengthText = "250";
constexpr std::int32_t kDefaultDeclaredLength = 10;
constexpr std::int32_t kMaxBcdDecimals = 4;
// ROUND(x TO n) keeps n from 0 to this many decimal places.
constexpr std::int32_t kMaxRoundDecimals = 32;

bool IsText(const TExpToken* node) { return IsTextType(node->DataType, node->SubType); }
bool IsMemoNode(const TExpToken* node) { return node->DataType == dtBlob && node->SubType == stMemo; }

// The word that names a node's kind in messages.
const char* KindWord(const TExpToken* node) {
  switch (node->Kind) {
    case nkUnary:
    case nkBinary:
      return "expression";
    case nkColumn:
      return "column";
    case nkConstant:
      return "constant";
    case nkFunction:
      return "function";
    default:
      return "";
  }
}

// The 32-bit value of an integer constant; false for any other node. Size
// arguments and ROUND's decimal places must be written as such constants:
// nothing else has a value before the expression is evaluated.
bool IntegerConstantValue(const TExpToken* node, std::int32_t& value) {
  if (node == nullptr || node->Kind != nkConstant || node->DataType != dtInteger || node->IsNull ||
      node->IsParameter || node->Value == nullptr || node->ValueCapacity < 4)
    return false;
  std::memcpy(&value, node->Value, 4);
  return true;
}

// The text held in a node's value buffer, up to its NUL.
std::string ValueText(const TExpToken* node) {
  if (node->Value == nullptr || node->ValueCapacity <= 0) return {};
  const auto* bytes = reinterpret_cast<const char*>(node->Value);
  const std::size_t capacity = static_cast<std::size_t>(node->ValueCapacity);
  return std::string(bytes, strnlen(bytes, capacity));
}

// Puts text back into a node's value buffer, NUL-terminated.
void RestoreValueText(TExpToken* node, const std::string& text) {
  std::memset(node->Value, 0, static_cast<std::size_t>(node->ValueCapacity));
  std::memcpy(node->Value, text.data(), std::min(text.size(), static_cast<std::size_t>(node->ValueCapacity)));
}

// A string constant whose text can be read as a date, time or timestamp.
bool IsConvertibleText(const TExpToken* node) {
  return node->Kind == nkConstant && node->DataType == dtString && !node->IsParameter &&
         node->Value != nullptr && node->ValueCapacity >= 8;
}

// Reads a string constant's text as a value of type in place; false (and
// the zero date-time in the buffer) when the text is no such value.
bool ConvertTextValue(TExpToken* node, std::uint8_t type) {
  return TextToDateTimeValue(node->Value, static_cast<std::size_t>(node->ValueCapacity), type);
}

// A string constant of exactly one character (one code point, however
// many bytes it takes), as TRIM needs.
bool IsSingleCharacterConstant(const TExpToken* node) {
  if (node->Kind != nkConstant || node->DataType != dtString || node->IsParameter || node->Value == nullptr)
    return false;
  if (node->ValueSize < 2 || node->ValueSize - 1 > node->ValueCapacity) return false;
  const std::string_view character(reinterpret_cast<const char*>(node->Value),
                                   static_cast<std::size_t>(node->ValueSize - 1));
  std::size_t position = 0;
  const char32_t c = Utf8Decode(character, position);
  return position == character.size() && Utf8EncodedLength(c) == character.size();
}

// A column reference that was a string constant becomes that constant
// again, with the type it had before it was bound.
void RevertToConstant(TExpToken* node) {
  node->Kind = nkConstant;
  node->ColumnName.clear();
  node->TableName.clear();
  node->FieldNumber = 0;
  node->Cursor = nullptr;
  node->BoundValue = false;
  node->DataType = node->SavedDataType;
  node->SubType = node->SavedSubType;
  node->ValueSize = node->SavedValueSize;
  node->Decimals = node->SavedDecimals;
}

void SetResult(TExpToken* node, std::uint8_t type, std::uint8_t subType, std::int32_t size,
               std::uint8_t decimals) {
  node->DataType = type;
  node->SubType = subType;
  node->ValueSize = size;
  node->Decimals = decimals;
}

void CopyResult(TExpToken* node, const TExpToken* from) {
  SetResult(node, from->DataType, from->SubType, from->ValueSize, from->Decimals);
}

// The size of a string REPLACE gives: a replacement longer than what it
// replaces makes the text grow, at most as if every piece of it (one byte,
// or the search constant's length) were replaced.
std::int32_t ReplacedTextSize(const TExpToken* text, const TExpToken* search, const TExpToken* with) {
  const std::int64_t length = std::max(text->ValueSize - 1, 0);
  const std::int64_t piece = search->Kind == nkConstant && search->ValueSize > 1 ? search->ValueSize - 1 : 1;
  const std::int64_t grown = std::max(with->ValueSize - 1, 0);
  if (grown <= piece) return text->ValueSize;
  const std::int64_t size = length / piece * grown + length % piece + 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(size, kMaxComputedTextBytes));
}

// UPPER, LOWER, SUBSTRING, REPLACE and TRIM give a string, or a memo when
// their text is one.
void SetTextResult(TExpToken* node, const TExpToken* text) {
  if (IsMemoNode(text))
    SetResult(node, dtBlob, stMemo, text->ValueSize, 0);
  else
    SetResult(node, dtString, stNone, text->ValueSize, 0);
}

const char* PredicateWord(std::uint8_t code) {
  switch (code) {
    case pcLike: return "LIKE";
    case pcNotLike: return "NOT LIKE";
    case pcIn:
    case pcInSubSelect: return "IN";
    case pcNotIn:
    case pcNotInSubSelect: return "NOT IN";
    case pcBetween: return "BETWEEN";
    case pcNotBetween: return "NOT BETWEEN";
    default: return "";
  }
}

// One check of one tree: the caller's error slots and binder, and how deep
// the check has nested.
class TTypeChecker {
 public:
  TTypeChecker(std::uint16_t errorCode, std::string_view databaseName, std::string_view tableName,
               std::string_view contextWords, TDataQuery* query, const TColumnCallback* columnCallback)
      : errorCode_(errorCode),
        databaseName_(databaseName),
        tableName_(tableName),
        contextWords_(contextWords),
        query_(query),
        columnCallback_(columnCallback) {}

  void Check(TExpToken* node, TExpToken* parent, bool expand, bool names);
  void CheckDataTypeArguments(TExpToken* node);
  void CheckResultArguments(TExpToken* node, std::string_view name, int first, bool expand);

 private:
  class TNesting;

  // Raises the check's error with the parts of its message joined. Cold
  // and out of line, so the recursive checks keep small stack frames.
  [[noreturn, gnu::noinline, gnu::cold]] void Fail(std::initializer_list<std::string_view> parts) const {
    std::string message;
    for (std::string_view part : parts) message += part;
    RaiseEngineError(errorCode_, {}, {}, databaseName_, tableName_, {}, {}, message);
  }
  // The same, ended by " in " and the context words, as most messages are.
  [[noreturn, gnu::noinline, gnu::cold]] void FailIn(std::initializer_list<std::string_view> parts) const {
    std::string message;
    for (std::string_view part : parts) message += part;
    Fail({message, " in ", contextWords_});
  }

  bool HasBinder() const { return columnCallback_ != nullptr && static_cast<bool>(*columnCallback_); }
  bool Bind(TExpToken* node) const { return HasBinder() && (*columnCallback_)(node); }

  // The operand or argument a rule needs; a tree without it is refused.
  TExpToken* Required(const TExpToken* owner, TExpToken* link) const {
    if (link == nullptr) FailIn({"Missing operand or argument of '", owner->Text, "'"});
    return link;
  }
  [[noreturn]] void FailLengthRange() const {
    FailIn({"Length argument must be an integer greater than 0 and less than or equal to ", kMaxDeclaredLengthText});
  }
  // A function or predicate with fewer arguments than it takes is refused.
  void RequireArgumentCount(const TExpToken* node) const {
    int minimum = 0;
    int maximum = 0;
    if (ArgumentCountLimits(node->Kind, node->Code, minimum, maximum) && node->ArgumentCount() < minimum)
      Required(node, nullptr);
  }
  TExpToken* CheckArgument(TExpToken* node, int index, bool expand, bool names) {
    TExpToken* argument = Required(node, node->GetArgument(index));
    Check(argument, node, expand, names);
    return argument;
  }

  // One routine per kind of node and per larger rule, each out of line:
  // Check recurses through them, and each frame on that path stays small.
  [[gnu::noinline]] void BindStringConstant(TExpToken* node);
  [[gnu::noinline]] void CheckUnary(TExpToken* node, bool expand, bool names);
  [[gnu::noinline]] void CheckBinaryChain(TExpToken* node, bool expand, bool names);
  [[gnu::noinline]] void FinishBinary(TExpToken* node);
  [[gnu::noinline]] void ConvertDateOperand(TExpToken* operand, const TExpToken* model);
  [[gnu::noinline]] void CheckColumn(TExpToken* node, bool expand, bool justBound);
  [[gnu::noinline]] void CheckSubSelect(TExpToken* node);
  [[gnu::noinline]] void CheckFunction(TExpToken* node, bool expand, bool names);
  [[gnu::noinline]] void CheckAggregate(TExpToken* node, bool expand, bool names);
  [[gnu::noinline]] void CheckAutoIncFunction(TExpToken* node, bool expand);
  [[gnu::noinline]] void CheckTextSearch(TExpToken* node, bool expand, bool names);
  [[gnu::noinline]] void CheckExtract(TExpToken* node, bool expand, bool names);
  [[gnu::noinline]] void CheckRound(TExpToken* node, bool expand, bool names);
  [[gnu::noinline]] void CheckPredicate(TExpToken* node, bool expand, bool names);
  [[gnu::noinline]] void ExpandIfCondition(TExpToken* node, bool expand);

  std::uint16_t errorCode_;
  std::string_view databaseName_;
  std::string_view tableName_;
  std::string_view contextWords_;
  TDataQuery* query_;
  const TColumnCallback* columnCallback_;
  int nesting_ = 0;
};

// Counts one level of Check; refuses to go deeper than the limit.
class TTypeChecker::TNesting {
 public:
  explicit TNesting(TTypeChecker& checker) : checker_(checker) {
    if (checker_.nesting_ >= kMaxTypeCheckNesting) checker_.FailIn({"Expression nested too deeply"});
    ++checker_.nesting_;
  }
  ~TNesting() { --checker_.nesting_; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;

 private:
  TTypeChecker& checker_;
};

void TTypeChecker::Check(TExpToken* node, TExpToken* parent, bool expand, bool names) {
  if (node == nullptr) return;
  TNesting nesting(*this);
  node->Parent = parent;
  bool justBound = false;
  if (names && node->Kind == nkConstant) {
    BindStringConstant(node);
    justBound = node->Kind == nkColumn;
  }
  switch (node->Kind) {
    case nkUnary:
      CheckUnary(node, expand, names);
      break;
    case nkBinary:
      CheckBinaryChain(node, expand, names);
      break;
    case nkColumn:
      CheckColumn(node, expand, justBound);
      break;
    case nkSubSelect:
      CheckSubSelect(node);
      break;
    case nkFunction:
      CheckFunction(node, expand, names);
      break;
    case nkPredicate:
      CheckPredicate(node, expand, names);
      break;
    default:  // constants, partial comparisons
      break;
  }
}

// A string constant may name a column: "Name" in double quotes is a string
// to the parser. When the caller's binder knows a column of that name the
// node becomes a reference to it; its value buffer keeps the constant, and
// the saved fields what it was, should it have to go back.
void TTypeChecker::BindStringConstant(TExpToken* node) {
  if (node->DataType != dtString || node->IsParameter) return;
  // A text longer than any name cannot name a column; cut short it might
  // name the wrong one.
  if (node->Text.size() > kMaxColumnNameBytes) return;
  node->ColumnName = node->Text;
  if (node->ColumnName.empty() || node->ColumnName == "*") return;
  node->SavedDataType = node->DataType;
  node->SavedSubType = node->SubType;
  node->SavedValueSize = node->ValueSize;
  node->SavedDecimals = node->Decimals;
  if (Bind(node)) {
    node->Kind = nkColumn;
    node->BoundValue = true;
    return;
  }
  node->ColumnName.clear();
  // A binder that gave up half way leaves the constant as it was.
  node->DataType = node->SavedDataType;
  node->SubType = node->SavedSubType;
  node->ValueSize = node->SavedValueSize;
  node->Decimals = node->SavedDecimals;
}

void TTypeChecker::CheckUnary(TExpToken* node, bool expand, bool names) {
  TExpToken* operand = Required(node, node->Left);
  Check(operand, node, expand, names);
  if (!UnaryOperandAllowed(node->Code, operand->DataType))
    FailIn({"Type mismatch between '", node->Text, "' operator and '", operand->Text, "'"});
  SetResult(node, UnaryResultType(node->Code, operand->DataType), UnaryResultSubType(node->Code, operand->SubType),
            operand->ValueSize, operand->Decimals);
}

// Binary operators chain to the left (a + b + c, a OR b OR c ...), as long
// as the text is. The chain is walked in a loop, deepest node first, so its
// length costs no stack; only right operands nest.
void TTypeChecker::CheckBinaryChain(TExpToken* node, bool expand, bool names) {
  std::vector<TExpToken*> chain{node};
  while (chain.back()->Left != nullptr && chain.back()->Left->Kind == nkBinary) {
    TExpToken* below = chain.back()->Left;
    below->Parent = chain.back();
    chain.push_back(below);
  }
  Check(Required(chain.back(), chain.back()->Left), chain.back(), expand, names);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TExpToken* binary = *it;
    Check(Required(binary, binary->Right), binary, expand, names);
    FinishBinary(binary);
  }
}

void TTypeChecker::FinishBinary(TExpToken* node) {
  TExpToken* left = node->Left;
  TExpToken* right = node->Right;
  const std::uint8_t code = node->Code & kOperatorCodeMask;

  // Two columns compared or joined: a side that was a string constant
  // naming a column goes back to being that string, the right side first.
  // "Smith" is then the name Smith, not the column Smith.
  auto refersToColumn = [](const TExpToken* operand) {
    return (operand->Kind == nkColumn || operand->Kind == nkFunction) && ReferencesColumn(operand);
  };
  if ((IsComparisonCode(code) || code == ocAdd) && refersToColumn(left) && refersToColumn(right)) {
    TExpToken* leftColumn = FirstColumnReference(left);
    TExpToken* rightColumn = FirstColumnReference(right);
    if (rightColumn != nullptr && rightColumn->BoundValue)
      RevertToConstant(rightColumn);
    else if (leftColumn != nullptr && leftColumn->BoundValue)
      RevertToConstant(leftColumn);
  }

  // A date written as a string is read once, here, in the type it meets.
  if (IsDateKind(left->DataType) && right->DataType == dtString)
    ConvertDateOperand(right, left);
  else if (IsDateKind(right->DataType) && left->DataType == dtString)
    ConvertDateOperand(left, right);

  if (!TypesCompatible(node->Code, left->DataType, left->SubType, right->DataType, right->SubType))
    FailIn({"Type mismatch between ", KindWord(left), " '", left->Text, "' and ", KindWord(right), " '", right->Text,
            "'"});
  SetBinaryResultType(node, left, right);
}

// Only a constant holds its text at check time: a string column or
// expression compared with a date stays a string and fails as a mismatch.
void TTypeChecker::ConvertDateOperand(TExpToken* operand, const TExpToken* model) {
  if (!IsConvertibleText(operand)) return;
  if (!ConvertTextValue(operand, model->DataType))
    FailIn({"Date, time, or timestamp expression expected, instead found '", operand->Text, "'"});
  operand->DataType = model->DataType;
  operand->SetValueSize(model->ValueSize);
  operand->Decimals = model->Decimals;
}

void TTypeChecker::CheckColumn(TExpToken* node, bool expand, bool justBound) {
  if (node->ColumnName == "*" || !HasBinder()) return;
  if (!justBound && !Bind(node))
    FailIn({"Invalid column name '", node->ColumnName, "' or table correlation name '", node->TableName,
            "' specified"});
  ExpandIfCondition(node, expand);
}

void TTypeChecker::CheckSubSelect(TExpToken* node) {
  TDataQuery* query = node->Query;
  if (query != nullptr && query->ResultColumnCount() > 1)
    FailIn({"More than 1 column for sub-select  specified"});
  if (query == nullptr || !query->BindSubSelectColumn(node))
    FailIn({"Invalid column name '", node->ColumnName, "' or table correlation name '", node->TableName,
            "' specified"});
}

void TTypeChecker::CheckFunction(TExpToken* node, bool expand, bool names) {
  RequireArgumentCount(node);
  switch (node->Code) {
    case fcSum:
    case fcRunSum:
    case fcCount:
    case fcMin:
    case fcMax:
    case fcAvg:
      CheckAggregate(node, expand, names);
      return;

    case fcUpper:
    case fcLower: {
      TExpToken* text = CheckArgument(node, kOperandArgument, expand, names);
      if (!IsText(text))
        FailIn({"Type mismatch between ", node->Code == fcUpper ? "UPPER" : "LOWER", " function and function argument"});
      SetTextResult(node, text);
      return;
    }

    case fcSubstring: {
      TExpToken* text = CheckArgument(node, kSubstringText, expand, names);
      if (!IsText(text)) FailIn({"Expression argument of SUBSTRING function must be a string or memo"});
      if (CheckArgument(node, kSubstringFrom, expand, false)->DataType != dtInteger)
        FailIn({"FROM argument of SUBSTRING function must be an integer value"});
      if (node->GetArgument(kSubstringFor) != nullptr &&
          CheckArgument(node, kSubstringFor, expand, false)->DataType != dtInteger)
        FailIn({"FOR argument of SUBSTRING function must be an integer value"});
      SetTextResult(node, text);
      return;
    }

    case fcReplace: {
      TExpToken* text = CheckArgument(node, kReplaceIn, expand, names);
      if (!IsText(text)) FailIn({"IN argument of REPLACE function must be a string or memo"});
      const TExpToken* search = CheckArgument(node, kReplaceSearch, expand, false);
      if (search->DataType != dtString) FailIn({"Type mismatch between REPLACE function and search string argument"});
      const TExpToken* with = CheckArgument(node, kReplaceWith, expand, false);
      if (with->DataType != dtString)
        FailIn({"Type mismatch between REPLACE function and replacement string argument"});
      SetTextResult(node, text);
      if (node->DataType == dtString) node->ValueSize = ReplacedTextSize(text, search, with);
      return;
    }

    case fcPos:
    case fcOccurs: {
      const char* name = node->Code == fcPos ? "POS" : "OCCURS";
      if (!IsText(CheckArgument(node, kPosIn, expand, names)))
        FailIn({"Type mismatch between ", name, " function and IN argument"});
      if (CheckArgument(node, kPosSearch, expand, false)->DataType != dtString)
        FailIn({"Type mismatch between ", name, " function and search string argument"});
      SetResult(node, dtInteger, stNone, 4, 0);
      return;
    }

    case fcTrimLeading:
    case fcTrimTrailing:
    case fcTrimBoth: {
      TExpToken* text = CheckArgument(node, kTrimText, expand, names);
      if (!IsText(text)) FailIn({"FROM argument of TRIM function must be a string or memo"});
      // The trim character is taken as written, never as a column name.
      TExpToken* character = Required(node, node->GetArgument(kTrimCharacter));
      character->Parent = node;
      if (!IsSingleCharacterConstant(character))
        FailIn({"Trim character argument of TRIM function must be a single character constant"});
      SetTextResult(node, text);
      return;
    }

    case fcLength:
      if (!IsText(CheckArgument(node, kOperandArgument, expand, names)))
        FailIn({"Type mismatch between LENGTH function and function argument"});
      SetResult(node, dtInteger, stNone, 4, 0);
      return;

    case fcCast: {
      TExpToken* value = CheckArgument(node, kCastValue, expand, names);
      const bool nullConstant = value->Kind == nkConstant && value->IsNull;
      if (!nullConstant && !CastAllowed(node->DataType, value->DataType))
        FailIn({"Type mismatch between ", KindWord(value), " '", value->Text, "' and AS argument"});
      // The size arguments are read as written, never checked as values.
      for (int i : {kCastSize, kCastSizeExtra})
        if (TExpToken* size = node->GetArgument(i)) size->Parent = node;
      CheckDataTypeArguments(node);
      ExpandIfCondition(node, expand);
      return;
    }

    case fcExtractYear:
    case fcExtractMonth:
    case fcExtractWeek:
    case fcExtractDay:
    case fcExtractDayOfWeek:
    case fcExtractDayOfYear:
    case fcExtractHour:
    case fcExtractMinute:
    case fcExtractSecond:
      CheckExtract(node, expand, names);
      return;

    case fcIf:
      if (CheckArgument(node, kIfCondition, expand, names)->DataType != dtBoolean)
        FailIn({"First expression argument of IF function must be a boolean type"});
      CheckArgument(node, kIfThen, expand, true);
      CheckArgument(node, kIfElse, expand, true);
      CheckResultArguments(node, "IF", kIfThen, expand);
      return;

    case fcCoalesce:
      for (int i = 0; i < node->ArgumentCount(); ++i) CheckArgument(node, i, expand, false);
      CheckResultArguments(node, "COALESCE", 0, expand);
      return;

    case fcIfNull:
      CheckArgument(node, kIfNullValue, expand, names);
      CheckArgument(node, kIfNullThen, expand, true);
      CheckArgument(node, kIfNullElse, expand, true);
      CheckResultArguments(node, "IFNULL", kIfNullThen, expand);
      return;

    case fcAbs: {
      TExpToken* value = CheckArgument(node, kOperandArgument, expand, names);
      if (!IsNumericType(value->DataType))
        FailIn({"Expression argument of ABS function must be an integer, floating-point, or BCD type"});
      CopyResult(node, value);
      return;
    }

    case fcRound:
      CheckRound(node, expand, names);
      return;

    case fcTextSearch:
    case fcTextOccurs:
      CheckTextSearch(node, expand, names);
      return;

    case fcLastAutoInc:
    case fcIdentCurrent:
      CheckAutoIncFunction(node, expand);
      return;

    default:
      return;
  }
}

void TTypeChecker::CheckAggregate(TExpToken* node, bool expand, bool names) {
  TExpToken* value = CheckArgument(node, kOperandArgument, expand, names);
  const std::uint8_t type = value->DataType;
  switch (node->Code) {
    case fcSum:
    case fcRunSum:
      if (!IsNumericType(type))
        FailIn({Utf8UpperCase(node->Text), " aggregate function must contain a numeric expression"});
      // Sums widen: a column of small numbers may add up to a large one.
      if (type == dtSmallInt || type == dtWord)
        SetResult(node, dtInteger, stNone, 4, 0);
      else if (type == dtInteger)
        SetResult(node, dtLargeInt, stNone, 8, 0);
      else
        CopyResult(node, value);
      return;
    case fcCount:
      SetResult(node, dtInteger, stNone, 4, 0);
      return;
    default:  // MIN, MAX, AVG
      if (!IsNumericType(type) && !IsDateKind(type))
        FailIn({Utf8UpperCase(node->Text),
                " aggregate function must contain a numeric, date, time, or timestamp expression"});
      if (node->Code == fcAvg && IsIntegerKind(type)) {
        SetResult(node, dtFloat, stNone, 8, 0);
      } else {
        CopyResult(node, value);
        // The smallest auto-increment number is a plain number, not a counter.
        if (node->Code != fcAvg && node->SubType == stAutoInc) node->SubType = stNone;
      }
      return;
  }
}

void TTypeChecker::CheckExtract(TExpToken* node, bool expand, bool names) {
  TExpToken* value = CheckArgument(node, kOperandArgument, expand, names);
  if (IsConvertibleText(value)) {
    // Try the text as a date, then a time, then a timestamp; each failed
    // try leaves the zero date-time behind, so the text goes back first.
    const std::string text = ValueText(value);
    struct TTry {
      std::uint8_t Type;
      std::int32_t Size;
    };
    for (const TTry t : {TTry{dtDate, 4}, TTry{dtTime, 4}, TTry{dtTimestamp, 8}}) {
      RestoreValueText(value, text);
      if (ConvertTextValue(value, t.Type)) {
        SetResult(value, t.Type, value->SubType, t.Size, 0);
        break;
      }
    }
  }
  if (!IsDateKind(value->DataType))
    FailIn({"FROM argument of EXTRACT function must be a date, time, or timestamp"});
  SetResult(node, dtInteger, stNone, 4, 0);
}

void TTypeChecker::CheckRound(TExpToken* node, bool expand, bool names) {
  TExpToken* value = CheckArgument(node, kRoundValue, expand, names);
  if (value->DataType != dtFloat && value->DataType != dtBCD)
    FailIn({"Expression argument of ROUND function must be a floating-point or BCD type"});
  if (TExpToken* places = node->GetArgument(kRoundPlaces)) {
    places->Parent = node;
    std::int32_t count = 0;
    if (!IntegerConstantValue(places, count))
      FailIn({"Decimal places argument of ROUND function must be an integer constant"});
    if (count < 0 || count > kMaxRoundDecimals)
      FailIn({"Decimal places argument of ROUND function must be an integer constant between 0 and 32"});
  }
  node->DataType = value->DataType;
  node->ValueSize = value->ValueSize;
  node->Decimals = value->Decimals;
}

void TTypeChecker::CheckTextSearch(TExpToken* node, bool expand, bool names) {
  const char* name = node->Code == fcTextSearch ? "TEXTSEARCH" : "TEXTOCCURS";
  TExpToken* text = CheckArgument(node, kTextSearchText, expand, false);
  if (!IsText(text)) FailIn({"Type mismatch between ", name, " function and search text function argument"});
  if (text->Kind != nkConstant) FailIn({name, " search text function argument must be a string constant"});
  TExpToken* column = CheckArgument(node, kTextSearchColumn, expand, names);
  if (column->Kind != nkColumn) FailIn({name, " function column argument must be a valid column name"});
  if (!IsText(column)) FailIn({"Type mismatch between ", name, " function and column function argument"});
  if (node->Code == fcTextSearch) {
    SetResult(node, dtBoolean, stNone, 2, 0);
    ExpandIfCondition(node, expand);
  } else {
    SetResult(node, dtInteger, stNone, 4, 0);
  }
}

// LASTAUTOINC('table') and IDENT_CURRENT('table') read the counter of a
// table that need not be in the query: the query gets it as a source table
// of its own, which the node reaches through its Cursor.
void TTypeChecker::CheckAutoIncFunction(TExpToken* node, bool expand) {
  const char* name = node->Code == fcLastAutoInc ? "LASTAUTOINC" : "IDENT_CURRENT";
  TExpToken* table = CheckArgument(node, kAutoIncTableName, expand, false);
  if (table->DataType != dtString)
    FailIn({"Type mismatch between ", name, " function and table name function argument"});
  if (table->Kind != nkConstant) FailIn({name, " table name function argument must be a string constant"});
  if (query_ != nullptr) {
    if (std::unique_ptr<TSourceTable> created = query_->NewSourceTable()) {
      TSourceTable* source = query_->AddFunctionTable(std::move(created));
      node->Cursor = source;
      source->SetTableName(ShortString(table->Text));
    }
  }
  SetResult(node, dtInteger, stNone, 4, 0);
}

void TTypeChecker::CheckPredicate(TExpToken* node, bool expand, bool names) {
  RequireArgumentCount(node);
  const char* word = PredicateWord(node->Code);
  auto mismatch = [&](const TExpToken* argument) {
    FailIn({"Type mismatch between ", word, " operator and expression '", argument->Text, "'"});
  };
  switch (node->Code) {
    case pcLike:
    case pcNotLike: {
      TExpToken* tested = CheckArgument(node, kTestedValue, expand, names);
      if (!IsText(tested)) mismatch(tested);
      TExpToken* pattern = CheckArgument(node, kLikePattern, expand, false);
      if (pattern->DataType != dtString) mismatch(pattern);
      break;
    }
    case pcIn:
    case pcNotIn:
    case pcBetween:
    case pcNotBetween: {
      TExpToken* tested = CheckArgument(node, kTestedValue, expand, names);
      for (int i = 1; i < node->ArgumentCount(); ++i) {
        TExpToken* item = CheckArgument(node, i, expand, false);
        if (IsDateKind(tested->DataType) && item->DataType == dtString) ConvertDateOperand(item, tested);
        if (!TypesCompatible(ocEqual, tested->DataType, tested->SubType, item->DataType, item->SubType))
          mismatch(item);
      }
      break;
    }
    case pcInSubSelect:
    case pcNotInSubSelect: {
      TExpToken* tested = CheckArgument(node, kTestedValue, expand, names);
      TExpToken* subSelect = CheckArgument(node, kInSubSelect, expand, names);
      if (!TypesCompatible(ocEqual, tested->DataType, tested->SubType, subSelect->DataType, subSelect->SubType))
        mismatch(subSelect);
      break;
    }
    default:
      break;
  }
  SetResult(node, dtBoolean, stNone, 2, 0);
}

void TTypeChecker::CheckResultArguments(TExpToken* node, std::string_view name, int first, bool expand) {
  const int count = node->ArgumentCount();
  if (first < 0 || first >= count) Required(node, nullptr);
  std::vector<TExpToken*> results;
  for (int i = first; i < count; ++i) results.push_back(Required(node, node->GetArgument(i)));

  if (std::all_of(results.begin(), results.end(), [](const TExpToken* r) { return r->IsNull; }))
    Fail({"At least one of the ", name, " expression arguments in ", contextWords_, " must be a non-NULL value"});
  // Each result must be comparable with the next; so a NULL (type 0) may
  // follow a typed result but not lead.
  for (std::size_t i = 0; i + 1 < results.size(); ++i) {
    const TExpToken* a = results[i];
    const TExpToken* b = results[i + 1];
    if (!TypesCompatible(ocEqual, a->DataType, a->SubType, b->DataType, b->SubType))
      FailIn({"Type mismatch between ", name, " expression arguments"});
  }

  const TExpToken* lead = results.front();
  CopyResult(node, lead);
  // A string and a memo give a memo, as they do under +: a string result
  // would keep of a memo no more than the string's room.
  const auto memo = std::find_if(results.begin(), results.end(), [](const TExpToken* r) { return IsMemoNode(r); });
  if (node->DataType == dtString && memo != results.end()) SetResult(node, dtBlob, stMemo, (*memo)->ValueSize, 0);
  const bool anyBlob =
      std::any_of(results.begin(), results.end(), [](const TExpToken* r) { return r->DataType == dtBlob; });
  if (node->DataType == dtString && !anyBlob) {
    // Any of the results may be the value: room for the longest.
    for (const TExpToken* r : results) {
      node->ValueSize = std::max(node->ValueSize, r->ValueSize);
      node->Decimals = std::max(node->Decimals, r->Decimals);
    }
  }
  ExpandIfCondition(node, expand);
}

void TTypeChecker::CheckDataTypeArguments(TExpToken* node) {
  const TExpToken* value = node->GetArgument(kCastValue);
  const TExpToken* size = node->GetArgument(kCastSize);
  const TExpToken* extra = node->GetArgument(kCastSizeExtra);
  std::int32_t number = 0;
  switch (node->DataType) {
    case dtString:
      if (size != nullptr) {
        if (!IntegerConstantValue(size, number)) FailIn({"Length argument must be an integer"});
        if (number < 1 || number > kMaxDeclaredLength) FailLengthRange();
        node->ValueSize = number + 1;  // room for the NUL
      } else {
        node->ValueSize = value != nullptr ? value->ValueSize : kDefaultDeclaredLength;
      }
      return;
    case dtBytes:
    case dtVarBytes:
      if (size != nullptr) {
        if (!IntegerConstantValue(size, number)) FailIn({"Length argument must be an integer"});
        node->ValueSize = number;
      } else {
        node->ValueSize = value != nullptr ? value->ValueSize : kDefaultDeclaredLength;
      }
      if (node->ValueSize < 1 || node->ValueSize > kMaxDeclaredLength) FailLengthRange();
      return;
    case dtBlob:
      if (value != nullptr) node->ValueSize = value->ValueSize;
      if (node->SubType == stNone) {
        if (!IntegerConstantValue(size, number)) FailIn({"First BLOB type argument must be an integer"});
        if (!IntegerConstantValue(extra, number)) FailIn({"BLOB type argument must be an integer"});
        if (number != 1 && number != 2 && number != 3 && number != 5 && number != 7)
          FailIn({"BLOB type argument must be an integer with a value of 1,2,3,5, or 7"});
        node->SubType = static_cast<std::uint8_t>(stMemo - 1 + number);
      }
      return;
    case dtBCD: {
      node->ValueSize = kBcdStoredSize;
      // The precision is not kept: a BCD value holds what it holds.
      if (size != nullptr && extra != nullptr) {
        if (!IntegerConstantValue(extra, number)) FailIn({"Scale argument must be an integer"});
        if (number < 0 || number > kMaxBcdDecimals) Fail({"Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 for the BCD "
                 "data type ",
                 contextWords_});
        node->Decimals = static_cast<std::uint8_t>(number);
      }
      if (node->Decimals > kMaxBcdDecimals) Fail({"Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 for the BCD "
                 "data type ",
                 contextWords_});
      return;
    }
    case dtDate:
    case dtInteger:
    case dtTime:
      node->ValueSize = 4;
      return;
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      node->ValueSize = 2;
      return;
    case dtFloat:
    case dtTimestamp:
    case dtLargeInt:
      node->ValueSize = 8;
      return;
    default:
      return;
  }
}

// Boolean values standing alone as conditions become value = True: at the
// root, and under NOT, AND and OR, but not as an argument (IF(Active, ...)
// keeps Active as it is).
void TTypeChecker::ExpandIfCondition(TExpToken* node, bool expand) {
  if (!expand || node->DataType != dtBoolean) return;
  const TExpToken* parent = node->Parent;
  if (parent == nullptr || parent->Code == ocNot || parent->Code == ocAnd || parent->Code == ocOr)
    ExpandBooleanCondition(node);
}

}  // namespace

void CheckExpressionTypes(std::uint16_t errorCode, std::string_view databaseName, std::string_view tableName,
                          std::string_view contextWords, TExpToken* node, TExpToken* parent, TDataQuery* query,
                          const TColumnCallback& columnCallback, bool expandBooleans, bool stringsNameColumns) {
  TTypeChecker checker(errorCode, databaseName, tableName, contextWords, query, &columnCallback);
  checker.Check(node, parent, expandBooleans, stringsNameColumns);
}

void CheckDataTypeArguments(std::uint16_t errorCode, std::string_view databaseName, std::string_view tableName,
                            TExpToken* node, std::string_view contextWords) {
  if (node == nullptr) return;
  TTypeChecker checker(errorCode, databaseName, tableName, contextWords, nullptr, nullptr);
  checker.CheckDataTypeArguments(node);
}

void CheckResultArguments(std::uint16_t errorCode, std::string_view databaseName, std::string_view tableName,
                          std::string_view contextWords, TExpToken* node, std::string_view name,
                          int firstArgument, bool expandBooleans) {
  if (node == nullptr) return;
  TTypeChecker checker(errorCode, databaseName, tableName, contextWords, nullptr, nullptr);
  checker.CheckResultArguments(node, name, firstArgument, expandBooleans);
}

void ExpandBooleanCondition(TExpToken* node) {
  if (node == nullptr) return;
  // Both new nodes first, so that a failure leaves the tree untouched.
  TExpTreeGuard copy(NewExpressionNode());
  TExpTreeGuard isTrue(NewExpressionNode());

  copy->Assign(*node);
  copy->Parent = node;
  // The copy takes over the node's operands and arguments.
  for (TExpToken* child : {copy->Left, copy->Right})
    if (child != nullptr) child->Parent = copy.get();
  for (TExpToken* argument : copy->Arguments)
    if (argument != nullptr) argument->Parent = copy.get();

  isTrue->Kind = nkConstant;
  isTrue->Text = "True";
  isTrue->DataType = dtBoolean;
  isTrue->SetValueSize(2);
  isTrue->Value[0] = 1;  // 16-bit 1, little-endian
  isTrue->Value[1] = 0;
  isTrue->Parent = node;

  TExpToken* parent = node->Parent;
  node->Reset();  // the copy holds the arguments now; Reset leaves them be
  node->Parent = parent;
  node->Text = "=";
  node->Kind = nkBinary;
  node->Code = ocEqual;
  node->DataType = dtBoolean;
  node->ValueSize = 2;
  node->Left = copy.Release();
  node->Right = isTrue.Release();
}

bool ReferencesColumn(const TExpToken* node) {
  return FirstColumnReference(const_cast<TExpToken*>(node)) != nullptr;
}

bool ContainsAggregate(const TExpToken* node) {
  // Aggregates are looked for below unary and binary operators, functions
  // and predicates; partial comparisons are made only of plain values.
  std::vector<const TExpToken*> pending;
  if (node != nullptr) pending.push_back(node);
  while (!pending.empty()) {
    const TExpToken* n = pending.back();
    pending.pop_back();
    switch (n->Kind) {
      case nkUnary:
        if (n->Left != nullptr) pending.push_back(n->Left);
        break;
      case nkBinary:
        if (n->Left != nullptr) pending.push_back(n->Left);
        if (n->Right != nullptr) pending.push_back(n->Right);
        break;
      case nkFunction:
        if (IsAggregateCode(n->Code)) return true;
        [[fallthrough]];
      case nkPredicate:
        for (const TExpToken* argument : n->Arguments)
          if (argument != nullptr) pending.push_back(argument);
        break;
      default:
        break;
    }
  }
  return false;
}

namespace {

bool IsLogicalNode(const TExpToken* node, std::uint8_t code) {
  while (node != nullptr && node->Kind == nkUnary && node->Code == ocNot) node = node->Left;
  return node != nullptr && node->Kind == nkBinary && node->Code == code;
}

}  // namespace

bool IsOrNode(const TExpToken* node) { return IsLogicalNode(node, ocOr); }

bool IsAndNode(const TExpToken* node) { return IsLogicalNode(node, ocAnd); }

bool IsNegated(const TExpToken* node) {
  while (node != nullptr && node->Kind == nkBinary) node = node->Parent;
  return node != nullptr && node->Kind == nkUnary && node->Code == ocNot;
}

}  // namespace molvex
