#pragma once
// What expressions ask of the cursor a column is read through: the
// full-text functions TEXTSEARCH and TEXTOCCURS, the record count behind IN
// with a sub-select, and the last auto-increment value of LASTAUTOINC and
// IDENT_CURRENT.
//
// The storage core's TDataCursor implements these services, and so does
// the SQL engine's TSourceTable (by handing them on to the cursor it reads
// through), so the expression code never includes the storage library.
//
// Where an expression node keeps one (TExpToken::Cursor, a plain pointer):
//   - a column reference holds a TExpressionCursor*: whoever binds or reads
//     the column stores it as that type (static_cast<TExpressionCursor*>),
//     a TDataCursor as well as a TSourceTable;
//   - a LASTAUTOINC or IDENT_CURRENT node holds the TSourceTable* that the
//     type check created for it.
// The evaluator reads each back as the type stored, never by guessing.

#include <cstdint>
#include <string_view>

#include "engine/support/expression_token.h"

namespace molvex {

class TSourceTable;

class TExpressionCursor {
 public:
  TExpressionCursor() = default;
  virtual ~TExpressionCursor();
  TExpressionCursor(const TExpressionCursor&) = delete;
  TExpressionCursor& operator=(const TExpressionCursor&) = delete;

  // Whether fieldText holds the words of searchText (TEXTSEARCH).
  virtual bool TextSearch(std::uint16_t fieldNumber, std::string_view searchText,
                          std::string_view fieldText) = 0;
  // How often the words of searchText occur in fieldText (TEXTOCCURS).
  virtual std::int32_t TextOccurs(std::uint16_t fieldNumber, std::string_view searchText,
                                  std::string_view fieldText) = 0;
  // The records the cursor shows (its range and filters counted).
  virtual std::int32_t GetRecordCount() = 0;
  // The last auto-increment value handed out for the cursor's table.
  virtual std::int32_t GetLastAutoIncValue() = 0;
};

// The cursor kept in a column reference's Cursor; nil when there is none.
inline TExpressionCursor* ColumnCursor(const TExpToken& column) {
  return static_cast<TExpressionCursor*>(column.Cursor);
}
// Stores cursor in a column reference's Cursor as the type read back.
inline void SetColumnCursor(TExpToken& column, TExpressionCursor* cursor) { column.Cursor = cursor; }
// The source table of a LASTAUTOINC or IDENT_CURRENT node; nil when none.
inline TSourceTable* AutoIncSourceTable(const TExpToken& function) {
  return static_cast<TSourceTable*>(function.Cursor);
}

}  // namespace molvex
