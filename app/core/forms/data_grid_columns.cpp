/*
 * Adapts a DataGrid to IColumnGrid. BeginUpdate and EndUpdate must come in pairs around column
 * changes.
 */
#include "app/core/forms/data_grid_columns.h"

#include "platform/ui/grid/data_grid.h"
#include "platform/ui/qt_text.h"

namespace lumora::core {

std::string DataGridColumns::GridName() const { return ui::FromQ(grid_.objectName()); }
int DataGridColumns::GridWidth() const { return grid_.width(); }
ui::ColumnSet& DataGridColumns::Columns() { return grid_.Columns(); }

void DataGridColumns::BeginUpdate() {
  // The previous painting state is saved, so a grid that was already frozen stays frozen after
  // EndUpdate.
  painting_ = grid_.updatesEnabled();
  grid_.setUpdatesEnabled(false);
}

void DataGridColumns::EndUpdate() {
  // The columns are applied while painting is still off, so the grid redraws once.
  grid_.ApplyColumns();
  grid_.setUpdatesEnabled(painting_);
}

}  // namespace lumora::core
