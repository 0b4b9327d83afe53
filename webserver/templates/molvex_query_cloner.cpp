/*
 * Adapts the engine's query component to IQueryCloner. Each entry point first narrows the generic
 * dataset to a TMolvexQuery, then copies its settings into a fresh ownerless query, hands out its
 * parameter list, or runs its statement.
 */
#include "webserver/templates/molvex_query_cloner.h"

#include <stdexcept>

#include "engine/components/molvex_query.h"

namespace lumora::web {

namespace {

molvex::TMolvexQuery& AsQuery(TDataSet& dataset) {
  auto* query = dynamic_cast<molvex::TMolvexQuery*>(&dataset);
  if (query == nullptr) throw std::runtime_error("Not a query: " + dataset.Name());
  return *query;
}

}  // namespace

std::unique_ptr<TDataSet> TMolvexQueryCloner::CloneQuery(TDataSet& source, const std::string& name) {
  molvex::TMolvexQuery& query = AsQuery(source);
  auto clone = std::make_unique<molvex::TMolvexQuery>(nullptr);
  clone->AutoCalcFields = query.AutoCalcFields;
  clone->SetDatabaseName(query.DatabaseName());
  clone->SetDataSource(query.DataSource());
  clone->SetFilter(query.Filter());
  clone->SetFilteredValue(query.Filtered());
  clone->SetFilterOptionsValue(query.FilterOptions());
  clone->SetName(name);
  clone->RequestLive = query.RequestLive;
  clone->SetSessionName(query.SessionName());
  clone->SetSQL(query.SQL());
  TParams& from = query.Params();
  TParams& to = clone->Params();
  // Parameters are copied by position, and only for indices present in both lists. With three in
  // the source and two in the clone, the third is skipped.
  for (int i = 0; i < from.Count() && i < to.Count(); ++i) {
    to[i].DataType = from[i].DataType;
    to[i].SetValue(from[i].Value());
    to[i].Bound = from[i].Bound;
  }
  return clone;
}

// A dataset that is not a TMolvexQuery gives null here rather than an exception, so SetParams in
// the page processor skips it.
TParams* TMolvexQueryCloner::QueryParams(TDataSet& query) {
  auto* engineQuery = dynamic_cast<molvex::TMolvexQuery*>(&query);
  return engineQuery != nullptr ? &engineQuery->Params() : nullptr;
}

void TMolvexQueryCloner::ExecSQL(TDataSet& query) { AsQuery(query).ExecSQL(); }

}  // namespace lumora::web
