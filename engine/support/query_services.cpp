/*
 * Base-class plumbing for the SQL engine's statement, query and source-table objects. A statement
 * owns its queries, a query owns the tables it reads only for their last auto-increment value, and
 * a source table forwards the expression-cursor services to whatever cursor its subclass reports,
 * answering false or 0 while that cursor is null.
 */
#include "engine/support/query_services.h"

namespace molvex {

TQueryStatement::TQueryStatement() = default;
TQueryStatement::~TQueryStatement() = default;

void TQueryStatement::AddQuery(std::unique_ptr<TDataQuery> query) {
  // A null query is dropped, so Queries() never holds an empty pointer.
  if (query) queries_.push_back(std::move(query));
}

void TQueryStatement::ClearQueries() {
  // Resetting each element in turn frees the queries first to last; clear() alone does not fix the
  // order in which elements are destroyed, and here it only empties a vector of null pointers.
  for (auto& query : queries_) query.reset();
  queries_.clear();
}

TDataQuery::TDataQuery(TQueryStatement* statement) : statement_(statement) {}
TDataQuery::~TDataQuery() = default;

TSourceTable* TDataQuery::AddFunctionTable(std::unique_ptr<TSourceTable> table) {
  functionTables_.push_back(std::move(table));
  return functionTables_.back().get();
}

// Popping one entry at a time destroys the newest table first, the reverse of the order
// AddFunctionTable added them.
void TDataQuery::FreeFunctionTables() {
  while (!functionTables_.empty()) functionTables_.pop_back();
}

TSourceTable::TSourceTable(TDataQuery* query) : query_(query) {}
TSourceTable::~TSourceTable() = default;

bool TSourceTable::TextSearch(std::uint16_t fieldNumber, std::string_view searchText,
                              std::string_view fieldText) {
  // Cursor() is asked again on every call, so a table opened or closed between calls is seen at
  // once.
  TExpressionCursor* cursor = Cursor();
  return cursor != nullptr && cursor->TextSearch(fieldNumber, searchText, fieldText);
}

std::int32_t TSourceTable::TextOccurs(std::uint16_t fieldNumber, std::string_view searchText,
                                      std::string_view fieldText) {
  TExpressionCursor* cursor = Cursor();
  return cursor != nullptr ? cursor->TextOccurs(fieldNumber, searchText, fieldText) : 0;
}

std::int32_t TSourceTable::GetRecordCount() {
  TExpressionCursor* cursor = Cursor();
  return cursor != nullptr ? cursor->GetRecordCount() : 0;
}

std::int32_t TSourceTable::GetLastAutoIncValue() {
  TExpressionCursor* cursor = Cursor();
  return cursor != nullptr ? cursor->GetLastAutoIncValue() : 0;
}

}  // namespace molvex
