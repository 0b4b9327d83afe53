/*
 * Builds expression trees for evaluator tests, either node by node through the constant, column,
 * operator and call constructors or by parsing text, and evaluates them against an in-memory
 * record. TestRecord holds named, typed columns. CheckTypes binds each column node to a record
 * column by name, setting its type, size and 1-based FieldNumber, and TestRecord::Read later uses
 * that number to copy the stored bytes into the node. Evaluate and EvaluateText bind before
 * evaluating, while EvaluateTyped expects the binding to be done already. Result wraps the
 * returned node and reads its value bytes by type; RenderValue turns it into text for comparisons.
 */
#include "engine/support/tests/expression_evaluator_helpers.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <stdexcept>

#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_checker.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_cursor.h"
#include "engine/support/expression_parser.h"
#include "engine/support/number_values.h"
#include "platform/data/bcd.h"
#include "testing/fake_query_services.h"

namespace lumora::testing {

using namespace molvex;

namespace {

// Copies size bytes from value into the node; a size of 0 copies nothing, which lets NullNode pass
// nullptr. Text is the node's printed form.
TExpToken* Constant(std::uint8_t type, const void* value, std::int32_t size, const std::string& text) {
  TExpToken* node = NewExpressionNode();
  node->Kind = nkConstant;
  node->Text = text;
  node->DataType = type;
  node->SetValueSize(size);
  if (size > 0) std::memcpy(node->Value, value, static_cast<std::size_t>(size));
  return node;
}

// The three trim codes share the name TRIM, and any code not listed falls through to EXTRACT.
const char* FunctionName(std::uint8_t code) {
  switch (code) {
    case fcSum: return "SUM";
    case fcRunSum: return "RUNSUM";
    case fcCount: return "COUNT";
    case fcMin: return "MIN";
    case fcMax: return "MAX";
    case fcAvg: return "AVG";
    case fcUpper: return "UPPER";
    case fcLower: return "LOWER";
    case fcSubstring: return "SUBSTRING";
    case fcReplace: return "REPLACE";
    case fcPos: return "POS";
    case fcOccurs: return "OCCURS";
    case fcTrimLeading: case fcTrimTrailing: case fcTrimBoth: return "TRIM";
    case fcLength: return "LENGTH";
    case fcCast: return "CAST";
    case fcIf: return "IF";
    case fcCoalesce: return "COALESCE";
    case fcIfNull: return "IFNULL";
    case fcAbs: return "ABS";
    case fcRound: return "ROUND";
    case fcTextSearch: return "TEXTSEARCH";
    case fcTextOccurs: return "TEXTOCCURS";
    case fcLastAutoInc: return "LASTAUTOINC";
    case fcIdentCurrent: return "IDENT_CURRENT";
    default: return "EXTRACT";
  }
}

}  // namespace

std::int32_t DayNumber(int year, int month, int day) {
  std::int32_t n = 0;
  // Throws invalid_argument when TryEncodeDayNumber rejects the date, so tests fail loudly on
  // impossible dates.
  if (!TryEncodeDayNumber(year, month, day, n)) throw std::invalid_argument("no such date");
  return n;
}

// Values are stored as native bytes and Text comes from std::to_string, so FloatNode(1.5) prints
// as "1.500000".
TExpToken* IntNode(std::int32_t value) { return Constant(dtInteger, &value, 4, std::to_string(value)); }
TExpToken* LargeNode(std::int64_t value) { return Constant(dtLargeInt, &value, 8, std::to_string(value)); }
TExpToken* FloatNode(double value) { return Constant(dtFloat, &value, 8, std::to_string(value)); }

TExpToken* TextNode(const std::string& text) {
  // The size includes the terminating zero, so TextNode("ab") stores 3 bytes.
  return Constant(dtString, text.c_str(), static_cast<std::int32_t>(text.size() + 1), text);
}

TExpToken* NullNode() {
  // The type is unknown and there are no value bytes; only IsNull carries meaning.
  TExpToken* node = Constant(dtUnknown, nullptr, 0, "NULL");
  node->IsNull = true;
  return node;
}

TExpToken* BoolNode(bool value) {
  // Booleans are two bytes holding 0 or 1, the form Result::Boolean checks.
  std::uint16_t v = value ? 1 : 0;
  return Constant(dtBoolean, &v, 2, value ? "True" : "False");
}

TExpToken* BcdNode(const std::string& text, std::uint8_t decimals) {
  std::int64_t currency = 0;
  // The text is first parsed into a 64-bit currency value; text that cannot be parsed throws with
  // the text itself as the message.
  if (!TryTextToCurrency(text, currency)) throw std::invalid_argument(text);
  lumora::TBcd bcd;
  lumora::CurrencyToBCD(decimals, bcd, currency);
  TExpToken* node = Constant(dtBCD, &bcd, sizeof bcd, text);
  node->Decimals = decimals;
  return node;
}

TExpToken* DateNode(int year, int month, int day) {
  std::int32_t n = DayNumber(year, month, day);
  return Constant(dtDate, &n, 4, DateToText(n));
}

TExpToken* TimeNode(int hour, int minute, int second, int millisecond) {
  // Time is milliseconds since midnight, so 12:30:15.250 gives ((12*60+30)*60+15)*1000+250 =
  // 45015250.
  std::int32_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  return Constant(dtTime, &ms, 4, TimeToText(ms));
}

TExpToken* StampNode(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  std::int32_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  double stamp = TimestampFromParts(DayNumber(year, month, day), ms);
  // The timestamp is stored as the 8-byte double from TimestampFromParts, and its Text is the
  // fixed word "stamp".
  return Constant(dtTimestamp, &stamp, 8, "stamp");
}

// A column node carries only its name; CheckTypes fills in the type and FieldNumber later.
TExpToken* Col(const std::string& name) {
  TExpToken* node = NewExpressionNode();
  node->Kind = nkColumn;
  node->Text = name;
  node->ColumnName = name;
  return node;
}

TExpToken* Unary(std::uint8_t code, TExpToken* operand) {
  TExpToken* node = NewExpressionNode();
  node->Kind = nkUnary;
  node->Code = code;
  // Any code other than ocNot or ocNegate is given the text "+".
  node->Text = code == ocNot ? "NOT" : code == ocNegate ? "-" : "+";
  node->Left = operand;
  return node;
}

TExpToken* Binary(std::uint8_t code, TExpToken* left, TExpToken* right) {
  // The table is indexed by operator code, and empty entries have no text. Codes of 21 and above
  // get "?".
  static const char* const kTexts[] = {"", "", "", "=", "<>", ">", "<", ">=", "<=", "", "AND", "OR",
                                       "", "", "", "", "", "+", "-", "*", "/"};
  TExpToken* node = NewExpressionNode();
  node->Kind = nkBinary;
  node->Code = code;
  node->Text = code < std::size(kTexts) ? kTexts[code] : "?";
  node->Left = left;
  node->Right = right;
  return node;
}

TExpToken* Call(std::uint8_t code, const std::vector<TExpToken*>& arguments) {
  TExpToken* node = NewExpressionNode();
  node->Kind = nkFunction;
  node->Code = code;
  node->Text = FunctionName(code);
  node->Arguments = arguments;
  // Only TEXTSEARCH (boolean, 2 bytes) and POS/OCCURS (integer, 4 bytes) get a preset type; all
  // other calls are left for the type checker.
  if (code == fcTextSearch) {
    node->DataType = dtBoolean;  // as the parser types it
    node->SetValueSize(2);
  }
  if (code == fcPos || code == fcOccurs) {
    node->DataType = dtInteger;
    node->SetValueSize(4);
  }
  return node;
}

TExpToken* Predicate(std::uint8_t code, const std::vector<TExpToken*>& arguments) {
  TExpToken* node = NewExpressionNode();
  node->Kind = nkPredicate;
  node->Code = code;
  node->Text = "predicate";
  node->Arguments = arguments;
  return node;
}

TExpToken* Cast(TExpToken* value, std::uint8_t type, std::int32_t size, std::int32_t decimals) {
  TExpToken* node = Call(fcCast, {value});
  node->DataType = type;
  // A negative size or decimals value leaves that argument unset, so Cast(x, t, 10, -1) sets only
  // the size.
  if (size >= 0) node->SetArgument(kCastSize, IntNode(size));
  if (decimals >= 0) node->SetArgument(kCastSizeExtra, IntNode(decimals));
  return node;
}

TestColumn& TestRecord::Add(const std::string& name, std::uint8_t type, std::int32_t size, std::uint8_t decimals) {
  TestColumn column;
  column.name = name;
  column.type = type;
  // A size of 0 or less takes the type's physical size. New columns start as NULL until a setter
  // runs. The returned reference can be invalidated by a later Add, because the vector may
  // reallocate.
  column.size = size > 0 ? size : static_cast<std::int32_t>(PhysicalSizeOfType(type, 0));
  column.decimals = decimals;
  column.isNull = true;
  columns.push_back(column);
  return columns.back();
}

TestColumn& TestRecord::Find(const std::string& name) {
  // Linear search that returns the first match; an unknown name throws.
  for (TestColumn& column : columns)
    if (column.name == name) return column;
  throw std::invalid_argument("no column " + name);
}

TestRecord& TestRecord::SetInt(const std::string& name, std::int64_t value) {
  TestColumn& column = Find(name);
  column.value.assign(8, 0);
  std::memcpy(column.value.data(), &value, 8);  // little-endian: the low bytes come first
  // Writes 8 little-endian bytes and then truncates to the column size, so SetInt(300) on a 2-byte
  // column keeps 0x2C, 0x01.
  column.value.resize(static_cast<std::size_t>(column.size));
  column.isNull = false;
  return *this;
}

TestRecord& TestRecord::SetFloat(const std::string& name, double value) {
  TestColumn& column = Find(name);
  // Always stores 8 bytes, whatever the column size.
  column.value.assign(8, 0);
  std::memcpy(column.value.data(), &value, 8);
  column.isNull = false;
  return *this;
}

TestRecord& TestRecord::SetText(const std::string& name, const std::string& text) {
  TestColumn& column = Find(name);
  column.value.assign(text.begin(), text.end());
  column.value.push_back(0);
  // Empty text marks the column NULL, although its value still holds a single zero byte.
  column.isNull = text.empty();
  return *this;
}

TestRecord& TestRecord::SetBcd(const std::string& name, const std::string& text) {
  TestColumn& column = Find(name);
  std::int64_t currency = 0;
  if (!TryTextToCurrency(text, currency)) throw std::invalid_argument(text);
  lumora::TBcd bcd;
  // Uses the decimals the column was given in Add.
  lumora::CurrencyToBCD(column.decimals, bcd, currency);
  column.value.assign(sizeof bcd, 0);
  std::memcpy(column.value.data(), &bcd, sizeof bcd);
  column.isNull = false;
  return *this;
}

TestRecord& TestRecord::SetNull(const std::string& name) {
  TestColumn& column = Find(name);
  column.value.clear();
  column.isNull = true;
  return *this;
}

void TestRecord::Read(void* context, const std::uint8_t*, TExpToken* node) {
  auto* record = static_cast<TestRecord*>(context);
  // Context is the TestRecord. A FieldNumber of 0 or past the end means CheckTypes never bound the
  // node.
  if (node->FieldNumber == 0 || node->FieldNumber > record->columns.size())
    throw std::logic_error("column not bound: " + node->ColumnName);
  TestColumn& column = record->columns[node->FieldNumber - 1];
  // The per-column read count lets tests see how often the evaluator read a column.
  ++column.reads;
  // The cursor is attached on the first read only; later reads reuse it.
  if (node->Cursor == nullptr) SetColumnCursor(*node, column.cursor);
  // As the cursor's reader: a string's size is its length + 1, other
  // values their column's size.
  std::int32_t size = column.type == dtString || column.type == dtBlob
                          ? static_cast<std::int32_t>(column.value.size())
                          : column.size;
  node->SetValueSize(size);
  // The whole capacity is zeroed first, so any bytes past the stored value, as for a NULL column
  // with no value, read as zero.
  std::memset(node->Value, 0, static_cast<std::size_t>(node->ValueCapacity));
  // Copies no more than size bytes, so a value longer than its column is truncated.
  if (!column.value.empty())
    std::memcpy(node->Value, column.value.data(),
                std::min<std::size_t>(column.value.size(), static_cast<std::size_t>(size)));
  node->IsNull = column.isNull;
}

void CheckTypes(TExpToken* tree, TestRecord* record) {
  // Names match exactly through std::string ==. A null record leaves every column unbound, and
  // CheckExpressionTypes decides what happens then.
  TColumnCallback binder = [record](TExpToken* column) {
    if (record == nullptr) return false;
    for (std::size_t i = 0; i < record->columns.size(); ++i) {
      const TestColumn& c = record->columns[i];
      if (c.name != column->ColumnName) continue;
      column->DataType = c.type;
      column->SubType = c.subType;
      column->SetValueSize(c.size);
      column->Decimals = c.decimals;
      column->FieldNumber = static_cast<std::uint16_t>(i + 1);
      return true;
    }
    return false;
  };
  CheckExpressionTypes(MOLVEX_SQLPARSE, "", "", "test expression", tree, nullptr, nullptr, binder, false, false);
}

Result EvaluateTyped(const TExpToken* tree, TestRecord* record, std::uint16_t languageId) {
  // A null record passes a null reader, so evaluation runs with nothing to read columns from.
  return Result(EvaluateExpression(tree, nullptr, record, record != nullptr ? &TestRecord::Read : nullptr,
                                   languageId, 0));
}

Result Evaluate(TExpTreeGuard& tree, TestRecord* record, std::uint16_t languageId) {
  CheckTypes(tree.get(), record);
  return EvaluateTyped(tree.get(), record, languageId);
}

// Runs work on a new thread with a 1 << 20 byte (1 MiB) stack and waits for it. A failed ASSERT
// returns from this function early.
void OnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1 << 20), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
  // Joining before returning keeps work, which the thread reaches through a pointer, alive until
  // the thread is done.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TExpToken* ParseExpression(const std::string& text) {
  FakeQueryStatement statement;
  TExpressionParser parser(static_cast<TQueryStatement*>(&statement));
  parser.ErrorCode = MOLVEX_SQLPARSE;
  parser.ContextName = "test expression";
  parser.SetText(text);
  parser.NextToken();
  TExpTreeGuard tree(parser.ParseOr(AllowPredicates | AllowAggregates));
  // A token left over after the expression, such as in "1 2", makes this throw, and the guard then
  // frees the tree.
  if (parser.TokenKind() != 0) throw std::invalid_argument("text left after the expression: " + text);
  // Release hands ownership of the tree to the caller.
  return tree.Release();
}

Result EvaluateText(const std::string& text, TestRecord* record, std::uint16_t languageId) {
  TExpTreeGuard tree(ParseExpression(text));
  return Evaluate(tree, record, languageId);
}

std::string RenderValue(const Result& result) {
  const TExpToken& node = result.node();
  // NULL is checked before the type, so a NULL of any type renders as "NULL".
  if (node.IsNull) return "NULL";
  switch (node.DataType) {
    case dtBoolean: return result.Boolean() ? "True" : "False";
    case dtString:
    case dtBlob: return "'" + result.Text() + "'";
    case dtFloat: return FloatToText(result.Float());
    case dtBCD: return result.Bcd();
    case dtDate: return DateToText(result.Int32());
    case dtTime: return TimeToText(result.Int32());
    case dtTimestamp: {
      std::int32_t day, ms;
      // The timestamp is split into a day number and milliseconds; if the split fails, the value
      // renders as "bad timestamp".
      if (!TimestampToParts(result.Float(), day, ms)) return "bad timestamp";
      return DateTimeToText(day, ms);
    }
    // All other types go through Integer, which reports non-integer types as a test failure and
    // returns 0.
    default: return std::to_string(result.Integer());
  }
}

bool Result::Boolean() const {
  // EXPECT rather than ASSERT: a type mismatch is recorded and the value is still read.
  EXPECT_EQ(node_->DataType, dtBoolean);
  std::uint16_t v = 0;
  std::memcpy(&v, node_->Value, 2);
  EXPECT_LE(v, 1) << "boolean results are 0 or 1";
  return v != 0;
}

// Each type is widened to 64 bits with its own sign; a word is unsigned, so 0xFFFF gives 65535.
std::int64_t Result::Integer() const {
  switch (node_->DataType) {
    case dtSmallInt: { std::int16_t v; std::memcpy(&v, node_->Value, 2); return v; }
    case dtWord: { std::uint16_t v; std::memcpy(&v, node_->Value, 2); return v; }
    case dtLargeInt: { std::int64_t v; std::memcpy(&v, node_->Value, 8); return v; }
    case dtInteger: case dtDate: case dtTime: { std::int32_t v; std::memcpy(&v, node_->Value, 4); return v; }
    default:
      ADD_FAILURE() << "not an integer type: " << int{node_->DataType};
      return 0;
  }
}

std::int32_t Result::Int32() const {
  std::int32_t v;
  // Reads 4 bytes whatever the type; RenderValue uses this for dates and times.
  std::memcpy(&v, node_->Value, 4);
  return v;
}

double Result::Float() const {
  EXPECT_TRUE(node_->DataType == dtFloat || node_->DataType == dtTimestamp) << int{node_->DataType};
  double v;
  std::memcpy(&v, node_->Value, 8);
  return v;
}

std::string Result::Text() const {
  std::string_view bytes(reinterpret_cast<const char*>(node_->Value), static_cast<std::size_t>(node_->ValueSize));
  // Text stops at the first zero byte, or at ValueSize if there is none.
  return std::string(bytes.substr(0, bytes.find('\0')));
}

std::string Result::Bcd() const {
  EXPECT_EQ(node_->DataType, dtBCD);
  lumora::TBcd bcd;
  std::memcpy(&bcd, node_->Value, sizeof bcd);
  std::string text;
  // A value that cannot be converted renders as an empty string.
  if (!lumora::BCDToText(bcd, text)) return "";
  return text;
}

}  // namespace lumora::testing
