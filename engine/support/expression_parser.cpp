#include "engine/support/expression_parser.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/number_values.h"
#include "engine/support/path_utils.h"
#include "engine/support/query_services.h"
#include "engine/support/utf8_text.h"
#include "platform/sys/clock.h"

namespace molvex {

namespace {

constexpr std::int32_t kMillisecondsPerDay = 86'400'000;
// Day number of 1 January 1970, the system clock's epoch.
constexpr std::int32_t kUnixEpochDay = 719'163;

// Largest text a string constant may carry: its value size (text plus NUL)
// must stay a positive 32-bit count with room for the buffer's rounding.
constexpr std::size_t kMaxConstantText = std::numeric_limits<std::int32_t>::max() - 1024;

void SetValueBytes(TExpToken& node, const void* bytes, std::int32_t size) {
  node.SetValueSize(size);
  std::memcpy(node.Value, bytes, static_cast<std::size_t>(size));
}

template <typename T>
void SetNumericValue(TExpToken& node, std::uint8_t dataType, T value) {
  node.DataType = dataType;
  SetValueBytes(node, &value, sizeof value);
}

}  // namespace

// ---- keywords of ParsePrimary ----

struct TExpressionParser::TKeyword {
  enum class TSyntax : std::uint8_t {
    Aggregate,      // NAME ( additive )              only with AllowAggregates
    OneArgument,    // NAME ( additive )
    Substring,      // ( additive FROM additive [ FOR additive ] )
    Replace,        // ( additive WITH additive IN additive )
    SearchIn,       // ( additive IN additive )
    TextSearch,     // ( additive IN primary )
    TableName,      // ( primary )
    Cast,           // ( additive AS type )
    Trim,           // ( LEADING|TRAILING|BOTH primary FROM additive )
    Extract,        // ( part FROM additive )
    Round,          // ( additive [ TO primary ] )
    If,             // ( condition THEN|, additive ELSE|, additive )
    IfNull,         // ( expression THEN|, additive ELSE|, additive )
    Coalesce,       // ( additive { , additive } )
    True,
    False,
    Null,
    CurrentDate,    // [ ( ) ]
    CurrentTime,
    CurrentTimestamp,
  };

  const char* Name;  // as messages spell it
  TSyntax Syntax;
  std::uint8_t Code;
  std::uint8_t DataType;  // at parse time; refined by the type check
};

// Every word here is reserved in expressions: written plainly it is never
// a column name.
std::span<const TExpressionParser::TKeyword> TExpressionParser::KeywordTable() {
  using TSyntax = TKeyword::TSyntax;
  static const TKeyword kKeywords[] = {
      {"SUM", TSyntax::Aggregate, fcSum, dtUnknown},
      {"RUNSUM", TSyntax::Aggregate, fcRunSum, dtUnknown},
      {"AVG", TSyntax::Aggregate, fcAvg, dtUnknown},
      {"MIN", TSyntax::Aggregate, fcMin, dtUnknown},
      {"MAX", TSyntax::Aggregate, fcMax, dtUnknown},
      {"COUNT", TSyntax::Aggregate, fcCount, dtUnknown},
      {"LOWER", TSyntax::OneArgument, fcLower, dtString},
      {"UPPER", TSyntax::OneArgument, fcUpper, dtString},
      {"LENGTH", TSyntax::OneArgument, fcLength, dtInteger},
      {"SUBSTRING", TSyntax::Substring, fcSubstring, dtString},
      {"REPLACE", TSyntax::Replace, fcReplace, dtString},
      {"POS", TSyntax::SearchIn, fcPos, dtInteger},
      {"OCCURS", TSyntax::SearchIn, fcOccurs, dtInteger},
      {"CAST", TSyntax::Cast, fcCast, dtUnknown},
      {"TRIM", TSyntax::Trim, fcTrimBoth, dtString},
      {"EXTRACT", TSyntax::Extract, fcExtractYear, dtInteger},
      {"ABS", TSyntax::OneArgument, fcAbs, dtUnknown},
      {"ROUND", TSyntax::Round, fcRound, dtUnknown},
      {"IF", TSyntax::If, fcIf, dtUnknown},
      {"IFNULL", TSyntax::IfNull, fcIfNull, dtUnknown},
      {"COALESCE", TSyntax::Coalesce, fcCoalesce, dtUnknown},
      {"TEXTSEARCH", TSyntax::TextSearch, fcTextSearch, dtBoolean},
      {"TEXTOCCURS", TSyntax::TextSearch, fcTextOccurs, dtWord},
      {"LASTAUTOINC", TSyntax::TableName, fcLastAutoInc, dtInteger},
      {"IDENT_CURRENT", TSyntax::TableName, fcIdentCurrent, dtInteger},
      {"TRUE", TSyntax::True, 0, dtBoolean},
      {"FALSE", TSyntax::False, 0, dtBoolean},
      {"NULL", TSyntax::Null, 0, dtUnknown},
      {"CURRENT_DATE", TSyntax::CurrentDate, 0, dtDate},
      {"CURRENT_TIME", TSyntax::CurrentTime, 0, dtTime},
      {"CURRENT_TIMESTAMP", TSyntax::CurrentTimestamp, 0, dtTimestamp},
  };
  return kKeywords;
}

const TExpressionParser::TKeyword* TExpressionParser::FindKeyword() const {
  if (!TokenIs(tkName)) return nullptr;
  for (const auto& keyword : KeywordTable()) {
    if (IsKeyword(keyword.Name)) return &keyword;
  }
  return nullptr;
}

namespace {

// The words the parser reads between and around operands, and the words a
// statement puts around a condition ("ESCAPE" is kept reserved although the
// engine's LIKE takes no escape clause).
constexpr const char* kOperatorWords[] = {"AND", "OR", "NOT", "LIKE", "BETWEEN", "IN", "IS"};
constexpr const char* kStatementWords[] = {"SELECT", "FROM", "WHERE", "ORDER", "BY", "GROUP", "EXISTS", "ESCAPE"};

}  // namespace

bool TExpressionParser::IsReservedWord(std::string_view word) {
  for (const auto& keyword : KeywordTable()) {
    if (SameAsciiWord(word, keyword.Name)) return true;
  }
  for (const char* w : kOperatorWords) {
    if (SameAsciiWord(word, w)) return true;
  }
  for (const char* w : kStatementWords) {
    if (SameAsciiWord(word, w)) return true;
  }
  return false;
}

namespace {

// The parts EXTRACT takes, in the order of their codes.
constexpr const char* kExtractParts[] = {"YEAR",      "MONTH",     "WEEK",
                                         "DAY",       "DAYOFWEEK", "DAYOFYEAR",
                                         "HOUR",      "MINUTE",    "SECOND"};

// ---- type names of ParseDataType ----

enum class TSizeArguments : std::uint8_t {
  None,
  Optional,  // ( precision [ , decimals ] )
  Length,    // ( length ), required
  Blob,      // ( size , BLOB type ), optional as a pair
};

struct TTypeName {
  const char* Name;
  std::uint8_t DataType;
  std::uint8_t SubType;
  TSizeArguments Arguments;
};

constexpr TTypeName kTypeNames[] = {
    {"SMALLINT", dtSmallInt, stNone, TSizeArguments::None},
    {"WORD", dtWord, stNone, TSizeArguments::None},
    {"INTEGER", dtInteger, stNone, TSizeArguments::None},
    {"INT", dtInteger, stNone, TSizeArguments::None},
    {"LARGEINT", dtLargeInt, stNone, TSizeArguments::None},
    {"AUTOINC", dtInteger, stAutoInc, TSizeArguments::None},
    {"DECIMAL", dtBCD, stNone, TSizeArguments::Optional},
    {"NUMERIC", dtBCD, stNone, TSizeArguments::Optional},
    {"FLOAT", dtFloat, stNone, TSizeArguments::Optional},
    {"MONEY", dtFloat, stMoney, TSizeArguments::None},
    {"CHARACTER", dtString, stNone, TSizeArguments::Length},
    {"CHAR", dtString, stNone, TSizeArguments::Length},
    {"VARCHAR", dtString, stNone, TSizeArguments::Length},
    {"BYTES", dtBytes, stNone, TSizeArguments::Length},
    {"VARBYTES", dtBytes, stNone, TSizeArguments::Length},
    {"BINARY", dtBytes, stNone, TSizeArguments::Length},
    {"VARBINARY", dtBytes, stNone, TSizeArguments::Length},
    {"DATE", dtDate, stNone, TSizeArguments::None},
    {"TIME", dtTime, stNone, TSizeArguments::None},
    {"TIMESTAMP", dtTimestamp, stNone, TSizeArguments::None},
    {"BOOLEAN", dtBoolean, stNone, TSizeArguments::None},
    {"BOOL", dtBoolean, stNone, TSizeArguments::None},
    {"BIT", dtBoolean, stNone, TSizeArguments::None},
    {"BLOB", dtBlob, stBinary, TSizeArguments::Blob},
    {"LONGVARBINARY", dtBlob, stBinary, TSizeArguments::None},
    {"LONGVARCHAR", dtBlob, stMemo, TSizeArguments::None},
    {"MEMO", dtBlob, stMemo, TSizeArguments::None},
    {"GRAPHIC", dtBlob, stGraphic, TSizeArguments::None},
};

}  // namespace

// ---- clock ----

TExpressionClockReading LocalClockReading() {
  using namespace std::chrono;
  // SOURCE_DATE_EPOCH stops this clock as it stops the system store's, read
  // as UTC, so the stamps a build's scripts write agree between builds.
  if (const std::optional<std::int64_t> fixed = lumora::sys::SourceDateEpoch()) {
    TExpressionClockReading reading;
    reading.Day = static_cast<std::int32_t>(*fixed / 86'400) + kUnixEpochDay;
    reading.Milliseconds = static_cast<std::int32_t>(*fixed % 86'400) * 1000;
    return reading;
  }
  const system_clock::time_point now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch = duration_cast<milliseconds>(now.time_since_epoch()).count();
  const int millisecond = static_cast<int>(((sinceEpoch % 1000) + 1000) % 1000);
  const year_month_day date{year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                            day(static_cast<unsigned>(local.tm_mday))};
  TExpressionClockReading reading;
  reading.Day = static_cast<std::int32_t>(sys_days(date).time_since_epoch().count()) + kUnixEpochDay;
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
  reading.Milliseconds = ((local.tm_hour * 60 + local.tm_min) * 60 + second) * 1000 + millisecond;
  return reading;
}

TExpressionClockReading TExpressionParser::ReadClock() const {
  return Clock ? Clock() : LocalClockReading();
}

// ---- bookkeeping ----

void TExpressionParser::TTreeRelease::operator()(TExpToken* tree) const { FreeExpressionTree(tree); }

// One public parse call. Parameters found during a parse wait in
// pendingParameters_ and reach the owner statement only when the outermost
// call returns a tree: a parse that fails releases its nodes, and the
// statement must not keep pointers to them. A sub-select parsed by the SQL
// engine re-enters the public levels; its parameters wait with the outer
// ones, so the written order holds. A call that fails drops the parameters
// found since it began, even when its caller catches the error and goes on.
class TExpressionParser::TEntry {
 public:
  explicit TEntry(TExpressionParser& parser)
      : parser_(parser),
        pendingAtEntry_(parser.pendingParameters_.size()),
        exceptionsAtEntry_(std::uncaught_exceptions()) {
    ++parser_.entries_;
  }
  ~TEntry() {
    --parser_.entries_;
    if (std::uncaught_exceptions() > exceptionsAtEntry_ &&
        parser_.pendingParameters_.size() > pendingAtEntry_) {
      parser_.pendingParameters_.resize(pendingAtEntry_);
    }
  }
  TEntry(const TEntry&) = delete;
  TEntry& operator=(const TEntry&) = delete;

  TExpToken* Finish(TTree tree) {
    if (parser_.entries_ == 1) {
      std::vector<TExpToken*> parameters;
      parameters.swap(parser_.pendingParameters_);
      if (TQueryStatement* statement = parser_.Owner.Statement) {
        for (TExpToken* parameter : parameters) statement->AddParameter(parameter);
      }
    }
    return tree.release();
  }

 private:
  TExpressionParser& parser_;
  std::size_t pendingAtEntry_;
  int exceptionsAtEntry_;
};

// One level of ParsePrimary. Every way the grammar recurses passes through
// ParsePrimary, so counting it bounds the stack.
class TExpressionParser::TNesting {
 public:
  explicit TNesting(TExpressionParser& parser) : parser_(parser) {
    if (parser_.nesting_ >= kMaxExpressionNesting) {
      parser_.RaiseSyntaxError("Expression nested too deeply in " + parser_.ContextName);
    }
    ++parser_.nesting_;
  }
  ~TNesting() { --parser_.nesting_; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;

 private:
  TExpressionParser& parser_;
};

// ---- life ----

TExpressionParser::TExpressionParser(TQueryStatement* owner) { Owner.Statement = owner; }
TExpressionParser::TExpressionParser(TDataCursor* owner) { Owner.Cursor = owner; }
TExpressionParser::~TExpressionParser() = default;

// ---- public levels ----

TExpToken* TExpressionParser::ParseOr(int options) {
  TEntry entry(*this);
  return entry.Finish(OrLevel(options));
}

TExpToken* TExpressionParser::ParseAnd(int options) {
  TEntry entry(*this);
  return entry.Finish(AndLevel(options));
}

TExpToken* TExpressionParser::ParseNot(int options) {
  TEntry entry(*this);
  return entry.Finish(NotLevel(options));
}

TExpToken* TExpressionParser::ParsePredicate(int options) {
  TEntry entry(*this);
  return entry.Finish(PredicateLevel(options));
}

TExpToken* TExpressionParser::ParseAdditive(int options) {
  TEntry entry(*this);
  return entry.Finish(AdditiveLevel(options));
}

TExpToken* TExpressionParser::ParseMultiplicative(int options) {
  TEntry entry(*this);
  return entry.Finish(MultiplicativeLevel(options));
}

TExpToken* TExpressionParser::ParseUnary(int options) {
  TEntry entry(*this);
  return entry.Finish(UnaryLevel(options));
}

TExpToken* TExpressionParser::ParsePrimary(int options) {
  TEntry entry(*this);
  return entry.Finish(PrimaryLevel(options));
}

void TExpressionParser::ParseDataType(TExpToken* node, int options, bool missingTypeAllowed) {
  TEntry entry(*this);
  DataTypeLevel(node, options, missingTypeAllowed);
  entry.Finish(TTree());
}

// ---- errors and expectations ----

[[gnu::noinline]] void TExpressionParser::RaiseFound(std::string_view a, std::string_view b, std::string_view c) const {
  std::string prefix;
  prefix.reserve(a.size() + b.size() + c.size());
  prefix.append(a).append(b).append(c);
  RaiseFoundError(prefix);
}

[[gnu::noinline]] void TExpressionParser::RaiseWithContext(std::string_view prefix) const {
  RaiseSyntaxError(std::string(prefix) + ContextName);
}

[[gnu::noinline]] void TExpressionParser::RaiseUnknownSymbol() const {
  RaiseSyntaxError("Unknown or unexpected symbol '" + TokenText() + "' found in " + ContextName);
}

void TExpressionParser::ExpectToken(std::uint8_t kind, std::string_view a, std::string_view b,
                                    std::string_view c) {
  if (!TokenIs(kind)) RaiseFound(a, b, c);
  NextToken();
}

void TExpressionParser::ExpectKeyword(std::string_view word, std::string_view a, std::string_view b,
                                      std::string_view c) {
  if (!IsKeyword(word)) RaiseFound(a, b, c);
  NextToken();
}

void TExpressionParser::ExpectWordOrComma(std::string_view word, std::string_view a,
                                          std::string_view b, std::string_view c) {
  if (!IsKeyword(word) && !TokenIs(',')) RaiseFound(a, b, c);
  NextToken();
}

// ---- nodes ----

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::NewNode(std::uint8_t kind, std::uint8_t code,
                                                    std::string_view text) {
  TTree node(NewExpressionNode());
  node->Kind = kind;
  node->Code = code;
  node->Text.assign(text);
  return node;
}

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::NewTokenNode(std::uint8_t kind, std::uint8_t code) {
  TTree node = NewNode(kind, code, {});
  node->Text = TokenText();
  return node;
}

void TExpressionParser::Attach(TExpToken& node, int index, TTree argument) {
  node.SetArgument(index, argument.get());
  argument.release();
}

// ---- levels 1-3 ----

// The binary levels grow their tree in place: the tree so far becomes the
// left operand of a new node, which the holder owns from then on. An error
// while the right operand is parsed thus releases everything built.
[[gnu::noinline]] void TExpressionParser::Wrap(TTree& tree, std::uint8_t kind, std::uint8_t code,
                                               std::string_view text, std::uint8_t dataType) {
  TTree node = NewNode(kind, code, text);
  node->DataType = dataType;
  if (kind == nkPredicate) {
    Attach(*node, kTestedValue, std::move(tree));
  } else {
    node->Left = tree.release();
  }
  tree = std::move(node);
}

[[gnu::noinline]] void TExpressionParser::WrapWithToken(TTree& tree, std::uint8_t kind,
                                                        std::uint8_t code, std::uint8_t dataType) {
  Wrap(tree, kind, code, TokenText(), dataType);
}

TExpressionParser::TTree TExpressionParser::OrLevel(int options) {
  TTree tree = AndLevel(options);
  while (IsKeyword("OR")) {
    WrapWithToken(tree, nkBinary, ocOr, dtBoolean);
    NextToken();
    tree->Right = AndLevel(options).release();
  }
  return tree;
}

TExpressionParser::TTree TExpressionParser::AndLevel(int options) {
  TTree tree = NotLevel(options);
  while (IsKeyword("AND")) {
    WrapWithToken(tree, nkBinary, ocAnd, dtBoolean);
    NextToken();
    tree->Right = NotLevel(options).release();
  }
  return tree;
}

TExpressionParser::TTree TExpressionParser::NotLevel(int options) {
  if (!IsKeyword("NOT")) return PredicateLevel(options);
  // The operand of NOT is a predicate: NOT NOT a reads the second NOT as a
  // column name.
  TTree node = NewTokenNode(nkUnary, ocNot);
  node->DataType = dtBoolean;
  NextToken();
  node->Left = PredicateLevel(options).release();
  return node;
}

// ---- level 4 ----

TExpressionParser::TTree TExpressionParser::PredicateLevel(int options) {
  TTree tree = AdditiveLevel(options);
  if (ComparisonOperator(tree)) {
    tree->Right = AdditiveLevel(options).release();
  } else if (PredicateOperator(tree, options)) {
    PredicateOperands(*tree, options);
  }
  return tree;
}

// A comparison operator at the current token: consumed, and the tree
// wrapped into its node as the left operand. False when there is none.
// "<>", "<=" and ">=" are two tokens each, so blanks may stand between
// their characters; the node's text joins them with one.
[[gnu::noinline]] bool TExpressionParser::ComparisonOperator(TTree& tree) {
  std::uint8_t code = 0;
  std::string_view text;
  if (TokenIs('=')) {
    code = ocEqual;
    text = "=";
    NextToken();
  } else if (TokenIs('<')) {
    NextToken();
    if (TokenIs('>')) {
      code = ocNotEqual;
      text = "< >";
      NextToken();
    } else if (TokenIs('=')) {
      code = ocLessOrEqual;
      text = "< =";
      NextToken();
    } else {
      code = ocLess;
      text = "<";
    }
  } else if (TokenIs('>')) {
    NextToken();
    if (TokenIs('=')) {
      code = ocGreaterOrEqual;
      text = "> =";
      NextToken();
    } else {
      code = ocGreater;
      text = ">";
    }
  }
  if (code == 0) return false;
  Wrap(tree, nkBinary, code, text, dtBoolean);
  return true;
}

// The keywords of an extended predicate at the current token: consumed,
// and the tree wrapped into the predicate's node as its tested value.
// IS [NOT] NULL becomes the comparison = (<>) with a NULL constant and is
// complete; LIKE, BETWEEN and IN (with NOT before them) become kind 12 and
// answer true, their further operands still to come. False when no
// predicate keyword stands there. The node's text is the keywords as
// written, joined by single blanks.
[[gnu::noinline]] bool TExpressionParser::PredicateOperator(TTree& tree, int options) {
  const bool isNot = IsKeyword("NOT");
  if (!isNot && !IsKeyword("LIKE") && !IsKeyword("BETWEEN") && !IsKeyword("IN") && !IsKeyword("IS")) {
    return false;
  }
  if ((options & AllowPredicates) == 0) {
    RaiseWithContext("Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in ");
  }
  std::string text = TokenText();
  if (IsKeyword("IS")) {
    NextToken();
    std::uint8_t code = ocEqual;
    if (IsKeyword("NOT")) {
      code = ocNotEqual;
      text += ' ' + TokenText();
      NextToken();
    }
    if (!IsKeyword("NULL")) RaiseUnknownSymbol();
    text += ' ' + TokenText();
    NextToken();
    TTree null = NewNode(nkConstant, 0, "NULL");
    null->IsNull = true;
    Wrap(tree, nkBinary, code, text, dtBoolean);
    tree->Right = null.release();
    return false;
  }
  if (isNot) {
    NextToken();
    if (!IsKeyword("BETWEEN") && !IsKeyword("LIKE") && !IsKeyword("IN")) {
      RaiseFound("Unknown or unexpected symbol '");
    }
    text += ' ' + TokenText();
  }
  std::uint8_t code;
  if (IsKeyword("LIKE")) {
    code = isNot ? pcNotLike : pcLike;
  } else if (IsKeyword("BETWEEN")) {
    code = isNot ? pcNotBetween : pcBetween;
  } else {
    code = isNot ? pcNotIn : pcIn;
  }
  NextToken();
  Wrap(tree, nkPredicate, code, text, dtBoolean);
  return true;
}

// The operands of LIKE, BETWEEN and IN after the tested value.
[[gnu::noinline]] void TExpressionParser::PredicateOperands(TExpToken& node, int options) {
  switch (node.Code) {
    case pcLike:
    case pcNotLike:
      Attach(node, kLikePattern, AdditiveLevel(options));
      break;
    case pcBetween:
    case pcNotBetween:
      Attach(node, kBetweenLow, AdditiveLevel(options));
      ExpectKeyword("AND", "Expected AND operator in ",
                    node.Code == pcNotBetween ? "NOT BETWEEN" : "BETWEEN",
                    " operator, instead found '");
      Attach(node, kBetweenHigh, AdditiveLevel(options));
      break;
    default:
      InOperands(node, options);
      break;
  }
}

// "(" then a list of values or a sub-select, then ")".
void TExpressionParser::InOperands(TExpToken& node, int options) {
  const bool negated = node.Code == pcNotIn;
  const std::string_view words = negated ? "NOT IN" : "IN";
  ExpectToken('(', "Expected left parentheses for ", words, " operator, instead found '");
  if (IsKeyword("SELECT")) {
    node.Code = negated ? pcNotInSubSelect : pcInSubSelect;
    Attach(node, kInSubSelect, SubSelect(options));
    ExpectToken(')', "Expected right parentheses for ", words, " operator, instead found '");
    return;
  }
  int index = kInFirstItem;
  Attach(node, index++, AdditiveLevel(options));
  while (TokenIs(',')) {
    NextToken();
    Attach(node, index++, AdditiveLevel(options));
  }
  ExpectToken(')', "Expected right parentheses after ", words, " operator, instead found '");
}

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::SubSelect(int options) {
  // Only a SQL statement can run a sub-select.
  if ((options & AllowSubSelects) == 0 || Owner.Statement == nullptr) {
    RaiseWithContext("Sub-select queries are not allowed in ");
  }
  TTree node = NewTokenNode(nkSubSelect, 0);
  std::unique_ptr<TDataQuery> query = Owner.Statement->NewQuery();
  if (!query) RaiseWithContext("Sub-select queries are not allowed in ");
  query->PartOfStatement = true;
  TDataQuery* registered = query.get();
  Owner.Statement->AddQuery(std::move(query));
  node->Query = registered;
  // The query reads its SELECT through this parser, from the SELECT keyword
  // up to, not including, the closing parenthesis.
  registered->ParseStatement(true, 0, nullptr);
  return node;
}

// ---- levels 5-7 ----

TExpressionParser::TTree TExpressionParser::AdditiveLevel(int options) {
  TTree tree = MultiplicativeLevel(options);
  for (;;) {
    std::uint8_t code = ocAdd;
    std::string_view text;
    if (TokenIs('+')) {
      text = "+";
    } else if (TokenIs('-')) {
      code = ocSubtract;
      text = "-";
    } else if (TokenIs('|')) {
      NextToken();
      if (!TokenIs('|')) {
        RaiseFoundError(
            "Second concatenation symbol '|' expected after first concatentation symbol, instead "
            "found '");
      }
      text = "| |";
    } else {
      return tree;
    }
    NextToken();
    Wrap(tree, nkBinary, code, text, tree->DataType);
    tree->Right = MultiplicativeLevel(options).release();
  }
}

TExpressionParser::TTree TExpressionParser::MultiplicativeLevel(int options) {
  TTree tree = UnaryLevel(options);
  while (TokenIs('*') || TokenIs('/')) {
    WrapWithToken(tree, nkBinary, TokenIs('*') ? ocMultiply : ocDivide, tree->DataType);
    NextToken();
    tree->Right = UnaryLevel(options).release();
  }
  return tree;
}

TExpressionParser::TTree TExpressionParser::UnaryLevel(int options) {
  if (!TokenIs('+') && !TokenIs('-')) return PrimaryLevel(options);
  // The sign applies to a primary: two signs in a row are an error.
  TTree node = NewTokenNode(nkUnary, TokenIs('-') ? ocNegate : ocUnaryPlus);
  NextToken();
  node->Left = PrimaryLevel(options).release();
  node->DataType = node->Left->DataType;
  return node;
}

// ---- level 8 ----

TExpressionParser::TTree TExpressionParser::PrimaryLevel(int options) {
  TNesting nesting(*this);
  switch (TokenKind()) {
    case tkName:
      if (const TKeyword* keyword = FindKeyword()) return FunctionPrimary(*keyword, options);
      return NamePrimary(options);
    case tkBracketName:
    case tkSingleQuoted:
    case tkDoubleQuoted:
      return NamePrimary(options);
    case tkCharConstant:
      return CharacterConstant();
    case tkInteger:
    case tkNumber:
      return NumberConstant();
    case '(': {
      NextToken();
      TTree node = OrLevel(options);
      ExpectToken(')', "Right parentheses expected, instead found '");
      return node;
    }
    case '*':
      return AllColumns(options);
    case '?':
      return Parameter(options);
    default:
      RaiseUnknownSymbol();
  }
}

// A plain name that is no keyword, a bracketed name or a quoted string: a
// column, a qualified column when "." follows, or (quoted) a string
// constant. A name in double quotes is a string constant here; the type
// check may turn it into a column reference.
[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::NamePrimary(int options) {
  const std::uint8_t kind = TokenKind();
  const std::string name = TokenText();
  NextToken();
  if (kind == tkName && TokenIs('(')) {
    RaiseSyntaxError("Unknown or unexpected function '" + name + "' found in " + ContextName);
  }
  if (TokenIs('.')) return QualifiedColumn(name, options);
  if (kind == tkSingleQuoted || kind == tkDoubleQuoted) return StringConstant(name);
  TTree node = NewNode(nkColumn, 0, name);
  node->ColumnName = ShortString(name);
  return node;
}

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::QualifiedColumn(std::string_view tableText, int options) {
  NextToken();  // the "."
  std::string column;
  if (IsNameToken()) {
    column = TokenText();
  } else if (TokenIs('*')) {
    if ((options & AllowAllColumns) == 0) RaiseWithContext("* (all columns) symbol is not allowed in ");
    column = "*";
  } else {
    RaiseFoundError(
        "Symbol or string expression expected after table correlation name separator '.', instead "
        "found '");
  }
  NextToken();
  TTree node = NewNode(nkColumn, 0, tableText);
  node->Text += '.';
  node->Text += column;
  node->ColumnName = ShortString(column);
  node->TableName = ShortString(TableNameFromFileName(tableText, ".DAT"));
  return node;
}

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::StringConstant(std::string_view text) {
  if (text.size() > kMaxConstantText) RaiseWithContext("String constant too long in ");
  TTree node = NewNode(nkConstant, 0, text);
  node->DataType = dtString;
  SetValueBytes(*node, node->Text.c_str(), static_cast<std::int32_t>(text.size() + 1));
  // An empty string is NULL in this dialect.
  node->IsNull = text.empty();
  return node;
}

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::CharacterConstant() {
  // #n is the code point U+0000 to U+00FF, held as UTF-8: #233 is "é".
  const std::string token = TokenText();
  const std::string_view digits = std::string_view(token).substr(1);
  int value = digits.empty() ? 256 : 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > 255) break;
  }
  if (value > 255) RaiseWithContext("Character constants (#) must be within the range of 0 to 255 in ");
  NextToken();
  std::string character;
  Utf8Append(character, static_cast<char32_t>(value));
  TTree node = NewNode(nkConstant, 0, digits);
  node->DataType = dtString;
  SetValueBytes(*node, character.c_str(), static_cast<std::int32_t>(character.size() + 1));
  return node;
}

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::NumberConstant() {
  // Integers take the smallest of integer, largeint and float that holds
  // them; other numbers are floats, read with "." whatever the locale.
  const std::string text = TokenText();
  TTree node;
  if (TokenIs(tkInteger)) {
    std::int32_t integer = 0;
    std::int64_t largeInt = 0;
    if (TryTextToInt32(text, integer)) {
      node = NewNode(nkConstant, 0, text);
      SetNumericValue(*node, dtInteger, integer);
    } else if (TryTextToInt64(text, largeInt)) {
      node = NewNode(nkConstant, 0, text);
      SetNumericValue(*node, dtLargeInt, largeInt);
    }
  }
  if (!node) {
    double value = 0;
    if (!TryTextToFloat(text, value)) {
      RaiseSyntaxError("Constant '" + text + "' is not a valid number  in " + ContextName);
    }
    node = NewNode(nkConstant, 0, text);
    SetNumericValue(*node, dtFloat, value);
  }
  NextToken();
  return node;
}

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::AllColumns(int options) {
  if ((options & AllowAllColumns) == 0) RaiseWithContext("* (all columns) symbol is not allowed in ");
  TTree node = NewNode(nkColumn, 0, "*");
  node->ColumnName = "*";
  NextToken();
  return node;
}

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::Parameter(int options) {
  if ((options & AllowParameters) == 0) RaiseWithContext("Parameters are not allowed in ");
  TTree node = NewNode(nkConstant, 0, "?");
  node->IsParameter = true;  // typed later by the SQL engine
  pendingParameters_.push_back(node.get());
  NextToken();
  return node;
}

// ---- keywords and functions ----

[[gnu::noinline]] TExpressionParser::TTree TExpressionParser::ConstantKeyword(const TKeyword& keyword) {
  using TSyntax = TKeyword::TSyntax;
  TTree node = NewTokenNode(nkConstant, 0);
  NextToken();
  switch (keyword.Syntax) {
    case TSyntax::True:
    case TSyntax::False:
      SetNumericValue(*node, dtBoolean, static_cast<std::uint16_t>(keyword.Syntax == TSyntax::True));
      break;
    case TSyntax::Null:
      node->IsNull = true;
      break;
    default: {
      // CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP, with optional "()".
      // Their value is taken now, when the text is parsed.
      if (TokenIs('(')) {
        NextToken();
        ExpectToken(')', "Right parentheses expected after first ", keyword.Name,
                    " function parentheses, instead found '");
      }
      const TExpressionClockReading now = ReadClock();
      if (keyword.Syntax == TSyntax::CurrentDate) {
        SetNumericValue(*node, dtDate, now.Day);
      } else if (keyword.Syntax == TSyntax::CurrentTime) {
        SetNumericValue(*node, dtTime, now.Milliseconds);
      } else {
        SetNumericValue(*node, dtTimestamp,
                        static_cast<double>(now.Day) * kMillisecondsPerDay + now.Milliseconds);
      }
      break;
    }
  }
  return node;
}

TExpressionParser::TTree TExpressionParser::FunctionPrimary(const TKeyword& keyword, int options) {
  using TSyntax = TKeyword::TSyntax;
  if (keyword.Syntax >= TSyntax::True) return ConstantKeyword(keyword);
  if (keyword.Syntax == TSyntax::Aggregate && (options & AllowAggregates) == 0) {
    RaiseWithContext("Aggregate functions are not allowed in ");
  }
  // The node's text is the name as written; messages spell it in capitals,
  // except those of the aggregates.
  TTree node = NewTokenNode(nkFunction, keyword.Code);
  node->DataType = keyword.DataType;
  NextToken();
  if (keyword.Syntax == TSyntax::Aggregate) {
    AggregateArguments(*node, options);
    return node;
  }
  ExpectToken('(', "Left parentheses expected after ", keyword.Name, " keyword, instead found '");
  switch (keyword.Syntax) {
    case TSyntax::OneArgument:
      OneArgument(*node, keyword.Name, false, options);
      break;
    case TSyntax::TableName:
      OneArgument(*node, keyword.Name, true, options);
      break;
    case TSyntax::SearchIn:
      SearchInArguments(*node, keyword.Name, false, options);
      break;
    case TSyntax::TextSearch:
      SearchInArguments(*node, keyword.Name, true, options);
      break;
    case TSyntax::Substring:
      SubstringArguments(*node, options);
      break;
    case TSyntax::Replace:
      ReplaceArguments(*node, options);
      break;
    case TSyntax::Cast:
      CastArguments(*node, options);
      break;
    case TSyntax::Trim:
      TrimArguments(*node, options);
      break;
    case TSyntax::Extract:
      ExtractArguments(*node, options);
      break;
    case TSyntax::Round:
      RoundArguments(*node, options);
      break;
    case TSyntax::If:
      // IF's condition may hold predicates whatever the options say.
      IfArguments(*node, keyword.Name, options | AllowPredicates, options);
      break;
    case TSyntax::IfNull:
      IfArguments(*node, keyword.Name, options, options);
      break;
    case TSyntax::Coalesce:
      CoalesceArguments(*node, options);
      break;
    default:
      break;
  }
  return node;
}

void TExpressionParser::AggregateArguments(TExpToken& node, int options) {
  ExpectToken('(', "Left parentheses expected after aggregate function '", node.Text,
              "', instead found '");
  Attach(node, kOperandArgument, AdditiveLevel(options));
  ExpectToken(')', "Right parentheses expected after aggregate ", node.Text,
              " function argument, instead found '");
}

// NAME ( additive ), or NAME ( primary ) for the table-name functions.
void TExpressionParser::OneArgument(TExpToken& node, std::string_view name, bool primary,
                                    int options) {
  Attach(node, kOperandArgument, primary ? PrimaryLevel(options) : AdditiveLevel(options));
  ExpectToken(')', "Right parentheses expected after ", name, " function argument, instead found '");
}

// POS and OCCURS ( additive IN additive ); TEXTSEARCH and TEXTOCCURS
// ( additive IN primary ).
void TExpressionParser::SearchInArguments(TExpToken& node, std::string_view name, bool primaryColumn,
                                          int options) {
  Attach(node, kPosSearch, AdditiveLevel(options));
  ExpectKeyword("IN", "IN keyword expected after first ", name, " function argument, instead found '");
  Attach(node, kPosIn, primaryColumn ? PrimaryLevel(options) : AdditiveLevel(options));
  ExpectToken(')', "Right parentheses expected after ", name,
              primaryColumn ? " function argument, instead found '" : " function arguments, instead found '");
}

void TExpressionParser::SubstringArguments(TExpToken& node, int options) {
  Attach(node, kSubstringText, AdditiveLevel(options));
  ExpectKeyword("FROM", "FROM keyword expected after first SUBSTRING function argument, instead found '");
  Attach(node, kSubstringFrom, AdditiveLevel(options));
  if (IsKeyword("FOR")) {
    NextToken();
    Attach(node, kSubstringFor, AdditiveLevel(options));
  }
  ExpectToken(')', "Right parentheses expected after SUBSTRING function arguments, instead found '");
}

void TExpressionParser::ReplaceArguments(TExpToken& node, int options) {
  Attach(node, kReplaceSearch, AdditiveLevel(options));
  ExpectKeyword("WITH", "WITH keyword expected after first REPLACE function argument, instead found '");
  Attach(node, kReplaceWith, AdditiveLevel(options));
  ExpectKeyword("IN", "IN keyword expected after second REPLACE function argument, instead found '");
  Attach(node, kReplaceIn, AdditiveLevel(options));
  ExpectToken(')', "Right parentheses expected after REPLACE function arguments, instead found '");
}

void TExpressionParser::CastArguments(TExpToken& node, int options) {
  Attach(node, kCastValue, AdditiveLevel(options));
  ExpectKeyword("AS", "AS keyword expected after first CAST function argument, instead found '");
  // The target type becomes the node's type; its size arguments become
  // arguments 1 and 2.
  DataTypeLevel(&node, options, false);
  ExpectToken(')', "Right parentheses expected after CAST function arguments, instead found '");
}

void TExpressionParser::TrimArguments(TExpToken& node, int options) {
  if (IsKeyword("LEADING")) {
    node.Code = fcTrimLeading;
  } else if (IsKeyword("TRAILING")) {
    node.Code = fcTrimTrailing;
  } else if (IsKeyword("BOTH")) {
    node.Code = fcTrimBoth;
  } else {
    RaiseFoundError("LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found '");
  }
  NextToken();
  Attach(node, kTrimCharacter, PrimaryLevel(options));
  ExpectKeyword("FROM", "FROM keyword expected after second TRIM function argument, instead found '");
  Attach(node, kTrimText, AdditiveLevel(options));
  ExpectToken(')', "Right parentheses expected after TRIM function arguments, instead found '");
}

void TExpressionParser::ExtractArguments(TExpToken& node, int options) {
  int part = 0;
  const int partCount = static_cast<int>(std::size(kExtractParts));
  while (part < partCount && !IsKeyword(kExtractParts[part])) ++part;
  if (part == partCount) {
    RaiseFoundError(
        "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, or SECOND keyword expected after "
        "EXTRACT keyword, instead found '");
  }
  node.Code = static_cast<std::uint8_t>(fcExtractYear + part);
  NextToken();
  ExpectKeyword("FROM", "FROM keyword expected after second EXTRACT function argument, instead found '");
  Attach(node, kOperandArgument, AdditiveLevel(options));
  ExpectToken(')', "Right parentheses expected after EXTRACT function arguments, instead found '");
}

void TExpressionParser::RoundArguments(TExpToken& node, int options) {
  Attach(node, kRoundValue, AdditiveLevel(options));
  const TExpToken* value = node.GetArgument(kRoundValue);
  node.DataType = value->DataType;
  node.ValueSize = value->ValueSize;
  node.Decimals = value->Decimals;
  if (IsKeyword("TO")) {
    NextToken();
    Attach(node, kRoundPlaces, PrimaryLevel(options));
  }
  ExpectToken(')', "Right parentheses expected after ROUND function arguments, instead found '");
}

// IF and IFNULL: ( condition THEN-or-comma additive ELSE-or-comma additive ).
void TExpressionParser::IfArguments(TExpToken& node, std::string_view name, int conditionOptions,
                                    int options) {
  Attach(node, kIfCondition, OrLevel(conditionOptions));
  ExpectWordOrComma("THEN", "THEN keyword or comma expected after first ", name,
                    " function argument, instead found '");
  Attach(node, kIfThen, AdditiveLevel(options));
  ExpectWordOrComma("ELSE", "ELSE keyword or comma expected after second ", name,
                    " function argument, instead found '");
  Attach(node, kIfElse, AdditiveLevel(options));
  ExpectToken(')', "Right parentheses expected after ", name, " function arguments, instead found '");
}

void TExpressionParser::CoalesceArguments(TExpToken& node, int options) {
  int index = 0;
  Attach(node, index++, AdditiveLevel(options));
  while (TokenIs(',')) {
    NextToken();
    Attach(node, index++, AdditiveLevel(options));
  }
  ExpectToken(')', "Expected right parentheses after COALESCE expression arguments, instead found '");
}

// ---- data types ----

void TExpressionParser::DataTypeLevel(TExpToken* node, int options, bool missingTypeAllowed) {
  const TTypeName* type = nullptr;
  if (TokenIs(tkName)) {
    for (const auto& candidate : kTypeNames) {
      if (IsKeyword(candidate.Name)) {
        type = &candidate;
        break;
      }
    }
  }
  if (type == nullptr) {
    if (missingTypeAllowed) return;
    RaiseFoundError("SQL data type keyword expected, instead found '");
  }
  node->DataType = type->DataType;
  node->SubType = type->SubType;
  NextToken();

  // Messages name the type in capitals, whatever case the text used.
  const std::string_view name = type->Name;
  switch (type->Arguments) {
    case TSizeArguments::None:
      break;
    case TSizeArguments::Optional:
      if (!TokenIs('(')) break;
      NextToken();
      SizeArgument(*node, kCastSize, options);
      if (TokenIs(')')) {
        NextToken();
        break;
      }
      ExpectToken(',', "Comma expected after first ", name, " argument, instead found '");
      SizeArgument(*node, kCastSizeExtra, options);
      ExpectToken(')', "Right parentheses expected after ", name, " data type arguments, instead found '");
      break;
    case TSizeArguments::Length:
      ExpectToken('(', "Left parentheses expected after ", name, " data type, instead found '");
      SizeArgument(*node, kCastSize, options);
      ExpectToken(')', "Right parentheses expected after ", name, " data type arguments, instead found '");
      break;
    case TSizeArguments::Blob:
      if (!TokenIs('(')) break;
      // With arguments the type check derives the subtype from the BLOB type.
      node->SubType = stNone;
      NextToken();
      SizeArgument(*node, kCastSize, options);
      ExpectToken(',', "Comma expected after first BLOB argument, instead found '");
      SizeArgument(*node, kCastSizeExtra, options);
      ExpectToken(')', "Right parentheses expected after BLOB data type arguments, instead found '");
      break;
  }
}

// A size argument replaces whatever the node held at its position.
void TExpressionParser::SizeArgument(TExpToken& node, int index, int options) {
  TTree argument = PrimaryLevel(options);
  TExpToken* previous = node.GetArgument(index);
  Attach(node, index, std::move(argument));
  FreeExpressionTree(previous);
}

// ---- small node tests ----

bool TExpressionParser::IsUpperFunction(const TExpToken* node) {
  return node != nullptr && node->Kind == nkFunction && node->Code == fcUpper;
}

bool TExpressionParser::IsCaseFunctionOfColumn(const TExpToken* node) {
  if (node == nullptr || node->Kind != nkFunction) return false;
  if (node->Code != fcUpper && node->Code != fcLower) return false;
  if (node->ArgumentCount() != 1) return false;
  const TExpToken* argument = node->GetArgument(0);
  return argument != nullptr && argument->Kind == nkColumn;
}

bool TExpressionParser::IsTextSearchFunction(const TExpToken* node) {
  return node != nullptr && node->Kind == nkFunction && node->Code == fcTextSearch;
}

}  // namespace molvex
