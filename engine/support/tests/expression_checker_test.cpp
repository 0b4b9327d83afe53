// The type check on hand-built trees: column binding and its reversal,
// date strings, the boolean expansion, every rule's message, result types
// and sizes, the neighbour services, and the tree tests.

#include "engine/support/expression_checker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"
#include "engine/support/tests/expression_parser_helpers.h"
#include "engine/support/utf8_text.h"
#include "testing/fake_query_services.h"

namespace {

using namespace molvex;
using lumora::testing::FakeDataQuery;
using lumora::testing::FakeQueryStatement;
using lumora::testing::FakeSourceTable;

// ---- builders ----

TExpToken* Node(std::uint8_t kind, std::uint8_t code, std::string text) {
  // Every builder starts here: a fresh node from the expression pool with its kind, its operator
  // or function code, and the text that error messages quote.
  TExpToken* node = NewExpressionNode();
  node->Kind = kind;
  node->Code = code;
  node->Text = std::move(text);
  return node;
}

TExpToken* Col(const std::string& name) {
  // Text is what messages quote and ColumnName is what the binder looks up, so a column node needs
  // both.
  TExpToken* node = Node(nkColumn, 0, name);
  node->ColumnName = name;
  return node;
}

// As the parser makes them: the text as value, NUL counted; '' is NULL.
TExpToken* Str(const std::string& text) {
  TExpToken* node = Node(nkConstant, 0, text);
  node->DataType = dtString;
  // An empty text is a NULL string constant, as the parser makes '', yet its size is still 1.
  node->IsNull = text.empty();
  // The size counts a terminating byte, so "Smith" gives 6, which is the size the tests below
  // expect of it.
  node->SetValueSize(static_cast<std::int32_t>(text.size()) + 1);
  std::memcpy(node->Value, text.data(), text.size());
  return node;
}

TExpToken* Int(std::int32_t value) {
  TExpToken* node = Node(nkConstant, 0, std::to_string(value));
  // Integers are four bytes in host order, and Int32At reads them back the same way.
  node->DataType = dtInteger;
  node->SetValueSize(4);
  std::memcpy(node->Value, &value, 4);
  return node;
}

TExpToken* Float(double value, const std::string& text) {
  // The display text is passed apart from the value so that messages can quote it exactly, as
  // '1.5'.
  TExpToken* node = Node(nkConstant, 0, text);
  node->DataType = dtFloat;
  node->SetValueSize(8);
  std::memcpy(node->Value, &value, 8);
  return node;
}

TExpToken* Null() {
  // A NULL constant gets no data type here. Only IsNull marks it, and the check decides which side
  // of an operator it may stand on.
  TExpToken* node = Node(nkConstant, 0, "NULL");
  node->IsNull = true;
  return node;
}

TExpToken* Bin(std::uint8_t code, const std::string& text, TExpToken* left, TExpToken* right) {
  // Binary operands go in Left and Right, the links ExpectParentsLinked follows.
  TExpToken* node = Node(nkBinary, code, text);
  node->Left = left;
  node->Right = right;
  return node;
}

TExpToken* Un(std::uint8_t code, const std::string& text, TExpToken* operand) {
  // A unary operand takes the Left slot, and Right stays empty.
  TExpToken* node = Node(nkUnary, code, text);
  node->Left = operand;
  return node;
}

TExpToken* Fn(std::uint8_t code, const std::string& text, std::vector<TExpToken*> arguments) {
  // Arguments keep their order, and GetArgument(i) reads them back by position.
  TExpToken* node = Node(nkFunction, code, text);
  node->Arguments = std::move(arguments);
  return node;
}

TExpToken* Pred(std::uint8_t code, const std::string& text, std::vector<TExpToken*> arguments) {
  // Predicates such as LIKE, IN and BETWEEN hold the tested value first, then the pattern, bounds
  // or list after it.
  TExpToken* node = Node(nkPredicate, code, text);
  node->Arguments = std::move(arguments);
  return node;
}

// CAST(value AS type(size, extra)) as ParseDataType leaves it.
TExpToken* Cast(TExpToken* value, std::uint8_t type, std::uint8_t subType = 0, TExpToken* size = nullptr,
                TExpToken* extra = nullptr) {
  // The target type lives on the CAST node itself, not on a child. Length and scale go into the
  // named slots kCastSize and kCastSizeExtra and are left empty when not given.
  TExpToken* node = Fn(fcCast, "CAST", {value});
  node->DataType = type;
  node->SubType = subType;
  if (size != nullptr) node->SetArgument(kCastSize, size);
  if (extra != nullptr) node->SetArgument(kCastSizeExtra, extra);
  return node;
}

TExpToken* SubSelect(TDataQuery* query) {
  // The node only points at its query. Binding the query's result column happens during the check,
  // through the query.
  TExpToken* node = Node(nkSubSelect, 0, "SELECT");
  node->Query = query;
  return node;
}

std::int32_t Int32At(const TExpToken* node) {
  // Copying the bytes out avoids relying on Value being aligned for an int32.
  std::int32_t value = 0;
  std::memcpy(&value, node->Value, 4);
  return value;
}

// A sub-select whose result column is an integer.
class IntegerColumnQuery : public FakeDataQuery {
 public:
  using FakeDataQuery::FakeDataQuery;
  bool BindSubSelectColumn(TExpToken* node) override {
    // The fake's own binding runs first. The integer type is forced only when that binding
    // succeeded, so a refused column keeps whatever the fake left.
    const bool bound = FakeDataQuery::BindSubSelectColumn(node);
    if (bound) {
      node->DataType = dtInteger;
      node->ValueSize = 4;
    }
    return bound;
  }
};

// ---- fixture: the table "people" and its columns ----

struct TColumnDef {
  std::string Name;
  // One of the dt codes. SubType refines it, as stMemo or stAutoInc do.
  std::uint8_t Type;
  std::uint8_t SubType;
  // This is the byte size as the checker sees it. String sizes include one terminating byte, so
  // Name holds 30 characters in 31.
  std::int32_t Size;
  // The scale, used for BCD columns and zero elsewhere.
  std::uint8_t Decimals;
};

class ExpressionCheckerTest : public ::testing::Test {
 protected:
  // Sizes follow the rules the results below rely on: strings count their terminator, BCD takes 34
  // bytes whatever its scale, and booleans and smallints take two.
  std::vector<TColumnDef> columns = {
      {"Name", dtString, 0, 31, 0},        {"Title", dtString, 0, 201, 0},  {"Subtitle", dtString, 0, 201, 0},
      {"Active", dtBoolean, 0, 2, 0},      {"HireDate", dtDate, 0, 4, 0},   {"Start", dtTime, 0, 4, 0},
      {"Stamp", dtTimestamp, 0, 8, 0},     {"Age", dtInteger, 0, 4, 0},     {"Small", dtSmallInt, 0, 2, 0},
      {"Price", dtFloat, 0, 8, 0},         {"Amount", dtBCD, 0, 34, 2},     {"Notes", dtBlob, stMemo, 8, 0},
      {"Photo", dtBlob, stGraphic, 8, 0},  {"Id", dtInteger, stAutoInc, 4, 0},
  };
  std::vector<std::string> asked;  // every name the binder was asked for

  TColumnCallback Binder() {
    return [this](TExpToken* node) {
      // The name is recorded before the search, so refused names appear in asked too.
      asked.push_back(node->ColumnName);
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const TColumnDef& c = columns[i];
        // SameNameText decides what matches, and the first matching column wins.
        if (!SameNameText(c.Name, node->ColumnName)) continue;
        node->DataType = c.Type;
        node->SubType = c.SubType;
        node->ValueSize = c.Size;
        node->Decimals = c.Decimals;
        // Field numbers start at 1, leaving 0 to mean unbound, which the test of the string Smith
        // checks.
        node->FieldNumber = static_cast<std::uint16_t>(i + 1);
        return true;
      }
      return false;
    };
  }

  // Checks as the cursor filter does: both flags set, no parent.
  void Check(TExpToken* tree, TDataQuery* query = nullptr, bool expand = true, bool names = true) {
    // The database, table and context texts passed here reappear in every error the tests compare.
    CheckExpressionTypes(MOLVEX_INVALIDFILTER, "staff", "people", "filter expression", tree, nullptr, query,
                         Binder(), expand, names);
  }

  // The message of the error the check raises; empty when it passes.
  std::string CheckError(TExpToken* tree, TDataQuery* query = nullptr) {
    try {
      Check(tree, query);
    } catch (const EMolvexEngineError& e) {
      // Every failure must carry the filter code and the fixture's names. Only the detail text is
      // returned for comparison.
      EXPECT_EQ(e.ErrorCode(), MOLVEX_INVALIDFILTER);
      EXPECT_EQ(e.DatabaseName(), "staff");
      EXPECT_EQ(e.TableName(), "people");
      return e.Detail();
    }
    // An empty result means the check passed, which the ASSERT_EQ against "" further down relies
    // on.
    return {};
  }
};

// Every node's Parent is the node above it.
void ExpectParentsLinked(const TExpToken* node, const TExpToken* parent) {
  // Left, Right and the argument list are the three places a child can hang, so a missed link
  // anywhere is reported with that node's text.
  if (node == nullptr) return;
  EXPECT_EQ(node->Parent, parent) << node->Text;
  ExpectParentsLinked(node->Left, node);
  ExpectParentsLinked(node->Right, node);
  for (const TExpToken* argument : node->Arguments) ExpectParentsLinked(argument, node);
}

// This is the expanded form of a lone boolean: an equals node holding the original on the left and
// a two-byte True constant on the right.
void ExpectComparedWithTrue(const TExpToken* node, const std::string& column) {
  ASSERT_EQ(node->Kind, nkBinary);
  EXPECT_EQ(node->Code, ocEqual);
  EXPECT_EQ(node->Text, "=");
  EXPECT_EQ(node->DataType, dtBoolean);
  EXPECT_EQ(node->ValueSize, 2);
  // The wrapper must not inherit the column's name or arguments, or it would pass for the column
  // itself.
  EXPECT_TRUE(node->ColumnName.empty());
  EXPECT_TRUE(node->Arguments.empty());
  ASSERT_NE(node->Left, nullptr);
  EXPECT_EQ(node->Left->Text, column);
  const TExpToken* isTrue = node->Right;
  ASSERT_NE(isTrue, nullptr);
  EXPECT_EQ(isTrue->Kind, nkConstant);
  EXPECT_EQ(isTrue->Text, "True");
  EXPECT_EQ(isTrue->DataType, dtBoolean);
  EXPECT_EQ(isTrue->ValueSize, 2);
  // True is stored as the bytes 1, 0 in its two-byte value.
  EXPECT_EQ(isTrue->Value[0], 1);
  EXPECT_EQ(isTrue->Value[1], 0);
}

// ---- string constants that name columns ----

TEST_F(ExpressionCheckerTest, DoubleQuotedNameComparedWithAColumnStaysAString) {
  // Name = "Smith": there is no column Smith, so Smith is a string.
  TExpTreeGuard tree(Bin(ocEqual, "=", Col("Name"), Str("Smith")));
  Check(tree.get());
  EXPECT_EQ(tree->DataType, dtBoolean);
  EXPECT_EQ(tree->Right->Kind, nkConstant);
  EXPECT_TRUE(tree->Right->ColumnName.empty());
  // The binder is asked for Name and then for Smith, in tree order. Smith is refused, so it stays
  // a string.
  EXPECT_EQ(asked, (std::vector<std::string>{"Name", "Smith"}));

  // With a column Smith both sides would be columns: the string wins.
  columns.push_back({"Smith", dtInteger, 0, 4, 0});
  for (bool constantLeft : {false, true}) {
    TExpTreeGuard t(constantLeft ? Bin(ocEqual, "=", Str("Smith"), Col("Name"))
                                 : Bin(ocEqual, "=", Col("Name"), Str("Smith")));
    Check(t.get());
    TExpToken* smith = constantLeft ? t->Left : t->Right;
    EXPECT_EQ(smith->Kind, nkConstant) << constantLeft;
    EXPECT_EQ(smith->DataType, dtString);
    // That is five letters plus the terminator.
    EXPECT_EQ(smith->ValueSize, 6);
    // No trace of the binding is left: no BoundValue, no ColumnName, no field number.
    EXPECT_FALSE(smith->BoundValue);
    EXPECT_TRUE(smith->ColumnName.empty());
    EXPECT_EQ(smith->FieldNumber, 0);
    EXPECT_EQ(t->DataType, dtBoolean);
  }
}

TEST_F(ExpressionCheckerTest, DoubleQuotedNamesBindWhereNoColumnMeetsThem) {
  // "Age" > 3: the string names the column and stays bound, value kept.
  TExpTreeGuard tree(Bin(ocGreater, ">", Str("Age"), Int(3)));
  // Age meets only an integer constant, so no column conflicts with it and the binding stays.
  Check(tree.get());
  const TExpToken* age = tree->Left;
  EXPECT_EQ(age->Kind, nkColumn);
  EXPECT_TRUE(age->BoundValue);
  EXPECT_EQ(age->DataType, dtInteger);
  // The string's own type and size are saved (four, for Age plus terminator), so the node can
  // still go back to being a constant.
  EXPECT_EQ(age->SavedDataType, dtString);
  EXPECT_EQ(age->SavedValueSize, 4);
  // The original text is still in Value beside the column binding.
  EXPECT_STREQ(reinterpret_cast<const char*>(age->Value), "Age");

  // "Name" = "Title": both name columns; the right one goes back.
  TExpTreeGuard both(Bin(ocEqual, "=", Str("Name"), Str("Title")));
  // Both strings name columns. The right-hand one is turned back into a constant.
  Check(both.get());
  EXPECT_EQ(both->Left->Kind, nkColumn);
  EXPECT_EQ(both->Right->Kind, nkConstant);

  // UPPER(Name) = UPPER("Title"): columns are found inside functions too.
  TExpTreeGuard upper(Bin(ocEqual, "=", Fn(fcUpper, "UPPER", {Col("Name")}), Fn(fcUpper, "UPPER", {Str("Title")})));
  // The search reaches into function arguments: the right UPPER's argument is turned back just as
  // a bare operand would be.
  Check(upper.get());
  EXPECT_EQ(upper->Right->GetArgument(0)->Kind, nkConstant);

  // Without strings-name-columns, or for '' and "*", nothing is asked.
  asked.clear();
  TExpTreeGuard plain(Bin(ocEqual, "=", Col("Name"), Str("Title")));
  // The last argument is false, so Title is never looked up.
  Check(plain.get(), nullptr, true, false);
  TExpTreeGuard empty(Bin(ocEqual, "=", Col("Name"), Str("")));
  // '' is the NULL string and "*" the all-columns text, and neither is looked up.
  Check(empty.get());
  TExpTreeGuard star(Bin(ocEqual, "=", Col("Name"), Str("*")));
  Check(star.get());
  // Each of the three checks asked only for the Name column.
  EXPECT_EQ(asked, (std::vector<std::string>{"Name", "Name", "Name"}));
}

TEST_F(ExpressionCheckerTest, ConcatenatingAStringThatNamesAColumnKeepsTheString) {
  TExpTreeGuard tree(Bin(ocAdd, "+", Col("Name"), Str("Title")));
  // With a string column on the left, + concatenates, and Title stays the string even though a
  // column has that name.
  Check(tree.get());
  EXPECT_EQ(tree->Right->Kind, nkConstant);
  EXPECT_EQ(tree->DataType, dtString);
  // Each side counts its terminator and the result keeps one: 31 + 6 - 1 = 36.
  EXPECT_EQ(tree->ValueSize, 31 + 6 - 1);
}

// ---- boolean expansion ----

TEST_F(ExpressionCheckerTest, LoneBooleansBecomeComparisonsWithTrue) {
  TExpTreeGuard alone(Col("Active"));
  TExpToken* root = alone.get();
  Check(root);
  // The guard still holds the same root pointer. The node itself was rewritten into the equals,
  // and its old content moved to a new left child.
  EXPECT_EQ(alone.get(), root);  // rewritten in place
  ExpectComparedWithTrue(root, "Active");
  EXPECT_EQ(root->Left->Kind, nkColumn);
  EXPECT_EQ(root->Left->DataType, dtBoolean);
  // The new nodes must be linked both downward and upward.
  ExpectParentsLinked(root, nullptr);

  TExpTreeGuard inAnd(Bin(ocAnd, "AND", Col("Active"), Bin(ocGreater, ">", Col("Age"), Int(1))));
  Check(inAnd.get());
  // Inside AND only the bare boolean side expands, since the comparison on the right is already a
  // condition.
  ExpectComparedWithTrue(inAnd->Left, "Active");
  EXPECT_EQ(inAnd->Right->Code, ocGreater);
  ExpectParentsLinked(inAnd.get(), nullptr);

  TExpTreeGuard negated(Un(ocNot, "NOT", Col("Active")));
  Check(negated.get());
  // NOT's operand expands, and NOT itself stays boolean.
  ExpectComparedWithTrue(negated->Left, "Active");
  EXPECT_EQ(negated->DataType, dtBoolean);

  // IF's condition is an argument, not a condition of its own.
  TExpTreeGuard inIf(Fn(fcIf, "IF", {Col("Active"), Int(1), Int(2)}));
  Check(inIf.get());
  EXPECT_EQ(inIf->GetArgument(0)->Kind, nkColumn);
  // The IF takes its result type from its branch arguments, here integers.
  EXPECT_EQ(inIf->DataType, dtInteger);

  // Nor does anything expand without the flag.
  TExpTreeGuard kept(Col("Active"));
  // With expand off, the lone column stays exactly as it was.
  Check(kept.get(), nullptr, false, true);
  EXPECT_EQ(kept->Kind, nkColumn);
}

TEST_F(ExpressionCheckerTest, BooleanFunctionResultsExpandWithTheirArguments) {
  // An IF with a boolean result under OR: its copy keeps the arguments.
  TExpTreeGuard tree(Bin(ocOr, "OR", Fn(fcIf, "IF", {Col("Active"), Col("Active"), Str("Active")}),
                         Cast(Int(1), dtBoolean)));
  Check(tree.get());
  // The wrapper's left side is a copy of the IF function, and it is quoted as IF.
  ExpectComparedWithTrue(tree->Left, "IF");
  const TExpToken* copy = tree->Left->Left;
  EXPECT_EQ(copy->Kind, nkFunction);
  // The copy takes all three arguments with it.
  EXPECT_EQ(copy->ArgumentCount(), 3);
  EXPECT_EQ(copy->DataType, dtBoolean);
  ExpectComparedWithTrue(tree->Right, "CAST");
  // The cast's copy keeps the boolean size of two bytes.
  EXPECT_EQ(tree->Right->Left->ValueSize, 2);
  ExpectParentsLinked(tree.get(), nullptr);
}

// ---- dates written as strings ----

TEST_F(ExpressionCheckerTest, DateStringsAreReadOnceInTheTypeTheyMeet) {
  std::int32_t day = 0;
  // The expected day number for 2000-01-01 is computed rather than written in.
  ASSERT_TRUE(TryEncodeDayNumber(2000, 1, 1, day));

  TExpTreeGuard tree(Bin(ocGreater, ">", Col("HireDate"), Str("2000-01-01")));
  // The string meets a date column, so it is read as a date and stored as a four-byte day number
  // while remaining a constant.
  Check(tree.get());
  EXPECT_EQ(tree->Right->DataType, dtDate);
  EXPECT_EQ(tree->Right->ValueSize, 4);
  EXPECT_EQ(Int32At(tree->Right), day);
  EXPECT_EQ(tree->Right->Kind, nkConstant);

  TExpTreeGuard reversed(Bin(ocLess, "<", Str("12:30"), Col("Start")));
  // A string on the left is read the same way. Time is milliseconds since midnight:
  // (12*60+30)*60*1000 = 45,000,000.
  Check(reversed.get());
  EXPECT_EQ(reversed->Left->DataType, dtTime);
  EXPECT_EQ(Int32At(reversed->Left), (12 * 60 + 30) * 60 * 1000);

  TExpTreeGuard stamp(Bin(ocEqual, "=", Col("Stamp"), Str("2000-01-01 06:00")));
  Check(stamp.get());
  EXPECT_EQ(stamp->Right->DataType, dtTimestamp);
  EXPECT_EQ(stamp->Right->ValueSize, 8);
  double value = 0;
  std::memcpy(&value, stamp->Right->Value, 8);
  // The timestamp combines the same day number with six hours in milliseconds, 21,600,000.
  EXPECT_EQ(value, TimestampFromParts(day, 6 * 3600 * 1000));

  TExpTreeGuard between(Pred(pcBetween, "BETWEEN", {Col("HireDate"), Str("2000-01-01"), Str("2000-12-31")}));
  Check(between.get());
  // Both bounds of BETWEEN are read as dates; the last one is checked here.
  EXPECT_EQ(between->GetArgument(2)->DataType, dtDate);
  EXPECT_EQ(between->DataType, dtBoolean);

  TExpTreeGuard invalid(Bin(ocGreater, ">", Col("HireDate"), Str("abc")));
  // Text that is no date is refused, and the message quotes the text.
  EXPECT_EQ(CheckError(invalid.get()),
            "Date, time, or timestamp expression expected, instead found 'abc' in filter expression");
  TExpTreeGuard inList(Pred(pcIn, "IN", {Col("HireDate"), Str("2000-01-01"), Str("2000-02-30")}));
  // Each IN item is read. The first is valid, the second names a day February lacks, and the
  // message quotes it.
  EXPECT_EQ(CheckError(inList.get()),
            "Date, time, or timestamp expression expected, instead found '2000-02-30' in filter expression");
}

TEST_F(ExpressionCheckerTest, OnlyConstantsAreReadAsDates) {
  // A string column holds nothing yet: it meets a date as a mismatch.
  TExpTreeGuard tree(Bin(ocEqual, "=", Col("HireDate"), Col("Name")));
  // Name is a string column, not a constant, so it is never read as a date.
  EXPECT_EQ(CheckError(tree.get()), "Type mismatch between column 'HireDate' and column 'Name' in filter expression");
}

// ---- operators ----

TEST_F(ExpressionCheckerTest, NullMayStandRightButNotLeft) {
  TExpTreeGuard right(Bin(ocEqual, "=", Col("Age"), Null()));
  // NULL on the right of a comparison passes, and the result is boolean.
  Check(right.get());
  EXPECT_EQ(right->DataType, dtBoolean);

  TExpTreeGuard left(Bin(ocEqual, "=", Null(), Col("Age")));
  // NULL on the left is reported as a mismatch quoting the constant NULL.
  EXPECT_EQ(CheckError(left.get()), "Type mismatch between constant 'NULL' and column 'Age' in filter expression");
}

TEST_F(ExpressionCheckerTest, OperatorMessagesNameBothSides) {
  struct TCase {
    const char* Name;
    std::function<TExpToken*()> Build;
    const char* Message;
  };
  // Messages put a kind word (column, constant, expression or function) before each quoted side.
  // Unary messages name the operator first and then the operand.
  const TCase cases[] = {
      {"number and string", [] { return Bin(ocEqual, "=", Col("Age"), Str("x")); },
       "Type mismatch between column 'Age' and constant 'x' in filter expression"},
      {"expression and function", [] { return Bin(ocLess, "<", Bin(ocAdd, "+", Col("Age"), Int(1)), Fn(fcUpper, "UPPER", {Col("Name")})); },
       "Type mismatch between expression '+' and function 'UPPER' in filter expression"},
      {"booleans have no order", [] { return Bin(ocLess, "<", Col("Active"), Col("Active")); },
       "Type mismatch between column 'Active' and column 'Active' in filter expression"},
      {"a predicate has no kind word", [] { return Bin(ocAnd, "AND", Pred(pcLike, "LIKE", {Col("Name"), Str("a%")}), Col("Age")); },
       "Type mismatch between  'LIKE' and column 'Age' in filter expression"},
      {"negated string", [] { return Un(ocNegate, "-", Col("Name")); },
       "Type mismatch between '-' operator and 'Name' in filter expression"},
      {"NOT of a number", [] { return Un(ocNot, "NOT", Col("Age")); },
       "Type mismatch between 'NOT' operator and 'Age' in filter expression"},
      {"unknown column", [] { TExpToken* c = Col("Nope"); c->TableName = "p"; return c; },
       "Invalid column name 'Nope' or table correlation name 'p' specified in filter expression"},
  };
  // Each case builds a fresh tree, so one case's rewriting never carries into the next.
  for (const auto& c : cases) {
    TExpTreeGuard tree(c.Build());
    EXPECT_EQ(CheckError(tree.get()), c.Message) << c.Name;
  }
}

TEST_F(ExpressionCheckerTest, ResultTypesAndSizesOfWholeExpressions) {
  TExpTreeGuard joined(Bin(ocAdd, "||", Col("Title"), Col("Subtitle")));
  Check(joined.get());
  EXPECT_EQ(joined->DataType, dtString);
  // Two 201-byte strings give 201 + 201 - 1 = 401, because one terminator is shared.
  EXPECT_EQ(joined->ValueSize, 401);

  TExpTreeGuard strings(Bin(ocAdd, "+", Str("ab"), Str("cde")));
  Check(strings.get());
  // 'ab' and 'cde' count 3 and 4 bytes, so 3 + 4 - 1 = 6.
  EXPECT_EQ(strings->ValueSize, 6);

  TExpTreeGuard days(Bin(ocSubtract, "-", Col("HireDate"), Col("HireDate")));
  Check(days.get());
  // A date minus a date gives an integer.
  EXPECT_EQ(days->DataType, dtInteger);

  TExpTreeGuard negative(Un(ocNegate, "-", Col("Amount")));
  Check(negative.get());
  EXPECT_EQ(negative->DataType, dtBCD);
  EXPECT_EQ(negative->ValueSize, 34);
  // Negating keeps BCD's size and its scale.
  EXPECT_EQ(negative->Decimals, 2);

  // The right side is cast to DECIMAL(10,4). Multiplying by the scale-2 Amount keeps the larger
  // scale, 4.
  TExpTreeGuard money(Bin(ocMultiply, "*", Col("Amount"), Cast(Col("Price"), dtBCD, 0, Int(10), Int(4))));
  Check(money.get());
  EXPECT_EQ(money->DataType, dtBCD);
  EXPECT_EQ(money->Decimals, 4);
}

TEST_F(ExpressionCheckerTest, WithoutABinderColumnsStayUnbound) {
  TExpTreeGuard lone(Col("Active"));
  // An empty callback binds nothing and raises no error, so the lone column keeps unknown type and
  // is not expanded either.
  CheckExpressionTypes(MOLVEX_SQLPARSE, "", "", "SQL statement", lone.get(), nullptr, nullptr, {}, true, true);
  EXPECT_EQ(lone->Kind, nkColumn);
  EXPECT_EQ(lone->DataType, dtUnknown);

  // The all-columns reference is never bound.
  TExpTreeGuard star(Fn(fcCount, "COUNT", {Col("*")}));
  // COUNT over the star still gives a four-byte integer, and asked stays empty.
  Check(star.get());
  EXPECT_EQ(star->GetArgument(0)->DataType, dtUnknown);
  EXPECT_EQ(star->DataType, dtInteger);
  EXPECT_EQ(star->ValueSize, 4);
  EXPECT_TRUE(asked.empty());
}

// ---- functions and predicates ----

TEST_F(ExpressionCheckerTest, FunctionAndPredicateMessages) {
  FakeQueryStatement statement;
  // One fake reports two result columns and the other refuses to bind; both lead to the sub-select
  // errors at the end of the table.
  FakeDataQuery twoColumns(&statement);
  twoColumns.resultColumnCount = 2;
  FakeDataQuery unbindable(&statement);
  unbindable.bindColumnResult = false;

  struct TCase {
    const char* Name;
    std::function<TExpToken*()> Build;
    std::string Message;
  };
  // Most messages end with this suffix, built from the context text passed to the check.
  const std::string in = " in filter expression";
  const TCase cases[] = {
      {"SUM of a string", [] { return Fn(fcSum, "sum", {Col("Name")}); },
       "SUM aggregate function must contain a numeric expression" + in},
      {"MIN of a string", [] { return Fn(fcMin, "Min", {Col("Name")}); },
       "MIN aggregate function must contain a numeric, date, time, or timestamp expression" + in},
      {"AVG of a boolean", [] { return Fn(fcAvg, "AVG", {Col("Active")}); },
       "AVG aggregate function must contain a numeric, date, time, or timestamp expression" + in},
      {"UPPER of a number", [] { return Fn(fcUpper, "UPPER", {Col("Age")}); },
       "Type mismatch between UPPER function and function argument" + in},
      {"LOWER of a BLOB", [] { return Fn(fcLower, "LOWER", {Col("Photo")}); },
       "Type mismatch between LOWER function and function argument" + in},
      {"SUBSTRING of a number", [] { return Fn(fcSubstring, "SUBSTRING", {Col("Age"), Int(1)}); },
       "Expression argument of SUBSTRING function must be a string or memo" + in},
      {"SUBSTRING FROM a smallint", [] { return Fn(fcSubstring, "SUBSTRING", {Col("Name"), Col("Small")}); },
       "FROM argument of SUBSTRING function must be an integer value" + in},
      {"SUBSTRING FOR a float", [] { return Fn(fcSubstring, "SUBSTRING", {Col("Name"), Int(1), Col("Price")}); },
       "FOR argument of SUBSTRING function must be an integer value" + in},
      {"REPLACE IN a number", [] { return Fn(fcReplace, "REPLACE", {Str("a"), Str("b"), Col("Age")}); },
       "IN argument of REPLACE function must be a string or memo" + in},
      {"REPLACE a number", [] { return Fn(fcReplace, "REPLACE", {Int(1), Str("b"), Col("Name")}); },
       "Type mismatch between REPLACE function and search string argument" + in},
      {"REPLACE WITH a number", [] { return Fn(fcReplace, "REPLACE", {Str("a"), Int(1), Col("Name")}); },
       "Type mismatch between REPLACE function and replacement string argument" + in},
      {"POS IN a number", [] { return Fn(fcPos, "POS", {Str("a"), Col("Age")}); },
       "Type mismatch between POS function and IN argument" + in},
      {"OCCURS of a number", [] { return Fn(fcOccurs, "OCCURS", {Int(1), Col("Name")}); },
       "Type mismatch between OCCURS function and search string argument" + in},
      {"TRIM FROM a number", [] { return Fn(fcTrimLeading, "TRIM", {Str("a"), Col("Age")}); },
       "FROM argument of TRIM function must be a string or memo" + in},
      {"TRIM two characters", [] { return Fn(fcTrimLeading, "TRIM", {Str("ab"), Col("Name")}); },
       "Trim character argument of TRIM function must be a single character constant" + in},
      {"TRIM a column", [] { return Fn(fcTrimBoth, "TRIM", {Col("Name"), Col("Name")}); },
       "Trim character argument of TRIM function must be a single character constant" + in},
      {"TRIM nothing", [] { return Fn(fcTrimTrailing, "TRIM", {Str(""), Col("Name")}); },
       "Trim character argument of TRIM function must be a single character constant" + in},
      {"TRIM half a character", [] { TExpToken* c = Str("\xC3"); return Fn(fcTrimTrailing, "TRIM", {c, Col("Name")}); },
       "Trim character argument of TRIM function must be a single character constant" + in},
      {"LENGTH of a date", [] { return Fn(fcLength, "LENGTH", {Col("HireDate")}); },
       "Type mismatch between LENGTH function and function argument" + in},
      {"CAST float AS BOOLEAN", [] { return Cast(Float(1.5, "1.5"), dtBoolean); },
       "Type mismatch between constant '1.5' and AS argument" + in},
      {"CAST time AS DATE", [] { return Cast(Col("Start"), dtDate); },
       "Type mismatch between column 'Start' and AS argument" + in},
      {"CHAR(0)", [] { return Cast(Col("Name"), dtString, 0, Int(0)); },
       "Length argument must be an integer greater than 0 and less than or equal to 250" + in},
      {"CHAR(251)", [] { return Cast(Col("Name"), dtString, 0, Int(251)); },
       "Length argument must be an integer greater than 0 and less than or equal to 250" + in},
      {"CHAR(Age)", [] { return Cast(Col("Name"), dtString, 0, Col("Age")); },
       "Length argument must be an integer" + in},
      {"BYTES(300)", [] { return Cast(Col("Name"), dtBytes, 0, Int(300)); },
       "Length argument must be an integer greater than 0 and less than or equal to 250" + in},
      {"DECIMAL(10,5)", [] { return Cast(Col("Price"), dtBCD, 0, Int(10), Int(5)); },
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 for the BCD "
       "data type filter expression"},
      {"DECIMAL(10,x)", [] { return Cast(Col("Price"), dtBCD, 0, Int(10), Str("x")); },
       "Scale argument must be an integer" + in},
      {"BLOB(x,1)", [] { return Cast(Col("Name"), dtBlob, 0, Str("x"), Int(1)); },
       "First BLOB type argument must be an integer" + in},
      {"BLOB(1,x)", [] { return Cast(Col("Name"), dtBlob, 0, Int(1), Str("x")); },
       "BLOB type argument must be an integer" + in},
      {"BLOB(1,4)", [] { return Cast(Col("Name"), dtBlob, 0, Int(1), Int(4)); },
       "BLOB type argument must be an integer with a value of 1,2,3,5, or 7" + in},
      {"EXTRACT from a number", [] { return Fn(fcExtractYear, "EXTRACT", {Col("Age")}); },
       "FROM argument of EXTRACT function must be a date, time, or timestamp" + in},
      {"EXTRACT from no date", [] { return Fn(fcExtractDay, "EXTRACT", {Str("soon")}); },
       "FROM argument of EXTRACT function must be a date, time, or timestamp" + in},
      {"IF on a number", [] { return Fn(fcIf, "IF", {Col("Age"), Int(1), Int(2)}); },
       "First expression argument of IF function must be a boolean type" + in},
      {"IF NULL first", [] { return Fn(fcIf, "IF", {Col("Active"), Null(), Str("x")}); },
       "Type mismatch between IF expression arguments" + in},
      {"IF only NULLs", [] { return Fn(fcIf, "IF", {Col("Active"), Null(), Null()}); },
       "At least one of the IF expression arguments in filter expression must be a non-NULL value"},
      {"COALESCE of mixed types", [] { return Fn(fcCoalesce, "COALESCE", {Str("a"), Int(1)}); },
       "Type mismatch between COALESCE expression arguments" + in},
      {"IFNULL of mixed types", [] { return Fn(fcIfNull, "IFNULL", {Col("Age"), Col("HireDate"), Int(1)}); },
       "Type mismatch between IFNULL expression arguments" + in},
      {"ABS of a string", [] { return Fn(fcAbs, "ABS", {Col("Name")}); },
       "Expression argument of ABS function must be an integer, floating-point, or BCD type" + in},
      {"ROUND of an integer", [] { return Fn(fcRound, "ROUND", {Col("Age")}); },
       "Expression argument of ROUND function must be a floating-point or BCD type" + in},
      {"ROUND TO 33", [] { return Fn(fcRound, "ROUND", {Col("Price"), Int(33)}); },
       "Decimal places argument of ROUND function must be an integer constant between 0 and 32" + in},
      {"ROUND TO -1", [] { return Fn(fcRound, "ROUND", {Col("Price"), Int(-1)}); },
       "Decimal places argument of ROUND function must be an integer constant between 0 and 32" + in},
      {"ROUND TO a column", [] { return Fn(fcRound, "ROUND", {Col("Price"), Col("Age")}); },
       "Decimal places argument of ROUND function must be an integer constant" + in},
      {"TEXTSEARCH for a number", [] { return Fn(fcTextSearch, "TEXTSEARCH", {Int(1), Col("Notes")}); },
       "Type mismatch between TEXTSEARCH function and search text function argument" + in},
      {"TEXTSEARCH for a column", [] { return Fn(fcTextSearch, "TEXTSEARCH", {Col("Name"), Col("Notes")}); },
       "TEXTSEARCH search text function argument must be a string constant" + in},
      {"TEXTOCCURS in a constant", [] { return Fn(fcTextOccurs, "TEXTOCCURS", {Str("a"), Str("b")}); },
       "TEXTOCCURS function column argument must be a valid column name" + in},
      {"TEXTOCCURS in a number", [] { return Fn(fcTextOccurs, "TEXTOCCURS", {Str("a"), Col("Age")}); },
       "Type mismatch between TEXTOCCURS function and column function argument" + in},
      {"LASTAUTOINC of a number", [] { return Fn(fcLastAutoInc, "LASTAUTOINC", {Int(1)}); },
       "Type mismatch between LASTAUTOINC function and table name function argument" + in},
      {"IDENT_CURRENT of a column", [] { return Fn(fcIdentCurrent, "IDENT_CURRENT", {Col("Name")}); },
       "IDENT_CURRENT table name function argument must be a string constant" + in},
      {"LIKE on a number", [] { return Pred(pcLike, "LIKE", {Col("Age"), Str("1%")}); },
       "Type mismatch between LIKE operator and expression 'Age'" + in},
      {"NOT LIKE a memo", [] { return Pred(pcNotLike, "NOT LIKE", {Col("Name"), Col("Notes")}); },
       "Type mismatch between NOT LIKE operator and expression 'Notes'" + in},
      {"IN a mixed list", [] { return Pred(pcIn, "IN", {Col("Age"), Int(1), Str("x")}); },
       "Type mismatch between IN operator and expression 'x'" + in},
      {"NOT BETWEEN mixed", [] { return Pred(pcNotBetween, "NOT BETWEEN", {Col("Age"), Str("a"), Int(9)}); },
       "Type mismatch between NOT BETWEEN operator and expression 'a'" + in},
      {"two result columns", [&] { return Pred(pcInSubSelect, "IN", {Col("Age"), SubSelect(&twoColumns)}); },
       "More than 1 column for sub-select  specified" + in},
      {"unbindable sub-select", [&] { return Pred(pcNotInSubSelect, "NOT IN", {Col("Age"), SubSelect(&unbindable)}); },
       "Invalid column name '' or table correlation name '' specified" + in},
      {"missing argument", [] { return Fn(fcSubstring, "SUBSTRING", {Col("Name")}); },
       "Missing operand or argument of 'SUBSTRING'" + in},
      {"missing operand", [] { return Bin(ocEqual, "=", Col("Name"), nullptr); },
       "Missing operand or argument of '='" + in},
  };
  // Each case's tree lives in its own guard, so a failing case frees its tree too.
  for (const auto& c : cases) {
    TExpTreeGuard tree(c.Build());
    EXPECT_EQ(CheckError(tree.get()), c.Message) << c.Name;
  }
}

// The expected shape of a checked root: type, sub-type, byte size and scale.
struct TResult {
  std::uint8_t Type;
  std::uint8_t SubType;
  std::int32_t Size;
  std::uint8_t Decimals;
};

TEST_F(ExpressionCheckerTest, FunctionResults) {
  struct TCase {
    const char* Name;
    std::function<TExpToken*()> Build;
    TResult Expected;
  };
  // REPLACE sizes: Name holds 30 characters. With 'a' to 'bb' each may double, 30*2+1 = 61. With
  // 'ab' to 'xyz' at most 15 pieces grow by one, 30+15+1 = 46. A shorter replacement keeps 31.
  const TCase cases[] = {
      {"SUM of smallints", [] { return Fn(fcSum, "SUM", {Col("Small")}); }, {dtInteger, 0, 4, 0}},
      {"SUM of integers", [] { return Fn(fcSum, "SUM", {Col("Age")}); }, {dtLargeInt, 0, 8, 0}},
      {"RUNSUM of BCD", [] { return Fn(fcRunSum, "RUNSUM", {Col("Amount")}); }, {dtBCD, 0, 34, 2}},
      {"COUNT", [] { return Fn(fcCount, "COUNT", {Col("Name")}); }, {dtInteger, 0, 4, 0}},
      {"MAX of auto-increment", [] { return Fn(fcMax, "MAX", {Col("Id")}); }, {dtInteger, 0, 4, 0}},
      {"AVG of dates", [] { return Fn(fcAvg, "AVG", {Col("HireDate")}); }, {dtDate, 0, 4, 0}},
      {"AVG of integers", [] { return Fn(fcAvg, "AVG", {Col("Age")}); }, {dtFloat, 0, 8, 0}},
      {"UPPER of a string", [] { return Fn(fcUpper, "UPPER", {Col("Name")}); }, {dtString, 0, 31, 0}},
      {"LOWER of a memo", [] { return Fn(fcLower, "LOWER", {Col("Notes")}); }, {dtBlob, stMemo, 8, 0}},
      {"SUBSTRING", [] { return Fn(fcSubstring, "SUBSTRING", {Col("Title"), Int(1), Int(3)}); }, {dtString, 0, 201, 0}},
      // REPLACE's text grows by what each piece of it may become.
      {"REPLACE", [] { return Fn(fcReplace, "REPLACE", {Str("a"), Str("bb"), Col("Name")}); }, {dtString, 0, 61, 0}},
      {"REPLACE of pieces", [] { return Fn(fcReplace, "REPLACE", {Str("ab"), Str("xyz"), Col("Name")}); },
       {dtString, 0, 46, 0}},
      {"REPLACE by a shorter text", [] { return Fn(fcReplace, "REPLACE", {Str("ab"), Str("b"), Col("Name")}); },
       {dtString, 0, 31, 0}},
      {"POS", [] { return Fn(fcPos, "POS", {Str("a"), Col("Notes")}); }, {dtInteger, 0, 4, 0}},
      {"TRIM of one multi-byte character", [] { return Fn(fcTrimLeading, "TRIM", {Str("\xC3\xA9"), Col("Name")}); },
       {dtString, 0, 31, 0}},
      {"TRIM of a memo", [] { return Fn(fcTrimBoth, "TRIM", {Str("x"), Col("Notes")}); }, {dtBlob, stMemo, 8, 0}},
      {"LENGTH", [] { return Fn(fcLength, "LENGTH", {Col("Name")}); }, {dtInteger, 0, 4, 0}},
      {"CAST NULL AS DATE", [] { return Cast(Null(), dtDate); }, {dtDate, 0, 4, 0}},
      {"CAST AS CHAR(20)", [] { return Cast(Col("Age"), dtString, 0, Int(20)); }, {dtString, 0, 21, 0}},
      {"CAST AS CHAR without length", [] { return Cast(Col("Name"), dtString); }, {dtString, 0, 31, 0}},
      {"CAST AS BYTES(250)", [] { return Cast(Col("Name"), dtBytes, 0, Int(250)); }, {dtBytes, 0, 250, 0}},
      {"CAST AS DECIMAL(10,4)", [] { return Cast(Col("Age"), dtBCD, 0, Int(10), Int(4)); }, {dtBCD, 0, 34, 4}},
      {"CAST AS DECIMAL(10)", [] { return Cast(Col("Age"), dtBCD, 0, Int(10)); }, {dtBCD, 0, 34, 0}},
      {"CAST AS BLOB(1,1)", [] { return Cast(Col("Name"), dtBlob, 0, Int(1), Int(1)); }, {dtBlob, stMemo, 31, 0}},
      {"CAST AS BLOB(1,7)", [] { return Cast(Col("Name"), dtBlob, 0, Int(1), Int(7)); }, {dtBlob, stTypedBinary, 31, 0}},
      {"CAST AS graphic BLOB", [] { return Cast(Col("Photo"), dtBlob, stGraphic); }, {dtBlob, stGraphic, 8, 0}},
      {"CAST AS SMALLINT", [] { return Cast(Col("Active"), dtSmallInt); }, {dtSmallInt, 0, 2, 0}},
      {"CAST AS TIMESTAMP", [] { return Cast(Col("HireDate"), dtTimestamp); }, {dtTimestamp, 0, 8, 0}},
      {"EXTRACT of a date text", [] { return Fn(fcExtractYear, "EXTRACT", {Str("2000-01-01")}); }, {dtInteger, 0, 4, 0}},
      {"IF with NULL last", [] { return Fn(fcIf, "IF", {Col("Active"), Str("x"), Null()}); }, {dtString, 0, 2, 0}},
      {"IF of strings", [] { return Fn(fcIf, "IF", {Col("Active"), Col("Name"), Col("Title")}); }, {dtString, 0, 201, 0}},
      // A string and a memo give a memo, in either order.
      {"IF of string and memo", [] { return Fn(fcIf, "IF", {Col("Active"), Col("Name"), Col("Notes")}); },
       {dtBlob, stMemo, 8, 0}},
      {"IF of memo and string", [] { return Fn(fcIf, "IF", {Col("Active"), Col("Notes"), Str("x")}); },
       {dtBlob, stMemo, 8, 0}},
      {"COALESCE of string and memo", [] { return Fn(fcCoalesce, "COALESCE", {Col("Name"), Col("Notes")}); },
       {dtBlob, stMemo, 8, 0}},
      {"IFNULL of string and memo", [] { return Fn(fcIfNull, "IFNULL", {Col("Age"), Str("x"), Col("Notes")}); },
       {dtBlob, stMemo, 8, 0}},
      {"COALESCE of strings", [] { return Fn(fcCoalesce, "COALESCE", {Str("bbbb"), Str("a"), Str("c")}); },
       {dtString, 0, 5, 0}},
      {"COALESCE of numbers", [] { return Fn(fcCoalesce, "COALESCE", {Col("Amount"), Col("Price")}); },
       {dtBCD, 0, 34, 2}},
      {"IFNULL", [] { return Fn(fcIfNull, "IFNULL", {Col("Name"), Int(1), Int(2)}); }, {dtInteger, 0, 4, 0}},
      {"ABS", [] { return Fn(fcAbs, "ABS", {Col("Amount")}); }, {dtBCD, 0, 34, 2}},
      {"ROUND TO 32", [] { return Fn(fcRound, "ROUND", {Col("Price"), Int(32)}); }, {dtFloat, 0, 8, 0}},
      {"TEXTOCCURS", [] { return Fn(fcTextOccurs, "TEXTOCCURS", {Str("word"), Col("Notes")}); }, {dtInteger, 0, 4, 0}},
      {"LIKE", [] { return Pred(pcLike, "LIKE", {Col("Notes"), Str("a%")}); }, {dtBoolean, 0, 2, 0}},
      {"IN", [] { return Pred(pcIn, "IN", {Col("Age"), Int(1), Float(2.5, "2.5"), Null()}); }, {dtBoolean, 0, 2, 0}},
      // The argument of an unknown function is left alone.
      {"unknown function", [] { return Fn(99, "WHAT", {Col("Nope")}); }, {dtUnknown, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TExpTreeGuard tree(c.Build());
    // The check must pass before the shape is read. ASSERT stops at the first failing case.
    ASSERT_EQ(CheckError(tree.get()), "") << c.Name;
    const TExpToken* node = tree.get();
    EXPECT_EQ(node->DataType, c.Expected.Type) << c.Name;
    EXPECT_EQ(node->SubType, c.Expected.SubType) << c.Name;
    EXPECT_EQ(node->ValueSize, c.Expected.Size) << c.Name;
    EXPECT_EQ(node->Decimals, c.Expected.Decimals) << c.Name;
  }
}

TEST_F(ExpressionCheckerTest, ExtractReadsDateTimeAndTimestampTexts) {
  struct TCase {
    const char* Text;
    std::uint8_t Type;
    std::int32_t Size;
  };
  // The same EXTRACT is given a date, a time and a timestamp text, and each is stored in the type
  // it fits, with that type's size.
  const TCase cases[] = {{"2000-01-01", dtDate, 4}, {"12:30:15", dtTime, 4}, {"2000-01-01 12:30", dtTimestamp, 8}};
  for (const auto& c : cases) {
    TExpTreeGuard tree(Fn(fcExtractHour, "EXTRACT", {Str(c.Text)}));
    Check(tree.get());
    EXPECT_EQ(tree->GetArgument(0)->DataType, c.Type) << c.Text;
    EXPECT_EQ(tree->GetArgument(0)->ValueSize, c.Size) << c.Text;
  }
  // The text was read afresh for each try: the timestamp holds its time.
  TExpTreeGuard stamp(Fn(fcExtractHour, "EXTRACT", {Str("2000-01-01 12:30")}));
  Check(stamp.get());
  std::int32_t day = 0;
  std::int32_t ms = 0;
  double value = 0;
  std::memcpy(&value, stamp->GetArgument(0)->Value, 8);
  ASSERT_TRUE(TimestampToParts(value, day, ms));
  // The time part of 12:30 is (12*60+30)*60*1000 ms.
  EXPECT_EQ(ms, (12 * 60 + 30) * 60 * 1000);
}

TEST_F(ExpressionCheckerTest, TextSearchIsACondition) {
  // The search text and the column name are both strings, but only the second, which names a memo
  // column, is bound.
  TExpTreeGuard tree(Fn(fcTextSearch, "TEXTSEARCH", {Str("word"), Str("Notes")}));
  Check(tree.get());
  // TEXTSEARCH is boolean, so it expands to a comparison with True just like a lone column.
  ExpectComparedWithTrue(tree.get(), "TEXTSEARCH");
  const TExpToken* search = tree->Left;
  EXPECT_EQ(search->GetArgument(0)->Kind, nkConstant);  // search text stays a string
  EXPECT_EQ(search->GetArgument(1)->Kind, nkColumn);    // "Notes" names the column
  ExpectParentsLinked(tree.get(), nullptr);
}

// ---- neighbour services ----

TEST_F(ExpressionCheckerTest, LastAutoIncOpensItsTableAsASourceOfTheQuery) {
  FakeQueryStatement statement;
  FakeDataQuery query(&statement);
  TExpTreeGuard tree(Fn(fcLastAutoInc, "LASTAUTOINC", {Str("orders")}));
  // With a query given, LASTAUTOINC opens its named table as one of the query's function tables
  // and keeps it in the node's Cursor.
  Check(tree.get(), &query);
  ASSERT_EQ(query.FunctionTables().size(), 1u);
  auto* source = static_cast<FakeSourceTable*>(query.FunctionTables()[0].get());
  EXPECT_EQ(tree->Cursor, source);
  EXPECT_EQ(source->tableNames, (std::vector<std::string>{"orders"}));
  EXPECT_EQ(tree->DataType, dtInteger);
  EXPECT_EQ(tree->GetArgument(0)->Kind, nkConstant);  // a table name, not a column

  // A cursor filter has no query: nothing to open.
  TExpTreeGuard filter(Fn(fcIdentCurrent, "IDENT_CURRENT", {Str("orders")}));
  // Without a query, IDENT_CURRENT still passes the check, but no table is opened.
  Check(filter.get());
  EXPECT_EQ(filter->Cursor, nullptr);
}

TEST_F(ExpressionCheckerTest, SubSelectsBindTheirResultColumn) {
  FakeQueryStatement statement;
  IntegerColumnQuery query(&statement);
  TExpTreeGuard tree(Pred(pcInSubSelect, "IN", {Col("Age"), SubSelect(&query)}));
  Check(tree.get());
  // Binding the sub-select's result column is the only call made on the query.
  EXPECT_EQ(query.calls, (std::vector<std::string>{"BindSubSelectColumn"}));
  EXPECT_EQ(query.boundNodes, (std::vector<TExpToken*>{tree->GetArgument(1)}));
  EXPECT_EQ(tree->DataType, dtBoolean);

  TExpTreeGuard mismatch(Pred(pcNotInSubSelect, "NOT IN", {Col("Name"), SubSelect(&query)}));
  // A string column against the integer result column is refused, and the sub-select is quoted by
  // its text SELECT.
  EXPECT_EQ(CheckError(mismatch.get()),
            "Type mismatch between NOT IN operator and expression 'SELECT' in filter expression");
}

// ---- shapes ----

TEST_F(ExpressionCheckerTest, LongChainsAreCheckedWithoutNesting) {
  // Age + 1 + 1 + ... : as long as the text, and no deeper on the stack.
  TExpTreeGuard tree(Col("Age"));
  // Each new node takes the tree so far as its left operand. Release hands over ownership before
  // Ref takes the new root, so the guard always owns one whole tree.
  for (int i = 0; i < 20000; ++i) tree.Ref() = Bin(ocAdd, "+", tree.Release(), Int(1));
  tree.Ref() = Bin(ocGreater, ">", tree.Release(), Int(0));
  Check(tree.get());
  EXPECT_EQ(tree->DataType, dtBoolean);
  EXPECT_EQ(tree->Left->DataType, dtInteger);
  const TExpToken* deepest = tree->Left;
  // The walk follows Left through the chain and checks each Parent link it passes.
  while (deepest->Left->Kind == nkBinary) {
    ASSERT_EQ(deepest->Left->Parent, deepest);
    deepest = deepest->Left;
  }
  // The innermost + holds the Age column, and its link is checked as well.
  EXPECT_EQ(deepest->Left->Parent, deepest);
}

TEST_F(ExpressionCheckerTest, DeepNestingIsRefused) {
  auto nested = [](int depth) {
    TExpToken* tree = Col("Age");
    // Functions and operators alternate: both kinds of nesting count.
    for (int i = 0; i < depth; ++i)
      tree = i % 2 == 0 ? Un(ocNegate, "-", tree) : Fn(fcAbs, "ABS", {tree});
    return tree;
  };
  // One level under kMaxTypeCheckNesting passes, while the limit itself is refused.
  TExpTreeGuard fits(nested(kMaxTypeCheckNesting - 1));
  Check(fits.get());
  EXPECT_EQ(fits->DataType, dtInteger);
  TExpTreeGuard deep(nested(kMaxTypeCheckNesting));
  EXPECT_EQ(CheckError(deep.get()), "Expression nested too deeply in filter expression");
}

// ---- tree tests ----

TEST(ExpressionTreeTestsTest, ColumnsAggregatesAndLogicalShapes) {
  TExpTreeGuard sum(Fn(fcSum, "SUM", {Int(1)}));
  TExpTreeGuard column(Bin(ocAdd, "+", Int(1), Un(ocNegate, "-", Col("a"))));
  TExpTreeGuard predicate(Pred(pcIn, "IN", {Int(1), Int(2), Fn(fcUpper, "UPPER", {Col("b")})}));
  TExpTreeGuard constant(Bin(ocAdd, "+", Int(1), Fn(fcAbs, "ABS", {Int(2)})));
  TExpTreeGuard nestedSum(Bin(ocAdd, "+", Int(1), Fn(fcAbs, "ABS", {Fn(fcMax, "MAX", {Int(2)})})));
  TExpTreeGuard partial(Bin(ocEqual, "=", Fn(fcCount, "COUNT", {Col("x")}), Int(1)));
  // Turning the comparison into a partial comparison after building it leaves its children in
  // place.
  partial->Kind = nkPartialCompare;

  // A column anywhere under an operator, a predicate or a partial comparison counts.
  EXPECT_TRUE(ReferencesColumn(column.get()));
  EXPECT_TRUE(ReferencesColumn(predicate.get()));
  EXPECT_TRUE(ReferencesColumn(partial.get()));
  // Constants inside a function do not count as columns.
  EXPECT_FALSE(ReferencesColumn(constant.get()));
  EXPECT_FALSE(ReferencesColumn(nullptr));

  EXPECT_TRUE(ContainsAggregate(sum.get()));
  // An aggregate reached through a non-aggregate function still counts.
  EXPECT_TRUE(ContainsAggregate(nestedSum.get()));
  EXPECT_FALSE(ContainsAggregate(constant.get()));
  EXPECT_FALSE(ContainsAggregate(partial.get()));  // partial comparisons are not entered
  EXPECT_FALSE(ContainsAggregate(nullptr));

  TExpTreeGuard notOr(Un(ocNot, "NOT", Bin(ocOr, "OR", Col("a"), Col("b"))));
  TExpTreeGuard andNode(Bin(ocAnd, "AND", Col("a"), Col("b")));
  // A NOT over an OR counts as an OR node, as does the OR itself, and neither counts as AND.
  EXPECT_TRUE(IsOrNode(notOr.get()));
  EXPECT_TRUE(IsOrNode(notOr->Left));
  EXPECT_FALSE(IsAndNode(notOr.get()));
  EXPECT_TRUE(IsAndNode(andNode.get()));
  EXPECT_FALSE(IsOrNode(andNode.get()));
  EXPECT_FALSE(IsOrNode(nullptr));
}

TEST_F(ExpressionCheckerTest, NegationIsFoundThroughBinaryParents) {
  // NOT (Age > 1 AND IF(Age = 2, Active, Active)), checked: Parents are set.
  TExpToken* comparison = Bin(ocGreater, ">", Col("Age"), Int(1));
  TExpToken* inFunction = Bin(ocEqual, "=", Col("Age"), Int(2));
  TExpTreeGuard tree(Un(ocNot, "NOT", Bin(ocAnd, "AND", comparison,
                                          Fn(fcIf, "IF", {inFunction, Col("Active"), Col("Active")}))));
  // Checking sets the Parent links that IsNegated climbs.
  Check(tree.get());
  EXPECT_TRUE(IsNegated(tree.get()));
  EXPECT_TRUE(IsNegated(tree->Left));
  // The comparison lies under AND under NOT, so it is negated.
  EXPECT_TRUE(IsNegated(comparison));
  EXPECT_FALSE(IsNegated(inFunction));  // its parent is IF, not an operator
  EXPECT_FALSE(IsNegated(comparison->Left));
  EXPECT_FALSE(IsNegated(nullptr));
}

// ---- from text, as the parser leaves it ----

class CheckedTextTest : public ExpressionCheckerTest {
 protected:
  CheckedTextTest() {
    statement.parser = &parser;
    // Parser errors get the filter code, table and context that Check uses too.
    parser.ErrorCode = MOLVEX_INVALIDFILTER;
    parser.TableName = "people";
    parser.ContextName = "filter expression";
    // Hits, a word column, exists only for the text tests; Small + Hits needs it.
    columns.push_back({"Hits", dtWord, 0, 2, 0});
  }

  // Parses with every option, so that one grammar serves all cases.
  TExpToken* Parse(const std::string& text) {
    parser.SetText(text);
    parser.NextToken();
    // Sub-selects are allowed here as well, so parsed texts may register queries on the statement.
    return parser.ParseOr(AllowAggregates | AllowAllColumns | AllowPredicates | AllowSubSelects);
  }
  // The checked tree in the parser helpers' picture.
  std::string Checked(const std::string& text, TDataQuery* query = nullptr) {
    TExpTreeGuard tree(Parse(text));
    Check(tree.get(), query);
    // RenderTree prints prefix forms such as (= Name 'Smith').
    return lumora::testing::RenderTree(tree.get());
  }
  std::string TextError(const std::string& text) {
    TExpTreeGuard tree(Parse(text));
    return CheckError(tree.get());
  }

  lumora::testing::SubSelectStatement statement;
  // statement is declared first, so it is built before the parser that takes its address.
  TExpressionParser parser{static_cast<TQueryStatement*>(&statement)};
};

TEST_F(CheckedTextTest, TheFilterCasesOfTheEngine) {
  // "Smith" is the string Smith, whether or not a column Smith exists.
  EXPECT_EQ(Checked("Name = \"Smith\""), "(= Name 'Smith')");
  columns.push_back({"Smith", dtString, 0, 31, 0});
  // Smith as a column of its own changes nothing.
  EXPECT_EQ(Checked("Name = \"Smith\""), "(= Name 'Smith')");

  // A lone boolean expands exactly as the hand-built trees did.
  EXPECT_EQ(Checked("Active"), "(= Active True)");
  EXPECT_EQ(Checked("Active AND Age > 1"), "(AND (= Active True) (> Age 1))");
  EXPECT_EQ(Checked("NOT Active"), "(NOT (= Active True))");
  EXPECT_EQ(Checked("IF(Active, 1, 2) = 1"), "(= IF/64[Active,1,2] 1)");

  TExpTreeGuard date(Parse("HireDate > '2000-01-01'"));
  Check(date.get());
  EXPECT_EQ(date->Right->DataType, dtDate);
  // This is the day number the encoder gives for 2000-01-01.
  EXPECT_EQ(Int32At(date->Right), [] {
    std::int32_t day = 0;
    TryEncodeDayNumber(2000, 1, 1, day);
    return day;
  }());
  EXPECT_EQ(TextError("HireDate > 'abc'"),
            "Date, time, or timestamp expression expected, instead found 'abc' in filter expression");

  EXPECT_EQ(Checked("Age = NULL"), "(= Age NULL)");
  EXPECT_EQ(Checked("Age IS NULL"), "(IS NULL Age NULL)");  // the same tree, written as IS NULL
  // Written as text, NULL on the left is refused just as the hand-built tree was.
  EXPECT_EQ(TextError("NULL = Age"), "Type mismatch between constant 'NULL' and column 'Age' in filter expression");
}

TEST_F(CheckedTextTest, ResultTypesAndSizes) {
  struct TCase {
    const char* Text;
    TResult Expected;
  };
  // Small + Hits rises to integer, division gives float, date minus date gives integer days, and
  // timestamp minus timestamp gives a float.
  const TCase cases[] = {
      {"Small + Hits", {dtInteger, 0, 4, 0}},
      {"Age / Age", {dtFloat, 0, 8, 0}},
      {"CAST(Age AS DECIMAL(10,2)) * CAST(Age AS NUMERIC(10,4))", {dtBCD, 0, 34, 4}},
      {"HireDate - HireDate", {dtInteger, 0, 4, 0}},
      {"Stamp - Stamp", {dtFloat, 0, 8, 0}},
      {"'ab' + 'cde'", {dtString, 0, 6, 0}},
      {"COALESCE('bbbb', 'a', 'c')", {dtString, 0, 5, 0}},
      {"Title || Subtitle", {dtString, 0, 401, 0}},
      {"SUM(Age)", {dtLargeInt, 0, 8, 0}},
      {"AVG(HireDate)", {dtDate, 0, 4, 0}},
      {"CAST(NULL AS DATE)", {dtDate, 0, 4, 0}},
      {"IF(Active, 'x', NULL)", {dtString, 0, 2, 0}},
      {"TRIM(LEADING '\xC3\xA9' FROM Name)", {dtString, 0, 31, 0}},
      {"TRIM(BOTH #233 FROM Name)", {dtString, 0, 31, 0}},
      {"SUBSTRING(Name FROM 1)", {dtString, 0, 31, 0}},
      {"EXTRACT(YEAR FROM '2000-01-01')", {dtInteger, 0, 4, 0}},
  };
  for (const auto& c : cases) {
    TExpTreeGuard tree(Parse(c.Text));
    // A check error fails the case before its shape is read.
    ASSERT_EQ(CheckError(tree.get()), "") << c.Text;
    EXPECT_EQ(tree->DataType, c.Expected.Type) << c.Text;
    EXPECT_EQ(tree->SubType, c.Expected.SubType) << c.Text;
    EXPECT_EQ(tree->ValueSize, c.Expected.Size) << c.Text;
    EXPECT_EQ(tree->Decimals, c.Expected.Decimals) << c.Text;
  }
}

TEST_F(CheckedTextTest, FunctionsThatFail) {
  const std::string in = " in filter expression";
  struct TCase {
    const char* Text;
    std::string Message;
  };
  // Texts through the parser reach the same messages as the hand-built trees.
  const TCase cases[] = {
      {"MIN(Name)", "MIN aggregate function must contain a numeric, date, time, or timestamp expression" + in},
      {"CAST(1.5 AS BOOLEAN)", "Type mismatch between constant '1.5' and AS argument" + in},
      {"CAST(Name AS CHAR(0))", "Length argument must be an integer greater than 0 and less than or equal to 250" + in},
      {"CAST(Name AS CHAR(251))", "Length argument must be an integer greater than 0 and less than or equal to 250" + in},
      {"CAST(Price AS DECIMAL(10,5))",
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 for the BCD data "
       "type filter expression"},
      {"SUBSTRING(Name FROM Small)", "FROM argument of SUBSTRING function must be an integer value" + in},
      {"TRIM(LEADING 'ab' FROM Name)", "Trim character argument of TRIM function must be a single character constant" + in},
      {"ROUND(Price TO 33)", "Decimal places argument of ROUND function must be an integer constant between 0 and 32" + in},
      {"ROUND(Price TO Age)", "Decimal places argument of ROUND function must be an integer constant" + in},
      {"IF(Active, NULL, 'x')", "Type mismatch between IF expression arguments" + in},
      {"REPLACE('a' WITH 1 IN Name)", "Type mismatch between REPLACE function and replacement string argument" + in},
  };
  for (const auto& c : cases) EXPECT_EQ(TextError(c.Text), c.Message) << c.Text;
}

TEST_F(CheckedTextTest, SubSelectsAndSourceTables) {
  TExpTreeGuard tree(Parse("Age IN (SELECT a, b FROM t)"));
  // Parsing the sub-select adds one query to the statement. That query is set to report two result
  // columns only after parsing, just before the check.
  ASSERT_EQ(statement.Queries().size(), 1u);
  static_cast<FakeDataQuery*>(statement.Queries()[0].get())->resultColumnCount = 2;
  EXPECT_EQ(CheckError(tree.get()), "More than 1 column for sub-select  specified in filter expression");

  // A separate query receives LASTAUTOINC's table, and the path in the text is passed to it
  // unchanged.
  FakeDataQuery query(&statement);
  TExpTreeGuard last(Parse("LASTAUTOINC('data/orders.dat') + 1"));
  Check(last.get(), &query);
  ASSERT_EQ(query.FunctionTables().size(), 1u);
  // LASTAUTOINC sits on the left of +, and its Cursor is the table that was opened.
  EXPECT_EQ(last->Left->Cursor, query.FunctionTables()[0].get());
  EXPECT_EQ(static_cast<FakeSourceTable*>(query.FunctionTables()[0].get())->tableNames,
            (std::vector<std::string>{"data/orders.dat"}));
  // Adding 1 to the integer LASTAUTOINC keeps the sum an integer.
  EXPECT_EQ(last->DataType, dtInteger);
}

}  // namespace
