// The statements of kinds 5 to 12 (CREATE TABLE, ALTER TABLE, DROP TABLE,
// CREATE INDEX, DROP INDEX, START TRANSACTION, ROLLBACK, COMMIT). The
// dispatcher has told the kind and read the words that tell it; this file
// reads the rest. Until the data definition reader is built, such a
// statement is refused with 11949 naming its kind, so that no caller
// mistakes it for one that ran.
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/support/expression_parser.h"

namespace molvex::sql {

void TDataQuery::ParseDefinitionStatement() {
  std::string message(StatementName(Kind));
  message += " statements are not supported";
  OwnerStatement()->Parser().RaiseSyntaxError(message);
}

}  // namespace molvex::sql
