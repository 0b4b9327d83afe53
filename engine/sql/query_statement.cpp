#include "engine/sql/query_statement.h"

#include "engine/sql/data_query.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/data_session.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"

namespace molvex::sql {

TQueryStatement::TQueryStatement(TDataDirectory* database)
    : database_(database), parser_(std::make_unique<TExpressionParser>(this)) {
  // The statement holds its database open while it lives.
  if (database_ != nullptr) {
    database_->IncRef();
    database_->AddStatement(this);
    remote_ = database_->IsRemote();
  }
  if (!remote_) return;
  try {
    CreateRemote();
  } catch (...) {
    database_->RemoveStatement(this);
    database_->Session().CloseDirectory(database_, false);
    throw;
  }
}

// Every query goes first (their trees may point at the markers), then the
// markers and the parser; only then does the statement unregister and let
// its database go.
TQueryStatement::~TQueryStatement() {
  if (remote_) FreeRemote();
  master_ = nullptr;
  ClearQueries();
  ClearParameters();
  parser_.reset();
  if (database_ != nullptr) {
    database_->RemoveStatement(this);
    database_->Session().CloseDirectory(database_, false);
  }
}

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
  ParseMaster();
}

void TQueryStatement::ParseMaster() {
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

void TQueryStatement::Prepare(std::string_view text) {
  if (remote_) {
    PrepareRemote(text);
    return;
  }
  text_ = std::string(text);
  movedOn_ = false;
  Parse(text_);
  PrepareQueries();
}

void TQueryStatement::PrepareQueries() {
  // Sub-selects and UNION parts are registered after the query that holds
  // them, so going backwards prepares each before its user.
  const auto& queries = Queries();
  for (auto it = queries.rbegin(); it != queries.rend(); ++it) static_cast<TDataQuery*>(it->get())->Prepare();
  LiveResultA = master_->LiveResultA;
  LiveResultB = master_->LiveResultB;
  SelectStar = master_->SelectStar;
  if (PreparedHook) PreparedHook(Kind, SelectStar, LiveResultB, LiveResultA);
}

TDataCursor* TQueryStatement::Execute() {
  if (master_ == nullptr) {
    RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, {}, {}, {}, {}, "No statement prepared");
  }
  Elapsed = 0;
  AffectedRows = 0;
  const auto& queries = Queries();
  // A query heading a UNION chain takes in its parts' rows (which ran
  // before it) and then sorts them by its ORDER BY.
  auto run = [this](TDataQuery* query) {
    TDataCursor* cursor = query->Execute();
    if (query->HeadsUnion()) {
      query->MergeUnion();
      query->SortOrderBy();
    }
    Elapsed += query->Elapsed;
    return cursor;
  };
  for (std::size_t i = queries.size(); i > 1; --i) {
    auto* query = static_cast<TDataQuery*>(queries[i - 1].get());
    if (query != master_) run(query);
  }
  TDataCursor* result = run(master_);
  AffectedRows = master_->AffectedRows;
  if (master_->HeadsUnion()) {
    AffectedRows = 0;
    for (const auto& query : queries) AffectedRows += static_cast<TDataQuery*>(query.get())->AffectedRows;
  }
  return result;
}

}  // namespace molvex::sql
