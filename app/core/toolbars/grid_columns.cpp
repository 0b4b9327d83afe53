/*
 * Rebuilds a grid's columns from a query's fields inside one BeginUpdate/EndUpdate bracket. It
 * clears the old columns and grouping, then adds one column per visible field in field order,
 * classed by the grid's default mapping. The key field is set afterwards, and grids whose name
 * contains "lookup" get a final width and caption adjustment.
 */
#include "app/core/toolbars/grid_columns.h"

#include <algorithm>

#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::core {

IColumnGrid::~IColumnGrid() = default;

// The grid's own rule by field kind and type is the same mapping.
ui::ColumnClass GetdxDBGridColumnClass(const TField& field) { return ui::DefaultColumnClass(field); }

void CreatedxDBGridColumns(IColumnGrid& grid, TDataSet& query) {
  ui::ColumnSet& columns = grid.Columns();
  grid.BeginUpdate();
  // The guard's destructor calls EndUpdate, so the bracket closes even when a field access or
  // AddForField throws partway through.
  struct EndUpdate {
    IColumnGrid& grid;
    ~EndUpdate() { grid.EndUpdate(); }
  } end{grid};
  columns.Clear();
  columns.groupBy.clear();
  for (int i = 0; i < query.FieldCount(); ++i) {
    const TField& field = *query.Fields()[i];
    if (!field.Visible) continue;
    ui::GridColumn& column = columns.AddForField(field);
    column.kind = GetdxDBGridColumnClass(field);
  }
  // This is the first field even when it is hidden and so has no column; an empty query gives an
  // empty key field.
  columns.keyField = query.FieldCount() > 0 ? query.Fields()[0]->FieldName() : std::string();
  if (grid.GridName().find("lookup") != std::string::npos) {
    if (columns.Count() > 1) columns.At(1).caption.clear();
    // Example: a 300-pixel grid gives 300 - 12 = 288; std::max keeps any grid narrower than 13
    // pixels at width 1.
    if (columns.Count() > 0) columns.At(0).width = std::max(1, grid.GridWidth() - kLookupColumnMargin);
  }
}

}  // namespace lumora::core
