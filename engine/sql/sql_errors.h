#pragma once
// The error a query raises for a fault in its statement found while it runs.

#include <string_view>

namespace molvex::sql {

class TDataQuery;

// Raises MOLVEX_SQLPARSE with message, naming the query's database.
[[noreturn]] void RaiseSql(const TDataQuery& query, std::string_view message);

}  // namespace molvex::sql
