#pragma once
// The type check of expression trees.
//
// A parsed tree knows the shape of an expression but not its types.
// CheckExpressionTypes walks it once: it binds every column reference
// through the caller's column callback, decides for every operator,
// function and predicate whether its operands may meet (the tables of
// expression_types.h), and writes into every node the data type, subtype,
// value size and decimal places of its result, so that the evaluator can
// size its buffers and pick its routines without further questions.
//
// Along the way it rewrites the tree in place:
//   1. A string constant may name a column ("Name" in double quotes): with
//      strings-name-columns set it becomes a column reference whose value
//      buffer still holds the constant (BoundValue). When such a node ends
//      up compared with (or added to) another column, it goes back to the
//      constant it was: two columns are never what the writer meant.
//   2. A string constant compared with a date, time or timestamp is read as
//      one, once, at check time ('2000-01-01', '12:30').
//   3. With expand-booleans set, a boolean value standing alone as a
//      condition (at the root, or under NOT, AND, OR) becomes the
//      comparison value = True, which the filter optimiser can serve with
//      an index.
//
// A tree is checked once, after parsing and before it is evaluated or
// copied. The first failure raises the caller's error code with the
// database name, table name and message (at most 255 bytes) in the
// database, table and detail slots; nodes checked so far keep their types
// and rewrites, and the caller discards the tree.
//
// The check runs in the caller's thread and calls the column callback
// synchronously; it takes no lock but the node pool's.

#include <cstdint>
#include <functional>
#include <string_view>

namespace molvex {

class TDataQuery;
class TExpToken;

// The caller's column binder. True when a column of the node's ColumnName
// (and TableName) exists, after filling in the node's DataType, SubType,
// ValueSize, Decimals, FieldNumber and whatever else the caller needs to
// read the column later; false otherwise. The cursor filter binds the
// columns of its table; the SQL engine those of its query's sources.
using TColumnCallback = std::function<bool(TExpToken* column)>;

// Right operands nest this deep at most (left-leaning chains such as
// a OR b OR c ... are walked without nesting, at any length). Deeper trees
// are refused rather than risk the stack.
inline constexpr int kMaxTypeCheckNesting = 2000;

// Checks and types the tree under node in place; parent is the node above
// it (nil at a root). query is the SQL engine query whose expression this
// is, nil for a cursor filter: LASTAUTOINC and IDENT_CURRENT open their
// table as a new source table of it. Without a column callback no column
// is bound and column references stay as they are. Raises errorCode with
// the first error found.
void CheckExpressionTypes(std::uint16_t errorCode, std::string_view databaseName,
                          std::string_view tableName, std::string_view contextWords, TExpToken* node,
                          TExpToken* parent, TDataQuery* query, const TColumnCallback& columnCallback,
                          bool expandBooleans, bool stringsNameColumns);

// Checks the size arguments of a type read by ParseDataType (a CAST node,
// or a column definition of the SQL engine) and sets the node's ValueSize,
// Decimals and BLOB SubType:
//
// | type             | rule                                                       |
// |------------------|------------------------------------------------------------|
// | string           | with a length argument n (1 to 250): n + 1; without: the   |
// |                  | CAST value's size, or 10 without one                       |
// | bytes, varbytes  | n, or the CAST value's size, or 10; 1 to 250               |
// | BLOB             | the CAST value's size; written with arguments (subtype 0): |
// |                  | BLOB type t of 1, 2, 3, 5 or 7 gives subtype t + 21        |
// | BCD              | 34; with precision and scale the scale is the decimal      |
// |                  | places, at most 4                                          |
// | date, integer, time | 4; boolean, smallint, word 2; float, timestamp,         |
// |                  | largeint 8                                                 |
//
// Size arguments must be integer constants. Lengths count bytes.
void CheckDataTypeArguments(std::uint16_t errorCode, std::string_view databaseName,
                            std::string_view tableName, TExpToken* node,
                            std::string_view contextWords);

// Makes one type out of the arguments from firstArgument on that IF,
// COALESCE or IFNULL (name) may return: at least one must be non-NULL and
// each must be comparable with the next; the node takes the first one's
// type and subtype, a string result the largest size among them. Then the
// boolean expansion, when expandBooleans is set. The arguments must have
// been checked.
void CheckResultArguments(std::uint16_t errorCode, std::string_view databaseName,
                          std::string_view tableName, std::string_view contextWords, TExpToken* node,
                          std::string_view name, int firstArgument, bool expandBooleans);

// Rewrites node in place into node = True: a copy of the node (with its
// arguments and operands) becomes the left operand, a new boolean constant
// True the right one, and the node itself the boolean comparison "=". The
// node keeps its Parent.
void ExpandBooleanCondition(TExpToken* node);

// Tree tests used where conditions are analysed. None of them recurses, so
// no tree is too deep for them.

// The tree refers to a column: a column reference anywhere below operators,
// functions and predicates (sub-selects are not entered).
bool ReferencesColumn(const TExpToken* node);
// The tree holds an aggregate (SUM, RUNSUM, COUNT, MIN, MAX, AVG) below
// unary and binary operators, functions and predicates.
bool ContainsAggregate(const TExpToken* node);
// OR, or NOT over such a node.
bool IsOrNode(const TExpToken* node);
// AND, or NOT over such a node.
bool IsAndNode(const TExpToken* node);
// The node is a NOT, or a binary node under one (through further binary
// nodes). Nil and every other node: false.
bool IsNegated(const TExpToken* node);

}  // namespace molvex
