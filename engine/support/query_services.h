#pragma once
// What the support library and the storage core need of the SQL engine
// above them: a statement that owns parameters and sub-selects, a query
// that parses, binds and filters one SELECT, and a source table of a
// query's FROM list. The SQL engine derives the real classes from these;
// the expression parser, type checker and evaluator only call them.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/support/expression_cursor.h"

namespace molvex {

class TExpToken;
class TDataQuery;
class TSourceTable;

// One SQL statement.
class TQueryStatement {
 public:
  TQueryStatement();
  virtual ~TQueryStatement();
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  // The "?" parameter nodes in the order written. The nodes belong to the
  // expression trees that hold them; the list only refers to them.
  const std::vector<TExpToken*>& Parameters() const { return parameters_; }
  void AddParameter(TExpToken* node) { parameters_.push_back(node); }
  // Forgets the markers (before the next statement of a script is parsed).
  void ClearParameters() { parameters_.clear(); }

  // Appends a query (a SELECT or a sub-select); the statement owns it.
  void AddQuery(std::unique_ptr<TDataQuery> query);
  const std::vector<std::unique_ptr<TDataQuery>>& Queries() const { return queries_; }
  // Frees every query, in the order they were added.
  void ClearQueries();

  // A new query object of this statement, not yet added.
  virtual std::unique_ptr<TDataQuery> NewQuery() = 0;

 private:
  std::vector<TExpToken*> parameters_;
  std::vector<std::unique_ptr<TDataQuery>> queries_;
};

// One SELECT of a statement, or a sub-select.
class TDataQuery {
 public:
  explicit TDataQuery(TQueryStatement* statement);
  virtual ~TDataQuery();
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  TQueryStatement* Statement() const { return statement_; }

  // Set on a query run as part of another statement (a sub-select, or one
  // part of a UNION).
  bool PartOfStatement = false;

  // Parses a SELECT from the current token of the statement's shared
  // expression parser, leaving it on the first token after the sub-select.
  // Syntax errors raise 11949.
  virtual void ParseStatement(bool subSelect, int flags, void* reserved) = 0;

  // How many columns the query's SELECT list yields.
  virtual int ResultColumnCount() = 0;

  // Copies the first result column's type, subtype, size, decimals, field
  // number and table name (and the query's own cursor) into node. False
  // when the column cannot be found.
  virtual bool BindSubSelectColumn(TExpToken* node) = 0;

  // Installs "result column = tested value" from a comparison node as a
  // filter on the result cursor.
  virtual void SetCursorFilter(TExpToken* comparison) = 0;

  // The cursor that holds the query's result (the SQL engine's override
  // may return its TDataCursor, a TExpressionCursor).
  virtual TExpressionCursor* ResultCursor() = 0;

  // A new source table of this query, not yet added.
  virtual std::unique_ptr<TSourceTable> NewSourceTable() = 0;

  // The tables named by a string constant inside LASTAUTOINC() or
  // IDENT_CURRENT(): the type check adds one per such call. They are read
  // for their last auto-increment value only and take no part in the FROM
  // list; the query owns them.
  TSourceTable* AddFunctionTable(std::unique_ptr<TSourceTable> table);
  const std::vector<std::unique_ptr<TSourceTable>>& FunctionTables() const { return functionTables_; }

 protected:
  // Frees the function tables, last first (a query's destructor decides
  // when, between its other lists).
  void FreeFunctionTables();

 private:
  TQueryStatement* statement_;
  std::vector<std::unique_ptr<TSourceTable>> functionTables_;
};

// One table of a query's FROM list. Expressions reach the cursor it reads
// through by its TExpressionCursor services, which pass the calls on to
// Cursor() and answer false or 0 while the table is not open.
class TSourceTable : public TExpressionCursor {
 public:
  explicit TSourceTable(TDataQuery* query);
  virtual ~TSourceTable();
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  TDataQuery* Query() const { return query_; }

  // Sets the table to open: a path part selects its database directory and
  // a ".DAT" extension is dropped. Nothing happens when the table is
  // already open or the name is unchanged.
  virtual void SetTableName(std::string_view name) = 0;

  // The cursor through which the table is read (nullptr while closed).
  virtual TExpressionCursor* Cursor() = 0;

  bool TextSearch(std::uint16_t fieldNumber, std::string_view searchText,
                  std::string_view fieldText) override;
  std::int32_t TextOccurs(std::uint16_t fieldNumber, std::string_view searchText,
                          std::string_view fieldText) override;
  std::int32_t GetRecordCount() override;
  std::int32_t GetLastAutoIncValue() override;

 private:
  TDataQuery* query_;
};

}  // namespace molvex
