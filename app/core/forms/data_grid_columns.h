#pragma once
// DataGridColumns: a data-aware grid as CreatedxDBGridColumns sees it (its
// name, width and columns); the update bracket holds the grid's painting
// and ends by showing the new columns.

#include <string>

#include "app/core/toolbars/grid_columns.h"

namespace lumora::ui {
class DataGrid;
}

namespace lumora::core {

class DataGridColumns : public IColumnGrid {
 public:
  explicit DataGridColumns(ui::DataGrid& grid) : grid_(grid) {}
  std::string GridName() const override;
  int GridWidth() const override;
  ui::ColumnSet& Columns() override;
  void BeginUpdate() override;
  void EndUpdate() override;

 private:
  ui::DataGrid& grid_;
  bool painting_ = true;
};

}  // namespace lumora::core
