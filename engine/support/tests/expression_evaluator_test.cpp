// The evaluator's operators, NULL rules, dispatch and converted
// assignment, on trees built as the parser builds them and typed by the
// type check.

#include "engine/support/expression_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/tests/expression_evaluator_helpers.h"
#include "platform/data/bcd.h"

namespace expression_evaluator_test {

using namespace molvex;
using namespace lumora::testing;

// Passed as the language id where a test needs a real collation. Language 0, the default of
// Evaluate and EvaluateTyped, gives the byte order that the 'B' < 'a' case below relies on.
constexpr std::uint16_t kEnglish = 0x0409;

// A record with a column of each kind the NULL rules care about; every
// column starts NULL.
TestRecord NullRecord() {
  // Field numbers follow the order of the Add calls: i is 1 and b is 5. The string columns have
  // size 21, which counts the NUL, so each holds up to 20 bytes of text.
  TestRecord r;
  r.Add("i", dtInteger);
  r.Add("j", dtInteger);
  r.Add("s", dtString, 21);
  r.Add("t", dtString, 21);
  r.Add("b", dtBoolean);
  return r;
}

// build makes the tree only inside the loop, where a TExpTreeGuard takes it at once. No pool node
// therefore lives unowned in the case table, and each case gets its own tree.
struct BooleanCase {
  const char* name;
  std::function<TExpToken*()> build;
  bool expected;
};

// These are not SQL's three-valued rules: a NULL equals a NULL, and NULL = 5 is false. A NULL
// integer is neither above nor below 5, yet a NULL string sorts below 'abc'. LIKE, IN and BETWEEN
// on NULL are false and their NOT forms true, except that IN matches a NULL in its list.
TEST(ExpressionEvaluator, NullRules) {
  const BooleanCase cases[] = {
      {"NULL = NULL", [] { return Binary(ocEqual, Col("i"), Col("j")); }, true},
      {"NULL <> NULL", [] { return Binary(ocNotEqual, Col("i"), Col("j")); }, false},
      {"5 = NULL", [] { return Binary(ocEqual, IntNode(5), Col("i")); }, false},
      {"5 <> NULL", [] { return Binary(ocNotEqual, IntNode(5), Col("i")); }, true},
      {"x = NULL constant", [] { return Binary(ocEqual, Col("i"), NullNode()); }, true},
      {"5 > NULL", [] { return Binary(ocGreater, IntNode(5), Col("i")); }, false},
      {"5 < NULL", [] { return Binary(ocLess, IntNode(5), Col("i")); }, false},
      {"NULL >= NULL", [] { return Binary(ocGreaterOrEqual, Col("i"), Col("j")); }, true},
      {"NULL <= NULL", [] { return Binary(ocLessOrEqual, Col("i"), Col("j")); }, true},
      {"NULL > NULL", [] { return Binary(ocGreater, Col("i"), Col("j")); }, false},
      {"'abc' > NULL string", [] { return Binary(ocGreater, TextNode("abc"), Col("s")); }, true},
      {"NULL string < 'abc'", [] { return Binary(ocLess, Col("s"), TextNode("abc")); }, true},
      {"NULL string >= NULL string", [] { return Binary(ocGreaterOrEqual, Col("s"), Col("t")); }, true},
      {"'abc' = NULL string", [] { return Binary(ocEqual, TextNode("abc"), Col("s")); }, false},
      {"NOT NULL", [] { return Unary(ocNot, Col("b")); }, true},
      {"IS NULL", [] { return Unary(ocIsNull, Col("b")); }, true},
      {"IS NOT NULL", [] { return Unary(ocIsNotNull, Col("b")); }, false},
      {"NULL AND True", [] { return Binary(ocAnd, Col("b"), BoolNode(true)); }, false},
      {"NULL OR True", [] { return Binary(ocOr, Col("b"), BoolNode(true)); }, true},
      {"NULL LIKE '%'", [] { return Predicate(pcLike, {Col("s"), TextNode("%")}); }, false},
      {"NULL NOT LIKE 'x'", [] { return Predicate(pcNotLike, {Col("s"), TextNode("x")}); }, true},
      {"NULL IN (1, 2)", [] { return Predicate(pcIn, {Col("i"), IntNode(1), IntNode(2)}); }, false},
      {"NULL NOT IN (1, 2)", [] { return Predicate(pcNotIn, {Col("i"), IntNode(1), IntNode(2)}); }, true},
      {"NULL IN (1, NULL)", [] { return Predicate(pcIn, {Col("i"), IntNode(1), NullNode()}); }, true},
      {"NULL BETWEEN 1 AND 2", [] { return Predicate(pcBetween, {Col("i"), IntNode(1), IntNode(2)}); }, false},
      {"NULL NOT BETWEEN 1 AND 2",
       [] { return Predicate(pcNotBetween, {Col("i"), IntNode(1), IntNode(2)}); }, true},
  };
  // Each case gets a new record, so no value or read count carries over from the case before.
  for (const BooleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestRecord record = NullRecord();
    TExpTreeGuard tree(c.build());
    Result result = Evaluate(tree, &record);
    // Each case, even one with only NULL operands, must yield a definite Boolean, never a NULL.
    EXPECT_FALSE(result.IsNull());
    EXPECT_EQ(result.Boolean(), c.expected);
  }
}

// A reader may leave bytes in the buffer of a NULL: they mean nothing.
TEST(ExpressionEvaluator, ANullBooleanIsFalseWhateverItsBuffer) {
  // The value and isNull are set directly because the setters would clear NULL. The nonzero byte
  // left in the buffer is what the evaluator must ignore.
  TestRecord record;
  record.Add("b", dtBoolean);
  record.Find("b").value = {1, 0};
  record.Find("b").isNull = true;
  // In IF(b, 1, 2), a NULL condition acts as false and picks 2, so comparing the IF with 2 yields
  // True.
  const BooleanCase cases[] = {
      {"NOT b", [] { return Unary(ocNot, Col("b")); }, true},
      {"b OR False", [] { return Binary(ocOr, Col("b"), BoolNode(false)); }, false},
      {"IF(b, ...)", [] { return Binary(ocEqual, Call(fcIf, {Col("b"), IntNode(1), IntNode(2)}), IntNode(2)); }, true},
  };
  for (const BooleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    TExpTreeGuard tree(c.build());
    EXPECT_EQ(Evaluate(tree, &record).Boolean(), c.expected);
  }
}

// ocAdd on strings joins them, and a NULL text counts as empty. 'abc' + NULL is therefore 'abc'.
// NULL + NULL gives empty text, and that result is NULL.
TEST(ExpressionEvaluator, NullOperandsOfArithmeticAndConcatenation) {
  TestRecord record = NullRecord();
  {
    TExpTreeGuard tree(Binary(ocAdd, TextNode("abc"), Col("s")));
    Result r = Evaluate(tree, &record);
    EXPECT_FALSE(r.IsNull());
    EXPECT_EQ(r.Text(), "abc");
  }
  {
    TExpTreeGuard tree(Binary(ocAdd, Col("s"), Col("t")));
    EXPECT_TRUE(Evaluate(tree, &record).IsNull()) << "an empty text is NULL";
  }
  // Each lambda is wrapped in std::function so the initializer list has one element type.
  for (auto build : {std::function<TExpToken*()>([] { return Binary(ocAdd, IntNode(1), NullNode()); }),
                     std::function<TExpToken*()>([] { return Binary(ocMultiply, Col("i"), IntNode(3)); }),
                     std::function<TExpToken*()>([] { return Unary(ocNegate, Col("i")); })}) {
    TExpTreeGuard tree(build());
    Result r = Evaluate(tree, &record);
    EXPECT_TRUE(r.IsNull());
    // Int32 reads the value bytes whatever IsNull says, so this checks the buffer of a NULL result
    // as well as its flag.
    EXPECT_EQ(r.Int32(), 0) << "a NULL result's buffer is zero-filled";
  }
}

TEST(ExpressionEvaluator, DivisionGivesFloatsAndNullForZero) {
  {
    // Integer division is not truncated: 7 / 2 gives the float 3.5, not 3.
    TExpTreeGuard tree(Binary(ocDivide, IntNode(7), IntNode(2)));
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, dtFloat);
    EXPECT_DOUBLE_EQ(r.Float(), 3.5);
  }
  // The three zero constants are built before the loop, and the tree of each iteration adopts one.
  // A zero divisor of any numeric type gives NULL, not an error or an infinity.
  for (TExpToken* zero : {IntNode(0), FloatNode(0.0), BcdNode("0", 2)}) {
    TExpTreeGuard tree(Binary(ocDivide, IntNode(10), zero));
    // zero->Text is read while this iteration's tree still owns the node.
    EXPECT_TRUE(Evaluate(tree).IsNull()) << zero->Text;
  }
}

// Integers wrap in their width without signed overflow (UBSan watches).
TEST(ExpressionEvaluator, IntegerArithmeticWraps) {
  constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    std::function<TExpToken*()> build;
    std::uint8_t type;
    std::int64_t expected;
  };
  // Worked wraps: 2147483647 + 1 gives -2147483648. 65536 * 65536 = 2^32 keeps only its low 32
  // bits, which are 0. Negating the minimum gives it back, since 2^31 does not fit. int + largeint
  // widens first, so 2147483647 + 1 stays 2147483648.
  const Case cases[] = {
      {"max + 1", [] { return Binary(ocAdd, IntNode(kMax32), IntNode(1)); }, dtInteger, kMin32},
      {"min - 1", [] { return Binary(ocSubtract, IntNode(kMin32), IntNode(1)); }, dtInteger, kMax32},
      {"65536 * 65536", [] { return Binary(ocMultiply, IntNode(65536), IntNode(65536)); }, dtInteger, 0},
      {"-(min)", [] { return Unary(ocNegate, IntNode(kMin32)); }, dtInteger, kMin32},
      {"largeint max + 1", [] { return Binary(ocAdd, LargeNode(kMax64), IntNode(1)); }, dtLargeInt, kMin64},
      {"largeint * int", [] { return Binary(ocMultiply, LargeNode(kMin64), IntNode(-1)); }, dtLargeInt, kMin64},
      {"-(largeint min)", [] { return Unary(ocNegate, LargeNode(kMin64)); }, dtLargeInt, kMin64},
      {"int + largeint", [] { return Binary(ocAdd, IntNode(kMax32), LargeNode(1)); }, dtLargeInt,
       std::int64_t{kMax32} + 1},
      {"ABS(min)", [] { return Call(fcAbs, {IntNode(kMin32)}); }, dtInteger, kMin32},
      {"ABS(-5)", [] { return Call(fcAbs, {IntNode(-5)}); }, dtInteger, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TExpTreeGuard tree(c.build());
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, c.type);
    // Integer reads the result by its data type, so it checks both the width and the value.
    EXPECT_EQ(r.Integer(), c.expected);
  }
}

// smallint and word widen (word without sign) before they meet.
TEST(ExpressionEvaluator, SmallIntegersWidenByTheirSign) {
  TestRecord record;
  record.Add("s", dtSmallInt);
  record.Add("w", dtWord);
  // s holds -1 and w holds 65535 (0xFFFF). If w were widened with a sign it would read -1, the sum
  // would be -2 and w > s would fail. Widened without a sign, the sum is 65534.
  record.SetInt("s", -1).SetInt("w", 65535);
  {
    TExpTreeGuard tree(Binary(ocAdd, Col("s"), Col("w")));
    Result r = Evaluate(tree, &record);
    EXPECT_EQ(r->DataType, dtInteger);
    EXPECT_EQ(r.Integer(), 65534);
  }
  {
    TExpTreeGuard tree(Binary(ocGreater, Col("w"), Col("s")));
    EXPECT_TRUE(Evaluate(tree, &record).Boolean());
  }
  // Negating -32768 does not fit 16 bits. The result keeps dtSmallInt and wraps back to -32768.
  record.SetInt("s", -32768);
  {
    TExpTreeGuard tree(Unary(ocNegate, Col("s")));
    Result r = Evaluate(tree, &record);
    EXPECT_EQ(r->DataType, dtSmallInt);
    EXPECT_EQ(r.Integer(), -32768);
  }
}

TEST(ExpressionEvaluator, BcdComputesOnCurrencyValues) {
  struct Case {
    const char* name;
    std::function<TExpToken*()> build;
    std::string expected;
    std::uint8_t decimals;
  };
  // With an integer operand, the result keeps the BCD's places. Divisions round at the last place:
  // 2 / 3 at 4 places is 0.6667, and 1 / 0.0003 is 3333.3333. For the places-of-the-left case, 1.5
  // * 1.2345 = 1.85175 is rounded to one place, 1.9.
  const Case cases[] = {
      {"1.5 + 2", [] { return Binary(ocAdd, BcdNode("1.5", 2), IntNode(2)); }, "3.5", 2},
      {"2 - 1.25", [] { return Binary(ocSubtract, IntNode(2), BcdNode("1.25", 2)); }, "0.75", 2},
      {"1.25 * 3", [] { return Binary(ocMultiply, BcdNode("1.25", 2), IntNode(3)); }, "3.75", 2},
      // 0.0003 * 0.5 = 0.00015: rounded to the nearest currency unit.
      {"BCD * BCD rounds", [] { return Binary(ocMultiply, BcdNode("0.0003", 4), BcdNode("0.5", 4)); }, "0.0002", 4},
      {"1 / 3.0", [] { return Binary(ocDivide, IntNode(1), BcdNode("3", 4)); }, "0.3333", 4},
      {"2 / 3.0", [] { return Binary(ocDivide, IntNode(2), BcdNode("3", 4)); }, "0.6667", 4},
      {"10 / 4 (BCD / int)", [] { return Binary(ocDivide, BcdNode("10", 4), IntNode(4)); }, "2.5", 4},
      {"1 / 0.0003", [] { return Binary(ocDivide, BcdNode("1", 4), BcdNode("0.0003", 4)); }, "3333.3333", 4},
      // The left operand's places when both are BCD.
      {"places of the left", [] { return Binary(ocMultiply, BcdNode("1.5", 1), BcdNode("1.2345", 4)); }, "1.9", 1},
      {"-(1.5)", [] { return Unary(ocNegate, BcdNode("1.5", 2)); }, "-1.5", 2},
      {"ABS(-1.5)", [] { return Call(fcAbs, {BcdNode("-1.5", 2)}); }, "1.5", 2},
      // A product far beyond 64-bit currency values is computed exactly in
      // 128 bits before its rounding.
      {"large product", [] { return Binary(ocMultiply, BcdNode("900000000000", 0), BcdNode("0.5", 4)); },
       "450000000000", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TExpTreeGuard tree(c.build());
    Result r = Evaluate(tree);
    ASSERT_FALSE(r.IsNull());
    EXPECT_EQ(r.Bcd(), c.expected);
    lumora::TBcd bcd;
    // The places are read from the raw result bytes, which are copied out of the byte buffer
    // rather than cast in place.
    std::memcpy(&bcd, r->Value, sizeof bcd);
    EXPECT_EQ(lumora::BcdPlaces(bcd), c.decimals);
  }
  // A result past the currency range has no value.
  TExpTreeGuard tree(Binary(ocMultiply, BcdNode("900000000000000", 0), IntNode(1000000)));
  // 900000000000000 * 1000000 = 9 * 10^20, so the result is NULL rather than a wrapped value.
  EXPECT_TRUE(Evaluate(tree).IsNull());
  // Float with BCD is a float.
  TExpTreeGuard mixed(Binary(ocMultiply, FloatNode(0.5), BcdNode("3", 2)));
  // 0.5 * 3.00 gives 1.5 as a dtFloat, not a BCD.
  Result r = Evaluate(mixed);
  EXPECT_EQ(r->DataType, dtFloat);
  EXPECT_DOUBLE_EQ(r.Float(), 1.5);
}

TEST(ExpressionEvaluator, ComparisonsByTypePair) {
  TestRecord record;
  record.Add("w", dtWord);
  record.Add("l", dtLargeInt);
  record.Add("y", dtBytes, 3);
  record.Add("z", dtBytes, 3);
  // 40000 read as a signed 16-bit value would be -25536 and fail w > -1. 2^40 = 1099511627776
  // exceeds 2147483647 only if compared in 64 bits.
  record.SetInt("w", 40000).SetInt("l", std::int64_t{1} << 40);
  record.Find("y").value = {1, 2, 3};
  // There is no setter for bytes, so the flag is cleared by hand after the value is written.
  record.Find("y").isNull = false;
  record.Find("z").value = {1, 2, 4};
  record.Find("z").isNull = false;
  // Mixed pairs are compared by value, not by bytes. 2.5 at 1 place equals 2.50 at 4, and a date
  // equals the timestamp of its midnight. One millisecond later, the timestamp is greater.
  const BooleanCase cases[] = {
      {"word > smallint-sized int", [] { return Binary(ocGreater, Col("w"), IntNode(-1)); }, true},
      {"largeint > int", [] { return Binary(ocGreater, Col("l"), IntNode(2147483647)); }, true},
      {"int = float", [] { return Binary(ocEqual, IntNode(3), FloatNode(3.0)); }, true},
      {"float < int", [] { return Binary(ocLess, FloatNode(2.5), IntNode(3)); }, true},
      {"BCD = int", [] { return Binary(ocEqual, BcdNode("3", 2), IntNode(3)); }, true},
      {"BCD < float", [] { return Binary(ocLess, BcdNode("2.5", 2), FloatNode(2.5001)); }, true},
      {"float > BCD", [] { return Binary(ocGreater, FloatNode(2.6), BcdNode("2.5", 2)); }, true},
      {"BCD = BCD of other places", [] { return Binary(ocEqual, BcdNode("2.5", 1), BcdNode("2.50", 4)); }, true},
      {"date = its midnight", [] { return Binary(ocEqual, DateNode(2004, 2, 29), StampNode(2004, 2, 29, 0, 0)); },
       true},
      {"date < later stamp", [] { return Binary(ocLess, DateNode(2004, 2, 29), StampNode(2004, 2, 29, 0, 0, 0, 1)); },
       true},
      {"stamp > date", [] { return Binary(ocGreater, StampNode(2004, 2, 29, 12, 0), DateNode(2004, 2, 29)); },
       true},
      {"time < time", [] { return Binary(ocLess, TimeNode(9, 0), TimeNode(17, 30)); }, true},
      {"date <> date", [] { return Binary(ocNotEqual, DateNode(2004, 2, 29), DateNode(2004, 3, 1)); }, true},
      {"True = True", [] { return Binary(ocEqual, BoolNode(true), BoolNode(true)); }, true},
      {"True <> False", [] { return Binary(ocNotEqual, BoolNode(true), BoolNode(false)); }, true},
      {"bytes = bytes", [] { return Binary(ocEqual, Col("y"), Col("y")); }, true},
      {"bytes <> bytes", [] { return Binary(ocNotEqual, Col("y"), Col("z")); }, true},
      {"'a' = 'a'", [] { return Binary(ocEqual, TextNode("a"), TextNode("a")); }, true},
      {"case counts", [] { return Binary(ocEqual, TextNode("a"), TextNode("A")); }, false},
      {"'B' < 'a' in byte order", [] { return Binary(ocLess, TextNode("B"), TextNode("a")); }, true},
  };
  for (const BooleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    TExpTreeGuard tree(c.build());
    EXPECT_EQ(Evaluate(tree, &record).Boolean(), c.expected);
  }
}

TEST(ExpressionEvaluator, StringsCompareInTheLanguagesCollation) {
  {
    // Under kEnglish, 'a' sorts before 'B', the reverse of the byte order in the test above.
    TExpTreeGuard tree(Binary(ocLess, TextNode("a"), TextNode("B")));
    EXPECT_TRUE(Evaluate(tree, nullptr, kEnglish).Boolean());
  }
  {
    // Accents are ignored, case is not.
    TExpTreeGuard tree(Binary(ocEqual, TextNode("résumé"), TextNode("resume")));
    EXPECT_TRUE(Evaluate(tree, nullptr, kEnglish).Boolean());
  }
  {
    TExpTreeGuard tree(Binary(ocEqual, TextNode("Resume"), TextNode("resume")));
    // Case still separates strings that differ only by case under this collation.
    EXPECT_FALSE(Evaluate(tree, nullptr, kEnglish).Boolean());
  }
}

TEST(ExpressionEvaluator, DateAndTimeArithmetic) {
  const std::int32_t leapDay = DayNumber(2004, 2, 29);
  // 12:34:56.789 in milliseconds of the day: (754 * 60 + 56) * 1000 + 789 = 45296789.
  const std::int32_t noonPlusOne = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;
  {
    // The year from 2003-03-01 spans 2004-02-29, so the difference is 366 days, as an integer.
    TExpTreeGuard tree(Binary(ocSubtract, DateNode(2004, 3, 1), DateNode(2003, 3, 1)));
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, dtInteger);
    EXPECT_EQ(r.Integer(), 366);
  }
  {
    // int + date is a date in either operand order; 2004-02-28 plus 1 is the leap day.
    TExpTreeGuard tree(Binary(ocAdd, IntNode(1), DateNode(2004, 2, 28)));
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, dtDate);
    EXPECT_EQ(r.Integer(), leapDay);
  }
  {
    TExpTreeGuard tree(Binary(ocSubtract, DateNode(2004, 3, 1), IntNode(1)));
    EXPECT_EQ(Evaluate(tree).Integer(), leapDay);
  }
  {
    TExpTreeGuard tree(Binary(ocAdd, StampNode(2004, 2, 28, 12, 34, 56, 789), IntNode(1)));
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, dtTimestamp);
    EXPECT_DOUBLE_EQ(r.Float(), TimestampFromParts(leapDay, noonPlusOne)) << "the time of day is kept";
  }
  {
    TExpTreeGuard tree(Binary(ocSubtract, StampNode(2004, 3, 1, 12, 34, 56, 789), IntNode(1)));
    EXPECT_DOUBLE_EQ(Evaluate(tree).Float(), TimestampFromParts(leapDay, noonPlusOne));
  }
  {
    // stamp - stamp is a float of milliseconds: one day and one second is 86400000 + 1000 =
    // 86401000.
    TExpTreeGuard tree(Binary(ocSubtract, StampNode(2004, 3, 1, 0, 0, 1), StampNode(2004, 2, 29, 0, 0)));
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, dtFloat);
    EXPECT_DOUBLE_EQ(r.Float(), 86401000.0) << "milliseconds";
  }
  {
    TExpTreeGuard tree(Binary(ocSubtract, StampNode(2004, 3, 1, 23, 0), DateNode(2004, 2, 29)));
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, dtInteger);
    EXPECT_EQ(r.Integer(), 1) << "the time of day is ignored";
  }
  {
    // stamp - time gives integer milliseconds. Only the stamp's time of day, 2 s, meets the 1 s,
    // which leaves 1000.
    TExpTreeGuard tree(Binary(ocSubtract, StampNode(2004, 3, 1, 0, 0, 2), TimeNode(0, 0, 1)));
    EXPECT_EQ(Evaluate(tree).Integer(), 1000);
  }
  {
    TExpTreeGuard tree(Binary(ocSubtract, TimeNode(0, 0, 1), TimeNode(0, 0, 3)));
    EXPECT_EQ(Evaluate(tree).Integer(), -2000);
  }
  {
    // Time arithmetic does not wrap at midnight.
    TExpTreeGuard tree(Binary(ocAdd, TimeNode(23, 59, 59), IntNode(2000)));
    Result r = Evaluate(tree);
    EXPECT_EQ(r->DataType, dtTime);
    EXPECT_EQ(r.Integer(), 86401000);
  }
}

// In a AND b the right operand goes first; a is read only when b does not
// decide. The counting column reader shows which operands were evaluated.
TEST(ExpressionEvaluator, AndOrSkipTheLeftOperandWhenTheRightDecides) {
  struct Case {
    std::uint8_t code;
    bool right;
    int leftReads;
    bool expected;
  };
  // Rows list code, b, the reads of a, and the result. AND with b false, or OR with b true, is
  // decided by b alone, so a is never read. Otherwise a = 1 is evaluated once.
  const Case cases[] = {
      {ocAnd, false, 0, false},
      {ocAnd, true, 1, true},
      {ocOr, true, 0, true},
      {ocOr, false, 1, true},
  };
  for (const Case& c : cases) {
    TestRecord record;
    record.Add("a", dtInteger);
    record.Add("b", dtBoolean);
    // SetInt also writes a boolean column, as 1 or 0 in its width.
    record.SetInt("a", 1).SetInt("b", c.right ? 1 : 0);
    // The left operand compares a column rather than being a plain column, so whether it ran shows
    // up as a read of a.
    TExpTreeGuard tree(Binary(c.code, Binary(ocEqual, Col("a"), IntNode(1)), Col("b")));
    Result r = Evaluate(tree, &record);
    EXPECT_EQ(r.Boolean(), c.expected);
    EXPECT_EQ(record.Find("a").reads, c.leftReads);
    EXPECT_EQ(record.Find("b").reads, 1);
  }
}

// Chains to the left as long as a text can make them are evaluated
// without a deep stack, in the order nesting would evaluate them.
TEST(ExpressionEvaluator, LongChainsNeedNoDeepStack) {
  constexpr int kTerms = 10000;
  TestRecord record;
  record.Add("x", dtInteger);
  record.SetInt("x", 7);
  TExpToken* sum = IntNode(1);
  // Each Binary takes the chain so far as its left operand: ((1 + 1) + 1) + ..., 10000 ones deep,
  // totalling 10000.
  for (int i = 1; i < kTerms; ++i) sum = Binary(ocAdd, sum, IntNode(1));
  TExpTreeGuard sumTree(sum);
  // The type checks run here, on the normal stack; only the evaluations go onto the small stack.
  CheckTypes(sumTree.get());
  // x = 0 OR x = 1 OR ... OR x = 7 OR ...: the last terms come first and
  // the first match from the right ends the walk.
  TExpToken* any = Binary(ocEqual, Col("x"), IntNode(0));
  // The right-first walk tests x = 9999, 9998, ... down to x = 7, where it stops. That is 9999 - 7
  // + 1 = 9993 reads of x, which is kTerms - 7.
  for (int i = 1; i < kTerms; ++i) any = Binary(ocOr, any, Binary(ocEqual, Col("x"), IntNode(i)));
  TExpTreeGuard anyTree(any);
  CheckTypes(anyTree.get(), &record);

  std::int64_t total = 0;
  bool found = false;
  // Results are captured by reference and checked after the thread ends.
  OnSmallStack([&] {
    total = EvaluateTyped(sumTree.get()).Integer();
    found = EvaluateTyped(anyTree.get(), &record).Boolean();
  });
  EXPECT_EQ(total, kTerms);
  EXPECT_TRUE(found);
  EXPECT_EQ(record.Find("x").reads, kTerms - 7);
}

TEST(ExpressionEvaluator, ResultNodesAreFreshConstants) {
  TestRecord record;
  record.Add("n", dtInteger);
  record.SetInt("n", 41);
  TExpTreeGuard tree(Binary(ocAdd, Col("n"), IntNode(1)));
  // The type check runs separately so the tree can be inspected after EvaluateTyped.
  CheckTypes(tree.get(), &record);
  // 41 + 1 comes back as a new constant node with no children. The tree is left as it was, with no
  // folding in place.
  Result r = EvaluateTyped(tree.get(), &record);
  EXPECT_EQ(r->Kind, nkConstant);
  EXPECT_EQ(r->Left, nullptr);
  EXPECT_EQ(r->Right, nullptr);
  EXPECT_TRUE(r->Arguments.empty());
  EXPECT_EQ(r.Integer(), 42);
  // The tree is only read.
  EXPECT_EQ(tree->Kind, nkBinary);
  EXPECT_EQ(tree->Left->Kind, nkColumn);
}

TEST(ExpressionEvaluator, ColumnsNeedACallbackOrABoundValue) {
  TestRecord record;
  record.Add("Name", dtString, 21);
  TExpTreeGuard tree(Binary(ocEqual, Col("Name"), TextNode("x")));
  CheckTypes(tree.get(), &record);
  try {
    // Without a record there is no column reader, and an unbound column raises the engine error
    // shown below.
    Result r = EvaluateTyped(tree.get(), nullptr);
    FAIL() << "no error";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_SQLPARSE);
    EXPECT_STREQ(e.what(), "Molvex Engine Error # 11949 SQL error - Internal error: Column 'Name' specified illegally");
  }
  // A string constant bound to a column keeps its value without a reader.
  tree->Left->BoundValue = true;
  // The size 2 counts the NUL of "x", as column sizes do in TestColumn.
  tree->Left->SetValueSize(2);
  std::memcpy(tree->Left->Value, "x", 2);
  EXPECT_TRUE(EvaluateTyped(tree.get(), nullptr).Boolean());
}

// Errors from a column reader pass through, and every node taken on the
// way goes back to the pool (LeakSanitizer would see one that did not).
TEST(ExpressionEvaluator, ErrorsPassThroughAndGiveNodesBack) {
  TExpTreeGuard tree(Binary(ocAdd, Binary(ocAdd, IntNode(1), IntNode(2)), Col("x")));
  // Without CheckTypes, the column node gets its field number, type and 4-byte size by hand. The
  // capture-free lambda below converts to the reader's plain function type.
  tree->Right->FieldNumber = 1;
  tree->Right->DataType = dtInteger;
  tree->Right->SetValueSize(4);
  auto failing = [](void*, const std::uint8_t*, TExpToken*) { throw std::runtime_error("reader failed"); };
  // The exception from the reader must reach the caller unchanged; no engine error is put in its
  // place.
  EXPECT_THROW(EvaluateExpression(tree.get(), nullptr, nullptr, failing, 0, 0), std::runtime_error);
}

TEST(ExpressionEvaluator, PartialComparisons) {
  struct Case {
    const char* left;
    const char* right;
    std::int32_t length;
    bool noCase;
    bool equal;
  };
  // Fields are left, right, length compared, NoCase and expected equality. A length of 0 compares
  // whole strings, so "Smith" and "Smi" then differ. NoCase lets "GRÜ" match "Grü" past ASCII.
  const Case cases[] = {
      {"Smith", "Smi", 3, false, true},   {"Smith", "Smx", 3, false, false}, {"Smith", "smi", 3, false, false},
      {"Smith", "smi", 3, true, true},    {"Smith", "Smith", 0, false, true}, {"Smith", "Smi", 0, false, false},
      {"Grüße", "GRÜ", 3, true, true},    {"Grüße", "Grü", 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " / " + c.right);
    TExpTreeGuard tree(Binary(ocEqual, TextNode(c.left), TextNode(c.right)));
    CheckTypes(tree.get());
    // The partial form is set on the typed tree, changing Kind while keeping the operands and
    // their types.
    tree->Kind = nkPartialCompare;
    tree->PartialLength = c.length;
    tree->NoCase = c.noCase;
    EXPECT_EQ(EvaluateTyped(tree.get(), nullptr, kEnglish).Boolean(), c.equal);
    // The same node with ocNotEqual must give exactly the opposite answer.
    tree->Code = ocNotEqual;
    EXPECT_EQ(EvaluateTyped(tree.get(), nullptr, kEnglish).Boolean(), !c.equal);
  }
  // NULLs as for = and <>.
  TestRecord record = NullRecord();
  TExpTreeGuard tree(Binary(ocEqual, Col("s"), TextNode("abc")));
  CheckTypes(tree.get(), &record);
  tree->Kind = nkPartialCompare;
  tree->PartialLength = 3;
  // A NULL column against 'abc' is unequal. Once the constant is also made NULL, the two NULLs are
  // equal.
  EXPECT_FALSE(EvaluateTyped(tree.get(), &record).Boolean());
  tree->Right->IsNull = true;
  EXPECT_TRUE(EvaluateTyped(tree.get(), &record).Boolean());
}

TEST(ExpressionEvaluator, AssignConvertedValue) {
  // Each node is made straight from the pool with a type and size, and is owned by the guard
  // returned.
  auto node = [](std::uint8_t type, std::int32_t size) {
    TExpToken* n = NewExpressionNode();
    n->DataType = type;
    n->SetValueSize(size);
    return TExpTreeGuard(n);
  };
  {
    // A NULL source makes the target NULL and changes nothing else.
    TExpTreeGuard target = node(dtInteger, 4);
    TExpTreeGuard source = node(dtString, 5);
    source->IsNull = true;
    AssignConvertedValue(target.get(), source.get());
    EXPECT_TRUE(target->IsNull);
    EXPECT_EQ(target->DataType, dtInteger);
  }
  {
    TExpTreeGuard target = node(dtInteger, 4);
    TExpTreeGuard source(TextNode("123"));
    AssignConvertedValue(target.get(), source.get());
    EXPECT_FALSE(target->IsNull);
    std::int32_t v;
    std::memcpy(&v, target->Value, 4);
    EXPECT_EQ(v, 123);
    // A failed conversion: NULL and a zero buffer, no error.
    TExpTreeGuard bad(TextNode("abc"));
    // target still holds 123 from the step above, so the zero check shows that the old value is
    // cleared.
    AssignConvertedValue(target.get(), bad.get());
    EXPECT_TRUE(target->IsNull);
    std::memcpy(&v, target->Value, 4);
    EXPECT_EQ(v, 0);
  }
  {
    // A size wider than a string column (300, as a concatenation declares
    // it) is a bound: a 400-byte text comes whole, not cut at the 250
    // bytes of a column. Within a column's width it is cut at a
    // character, nothing past the buffer touched.
    std::string text;
    while (text.size() < 400) text += "ü";  // two bytes each
    // 200 two-byte characters make 400 bytes; with the NUL, ValueSize is 401.
    TExpTreeGuard target = node(dtString, 300);
    TExpTreeGuard source(TextNode(text));
    AssignConvertedValue(target.get(), source.get());
    ASSERT_FALSE(target->IsNull);
    EXPECT_EQ(target->ValueSize, 401);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target->Value)), text);
    // 251 leaves 250 bytes, exactly 125 whole characters, and the NUL goes at byte 250.
    TExpTreeGuard column = node(dtString, 251);
    AssignConvertedValue(column.get(), source.get());
    EXPECT_EQ(column->ValueSize, 251);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(column->Value)), text.substr(0, 250));
    EXPECT_EQ(column->Value[250], 0);
  }
  {
    TExpTreeGuard target = node(dtString, 4);  // three bytes and the NUL
    TExpTreeGuard source(TextNode("aüb"));
    AssignConvertedValue(target.get(), source.get());
    // "aüb" needs 4 bytes and a NUL. With room for 3 bytes, the cut keeps 'a' and the whole
    // two-byte character.
    EXPECT_STREQ(reinterpret_cast<const char*>(target->Value), "aü");
  }
  {
    // A declared size beyond the target's buffer, as the type check writes
    // it for IF(c THEN '' ELSE '[Name]: ' + a 250-byte field + '...'): the
    // buffer grows to the size, nothing is written past it.
    TExpTreeGuard target = node(dtString, 1);
    // The declared size is set to three times the buffer's capacity, so the write must first grow
    // the buffer.
    target->ValueSize = 3 * target->ValueCapacity;
    TExpTreeGuard source(TextNode("[Name]: short"));
    AssignConvertedValue(target.get(), source.get());
    EXPECT_GE(target->ValueCapacity, target->ValueSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(target->Value), "[Name]: short");
  }
  {
    // A memo into a string: as much as fits, cut at a character.
    TExpTreeGuard target = node(dtString, 3);
    TExpTreeGuard source = node(dtBlob, 5);
    source->SubType = stMemo;
    std::memcpy(source->Value, "a\xC3\xBC" "b", 5);
    // With room for two bytes and the NUL, only 'a' fits, since the next character would not fit
    // whole.
    AssignConvertedValue(target.get(), source.get());
    EXPECT_STREQ(reinterpret_cast<const char*>(target->Value), "a");
    // Into a BLOB the bytes go unchanged.
    TExpTreeGuard blob = node(dtBlob, 1);
    AssignConvertedValue(blob.get(), source.get());
    EXPECT_EQ(blob->ValueSize, 5);
    EXPECT_EQ(std::memcmp(blob->Value, source->Value, 5), 0);
  }
}

}  // namespace expression_evaluator_test

namespace expression_evaluator_test {

// The dialect as users write it: parsed, type-checked and evaluated.
TEST(ExpressionEvaluator, FromText) {
  struct Case {
    const char* text;
    const char* value;
  };
  // Each text is parsed, typed and evaluated with no record and language 0, then rendered. '1 < 2
  // OR 1 / 0 = 1' is True: the right side, 1 / 0 = 1, is NULL compared with 1, false, and the left
  // decides. SUBSTRING FROM 0 FOR 2 gives 'ab'. A start past the end, or TRIM removing everything,
  // gives NULL. ROUND(-2.5) goes away from zero, to -3. OCCURS counts 'aa' in 'aaaa' without
  // overlap, 2.
  const Case cases[] = {
      {"7 / 2", "3.5"},
      {"10 / 0", "NULL"},
      {"1 + NULL", "NULL"},
      {"'abc' || NULL", "'abc'"},
      {"'ab' || 'cde'", "'abcde'"},
      {"2147483647 + 1", "-2147483648"},
      {"5 > NULL", "False"},
      {"NOT (1 = 2)", "True"},
      {"TRUE AND FALSE", "False"},
      {"1 < 2 OR 1 / 0 = 1", "True"},
      {"3 BETWEEN 1 AND 5", "True"},
      {"3 NOT IN (1, 2)", "True"},
      {"'banana' LIKE 'b_n%'", "True"},
      {"SUBSTRING('abc' FROM 0 FOR 2)", "'ab'"},
      {"SUBSTRING('abc' FROM 2 FOR 10)", "'bc'"},
      {"SUBSTRING('abc' FROM 5)", "NULL"},
      {"SUBSTRING('abc' FROM 5 FOR 2)", "NULL"},
      {"SUBSTRING('Grüße' FROM 3 FOR 2)", "'üß'"},
      {"LENGTH('Grüße')", "5"},
      {"TRIM(BOTH 'x' FROM 'xxx')", "NULL"},
      {"TRIM(LEADING 'x' FROM 'xxaxx')", "'axx'"},
      {"POS('ß' IN 'Grüße')", "4"},
      {"OCCURS('aa' IN 'aaaa')", "2"},
      {"REPLACE('an' WITH 'AN' IN 'banana')", "'bANANa'"},
      {"REPLACE('a' WITH 'a' IN 'banana')", "'banana'"},
      {"UPPER('straße')", "'STRAßE'"},
      {"ROUND(2.5)", "3"},
      {"ROUND(-2.5)", "-3"},
      {"ROUND(1.2345 TO 2)", "1.23"},
      {"ABS(-4)", "4"},
      {"IFNULL(NULL, 1, 2)", "1"},
      {"COALESCE('b', NULL)", "'b'"},
      {"IF(1 > 2, 'yes', 'no')", "'no'"},
      {"CAST('12' AS INTEGER) * 2", "24"},
      {"CAST('abc' AS INTEGER)", "NULL"},
      {"CAST(2.5 AS CHAR(10))", "'2.5'"},
      {"CAST(1.255 AS DECIMAL(10, 2))", "1.26"},
      {"EXTRACT(DAYOFWEEK FROM '2005-01-02')", "7"},
      {"EXTRACT(WEEK FROM '2005-01-01')", "53"},
      {"EXTRACT(DAYOFYEAR FROM '2004-12-31')", "366"},
      {"EXTRACT(YEAR FROM '13:45')", "0"},
      {"EXTRACT(MINUTE FROM '2004-02-29 13:45:10')", "45"},
      {"CAST('2004-03-01' AS DATE) - CAST('2003-03-01' AS DATE)", "366"},
      {"CAST('2004-02-28' AS DATE) + 1", "2004-02-29"},
      {"CAST('2004-02-28 12:34:56' AS TIMESTAMP) + 1", "2004-02-29 12:34:56"},
      {"CAST('2004-03-01 00:00:01' AS TIMESTAMP) - CAST('2004-02-29' AS TIMESTAMP)", "86401000"},
      {"CAST('23:59:59' AS TIME) + 2000 > CAST('23:59:59' AS TIME)", "True"},  // no wrap at midnight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // RenderValue turns each result into the literal form of the table, so types and NULLs are
    // compared as well as values.
    EXPECT_EQ(RenderValue(EvaluateText(c.text)), c.value);
  }
}

}  // namespace expression_evaluator_test

namespace expression_evaluator_test {

// Joined texts longer than a node's first value buffer (256 bytes): the
// result grows to hold them, however the type check sized the operator.
TEST(ExpressionEvaluator, ConcatenationBeyondTheFirstValueBuffer) {
  // 200 + 120 = 320 bytes passes the first 256-byte buffer, and the nested join reaches 520.
  const std::string a(200, 'a');
  const std::string b(120, 'b');
  {
    TExpTreeGuard tree(Binary(ocAdd, TextNode(a), TextNode(b)));
    EXPECT_EQ(Evaluate(tree).Text(), a + b);
  }
  {
    TExpTreeGuard tree(Binary(ocAdd, Binary(ocAdd, TextNode(a), TextNode(b)), TextNode(a)));
    EXPECT_EQ(Evaluate(tree).Text(), a + b + a);
  }
}

}  // namespace expression_evaluator_test
