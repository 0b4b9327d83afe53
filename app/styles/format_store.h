#pragma once
// The sub-styles of the output styles, as the style windows use them: the
// rows of one style in the order the style manager lists them (by
// reference type, the table's key order), look-up by (style, reference
// type), append, write and delete, and the current sub-style, the row the
// style manager's sub-style table stands on.
//
// RowStoreFormatStore serves it from a StyleRowStore (journal with format):
// with the in-memory row store it is the fake of the tests and tools. The
// desktop program binds FormatStore to the data module's shared format
// table; errors of the engine reach the caller as they are raised.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/styles/format_row.h"

namespace lumora::importexport {
class RowGroupStore;
class TableRowGroupStore;
}  // namespace lumora::importexport
namespace lumora::core {
class TDataModule1;
}
namespace molvex {
class TMolvexTable;
}

namespace lumora::styles {

class FormatStore {
 public:
  virtual ~FormatStore();
  // The style's rows in key order; none when the style does not exist.
  virtual std::vector<FormatRow> Rows(std::string_view style) = 0;
  virtual std::optional<FormatRow> Find(std::string_view style, std::string_view refType) = 0;
  // Appends and posts a row of an existing style; it becomes the current
  // sub-style. A row whose key exists raises the engine's key violation.
  virtual void Append(const FormatRow& row) = 0;
  // Writes fields 2 to 8 of the row with the same style and type, and posts.
  virtual void Write(const FormatRow& row) = 0;
  // Deletes the row; nothing when it does not exist.
  virtual void Delete(std::string_view style, std::string_view refType) = 0;
  // The current sub-style when it belongs to the style. The style
  // manager's sub-style table shows the rows of the current style and
  // stands on the first of them until another is chosen or appended.
  virtual std::optional<FormatRow> Current(std::string_view style) = 0;
  virtual void SetCurrent(std::string_view style, std::string_view refType) = 0;
};

class RowStoreFormatStore : public FormatStore {
 public:
  explicit RowStoreFormatStore(importexport::RowGroupStore& rows);

  std::vector<FormatRow> Rows(std::string_view style) override;
  std::optional<FormatRow> Find(std::string_view style, std::string_view refType) override;
  void Append(const FormatRow& row) override;
  void Write(const FormatRow& row) override;
  void Delete(std::string_view style, std::string_view refType) override;
  std::optional<FormatRow> Current(std::string_view style) override;
  void SetCurrent(std::string_view style, std::string_view refType) override;

 private:
  importexport::RowGroupStore& rows_;
  std::string currentStyle_, currentType_;
};

// The sub-styles in the engine's journal and format tables (the data
// module's shared Table_journal and Table_format, or tables a tool opens):
// a RowStoreFormatStore over the tables' row store. Appending a row or
// choosing the current one also places the format table on that row, as
// the style manager's sub-style table shows it.
class TableFormatStore : public FormatStore {
 public:
  TableFormatStore(molvex::TMolvexTable& journal, molvex::TMolvexTable& format);
  explicit TableFormatStore(core::TDataModule1& module);
  ~TableFormatStore() override;

  std::vector<FormatRow> Rows(std::string_view style) override;
  std::optional<FormatRow> Find(std::string_view style, std::string_view refType) override;
  void Append(const FormatRow& row) override;
  void Write(const FormatRow& row) override;
  void Delete(std::string_view style, std::string_view refType) override;
  std::optional<FormatRow> Current(std::string_view style) override;
  void SetCurrent(std::string_view style, std::string_view refType) override;

 private:
  std::unique_ptr<importexport::TableRowGroupStore> rows_;
  std::unique_ptr<RowStoreFormatStore> store_;
};

}  // namespace lumora::styles
