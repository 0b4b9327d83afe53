#pragma once
// IQueryCloner: how the server copies, runs and reads the parameters of a
// data-module query without knowing its kind. Every request runs its
// queries on clones (TTamba::DupQuery), since requests run on many threads
// at once and a query's cursor belongs to one walker.
//
// Back ends: TFakeQueryCloner (fake_query.h) over the framework's
// in-memory dataset; TMolvexQueryCloner (molvex_query_cloner.h) over the
// engine's query component.

#include <memory>
#include <string>

namespace lumora {
class TDataSet;
class TParams;
}  // namespace lumora

namespace lumora::web {

class IQueryCloner {
 public:
  virtual ~IQueryCloner() = default;
  // A new query without owner, not open, of source's kind, with source's
  // settings copied in this order: the auto-calculated-fields flag, the
  // database name, the data source, the filter text, the filtered flag,
  // the filter options, name, the request-live flag, the session name,
  // the statement text, and each parameter's data type and value. Raises
  // when source is not a query of this back end.
  virtual std::unique_ptr<TDataSet> CloneQuery(TDataSet& source, const std::string& name) = 0;
  // The parameters of a query of this back end, or none.
  virtual TParams* QueryParams(TDataSet& query) = 0;
  // Runs the query's statement as one without result set.
  virtual void ExecSQL(TDataSet& query) = 0;
};

}  // namespace lumora::web
