#pragma once
// Test helpers for the expression evaluator: constants made as the parser
// makes them, operator, function and predicate nodes, a small table of
// columns that binds them for the type check and reads their values for the
// evaluator, and the typed reading of results.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/support/expression_evaluator.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_token.h"
#include "engine/support/expression_tree.h"

namespace molvex {
class TExpressionCursor;
}

namespace lumora::testing {

// ---- leaves (pool nodes; the tree that holds them frees them) ----
molvex::TExpToken* IntNode(std::int32_t value);
molvex::TExpToken* LargeNode(std::int64_t value);
molvex::TExpToken* FloatNode(double value);
molvex::TExpToken* TextNode(const std::string& text);  // string constant
molvex::TExpToken* NullNode();                         // the untyped NULL
molvex::TExpToken* BoolNode(bool value);
// A BCD constant read from text, with the given decimal places.
molvex::TExpToken* BcdNode(const std::string& text, std::uint8_t decimals);
molvex::TExpToken* DateNode(int year, int month, int day);
molvex::TExpToken* TimeNode(int hour, int minute, int second = 0, int millisecond = 0);
molvex::TExpToken* StampNode(int year, int month, int day, int hour, int minute, int second = 0,
                             int millisecond = 0);
molvex::TExpToken* Col(const std::string& name);

// ---- inner nodes ----
molvex::TExpToken* Unary(std::uint8_t code, molvex::TExpToken* operand);
molvex::TExpToken* Binary(std::uint8_t code, molvex::TExpToken* left, molvex::TExpToken* right);
molvex::TExpToken* Call(std::uint8_t code, const std::vector<molvex::TExpToken*>& arguments);
molvex::TExpToken* Predicate(std::uint8_t code, const std::vector<molvex::TExpToken*>& arguments);
// CAST(value AS type) with the size arguments the parser would attach.
molvex::TExpToken* Cast(molvex::TExpToken* value, std::uint8_t type, std::int32_t size = -1,
                        std::int32_t decimals = -1);

// ---- a record of columns ----
struct TestColumn {
  std::string name;
  std::uint8_t type = 0;
  std::uint8_t subType = 0;
  std::int32_t size = 0;  // ValueSize as the type check sees it (a string's counts its NUL)
  std::uint8_t decimals = 0;
  std::vector<std::uint8_t> value;  // what the reader hands out
  bool isNull = false;
  molvex::TExpressionCursor* cursor = nullptr;  // stored in the node when it is read
  int reads = 0;
};

class TestRecord {
 public:
  // Adds a column; field numbers count from 1 in the order added.
  TestColumn& Add(const std::string& name, std::uint8_t type, std::int32_t size = 0, std::uint8_t decimals = 0);
  TestColumn& Find(const std::string& name);

  // Value setters (also make the column not NULL).
  TestRecord& SetInt(const std::string& name, std::int64_t value);  // in the column's width
  TestRecord& SetFloat(const std::string& name, double value);
  TestRecord& SetText(const std::string& name, const std::string& text);
  TestRecord& SetBcd(const std::string& name, const std::string& text);
  TestRecord& SetNull(const std::string& name);

  // The column reader handed to the evaluator (context: this record).
  static void Read(void* context, const std::uint8_t* record, molvex::TExpToken* node);

  std::vector<TestColumn> columns;
};

// Types the tree as the type check does (binding columns of record; no
// boolean expansion, no strings naming columns). Raises what it raises.
void CheckTypes(molvex::TExpToken* tree, TestRecord* record = nullptr);

// The result of an evaluation, given back to the pool at the end.
class Result {
 public:
  explicit Result(molvex::TExpToken* node) : node_(node) {}
  ~Result() { molvex::ReleaseExpressionNode(node_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result(Result&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }

  molvex::TExpToken* operator->() const { return node_; }
  const molvex::TExpToken& node() const { return *node_; }
  bool IsNull() const { return node_->IsNull; }
  bool Boolean() const;
  std::int64_t Integer() const;  // by its data type
  double Float() const;
  std::string Text() const;
  // A BCD result as text ("12.5"), or "" for an invalid one.
  std::string Bcd() const;
  std::int32_t Int32() const;

 private:
  molvex::TExpToken* node_;
};

// Parses text as a SQL expression (predicates and aggregates allowed).
molvex::TExpToken* ParseExpression(const std::string& text);
// Parses text, checks its types against record and evaluates it.
Result EvaluateText(const std::string& text, TestRecord* record = nullptr, std::uint16_t languageId = 0);
// A value as text: NULL, True/False, numbers, 'strings', dates as
// 2004-02-29, times as 12:30:05, timestamps as both.
std::string RenderValue(const Result& result);

// Checks the types of tree and evaluates it (language 0 unless given).
Result Evaluate(molvex::TExpTreeGuard& tree, TestRecord* record = nullptr, std::uint16_t languageId = 0);
// Evaluates without checking.
Result EvaluateTyped(const molvex::TExpToken* tree, TestRecord* record = nullptr, std::uint16_t languageId = 0);

// Runs work on a thread with a 1 MiB stack, which nesting one level per
// link of a long chain would overflow many times over.
void OnSmallStack(const std::function<void()>& work);

// Day number of a date.
std::int32_t DayNumber(int year, int month, int day);

}  // namespace lumora::testing
