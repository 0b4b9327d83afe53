#pragma once
// The main frame's routines that give a module grid its columns from a
// query (the references, notes, tasks, charts and categories windows call
// them when their list's columns change).
//
// CreatedxDBGridColumns(g, q): inside an update bracket of g, every column
// removed, then for every visible field of q, in field order, a column of
// the class GetdxDBGridColumnClass gives, bound to that field; g's key field
// is q's first field. A grid whose name contains "lookup" (the lookup lists)
// gets an empty caption on its second column and a first column as wide as
// the grid less 12 pixels (at least 1).
//
// GetdxDBGridColumnClass: lookup field: lookup; Boolean: check; date and
// date-time: date; bytes, variable bytes, BLOB, memo, graphic, formatted
// memo and the OLE types: BLOB; typed binary: button; anything else
// (strings, numbers, currency, time, auto-increment ...): mask.

#include <string>

#include "platform/ui/model/grid/column_set.h"

namespace lumora {
class TDataSet;
class TField;
}  // namespace lumora

namespace lumora::core {

inline constexpr int kLookupColumnMargin = 12;

// What CreatedxDBGridColumns needs of a grid; the data-aware grid's
// adapter fills it in.
class IColumnGrid {
 public:
  virtual ~IColumnGrid();
  virtual std::string GridName() const = 0;
  // The grid's width in pixels.
  virtual int GridWidth() const = 0;
  virtual ui::ColumnSet& Columns() = 0;
  virtual void BeginUpdate() = 0;
  // Ends the bracket: the grid shows its columns again.
  virtual void EndUpdate() = 0;
};

ui::ColumnClass GetdxDBGridColumnClass(const TField& field);
void CreatedxDBGridColumns(IColumnGrid& grid, TDataSet& query);

}  // namespace lumora::core
