#pragma once
// The rows that exchange files carry, and the store that holds them: a head
// table (imp_type, journal) keyed by its field 0, and a sub table
// (imp_filter, format) whose rows belong to a head row through their field 0
// and are kept in the sub table's key order (field 0, then field 1).
//
// The exchange-file codec and the copy command reach the global database
// only through this interface: the in-memory form (memory_row_store.h) serves
// the tests and the command-line tools; the desktop program binds it to the
// data module's shared tables. Errors of the engine reach the caller as they
// are raised.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::importexport {

// A row as its field values in the table's field order.
using Row = std::vector<std::string>;

// A head row with its sub rows in table order.
struct RowGroup {
  Row head;
  std::vector<Row> subs;
  bool operator==(const RowGroup&) const = default;
};

class RowGroupStore {
 public:
  virtual ~RowGroupStore();
  // Field names in table order.
  virtual const std::vector<std::string>& HeadFields() const = 0;
  virtual const std::vector<std::string>& SubFields() const = 0;
  // Whether a head row with this name exists (exact match).
  virtual bool Exists(std::string_view name) = 0;
  // Every head row's name in key order.
  virtual std::vector<std::string> Names() = 0;
  // The head row and its sub rows; nothing when there is no such head row.
  virtual std::optional<RowGroup> Read(std::string_view name) = 0;
  // Deletes the sub rows and then the head row; nothing when missing.
  virtual void Delete(std::string_view name) = 0;
  // Inserts a row (field count as the field names); a duplicate key raises
  // the engine's key violation.
  virtual void InsertHead(const Row& row) = 0;
  virtual void InsertSub(const Row& row) = 0;
  // Writes the fields from 2 on of the sub row with the key (field 0,
  // field 1) of row; false when there is none.
  virtual bool UpdateSub(const Row& row) = 0;
  // Deletes one sub row; false when there is none.
  virtual bool DeleteSub(std::string_view name, std::string_view subKey) = 0;
};

// Import filters: imp_type with imp_filter.
using FilterStore = RowGroupStore;
// Output styles: journal with format.
using StyleRowStore = RowGroupStore;

}  // namespace lumora::importexport
