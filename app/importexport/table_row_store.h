#pragma once
// The row store over engine tables: a head table and its sub table of the
// global database, as the data module holds them (Table_imp_type with
// Table_imp_filter, Table_journal with Table_format), or tables a tool
// opens on a database folder.
//
// - The tables are opened when they are closed and stay open. Their fields
//   must stand in the fixed order of table_fields.h: a table whose fields
//   differ is refused when the store is made, naming the table.
// - Look-ups use the primary key and compare names exactly; a name longer
//   than the key field is never found (the engine would cut it to the
//   field's size and find another row).
// - Rows are written as they are: a value longer than its character field
//   is refused, naming table, field and size, before anything of the row is
//   posted, never cut. An empty value is stored as null and reads back empty.
// - Errors of the engine reach the caller as they are raised; an insert
//   or edit that fails is cancelled first, so the shared table is left in
//   browse mode.

#include <memory>

#include "app/importexport/row_store.h"

namespace molvex {
class TMolvexTable;
}
namespace lumora::core {
class TDataModule1;
}

namespace lumora::importexport {

class TableRowGroupStore : public RowGroupStore {
 public:
  TableRowGroupStore(molvex::TMolvexTable& head, std::vector<std::string> headFields, molvex::TMolvexTable& sub,
                     std::vector<std::string> subFields);

  const std::vector<std::string>& HeadFields() const override { return headFields_; }
  const std::vector<std::string>& SubFields() const override { return subFields_; }
  bool Exists(std::string_view name) override;
  std::vector<std::string> Names() override;
  std::optional<RowGroup> Read(std::string_view name) override;
  void Delete(std::string_view name) override;
  void InsertHead(const Row& row) override;
  void InsertSub(const Row& row) override;
  bool UpdateSub(const Row& row) override;
  bool DeleteSub(std::string_view name, std::string_view subKey) override;

  // Places the sub table on the row (name, subKey), as a window bound to
  // the shared table would show it; false when there is no such row.
  bool LocateSub(std::string_view name, std::string_view subKey);

 private:
  // The sub table on the first row of name, or at its end (false).
  bool FirstSubOf(std::string_view name);

  molvex::TMolvexTable& head_;
  molvex::TMolvexTable& sub_;
  std::vector<std::string> headFields_, subFields_;
};

// Import filters over tables named imp_type and imp_filter, and output
// styles over journal and format.
std::unique_ptr<TableRowGroupStore> MakeTableFilterStore(molvex::TMolvexTable& impType,
                                                         molvex::TMolvexTable& impFilter);
std::unique_ptr<TableRowGroupStore> MakeTableStyleRowStore(molvex::TMolvexTable& journal,
                                                           molvex::TMolvexTable& format);
// The same over the data module's shared tables.
std::unique_ptr<TableRowGroupStore> MakeModuleFilterStore(core::TDataModule1& module);
std::unique_ptr<TableRowGroupStore> MakeModuleStyleRowStore(core::TDataModule1& module);

}  // namespace lumora::importexport
