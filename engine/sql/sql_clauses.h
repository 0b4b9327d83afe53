#pragma once
// The clause objects of a parsed statement: select columns, INSERT and
// UPDATE targets and values, ORDER BY and GROUP BY items, the column and
// index definitions of CREATE TABLE, CREATE INDEX and ALTER TABLE, and the
// JOIN ... ON clauses. The parser fills them; execution reads them.
//
// Ownership: each object belongs to the query that holds it in one of its
// lists and frees its own expression tree, which goes back to the engine's
// node pool (FreeExpressionTree), never to delete. The query pointer and
// the source table of a join clause are references.
//
// Short texts (names, source texts) keep at most 255 bytes, cut back to the
// start of a UTF-8 sequence.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace molvex {

class TExpToken;
class TFieldDesc;

namespace sql {

class TDataQuery;
class TSourceTable;

// Aggregate of a select column.
enum : std::uint8_t {
  agNone = 0,
  agSum = 1,
  agRunSum = 2,
  agMin = 3,
  agMax = 4,
  agAvg = 5,
  agCount = 6,
};

// The aggregate kind of an aggregate function code (fcSum ... fcAvg);
// agNone for any other code.
std::uint8_t AggregateKindOfCode(std::uint8_t functionCode);

// One select column.
class TResultField {
 public:
  explicit TResultField(TDataQuery* query) : Query(query) {}
  ~TResultField();
  TResultField(const TResultField&) = delete;
  TResultField& operator=(const TResultField&) = delete;

  // A new name that differs replaces the column name; while the result name
  // is empty it takes the new name too, unless that is "*".
  void SetColumnName(std::string_view name);
  const std::string& ColumnName() const { return columnName_; }

  TDataQuery* Query;
  TSourceTable* SourceTable = nullptr;  // bound by execution
  std::uint16_t SourceFieldNumber = 0;  // bound by execution
  std::string TableQualifier;           // t in t.name
  std::uint8_t SourceType = 0;          // bound by execution
  std::uint8_t SourceSubType = 0;
  std::uint8_t SourceSize = 0;
  std::uint8_t SourceScale = 0;
  std::string ResultName;               // the AS name, else the column name
  bool GeneratedName = true;            // until an AS or bare name is read
  std::uint16_t ResultFieldNumber = 0;  // result layout (execution)
  std::uint8_t ResultType = 0;
  std::uint8_t ResultSubType = 0;
  std::uint16_t ResultSize = 0;
  std::uint8_t ResultScale = 0;
  bool IsExpression = false;
  std::uint8_t Aggregate = agNone;
  std::uint16_t HiddenCountField = 0;  // execution (AVG)
  std::uint16_t HiddenSumField = 0;    // execution (AVG of a DATE or TIME)
  bool CountAll = false;               // execution (COUNT(*))
  std::string ExpressionText;          // source text, line breaks removed
  TExpToken* Expression = nullptr;     // owned

 private:
  std::string columnName_;
};

// One INSERT column or UPDATE SET target. "*" stands for all columns of the
// table (an INSERT without a column list).
class TUpdateField {
 public:
  explicit TUpdateField(TDataQuery* query) : Query(query) {}
  ~TUpdateField();
  TUpdateField(const TUpdateField&) = delete;
  TUpdateField& operator=(const TUpdateField&) = delete;

  TDataQuery* Query;
  TSourceTable* SourceTable = nullptr;  // execution
  std::string ColumnName;
  std::uint16_t SourceFieldNumber = 0;  // execution
  std::string TableQualifier;
  std::uint8_t SourceType = 0;  // the four execution bytes
  std::uint8_t SourceSubType = 0;
  std::uint8_t SourceSize = 0;
  std::uint8_t SourceScale = 0;
  std::string ColumnText;
  TExpToken* Column = nullptr;  // the parsed column reference; owned
};

// One INSERT value or UPDATE SET value.
class TUpdateValue {
 public:
  explicit TUpdateValue(TDataQuery* query) : Query(query) {}
  ~TUpdateValue();
  TUpdateValue(const TUpdateValue&) = delete;
  TUpdateValue& operator=(const TUpdateValue&) = delete;

  TDataQuery* Query;
  std::string ValueText;
  TExpToken* Value = nullptr;  // owned
};

// One ORDER BY item: a column name, or a select column number from 1.
struct TOrderByField {
  explicit TOrderByField(TDataQuery* query) : Query(query) {}
  TDataQuery* Query;
  std::string ColumnName;
  std::string TableQualifier;
  // From 1; 0 when a name was written. Held in 32 bits so that no written
  // number is cut to another column's.
  std::int32_t ColumnNumber = 0;
  bool Descending = false;
};

// One GROUP BY item.
struct TGroupByField {
  explicit TGroupByField(TDataQuery* query) : Query(query) {}
  TDataQuery* Query;
  std::string ColumnName;
  std::string TableQualifier;
  std::int32_t ColumnNumber = 0;
};

// Character case of a column.
enum : std::uint8_t { ccNoChange = 0, ccLower = 1, ccUpper = 2 };

// One column of CREATE TABLE, or one column item of ALTER TABLE.
class TCreateField {
 public:
  explicit TCreateField(TDataQuery* query) : Query(query) {}
  ~TCreateField();
  TCreateField(const TCreateField&) = delete;
  TCreateField& operator=(const TCreateField&) = delete;

  // Copies the parsed column into descriptor fields: the name from the
  // column node, fieldNumber, type and subtype; a string's length is the
  // node's size less one, BYTES and VARBYTES take the size, BCD the scale.
  // For a REDEFINE with a rename (the column node's Left is the node of the
  // existing name) the node's name moves to NewName and the existing name
  // becomes Name.
  void CopyToDescriptor(TFieldDesc& desc, std::uint16_t fieldNumber);

  TDataQuery* Query;
  std::string Name;     // for REDEFINE with a rename, the existing name
  std::string NewName;  // REDEFINE with a rename: the new name
  std::uint16_t FieldNumber = 0;
  std::uint8_t Type = 0;
  std::uint8_t SubType = 0;
  std::uint8_t Length = 0;
  std::uint8_t Scale = 0;
  std::string Description;
  bool DescriptionGiven = false;
  bool Required = false;
  bool RequiredGiven = false;
  std::uint8_t CharacterCase = ccNoChange;
  bool CharacterCaseGiven = false;
  std::string Minimum;
  bool MinimumGiven = false;
  std::string Maximum;
  bool MaximumGiven = false;
  std::string Default;
  bool DefaultGiven = false;
  bool Add = false;
  bool Redefine = false;
  bool Drop = false;
  std::uint16_t Position = 0;  // ALTER ... AT n; 0 = append
  std::string DefinitionText;
  // Name, type, subtype, size and scale as parsed; owned. For a REDEFINE
  // with a rename its Left is the node of the existing name.
  TExpToken* ColumnNode = nullptr;
};

// Index compression.
enum : std::uint8_t { icNone = 0, icDupByte = 1, icTrailByte = 2, icFull = 3 };

// One index definition: a primary key, a CREATE INDEX or the text index.
class TCreateIndex {
 public:
  explicit TCreateIndex(TDataQuery* query) : Query(query) {}
  ~TCreateIndex();
  TCreateIndex(const TCreateIndex&) = delete;
  TCreateIndex& operator=(const TCreateIndex&) = delete;

  // The column names along the chain of column nodes (each node's Right is
  // the next): a string constant gives its text, any other node its column
  // name.
  std::vector<std::string> ColumnNames() const;

  TDataQuery* Query;
  std::string IndexName;
  bool Descending = false;
  bool Unique = false;
  bool NoCase = false;
  std::uint8_t Compression = icNone;
  bool Add = false;
  bool Redefine = false;
  bool DropPrimaryKey = false;
  std::string ColumnText;
  TExpToken* Columns = nullptr;  // first node of the chain; owns the chain
};

// Join types of a JOIN ... ON clause.
enum : std::uint8_t { jtInner = 1, jtLeftOuter = 2, jtRightOuter = 3 };

// One JOIN ... ON clause. The clause owns its ON condition until execution
// takes it over (TakeCondition); a condition nobody took goes back to the
// node pool with the clause, so a statement that is parsed and never run
// leaks nothing.
class TJoinExpression {
 public:
  TJoinExpression(TDataQuery* query, TSourceTable* table, TExpToken* condition, std::uint8_t type)
      : Query(query), Table(table), Type(type), condition_(condition) {}
  ~TJoinExpression();
  TJoinExpression(const TJoinExpression&) = delete;
  TJoinExpression& operator=(const TJoinExpression&) = delete;

  TExpToken* Condition() const { return condition_; }
  // Hands the condition on; the clause keeps none afterwards.
  TExpToken* TakeCondition();

  TDataQuery* Query;
  TSourceTable* Table;  // the table written after JOIN; not owned
  std::uint8_t Type;

 private:
  TExpToken* condition_;
};

}  // namespace sql
}  // namespace molvex
