#pragma once
// TDataQuery: one query of a statement — the master query, a UNION member,
// the source query of INSERT ... SELECT, or a sub-select inside IN (...).
//
// Every query is registered with its statement when it is created and is
// freed by the statement, never by its creator. The links to the next and
// previous UNION member and to an INSERT's source query are references.
// A query owns its clause lists and everything in them, and its expression
// trees, which go back to the engine's node pool.
//
// Fields marked "parser" are set by ParseStatement (this library); those
// marked "execution" are only reserved here and belong to execution.
//
// Destruction order (the lists refer to each other, so it is fixed):
//   1. the stop word list;
//   2. the source tables: first every table's join list, then the tables;
//   3. the function tables;
//   4. the join expressions;
//   5. the result cursor (unless it is a source table's own cursor, a live
//      result) and the result database;
//   6. the result fields, update fields, update values, column definitions,
//      index definitions and the text index definition, the ORDER BY and
//      GROUP BY lists;
//   7. the WHERE, HAVING and the two residual trees go back to the pool.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/sql_clauses.h"
#include "engine/support/char_set.h"
#include "engine/support/query_services.h"

namespace molvex {

class TDataCursor;
class TDataDirectory;
class TExpToken;
class TFilter;
struct TSortParams;

namespace sql {

class TQueryStatement;
class TSourceTable;
class TJoin;

// Statement kinds.
enum : std::uint8_t {
  skSelect = 1,
  skInsert = 2,
  skUpdate = 3,
  skDelete = 4,
  skCreateTable = 5,
  skAlterTable = 6,
  skDropTable = 7,
  skCreateIndex = 8,
  skDropIndex = 9,
  skStartTransaction = 10,
  skRollback = 11,
  skCommit = 12,
};

// The flags argument of ParseStatement: the query follows a UNION keyword.
// Its reserved argument is then the query before the UNION.
inline constexpr int kParseUnionMember = 1;

// Most columns a result, an ORDER BY list or a DISTINCT key may hold.
inline constexpr std::size_t kMaxResultColumns = 1024;
// The hidden count column of an AVG result column is named this, followed
// by its field number.
inline constexpr std::string_view kAvgCountPrefix = "Sys__Avg__Count";
// An AVG column of a DATE or TIME also sums its inputs in a hidden LARGEINT
// column named this, followed by its field number: the column's own 32-bit
// storage would overflow after a few thousand dates (or two dozen times).
inline constexpr std::string_view kAvgSumPrefix = "Sys__Avg__Sum";

// Which of the eight table options were written.
enum TOptionGiven : int {
  ogEncrypted = 0,
  ogLanguage = 1,
  ogSort = 2,
  ogBlobBlockSize = 3,
  ogDescription = 4,
  ogUserMajorVersion = 5,
  ogUserMinorVersion = 6,
  ogCommitInterval = 7,
};

// The name of a kind in messages: "SELECT" ... "COMMIT", "UNKNOWN" for any
// other number.
std::string_view StatementName(std::uint8_t kind);

// The code handed to the session's host notification hook for a kind:
// SELECT 0, INSERT 1, UPDATE 2, DELETE 3, CREATE TABLE and CREATE INDEX 4,
// ALTER TABLE 5, DROP TABLE and DROP INDEX 6; -1 for the transaction kinds
// (which report nothing) and unknown kinds.
int HostNotificationCode(std::uint8_t kind);

class TDataQuery final : public molvex::TDataQuery {
 public:
  explicit TDataQuery(TQueryStatement* statement);
  ~TDataQuery() override;

  TQueryStatement* OwnerStatement() const;
  // Whether this is its statement's master query.
  bool IsMaster() const;

  // Every flag, option, counter and link the parser sets back to its
  // initial value, and the elapsed time and affected rows; the stop word
  // list cleared. Open for update, maximum rows and the executed flag keep
  // their values, and the clause lists keep their contents.
  void Reset();

  // molvex::TDataQuery.
  // Resets the query and reads one statement from the parser's current
  // token, leaving it on the first token after the statement. flags holds
  // kParseUnionMember for a UNION member, and reserved is then the query
  // before it (a molvex::sql::TDataQuery*). Nothing happens once the query
  // has been executed. Syntax errors raise 11949.
  void ParseStatement(bool subSelect, int flags, void* reserved) override;
  // The select columns as written, after Prepare as bound ("*" expanded).
  int ResultColumnCount() override;
  // Gives a sub-select node the type of this query's single result
  // column: a live result binds the source table's field, a canned one the
  // first result column. False before Prepare or without a column.
  bool BindSubSelectColumn(TExpToken* node) override;
  // Filters the result cursor by comparison, a "value = column" node whose
  // column is this query's result column: the column is turned to the
  // left and the other operand evaluated once into a constant of the
  // column's type; the filter installed before is replaced.
  void SetCursorFilter(TExpToken* comparison) override;
  // The result cursor's expression services; nil before Prepare.
  TExpressionCursor* ResultCursor() override;
  std::unique_ptr<molvex::TSourceTable> NewSourceTable() override;

  // Creates a source table, numbers it (1, 2 ... in order of appearance)
  // and appends it; the query owns it.
  TSourceTable* AddSource();
  const std::vector<std::unique_ptr<TSourceTable>>& SourceTables() const { return sources_; }
  // The first source table, or nil.
  TSourceTable* FirstSourceTable() const;
  // The session's percentage step between two progress callbacks (100
  // without a database).
  std::uint16_t ProgressStep() const;
  // Raises "Duplicate table correlation name '<name>' found in source
  // tables" when another source table than table has that correlation name
  // (case ignored).
  void CheckCorrelationName(std::string_view name, const TSourceTable* table) const;

  // ---- execution (query_prepare.cpp, query_execute.cpp) ----
  // Binds, plans and builds the result of the parsed query; 11949 for a
  // semantic error.
  void Prepare();
  // Runs the prepared query: the result cursor for a SELECT, else nil.
  // Sets AffectedRows (a SELECT's visible result rows), Executed and
  // Elapsed.
  TDataCursor* Execute();
  bool CanBeLive() const;
  void FindOrderByIndex();
  // ORDER BY items resolved to result column numbers (1,024 at most, BLOB
  // columns refused).
  void CheckOrderBy();
  // Sorts the result table by the ORDER BY items, cut to TOP rows.
  void SortOrderBy();

  // ---- joins and conditions (join_planning.cpp, join_conditions.cpp,
  // join_rows.cpp) ----
  // Prepare of a canned SELECT, an UPDATE and a DELETE: record buffers, the
  // join graph from FROM, JOIN ... ON and the WHERE, right outer joins
  // reversed, the tables in join order.
  void PlanJoins();
  // Per execution, before any row is read: join filters, source-cursor
  // filters, null rows and residual table conditions dropped.
  void ResetSourceTables();
  // Per execution after the reset: WHERE, residual join conditions and join
  // conditions checked as Boolean (once), and the join conditions split
  // (once; what moved stays moved).
  void CheckJoinConditions();
  // Hands the single-table parts of the WHERE to their tables as cursor
  // filters or residual table conditions; the first pass takes what an
  // index serves, the second the rest.
  void DistributeWhere(bool firstPass);
  bool CanReorderJoins() const;
  // Lets the inner-join table with the fewest visible records drive.
  void ReorderJoins();
  // The nested-loop enumeration of joined rows: whether a row is current.
  bool FirstJoinedRow();
  bool NextJoinedRow();
  // After the driving table's current record was deleted.
  bool NextJoinedRowAfterDelete();
  // The first joined row of the driving table's next record: the rest of
  // the current record's rows are skipped.
  bool NextJoinedRowOfNextRecord();
  // The residual join and table conditions on the current joined row.
  bool ResidualConditionsHold();
  // The source table of a correlation name (any case; empty: the first
  // source table); nil when none has it.
  TSourceTable* SourceTableOf(std::string_view correlationName) const;
  // The single source table an expression references: nil when it
  // references none, several set when it references two or more.
  TSourceTable* SingleTableOf(const TExpToken* node, bool& several) const;
  // The table that drives the enumeration (join order position 1).
  TSourceTable* DrivingTable() const;
  // The source tables in join order (after PlanJoins).
  const std::vector<TSourceTable*>& JoinOrder() const { return joinOrder_; }

  // ---- grouping, aggregates, DISTINCT and UNION (grouping.cpp) ----
  // GROUP BY items resolved to result columns (1,024 at most, no BLOB).
  void CheckGroupBy();
  // At most 1,024 result columns, none a BLOB.
  void CheckDistinct();
  // The grouping or DISTINCT sort already gives the ORDER BY order.
  bool OrderMatchesGrouping() const;
  // HAVING type-checked against the result columns, then BindHaving.
  void BindHavingClause();
  // Every aggregate call of HAVING becomes a reference to the aggregate
  // result column that computes the same.
  void BindHaving();
  // Folds data into target (first: target starts a group; data is the
  // previous group's row, or target itself for the very first group).
  void AccumulateGroupRow(bool first, std::uint8_t* data, std::uint8_t* target);
  void FinishAverages(std::uint8_t* record);
  bool HavingCallback(std::uint8_t* record);
  // The grouping sort and the DISTINCT sort of the result table.
  void GroupRows();
  void DistinctRows(bool applyTop);
  // The one row of an aggregates-only query.
  void ComputeTotals();
  // Appends the rows of the UNION parts after this query (the chain merged
  // from its end), without duplicates unless UNION ALL.
  void MergeUnion();
  // Whether the query heads a UNION chain.
  bool HeadsUnion() const { return HasUnion && !UnionMember && NextUnionMember != nullptr; }

  // ---- data definition and transactions (ddl_execution.cpp) ----
  void CreateTable();
  void CreateIndex();
  void AlterTable();
  void DropTable();
  void DropIndex();

  // ---- INSERT, UPDATE and DELETE (data_changes.cpp) ----
  // The INSERT columns or UPDATE SET targets bound to the target table
  // ("*" expanded to its visible fields), their number checked against
  // the values.
  void BindTargetColumns();
  // The values type-checked; constants of another type than their column
  // converted (dates) or refused.
  void CheckValues();
  // One value per result column of the INSERT's source query.
  void MakeInsertSelectValues();
  void InsertValues();
  void InsertSelect();
  void UpdateRows();
  void DeleteRows();

  // ---- result columns (result_columns.cpp, result_table.cpp) ----
  void BindResultColumns();
  // Inserts a column per visible field of table at position; how many.
  std::size_t ExpandAllColumns(TSourceTable* table, std::size_t position);
  // The unique result name of column (compared without case with every
  // other named column), at most 30 bytes.
  std::string MakeColumnName(std::uint8_t kind, std::string_view columnName, std::string_view alias,
                             const TResultField* column) const;
  // The source table that holds the column (its field number in
  // fieldNumber, 0 for "*" or an empty name); nil when none.
  TSourceTable* FindSourceTable(std::string_view correlationName, std::string_view columnName,
                                std::uint16_t& fieldNumber) const;
  // The result column of that name (its 1-based number in number); nil
  // when none.
  TResultField* FindResultColumn(bool includeAggregates, std::string_view columnName,
                                 std::string_view correlationName, std::uint16_t& number) const;
  // The source binder of the type check: binds a column node to a source
  // table's field; false when none has it.
  bool BindSourceColumn(TExpToken* node) const;
  void OpenTargetTable();
  void CreateResultTable();
  void SetLiveFieldView();
  // One result row from the current row of the source tables.
  void CopySourceColumns(std::uint8_t* record);
  void ComputeExpressionColumns(std::uint8_t* record);
  // The column value callbacks of the evaluator; context is the query.
  static void SourceColumnValue(void* context, const std::uint8_t* record, TExpToken* node);
  static void ResultColumnValue(void* context, const std::uint8_t* record, TExpToken* node);

  // The statement's progress hook: percentage done, and a flag the callee
  // sets to cancel.
  using TProgressHook = std::function<void(int percent, bool& cancel)>;

  // The statement of kinds 5 to 12, from the token after the words that
  // told its kind (after CREATE TABLE, ALTER TABLE, DROP TABLE, DROP INDEX,
  // START TRANSACTION, ROLLBACK and COMMIT; for CREATE INDEX the token after
  // CREATE, which is INDEX or one of its options).
  void ParseDefinitionStatement();

  // ---- fields, in declaration order ----
  TDataDirectory* ResultDatabase = nullptr;  // execution
  bool Executed = false;                     // execution
  bool SubSelect = false;
  std::uint8_t Kind = 0;
  bool Parenthesised = false;
  double Elapsed = 0;  // execution
  bool OpenForUpdate = false;
  std::int32_t AffectedRows = 0;  // execution
  std::int32_t MaximumRows = -1;
  bool Distinct = false;
  bool HasAvg = false;
  bool ExpressionColumns = false;
  bool JoinConditionsInWhere = false;  // execution
  bool SeveralTables = false;
  bool NoJoinOptimize = false;
  bool HasWhere = false;
  bool HasHaving = false;
  bool HasHavingForGroupBy = false;
  bool HasOrderBy = false;
  std::uint8_t OrderByIndex = 255;  // execution; 255 = none
  std::vector<std::unique_ptr<TOrderByField>> OrderByList;
  bool OrderByNoCase = false;
  bool HasGroupBy = false;
  std::vector<std::unique_ptr<TGroupByField>> GroupByList;
  bool LiveResultA = false;  // execution
  bool LiveResultB = false;  // execution
  bool MemoryTarget = false;
  bool InsertFromSelect = false;
  TDataQuery* SourceQuery = nullptr;  // not owned
  bool UnionMember = false;
  bool HasUnion = false;
  bool UnionAll = true;
  TDataQuery* NextUnionMember = nullptr;      // not owned
  TDataQuery* PreviousUnionMember = nullptr;  // not owned
  std::string TargetName;
  std::string IndexName;
  TDataCursor* ResultDataCursor = nullptr;  // execution; owned unless a live result
  bool WithLocks = false;
  std::vector<std::unique_ptr<TJoinExpression>> JoinExpressions;
  std::vector<std::unique_ptr<TResultField>> ResultFields;
  std::vector<std::unique_ptr<TUpdateField>> UpdateFields;
  std::vector<std::unique_ptr<TUpdateValue>> UpdateValues;
  std::vector<std::unique_ptr<TCreateField>> ColumnDefinitions;
  std::vector<std::unique_ptr<TCreateIndex>> IndexDefinitions;
  std::unique_ptr<TCreateIndex> TextIndexDefinition;
  TExpToken* WhereTree = nullptr;   // owned
  TExpToken* HavingTree = nullptr;  // owned
  // Execution: conditions over several tables that no join carries, and
  // single-table conditions checked after the joins; owned.
  TExpToken* ResidualJoinTree = nullptr;
  TExpToken* ResidualTableTree = nullptr;
  bool Encrypted = false;
  std::string Password;
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;
  std::uint32_t BlobBlockSize = 512;  // 32 bits: the table check refuses what is too large
  std::string Description;
  std::uint16_t UserMajorVersion = 1;
  std::uint16_t UserMinorVersion = 0;
  std::int32_t LastAutoInc = -1;
  bool NoAutoInc = false;
  bool NoBackup = false;
  std::int32_t CommitInterval = 0;
  bool CommitFlush = false;
  std::array<bool, 8> OptionGiven{};
  std::int32_t Top = -1;
  std::int32_t ExecutionCounterA = -1;  // execution
  std::int32_t ExecutionCounterB = -1;  // execution
  bool IfExists = false;
  bool IfNotExists = false;
  bool FirstRowOfGroup = false;  // execution
  std::vector<std::string> StopWords;
  bool StopWordsGiven = false;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
  bool SelectStar = false;

  // ---- execution state ----
  bool HasBlobColumns = false;
  bool BlobExpressionColumn = false;  // rules out a live result
  bool AggregatesOnly = false;
  bool Grouped = false;
  bool FastCount = false;
  bool OrderSortUnnecessary = false;
  bool Prepared = false;
  // The result table is temporary (no INTO): deleted with its cursor.
  bool TemporaryResult = false;
  // Source records read by the last fill (tests).
  std::int64_t RowsRead = 0;
  // Sorts of the result table (grouping, DISTINCT, ORDER BY) since Prepare
  // (tests).
  std::int32_t SortCount = 0;
  // The bytes of result rows an ORDER BY sorts in memory; more go through
  // the table sort (which spills to files). A setting for tests.
  std::size_t GatheredRowBytes = std::size_t{32} << 20;
  // Intermediate commits of the last INSERT, UPDATE or DELETE (tests).
  std::int32_t IntervalCommits = 0;

 private:
  void PrepareSelect();
  void ExecuteSelect();
  void PrepareDefinition();
  void ExecuteDefinition();
  void ExecuteTransaction();
  void FillResult();
  // The sorts of FillResult in memory (query_execution.cpp): whether they
  // apply, and the table sort's steps on rows (whole result records, each
  // with its fill number in the id slot) instead of on the result table.
  bool SortsInMemory() const;
  bool OrderSortNeeded() const;
  TSortParams OrderSortParams() const;
  TSortParams GroupSortParams();
  TSortParams DistinctSortParams(bool applyTop) const;
  void SortGatheredRows(std::vector<std::uint8_t>& rows, const TSortParams& params);
  // Appends rows with the id slot of initial (a row as InitRecord made it).
  void AppendGatheredRows(std::vector<std::uint8_t>& rows, const std::uint8_t* initial);
  void ReportProgress(int percent, bool& cancel);

  // Join planning and execution helpers.
  void ChainSourceTables();
  void AddJoinClauses();
  void ResolveRightJoins();
  void ClassifyWhereJoins();
  TExpToken* ClassifyJoinCondition(TExpToken* node);
  TExpToken* ClassifyColumnComparison(TExpToken* node);
  void SortSourceTables();
  void CheckJoinTargets();
  void ConnectJoinTree();
  void ReverseJoinPath(std::uint8_t kind, TSourceTable* table, int depth = 0);
  void AddJoin(TSourceTable* from, std::uint8_t kind, TExpToken* condition, TSourceTable* target);
  void RenumberPositions();
  void SplitJoinConditions();
  void CollectWhereParts(TExpToken* node);
  void CollectTables(const TExpToken* node, std::vector<TSourceTable*>& tables, std::string* unknown) const;
  bool FirstRow(TSourceTable* table, std::uint8_t kind, bool fromPadded, bool fromCurrent = false);
  bool NextRow(TSourceTable* table);
  bool StepJoins(TSourceTable* table, std::size_t from);
  bool NextOwnRow(TSourceTable* table);
  // The next record of a table reached by an index look-up that passes
  // the join's condition, into its buffer; false when none is left.
  bool NextSeekRecord(TSourceTable& table);
  void SetJoinFilter(TJoin& join);
  TExpToken* BuildJoinFilter(const TExpToken* node, TSourceTable* target);

  // A single-table part of the WHERE and where it went in the first pass.
  struct TWherePart {
    TExpToken* Node;  // in WhereTree
    TSourceTable* Table;
    bool Handled;
    TFilter* Filter = nullptr;  // the cursor filter made of it, if any
  };
  std::vector<TWherePart> whereParts_;
  // The filters of the WHERE parts of the last execution of a canned
  // single-table SELECT, by part, kept on the cursor until this execution
  // gives each its new tree (or drops it): see ResetSourceTables.
  std::vector<TFilter*> keptWhereFilters_;
  bool KeepsWhereFilters() const;
  void DropKeptWhereFilters();
  // Part number index of the WHERE into its table's cursor (a filter) or
  // the residual conditions.
  void InstallTableCondition(TWherePart& part, std::size_t index, bool firstPass);
  bool wherePartsMade_ = false;
  bool joinsSplit_ = false;
  std::vector<TSourceTable*> joinOrder_;
  void CloseResultTable() noexcept;
  void CheckColumnSize(TResultField& field) const;

  std::vector<std::unique_ptr<TSourceTable>> sources_;
  bool whereChecked_ = false;  // the conditions were checked as Boolean
  TFilter* resultFilter_ = nullptr;  // SetCursorFilter's filter on the result cursor
  std::string temporaryPassword_;  // added to the session for ENCRYPTED WITH
  // CopySourceColumns' buffers for one value, kept between rows.
  std::vector<std::uint8_t> copyValue_;
  std::vector<std::uint8_t> copyConverted_;

  // INSERT, UPDATE and DELETE (data_changes.cpp).
  void PrepareChange();
  void ExecuteChange();
  // The WHERE of an UPDATE or DELETE checked and handed to the sources.
  void PrepareChangeRows();
};

}  // namespace sql
}  // namespace molvex
