// The type tables, cell by cell. Each matrix is written from the rules as
// documented, one row per left (or target) type and one character per
// right (or source) type, in this order:
//
//   0 S M B D t T L s w i l f b y u e v
//
//   0 unknown   S string   M BLOB memo   B BLOB (binary)   D date
//   t time      T timestamp  L boolean   s smallint   w word   i integer
//   l largeint  f float    b BCD   y bytes   u type 13   e type 14
//   v varbytes
//
// 'x' allowed, '.' refused; in result matrices a type letter, '.' where
// the operands cannot meet.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/support/data_types.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/expression_types.h"

namespace {

using namespace molvex;

// Checks the expression type tables cell by cell against hand-written matrices: which operand
// types each binary operator accepts, what result type and subtype it yields, how
// SetBinaryResultType sizes a node, which types unary operators take, and which casts are allowed.
// TTypeColumn ties one matrix letter to a type and subtype, and kTypes fixes the column order that
// every matrix string follows. Small helpers walk every ordered pair of kTypes entries and compare
// the function's answer with the character at that row and column. The result matrices are checked
// twice, once for the letter and once to confirm that a non-'.' cell matches TypesCompatible.
struct TTypeColumn {
  char Letter;
  std::uint8_t Type;
  // Nonzero only for the two BLOB columns, so the compatibility tests can tell memo from binary
  // BLOBs even though both share dtBlob.
  std::uint8_t SubType;
};

// Entry k is column k of every matrix string and row k of every TMatrix, so reordering these 18
// entries means rewriting every table below.
constexpr TTypeColumn kTypes[] = {
    {'0', dtUnknown, 0},  {'S', dtString, 0},    {'M', dtBlob, stMemo},    {'B', dtBlob, stBinary},
    {'D', dtDate, 0},     {'t', dtTime, 0},      {'T', dtTimestamp, 0},    {'L', dtBoolean, 0},
    {'s', dtSmallInt, 0}, {'w', dtWord, 0},      {'i', dtInteger, 0},      {'l', dtLargeInt, 0},
    {'f', dtFloat, 0},    {'b', dtBCD, 0},       {'y', dtBytes, 0},        {'u', dtLongWord, 0},
    {'e', dtExtended, 0}, {'v', dtVarBytes, 0},
};
// Each matrix string must hold exactly this many characters, because the loops index every string
// from 0 up to kTypeCount - 1.
constexpr int kTypeCount = static_cast<int>(std::size(kTypes));

// Rows in the order of kTypes.
using TMatrix = std::array<const char*, kTypeCount>;

// Used for both = and <>. The NULL row refuses everything while column 0 is open in most rows, so
// NULL may stand only on the right. Dates and timestamps compare with each other, memo compares
// with strings, and binary BLOBs meet only NULL.
const TMatrix kEquality = {
    "..................",  // 0
    "xxx...............",  // S
    "xxx...............",  // M
    "x.................",  // B
    "x...x.x...........",  // D
    "x....x............",  // t
    "x...x.x...........",  // T
    "x......x..........",  // L
    "x.......xxxxxx....",  // s
    "x.......xxxxxx....",  // w
    "x.......xxxxxx....",  // i
    "x.......xxxxxx....",  // l
    "x.......xxxxxx....",  // f
    "x.......xxxxxx....",  // b
    "x.............x...",  // y
    "..................",  // u
    "..................",  // e
    "..................",  // v
};

// Same as kEquality except that the boolean and bytes rows are emptied.
const TMatrix kOrdering = {
    "..................", "xxx...............", "xxx...............", "x.................",
    "x...x.x...........", "x....x............", "x...x.x...........",
    "..................",  // L: booleans have no order
    "x.......xxxxxx....", "x.......xxxxxx....", "x.......xxxxxx....", "x.......xxxxxx....",
    "x.......xxxxxx....", "x.......xxxxxx....",
    "..................",  // y: nor have bytes
    "..................", "..................", "..................",
};

// Only boolean with boolean, or boolean with NULL on the right, is accepted.
const TMatrix kLogical = {
    "..................", "..................", "..................", "..................",
    "..................", "..................", "..................", "x......x..........",
    "..................", "..................", "..................", "..................",
    "..................", "..................", "..................", "..................",
    "..................", "..................",
};

// Strings and memos add to each other. Date, time and timestamp take s, w, i and l on the right,
// and those four integer rows take the date kinds on the right. Float and BCD rows meet numbers
// only.
const TMatrix kAdd = {
    "..................",  // 0
    "xxx...............",  // S
    "xxx...............",  // M
    "x.................",  // B
    "x.......xxxx......",  // D
    "x.......xxxx......",  // t
    "x.......xxxx......",  // T
    "..................",  // L
    "x...xxx.xxxxxx....",  // s
    "x...xxx.xxxxxx....",  // w
    "x...xxx.xxxxxx....",  // i
    "x...xxx.xxxxxx....",  // l
    "x.......xxxxxx....",  // f
    "x.......xxxxxx....",  // b
    "..................", "..................", "..................", "..................",
};

// Date minus date and time minus time are allowed, and timestamp minus date, time or timestamp is
// too. The integer rows refuse every date kind, so only a date kind may stand on the left, and
// strings cannot be subtracted.
const TMatrix kSubtract = {
    "..................", "..................", "..................", "..................",
    "x...x...xxxx......",  // D
    "x....x..xxxx......",  // t
    "x...xxx.xxxx......",  // T
    "..................",
    "x.......xxxxxx....", "x.......xxxxxx....", "x.......xxxxxx....", "x.......xxxxxx....",
    "x.......xxxxxx....", "x.......xxxxxx....",
    "..................", "..................", "..................", "..................",
};

// Shared by multiply and divide: only the six numeric rows and columns meet, plus NULL on the
// right.
const TMatrix kMultiply = {
    "..................", "..................", "..................", "..................",
    "..................", "..................", "..................", "..................",
    "x.......xxxxxx....", "x.......xxxxxx....", "x.......xxxxxx....", "x.......xxxxxx....",
    "x.......xxxxxx....", "x.......xxxxxx....",
    "..................", "..................", "..................", "..................",
};

// Makes 18 × 18 = 324 checks, passing subtypes so that the M and B columns differ; a failure names
// the two letters.
void ExpectCompatibility(std::uint8_t code, const TMatrix& expected) {
  for (int l = 0; l < kTypeCount; ++l) {
    for (int r = 0; r < kTypeCount; ++r) {
      // Only 'x' counts as allowed; '.' and any other character count as refused.
      const bool want = expected[l][r] == 'x';
      EXPECT_EQ(TypesCompatible(code, kTypes[l].Type, kTypes[l].SubType, kTypes[r].Type, kTypes[r].SubType), want)
          << "code " << int(code) << ": " << kTypes[l].Letter << " with " << kTypes[r].Letter;
    }
  }
}

TEST(TypesCompatibleTest, EveryOperatorCellByCell) {
  ExpectCompatibility(ocEqual, kEquality);
  ExpectCompatibility(ocNotEqual, kEquality);
  // All four ordering operators share one matrix.
  for (std::uint8_t code : {ocGreater, ocLess, ocGreaterOrEqual, ocLessOrEqual}) ExpectCompatibility(code, kOrdering);
  ExpectCompatibility(ocAnd, kLogical);
  ExpectCompatibility(ocOr, kLogical);
  ExpectCompatibility(ocAdd, kAdd);
  ExpectCompatibility(ocSubtract, kSubtract);
  ExpectCompatibility(ocMultiply, kMultiply);
  ExpectCompatibility(ocDivide, kMultiply);
}

// Setting bit 0x80 on the code must give the same table as the plain code.
TEST(TypesCompatibleTest, OnlyTheLowSevenBitsOfTheCodeCount) {
  ExpectCompatibility(ocEqual | 0x80, kEquality);
  ExpectCompatibility(ocSubtract | 0x80, kSubtract);
  // Codes that are no binary operators meet nothing.
  const std::uint8_t others[] = {0, ocNot, ocNegate, fcSum};
  // Zero, the unary codes and the aggregate code must refuse even integer with integer.
  for (std::uint8_t code : others)
    EXPECT_FALSE(TypesCompatible(code, dtInteger, 0, dtInteger, 0)) << int(code);
}

// Maps a result type back to its matrix letter. BinaryResultType returns no subtype and 'M'
// precedes 'B' in kTypes, so dtBlob would first match 'M'; it is folded to 'B' to match the cells.
// A type absent from kTypes gives '?', which no cell holds, so the check fails.
char LetterOf(std::uint8_t type) {
  for (const auto& t : kTypes)
    if (t.Type == type) return t.Letter == 'M' ? 'B' : t.Letter;
  return '?';
}

// Only types are passed here, so the M and B rows of a result matrix must agree.
void ExpectResultTypes(std::uint8_t code, const TMatrix& expected) {
  for (int l = 0; l < kTypeCount; ++l) {
    for (int r = 0; r < kTypeCount; ++r) {
      // No result is checked where the operands cannot meet.
      if (expected[l][r] == '.') continue;
      EXPECT_EQ(LetterOf(BinaryResultType(code, kTypes[l].Type, kTypes[r].Type)), expected[l][r])
          << "code " << int(code) << ": " << kTypes[l].Letter << " with " << kTypes[r].Letter;
    }
  }
}

// Where a cell names a result, the operands meet (and the reverse).
void ExpectResultsWhereCompatible(std::uint8_t code, const TMatrix& results) {
  // Checks both ways: a letter means TypesCompatible is true, and '.' means false. This ties each
  // result matrix to the matching compatibility matrix, with subtypes passed.
  for (int l = 0; l < kTypeCount; ++l)
    for (int r = 0; r < kTypeCount; ++r)
      EXPECT_EQ(results[l][r] != '.',
                TypesCompatible(code, kTypes[l].Type, kTypes[l].SubType, kTypes[r].Type, kTypes[r].SubType))
          << "code " << int(code) << ": " << kTypes[l].Letter << " with " << kTypes[r].Letter;
}

// In the add rows, s + D gives D, s + i gives i, s + l gives l and s + f gives f. Small integers
// widen to integer unless the other side is wider, and string + memo gives a BLOB.
TEST(BinaryResultTypeTest, ArithmeticCellByCell) {
  // Columns: 0 S M B D t T L s w i l f b y u e v ('B' in a cell: BLOB).
  const TMatrix add = {
      "..................", "0SB...............", "0BB...............", "0.................",
      "0.......DDDD......", "0.......tttt......", "0.......TTTT......", "..................",
      "0...DtT.iiilfb....", "0...DtT.iiilfb....", "0...DtT.iiilfb....", "0...DtT.llllfb....",
      "0.......ffffff....", "0.......bbbbfb....", "..................", "..................",
      "..................", "..................",
  };
  // Date minus date gives integer and time minus time gives integer. For timestamp the left row
  // reads D → i, t → i and T → f, so only timestamp minus timestamp yields float. Date kinds minus
  // an integer keep their own type.
  const TMatrix subtract = {
      "..................", "..................", "..................", "..................",
      "0...i...DDDD......", "0....i..tttt......", "0...iif.TTTT......", "..................",
      "0.......iiilfb....", "0.......iiilfb....", "0.......iiilfb....", "0.......llllfb....",
      "0.......ffffff....", "0.......bbbbfb....", "..................", "..................",
      "..................", "..................",
  };
  const TMatrix multiply = {
      "..................", "..................", "..................", "..................",
      "..................", "..................", "..................", "..................",
      "0.......iiilfb....", "0.......iiilfb....", "0.......iiilfb....", "0.......llllfb....",
      "0.......ffffff....", "0.......bbbbfb....", "..................", "..................",
      "..................", "..................",
  };
  // Integer-family division always widens to float unless the divisor is BCD. BCD divided by
  // anything but float stays BCD.
  const TMatrix divide = {
      "..................", "..................", "..................", "..................",
      "..................", "..................", "..................", "..................",
      "0.......fffffb....", "0.......fffffb....", "0.......fffffb....", "0.......fffffb....",
      "0.......ffffff....", "0.......bbbbfb....", "..................", "..................",
      "..................", "..................",
  };
  ExpectResultTypes(ocAdd, add);
  ExpectResultTypes(ocSubtract, subtract);
  ExpectResultTypes(ocMultiply, multiply);
  ExpectResultTypes(ocDivide, divide);
  // These calls run after the letter checks, so a compatibility mismatch is reported separately
  // from a wrong type.
  ExpectResultsWhereCompatible(ocAdd, add);
  ExpectResultsWhereCompatible(ocSubtract, subtract);
  ExpectResultsWhereCompatible(ocMultiply, multiply);
  ExpectResultsWhereCompatible(ocDivide, divide);
}

// Comparisons and logical operators give boolean whatever the operands, even when they do not
// meet, as with integer against unknown.
TEST(BinaryResultTypeTest, ConditionsAreBoolean) {
  for (std::uint8_t code : {ocEqual, ocNotEqual, ocGreater, ocLess, ocGreaterOrEqual, ocLessOrEqual, ocAnd, ocOr}) {
    EXPECT_EQ(BinaryResultType(code, dtString, dtString), dtBoolean);
    EXPECT_EQ(BinaryResultType(code, dtInteger, dtUnknown), dtBoolean);
  }
}

// Money survives + and * from either side, but - and / only when it is on the left. A date or an
// auto-inc left operand drops it, memo survives NULL, and comparisons give subtype 0.
TEST(BinaryResultSubTypeTest, MemoAndMoneyCases) {
  struct TCase {
    const char* Name;
    std::uint8_t Code, LeftType, LeftSub, RightType, RightSub, Expected;
  };
  const TCase cases[] = {
      {"string + string", ocAdd, dtString, 0, dtString, 0, 0},
      {"string + memo", ocAdd, dtString, 0, dtBlob, stMemo, stMemo},
      {"memo + string", ocAdd, dtBlob, stMemo, dtString, 0, stMemo},
      {"memo + NULL", ocAdd, dtBlob, stMemo, dtUnknown, 0, stMemo},
      {"number + money", ocAdd, dtInteger, 0, dtFloat, stMoney, stMoney},
      {"money + number", ocAdd, dtFloat, stMoney, dtInteger, 0, stMoney},
      {"money + date", ocAdd, dtFloat, stMoney, dtDate, 0, 0},
      {"auto-inc + money", ocAdd, dtInteger, stAutoInc, dtFloat, stMoney, 0},
      {"auto-inc + number", ocAdd, dtInteger, stAutoInc, dtInteger, 0, 0},
      {"number * money", ocMultiply, dtInteger, 0, dtFloat, stMoney, stMoney},
      {"money * number", ocMultiply, dtFloat, stMoney, dtBCD, 0, stMoney},
      {"money - number", ocSubtract, dtFloat, stMoney, dtInteger, 0, stMoney},
      {"number - money", ocSubtract, dtInteger, 0, dtFloat, stMoney, 0},
      {"money / number", ocDivide, dtFloat, stMoney, dtFloat, 0, stMoney},
      {"number / money", ocDivide, dtFloat, 0, dtFloat, stMoney, 0},
      {"money = money", ocEqual, dtFloat, stMoney, dtFloat, stMoney, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BinaryResultSubType(c.Code, c.LeftType, c.LeftSub, c.RightType, c.RightSub), c.Expected) << c.Name;
}

// One operand or expected result as SetBinaryResultType sees it: type, subtype, byte size and
// decimal places.
struct TOperand {
  std::uint8_t Type;
  std::uint8_t SubType;
  std::int32_t Size;
  std::uint8_t Decimals;
};

// String sizes add up less one: 3 + 4 gives 6 and 201 + 201 gives 401, and memo 8 + string 11
// gives 18. BCD keeps the larger decimal count, 2 and 4 giving 4. Money float + integer keeps
// stMoney but gets 0 decimals.
TEST(SetBinaryResultTypeTest, SizesAndDecimalPlaces) {
  struct TCase {
    const char* Name;
    std::uint8_t Code;
    TOperand Left, Right, Expected;
  };
  const TCase cases[] = {
      {"'ab' + 'cde'", ocAdd, {dtString, 0, 3, 0}, {dtString, 0, 4, 0}, {dtString, 0, 6, 0}},
      {"two 200-character columns", ocAdd, {dtString, 0, 201, 0}, {dtString, 0, 201, 0}, {dtString, 0, 401, 0}},
      {"memo + string", ocAdd, {dtBlob, stMemo, 8, 0}, {dtString, 0, 11, 0}, {dtBlob, stMemo, 18, 0}},
      {"smallint + word", ocAdd, {dtSmallInt, 0, 2, 0}, {dtWord, 0, 2, 0}, {dtInteger, 0, 4, 0}},
      {"integer / integer", ocDivide, {dtInteger, 0, 4, 0}, {dtInteger, 0, 4, 0}, {dtFloat, 0, 8, 0}},
      {"BCD(10,2) * BCD(10,4)", ocMultiply, {dtBCD, 0, 34, 2}, {dtBCD, 0, 34, 4}, {dtBCD, 0, 34, 4}},
      {"BCD(10,3) - integer", ocSubtract, {dtBCD, 0, 34, 3}, {dtInteger, 0, 4, 0}, {dtBCD, 0, 34, 3}},
      {"date - date", ocSubtract, {dtDate, 0, 4, 0}, {dtDate, 0, 4, 0}, {dtInteger, 0, 4, 0}},
      {"timestamp - timestamp", ocSubtract, {dtTimestamp, 0, 8, 0}, {dtTimestamp, 0, 8, 0}, {dtFloat, 0, 8, 0}},
      {"timestamp - integer", ocSubtract, {dtTimestamp, 0, 8, 0}, {dtInteger, 0, 4, 0}, {dtTimestamp, 0, 8, 0}},
      {"integer + date", ocAdd, {dtInteger, 0, 4, 0}, {dtDate, 0, 4, 0}, {dtDate, 0, 4, 0}},
      {"largeint * smallint", ocMultiply, {dtLargeInt, 0, 8, 0}, {dtSmallInt, 0, 2, 0}, {dtLargeInt, 0, 8, 0}},
      {"money float + integer", ocAdd, {dtFloat, stMoney, 8, 2}, {dtInteger, 0, 4, 0}, {dtFloat, stMoney, 8, 0}},
      {"comparison", ocLess, {dtString, 0, 30, 0}, {dtString, 0, 5, 0}, {dtBoolean, 0, 2, 0}},
      // An arithmetic operator with NULL on the right: type 0, size kept.
      {"string + NULL", ocAdd, {dtString, 0, 6, 0}, {dtUnknown, 0, 0, 0}, {dtUnknown, 0, 77, 3}},
  };
  for (const auto& c : cases) {
    // Each pass builds three fresh nodes, held by TExpTreeGuard, so one case cannot leak into the
    // next.
    TExpTreeGuard node(NewExpressionNode());
    TExpTreeGuard left(NewExpressionNode());
    TExpTreeGuard right(NewExpressionNode());
    node->Kind = nkBinary;
    node->Code = c.Code;
    // The preset 77 and 3 show whether SetBinaryResultType wrote size and decimals; the NULL case
    // expects them left as they were.
    node->ValueSize = 77;  // what an untouched size looks like
    node->Decimals = 3;
    // The children are filled in but never linked to the node; they are passed to
    // SetBinaryResultType directly.
    for (auto [n, o] : {std::pair{left.get(), c.Left}, std::pair{right.get(), c.Right}}) {
      n->DataType = o.Type;
      n->SubType = o.SubType;
      n->ValueSize = o.Size;
      n->Decimals = o.Decimals;
    }
    SetBinaryResultType(node.get(), left.get(), right.get());
    EXPECT_EQ(node->DataType, c.Expected.Type) << c.Name;
    EXPECT_EQ(node->SubType, c.Expected.SubType) << c.Name;
    EXPECT_EQ(node->ValueSize, c.Expected.Size) << c.Name;
    EXPECT_EQ(node->Decimals, c.Expected.Decimals) << c.Name;
  }
}

// Per the table, IS NULL, IS NOT NULL and NOT accept only booleans. Negate takes NULL, date kinds
// and numbers but not word, unary plus also takes word, and a binary code used as unary takes
// nothing.
TEST(UnaryTablesTest, OperandsCellByCell) {
  // Columns as above; M and B are both BLOBs here.
  struct TRow {
    std::uint8_t Code;
    const char* Allowed;
  };
  const TRow rows[] = {
      {ocIsNull, ".......x.........."},  {ocIsNotNull, ".......x.........."},
      {ocNot, ".......x.........."},     {ocNegate, "x...xxx.x.xxxx...."},
      {ocUnaryPlus, "x...xxx.xxxxxx...."}, {ocEqual, ".................."},
  };
  for (const auto& row : rows)
    for (int t = 0; t < kTypeCount; ++t)
      EXPECT_EQ(UnaryOperandAllowed(row.Code, kTypes[t].Type), row.Allowed[t] == 'x')
          << "code " << int(row.Code) << " on " << kTypes[t].Letter;
}

// Condition operators yield boolean and drop a money subtype, while negate and unary plus keep
// both type and subtype.
TEST(UnaryTablesTest, ResultTypes) {
  for (std::uint8_t code : {ocIsNull, ocIsNotNull, ocNot}) {
    EXPECT_EQ(UnaryResultType(code, dtBoolean), dtBoolean);
    EXPECT_EQ(UnaryResultSubType(code, stMoney), 0);
  }
  for (std::uint8_t code : {ocNegate, ocUnaryPlus}) {
    EXPECT_EQ(UnaryResultType(code, dtBCD), dtBCD);
    EXPECT_EQ(UnaryResultType(code, dtDate), dtDate);
    EXPECT_EQ(UnaryResultSubType(code, stMoney), stMoney);
  }
}

// Anything casts to string, BLOB, bytes and varbytes, while unknown, u and e accept only NULL.
// Boolean converts from integer types but not float, and integer types do not convert from
// boolean.
TEST(CastAllowedTest, TargetsCellByCell) {
  // One row per target type, in the order of kTypes; columns are sources.
  const TMatrix allowed = {
      "x.................",  // 0: nothing but NULL
      "xxxxxxxxxxxxxxxxxx",  // S
      "xxxxxxxxxxxxxxxxxx",  // M (BLOB)
      "xxxxxxxxxxxxxxxxxx",  // B
      "xx..x.x.......x..x",  // D
      "xx...xx.......x..x",  // t
      "xx..xxx.......x..x",  // T
      "xx.....xxxxx.xx..x",  // L: not from float
      "xx.....xxxxxxxx..x",  // s
      "xx.....xxxxxxxx..x",  // w
      "xx......xxxxxxx..x",  // i: not from boolean
      "xx......xxxxxxx..x",  // l
      "xx......xxxxxxx..x",  // f
      "xx......xxxxxxx..x",  // b
      "xxxxxxxxxxxxxxxxxx",  // y
      "x.................",  // u
      "x.................",  // e
      "xxxxxxxxxxxxxxxxxx",  // v
  };
  // The target type comes first in CastAllowed, which is why rows are targets here while other
  // tables use rows for the left operand.
  for (int target = 0; target < kTypeCount; ++target)
    for (int source = 0; source < kTypeCount; ++source)
      EXPECT_EQ(CastAllowed(kTypes[target].Type, kTypes[source].Type), allowed[target][source] == 'x')
          << kTypes[source].Letter << " AS " << kTypes[target].Letter;
}

}  // namespace
