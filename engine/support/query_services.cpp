#include "engine/support/query_services.h"

namespace molvex {

TQueryStatement::TQueryStatement() = default;
TQueryStatement::~TQueryStatement() = default;

void TQueryStatement::AddQuery(std::unique_ptr<TDataQuery> query) {
  if (query) queries_.push_back(std::move(query));
}

TDataQuery::TDataQuery(TQueryStatement* statement) : statement_(statement) {}
TDataQuery::~TDataQuery() = default;

TSourceTable* TDataQuery::AddSourceTable(std::unique_ptr<TSourceTable> table) {
  sources_.push_back(std::move(table));
  return sources_.back().get();
}

TSourceTable::TSourceTable(TDataQuery* query) : query_(query) {}
TSourceTable::~TSourceTable() = default;

}  // namespace molvex
