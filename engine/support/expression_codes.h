#pragma once
// Kinds and codes of expression tree nodes (TExpToken), and where each
// function and predicate keeps its arguments.
//
// A node is told apart by its Kind and its Code. Operators use the codes of
// kinds 1-3, functions and aggregates those of kind 10 and the extended
// predicates those of kind 12; the three sets share one numbering, so a code
// names one operation whatever its kind. Column references, constants and
// sub-selects carry code 0.
//
// These numbers travel in serialised trees between client and server: they
// are part of the protocol and never change.

#include <cstdint>

namespace molvex {

// Node kinds (TExpToken::Kind).
enum : std::uint8_t {
  nkUnary = 1,           // Left
  nkBinary = 2,          // Left, Right
  nkPartialCompare = 3,  // Left, Right; = or <> over PartialLength characters
  nkColumn = 4,          // ColumnName, TableName; "*" for all columns
  nkConstant = 5,        // a value, NULL or a "?" parameter
  nkSubSelect = 6,       // Query
  nkFunction = 10,       // Arguments
  nkPredicate = 12,      // Arguments; argument 0 is the tested value
};

// Operator codes of kinds 1, 2 and 3.
enum : std::uint8_t {
  ocIsNull = 1,     // unary; the parser writes x = NULL instead
  ocIsNotNull = 2,  // unary; the parser writes x <> NULL instead
  ocEqual = 3,
  ocNotEqual = 4,
  ocGreater = 5,
  ocLess = 6,
  ocGreaterOrEqual = 7,
  ocLessOrEqual = 8,
  ocNot = 9,  // unary
  ocAnd = 10,
  ocOr = 11,
  ocNegate = 15,     // unary -
  ocUnaryPlus = 16,  // unary +
  ocAdd = 17,        // also string concatenation ("+" or "||")
  ocSubtract = 18,
  ocMultiply = 19,
  ocDivide = 20,
};

// Function and aggregate codes of kind 10.
enum : std::uint8_t {
  fcSum = 23,
  fcRunSum = 24,
  fcCount = 25,
  fcMin = 26,
  fcMax = 27,
  fcAvg = 28,
  fcUpper = 36,
  fcLower = 37,
  fcSubstring = 46,
  fcReplace = 47,
  fcPos = 48,
  fcOccurs = 49,
  fcTrimLeading = 50,
  fcTrimTrailing = 51,
  fcTrimBoth = 52,
  fcLength = 53,
  fcCast = 54,
  fcExtractYear = 55,
  fcExtractMonth = 56,
  fcExtractWeek = 57,
  fcExtractDay = 58,
  fcExtractDayOfWeek = 59,
  fcExtractDayOfYear = 60,
  fcExtractHour = 61,
  fcExtractMinute = 62,
  fcExtractSecond = 63,
  fcIf = 64,
  fcCoalesce = 65,
  fcIfNull = 66,
  fcAbs = 67,
  fcRound = 68,
  fcTextSearch = 69,
  fcTextOccurs = 70,
  fcLastAutoInc = 71,
  fcIdentCurrent = 72,
};

// Extended predicate codes of kind 12.
enum : std::uint8_t {
  pcLike = 32,
  pcIn = 33,           // value list
  pcInSubSelect = 34,  // argument 1 is a sub-select node
  pcBetween = 41,
  pcNotBetween = 42,
  pcNotLike = 43,
  pcNotIn = 44,
  pcNotInSubSelect = 45,
};

// The filter optimiser's verdict on a node (TExpToken::OptimizeLevel).
enum : std::uint8_t {
  olNoIndex = 0,       // no index serves the node
  olPartialIndex = 1,  // an index serves part of it
  olFullIndex = 2,     // an index serves all of it
};

// Argument positions. Functions with one operand (aggregates, UPPER, LOWER,
// LENGTH, EXTRACT, ABS) keep it at kOperandArgument.
inline constexpr int kOperandArgument = 0;

inline constexpr int kSubstringText = 0;
inline constexpr int kSubstringFrom = 1;
inline constexpr int kSubstringFor = 2;  // optional

inline constexpr int kReplaceSearch = 0;
inline constexpr int kReplaceWith = 1;
inline constexpr int kReplaceIn = 2;  // the text searched

inline constexpr int kPosSearch = 0;  // also OCCURS
inline constexpr int kPosIn = 1;

inline constexpr int kTrimCharacter = 0;  // a constant
inline constexpr int kTrimText = 1;

inline constexpr int kCastValue = 0;
inline constexpr int kCastSize = 1;       // optional: length, precision or BLOB size
inline constexpr int kCastSizeExtra = 2;  // optional: decimal places or BLOB type

inline constexpr int kIfCondition = 0;
inline constexpr int kIfThen = 1;
inline constexpr int kIfElse = 2;

inline constexpr int kIfNullValue = 0;
inline constexpr int kIfNullThen = 1;  // the value when it is NULL
inline constexpr int kIfNullElse = 2;  // the value otherwise

inline constexpr int kRoundValue = 0;
inline constexpr int kRoundPlaces = 1;  // optional

inline constexpr int kTextSearchText = 0;  // a constant; also TEXTOCCURS
inline constexpr int kTextSearchColumn = 1;

inline constexpr int kAutoIncTableName = 0;  // LASTAUTOINC, IDENT_CURRENT

inline constexpr int kTestedValue = 0;  // every predicate
inline constexpr int kLikePattern = 1;
inline constexpr int kInFirstItem = 1;  // items 1 .. n-1
inline constexpr int kInSubSelect = 1;
inline constexpr int kBetweenLow = 1;
inline constexpr int kBetweenHigh = 2;

// Comparison operators: = <> > < >= <=.
constexpr bool IsComparisonCode(std::uint8_t code) { return code >= ocEqual && code <= ocLessOrEqual; }

// SUM, RUNSUM, COUNT, MIN, MAX, AVG.
constexpr bool IsAggregateCode(std::uint8_t code) { return code >= fcSum && code <= fcAvg; }

// How many arguments a function (kind 10) or predicate (kind 12) takes.
// maximum is -1 where any number from minimum up is allowed (COALESCE, the
// IN lists). False for a kind or code that takes no argument list.
bool ArgumentCountLimits(std::uint8_t kind, std::uint8_t code, int& minimum, int& maximum);

// Whether code is an operation of that kind. Operators ignore the top bit
// (128) of their code, as the evaluator does.
bool IsKnownNodeCode(std::uint8_t kind, std::uint8_t code);

}  // namespace molvex
