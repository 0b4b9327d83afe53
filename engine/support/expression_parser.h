#pragma once
// TExpressionParser: turns expression text into a tree of TExpToken nodes.
//
// One parser serves the whole dialect. A cursor filter owns one and parses
// a filter with ParseOr; a SQL statement owns one and drives it token by
// token, calling the parse levels wherever a clause holds an expression or
// a type. The parser only builds trees; types are checked and columns bound
// afterwards.
//
// Grammar, lowest precedence first; every binary level is left-associative
// and every level starts at the current token and returns with the first
// token it did not consume as the current token:
//   1. ParseOr             ParseAnd { OR ParseAnd }
//   2. ParseAnd            ParseNot { AND ParseNot }
//   3. ParseNot            [ NOT ] ParsePredicate          (one NOT only)
//   4. ParsePredicate      ParseAdditive [ comparison ParseAdditive
//                            | [NOT] LIKE | [NOT] BETWEEN .. AND ..
//                            | [NOT] IN ( list | SELECT .. ) | IS [NOT] NULL ]
//   5. ParseAdditive       ParseMultiplicative { (+ | - | "||") ParseMultiplicative }
//   6. ParseMultiplicative ParseUnary { (* | /) ParseUnary }
//   7. ParseUnary          [ + | - ] ParsePrimary
//   8. ParsePrimary        names, keywords and functions, constants,
//                          ( ParseOr ), *, ?
//
// Ownership: every parse level hands its tree to the caller, who releases
// it with FreeExpressionTree. When an error interrupts a parse, every node
// built so far goes back to the node pool before the error leaves the
// parser. "?" parameters reach the owner statement's parameter list, in the
// order written, when the outermost parse call returns; a failed parse
// registers none of its parameters.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/expression_scanner.h"

namespace molvex {

class TDataCursor;
class TExpToken;
class TQueryStatement;

// Parse options: what an expression may contain. Passed to every level and
// handed down unchanged unless a rule says otherwise.
enum TParseOption : int {
  AllowAggregates = 1,   // SUM, RUNSUM, AVG, MIN, MAX, COUNT
  AllowAllColumns = 2,   // "*", alone or after "table."
  AllowPredicates = 4,   // LIKE, BETWEEN, IN, IS [NOT] NULL and their NOT forms
  AllowParameters = 8,   // "?"
  AllowSubSelects = 16,  // IN (SELECT ...), NOT IN (SELECT ...)
};

// Recursion depth of ParsePrimary (each parenthesis, function argument and
// type argument opens a level) beyond which a text is refused instead of
// overflowing the stack.
inline constexpr int kMaxExpressionNesting = 1000;

// Today and now as CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP see
// them: a day number (day 1 is 1 January of year 1) and milliseconds since
// midnight, local time.
struct TExpressionClockReading {
  std::int32_t Day = 0;
  std::int32_t Milliseconds = 0;
};
using TExpressionClock = std::function<TExpressionClockReading()>;

// The system clock in local time; the moment SOURCE_DATE_EPOCH names, in
// UTC, when that is set (platform/sys/clock.h).
TExpressionClockReading LocalClockReading();

// The object that owns a parser. Parameters and sub-selects are registered
// with a SQL statement; a cursor filter registers nothing.
struct TExpressionParserOwner {
  TQueryStatement* Statement = nullptr;
  TDataCursor* Cursor = nullptr;
};

class TExpressionParser : public TExpressionScanner {
 public:
  explicit TExpressionParser(TQueryStatement* owner);
  explicit TExpressionParser(TDataCursor* owner);
  ~TExpressionParser() override;

  TExpressionParserOwner Owner;

  // Read when the text is parsed; empty means LocalClockReading.
  TExpressionClock Clock;

  // The parse levels. Each returns a tree that the caller owns.
  TExpToken* ParseOr(int options);
  TExpToken* ParseAnd(int options);
  TExpToken* ParseNot(int options);
  TExpToken* ParsePredicate(int options);
  TExpToken* ParseAdditive(int options);
  TExpToken* ParseMultiplicative(int options);
  TExpToken* ParseUnary(int options);
  TExpToken* ParsePrimary(int options);

  // Reads a type name at the current token with its size arguments into
  // node: DataType and SubType, and the size arguments as arguments 1 and
  // 2. A word that is no type name is an error unless missingTypeAllowed,
  // in which case nothing is consumed and node is left as it was.
  void ParseDataType(TExpToken* node, int options, bool missingTypeAllowed);

  // The function UPPER (kind 10, code 36).
  static bool IsUpperFunction(const TExpToken* node);
  // UPPER or LOWER with exactly one argument, a column reference.
  static bool IsCaseFunctionOfColumn(const TExpToken* node);
  // The function TEXTSEARCH (kind 10, code 69).
  static bool IsTextSearchFunction(const TExpToken* node);

  // Whether word, written plainly, is no column name to the parser, without
  // regard to case: a name of its keyword table (functions, aggregates,
  // constants), a word it reads between operands (AND, LIKE, IS ...) or a
  // word a statement puts around a condition (WHERE, ORDER, GROUP ...).
  // Writers of SQL put a field of such a name in brackets.
  static bool IsReservedWord(std::string_view word);

 private:
  // A tree under construction: released to the node pool when an error
  // passes before it is handed on.
  struct TTreeRelease {
    void operator()(TExpToken* tree) const;
  };
  using TTree = std::unique_ptr<TExpToken, TTreeRelease>;
  class TEntry;
  class TNesting;
  struct TKeyword;

  // The levels proper; the public ones add the entry bookkeeping. A text
  // may nest a thousand levels deep, so the functions on the recursive path
  // keep their stack frames small: whatever builds strings lives in the
  // helpers below them, which return before the next level is entered.
  TTree OrLevel(int options);
  TTree AndLevel(int options);
  TTree NotLevel(int options);
  TTree PredicateLevel(int options);
  TTree AdditiveLevel(int options);
  TTree MultiplicativeLevel(int options);
  TTree UnaryLevel(int options);
  TTree PrimaryLevel(int options);
  void DataTypeLevel(TExpToken* node, int options, bool missingTypeAllowed);

  // Predicates.
  bool ComparisonOperator(TTree& tree);
  bool PredicateOperator(TTree& tree, int options);
  void PredicateOperands(TExpToken& node, int options);
  void InOperands(TExpToken& node, int options);
  TTree SubSelect(int options);

  // Primaries.
  static std::span<const TKeyword> KeywordTable();
  const TKeyword* FindKeyword() const;
  TTree FunctionPrimary(const TKeyword& keyword, int options);
  TTree ConstantKeyword(const TKeyword& keyword);
  void AggregateArguments(TExpToken& node, int options);
  void OneArgument(TExpToken& node, std::string_view name, bool primary, int options);
  void SearchInArguments(TExpToken& node, std::string_view name, bool primaryColumn, int options);
  void SubstringArguments(TExpToken& node, int options);
  void ReplaceArguments(TExpToken& node, int options);
  void CastArguments(TExpToken& node, int options);
  void TrimArguments(TExpToken& node, int options);
  void ExtractArguments(TExpToken& node, int options);
  void RoundArguments(TExpToken& node, int options);
  void IfArguments(TExpToken& node, std::string_view name, int conditionOptions, int options);
  void CoalesceArguments(TExpToken& node, int options);
  TTree NamePrimary(int options);
  TTree QualifiedColumn(std::string_view tableText, int options);
  TTree StringConstant(std::string_view text);
  TTree NumberConstant();
  TTree CharacterConstant();
  TTree AllColumns(int options);
  TTree Parameter(int options);
  void SizeArgument(TExpToken& node, int index, int options);

  TTree NewNode(std::uint8_t kind, std::uint8_t code, std::string_view text);
  // A node whose text is the current token's.
  TTree NewTokenNode(std::uint8_t kind, std::uint8_t code);
  // Hands argument to node at index; if that fails the argument stays with
  // its holder, which releases it.
  static void Attach(TExpToken& node, int index, TTree argument);
  // tree becomes the left operand (for a predicate: the tested value) of a
  // new node, which takes its place in the holder.
  void Wrap(TTree& tree, std::uint8_t kind, std::uint8_t code, std::string_view text,
            std::uint8_t dataType);
  void WrapWithToken(TTree& tree, std::uint8_t kind, std::uint8_t code, std::uint8_t dataType);

  // Consumes the current token when it is of kind (or the keyword word, or
  // the word or a comma); otherwise raises a + b + c + token + "' in " +
  // context.
  void ExpectToken(std::uint8_t kind, std::string_view a, std::string_view b = {},
                   std::string_view c = {});
  void ExpectKeyword(std::string_view word, std::string_view a, std::string_view b = {},
                     std::string_view c = {});
  void ExpectWordOrComma(std::string_view word, std::string_view a, std::string_view b = {},
                         std::string_view c = {});
  [[noreturn]] void RaiseFound(std::string_view a, std::string_view b = {},
                               std::string_view c = {}) const;
  // prefix + context words.
  [[noreturn]] void RaiseWithContext(std::string_view prefix) const;
  // "Unknown or unexpected symbol '<token>' found in <context>".
  [[noreturn]] void RaiseUnknownSymbol() const;
  TExpressionClockReading ReadClock() const;

  int entries_ = 0;  // public parse calls under way
  int nesting_ = 0;  // ParsePrimary levels under way
  // Parameter nodes of the parse under way, in the order written.
  std::vector<TExpToken*> pendingParameters_;
};

}  // namespace molvex
