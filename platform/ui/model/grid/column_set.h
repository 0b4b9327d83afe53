#pragma once
// The columns of a data-aware grid, bound to the fields of its dataset.
//
// A column has a class (how its cells show and edit), a caption, a width
// (fixed, or shared out by the view when AutoWidth), a place in the
// display order, visibility, a read-only flag and a sort state. The set
// holds the columns in display order, the key field, the group-by columns,
// the footer counts and the view options that a layout stores.
//
// Sorting by header: a click moves the column none -> up -> down -> none
// and sets every other column to none; Ctrl-click asks for none. The new
// state is first put to OnSortRequest, which may refuse (the list then
// keeps its order and every column its state).
//
// Default column class by field (DefaultColumnClass):
// | field                                              | class     |
// |----------------------------------------------------|-----------|
// | lookup field                                       | Lookup    |
// | Boolean                                            | Check     |
// | date, date-time                                    | Date      |
// | bytes, variable bytes, BLOB, memo, graphic, fmt memo| Blob      |
// | typed binary                                       | Button    |
// | anything else                                      | Mask      |

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/data/dataset/dataset_types.h"

namespace lumora {
class TDataSet;
class TField;
}  // namespace lumora

namespace lumora::ui {

enum class ColumnClass { Mask, Check, Date, Blob, Button, Lookup, ImageIndex };
enum class SortState { None, Up, Down };
enum class CellAlignment { Left, Center, Right };

const char* SortStateName(SortState state);
bool ParseSortState(const std::string& text, SortState& state);

// What a check column stores for checked and unchecked ("T"/"F",
// "X"/" ", "Y"/"N", "T"/"False" ...).
struct CheckValues {
  std::string checked = "T";
  std::string unchecked = "F";
};

// What a custom-draw hook may change for one cell.
struct CellStyle {
  std::string text;
  std::uint32_t background = 0;  // 0xRRGGBB, used when hasBackground
  std::uint32_t foreground = 0;
  bool hasBackground = false;
  bool hasForeground = false;
  bool bold = false;
  bool strikeOut = false;
};

struct GridColumn {
  std::string name;       // the column's own name (layouts key on it)
  std::string fieldName;  // empty for a column without field
  ColumnClass kind = ColumnClass::Mask;
  std::string caption;
  int width = 100;
  bool autoWidth = false;
  bool visible = true;
  bool readOnly = false;
  // Of the cells and of the column's footer.
  CellAlignment alignment = CellAlignment::Left;
  SortState sort = SortState::None;
  bool footerCount = false;
  CheckValues check;
  // Image index columns: the icon names, by the field's integer value, or,
  // when imageOf is not empty, by the stored text ("R" -> "Red"; a value
  // it lacks shows no image).
  std::vector<std::string> images;
  std::map<std::string, std::string> imageOf;
  // Button columns: runs with the row's bookmark.
  std::function<void(const TBookmark&)> onButtonClick;
  // Custom drawing: given the row's bookmark and the cell's text.
  std::function<void(const TBookmark&, CellStyle&)> onCustomDraw;

  // Whether a stored value reads as checked.
  bool IsChecked(const std::string& value) const { return value == check.checked; }
};

// The view settings a layout keeps besides the columns.
struct GridOptions {
  bool showGroupPanel = false;
  bool showFooter = false;
  // A line under each row showing this field's text (its first line).
  bool showPreview = false;
  std::string previewField;
};

ColumnClass DefaultColumnClass(const TField& field);

class ColumnSet {
 public:
  int Count() const { return static_cast<int>(columns_.size()); }
  GridColumn& At(int index) { return columns_.at(index); }
  const GridColumn& At(int index) const { return columns_.at(index); }
  const std::vector<GridColumn>& Columns() const { return columns_; }
  // -1 when there is no column of that name (case-insensitive).
  int IndexOf(const std::string& name) const;
  int IndexOfField(const std::string& fieldName) const;

  // Adds a column at the end; the name defaults to "Column_" + field name
  // and must be unique (std::invalid_argument otherwise).
  GridColumn& Add(GridColumn column);
  // A column for a field of the dataset: class by DefaultColumnClass,
  // caption from the field's display label unless one is given.
  GridColumn& AddForField(const TField& field, const std::string& caption = {});
  // One column for every field of the dataset.
  void AddAllFields(const TDataSet& dataSet);
  void Remove(int index);
  void Clear();
  // Moves a column to another place in the display order.
  void Move(int from, int to);
  std::vector<int> VisibleColumns() const;

  std::string keyField;
  GridOptions options;
  // Names of the grouping columns, outermost first.
  std::vector<std::string> groupBy;

  // Sorting. The handler gets the column index and the state asked for
  // and answers whether to take it.
  std::function<bool(int column, SortState newState)> OnSortRequest;
  // A header click (ctrl: Ctrl held). Answers whether the state changed.
  bool HeaderClick(int column, bool ctrl);
  // Sets every column to none without asking.
  void ClearSort();
  // The sorted column, or -1.
  int SortedColumn() const;

  // The current columns and options become the defaults that a layout
  // that cannot be read falls back to.
  void MarkDefaults();
  void RestoreDefaults();

 private:
  std::vector<GridColumn> columns_;
  std::vector<GridColumn> defaults_;
  GridOptions defaultOptions_;
  std::vector<std::string> defaultGroupBy_;
  bool haveDefaults_ = false;
};

}  // namespace lumora::ui
