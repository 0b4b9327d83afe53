// CloneExpression, BindExpressionValue and ConvertNumericValue.

#include "engine/support/expression_clone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_functions.h"
#include "engine/support/expression_tree.h"
#include "engine/support/tests/expression_evaluator_helpers.h"
#include "platform/data/bcd.h"

namespace expression_clone_test {

using namespace molvex;
using namespace lumora::testing;

// Passed as the fourth argument of CloneExpression in CheckedClone and to EvaluateTyped in the
// partial-comparison tests; the remaining tests pass 0 in both places.
constexpr std::uint16_t kEnglish = 0x0409;

// The table the filters below run on: Name a string, Price a BCD with two
// places.
TestRecord Table() {
  TestRecord r;
  // The size 31 is the column's declared size; the string constants compared with Name are checked
  // by their own ValueSize, not by this size.
  r.Add("Name", dtString, 31);
  // A constant folded against Price must carry this type, these 2 places and ValueSize 34, as
  // ColumnFreeOperandsBecomeConstantsOfTheComparedType checks.
  r.Add("Price", dtBCD, 34, 2);
  r.Add("Qty", dtInteger);
  return r;
}

// Reads Value as a zero-terminated string, so it suits only string constants; the tests pair it
// with a ValueSize check of strlen + 1 to show the text ends at its first zero byte.
std::string ConstantText(const TExpToken* node) {
  return std::string(reinterpret_cast<const char*>(node->Value));
}

// Checks tree against Table() and clones it with the options.
TExpTreeGuard CheckedClone(TExpTreeGuard& tree, TestRecord& record, TCloneOptions options = {}) {
  // Every test resolves types against the record before calling CloneExpression; the clone is then
  // built from a typed tree.
  CheckTypes(tree.get(), &record);
  // A deep copy taken before cloning, so that SameExpression can show afterwards that
  // CloneExpression left its input unchanged.
  TExpTreeGuard before(CopyExpressionTree(tree.get()));
  TExpTreeGuard clone(CloneExpression(tree.get(), &record, &TestRecord::Read, options, kEnglish, 0));
  EXPECT_TRUE(SameExpression(before.get(), tree.get())) << "the tree cloned is not changed";
  // Release moves ownership from the local guard into the returned one, so the clone is freed
  // exactly once.
  return TExpTreeGuard(clone.Release());
}

// One row of PartialComparisons: the condition to build, the clone options, and what the clone's
// root and its compared constant must look like.
struct PartialCase {
  const char* name;
  std::function<TExpToken*()> build;
  TCloneOptions options;
  std::uint8_t kind;            // of the clone's root
  std::uint8_t code;
  const char* text;             // the compared constant's text
  // The count of leading characters compared, which is the text with its trailing wildcard run
  // stripped, e.g. 'Smi**' gives 'Smi' and 3; it is 0 when the whole value is compared.
  std::int32_t partialLength;
  bool noCase;
};

TEST(ExpressionClone, PartialComparisons) {
  // Default options: trailing wildcards are stripped and the comparison stays case-sensitive.
  const TCloneOptions none;
  // With the first field true, 'Smi*' keeps its star as literal text and PartialLength stays 0.
  const TCloneOptions noPartial{true, false};
  // With the second field true, the clone's NoCase is set, and a '*'-only value becomes an empty
  // partial comparison instead of staying a plain equality.
  const TCloneOptions noCase{false, true};
  // Builds Name = text, the shape shared by most rows.
  auto name = [](const char* text) { return Binary(ocEqual, Col("Name"), TextNode(text)); };
  // The rows show which conditions become nkPartialCompare: only = and <> with a trailing '*', or
  // LIKE and NOT LIKE ending in '%' with no '_' and no leading '%'. LIKE maps to ocEqual and NOT
  // LIKE to ocNotEqual. An inner star, as in 'a*b', or any other operator, leaves the node as it
  // was.
  const PartialCase cases[] = {
      {"Name = 'Smi*'", [&] { return name("Smi*"); }, none, nkPartialCompare, ocEqual, "Smi", 3, false},
      {"Name = 'Smi**'", [&] { return name("Smi**"); }, none, nkPartialCompare, ocEqual, "Smi", 3, false},
      {"Name <> 'Grü*'", [] { return Binary(ocNotEqual, Col("Name"), TextNode("Grü*")); }, none,
       nkPartialCompare, ocNotEqual, "Grü", 3, false},
      {"no partial compare", [&] { return name("Smi*"); }, noPartial, nkPartialCompare, ocEqual, "Smi*", 0, false},
      {"no partial compare, no case", [&] { return name("Smi*"); }, TCloneOptions{true, true}, nkPartialCompare,
       ocEqual, "Smi*", 0, true},
      {"case-insensitive", [&] { return name("Smith"); }, noCase, nkPartialCompare, ocEqual, "Smith", 0, true},
      {"case-insensitive 'a*b*'", [&] { return name("a*b*"); }, noCase, nkPartialCompare, ocEqual, "a*b", 3, true},
      {"case-insensitive '*'", [&] { return name("*"); }, noCase, nkPartialCompare, ocEqual, "", 0, true},
      {"'*' stays", [&] { return name("*"); }, none, nkBinary, ocEqual, "*", 0, false},
      {"'a*b' stays", [&] { return name("a*b"); }, none, nkBinary, ocEqual, "a*b", 0, false},
      {"> stays", [] { return Binary(ocGreater, Col("Name"), TextNode("Smi*")); }, noCase, nkBinary, ocGreater,
       "Smi*", 0, false},
      {"LIKE 'abc%'", [] { return Predicate(pcLike, {Col("Name"), TextNode("abc%")}); }, none, nkPartialCompare,
       ocEqual, "abc", 3, false},
      {"LIKE 'abc%%'", [] { return Predicate(pcLike, {Col("Name"), TextNode("abc%%")}); }, none,
       nkPartialCompare, ocEqual, "abc", 3, false},
      {"NOT LIKE 'abc%'", [] { return Predicate(pcNotLike, {Col("Name"), TextNode("abc%")}); }, none,
       nkPartialCompare, ocNotEqual, "abc", 3, false},
      {"LIKE 'a_c%'", [] { return Predicate(pcLike, {Col("Name"), TextNode("a_c%")}); }, none, nkPredicate, pcLike,
       "a_c%", 0, false},
      {"LIKE '%abc'", [] { return Predicate(pcLike, {Col("Name"), TextNode("%abc")}); }, none, nkPredicate, pcLike,
       "%abc", 0, false},
      {"LIKE 'abc'", [] { return Predicate(pcLike, {Col("Name"), TextNode("abc")}); }, none, nkPredicate, pcLike,
       "abc", 0, false},
  };
  for (const PartialCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each row, so no row's types or values reach the next.
    TestRecord record = Table();
    TExpTreeGuard tree(c.build());
    TExpTreeGuard clone = CheckedClone(tree, record, c.options);
    EXPECT_EQ(clone->Kind, c.kind);
    EXPECT_EQ(clone->Code, c.code);
    EXPECT_EQ(clone->PartialLength, c.partialLength);
    EXPECT_EQ(clone->NoCase, c.noCase);
    // A LIKE that stays a predicate keeps its pattern among the arguments at kLikePattern; every
    // other root holds the constant as its Right operand.
    const TExpToken* value = c.kind == nkPredicate ? clone->GetArgument(kLikePattern) : clone->Right;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Kind, nkConstant);
    EXPECT_EQ(ConstantText(value), c.text);
    // The stripped constant is resized as well as shortened, e.g. 'Smi*' becomes 'Smi' with
    // ValueSize 4, not 5.
    EXPECT_EQ(value->ValueSize, static_cast<std::int32_t>(std::strlen(c.text) + 1));
    // A partial comparison built from a LIKE predicate moves its operands to Left and Right,
    // leaving no arguments behind.
    if (c.kind == nkPartialCompare) {
      EXPECT_TRUE(clone->Arguments.empty());
    }
  }
}

// The partial comparisons select what the conditions they came from
// select.
TEST(ExpressionClone, PartialComparisonsKeepTheirMeaning) {
  // name is the Name value stored before cloning; expected is the Boolean the clone must evaluate
  // to.
  struct Case {
    std::function<TExpToken*()> build;
    TCloneOptions options;
    const char* name;
    bool expected;
  };
  // 'Smi*' matches Smith but not Smyth; once partial comparison is off, it matches only the
  // literal 'Smi*'. With case-insensitivity on, 'smith' matches 'SMITH'. The last row's empty
  // Name, marked NULL by its comment, is expected to satisfy NOT LIKE.
  const Case cases[] = {
      {[] { return Binary(ocEqual, Col("Name"), TextNode("Smi*")); }, {}, "Smith", true},
      {[] { return Binary(ocEqual, Col("Name"), TextNode("Smi*")); }, {}, "Smyth", false},
      {[] { return Binary(ocEqual, Col("Name"), TextNode("smith")); }, {false, true}, "SMITH", true},
      {[] { return Binary(ocEqual, Col("Name"), TextNode("Smi*")); }, {true, false}, "Smith", false},
      {[] { return Binary(ocEqual, Col("Name"), TextNode("Smi*")); }, {true, false}, "Smi*", true},
      {[] { return Predicate(pcLike, {Col("Name"), TextNode("Gr%")}); }, {}, "Grüße", true},
      {[] { return Predicate(pcNotLike, {Col("Name"), TextNode("Gr%")}); }, {}, "Grüße", false},
      {[] { return Predicate(pcNotLike, {Col("Name"), TextNode("Gr%")}); }, {}, "", true},  // NULL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRecord record = Table();
    record.SetText("Name", c.name);
    TExpTreeGuard tree(c.build());
    TExpTreeGuard clone = CheckedClone(tree, record, c.options);
    // The clone is evaluated with kEnglish, the same value it was cloned with.
    EXPECT_EQ(EvaluateTyped(clone.get(), &record, kEnglish).Boolean(), c.expected);
  }
}

TEST(ExpressionClone, ColumnFreeOperandsBecomeConstantsOfTheComparedType) {
  TestRecord record = Table();
  // Price > 10 + 5: the sum has no column in it, so it is folded into a constant of the column's
  // type.
  TExpTreeGuard tree(Binary(ocGreater, Col("Price"), Binary(ocAdd, IntNode(10), IntNode(5))));
  TExpTreeGuard clone = CheckedClone(tree, record);
  ASSERT_EQ(clone->Kind, nkBinary);
  EXPECT_EQ(clone->Left->Kind, nkColumn);
  const TExpToken* bound = clone->Right;
  EXPECT_EQ(bound->Kind, nkConstant);
  EXPECT_EQ(bound->DataType, dtBCD);
  EXPECT_EQ(bound->Decimals, 2);
  EXPECT_EQ(bound->ValueSize, 34);
  lumora::TBcd bcd;
  // The constant's bytes are copied into a TBcd before they are read back as text.
  std::memcpy(&bcd, bound->Value, sizeof bcd);
  std::string text;
  ASSERT_TRUE(lumora::BCDToText(bcd, text));
  EXPECT_EQ(text, "15");
  // The folded value carries the column's 2 places even though 15 is a whole number.
  EXPECT_EQ(lumora::BcdPlaces(bcd), 2);
  // The folded constant is linked back to the clone's root, not to the input tree.
  EXPECT_EQ(bound->Parent, clone.get());

  // 15.01 > 15 is true while 15 > 15 is false, showing the bound constant is exactly 15.
  record.SetBcd("Price", "15.01");
  EXPECT_TRUE(EvaluateTyped(clone.get(), &record).Boolean());
  record.SetBcd("Price", "15");
  EXPECT_FALSE(EvaluateTyped(clone.get(), &record).Boolean());
}

TEST(ExpressionClone, FunctionAndPredicateArgumentsAreFolded) {
  TestRecord record = Table();
  {
    // SUBSTRING(Name FROM 1 + 1 FOR 2): the column stays, the positions fold.
    TExpTreeGuard tree(Call(fcSubstring, {Col("Name"), Binary(ocAdd, IntNode(1), IntNode(1)), IntNode(2)}));
    // Only the argument with no column in it is folded; SUBSTRING of 'abcd' from 2 for 2 then
    // yields 'bc'.
    TExpTreeGuard clone = CheckedClone(tree, record);
    ASSERT_EQ(clone->ArgumentCount(), 3);
    EXPECT_EQ(clone->Arguments[0]->Kind, nkColumn);
    EXPECT_EQ(clone->Arguments[1]->Kind, nkConstant);
    EXPECT_EQ(clone->Arguments[1]->DataType, dtInteger);
    record.SetText("Name", "abcd");
    EXPECT_EQ(EvaluateTyped(clone.get(), &record).Text(), "bc");
  }
  {
    // Qty BETWEEN 2 * 3 AND 10: the bounds become integers; an IN list of
    // floats compared with an integer column becomes integers.
    TExpTreeGuard tree(Predicate(pcBetween, {Col("Qty"), Binary(ocMultiply, IntNode(2), IntNode(3)), IntNode(10)}));
    // 2 * 3 folds to the lower bound 6, and Qty 6 lies within 6 and 10, so the condition holds.
    TExpTreeGuard clone = CheckedClone(tree, record);
    EXPECT_EQ(clone->Arguments[1]->Kind, nkConstant);
    record.SetInt("Qty", 6);
    EXPECT_TRUE(EvaluateTyped(clone.get(), &record).Boolean());
    // The IN list holds 6.0 and 7.5; only the first item's type is checked, and Qty 6 must still
    // match it.
    TExpTreeGuard in(Predicate(pcIn, {Col("Qty"), FloatNode(6.0), FloatNode(7.5)}));
    TExpTreeGuard inClone = CheckedClone(in, record);
    EXPECT_EQ(inClone->Arguments[1]->DataType, dtInteger) << "6.0 is an integer for the column";
    EXPECT_TRUE(EvaluateTyped(inClone.get(), &record).Boolean());
  }
}

// A value the compared type cannot hold keeps its own type, so the clone
// selects what the condition as written selects; a value that converts
// back to itself is folded.
TEST(ExpressionClone, FoldingNeverChangesWhatMatches) {
  // boundType is the type the compared constant must have after cloning; expected is the clone's
  // result; asWritten is the result of the unfolded tree on the same record.
  struct Case {
    const char* name;
    std::function<TExpToken*()> build;
    std::uint8_t boundType;
    std::function<void(TestRecord&)> set;
    bool expected;
    bool asWritten;
  };
  // 6.5 and 6.9 are not whole numbers and stay floats. 10.005 needs three places, more than
  // Price's two, so it stays a float, and 10.01 > 10.005 holds. A noon timestamp stays a timestamp
  // and does not equal a date, while a midnight timestamp folds into a date. Price = 0.1 is the
  // only row where the clone (true) and the tree as written (false) differ.
  const Case cases[] = {
      {"Qty >= 6.5", [] { return Binary(ocGreaterOrEqual, Col("Qty"), FloatNode(6.5)); }, dtFloat,
       [](TestRecord& r) { r.SetInt("Qty", 6); }, false, false},
      {"Qty IN (6.9)", [] { return Predicate(pcIn, {Col("Qty"), FloatNode(6.9)}); }, dtFloat,
       [](TestRecord& r) { r.SetInt("Qty", 6); }, false, false},
      {"Price > 10.005", [] { return Binary(ocGreater, Col("Price"), FloatNode(10.005)); }, dtFloat,
       [](TestRecord& r) { r.SetBcd("Price", "10.01"); }, true, true},
      // The double nearest to 0.1 is not 0.1, so as written the two differ;
      // since it reads back as the same double it is folded into the BCD 0.1.
      {"Price = 0.1", [] { return Binary(ocEqual, Col("Price"), FloatNode(0.1)); }, dtBCD,
       [](TestRecord& r) { r.SetBcd("Price", "0.1"); }, true, false},
      {"Day = noon", [] { return Binary(ocEqual, Col("Day"), StampNode(2004, 2, 29, 12, 0)); }, dtTimestamp,
       [](TestRecord& r) { r.SetInt("Day", DayNumber(2004, 2, 29)); }, false, false},
      {"Day = midnight", [] { return Binary(ocEqual, Col("Day"), StampNode(2004, 2, 29, 0, 0)); }, dtDate,
       [](TestRecord& r) { r.SetInt("Day", DayNumber(2004, 2, 29)); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRecord record = Table();
    // Day is added only here, after Table(), for the date and timestamp rows.
    record.Add("Day", dtDate);
    c.set(record);
    TExpTreeGuard tree(c.build());
    CheckTypes(tree.get(), &record);
    // The input tree is evaluated before cloning, so its result can be set beside the clone's.
    const bool asWritten = EvaluateTyped(tree.get(), &record).Boolean();
    TExpTreeGuard clone(CloneExpression(tree.get(), &record, &TestRecord::Read, {}, 0, 0));
    // For IN, the first list value sits at Arguments[1], after the tested column.
    const TExpToken* bound = clone->Kind == nkPredicate ? clone->Arguments[1] : clone->Right;
    EXPECT_EQ(bound->DataType, c.boundType);
    EXPECT_EQ(EvaluateTyped(clone.get(), &record).Boolean(), c.expected);
    EXPECT_EQ(asWritten, c.asWritten);
  }
}

// NoCase is expected on the root only when the column and every compared value are all wrapped in
// UPPER, whether in =, >, LIKE, IN or BETWEEN. LOWER, a bare 'X', or an IN list with one unwrapped
// item leaves it unset.
TEST(ExpressionClone, CaseMarks) {
  struct Case {
    const char* name;
    std::function<TExpToken*()> build;
    bool noCase;
  };
  auto upperName = [] { return Call(fcUpper, {Col("Name")}); };
  auto lowerName = [] { return Call(fcLower, {Col("Name")}); };
  const Case cases[] = {
      {"UPPER(Name) = UPPER('x')", [&] { return Binary(ocEqual, upperName(), Call(fcUpper, {TextNode("x")})); }, true},
      {"LOWER(Name) = LOWER('x')", [&] { return Binary(ocEqual, lowerName(), Call(fcLower, {TextNode("x")})); }, false},
      {"UPPER(Name) = 'X'", [&] { return Binary(ocEqual, upperName(), TextNode("X")); }, false},
      {"UPPER(Name) > UPPER('x')", [&] { return Binary(ocGreater, upperName(), Call(fcUpper, {TextNode("x")})); },
       true},
      {"UPPER(Name) LIKE UPPER('x%y')",
       [&] { return Predicate(pcLike, {upperName(), Call(fcUpper, {TextNode("x%y")})}); }, true},
      {"UPPER(Name) IN (UPPER('a'), UPPER('b'))",
       [&] { return Predicate(pcIn, {upperName(), Call(fcUpper, {TextNode("a")}), Call(fcUpper, {TextNode("b")})}); },
       true},
      {"UPPER(Name) IN (UPPER('a'), 'B')",
       [&] { return Predicate(pcIn, {upperName(), Call(fcUpper, {TextNode("a")}), TextNode("B")}); }, false},
      {"UPPER(Name) BETWEEN UPPER('a') AND UPPER('b')",
       [&] { return Predicate(pcBetween, {upperName(), Call(fcUpper, {TextNode("a")}), Call(fcUpper, {TextNode("b")})}); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRecord record = Table();
    TExpTreeGuard tree(c.build());
    TExpTreeGuard clone = CheckedClone(tree, record);
    EXPECT_EQ(clone->NoCase, c.noCase);
  }
  // The folded UPPER('x') is the constant 'X'.
  TestRecord record = Table();
  TExpTreeGuard tree(Binary(ocEqual, upperName(), Call(fcUpper, {TextNode("x")})));
  TExpTreeGuard clone = CheckedClone(tree, record);
  EXPECT_EQ(clone->Right->Kind, nkConstant);
  EXPECT_EQ(ConstantText(clone->Right), "X");
}

TEST(ExpressionClone, ErrorsWhileFoldingPassThroughAndLeaveNothing) {
  TestRecord record = Table();
  // Three nested REPLACE calls over a 5000-character string form a column-free operand, and
  // folding it is expected to raise an engine error.
  TExpToken* text = TextNode(std::string(5000, 'a'));
  for (int i = 0; i < 3; ++i) text = Call(fcReplace, {TextNode("a"), TextNode(std::string(250, 'a')), text});
  // The failing operand sits under an AND, so the error must pass out of nested cloning rather
  // than stop at the inner node.
  TExpTreeGuard tree(Binary(ocAnd, Binary(ocEqual, Col("Qty"), IntNode(1)), Binary(ocEqual, Col("Name"), text)));
  CheckTypes(tree.get(), &record);
  // The error comes out of CloneExpression itself; no clone is returned to a guard.
  EXPECT_THROW(CloneExpression(tree.get(), &record, &TestRecord::Read, {}, 0, 0), EMolvexEngineError);
}

TEST(ExpressionClone, LongChainsAndParents) {
  constexpr int kTerms = 10000;
  TestRecord record = Table();
  TExpToken* chain = Binary(ocEqual, Col("Qty"), IntNode(0));
  // Each term compares Qty with i + 0, giving every link a sum to fold; the chain grows on the
  // left, so it is kTerms - 1 OR nodes deep.
  for (int i = 1; i < kTerms; ++i) chain = Binary(ocOr, chain, Binary(ocEqual, Col("Qty"), Binary(ocAdd, IntNode(i), IntNode(0))));
  TExpTreeGuard tree(chain);
  CheckTypes(tree.get(), &record);
  TExpTreeGuard clone;
  // The clone runs inside OnSmallStack, and the left chain of 9999 OR nodes is cloned within it.
  OnSmallStack([&] { clone.Ref() = CloneExpression(tree.get(), &record, &TestRecord::Read, {}, 0, 0); });
  ASSERT_NE(clone.get(), nullptr);
  // Starts at 1 for the root; each step down a left OR adds one. With 9999 OR nodes, 9998 steps
  // give 9999, which is kTerms - 1.
  int links = 1;
  for (const TExpToken* node = clone.get(); node->Left->Kind == nkBinary && node->Left->Code == ocOr;
       node = node->Left, ++links) {
    ASSERT_EQ(node->Left->Parent, node);
    ASSERT_EQ(node->Right->Parent, node);
    // node->Right is the term Qty = i + 0; its right side must have become a constant.
    ASSERT_EQ(node->Right->Right->Kind, nkConstant) << "i + 0 folded";
  }
  EXPECT_EQ(links, kTerms - 1);
  // Qty 9999 matches only the last term added, which is the root's right branch.
  record.SetInt("Qty", kTerms - 1);
  EXPECT_TRUE(EvaluateTyped(clone.get(), &record).Boolean());
}

// ---- ConvertNumericValue and BindExpressionValue ----

TExpToken* Typed(std::uint8_t type, std::uint8_t decimals = 0) {
  // A bare node with a value buffer sized for its type, used as the source or target description
  // in the conversion tests.
  TExpToken* node = NewExpressionNode();
  node->DataType = type;
  node->Decimals = decimals;
  node->SetValueSize(static_cast<std::int32_t>(PhysicalSizeOfType(type, 0)));
  return node;
}

template <typename T>
std::vector<std::uint8_t> Bytes(T value) {
  // A 64-byte buffer, zero past the value, which is large enough for the types passed here.
  std::vector<std::uint8_t> bytes(64, 0);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Parses the text, passes it through a currency value, and rebuilds the BCD with exactly the given
// places, e.g. '3' with 2 places.
std::vector<std::uint8_t> BcdBytes(const char* text, int decimals) {
  std::int64_t currency = 0;
  lumora::TBcd bcd;
  EXPECT_TRUE(lumora::TextToBCD(text, bcd));
  EXPECT_TRUE(lumora::TryBCDToCurrency(bcd, currency));
  lumora::CurrencyToBCD(decimals, bcd, currency);
  return Bytes(bcd);
}

TEST(ExpressionClone, ConvertNumericValue) {
  constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  const std::int32_t leapDay = DayNumber(2004, 2, 29);
  struct Case {
    const char* name;
    std::uint8_t from;
    std::vector<std::uint8_t> value;
    std::uint8_t to;
    std::uint8_t decimals;
    std::vector<std::uint8_t> expected;  // empty: no conversion
  };
  // The rows show narrowing by low-order bits (70000 to smallint gives 70000 - 65536 = 4464, and
  // 2^40 + 5 gives 5), truncation toward zero (-2.7 and -2.99 give -2), saturation (1e30 gives the
  // largeint maximum), and NaN giving 0. 1.03125 at 4 places is a tie and rounds to the even
  // 1.0312. An empty expected value means no conversion.
  const Case cases[] = {
      {"timestamp to date", dtTimestamp, Bytes(TimestampFromParts(leapDay, 43200000)), dtDate, 0, Bytes(leapDay)},
      {"date to timestamp", dtDate, Bytes(leapDay), dtTimestamp, 0, Bytes(TimestampFromParts(leapDay, 0))},
      {"integer to smallint", dtInteger, Bytes(std::int32_t{70000}), dtSmallInt, 0, Bytes(std::int16_t{4464})},
      {"smallint to word", dtSmallInt, Bytes(std::int16_t{-1}), dtWord, 0, Bytes(std::uint16_t{65535})},
      {"float to smallint", dtFloat, Bytes(-2.7), dtSmallInt, 0, Bytes(std::int16_t{-2})},
      {"BCD to integer", dtBCD, BcdBytes("-2.99", 2), dtInteger, 0, Bytes(std::int32_t{-2})},
      {"largeint to integer", dtLargeInt, Bytes((std::int64_t{1} << 40) + 5), dtInteger, 0, Bytes(std::int32_t{5})},
      {"word to integer", dtWord, Bytes(std::uint16_t{65535}), dtInteger, 0, Bytes(std::int32_t{65535})},
      {"smallint to largeint", dtSmallInt, Bytes(std::int16_t{-1}), dtLargeInt, 0, Bytes(std::int64_t{-1})},
      {"float beyond largeint", dtFloat, Bytes(1e30), dtLargeInt, 0, Bytes(kMax64)},
      {"not a number", dtFloat, Bytes(std::numeric_limits<double>::quiet_NaN()), dtInteger, 0, Bytes(std::int32_t{0})},
      {"BCD to float", dtBCD, BcdBytes("2.5", 1), dtFloat, 0, Bytes(2.5)},
      {"integer to float", dtInteger, Bytes(std::int32_t{-3}), dtFloat, 0, Bytes(-3.0)},
      {"integer to BCD", dtInteger, Bytes(std::int32_t{3}), dtBCD, 2, BcdBytes("3", 2)},
      {"float to BCD, half to even", dtFloat, Bytes(1.03125), dtBCD, 4, BcdBytes("1.0312", 4)},
      {"largeint beyond BCD", dtLargeInt, Bytes(kMax64), dtBCD, 2, {}},
      {"string to integer", dtString, Bytes(std::int32_t{0x00003231}), dtInteger, 0, {}},
      {"date to integer", dtDate, Bytes(leapDay), dtInteger, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TExpTreeGuard source(Typed(c.from));
    TExpTreeGuard target(Typed(c.to, c.decimals));
    // Filled with 0xEE so a conversion that reports failure can be shown to have written nothing.
    std::vector<std::uint8_t> output(64, 0xEE);
    const bool converted = ConvertNumericValue(source.get(), c.value.data(), target.get(), output.data());
    if (c.expected.empty()) {
      EXPECT_FALSE(converted);
      EXPECT_EQ(output, std::vector<std::uint8_t>(64, 0xEE)) << "output unchanged";
      continue;
    }
    ASSERT_TRUE(converted);
    // Only the target type's physical size is compared; bytes past it are ignored.
    const std::size_t size = PhysicalSizeOfType(c.to, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(size)),
              std::vector<std::uint8_t>(c.expected.begin(), c.expected.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

TEST(ExpressionClone, BindExpressionValue) {
  TExpTreeGuard price(Typed(dtBCD, 2));
  // The node is marked as a column, so it acts as the BCD column, with 2 places, that values are
  // bound against.
  price->Kind = nkColumn;
  {
    TExpTreeGuard seven(Binary(ocAdd, IntNode(3), IntNode(4)));
    CheckTypes(seven.get());
    // The record and reader are null here; 3 + 4 has no column, so it binds to a BCD 7 with the
    // target's 2 places and size 34.
    TExpTreeGuard bound(BindExpressionValue(price.get(), seven.get(), nullptr, nullptr, 0, 0));
    EXPECT_EQ(bound->Kind, nkConstant);
    EXPECT_EQ(bound->DataType, dtBCD);
    EXPECT_EQ(bound->Decimals, 2);
    EXPECT_EQ(bound->ValueSize, 34);
    EXPECT_EQ(Result(bound.Release()).Bcd(), "7");
  }
  // NULL, strings and values of the target's type stay as evaluated; a
  // pair without conversion too.
  for (TExpToken* value : {NullNode(), TextNode("12"), BcdNode("1.5", 4), BoolNode(true)}) {
    TExpTreeGuard node(value);
    TExpTreeGuard bound(BindExpressionValue(price.get(), node.get(), nullptr, nullptr, 0, 0));
    EXPECT_EQ(bound->DataType, value->DataType) << value->Text;
    EXPECT_EQ(bound->Decimals, value->Decimals);
  }
}

}  // namespace expression_clone_test

namespace expression_clone_test {

// Conditions as users write them, parsed, checked and cloned.
TEST(ExpressionClone, FromText) {
  // value is the compared constant rendered after cloning, with string constants quoted.
  struct Case {
    const char* text;
    TCloneOptions options;
    std::uint8_t kind;
    std::int32_t partialLength;
    bool noCase;
    const char* value;  // the compared constant after cloning
  };
  // The rows show the same rules as the node-built tests, reached through ParseExpression: 'x' ||
  // 'y' under UPPER folds to 'XY' with NoCase set, and 10 + 5 renders as 15.
  const Case cases[] = {
      {"Name = 'Smi*'", {}, nkPartialCompare, 3, false, "'Smi'"},
      {"Name = 'Smi*'", {true, false}, nkPartialCompare, 0, false, "'Smi*'"},
      {"Name = 'Smith'", {false, true}, nkPartialCompare, 0, true, "'Smith'"},
      {"Name LIKE 'abc%%'", {}, nkPartialCompare, 3, false, "'abc'"},
      {"UPPER(Name) = UPPER('x' || 'y')", {}, nkBinary, 0, true, "'XY'"},
      {"Price > 10 + 5", {}, nkBinary, 0, false, "15"},
      {"Qty = 2 * 3", {}, nkBinary, 0, false, "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestRecord record = Table();
    TExpTreeGuard tree(ParseExpression(c.text));
    TExpTreeGuard clone = CheckedClone(tree, record, c.options);
    EXPECT_EQ(clone->Kind, c.kind);
    EXPECT_EQ(clone->PartialLength, c.partialLength);
    EXPECT_EQ(clone->NoCase, c.noCase);
    ASSERT_NE(clone->Right, nullptr);
    EXPECT_EQ(clone->Right->Kind, nkConstant);
    // The compared constant is passed to Result through CopyExpressionTree rather than taken out
    // of the clone itself.
    EXPECT_EQ(RenderValue(Result(CopyExpressionTree(clone->Right))), c.value);
  }
}

}  // namespace expression_clone_test
