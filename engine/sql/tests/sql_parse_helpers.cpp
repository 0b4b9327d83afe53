/*
 * Parses the text on a new TQueryStatement that has no database and keeps its dump. An
 * EMolvexEngineError is caught, and its code, detail and full message are stored instead, so tests
 * can check failures without try blocks.
 */
#include "engine/sql/tests/sql_parse_helpers.h"

#include "engine/sql/statement_dump.h"
#include "engine/support/engine_error.h"

namespace lumora::testing {

SqlParse ParseSql(std::string_view text) {
  SqlParse result;
  result.statement = std::make_unique<molvex::sql::TQueryStatement>();
  try {
    result.statement->Parse(text);
    result.dump = molvex::sql::DumpStatement(*result.statement);
  } catch (const molvex::EMolvexEngineError& e) {
    result.code = e.ErrorCode();
    result.message = e.Detail();
    result.what = e.what();
  }
  return result;
}

std::string ParseOutcome(std::string_view text) {
  SqlParse parsed = ParseSql(text);
  // A nonzero code marks the throw; the dump stays empty then.
  if (parsed.code != 0) return "error: " + parsed.message;
  return parsed.dump;
}

}  // namespace lumora::testing
