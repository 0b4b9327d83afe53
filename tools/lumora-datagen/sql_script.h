#pragma once
// The table definitions of an SQL script: the CREATE TABLE statements read
// far enough to know each column's name, type and line and the fields of
// the text index. Everything else of the script (other statements, keys,
// column and table options) is skipped. Only the engine's dialect matters:
// names plain, in double quotes or in brackets; strings in single quotes;
// comments between "/*" and "*/"; statements separated by ";".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lumora-datagen/sql_types.h"

namespace lumora::vocab {

struct ColumnDef {
  std::string name;
  std::string type_text;         // as written, for messages
  std::optional<SqlType> type;   // nullopt when the type is not one the engine knows
  int line = 0;
};

struct TableDef {
  std::string name;
  int line = 0;  // line of CREATE
  std::vector<ColumnDef> columns;
  std::vector<std::string> text_index;
  int text_index_line = 0;  // 0: no TEXT INDEX clause
};

// Raises VocabError ("path:line: ...") when a CREATE TABLE statement cannot
// be followed (an unterminated string, comment or parenthesis).
std::vector<TableDef> ReadCreateTables(const std::string& path, std::string_view script);

}  // namespace lumora::vocab
