#include "engine/sql/query_statement.h"

#include "engine/sql/data_query.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"

namespace molvex::sql {

TQueryStatement::TQueryStatement(TDataDirectory* database)
    : database_(database), parser_(std::make_unique<TExpressionParser>(this)) {}

// The queries (kept by the base) go after the parser; their trees hold no
// reference to it.
TQueryStatement::~TQueryStatement() = default;

std::unique_ptr<molvex::TDataQuery> TQueryStatement::NewQuery() {
  auto query = std::make_unique<TDataQuery>(this);
  query->OpenForUpdate = true;
  return query;
}

TDataQuery* TQueryStatement::CreateQuery() {
  std::unique_ptr<molvex::TDataQuery> query = NewQuery();
  auto* created = static_cast<TDataQuery*>(query.get());
  AddQuery(std::move(query));
  return created;
}

void TQueryStatement::Parse(std::string_view text) {
  TExpressionParser& parser = *parser_;
  parser.ErrorCode = MOLVEX_SQLPARSE;
  parser.ContextName = kStatementContextName;
  parser.SetText(text);
  parser.NextToken();
  ClearParameters();
  master_ = CreateQuery();
  master_->ParseStatement(false, 0, nullptr);
  Kind = master_->Kind;
  if (Kind == skSelect) {
    master_->OpenForUpdate = RequestLive;
    master_->MaximumRows = MaximumRows;
  } else {
    master_->OpenForUpdate = true;
    master_->MaximumRows = -1;
  }
  SelectStar = master_->SelectStar;
}

}  // namespace molvex::sql
