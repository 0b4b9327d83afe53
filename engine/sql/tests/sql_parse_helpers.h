#pragma once
// Test helpers of the SQL parser: parse a text into a statement and keep
// its dump, or the error it raised.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/sql/query_statement.h"

namespace lumora::testing {

struct SqlParse {
  std::unique_ptr<molvex::sql::TQueryStatement> statement;
  std::string dump;          // DumpStatement after a parse that succeeded
  std::uint16_t code = 0;    // the engine error raised, 0 when none
  std::string message;       // its detail text
  std::string what;          // its full message
};

// Parses the first statement of text on a statement without a database.
SqlParse ParseSql(std::string_view text);

// "error: " + message after a failed parse, else the dump.
std::string ParseOutcome(std::string_view text);

}  // namespace lumora::testing
