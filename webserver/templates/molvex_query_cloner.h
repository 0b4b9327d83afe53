#pragma once
// TMolvexQueryCloner: the query clones of the web server (TTamba::DupQuery)
// over the engine's query component. A clone is a new TMolvexQuery without
// owner that takes, in this order, the auto-calculated-fields flag,
// DatabaseName, DataSource, Filter, Filtered, FilterOptions, the name
// given, RequestLive, SessionName, the SQL lines, and for each parameter
// its data type, value and bound mark (a parameter the source leaves
// unbound stays unbound, so a detail clone still takes its master's
// value).

#include <memory>
#include <string>

#include "webserver/templates/query_clone.h"

namespace lumora::web {

class TMolvexQueryCloner : public IQueryCloner {
 public:
  // Raises when source is not a TMolvexQuery.
  std::unique_ptr<TDataSet> CloneQuery(TDataSet& source, const std::string& name) override;
  TParams* QueryParams(TDataSet& query) override;
  void ExecSQL(TDataSet& query) override;
};

}  // namespace lumora::web
