#include "engine/sql/statement_guard.h"

#include <exception>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/support/expression_parser.h"

namespace molvex::sql {

bool IsSingleSelect(std::string_view text) {
  try {
    // Without a database: the parse names tables but opens none.
    TQueryStatement statement(nullptr);
    statement.Parse(text);
    if (statement.Kind != skSelect || !statement.Parser().TokenIs(tkEnd)) return false;
    for (const auto& owned : statement.Queries()) {
      const auto& query = static_cast<const TDataQuery&>(*owned);
      if (query.Kind != skSelect || !query.TargetName.empty() || query.MemoryTarget) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace molvex::sql
