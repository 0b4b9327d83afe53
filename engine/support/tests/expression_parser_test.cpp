/*
 * Tests the expression parser end to end: a fixture wires a TExpressionParser to a test statement
 * and sets the error context, then each test loads text with SetText, primes the first token with
 * NextToken and calls one parse level, usually ParseOr. Results are checked as nodes, as rendered
 * strings, by the token where parsing stopped, or by the detail of the thrown EMolvexEngineError.
 * The options bitmask decides whether aggregates, all-columns, extended predicates, parameters and
 * sub-selects are accepted. Sub-selects and parameters reach the owner statement, and date and
 * time constants read the injectable parser.Clock.
 */
#include "engine/support/expression_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/tests/expression_parser_helpers.h"
#include "engine/support/utf8_text.h"

namespace molvex {
namespace {

using lumora::testing::SubSelectQuery;
using lumora::testing::Tree;

// Only extended predicates are allowed, which matches what filter text may use; kEverything opens
// every gate so that error cases reach the grammar messages instead of a permission refusal.
constexpr int kFilter = AllowPredicates;
constexpr int kEverything =
    AllowAggregates | AllowAllColumns | AllowPredicates | AllowParameters | AllowSubSelects;

// Trees are compared as strings. Going by the expected strings below, a binary node prints as "(op
// left right)" and a function node prints as its name, a slash, a number and its bracketed
// arguments, for example "LIKE/32[x,'a%']".
std::string Render(const TExpToken* node) { return lumora::testing::RenderTree(node); }

// The parser and its owner statement point at each other. The statement member is declared first,
// so it already exists when the parser is built from its address.
class ExpressionParserTest : public ::testing::Test {
 protected:
  // The statement needs the parser so that it can continue parsing a sub-select from the current
  // token.
  ExpressionParserTest() {
    statement.parser = &parser;
    UseFilterContext();
  }

  // Errors raised in this context must carry MOLVEX_INVALIDFILTER and the table name "refs".
  // ParseError checks both, and every message ends with ContextName.
  void UseFilterContext() {
    parser.ErrorCode = MOLVEX_INVALIDFILTER;
    parser.TableName = "refs";
    parser.ContextName = "filter expression";
  }
  // A SQL statement has no table, so the thrown error is expected to carry an empty table name.
  void UseSqlContext() {
    parser.ErrorCode = MOLVEX_SQLPARSE;
    parser.TableName.clear();
    parser.ContextName = "SQL statement";
  }

  // NextToken must run after SetText, or ParseOr would start without a current token. The Tree
  // wrapper holds the returned node for the rest of the test.
  Tree Parse(std::string_view text, int options) {
    parser.SetText(text);
    parser.NextToken();
    return Tree(parser.ParseOr(options));
  }

  // The message of the error that parsing text raises under the current
  // context, checked for its code and slots.
  std::string ParseError(std::string_view text, int options) {
    try {
      Parse(text, options);
    } catch (const EMolvexEngineError& e) {
      // Besides the message, the code and table must come from the current context, and the
      // database name must stay empty.
      EXPECT_EQ(e.ErrorCode(), parser.ErrorCode) << text;
      EXPECT_EQ(e.TableName(), parser.TableName) << text;
      EXPECT_EQ(e.DatabaseName(), "") << text;
      return e.Detail();
    }
    // Reaching this line means the text parsed without an error. The empty result also makes the
    // caller's message comparison fail.
    ADD_FAILURE() << "no error for " << text;
    return {};
  }

  lumora::testing::SubSelectStatement statement;
  TExpressionParser parser{&statement};
};

// The constant's bytes are copied out with memcpy instead of being read through a cast, so Value
// needs no alignment for T. The first sizeof(T) bytes are read, so T must match the constant's
// ValueSize.
template <typename T>
T ValueAs(const TExpToken& node) {
  T value;
  std::memcpy(&value, node.Value, sizeof value);
  return value;
}

// A number's type follows from its range. 2147483647 is the int32 maximum and stays dtInteger with
// size 4. One more needs dtLargeInt with size 8. A value beyond 9223372036854775807 falls back to
// dtFloat, and so does any exponent or decimal point.
TEST_F(ExpressionParserTest, NumberAndCharacterConstants) {
  struct Case {
    const char* text;
    std::uint8_t type;
    std::int32_t size;
  };
  const Case cases[] = {
      {"0", dtInteger, 4},
      {"2147483647", dtInteger, 4},
      {"2147483648", dtLargeInt, 8},
      {"9223372036854775807", dtLargeInt, 8},
      {"99999999999999999999", dtFloat, 8},
      {"1e5", dtFloat, 8},
      {".5", dtFloat, 8},
      {"1.", dtFloat, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree tree = Parse(c.text, 0);
    EXPECT_EQ(tree->Kind, nkConstant);
    // Text keeps the number exactly as written, whatever type it was given.
    EXPECT_EQ(tree->Text, c.text);
    EXPECT_EQ(tree->DataType, c.type);
    EXPECT_EQ(tree->ValueSize, c.size);
  }
  EXPECT_EQ(ValueAs<std::int32_t>(*Parse("2147483647", 0)), 2147483647);
  EXPECT_EQ(ValueAs<std::int64_t>(*Parse("2147483648", 0)), 2147483648LL);
  // The 20-digit constant becomes the nearest double, which compares equal to 1e20.
  EXPECT_EQ(ValueAs<double>(*Parse("99999999999999999999", 0)), 1e20);
  EXPECT_EQ(ValueAs<double>(*Parse(".5", 0)), 0.5);

  // 12abc is the number 12 followed by the name abc, left for the caller.
  Tree twelve = Parse("12abc", 0);
  EXPECT_EQ(ValueAs<std::int32_t>(*twelve), 12);
  // The parser stops on the name, so the current token is abc.
  EXPECT_TRUE(parser.IsKeyword("abc"));

  // A # constant names a character code: Text holds the digits, and Value holds the character
  // followed by a terminating zero, so #65 is one byte plus the terminator, a size of 2.
  Tree a = Parse("#65", 0);
  EXPECT_EQ(a->DataType, dtString);
  EXPECT_EQ(a->Text, "65");
  EXPECT_EQ(a->ValueSize, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(a->Value), "A");
  // A code above 127 is stored as two UTF-8 bytes, giving a size of 3 with the terminator.
  Tree e = Parse("#233", 0);
  EXPECT_EQ(e->ValueSize, 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(e->Value), "\xC3\xA9");
  EXPECT_EQ(Parse("#0255", 0)->ValueSize, 3);  // leading zeros count for nothing
}

// Single-quoted text is a string constant whose Value ends with a terminating zero.
TEST_F(ExpressionParserTest, StringsNamesAndComments) {
  // The empty string is marked IsNull and still occupies one byte, the terminator.
  Tree empty = Parse("''", 0);
  EXPECT_EQ(empty->Kind, nkConstant);
  EXPECT_EQ(empty->DataType, dtString);
  EXPECT_TRUE(empty->IsNull);
  EXPECT_EQ(empty->ValueSize, 1);

  // A doubled quote inside the string stands for one quote: "it's" is 4 characters plus the
  // terminator, a size of 5.
  Tree its = Parse("'it''s'", 0);
  EXPECT_FALSE(its->IsNull);
  EXPECT_EQ(its->ValueSize, 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(its->Value), "it's");

  Tree quoted = Parse("\"Smith\"", 0);  // a string constant until the type check
  EXPECT_EQ(quoted->Kind, nkConstant);
  EXPECT_EQ(quoted->Text, "Smith");

  // Brackets let a column name hold spaces. Both ColumnName and Text drop the brackets.
  Tree bracket = Parse("[a b]", 0);
  EXPECT_EQ(bracket->Kind, nkColumn);
  EXPECT_EQ(bracket->ColumnName, "a b");
  EXPECT_EQ(bracket->Text, "a b");

  // Comments are skipped like white space, before an expression or between its tokens.
  EXPECT_EQ(Render(Parse("/* a */ x", 0).get()), "x");
  EXPECT_EQ(Render(Parse("x /* a */ = 1", 0).get()), "(= x 1)");

  // A 300-character name keeps its full spelling in Text, but ColumnName is cut to 255 characters.
  std::string longName(300, 'n');
  Tree column = Parse(longName, 0);
  EXPECT_EQ(column->Text, longName);
  EXPECT_EQ(column->ColumnName.size(), 255u);
}

// The cases fix precedence and associativity. * and / bind tighter than + and -, and operators of
// one level group from the left. AND binds tighter than OR, and NOT covers a whole comparison but
// not an AND. An operator node's Text keeps its tokens apart, so <> and < > both print as "< >". A
// comparison does not chain: "a = 1 = 2" stops after the first. A quoted file path used as a table
// name prints as just "refs", without its directory or extension.
TEST_F(ExpressionParserTest, GrammarShapes) {
  struct Case {
    const char* text;
    int options;
    const char* tree;
  };
  const Case cases[] = {
      {"a + b * c", 0, "(+ a (* b c))"},
      {"a - b - c", 0, "(- (- a b) c)"},
      {"a / b * c", 0, "(* (/ a b) c)"},
      {"-a * +b", 0, "(* (- a) (+ b))"},
      {"(a + b) * c", 0, "(* (+ a b) c)"},
      {"a OR b AND c", 0, "(OR a (AND b c))"},
      {"a and b or c", 0, "(or (and a b) c)"},
      {"NOT a = 1 AND b", 0, "(AND (NOT (= a 1)) b)"},
      {"NOT NOT a", 0, "(NOT NOT)"},  // the second NOT is a column; "a" is left over
      {"a <> b", 0, "(< > a b)"},
      {"a < > b", 0, "(< > a b)"},
      {"a <= b", 0, "(< = a b)"},
      {"a >= b", 0, "(> = a b)"},
      {"a < b", 0, "(< a b)"},
      {"a > b", 0, "(> a b)"},
      {"a || b", 0, "(| | a b)"},
      {"a = 1 = 2", 0, "(= a 1)"},
      {"x IS NULL", kFilter, "(IS NULL x NULL)"},
      {"x is not null", kFilter, "(is not null x NULL)"},
      {"x LIKE 'a%'", kFilter, "LIKE/32[x,'a%']"},
      {"x NOT LIKE 'a%'", kFilter, "NOT LIKE/43[x,'a%']"},
      {"x BETWEEN 1 AND 2 AND y", kFilter, "(AND BETWEEN/41[x,1,2] y)"},
      {"x NOT BETWEEN 1 AND 2", kFilter, "NOT BETWEEN/42[x,1,2]"},
      {"x IN (1, 2, 3)", kFilter, "IN/33[x,1,2,3]"},
      {"x NOT IN ('a')", kFilter, "NOT IN/44[x,'a']"},
      {"NOT x IN (1)", kFilter, "(NOT IN/33[x,1])"},
      {"Year", 0, "Year"},
      {"[Pos]", 0, "Pos"},
      {"t.a", 0, "t.a"},
      {"[my table].[a b]", 0, "my table.a b"},
      {"'dir/refs.DAT'.a", 0, "refs.a"},
      {"\"refs.dat\".a", 0, "refs.a"},
      {"t.*", AllowAllColumns, "t.*"},
      {"t.Pos", 0, "t.Pos"},
      {"COUNT(*)", AllowAggregates | AllowAllColumns, "COUNT/25[*]"},
      {"sum(a + 1)", AllowAggregates, "sum/23[(+ a 1)]"},
      {"RunSum(a)", AllowAggregates, "RunSum/24[a]"},
      {"AVG(a) + MIN(b) + MAX(c)", AllowAggregates, "(+ (+ AVG/28[a] MIN/26[b]) MAX/27[c])"},
      {"UPPER(a) = LOWER(b)", 0, "(= UPPER/36[a] LOWER/37[b])"},
      {"LENGTH(a || 'x')", 0, "LENGTH/53[(| | a 'x')]"},
      {"SUBSTRING(a FROM 2)", 0, "SUBSTRING/46[a,2]"},
      {"SUBSTRING(a FROM 2 FOR n + 1)", 0, "SUBSTRING/46[a,2,(+ n 1)]"},
      {"REPLACE('a' WITH 'b' IN c)", 0, "REPLACE/47['a','b',c]"},
      {"POS('a' IN c)", 0, "POS/48['a',c]"},
      {"OCCURS('a' IN c)", 0, "OCCURS/49['a',c]"},
      {"TRIM(LEADING 'x' FROM a)", 0, "TRIM/50['x',a]"},
      {"TRIM(TRAILING 'x' FROM a)", 0, "TRIM/51['x',a]"},
      {"TRIM(BOTH ' ' FROM a)", 0, "TRIM/52[' ',a]"},
      {"EXTRACT(YEAR FROM d)", 0, "EXTRACT/55[d]"},
      {"EXTRACT(dayofweek FROM d)", 0, "EXTRACT/59[d]"},
      {"EXTRACT(SECOND FROM d)", 0, "EXTRACT/63[d]"},
      {"ABS(-a)", 0, "ABS/67[(- a)]"},
      {"ROUND(a)", 0, "ROUND/68[a]"},
      {"ROUND(a TO 2)", 0, "ROUND/68[a,2]"},
      {"IF(a > 1, 'x', 'y')", 0, "IF/64[(> a 1),'x','y']"},
      {"IF(a IS NULL THEN 1 ELSE 2)", 0, "IF/64[(IS NULL a NULL),1,2]"},
      {"IFNULL(a THEN 0 ELSE a)", 0, "IFNULL/66[a,0,a]"},
      {"COALESCE(a)", 0, "COALESCE/65[a]"},
      {"COALESCE(a, b, 'c')", 0, "COALESCE/65[a,b,'c']"},
      {"TEXTSEARCH('word' IN Notes)", 0, "TEXTSEARCH/69['word',Notes]"},
      {"TEXTOCCURS('word' IN Notes)", 0, "TEXTOCCURS/70['word',Notes]"},
      {"LASTAUTOINC('refs')", 0, "LASTAUTOINC/71['refs']"},
      {"IDENT_CURRENT('refs')", 0, "IDENT_CURRENT/72['refs']"},
      {"CAST(a AS INTEGER)", 0, "CAST/54[a]"},
      {"CAST(a AS CHAR(10))", 0, "CAST/54[a,10]"},
      {"CAST(a AS DECIMAL(10, 2))", 0, "CAST/54[a,10,2]"},
      {"a = TRUE OR b = false", 0, "(OR (= a TRUE) (= b false))"},
      {"? + ?", AllowParameters, "(+ ? ?)"},
  };
  // SCOPED_TRACE names the text in any failure from the loop body.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Render(Parse(c.text, c.options).get()), c.tree);
  }
}

// Each level returns at the first token it does not take and leaves that token current for the
// caller.
TEST_F(ExpressionParserTest, ParseLevelsStopAtTheFirstTokenTheyDoNotTake) {
  Tree tree = Parse("a = 1 = 2", 0);
  EXPECT_TRUE(parser.TokenIs('='));
  tree = Parse("NOT NOT a", 0);
  EXPECT_TRUE(parser.IsKeyword("a"));
  // The comma is left for a SQL select list to consume.
  tree = Parse("a, b FROM t", 0);
  EXPECT_TRUE(parser.TokenIs(','));

  // A SQL statement calls single levels: an additive stops at a comparison.
  parser.SetText("a + 1 > 2");
  parser.NextToken();
  Tree additive(parser.ParseAdditive(0));
  EXPECT_EQ(Render(additive.get()), "(+ a 1)");
  EXPECT_TRUE(parser.TokenIs('>'));
}

// IS NULL is stored as ordinary equality with a NULL constant on the right. The result is a
// dtBoolean binary node that SameExpression cannot tell apart from "x = NULL".
TEST_F(ExpressionParserTest, IsNullIsWrittenAsAComparisonWithNull) {
  Tree isNull = Parse("x IS NULL", kFilter);
  Tree equalsNull = Parse("x = NULL", kFilter);
  EXPECT_TRUE(SameExpression(isNull.get(), equalsNull.get()));
  EXPECT_EQ(isNull->Kind, nkBinary);
  EXPECT_EQ(isNull->Code, ocEqual);
  EXPECT_EQ(isNull->DataType, dtBoolean);
  EXPECT_EQ(isNull->Right->Text, "NULL");

  // The two spaces in the input still yield Text "IS NOT NULL" with single spaces, and the code
  // becomes ocNotEqual.
  Tree isNotNull = Parse("x IS  NOT NULL", kFilter);
  EXPECT_EQ(isNotNull->Code, ocNotEqual);
  EXPECT_EQ(isNotNull->Text, "IS NOT NULL");
  ASSERT_NE(isNotNull->Right, nullptr);
  EXPECT_EQ(isNotNull->Right->Kind, nkConstant);
  EXPECT_TRUE(isNotNull->Right->IsNull);
  // The NULL operand has no type of its own (dtUnknown); the type is left to later checks.
  EXPECT_EQ(isNotNull->Right->DataType, dtUnknown);
}

TEST_F(ExpressionParserTest, IfWithCommasOrKeywordsIsOneTree) {
  Tree commas = Parse("IF(a > 1, 'x', 'y')", 0);
  Tree words = Parse("IF(a > 1 THEN 'x' ELSE 'y')", 0);
  // The THEN/ELSE form and the comma form build the same tree.
  EXPECT_TRUE(SameExpression(commas.get(), words.get()));
  // IF's condition takes predicates even where the options refuse them.
  EXPECT_EQ(Render(Parse("IF(a LIKE 'x%', 1, 2)", 0).get()), "IF/64[LIKE/32[a,'x%'],1,2]");
  // IFNULL gets no such exemption, so its first argument is refused under options 0.
  EXPECT_EQ(ParseError("IFNULL(a LIKE 'x%', 1, 2)", 0),
            "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in filter "
            "expression");
}

// Types known at parse time. Comparisons, logic and predicates are dtBoolean. String functions are
// dtString. Counting and position functions are dtInteger. ABS, IF and COALESCE depend on their
// arguments and stay dtUnknown. An arithmetic node takes a typed operand's type, as with 'a' + b
// and 1.5 * b. -2147483648 is the negation of 2147483648, which is already dtLargeInt.
TEST_F(ExpressionParserTest, ParseTimeTypes) {
  struct Case {
    const char* text;
    std::uint8_t type;
  };
  const Case cases[] = {
      {"a = 1", dtBoolean},          {"a AND b", dtBoolean},      {"NOT a", dtBoolean},
      {"a LIKE 'b'", dtBoolean},     {"a IN (1)", dtBoolean},     {"a BETWEEN 1 AND 2", dtBoolean},
      {"UPPER(a)", dtString},        {"LOWER(a)", dtString},      {"SUBSTRING(a FROM 1)", dtString},
      {"REPLACE(a WITH b IN c)", dtString}, {"TRIM(BOTH 'a' FROM b)", dtString},
      {"LENGTH(a)", dtInteger},      {"POS(a IN b)", dtInteger},  {"OCCURS(a IN b)", dtInteger},
      {"EXTRACT(DAY FROM a)", dtInteger}, {"LASTAUTOINC('t')", dtInteger},
      {"IDENT_CURRENT('t')", dtInteger}, {"TEXTSEARCH('a' IN b)", dtBoolean},
      {"TEXTOCCURS('a' IN b)", dtWord}, {"ABS(1)", dtUnknown},     {"IF(a, 1, 2)", dtUnknown},
      {"COALESCE(a)", dtUnknown},    {"'a' + b", dtString},       {"1.5 * b", dtFloat},
      {"-2147483648", dtLargeInt},   {"TRUE", dtBoolean},         {"NULL", dtUnknown},
      {"CAST(a AS DATE)", dtDate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Everything is parsed under kFilter so that the LIKE, IN and BETWEEN cases are accepted.
    EXPECT_EQ(Parse(c.text, kFilter)->DataType, c.type);
  }
  Tree round = Parse("ROUND(1.5 TO 1)", 0);
  EXPECT_EQ(round->DataType, dtFloat);
  EXPECT_EQ(round->ValueSize, 8);
  // Boolean constants are 2-byte values, 0 for false and 1 for true, whatever their case.
  Tree truth = Parse("false", 0);
  EXPECT_EQ(truth->ValueSize, 2);
  EXPECT_EQ(ValueAs<std::uint16_t>(*truth), 0);
  EXPECT_EQ(ValueAs<std::uint16_t>(*Parse("True", 0)), 1);
}

// Each type name sets DataType and SubType and stores its size arguments as arguments 1 and 2,
// leaving argument 0 empty. Synonyms share one type, and AUTOINC, MONEY, MEMO, LONGVARCHAR and
// GRAPHIC differ from their base type only by SubType. A bare BLOB gets stBinary, but BLOB with
// sizes gets stNone.
TEST_F(ExpressionParserTest, DataTypeNamesAndSizeArguments) {
  struct Case {
    const char* type;
    std::uint8_t dataType;
    std::uint8_t subType;
    const char* arguments;  // the rendered size arguments 1 and 2
  };
  const Case cases[] = {
      {"SMALLINT", dtSmallInt, stNone, "nil,nil"},
      {"word", dtWord, stNone, "nil,nil"},
      {"INTEGER", dtInteger, stNone, "nil,nil"},
      {"Int", dtInteger, stNone, "nil,nil"},
      {"LARGEINT", dtLargeInt, stNone, "nil,nil"},
      {"AUTOINC", dtInteger, stAutoInc, "nil,nil"},
      {"DECIMAL", dtBCD, stNone, "nil,nil"},
      {"DECIMAL(10)", dtBCD, stNone, "10,nil"},
      {"NUMERIC(10, 2)", dtBCD, stNone, "10,2"},
      {"FLOAT(8,2)", dtFloat, stNone, "8,2"},
      {"MONEY", dtFloat, stMoney, "nil,nil"},
      {"CHARACTER(5)", dtString, stNone, "5,nil"},
      {"char(5)", dtString, stNone, "5,nil"},
      {"VARCHAR(250)", dtString, stNone, "250,nil"},
      {"BYTES(4)", dtBytes, stNone, "4,nil"},
      {"VARBYTES(4)", dtBytes, stNone, "4,nil"},
      {"BINARY(4)", dtBytes, stNone, "4,nil"},
      {"VARBINARY(4)", dtBytes, stNone, "4,nil"},
      {"DATE", dtDate, stNone, "nil,nil"},
      {"TIME", dtTime, stNone, "nil,nil"},
      {"TIMESTAMP", dtTimestamp, stNone, "nil,nil"},
      {"BOOLEAN", dtBoolean, stNone, "nil,nil"},
      {"BOOL", dtBoolean, stNone, "nil,nil"},
      {"BIT", dtBoolean, stNone, "nil,nil"},
      {"BLOB", dtBlob, stBinary, "nil,nil"},
      {"BLOB(1, 2)", dtBlob, stNone, "1,2"},
      {"LONGVARBINARY", dtBlob, stBinary, "nil,nil"},
      {"LONGVARCHAR", dtBlob, stMemo, "nil,nil"},
      {"MEMO", dtBlob, stMemo, "nil,nil"},
      {"GRAPHIC", dtBlob, stGraphic, "nil,nil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The trailing NEXT shows that parsing ends right after the type and its arguments, with NEXT
    // left current.
    parser.SetText(std::string(c.type) + " NEXT");
    parser.NextToken();
    Tree node(NewExpressionNode());
    parser.ParseDataType(node.get(), 0, false);
    EXPECT_EQ(node->DataType, c.dataType);
    EXPECT_EQ(node->SubType, c.subType);
    EXPECT_EQ(Render(node->GetArgument(1)) + "," + Render(node->GetArgument(2)), c.arguments);
    EXPECT_EQ(node->GetArgument(0), nullptr);
    EXPECT_TRUE(parser.IsKeyword("NEXT"));
  }

  // A missing type, where allowed, consumes nothing and changes nothing.
  parser.SetText("[INTEGER]");
  parser.NextToken();
  Tree node(NewExpressionNode());
  node->DataType = dtString;
  parser.ParseDataType(node.get(), 0, true);
  EXPECT_EQ(node->DataType, dtString);
  EXPECT_TRUE(parser.TokenIs(tkBracketName));

  // CAST takes its DataType and SubType from the parsed type, so BLOB with sizes gives stNone here
  // too.
  Tree cast = Parse("CAST(x AS BLOB(10, 1))", 0);
  EXPECT_EQ(cast->DataType, dtBlob);
  EXPECT_EQ(cast->SubType, stNone);
}

// Every message of the dialect, text for text, under both owners.
TEST_F(ExpressionParserTest, EveryErrorMessage) {
  // Each message is checked up to "in ", and the loop at the end appends the context name.
  struct Case {
    std::string text;
    int options;
    std::string message;  // the context words follow
  };
  // Some messages quote the text as read: the doubled double quote shows up as one, and a name
  // quoted in a message keeps its written case. At the end of input the found token is '' (empty
  // input, a lone comment, an unfinished list, or an unclosed sub-select). A second unary sign is
  // refused at the second '-'. Pos and Sum without parentheses are taken as function keywords,
  // although [Pos] and t.Pos are columns. 5000 opening parentheses pass the nesting limit.
  std::vector<Case> cases = {
      {"/* a", kEverything, "Missing ending comment slash and asterisk in "},
      {"'abc", kEverything, "Missing single quote after 'abc' in "},
      {"\"ab\"\"c", kEverything, "Missing double quote after 'ab\"c' in "},
      {"[abc", kEverything, "Missing right bracket after 'abc' in "},
      {"a | b", kEverything,
       "Second concatenation symbol '|' expected after first concatentation symbol, instead found "
       "'b' in "},
      {"COALESCE(a x", kEverything,
       "Expected right parentheses after COALESCE expression arguments, instead found 'x' in "},
      {"SUBSTRING(a x", kEverything,
       "FROM keyword expected after first SUBSTRING function argument, instead found 'x' in "},
      {"REPLACE(a x", kEverything,
       "WITH keyword expected after first REPLACE function argument, instead found 'x' in "},
      {"REPLACE(a WITH b x", kEverything,
       "IN keyword expected after second REPLACE function argument, instead found 'x' in "},
      {"CAST(a x", kEverything,
       "AS keyword expected after first CAST function argument, instead found 'x' in "},
      {"TRIM(x", kEverything,
       "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found 'x' in "},
      {"TRIM(LEADING 'a' x", kEverything,
       "FROM keyword expected after second TRIM function argument, instead found 'x' in "},
      {"EXTRACT(x", kEverything,
       "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, or SECOND keyword expected "
       "after EXTRACT keyword, instead found 'x' in "},
      {"EXTRACT(YEAR x", kEverything,
       "FROM keyword expected after second EXTRACT function argument, instead found 'x' in "},
      {"(a x", kEverything, "Right parentheses expected, instead found 'x' in "},
      {"t.(", kEverything,
       "Symbol or string expression expected after table correlation name separator '.', instead "
       "found '(' in "},
      {"a BETWEEN 1 x", kEverything, "Expected AND operator in BETWEEN operator, instead found 'x' in "},
      {"a NOT BETWEEN 1 x", kEverything,
       "Expected AND operator in NOT BETWEEN operator, instead found 'x' in "},
      {"a IN x", kEverything, "Expected left parentheses for IN operator, instead found 'x' in "},
      {"a NOT IN x", kEverything, "Expected left parentheses for NOT IN operator, instead found 'x' in "},
      {"a IN (1 x", kEverything, "Expected right parentheses after IN operator, instead found 'x' in "},
      {"a NOT IN (1, 2 x", kEverything,
       "Expected right parentheses after NOT IN operator, instead found 'x' in "},
      {"a IN (SELECT b", kEverything, "Expected right parentheses for IN operator, instead found '' in "},
      {"a NOT IN (SELECT b", kEverything,
       "Expected right parentheses for NOT IN operator, instead found '' in "},
      {"a NOT x", kEverything, "Unknown or unexpected symbol 'x' in "},
      {"a IS x", kEverything, "Unknown or unexpected symbol 'x' found in "},
      {"a IS NOT x", kEverything, "Unknown or unexpected symbol 'x' found in "},
      {")", kEverything, "Unknown or unexpected symbol ')' found in "},
      {"", kEverything, "Unknown or unexpected symbol '' found in "},
      {" /* only a comment */ ", kEverything, "Unknown or unexpected symbol '' found in "},
      {"- -a", kEverything, "Unknown or unexpected symbol '-' found in "},
      {"foo(1)", kEverything, "Unknown or unexpected function 'foo' found in "},
      {"Pos", kEverything, "Left parentheses expected after POS keyword, instead found '' in "},
      {"Sum x", kEverything, "Left parentheses expected after aggregate function 'Sum', instead found 'x' in "},
      {"count(a x", kEverything,
       "Right parentheses expected after aggregate count function argument, instead found 'x' in "},
      {"SUM(x)", kFilter, "Aggregate functions are not allowed in "},
      {"*", kFilter, "* (all columns) symbol is not allowed in "},
      {"t.*", kFilter, "* (all columns) symbol is not allowed in "},
      {"?", kFilter, "Parameters are not allowed in "},
      {"x LIKE 'a%'", 0, "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in "},
      {"x IS NULL", 0, "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in "},
      {"x IN (SELECT a FROM t)", kFilter, "Sub-select queries are not allowed in "},
      {"1.2.3", kEverything, "Constant '1.2.3' is not a valid number  in "},
      {"1E", kEverything, "Constant '1E' is not a valid number  in "},
      {"1e999", kEverything, "Constant '1e999' is not a valid number  in "},
      {"#256", kEverything, "Character constants (#) must be within the range of 0 to 255 in "},
      {"#", kEverything, "Character constants (#) must be within the range of 0 to 255 in "},
      {"CAST(a AS x", kEverything, "SQL data type keyword expected, instead found 'x' in "},
      {"CAST(a AS FLOAT(1 x", kEverything, "Comma expected after first FLOAT argument, instead found 'x' in "},
      {"CAST(a AS FLOAT(1, 2 x", kEverything,
       "Right parentheses expected after FLOAT data type arguments, instead found 'x' in "},
      {"CAST(a AS BLOB(1 x", kEverything, "Comma expected after first BLOB argument, instead found 'x' in "},
      {"CAST(a AS BLOB(1, 2 x", kEverything,
       "Right parentheses expected after BLOB data type arguments, instead found 'x' in "},
      {std::string(5000, '(') + "x", kEverything, "Expression nested too deeply in "},
  };
  // Every function keyword must be followed by '('.
  for (const char* name : {"LOWER", "UPPER", "LENGTH", "SUBSTRING", "REPLACE", "POS", "OCCURS", "CAST",
                           "TRIM", "EXTRACT", "ABS", "ROUND", "IF", "IFNULL", "COALESCE", "TEXTSEARCH",
                           "TEXTOCCURS", "LASTAUTOINC", "IDENT_CURRENT"}) {
    cases.push_back({std::string(name) + " x", kEverything,
                     "Left parentheses expected after " + std::string(name) + " keyword, instead found 'x' in "});
  }
  struct Close {
    const char* text;
    const char* name;
  };
  // One-argument functions say "function argument" when the closing parenthesis is missing.
  for (const Close& c : {Close{"LOWER(a x", "LOWER"}, Close{"UPPER(a x", "UPPER"}, Close{"LENGTH(a x", "LENGTH"},
                         Close{"ABS(a x", "ABS"}, Close{"TEXTSEARCH('a' IN b x", "TEXTSEARCH"},
                         Close{"TEXTOCCURS('a' IN b x", "TEXTOCCURS"}, Close{"LASTAUTOINC('t' x", "LASTAUTOINC"},
                         Close{"IDENT_CURRENT('t' x", "IDENT_CURRENT"}}) {
    cases.push_back({c.text, kEverything,
                     "Right parentheses expected after " + std::string(c.name) +
                         " function argument, instead found 'x' in "});
  }
  // Functions with more than one argument say "function arguments" instead.
  for (const Close& c :
       {Close{"SUBSTRING(a FROM 1 FOR 2 x", "SUBSTRING"}, Close{"REPLACE(a WITH b IN c x", "REPLACE"},
        Close{"POS(a IN b x", "POS"}, Close{"OCCURS(a IN b x", "OCCURS"}, Close{"CAST(a AS DATE x", "CAST"},
        Close{"TRIM(BOTH 'a' FROM b x", "TRIM"}, Close{"EXTRACT(HOUR FROM b x", "EXTRACT"},
        Close{"ROUND(a TO 2 x", "ROUND"}, Close{"IF(a, b, c x", "IF"}, Close{"IFNULL(a THEN b ELSE c x", "IFNULL"}}) {
    cases.push_back({c.text, kEverything,
                     "Right parentheses expected after " + std::string(c.name) +
                         " function arguments, instead found 'x' in "});
  }
  // These functions need IN between their two arguments.
  for (const char* name : {"POS", "OCCURS", "TEXTSEARCH", "TEXTOCCURS"}) {
    cases.push_back({std::string(name) + "(a x", kEverything,
                     "IN keyword expected after first " + std::string(name) + " function argument, instead found 'x' in "});
  }
  // With only two arguments IF and IFNULL find ')' where ELSE or a comma must come, so they
  // require three arguments.
  for (const char* name : {"IF", "IFNULL"}) {
    cases.push_back({std::string(name) + "(a x", kEverything,
                     "THEN keyword or comma expected after first " + std::string(name) +
                         " function argument, instead found 'x' in "});
    cases.push_back({std::string(name) + "(a, b)", kEverything,
                     "ELSE keyword or comma expected after second " + std::string(name) +
                         " function argument, instead found ')' in "});
  }
  // The CURRENT_ keywords accept an empty pair of parentheses, so '(' must be followed at once by
  // ')'.
  for (const char* name : {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"}) {
    cases.push_back({std::string(name) + "( x", kEverything,
                     "Right parentheses expected after first " + std::string(name) +
                         " function parentheses, instead found 'x' in "});
  }
  // After the first DECIMAL or NUMERIC size, only ')' or a comma may follow ("DECIMAL(10)"
  // parses).
  for (const char* name : {"DECIMAL", "NUMERIC"}) {
    cases.push_back({"CAST(a AS " + std::string(name) + "(1 x", kEverything,
                     "Comma expected after first " + std::string(name) + " argument, instead found 'x' in "});
  }
  // DECIMAL and NUMERIC are given two sizes and the string and byte types one, so the missing ')'
  // is always the next expected token.
  for (const char* name : {"DECIMAL", "NUMERIC", "CHARACTER", "CHAR", "VARCHAR", "BYTES", "VARBYTES",
                           "BINARY", "VARBINARY"}) {
    std::string arguments = std::string(name).starts_with("DEC") || std::string(name).starts_with("NUM")
                                ? "(1, 2 x"
                                : "(1 x";
    cases.push_back({"CAST(a AS " + std::string(name) + arguments, kEverything,
                     "Right parentheses expected after " + std::string(name) +
                         " data type arguments, instead found 'x' in "});
  }
  // These types must have a size in parentheses. The message names the type in upper case however
  // it was written, so "Char" is reported as CHAR.
  for (const char* written : {"character", "Char", "VARCHAR", "bytes", "VarBytes", "BINARY", "varbinary"}) {
    std::string upper(written);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    cases.push_back({"CAST(a AS " + std::string(written) + " x", kEverything,
                     "Left parentheses expected after " + upper + " data type, instead found 'x' in "});
  }

  // Every case runs under both contexts. ParseError checks each context's code and table, and the
  // message must end with that context's words.
  for (bool sql : {false, true}) {
    if (sql) {
      UseSqlContext();
    } else {
      UseFilterContext();
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text.substr(0, 60));
      EXPECT_EQ(ParseError(c.text, c.options), c.message + parser.ContextName);
    }
  }
}

// The name is 200 two-byte UTF-8 characters, 400 bytes, so the message has to be cut.
TEST_F(ExpressionParserTest, LongMessagesAreCutAtACharacter) {
  std::string name;
  for (int i = 0; i < 200; ++i) name += "\xC3\xA9";  // é
  const std::string message = ParseError(name + "(1)", 0);
  EXPECT_EQ(message.substr(0, 30), "Unknown or unexpected function");
  // The message stays within 255 bytes and is cut between characters: Utf8CutLength finds no
  // partial sequence to drop at the full length.
  EXPECT_LE(message.size(), 255u);
  EXPECT_EQ(Utf8CutLength(message, message.size()), message.size());
  // "Unknown or unexpected function '" is 32 bytes, so an even remainder means only whole two-byte
  // characters follow it.
  EXPECT_EQ((message.size() - 32) % 2, 0u);  // only whole "é" after the prefix
}

// The parser asks the statement for a new query exactly once and marks it PartOfStatement. The
// query parses from the SELECT token, and the nkSubSelect node at argument kInSubSelect points at
// that query. Parsing then resumes after the sub-select and consumes ')' and "AND y" until the end
// token.
TEST_F(ExpressionParserTest, SubSelectsGoThroughTheOwnerStatement) {
  Tree tree = Parse("x NOT IN (select a FROM t) AND y", kEverything);
  EXPECT_EQ(Render(tree.get()), "(AND NOT IN/45[x,SELECT] y)");
  EXPECT_EQ(statement.newQueryCalls, 1);
  ASSERT_EQ(statement.Queries().size(), 1u);
  auto* query = static_cast<SubSelectQuery*>(statement.Queries()[0].get());
  EXPECT_TRUE(query->PartOfStatement);
  EXPECT_EQ(query->calls, std::vector<std::string>{"ParseStatement(sub)"});
  EXPECT_EQ(query->tokenAtStart, "select");  // asked to parse from the SELECT keyword on
  const TExpToken* subSelect = tree->Left->GetArgument(kInSubSelect);
  EXPECT_EQ(subSelect->Kind, nkSubSelect);
  EXPECT_EQ(subSelect->Text, "select");
  EXPECT_EQ(subSelect->Query, query);
  EXPECT_TRUE(parser.TokenIs(tkEnd));

  // A sub-select under IN gives the IN node the pcInSubSelect code, as opposed to the list form.
  Tree in = Parse("x IN (SELECT a FROM t)", kEverything);
  EXPECT_EQ(in->Code, pcInSubSelect);

  // A cursor owns no statement: it cannot run a sub-select.
  TExpressionParser filter(static_cast<TDataCursor*>(nullptr));
  filter.ErrorCode = MOLVEX_INVALIDFILTER;
  filter.ContextName = "filter expression";
  filter.SetText("x IN (SELECT a FROM t)");
  filter.NextToken();
  try {
    Tree refused(filter.ParseOr(kEverything));
    FAIL();
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.Detail(), "Sub-select queries are not allowed in filter expression");
  }
}

TEST_F(ExpressionParserTest, ParametersReachTheStatementInWrittenOrder) {
  // Parameters are added to the statement's list in the order they are written, and those inside
  // the sub-select come between the outer ones.
  Tree tree = Parse("a = ? AND b IN (SELECT c FROM t WHERE d = ? OR e = ?) AND f = ?", kEverything);
  auto* query = static_cast<SubSelectQuery*>(statement.Queries()[0].get());
  ASSERT_EQ(query->trees.size(), 2u);
  // AND groups from the left, so the first parameter is the right side of the left-most comparison
  // and the last one is the right side of the final comparison. query->trees holds the trees
  // parsed inside the sub-select.
  const std::vector<TExpToken*> expected = {tree->Left->Left->Right, query->trees[0].get(),
                                            query->trees[1].get(), tree->Right->Right};
  EXPECT_EQ(statement.Parameters(), expected);
  for (TExpToken* parameter : statement.Parameters()) {
    // Each ? becomes a node flagged IsParameter, with Text "?" and a type left as dtUnknown.
    EXPECT_TRUE(parameter->IsParameter);
    EXPECT_EQ(parameter->Text, "?");
    EXPECT_EQ(parameter->DataType, dtUnknown);
  }

  // A parse that fails registers none of its parameters: its nodes are gone.
  EXPECT_EQ(ParseError("a = ? AND b = ? AND (", kEverything),
            "Unknown or unexpected symbol '' found in filter expression");
  // The four parameters of the first parse remain, and nothing from the failed parse was added.
  EXPECT_EQ(statement.Parameters().size(), 4u);
}

TEST_F(ExpressionParserTest, ClockIsReadWhenTheTextIsParsed) {
  int reads = 0;
  // The clock is injected so the constants are predictable, and the counter shows that each
  // CURRENT_ constant reads it once while the text is parsed.
  parser.Clock = [&reads] {
    ++reads;
    return TExpressionClockReading{732'000, 45'296'789};
  };
  // A date is stored as a 4-byte day number and a time as 4-byte milliseconds since midnight.
  Tree date = Parse("CURRENT_DATE", 0);
  EXPECT_EQ(date->DataType, dtDate);
  EXPECT_EQ(date->ValueSize, 4);
  EXPECT_EQ(ValueAs<std::int32_t>(*date), 732'000);
  // The empty parentheses are accepted, and Text keeps only the keyword in its written case.
  Tree time = Parse("current_time()", 0);
  EXPECT_EQ(time->DataType, dtTime);
  EXPECT_EQ(time->Text, "current_time");
  EXPECT_EQ(ValueAs<std::int32_t>(*time), 45'296'789);
  Tree stamp = Parse("CURRENT_TIMESTAMP", 0);
  EXPECT_EQ(stamp->DataType, dtTimestamp);
  EXPECT_EQ(stamp->ValueSize, 8);
  // A timestamp is an 8-byte double of days times 86,400,000 plus the milliseconds of the day:
  // 732000 * 86400000 + 45296789.
  EXPECT_EQ(ValueAs<double>(*stamp), 732'000.0 * 86'400'000 + 45'296'789);
  EXPECT_EQ(reads, 3);

  // The system clock: a day after 1 January 2020 (day 737425), a time of day.
  const TExpressionClockReading now = LocalClockReading();
  EXPECT_GT(now.Day, 737'425);
  EXPECT_GE(now.Milliseconds, 0);
  EXPECT_LT(now.Milliseconds, 86'400'000);

  // SOURCE_DATE_EPOCH stops it, in UTC: 1700000000 is 2023-11-14 22:13:20.
  const char* old = std::getenv("SOURCE_DATE_EPOCH");
  const std::string saved = old ? old : "";
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  const TExpressionClockReading fixed = LocalClockReading();
  if (old)
    ::setenv("SOURCE_DATE_EPOCH", saved.c_str(), 1);
  else
    ::unsetenv("SOURCE_DATE_EPOCH");
  // 1700000000 s is 19675 whole days plus 80000 s, which gives 80,000,000 ms. Day 738838 is 19675
  // days past day 719163, the epoch in this day count.
  EXPECT_EQ(fixed.Day, 738'838);
  EXPECT_EQ(fixed.Milliseconds, 80'000'000);
}

// kMaxExpressionNesting - 1 parentheses reach the limit exactly, and one more pair goes past it.
TEST_F(ExpressionParserTest, NestingIsBoundedAtTheLimit) {
  // n parentheses around a column open n + 1 levels of ParsePrimary.
  const int n = kMaxExpressionNesting - 1;
  Tree deep = Parse(std::string(n, '(') + "x" + std::string(n, ')'), 0);
  EXPECT_EQ(Render(deep.get()), "x");
  EXPECT_EQ(ParseError(std::string(n + 1, '(') + "x" + std::string(n + 1, ')'), 0),
            "Expression nested too deeply in filter expression");
  // Functions nest through ParsePrimary too.
  std::string uppers;
  // An unclosed chain of 5000 UPPER( calls hits the limit before the missing parentheses would.
  for (int i = 0; i < 5000; ++i) uppers += "UPPER(";
  EXPECT_EQ(ParseError(uppers, 0), "Expression nested too deeply in filter expression");
  // The parser is usable again after the error.
  EXPECT_EQ(Render(Parse("(a)", 0).get()), "a");
}

// IsCaseFunctionOfColumn holds only for UPPER or LOWER applied directly to a column, not to an
// expression or another function. All three checks answer false for a null node.
TEST_F(ExpressionParserTest, SmallNodeTests) {
  Tree upper = Parse("UPPER(a)", 0);
  Tree lower = Parse("LOWER(a)", 0);
  Tree upperOfExpression = Parse("UPPER(a || b)", 0);
  Tree search = Parse("TEXTSEARCH('x' IN a)", 0);
  EXPECT_TRUE(TExpressionParser::IsUpperFunction(upper.get()));
  EXPECT_FALSE(TExpressionParser::IsUpperFunction(lower.get()));
  EXPECT_TRUE(TExpressionParser::IsCaseFunctionOfColumn(upper.get()));
  EXPECT_TRUE(TExpressionParser::IsCaseFunctionOfColumn(lower.get()));
  EXPECT_FALSE(TExpressionParser::IsCaseFunctionOfColumn(upperOfExpression.get()));
  EXPECT_FALSE(TExpressionParser::IsCaseFunctionOfColumn(search.get()));
  EXPECT_TRUE(TExpressionParser::IsTextSearchFunction(search.get()));
  EXPECT_FALSE(TExpressionParser::IsTextSearchFunction(upper.get()));
  EXPECT_FALSE(TExpressionParser::IsUpperFunction(nullptr));
  EXPECT_FALSE(TExpressionParser::IsCaseFunctionOfColumn(nullptr));
  EXPECT_FALSE(TExpressionParser::IsTextSearchFunction(nullptr));
}

}  // namespace
}  // namespace molvex
